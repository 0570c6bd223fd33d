#pragma once

// Small calls on an SQLite connection that the library database and its catalogue share.

#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace dmsim {

// A statement with text parameters, run to completion; rows are collected when asked for.
int RunBound(sqlite3* db, const std::string& sql, const std::vector<std::string>& params,
             std::vector<std::vector<std::optional<std::string>>>* rows = nullptr,
             std::string* error = nullptr);

// SQLite's own SQL, one statement or several, run without parameters.
int Exec(sqlite3* db, const std::string& sql, std::string* error = nullptr);

// The text without blanks or tabs at either end.
std::string TrimBlanks(const std::string& text);

}  // namespace dmsim
