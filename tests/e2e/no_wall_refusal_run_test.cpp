// The scheduler's run on a document whose walls are gone, with "Remove all security" chosen, when
// the server refuses the document's public row (a firm's own trigger raises an error, as a lock
// held past the timeout would): the document keeps its rows and its secured mark, is not counted
// secured, its queue row stays with its retry count raised, and the run exits 1 naming it on
// standard error; the next run, allowed, makes it public.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_process.h"
#include "scheduled_run.h"
#include "support/dm_fixture.h"

namespace {

using testing::HasSubstr;

constexpr int kSmith = 1002, kCarol = 1004;

TEST(NoWallRefusalRun, ARefusedPublicRowLeavesTheDocumentClosedAndQueuedAndTheRunExitsOne) {
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = e2etest::SmallFirm(fx);
  // Another matter keeps a wall; the document's matter has none.
  lib.Matter(4002, "00123-02", 3001)
      .Wall(4002, "MATTER", {{kCarol, 63}})
      .Profile({.SystemId = 5101,
                .DocNumber = 101,
                .Author = kSmith,
                .Typist = kSmith,
                .Matter = 4001,
                .DefaultRights = 1})
      .Security(5101, kSmith, 255)
      .Security(5101, kCarol, 16711680)
      .Queue(101)
      // Secured by the system before its matter's wall was taken away.
      .Exec(
          "INSERT INTO DOCSADM.TARN_SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING, "
          "SOURCE_TIMESTAMP, SOURCE_APP) VALUES (1002, 255, 5101, '2024-01-01', 'STOCKADE')")
      // "Remove all security"
      .Exec(
          "INSERT INTO DOCSADM.TARN_SETTINGS (MASTER_KEY, SECTION_KEY, SUB_KEY, KEY_TYPE, "
          "INT_VAL) VALUES ('Stockade for rUDEZ', 'General', 'RemoveSecurity', 2, 3)")
      .Exec(
          "CREATE TRIGGER DOCSADM.REFUSE_PUBLIC BEFORE INSERT ON SECURITY WHEN NEW.THING = 5101 "
          "AND NEW.PERSONORGROUP = 0 BEGIN SELECT RAISE(ABORT, 'public rows are refused'); END");
  const auto rows = [&] { return e2etest::RowsOf101(lib); };
  const auto default_rights = [&] { return e2etest::DefaultRightsOf101(lib); };

  const e2etest::Outcome refused = e2etest::RunScheduled(fx);
  EXPECT_EQ(refused.ExitCode, 1) << refused.Output;
  EXPECT_THAT(refused.Errors, HasSubstr("Error: Unable to write the public row of Item #101"));
  EXPECT_THAT(refused.Errors, HasSubstr("1 document(s) failed"));
  EXPECT_EQ(lib.Scalar("SELECT RETRY_COUNT FROM DOCSADM.NEEDS_SECURING WHERE SID = 101"), "1");
  EXPECT_EQ(rows(), (std::vector<std::string>{"1002=255", "1004=16711680"}));
  EXPECT_EQ(default_rights(), "1");

  lib.Exec("DROP TRIGGER DOCSADM.REFUSE_PUBLIC");
  const e2etest::Outcome allowed = e2etest::RunScheduled(fx);
  EXPECT_EQ(allowed.ExitCode, 0) << allowed.Output;
  EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "0");
  EXPECT_EQ(rows(), std::vector<std::string>{"0=255"});
  EXPECT_EQ(default_rights(), "0");
}

}  // namespace
