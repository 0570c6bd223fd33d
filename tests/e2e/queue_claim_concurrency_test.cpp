// Two workstations' processes on one library file: concurrent queue claims, with the queue
// driver's own claim statement, never share a row.

#include <gtest/gtest.h>
#include <unistd.h>

#include "dmsim/sql_fixture.h"
#include "support/child_processes.h"
#include "support/sql_claim_statement.h"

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

  testsupport::ChildProcesses workstations;
  for (const char* machine : {"WS1", "WS2"}) {
    ASSERT_TRUE(
        workstations.Spawn([&](int start_fd) { return Workstation(File(), machine, start_fd); }));
  }
  for (int exit : workstations.StartAndWait()) EXPECT_EQ(exit, 0);  // both start together

  m_db = std::make_unique<dmsim::LibraryDb>(MakeLibraryConfig(File()), &m_clock);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "0");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.SECURED"), std::to_string(kQueueRows));
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT SID) FROM DOCSADM.SECURED"), std::to_string(kQueueRows));
}

}  // namespace
}  // namespace dmsim_test
