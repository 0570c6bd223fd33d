// Several processes on one library file: concurrent queue claims never share a row, and a
// database held by another writer is reported busy (retryable), not as a failed statement.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dmsim/sql_claim_statement.h"
#include "dmsim/sql_fixture.h"

namespace dmsim_test {
namespace {

constexpr int kQueueRows = 1000;

// A workstation: claims batches with the queue driver's statement, reads its batch back by
// LOCKED_BY, records every row it secures and removes it from the queue, until the queue is
// empty. Returns the process exit status: 0 when every statement was accepted.
int Workstation(const std::filesystem::path& file, const std::string& machine, int start_fd) {
  testsupport::FakeClock clock;
  dmsim::LibraryDb db(MakeLibraryConfig(file), &clock);
  char go = 0;
  if (read(start_fd, &go, 1) != 1) return 10;
  ClaimOptions claim;
  claim.Machine = machine;
  claim.BatchSize = 5;
  for (int round = 0; round < 5000; ++round) {
    dmsim::SqlOutcome claimed = db.Execute(ClaimStatement(claim));
    if (claimed.ErrorCode == dmsim::kSqlBusy) continue;
    if (!claimed.Ok()) return 11;
    if (claimed.RowsAffected == 0) {
      claim.ProfileClaim = false;  // the plain claim, as the driver runs it after an empty one
      claimed = db.Execute(ClaimStatement(claim));
      claim.ProfileClaim = true;
      if (claimed.ErrorCode == dmsim::kSqlBusy) continue;
      if (!claimed.Ok()) return 12;
    }
    const dmsim::SqlOutcome batch = db.Execute(ReadBackStatement(machine));
    if (!batch.Ok()) return 13;
    for (const auto& row : batch.Rows) {
      const std::string sid = *row[0];
      for (;;) {
        const dmsim::SqlOutcome done = db.Execute(
            "INSERT INTO DOCSADM.SECURED (SID, MACHINE) VALUES (" + sid + ", '" + machine + "')");
        if (done.Ok()) break;
        if (done.ErrorCode != dmsim::kSqlBusy) return 14;
      }
      for (;;) {
        const dmsim::SqlOutcome removed =
            db.Execute("DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID = " + sid);
        if (removed.Ok()) break;
        if (removed.ErrorCode != dmsim::kSqlBusy) return 15;
      }
    }
    const dmsim::SqlOutcome left = db.Execute("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING");
    if (left.Ok() && left.Rows[0][0] == "0") return 0;
  }
  return 16;
}

class SqlConcurrencyTest : public SqlFixture {};

TEST_F(SqlConcurrencyTest, TwoWorkstationsNeverClaimTheSameRow) {
  Run(NeedsSecuringCreate());
  Native(
      "CREATE TABLE DOCSADM.PROFILE (DOCNUMBER INT, STATUS INT);"
      "CREATE TABLE DOCSADM.CHECKOUT (DOCNUMBER INT, CHECKOUT_DATE DATETIME);"
      "CREATE TABLE DOCSADM.SECURED (SID INT, MACHINE VARCHAR(32) COLLATE SQLSERVER_CI);");
  std::string rows;
  for (int sid = 1; sid <= kQueueRows; ++sid) {
    rows += (sid > 1 ? ", " : "") + std::string("('DOCSADM.PROFILE', '', ") + std::to_string(sid) +
            ", " + std::to_string(sid % 3) + ", 0)";
  }
  Native(
      "INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, LOCKED_BY, SID, RETRY_COUNT, STATUS) "
      "VALUES " +
      rows +
      ";"
      "INSERT INTO DOCSADM.PROFILE SELECT SID, SID % 4 FROM DOCSADM.NEEDS_SECURING;");
  m_db.reset();  // no connection crosses the fork

  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (const char* machine : {"WS1", "WS2"}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(start[1]);
      _exit(Workstation(File(), machine, start[0]));
    }
    children.push_back(pid);
  }
  close(start[0]);
  ASSERT_EQ(write(start[1], "go", 2), 2);  // both start together
  close(start[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  m_db = std::make_unique<dmsim::LibraryDb>(MakeLibraryConfig(File()), &m_clock);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "0");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.SECURED"), std::to_string(kQueueRows));
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT SID) FROM DOCSADM.SECURED"), std::to_string(kQueueRows));
}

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
