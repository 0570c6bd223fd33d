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

// One write that must be atomic: its own transaction (BEGIN IMMEDIATE) when the connection has
// none open, else a savepoint of the given name inside the open one. What is not committed when
// the guard goes, by any exit, is rolled back: the transaction, or the savepoint alone.
class WriteTransaction {
 public:
  // Without a savepoint name the write opens a transaction only; the caller knows none is open.
  explicit WriteTransaction(sqlite3* db, const char* savepoint = nullptr);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  // Opens the transaction or savepoint; SQLite's code.
  int Begin(std::string* error = nullptr);
  // COMMIT or RELEASE; SQLite's code. After a failure the write is still open and is rolled back.
  int Commit(std::string* error = nullptr);
  // Undoes the write alone: ROLLBACK, or ROLLBACK TO and RELEASE of the savepoint.
  void RollBack();
  // Undoes the write and the caller's whole transaction around it.
  void RollBackAll();
  // Whether the write is its own transaction rather than a savepoint.
  bool Own() const { return m_own; }

 private:
  sqlite3* m_db;
  const char* m_savepoint;
  bool m_own = true;
  bool m_open = false;
};

}  // namespace dmsim
