// The securing run's walk over the ticked libraries, its claims, the settling of each row, the
// release and the end of the run, with a stand-in engine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_harness.h"

namespace runtest {
namespace {

using stockade::ClearanceOutcome;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

class SecuringRunTest : public testing::Test {
 protected:
  void Queue(const std::string& library, std::initializer_list<int> sids) {
    for (int sid : sids) h.fx.Library(library).Queue(sid);
  }
  std::vector<std::string> QueueRows(const std::string& library = "LIB1") {
    return h.Query(library,
                   "SELECT SID, STATUS, LOCKED_BY, RETRY_COUNT FROM DOCSADM.NEEDS_SECURING "
                   "ORDER BY SID, STATUS");
  }
  Workstation<>& Start(const std::string& machine = "WS1") {
    ws = std::make_unique<Workstation<>>(h, machine);
    return *ws;
  }

  testsupport::SessionHarness h;
  std::unique_ptr<Workstation<>> ws;
};

TEST_F(SecuringRunTest, SecuresTheQueuesOfTwoTickedLibraries) {
  SecuredLibrary(h.fx, "LIB1", 3);
  SecuredLibrary(h.fx, "LIB2", 2, 201);
  Queue("LIB1", {101, 102, 103});
  Queue("LIB2", {201, 202});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.Tick("LIB2");
  w.S().Options.BatchSize = "50";
  w.S().Options.Process_Order = false;

  w.Go();

  EXPECT_THAT(w.engine->Docs(), ElementsAre(101, 102, 103, 201, 202));
  EXPECT_THAT(QueueRows("LIB1"), IsEmpty());
  EXPECT_THAT(QueueRows("LIB2"), IsEmpty());
  // The wall cache was loaded before each library's documents, and the engine got the link query.
  EXPECT_EQ(w.engine->Calls.front().WallRows, 1u);
  EXPECT_EQ(w.engine->Calls.front().Query, "SELECT PROFILE LINKS");
  EXPECT_EQ(w.engine->LinkRows.front().THING, "4001");
  EXPECT_EQ(w.engine->LinkRows.front().LINK_THING, "0");
  ASSERT_EQ(w.S().ListResults.Count(), 5u);
  EXPECT_EQ(w.S().ListResults.At(0).Item, "101");
  EXPECT_EQ(w.S().ListResults.At(0).Results, "Processed");
  EXPECT_EQ(w.S().ListResults.At(0).Wall, "X");
  EXPECT_EQ(w.S().ListResults.At(0).DateTime, "2024-01-05-10:00:00");
  // Back as it was: Go enabled, not busy, the starting library current; the box tells it.
  EXPECT_TRUE(h.ui.GoButtonEnabled);
  EXPECT_FALSE(w.S().Process.IsBusy);
  EXPECT_FALSE(h.ui.RunningNoticeShown);
  EXPECT_EQ(w.S().CurrentLibraryName(), "LIB1");
  ASSERT_FALSE(h.ui.Messages.empty());
  EXPECT_EQ(h.ui.Messages.back().Prompt, "Security generation complete.");
  EXPECT_EQ(h.settings.Values["Stockade|General|IsRunning"], "0");
  EXPECT_TRUE(Contains(h.LogLines(), "Removing item #101 (1) from NEEDS_SECURING"));
}

TEST_F(SecuringRunTest, NoTickedLibraryShowsTheMessageAndChangesNothing) {
  SecuredLibrary(h.fx, "LIB1", 1);
  Queue("LIB1", {101});
  Workstation<>& w = Start();
  w.S().LibBox.Add("LIB1", false);
  int saves = 0;
  w.S().Services().SaveSettings = [&] { ++saves; };

  w.Go();

  ASSERT_EQ(h.ui.Messages.size(), 1u);
  EXPECT_EQ(h.ui.Messages[0].Prompt, "No libraries selected - cannot continue");
  EXPECT_EQ(h.ui.Messages[0].Style, 64);
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(w.engine->Calls.empty());
  EXPECT_THAT(QueueRows(), ElementsAre("101|0||0"));
}

TEST_F(SecuringRunTest, UnusableLibrariesAreUntickedWithTheirLineAndTheNextIsWorked) {
  SecuredLibrary(h.fx, "LIB1", 1);
  Queue("LIB1", {101});
  h.fx.AddLibrary("NOSETUP").Group(20, "DOCS_SUPERVISORS", 255).Person(1001, "ADMIN", 20);
  h.fx.AddLibrary("NORIGHTS")
      .Group(20, "USERS", 127)
      .Person(1001, "ADMIN", 20)
      .InstallSystemTablesForTests();
  dmsim::LibraryConfig no_param;
  no_param.Name = "NOPARAM";
  h.fx.AddLibrary(no_param)
      .Group(20, "DOCS_SUPERVISORS", 255)
      .Person(1001, "ADMIN", 20)
      .InstallSystemTablesForTests();
  Workstation<>& w = Start();
  for (const char* name : {"GONE", "NOSETUP", "NORIGHTS", "NOPARAM", "LIB1"}) w.Tick(name);
  int saves = 0;
  w.S().Services().SaveSettings = [&] { ++saves; };
  h.fx.Clock().Set({2024, 1, 5, 14, 7, 9, 0});

  w.Go();

  const auto log = h.LogLines();
  EXPECT_TRUE(ContainsPrefix(log, "Error: (2024-01-05 02:07:09 PM) Unable to connect to library "
                                  "GONE at 02:07:09 PM"));
  EXPECT_TRUE(ContainsPrefix(log, "Warning:  (2024-01-05 02:07:09 PM) Stockade does not appear to "
                                  "be installed in library NOSETUP at 02:07:09 PM"));
  EXPECT_TRUE(ContainsPrefix(log, "Error: (2024-01-05 02:07:09 PM) You do not have the correct "
                                  "ACCESSRIGHTS to library NORIGHTS at 02:07:09 PM"));
  EXPECT_TRUE(Contains(log, "Error: (2024-01-05 02:07:09 PM) Profile Level Security must be set "
                            "in order to use Stockade in library NOPARAM"));
  EXPECT_THAT(w.S().LibBox.TickedNames(), ElementsAre("LIB1"));
  EXPECT_EQ(saves, 1);
  EXPECT_THAT(w.engine->Docs(), ElementsAre(101));
}

TEST_F(SecuringRunTest, ProfileClaimIsToppedUpByThePlainClaimByTheBatchRules) {
  // The first documents are ready; 100 more are in a profile state the profile claim leaves to
  // the plain claim. The batch count tells which claims ran.
  struct Case {
    const char* name;
    int batch;
    int profile_rows;
    std::size_t batch_count;
  };
  const Case cases[] = {
      {"batch50_profile20_no_topup", 50, 20, 20},
      {"batch50_profile0_plain", 50, 0, 50},
      {"batch200_profile60_topup", 200, 60, 160},
      {"batch200_profile120_no_topup", 200, 120, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::SessionHarness harness;
    SecuredLibrary(harness.fx, "LIB1", c.profile_rows);
    for (int i = 0; i < c.profile_rows; ++i) harness.fx.Library("LIB1").Queue(101 + i);
    for (int i = 0; i < 100; ++i) {
      harness.fx.Library("LIB1")
          .Profile({.SystemId = 70000 + i, .DocNumber = 5001 + i, .Status = 1})
          .Queue(5001 + i);
    }
    Workstation<> w(harness);
    w.Tick("LIB1");
    w.S().Options.BatchSize = std::to_string(c.batch);
    w.S().Options.Process_Order = false;
    w.engine->Answer = [&](std::int32_t) {
      // Stop after the first document: the batch's size is all this case is about.
      w.S().Process.CancelRequested = true;
      return false;
    };
    w.Go();
    EXPECT_TRUE(ContainsPrefix(harness.LogLines(), "Processing " + std::to_string(c.batch_count) +
                                                       " NEEDS_SECURING Row(s) for LIB1"));
  }
}

TEST_F(SecuringRunTest, RetriesUpToTheLimitThenDeletesTheRow) {
  SecuredLibrary(h.fx, "LIB1", 3);
  h.fx.Library("LIB1")
      .QueueRow({.Sid = 101, .RetryCount = 1})
      .QueueRow({.Sid = 102, .RetryCount = 2})
      .QueueRow({.Sid = 103, .RetryCount = 3});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.S().Options.Retry_Count = "3";
  w.S().Options.Process_Order = false;
  w.engine->Answer = [](std::int32_t) { return false; };

  w.Go();

  // 101 and 102 are counted up and released; 103 fails a fourth time and goes.
  EXPECT_THAT(QueueRows(), ElementsAre("101|0||2", "102|0||3"));
  const auto log = h.LogLines();
  EXPECT_TRUE(ContainsPrefix(log, "Error: (2024-01-05 10:00:00 AM) Assigning rights to item #103 "
                                  "in library LIB1"));
  EXPECT_TRUE(Contains(log, "Retry count for item #103 is 3"));
  EXPECT_TRUE(Contains(log, "Retry count for item #103 has reached 4"));
  EXPECT_TRUE(Contains(log, "Incrementing Retry Count for item #102 in NEEDS_SECURING"));
  EXPECT_EQ(w.S().ListResults.At(2).Results, "Error");
  EXPECT_EQ(h.ui.LabelErrors, "3");
  EXPECT_EQ(h.ui.Messages.back().Prompt, "Security generation complete with 3 error(s) - check " +
                                             w.S().Log.CurrentLogFile() + " for details.");
  EXPECT_EQ(h.ui.Messages.back().Style, 48);
}

TEST_F(SecuringRunTest, RetryLimitZeroOrNoNumberNeverDeletesAFailingRow) {
  for (const char* limit : {"0", "", "many"}) {
    testsupport::SessionHarness harness;
    SecuredLibrary(harness.fx, "LIB1", 1);
    harness.fx.Library("LIB1").QueueRow({.Sid = 101, .RetryCount = 7});
    Workstation<> w(harness);
    w.Tick("LIB1");
    w.S().Options.Retry_Count = limit;
    w.engine->Answer = [](std::int32_t) { return false; };
    w.Go();
    EXPECT_THAT(harness.Query("LIB1", "SELECT RETRY_COUNT FROM DOCSADM.NEEDS_SECURING"),
                ElementsAre("8"))
        << limit;
  }
}

TEST_F(SecuringRunTest, NoRetryUpdateLeavesTheRowToTheRelease) {
  SecuredLibrary(h.fx, "LIB1", 2);
  h.fx.Library("LIB1").QueueRow({.Sid = 101, .RetryCount = 2}).Queue(102);
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.S().Options.Process_Order = false;
  w.engine->NoRetryFor = [](std::int32_t doc) { return doc == 101; };
  w.engine->Answer = [](std::int32_t doc) { return doc != 101; };

  w.Go();

  EXPECT_THAT(QueueRows(), ElementsAre("101|0||2"));
  EXPECT_EQ(w.S().ListResults.At(0).Results, "Processed");
  EXPECT_EQ(w.S().ListResults.At(0).Wall, "X");
  EXPECT_EQ(h.ui.LabelErrors, "");
  EXPECT_EQ(h.ui.Messages.back().Prompt, "Security generation complete.");
}


}  // namespace
}  // namespace runtest
