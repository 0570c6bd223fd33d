// Letting go of held queue rows: the release at the end of a batch (also after a cancel) and the
// clean-up's lock reset leave a document at most one waiting row of a table, with the higher
// retry count of the rows let go of.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "install/library_install_commands.h"
#include "run/queue_cleanup.h"
#include "run/run_statements.h"
#include "run_harness.h"
#include "session/sql_gateway.h"

namespace runtest {
namespace {

using testing::ElementsAre;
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
// release's own work. The release lets go of every row this workstation holds, the file part too;
// the reset claim of 105 is the clean-up's.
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
  expected.insert(expected.end(), {"105|1||4|DOCSADM.PROFILE", "106|0||2|DOCSADM.PD_FILE_PART"});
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
  const std::vector<std::string> statements = {release.Free, release.DeleteMarked, release.Clear};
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
  for (const std::string& statement : {release.Free, release.DeleteMarked, release.Clear,
                                       reset.Free, reset.DeleteMarked, reset.Clear}) {
    const std::string adapted = stockade::SqlGateway::AdaptStatement(statement, oracle);
    EXPECT_EQ(adapted.find("' '"), std::string::npos) << adapted;
  }
}

// The queue triggers as Re-Install Triggers installs them, so that a DM user's edit queues the
// document the way it does in a library.
void InstallTriggers(stockade::Session& s) {
  stockade::LibraryInstallCommands(s).MNStockadeReInstallTriggers_Click();
}

constexpr const char* kHeldRows =
    "SELECT SID || '|' || TABLE_NAME || '|' || LOCKED_BY FROM DOCSADM.NEEDS_SECURING WHERE STATUS "
    "<> 0 OR LOCKED_BY <> ''";

// A DM user saves document 101 while the release lets go of it, just before one of the release's
// statements after another: the trigger deletes the document's waiting row and writes its own.
// Whichever statement the save comes before, no row stays held, the document waits once, and
// when the save found the row still held (so the let-go came after it) the waiting row keeps the
// held row's higher retry count.
TEST(LetGo, ASaveBetweenItsStatementsLeavesNoRowHeldAndKeepsTheRetryCount) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> waiting_retry_count;  // a waiting row beside the held one
  };
  for (const Case& c : {Case{"held_alone", std::nullopt}, Case{"beside_a_waiting_row", 1}}) {
    bool edited = true;
    for (int before = 1; edited; ++before) {
      SCOPED_TRACE(std::string(c.name) + ", before statement " + std::to_string(before));
      testsupport::SessionHarness h;
      // Document 102 waits, so that the library's first visit goes on to a batch.
      testsupport::LibraryFixture& lib = SecuredLibrary(h.fx, "LIB1", 2).Queue(102);
      lib.QueueRow({.Sid = 101, .Status = 1, .LockedBy = "WS1", .RetryCount = 3});
      if (c.waiting_retry_count) lib.QueueRow({.Sid = 101, .RetryCount = *c.waiting_retry_count});
      Workstation<> w(h);
      InstallTriggers(w.S());
      w.Tick("LIB1");
      w.S().Process.LibraryPassCount["LIB1"] = 2;  // no clean-up before the batch
      w.engine->During = [&](std::int32_t) { w.engine->LeaveRow = true; };
      edited = false;
      bool held_at_edit = false;
      int sent = 0;
      h.factory->RejectWhen = [&](const std::string& statement) -> std::optional<std::int32_t> {
        const bool queue_write = statement.starts_with("UPDATE DOCSADM.NEEDS_SECURING") ||
                                 statement.starts_with("DELETE FROM DOCSADM.NEEDS_SECURING");
        if (h.ui.StatusText() != "Resetting NEEDS_SECURING Status for any remaining rows" ||
            !queue_write || ++sent != before) {
          return std::nullopt;
        }
        held_at_edit = lib.Scalar(
                           "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID = 101 "
                           "AND STATUS = 1") != "0";
        edited = lib.Sql(
                        "UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = '2024-02-01T10:00:00' "
                        "WHERE DOCNUMBER = 101")
                     .Ok();
        return std::nullopt;
      };

      w.Go();

      if (!edited) {
        EXPECT_GT(before, 3) << "the release sent too few statements to be cut between";
        break;
      }
      EXPECT_THAT(lib.Query(kHeldRows), IsEmpty());
      EXPECT_THAT(lib.Query("SELECT STATUS || '|' || RETRY_COUNT FROM DOCSADM.NEEDS_SECURING "
                            "WHERE SID = 101"),
                  ElementsAre(held_at_edit ? "0|3" : "0|0"));
    }
  }
}

// A file-part row that this workstation keeps would keep every other workstation from the
// document: their claim passes over a document held by another. Documents 101-104, each with a
// profile row and a file-part row; WS1 is stopped after its first document, or fails every file
// part. Then a user files 103 under walled matter 4001, and WS2 must secure it.
TEST(LetGo, NoFilePartRowStaysHeldAndAnotherWorkstationSecuresTheDocument) {
  struct Case {
    const char* name;
    bool stop_after_first;
    bool file_parts_fail;
  };
  for (const Case& c :
       {Case{"stopped_mid_batch", true, false}, Case{"file_parts_failed", false, true}}) {
    SCOPED_TRACE(c.name);
    testsupport::SessionHarness first;
    testsupport::LibraryFixture& lib =
        SecuredLibrary(first.fx, "LIB1").Matter(4003, "00123-03", 3001).FilePart(601, 4003);
    for (int doc = 101; doc <= 104; ++doc) {
      lib.Profile({.SystemId = 5000 + doc,
                   .DocNumber = doc,
                   .Author = 1001,
                   .Typist = 1001,
                   .Matter = 4003,
                   .FilePart = 601})
          .QueueRow({.Sid = doc})
          .QueueRow({.Sid = doc, .Table = "PD_FILE_PART"});
    }
    Workstation<> ws1(first);
    InstallTriggers(ws1.S());
    ws1.Tick("LIB1");
    // No clean-up: its file-part step would delete the rows whoever holds them.
    ws1.S().Process.LibraryPassCount["LIB1"] = 2;
    // The profile claim takes four rows, below half the batch: the plain claim takes the rest.
    ws1.S().Options.BatchSize = "100";
    ws1.S().Options.Process_Order = false;
    ws1.engine->Answer = [&](std::int32_t) {
      return !(c.file_parts_fail && ws1.engine->Calls.back().Kind == "ReassignFilePart");
    };
    if (c.stop_after_first) {
      ws1.engine->During = [&](std::int32_t) { ws1.S().Process.CancelRequested = true; };
    }
    ws1.Go();
    ASSERT_FALSE(ws1.engine->Calls.empty());
    EXPECT_THAT(lib.Query(kHeldRows), IsEmpty());

    ASSERT_TRUE(lib.Sql("UPDATE DOCSADM.PROFILE SET MATTER = 4001, LAST_EDIT_DATE = "
                        "'2024-02-01T10:00:00' WHERE DOCNUMBER = 103")
                    .Ok());
    testsupport::SessionHarness second;
    Workstation<stockade::SecuringEngine> ws2(second, "WS2", &first.fx);
    ws2.Tick("LIB1");
    ws2.S().Process.LibraryPassCount["LIB1"] = 2;
    ws2.Go();
    EXPECT_THAT(lib.Query("SELECT PERSONORGROUP || '=' || ACCESSRIGHTS FROM DOCSADM.SECURITY "
                          "WHERE THING = 5103"),
                testing::Contains("20=255"));
    EXPECT_THAT(lib.Query(kHeldRows), IsEmpty());
  }
}

}  // namespace
}  // namespace runtest
