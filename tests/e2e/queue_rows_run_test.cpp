// What the scheduler's run leaves in the queue and says of it: a document whose writes the server
// refuses run after run leaves the queue at the retry limit, as closed as it can be, named on
// standard error; and a computer name set in lower case claims under one upper-case spelling.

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

// LIB1 with document 101 filed under matter 4001, whose wall gives the litigation group 255 and
// Carol 63. A firm's own trigger refuses Carol's row: the securing fails after the group's row is
// written.
testsupport::LibraryFixture& LibraryRefusingCarol(testsupport::DmFixture& fx) {
  return e2etest::SmallFirm(fx)
      .Wall(4001, "MATTER", {{30, 255}, {kCarol, 63}})
      .Profile(
          {.SystemId = 5101, .DocNumber = 101, .Author = kSmith, .Typist = kSmith, .Matter = 4001})
      .Exec(
          "CREATE TRIGGER DOCSADM.REFUSE_CAROL BEFORE INSERT ON SECURITY WHEN NEW.PERSONORGROUP = "
          "1004 BEGIN SELECT RAISE(ABORT, 'Carol is refused'); END");
}

std::vector<std::string> SecurityOf101(testsupport::LibraryFixture& lib) {
  return lib.Query(
      "SELECT PERSONORGROUP || '=' || ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = 5101 "
      "ORDER BY PERSONORGROUP");
}

// Run after run the server refuses a trustee write; with a retry limit of 2 the third failure
// gives the document up: it leaves the queue without the running user's closing row, and the
// scheduler reads why on standard error and in the exit status.
TEST(QueueRowsRun, ADocumentAtItsRetryLimitLeavesClosedAndIsNamedOnStandardError) {
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = LibraryRefusingCarol(fx);
  lib.QueueRow({.Sid = 101, .RetryCount = 1})
      .Setting("Stockade for rUDEZ", "General", "Retry_Count", 2);

  const e2etest::Outcome within = e2etest::RunScheduled(fx);
  EXPECT_EQ(within.ExitCode, 1) << within.Output;
  EXPECT_THAT(within.Errors, testing::Not(HasSubstr("leaves the queue")));
  EXPECT_EQ(lib.Scalar("SELECT RETRY_COUNT FROM DOCSADM.NEEDS_SECURING WHERE SID = 101"), "2");

  const e2etest::Outcome limit = e2etest::RunScheduled(fx);
  EXPECT_EQ(limit.ExitCode, 1) << limit.Output;
  EXPECT_THAT(limit.Errors,
              HasSubstr("Error: Item #101 failed 3 times (retry limit 2) and leaves the queue: "
                        "Unable to "));
  EXPECT_THAT(limit.Errors, HasSubstr("1 document(s) reached the retry limit and left the queue"));
  EXPECT_THAT(e2etest::RunLog(fx),
              HasSubstr("failed 3 times (retry limit 2) and leaves the queue"));
  EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "0");
  EXPECT_EQ(SecurityOf101(lib), std::vector<std::string>{"30=255"});

  // The document is given up: the next run has nothing to say of it.
  const e2etest::Outcome after = e2etest::RunScheduled(fx);
  EXPECT_EQ(after.ExitCode, 0) << after.Output;
}

// The server compares LOCKED_BY without regard to case: "ws1" claims as "WS1", and the end line
// names it so. Here the server refuses to let the rows go, so the claims stay to be read.
TEST(QueueRowsRun, AComputerNameInLowerCaseClaimsAndEndsUnderItsUpperCaseSpelling) {
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = LibraryRefusingCarol(fx);
  lib.Queue(101)
      // Deferred by its DM status: the run leaves it, and so says how it ended.
      .Profile({.SystemId = 5102, .DocNumber = 102, .Author = kSmith, .Matter = 4001, .Status = 1})
      .Queue(102)
      .Exec(
          "CREATE TRIGGER DOCSADM.REFUSE_RELEASE BEFORE UPDATE OF STATUS ON NEEDS_SECURING WHEN "
          "NEW.STATUS = 0 AND OLD.STATUS <> 0 BEGIN SELECT RAISE(ABORT, 'releases are refused'); "
          "END");

  const e2etest::Outcome outcome = e2etest::RunScheduled(fx, "ws1");

  EXPECT_EQ(outcome.ExitCode, 1) << outcome.Output;
  EXPECT_EQ(lib.Query("SELECT LOCKED_BY FROM DOCSADM.NEEDS_SECURING WHERE STATUS <> 0"),
            std::vector<std::string>{"WS1"});
  EXPECT_THAT(outcome.Errors, HasSubstr(", 1 still claimed by WS1"));
  EXPECT_THAT(outcome.Errors, testing::Not(HasSubstr("ws1")));
}

}  // namespace
