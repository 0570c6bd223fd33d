// A database whose write lock another connection holds is reported busy (retryable), not as a
// failed statement.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "dmsim/sql_fixture.h"

namespace dmsim_test {
namespace {

class SqlConcurrencyTest : public SqlFixture {};

TEST_F(SqlConcurrencyTest, AWriteLockHeldElsewhereIsReportedBusy) {
  Run(NeedsSecuringCreate());
  Run("INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID, STATUS) VALUES ('DOCSADM.PROFILE', 1, "
      "0)");
  sqlite3_busy_timeout(Db().Handle(), 0);  // no waiting in a test

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  const dmsim::SqlOutcome blocked =
      Db().Execute("UPDATE DOCSADM.NEEDS_SECURING SET STATUS = 1 WHERE SID = 1");
  EXPECT_EQ(blocked.ErrorCode, dmsim::kSqlBusy);
  EXPECT_EQ(blocked.ErrNumber, 1222);
  EXPECT_EQ(Db().NextKey(), 0);
  // Readers are not held up by the writer.
  EXPECT_EQ(Scalar("SELECT STATUS FROM DOCSADM.NEEDS_SECURING WHERE SID = 1"), "0");

  ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(holder);
  EXPECT_EQ(Run("UPDATE DOCSADM.NEEDS_SECURING SET STATUS = 1 WHERE SID = 1").RowsAffected, 1);
  EXPECT_GT(Db().NextKey(), 0);
}

}  // namespace
}  // namespace dmsim_test
