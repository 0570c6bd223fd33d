// Processes sharing one library while its queue trigger runs: two users edit the same profiles
// and a workstation claims and secures what the trigger queues. No edit and no queued document
// may be lost, and busy waits never turn into a deadlock.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "dmsim/server/library_db.h"
#include "install/queue_trigger_texts.h"
#include "support/child_processes.h"
#include "support/dm_fixture.h"
#include "support/sql_claim_statement.h"

namespace {

constexpr int kDocuments = 120;
constexpr int kFirstDoc = 101;

// Runs a statement until it is not busy; false when it is rejected otherwise.
bool RunUntilAccepted(dmsim::LibraryDb& db, const std::string& statement,
                      dmsim::SqlOutcome* outcome = nullptr) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    dmsim::SqlOutcome result = db.Execute(statement);
    if (result.ErrorCode == dmsim::kSqlBusy) continue;
    if (outcome) *outcome = result;
    return result.Ok();
  }
  return false;
}

// A user who edits every document, setting one column of their own.
int Editor(const dmsim::LibraryConfig& config, const std::string& assignment, int start_fd) {
  testsupport::FakeClock clock;
  dmsim::LibraryDb db(config, &clock);
  char go = 0;
  if (read(start_fd, &go, 1) != 1) return 10;
  for (int doc = kFirstDoc; doc < kFirstDoc + kDocuments; ++doc) {
    dmsim::SqlOutcome outcome;
    if (!RunUntilAccepted(
            db,
            "UPDATE DOCSADM.PROFILE SET " + assignment +
                ", LAST_EDIT_DATE = GETUTCDATE() WHERE DOCNUMBER = " + std::to_string(doc),
            &outcome)) {
      return 11;
    }
    if (outcome.RowsAffected != 1) return 12;
  }
  return 0;
}

// A workstation: claims, records what it secured and removes the rows it holds, until the
// editors are done (their end closes `done_fd`) and the queue is empty.
int Claimer(const dmsim::LibraryConfig& config, int start_fd, int done_fd) {
  testsupport::FakeClock clock;
  dmsim::LibraryDb db(config, &clock);
  char go = 0;
  if (read(start_fd, &go, 1) != 1) return 20;
  fcntl(done_fd, F_SETFL, fcntl(done_fd, F_GETFL) | O_NONBLOCK);
  dmsim_test::ClaimOptions claim;
  claim.Machine = "WS3";
  claim.BatchSize = 7;
  bool editors_done = false;
  for (int round = 0; round < 100000; ++round) {
    if (!RunUntilAccepted(db, dmsim_test::ClaimStatement(claim))) return 21;
    dmsim::SqlOutcome batch;
    if (!RunUntilAccepted(db, dmsim_test::ReadBackStatement("WS3"), &batch)) return 22;
    for (const auto& row : batch.Rows) {
      if (!RunUntilAccepted(db, "INSERT INTO DOCSADM.SECURED (SID) VALUES (" + *row[0] + ")") ||
          !RunUntilAccepted(db, "DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID = " + *row[0] +
                                    " AND STATUS = 1 AND LOCKED_BY = 'WS3'")) {
        return 23;
      }
    }
    if (!editors_done) {
      char byte = 0;
      editors_done = read(done_fd, &byte, 1) == 0;  // EOF: both editors have ended
      continue;
    }
    dmsim::SqlOutcome left;
    if (!RunUntilAccepted(db, "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING", &left)) return 24;
    if (left.Rows[0][0] == "0") return 0;
  }
  return 25;
}

TEST(TriggerConcurrencyTest, TwoEditorsAndAClaimingWorkstationLoseNothing) {
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
  lib.InstallSystemTablesForTests();
  for (int doc = kFirstDoc; doc < kFirstDoc + kDocuments; ++doc) {
    lib.Profile({.SystemId = 5000 + doc, .DocNumber = doc});
  }
  lib.Exec("CREATE TABLE DOCSADM.SECURED (SID INT)");
  ASSERT_TRUE(lib.SqlAsSystem(stockade::ProfileTriggerText("")).Ok());
  const dmsim::LibraryConfig config = lib.Config();

  int done[2];
  ASSERT_EQ(pipe(done), 0);
  testsupport::ChildProcesses children;
  ASSERT_TRUE(children.Spawn([&](int start_fd) {
    close(done[0]);
    return Editor(config, "DOCNAME = 'edited by A'", start_fd);
  }));
  ASSERT_TRUE(children.Spawn([&](int start_fd) {
    close(done[0]);
    return Editor(config, "AUTHOR = 2002", start_fd);
  }));
  ASSERT_TRUE(children.Spawn([&](int start_fd) {
    close(done[1]);
    return Claimer(config, start_fd, done[0]);
  }));
  close(done[0]);
  close(done[1]);
  for (int exit : children.StartAndWait()) EXPECT_EQ(exit, 0);  // all three start together

  // Both users' edits are in every profile, and every edited document was secured.
  EXPECT_THAT(lib.Query("SELECT DOCNAME, AUTHOR, COUNT(*) FROM DOCSADM.PROFILE GROUP BY DOCNAME, "
                        "AUTHOR"),
              testing::ElementsAre("edited by A|2002|" + std::to_string(kDocuments)));
  EXPECT_EQ(lib.Scalar("SELECT COUNT(DISTINCT SID) FROM DOCSADM.SECURED"),
            std::to_string(kDocuments));
  EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "0");
}

}  // namespace
