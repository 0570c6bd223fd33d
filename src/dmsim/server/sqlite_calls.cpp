#include "dmsim/server/sqlite_calls.h"

#include <sqlite3.h>

namespace dmsim {

int RunBound(sqlite3* db, const std::string& sql, const std::vector<std::string>& params,
             std::vector<std::vector<std::optional<std::string>>>* rows, std::string* error) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    for (std::size_t i = 0; i < params.size(); ++i) {
      sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].c_str(),
                        static_cast<int>(params[i].size()), SQLITE_TRANSIENT);
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (!rows) continue;
      std::vector<std::optional<std::string>> row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        if (text) {
          row.emplace_back(
              std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
        } else {
          row.emplace_back(std::nullopt);
        }
      }
      rows->push_back(std::move(row));
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK && error) *error = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  return rc;
}

int Exec(sqlite3* db, const std::string& sql, std::string* error) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK && error) *error = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return rc;
}

WriteTransaction::WriteTransaction(sqlite3* db, const char* savepoint)
    : m_db(db), m_savepoint(savepoint) {}

WriteTransaction::~WriteTransaction() {
  if (m_open) RollBack();
}

int WriteTransaction::Begin(std::string* error) {
  m_own = m_savepoint == nullptr || sqlite3_get_autocommit(m_db) != 0;
  const int rc =
      Exec(m_db, m_own ? "BEGIN IMMEDIATE" : std::string("SAVEPOINT ") + m_savepoint, error);
  m_open = rc == SQLITE_OK;
  return rc;
}

int WriteTransaction::Commit(std::string* error) {
  const int rc = Exec(m_db, m_own ? "COMMIT" : std::string("RELEASE ") + m_savepoint, error);
  if (rc == SQLITE_OK) m_open = false;
  return rc;
}

void WriteTransaction::RollBack() {
  m_open = false;
  // A failed statement may have ended the transaction already (SQLite rolls back on some errors).
  if (sqlite3_get_autocommit(m_db)) return;
  if (m_own) {
    Exec(m_db, "ROLLBACK");
    return;
  }
  Exec(m_db, std::string("ROLLBACK TO ") + m_savepoint);
  Exec(m_db, std::string("RELEASE ") + m_savepoint);
}

void WriteTransaction::RollBackAll() {
  const bool own = m_own;
  RollBack();
  if (!own && !sqlite3_get_autocommit(m_db)) Exec(m_db, "ROLLBACK");
}

}  // namespace dmsim
