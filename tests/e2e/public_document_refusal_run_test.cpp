// A public document carrying the everyone row, filed under a wall that appends (Append Rights
// on) and gives CAROL full control, whose DOCS_USERS removal the server refuses once (a firm's own
// trigger raises an error): the scheduler's run exits 1 and leaves it public and queued; the next
// run secures it as though nothing had been refused, without the everyone row.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_process.h"
#include "scheduled_run.h"
#include "support/dm_fixture.h"

namespace {

using testing::HasSubstr;

using e2etest::kCarol;
using e2etest::kSmith;

TEST(PublicDocumentRefusalRun, TheNextRunLeavesNoEveryoneRowUnderAnAppendingWall) {
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = e2etest::SmallFirm(fx);
  lib.Wall(4001, "MATTER", {{-1, 1}, {kCarol, 255}})
      .Profile(
          {.SystemId = 5101, .DocNumber = 101, .Author = kSmith, .Typist = kSmith, .Matter = 4001})
      .Security(5101, 0, 255)
      .Queue(101)
      .Exec(
          "CREATE TRIGGER DOCSADM.REFUSE_REMOVAL BEFORE DELETE ON SECURITY WHEN OLD.PERSONORGROUP "
          "= 0 BEGIN SELECT RAISE(ABORT, 'removals are refused'); END");
  const auto rows = [&] { return e2etest::RowsOf101(lib); };
  const auto default_rights = [&] { return e2etest::DefaultRightsOf101(lib); };

  const e2etest::Outcome refused = e2etest::RunScheduled(fx);
  EXPECT_EQ(refused.ExitCode, 1) << refused.Output;
  EXPECT_THAT(refused.Errors,
              HasSubstr("Error: Unable to remove the trustee DOCS_USERS of Item #101"));
  EXPECT_THAT(refused.Errors, HasSubstr("1 document(s) failed"));
  EXPECT_EQ(default_rights(), "0");
  EXPECT_EQ(lib.Scalar("SELECT RETRY_COUNT FROM DOCSADM.NEEDS_SECURING WHERE SID = 101"), "1");

  lib.Exec("DROP TRIGGER DOCSADM.REFUSE_REMOVAL");
  const e2etest::Outcome allowed = e2etest::RunScheduled(fx);
  EXPECT_EQ(allowed.ExitCode, 0) << allowed.Output;
  EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "0");
  EXPECT_EQ(rows(), (std::vector<std::string>{"1002=255", "1004=255"}));
  EXPECT_EQ(default_rights(), "1");
}

}  // namespace
