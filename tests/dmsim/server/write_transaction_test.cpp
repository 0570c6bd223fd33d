// The guard every write of the library database runs in: whatever it did not commit is undone
// when it goes, its own transaction or only its savepoint inside the caller's, also when the
// write ends by an exception.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dmsim/server/sqlite_calls.h"

namespace {

using dmsim::Exec;
using dmsim::RunBound;
using dmsim::WriteTransaction;

class WriteTransactionTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
    ASSERT_EQ(Exec(m_db, "CREATE TABLE T (V TEXT)"), SQLITE_OK);
  }
  void TearDown() override { sqlite3_close(m_db); }

  void Insert(const std::string& value) {
    ASSERT_EQ(Exec(m_db, "INSERT INTO T VALUES ('" + value + "')"), SQLITE_OK);
  }
  // The table's values in order, joined by commas.
  std::string Values() {
    std::vector<std::vector<std::optional<std::string>>> rows;
    EXPECT_EQ(RunBound(m_db, "SELECT V FROM T ORDER BY rowid", {}, &rows), SQLITE_OK);
    std::string text;
    for (const auto& row : rows) text += (text.empty() ? "" : ",") + row[0].value_or("NULL");
    return text;
  }
  bool InTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

  sqlite3* m_db = nullptr;
};

TEST_F(WriteTransactionTest, WhatIsNotCommittedIsUndoneOnEveryExit) {
  enum class End { Commit, Leave, Throw, RollBack };
  const struct {
    const char* name;
    bool outer;  // the caller has a transaction open
    End end;
    const char* values;  // once the caller's transaction is committed
  } cases[] = {
      {"own, committed", false, End::Commit, "outer,write"},
      {"own, left", false, End::Leave, "outer"},
      {"own, thrown", false, End::Throw, "outer"},
      {"own, rolled back", false, End::RollBack, "outer"},
      {"savepoint, committed", true, End::Commit, "outer,write"},
      {"savepoint, left", true, End::Leave, "outer"},
      {"savepoint, thrown", true, End::Throw, "outer"},
      {"savepoint, rolled back", true, End::RollBack, "outer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Exec(m_db, "DELETE FROM T"), SQLITE_OK);
    if (c.outer) {
      ASSERT_EQ(Exec(m_db, "BEGIN"), SQLITE_OK);
    }
    Insert("outer");
    try {
      WriteTransaction write(m_db, "test_write");
      ASSERT_EQ(write.Begin(), SQLITE_OK);
      EXPECT_EQ(write.Own(), !c.outer);
      Insert("write");
      if (c.end == End::Commit) {
        ASSERT_EQ(write.Commit(), SQLITE_OK);
      }
      if (c.end == End::RollBack) write.RollBack();
      if (c.end == End::Throw) throw std::runtime_error("the write failed");
    } catch (const std::runtime_error&) {
    }
    // The caller's transaction stays open; the write's own one is closed.
    EXPECT_EQ(InTransaction(), c.outer);
    if (c.outer) {
      ASSERT_EQ(Exec(m_db, "COMMIT"), SQLITE_OK);
    }
    EXPECT_EQ(Values(), c.values);
  }
}

TEST_F(WriteTransactionTest, RollingBackAllTakesTheCallersTransactionWithIt) {
  Insert("before");
  ASSERT_EQ(Exec(m_db, "BEGIN"), SQLITE_OK);
  Insert("outer");
  {
    WriteTransaction write(m_db, "test_write");
    ASSERT_EQ(write.Begin(), SQLITE_OK);
    Insert("write");
    write.RollBackAll();
  }
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Values(), "before");
}

}  // namespace
