#pragma once

// A refusal as the server gives it: another writer holds the library's write lock past the
// server's lock timeout, so the statement that meets it is refused with the server's own text.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine_fixture.h"

namespace enginetest {

// Another writer that holds the library's write lock past the server's lock timeout while the
// first statement containing `text` runs, and lets it go when the next statement comes: the
// server refuses that statement as it would any write meanwhile.
class OtherWriter {
 public:
  OtherWriter(EngineWorld& w, std::string text)
      : m_text(std::move(text)), m_hook(w.h.factory->StandIn) {
    if (sqlite3_open(w.lib->Config().FilePath.c_str(), &m_db) != SQLITE_OK) {
      ADD_FAILURE() << "the library file cannot be opened";
    }
    // Consulted before every statement reaches the server; it never stands in for one.
    m_hook = [this](const std::string& statement) -> std::optional<std::string> {
      LetGo();
      if (!m_refused && statement.find(m_text) != std::string::npos) {
        m_holding = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        m_refused = m_holding;
      }
      return std::nullopt;
    };
  }
  ~OtherWriter() {
    m_hook = nullptr;
    LetGo();
    sqlite3_close(m_db);
  }
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;

  // Whether the statement came and was held up.
  bool Refused() const { return m_refused; }

 private:
  void LetGo() {
    if (m_holding) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_holding = false;
  }

  std::string m_text;
  testsupport::StandInRule& m_hook;
  sqlite3* m_db = nullptr;
  bool m_holding = false;
  bool m_refused = false;
};

// The server gives up waiting for a lock after 50 ms instead of seconds, for the libraries
// opened while it lives.
class ShortLockTimeout {
 public:
  ShortLockTimeout() { setenv("DMSIM_BUSY_TIMEOUT_MS", "50", 1); }
  ~ShortLockTimeout() { unsetenv("DMSIM_BUSY_TIMEOUT_MS"); }
  ShortLockTimeout(const ShortLockTimeout&) = delete;
  ShortLockTimeout& operator=(const ShortLockTimeout&) = delete;
};

}  // namespace enginetest
