// Letting go of held queue rows: the release at the end of a batch (also after a cancel) and the
// clean-up's lock reset leave a document at most one waiting row of a table, with the higher
// retry count of the rows let go of.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run/queue_cleanup.h"
#include "run/run_statements.h"
#include "run_harness.h"
#include "session/sql_gateway.h"

namespace runtest {
namespace {

using testing::ElementsAreArray;
using testing::IsEmpty;

constexpr const char* kRows =
    "SELECT SID, STATUS, LOCKED_BY, RETRY_COUNT, TABLE_NAME FROM DOCSADM.NEEDS_SECURING ORDER BY "
    "SID, TABLE_NAME, STATUS DESC";
// Documents with two waiting rows of one table.
constexpr const char* kTwoWaiting =
    "SELECT SID FROM DOCSADM.NEEDS_SECURING WHERE STATUS = 0 OR STATUS IS NULL GROUP BY SID, "
    "TABLE_NAME HAVING COUNT(*) > 1";

// Documents 101-106 of LIB1; WS1 holds rows of some and DM users' edits have queued them again.
testsupport::LibraryFixture& HeldAndWaiting(testsupport::DmFixture& fx) {
  testsupport::LibraryFixture& lib = SecuredLibrary(fx, "LIB1", 6);
  lib.FilePart(601, 4001)
      .Exec("UPDATE DOCSADM.PROFILE SET PD_FILE_PART = 601 WHERE DOCNUMBER = 106")
      // The held row has the higher count, then the waiting one.
      .QueueRow({.Sid = 101, .Status = 1, .LockedBy = "WS1", .RetryCount = 3})
      .QueueRow({.Sid = 101})
      .QueueRow({.Sid = 102, .Status = 1, .LockedBy = "WS1", .RetryCount = 1})
      .QueueRow({.Sid = 102, .RetryCount = 5})
      // No twin: freed.
      .QueueRow({.Sid = 103, .Status = 1, .LockedBy = "WS1", .RetryCount = 2})
      // Another workstation's claim is not this workstation's to let go.
      .QueueRow({.Sid = 104, .Status = 1, .LockedBy = "WS2"})
      .QueueRow({.Sid = 104})
      // A claim whose holder was reset, beside a waiting row.
      .QueueRow({.Sid = 105, .Status = 1, .LockedBy = "", .RetryCount = 4})
      .QueueRow({.Sid = 105, .RetryCount = 1})
      // A file part of this workstation's, beside a waiting row of the file-part table.
      .QueueRow(
          {.Sid = 106, .Status = 1, .LockedBy = "WS1", .RetryCount = 2, .Table = "PD_FILE_PART"})
      .QueueRow({.Sid = 106, .Table = "PD_FILE_PART"});
  return lib;
}

const std::vector<std::string> kFreedByEveryLetGo = {
    "101|0||3|DOCSADM.PROFILE", "102|0||5|DOCSADM.PROFILE", "103|0||2|DOCSADM.PROFILE",
    "104|1|WS2|0|DOCSADM.PROFILE", "104|0||0|DOCSADM.PROFILE"};

struct ReleaseCase {
  const char* name;
  bool cancel;  // Esc while the first document is secured
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class BatchRelease : public testing::TestWithParam<ReleaseCase> {};

// The batch leaves every row as it was (the engine asks for that), so what the queue shows is the
// release's own work. The release touches profile rows only: the file part stays held, and the
// reset claim of 105 is the clean-up's.
TEST_P(BatchRelease, LeavesOneWaitingRowWithTheHigherRetryCount) {
  testsupport::SessionHarness h;
  testsupport::LibraryFixture& lib = HeldAndWaiting(h.fx);
  lib.Exec("DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID = 105 AND STATUS = 0");
  Workstation<> w(h);
  w.Tick("LIB1");
  w.S().Process.LibraryPassCount["LIB1"] = 2;  // no clean-up before the batch
  w.S().Options.Process_Order = false;
  w.engine->During = [&](std::int32_t) {
    w.engine->LeaveRow = true;
    if (GetParam().cancel) w.S().Process.CancelRequested = true;
  };
  std::vector<std::string> two_waiting;
  h.ui.OnYield = [&] {
    for (const std::string& sid : lib.Query(kTwoWaiting)) two_waiting.push_back(sid);
  };

  w.Go();

  EXPECT_EQ(w.engine->Calls.size(), GetParam().cancel ? 1u : 4u);
  std::vector<std::string> expected = kFreedByEveryLetGo;
  expected.insert(expected.end(), {"105|1||4|DOCSADM.PROFILE", "106|1|WS1|2|DOCSADM.PD_FILE_PART",
                                   "106|0||0|DOCSADM.PD_FILE_PART"});
  EXPECT_THAT(lib.Query(kRows), ElementsAreArray(expected));
  EXPECT_THAT(two_waiting, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Release, BatchRelease,
                         testing::Values(ReleaseCase{"end_of_batch", false},
                                         ReleaseCase{"cancel", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The lock reset lets go of every row this workstation holds, whatever its table, and of the
// profile rows nobody holds.
TEST(LockReset, LeavesOneWaitingRowWithTheHigherRetryCount) {
  testsupport::SessionHarness h;
  testsupport::LibraryFixture& lib = HeldAndWaiting(h.fx);
  Workstation<> w(h);

  w.driver->Cleanup("LIB1");

  std::vector<std::string> expected = kFreedByEveryLetGo;
  expected.insert(expected.end(), {"105|0||4|DOCSADM.PROFILE", "106|0||2|DOCSADM.PD_FILE_PART"});
  EXPECT_THAT(lib.Query(kRows), ElementsAreArray(expected));
}

// Each statement of a let-go leaves the queue sound on its own, and a let-go that stopped after any
// of them (the process ended) is finished by the next one.
TEST(LetGo, AnyStatementsDoneAreFinishedByTheNextLetGo) {
  const stockade::LetGoStatements release = stockade::ReleaseStatements("WS1");
  const std::vector<std::string> statements = {release.RaiseWaiting, release.DeleteTwinned,
                                               release.Free};
  std::vector<std::string> finished;
  for (std::size_t done = 0; done <= statements.size(); ++done) {
    SCOPED_TRACE(done);
    testsupport::DmFixture fx;
    testsupport::LibraryFixture& lib = HeldAndWaiting(fx);
    for (std::size_t i = 0; i < done; ++i) {
      ASSERT_TRUE(lib.SqlAsSystem(statements[i]).Ok()) << statements[i];
      EXPECT_THAT(lib.Query(kTwoWaiting), IsEmpty());
    }
    for (const std::string& statement : statements) {
      ASSERT_TRUE(lib.SqlAsSystem(statement).Ok()) << statement;
    }
    if (finished.empty()) finished = lib.Query(kRows);
    EXPECT_EQ(lib.Query(kRows), finished);
  }
  EXPECT_THAT(finished, testing::IsSupersetOf(kFreedByEveryLetGo));
}

// On Oracle, where an empty text is NULL, the gateway turns "<> ''" into a comparison with a
// blank, which no LOCKED_BY matches: the let-go statements make no such comparison.
TEST(LetGo, OracleTextsCompareNoTextWithABlank) {
  const stockade::StatementContext oracle{.SQLOwner = "DOCSADM", .DatabaseEngine = 2};
  const stockade::LetGoStatements release = stockade::ReleaseStatements("WS1");
  const stockade::LetGoStatements reset = stockade::QueueCleanup::LockResetStatements("WS1");
  for (const std::string& statement : {release.RaiseWaiting, release.DeleteTwinned, release.Free,
                                       reset.RaiseWaiting, reset.DeleteTwinned, reset.Free}) {
    const std::string adapted = stockade::SqlGateway::AdaptStatement(statement, oracle);
    EXPECT_EQ(adapted.find("' '"), std::string::npos) << adapted;
  }
}

}  // namespace
}  // namespace runtest
