// A document that fails past the retry limit leaves the queue as closed as it can be, and the run
// says so: its Error line names it and its last Error line, and the end line and the exit status
// count it. A settle statement the server refuses gets an Error line of its own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "run/run_outcome.h"
#include "run_harness.h"

namespace runtest {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr int kAdmin = 1001;  // the running user
constexpr int kSupervisors = 20;

// LIB1 with document 101 (SYSTEM_ID 5101) queued with `stored_retries`, its SECURITY rows, a
// retry limit of 2, and an engine that fails every document.
struct FailingDocumentRun {
  FailingDocumentRun(int default_rights, const std::vector<std::pair<int, int>>& rows,
                     int stored_retries) {
    testsupport::LibraryFixture& lib = SecuredLibrary(h.fx, "LIB1");
    lib.Profile({.SystemId = 5101,
                 .DocNumber = 101,
                 .Author = kAdmin,
                 .Typist = kAdmin,
                 .Matter = 4001,
                 .DefaultRights = default_rights})
        .QueueRow({.Sid = 101, .RetryCount = stored_retries});
    for (const auto& [trustee, rights] : rows) lib.Security(5101, trustee, rights);
    w = std::make_unique<Workstation<>>(h);
    w->Tick("LIB1");
    w->S().Options.Retry_Count = "2";
    w->engine->Answer = [](std::int32_t) { return false; };
  }
  std::vector<std::string> Security() {
    return h.Query("LIB1",
                   "SELECT PERSONORGROUP || '=' || ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE "
                   "THING = 5101 ORDER BY PERSONORGROUP");
  }
  std::vector<std::string> Queue() {
    return h.Query("LIB1", "SELECT SID || '|' || RETRY_COUNT FROM DOCSADM.NEEDS_SECURING");
  }

  testsupport::SessionHarness h;
  std::unique_ptr<Workstation<>> w;
};

// The running user's full rights are the closing row a securing gives itself while it rewrites
// the trustees; a failure may leave it. Past the limit nobody secures the document again, so it
// goes wherever the document keeps a row without it, and on a public document, which is open to
// everyone with or without it.
TEST(RetryLimitTest, TheRunningUsersClosingRowGoesWhereAnotherRowStaysOrTheDocumentIsPublic) {
  struct Case {
    const char* name;
    int default_rights;
    std::vector<std::pair<int, int>> before;
    int stored_retries;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"walled_beside_another_row", 1, {{kAdmin, 255}, {kSupervisors, 255}}, 2, {"20=255"}},
      {"private_last_row_stays", 1, {{kAdmin, 255}}, 2, {"1001=255"}},
      {"public_last_row_goes", 0, {{kAdmin, 255}}, 2, {}},
      {"public_stray_row_beside_everyone", 0, {{0, 255}, {kAdmin, 255}}, 2, {"0=255"}},
      {"rights_below_full_are_no_closing_row",
       1,
       {{kAdmin, 63}, {kSupervisors, 255}},
       2,
       {"20=255", "1001=63"}},
      {"within_the_limit_it_stays_for_the_retry",
       1,
       {{kAdmin, 255}, {kSupervisors, 255}},
       1,
       {"20=255", "1001=255"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingDocumentRun run(c.default_rights, c.before, c.stored_retries);

    run.w->Go();

    EXPECT_EQ(run.Security(), c.after);
    const bool given_up = c.stored_retries == 2;
    EXPECT_EQ(run.Queue(),
              given_up ? std::vector<std::string>{} : std::vector<std::string>{"101|2"});
    EXPECT_EQ(run.w->driver->Outcome().LeftQueue.size(), given_up ? 1u : 0u);
  }
}

// The Error line names the document, its failures and the limit, and the document's own last
// Error line: not one logged before the document was taken up.
TEST(RetryLimitTest, TheErrorLineNamesTheDocumentAndItsLastErrorLine) {
  FailingDocumentRun run(1, {{kAdmin, 255}, {kSupervisors, 255}}, 2);
  testsupport::LibraryFixture& lib = run.h.fx.Library("LIB1");
  lib.Profile({.SystemId = 5102, .DocNumber = 102, .Author = kAdmin, .Matter = 4001})
      .QueueRow({.Sid = 102, .RetryCount = 2})
      .Profile({.SystemId = 5103, .DocNumber = 103, .Author = kAdmin, .Matter = 4001})
      .Queue(103);
  Workstation<>& w = *run.w;
  w.S().Options.Process_Order = false;
  w.engine->During = [&](std::int32_t doc) {
    if (doc == 101) {
      w.S().WriteLog("Error: Unable to remove the trustee DOCS_USERS of Item #101 (refused)");
      w.S().WriteLog("Error: Unable to take back the rights of ADMIN of Item #101 (refused)");
    }
  };
  w.engine->Answer = [](std::int32_t doc) { return doc == 103; };

  w.Go();

  const stockade::RunOutcome outcome = w.driver->Outcome();
  EXPECT_THAT(outcome.LeftQueue,
              ElementsAre("Error: Item #101 failed 3 times (retry limit 2) and leaves the queue: "
                          "Unable to take back the rights of ADMIN of Item #101 (refused)",
                          "Error: Item #102 failed 3 times (retry limit 2) and leaves the queue: "
                          "Assigning rights to item #102 in library LIB1"));
  EXPECT_TRUE(ContainsPrefix(run.h.LogLines(),
                             "Error: (2024-01-05 10:00:00 AM) Item #102 failed 3 "
                             "times (retry limit 2) and leaves the queue: "));
  EXPECT_EQ(stockade::RunCountsText(outcome),
            "1 secured, 2 failed (2 left the queue at the retry limit)");
  EXPECT_THAT(run.Queue(), IsEmpty());
}

// Each settle statement of a failed document is looked at: refused, it gets an Error line that
// goes with the run's refused writes to standard error, and a document whose queue row could not
// be deleted is not said to leave the queue.
TEST(RetryLimitTest, ARefusedSettleStatementGetsItsErrorLine) {
  struct Case {
    const char* name;
    int stored_retries;
    const char* refuse;
    const char* error;
    bool leaves;
  };
  const Case cases[] = {
      {"retry_count_raised", 0,
       "CREATE TRIGGER DOCSADM.REFUSE_RETRY BEFORE UPDATE OF RETRY_COUNT ON NEEDS_SECURING WHEN "
       "NEW.RETRY_COUNT <> OLD.RETRY_COUNT BEGIN SELECT RAISE(ABORT, 'retries are refused'); END",
       "Error: Unable to raise the retry count of Item #101 (", false},
      {"closing_row_taken_back", 2,
       "CREATE TRIGGER DOCSADM.REFUSE_TAKE_BACK BEFORE DELETE ON SECURITY WHEN OLD.PERSONORGROUP "
       "= 1001 BEGIN SELECT RAISE(ABORT, 'take-backs are refused'); END",
       "Error: Unable to take back the rights of ADMIN of Item #101 (", true},
      {"queue_row_deleted", 2,
       "CREATE TRIGGER DOCSADM.REFUSE_REMOVAL BEFORE DELETE ON NEEDS_SECURING WHEN OLD.SID = 101 "
       "BEGIN SELECT RAISE(ABORT, 'removals are refused'); END",
       "Error: Unable to remove the queue row of Item #101 (", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingDocumentRun run(1, {{kAdmin, 255}, {kSupervisors, 255}}, c.stored_retries);
    run.h.fx.Library("LIB1").Exec(c.refuse);

    run.w->Go();

    const stockade::RunOutcome outcome = run.w->driver->Outcome();
    ASSERT_EQ(outcome.Errors.RefusedWrites.size(), 1u);
    EXPECT_THAT(outcome.Errors.RefusedWrites[0], testing::StartsWith(c.error));
    EXPECT_THAT(outcome.Errors.RefusedWrites[0], HasSubstr("refused)"));
    EXPECT_TRUE(ContainsPrefix(
        run.h.LogLines(), "Error: (2024-01-05 10:00:00 AM) " + std::string(c.error).substr(7)));
    EXPECT_EQ(outcome.LeftQueue.size(), c.leaves ? 1u : 0u);
    EXPECT_EQ(outcome.DocumentsFailed, 1);
  }
}

}  // namespace
}  // namespace runtest
