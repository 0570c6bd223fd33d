#pragma once

// The server's rules for a value stored in a character column and for cutting text: declared
// lengths, CHAR padding, SUBSTRING's positions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "dmsim/sql/sql_functions.h"

struct sqlite3;

namespace dmsim::sql {

// What the server's messages about a value name, for one connection: a server at compatibility
// level 150 or higher names the table and column of a value too long for it (2628), an older one
// does not (8152).
struct ValueDialect {
  std::string Database;
  int CompatibilityLevel = 150;
};

// A character type as a column declares it: VARCHAR(n), NVARCHAR(n), CHAR(n), NCHAR(n).
struct CharacterType {
  bool Fixed = false;        // CHAR, NCHAR: padded with blanks to Length
  std::int64_t Length = -1;  // characters; -1 when the type sets no limit (MAX, TEXT)
};
// Nothing when the type is no character type.
std::optional<CharacterType> ParseCharacterType(std::string_view type);

// The text a column of the type stores: blanks past the length are cut, a CHAR is padded.
// Nothing when characters other than blanks would be lost.
std::optional<std::string> FitToColumn(std::string_view text, const CharacterType& type);

// The characters of text from position start (1 the first, below 1 before the first) for
// length characters, as SUBSTRING counts them.
std::string Substring(std::string_view text, std::int64_t start, std::int64_t length);

// DMSIM_STORE(value, type, table, column): the value as the character column (type as
// declared, e.g. 'VARCHAR(32)') stores it; the server's 2628 or 8152 when it is too long.
inline constexpr const char* kStoreFunction = "DMSIM_STORE";

// Registers DMSIM_STORE and SUBSTRING on a connection; `dialect` lives as long as it.
bool RegisterValueFunctions(sqlite3* db, const ValueDialect* dialect);

}  // namespace dmsim::sql
