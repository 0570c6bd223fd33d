// The securing run's walk over the ticked libraries, its claims, the settling of each row, the
// release and the end of the run, with a stand-in engine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/queue_trigger_texts.h"
#include "run_harness.h"
#include "support/process_switches.h"

namespace runtest {
namespace {

using stockade::ClearanceOutcome;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::UnorderedElementsAre;

class SecuringRunTest : public testing::Test {
 protected:
  void Queue(const std::string& library, std::initializer_list<int> sids) {
    for (int sid : sids) h.fx.Library(library).Queue(sid);
  }
  std::vector<std::string> QueueRows(const std::string& library = "LIB1") {
    return h.Query(library,
                   "SELECT SID, STATUS, LOCKED_BY, RETRY_COUNT FROM DOCSADM.NEEDS_SECURING "
                   "ORDER BY SID, STATUS, RETRY_COUNT");
  }
  Workstation<>& Start(const std::string& machine = "WS1") {
    ws = std::make_unique<Workstation<>>(h, machine);
    return *ws;
  }
  // Passes the library's first-pass clean-up, for tests of rows the clean-up would remove.
  void NoCleanup(const std::string& library = "LIB1") {
    ws->S().Process.LibraryPassCount[library] = 2;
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
  EXPECT_EQ(w.engine->LinkRows().front().THING, "4001");
  EXPECT_EQ(w.engine->LinkRows().front().LINK_THING, "0");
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
  w.S().Services().SaveSettings = [&] {
    ++saves;
    return std::string();
  };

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
  w.S().Services().SaveSettings = [&] {
    ++saves;
    return std::string();
  };
  h.fx.Clock().Set({2024, 1, 5, 14, 7, 9, 0});

  w.Go();

  const auto log = h.LogLines();
  EXPECT_TRUE(ContainsPrefix(log,
                             "Error: (2024-01-05 02:07:09 PM) Unable to connect to library "
                             "GONE at 02:07:09 PM"));
  EXPECT_TRUE(ContainsPrefix(log,
                             "Warning:  (2024-01-05 02:07:09 PM) Stockade does not appear to "
                             "be installed in library NOSETUP at 02:07:09 PM"));
  EXPECT_TRUE(ContainsPrefix(log,
                             "Error: (2024-01-05 02:07:09 PM) You do not have the correct "
                             "ACCESSRIGHTS to library NORIGHTS at 02:07:09 PM"));
  EXPECT_TRUE(Contains(log,
                       "Error: (2024-01-05 02:07:09 PM) Profile Level Security must be set "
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
  EXPECT_TRUE(ContainsPrefix(log,
                             "Error: (2024-01-05 10:00:00 AM) Assigning rights to item #103 "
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

// Rows a run took and left (a failed document waits for its retry) and rows of the other half of
// the queue are no rows it could have taken: the run is complete, and says so as it always did.
TEST_F(SecuringRunTest, RowsItTookAndRowsOfTheOtherHalfLeaveTheRunComplete) {
  SecuredLibrary(h.fx, "LIB1", 4);
  Queue("LIB1", {101, 102, 103, 104});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.S().Process.Switches = testsupport::Switches("/ODD");
  w.S().Options.Process_Order = false;
  w.engine->Answer = [](std::int32_t doc) { return doc != 103; };

  w.Go();

  EXPECT_THAT(w.engine->Docs(), ElementsAre(101, 103));
  EXPECT_THAT(QueueRows(), ElementsAre("102|0||0", "103|0||1", "104|0||0"));
  EXPECT_EQ(h.ui.Messages.back().Prompt, "Security generation complete with 1 error(s) - check " +
                                             w.S().Log.CurrentLogFile() + " for details.");
  EXPECT_EQ(h.ui.LabelTotal, "3");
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

TEST_F(SecuringRunTest, LeaveRowLeavesTheRowToTheRelease) {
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

TEST_F(SecuringRunTest, ClearanceFilePartsAndTwoRowsOfOneDocument) {
  SecuredLibrary(h.fx, "LIB1", 3);
  // Rows this workstation left claimed come back in its batch: the file-part row of 102 and a
  // row without a document number.
  h.fx.Library("LIB1")
      .Queue(101)
      .QueueRow({.Sid = 102, .Status = 1, .LockedBy = "WS1", .Table = "PD_FILE_PART"})
      .Queue(102)
      .Queue(103)
      .QueueRow({.Sid = 0, .Status = 1, .LockedBy = "WS1"});
  Workstation<>& w = Start();
  NoCleanup();
  w.Tick("LIB1");
  w.S().Options.Process_Order = false;
  w.S().Options.DisplayErrors = true;
  w.engine->Clearance = [&](std::int32_t doc) {
    return doc == 101 ? ClearanceOutcome::Secured : ClearanceOutcome::NotApplicable;
  };

  w.Go();

  // 101 by clearance only; 102 from its walls under its profile row, then its file-part row,
  // each settling its own row; 103 from its walls.
  ASSERT_EQ(w.engine->Calls.size(), 3u);
  EXPECT_EQ(w.engine->Calls[0].Kind, "ReAssignRights");
  EXPECT_EQ(w.engine->Calls[0].Doc, 102);
  EXPECT_EQ(w.engine->Calls[1].Kind, "ReassignFilePart");
  EXPECT_EQ(w.engine->Calls[1].Doc, 102);
  EXPECT_THAT(w.engine->Docs("ReAssignRights").back(), 103);
  EXPECT_EQ(w.engine->Clearances.front(), 101);
  EXPECT_EQ(w.engine->Calls[0].ProfileOpenMode, 2);
  EXPECT_EQ(w.engine->Calls[0].Row, w.S().ListResults.HandleAt(1));
  EXPECT_EQ(w.S().ListResults.At(0).Wall, "C");
  EXPECT_EQ(w.S().ListResults.At(0).Results, "Clearance Set");
  EXPECT_EQ(w.S().ListResults.Count(), 4u);
  // The row without a number was never worked; the release frees it.
  EXPECT_THAT(QueueRows(), ElementsAre("0|0||0"));
}

// A document's profile row and file-part row in one batch: each is worked and settled by its own
// work. The profile row's failure is counted on it alone; the file-part row's success deletes
// only that row.
TEST_F(SecuringRunTest, EachRowOfADocumentIsSettledByItsOwnWork) {
  SecuredLibrary(h.fx, "LIB1", 1).QueueRow({.Sid = 101, .Table = "PD_FILE_PART"}).Queue(101);
  Workstation<>& w = Start();
  NoCleanup();
  w.Tick("LIB1");
  w.S().Options.BatchSize = "100";
  int calls = 0;
  w.engine->Answer = [&](std::int32_t) { return ++calls == 2; };

  w.Go();

  ASSERT_EQ(w.engine->Calls.size(), 2u);
  EXPECT_EQ(w.engine->Calls[0].Kind, "ReAssignRights");
  EXPECT_EQ(w.engine->Calls[1].Kind, "ReassignFilePart");
  EXPECT_THAT(h.Query("LIB1",
                      "SELECT SID, STATUS, LOCKED_BY, RETRY_COUNT, TABLE_NAME FROM "
                      "DOCSADM.NEEDS_SECURING"),
              ElementsAre("101|0||1|DOCSADM.PROFILE"));
}

// A document secured by clearance is settled as one secured from its walls: the held row goes
// with the waiting row the securing's own writes queued, while a DM user's edit during the
// securing keeps its row, and so does a waiting file-part row of the document.
TEST_F(SecuringRunTest, AClearanceSettlesAsTheWallsDo) {
  testsupport::LibraryFixture& lib = SecuredLibrary(h.fx, "LIB1", 1);
  // 102's edit dates are NULL: every write of its profile row queues it.
  lib.Profile({.SystemId = 5102,
               .DocNumber = 102,
               .LastEditDate = std::nullopt,
               .LastPrfEditDate = std::nullopt});
  ASSERT_TRUE(lib.SqlAsSystem(stockade::ProfileTriggerText("")).Ok());
  lib.Queue(101).Queue(102).QueueRow({.Sid = 101, .Table = "PD_FILE_PART"});
  Workstation<>& w = Start();
  NoCleanup();
  w.Tick("LIB1");
  w.engine->Clearance = [&](std::int32_t doc) {
    // The securing closes the document; for 101 a DM user edits it meanwhile.
    w.S().Sql.Execute("UPDATE [OWNER].PROFILE SET DEFAULT_RIGHTS = 1 WHERE DOCNUMBER = " +
                      std::to_string(doc));
    if (doc == 101) {
      lib.Sql(
          "UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = '2024-01-05 09:59:00.000' WHERE "
          "DOCNUMBER = 101");
    }
    return ClearanceOutcome::Secured;
  };

  w.Go();

  EXPECT_THAT(h.Query("LIB1",
                      "SELECT SID, STATUS, LOCKED_BY, TABLE_NAME FROM DOCSADM.NEEDS_SECURING "
                      "ORDER BY TABLE_NAME"),
              ElementsAre("101|0||DOCSADM.PD_FILE_PART", "101|0||DOCSADM.PROFILE"));
  EXPECT_TRUE(Contains(h.LogLines(), "Removing document #101 from NEEDS_SECURING"));
  // The waiting row goes first: while the held row is there, no other workstation can take the
  // waiting one up.
  const std::vector<std::string>& sent = h.factory->Executed;
  const auto own_waiting = std::find_if(sent.begin(), sent.end(), [](const std::string& text) {
    return text.starts_with("DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID = 102 AND STATUS = 0");
  });
  const auto held = std::find(sent.begin(), sent.end(),
                              "DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID = 102 AND TABLE_NAME = "
                              "'DOCSADM.PROFILE' AND STATUS = 1 AND LOCKED_BY = 'WS1'");
  EXPECT_LT(own_waiting, held);
  EXPECT_NE(held, sent.end());
  EXPECT_EQ(w.S().ListResults.At(0).Results, "Clearance Set");
  EXPECT_TRUE(w.engine->Docs().empty());
}

TEST_F(SecuringRunTest, AFailedClearanceCountsARetryWithoutTheWalls) {
  SecuredLibrary(h.fx, "LIB1", 1);
  Queue("LIB1", {101});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.S().Options.Retry_Count = "3";
  w.engine->Clearance = [](std::int32_t) { return ClearanceOutcome::Failed; };
  w.engine->ClearanceErrors = {"Error: Unable to write the trustee 1004 of Item #101 (refused)"};

  w.Go();

  EXPECT_TRUE(w.engine->Docs().empty());
  EXPECT_THAT(QueueRows(), ElementsAre("101|0||1"));
  EXPECT_EQ(w.S().ListResults.At(0).Results, "Error");
  // The run's exit status names what failed it.
  EXPECT_EQ(w.driver->Outcome().Errors.RefusedWrites, w.engine->ClearanceErrors);
}

TEST_F(SecuringRunTest, ProfileOpenModeFollowsDisplayErrors) {
  SecuredLibrary(h.fx, "LIB1", 1);
  Queue("LIB1", {101});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.S().Options.DisplayErrors = false;
  w.Go();
  ASSERT_EQ(w.engine->Calls.size(), 1u);
  EXPECT_EQ(w.engine->Calls[0].ProfileOpenMode, 3);
}

TEST_F(SecuringRunTest, AnUnbuildableLinkQueryAbandonsTheLibraryWithoutRelease) {
  SecuredLibrary(h.fx, "LIB1", 2);
  Queue("LIB1", {101, 102});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.engine->Query = "";

  w.Go();

  EXPECT_TRUE(w.engine->Calls.empty());
  EXPECT_TRUE(ContainsPrefix(h.LogLines(),
                             "Error: (2024-01-05 10:00:00 AM) Unable to build the SQL "
                             "Query syntax for accessing profile information in "
                             "library LIB1"));
  EXPECT_THAT(QueueRows(), ElementsAre("101|1|WS1|0", "102|1|WS1|0"));
}

TEST_F(SecuringRunTest, CancelFinishesTheDocumentInHandThenReleases) {
  SecuredLibrary(h.fx, "LIB1", 3);
  Queue("LIB1", {101, 102, 103});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.S().Options.Process_Order = false;
  w.S().Options.Loop = true;
  // Esc pressed while 101 is being secured.
  w.engine->During = [&](std::int32_t doc) {
    if (doc == 101) h.ui.OnYield = [&] { w.S().Process.CancelRequested = true; };
  };

  w.Go();

  EXPECT_THAT(w.engine->Docs(), ElementsAre(101));
  EXPECT_THAT(QueueRows(), ElementsAre("102|0||0", "103|0||0"));
  const auto log = h.LogLines();
  EXPECT_TRUE(Contains(log, "Removing item #101 (1) from NEEDS_SECURING"));
  EXPECT_TRUE(Contains(log, "The Exit button or escape key was pressed"));
  // No countdown after a cancel, and the box says the run was stopped, with its counts.
  EXPECT_FALSE(ContainsPrefix(h.ui.StatusHistory, "Waiting "));
  EXPECT_EQ(h.ui.Messages.back().Prompt,
            "Security generation stopped: 1 secured, 0 failed, 2 still queued.");
  EXPECT_FALSE(w.S().Process.CancelRequested);
  EXPECT_FALSE(w.S().Process.IsBusy);
}

TEST_F(SecuringRunTest, TheReleaseTouchesOnlyThisWorkstationsRows) {
  SecuredLibrary(h.fx, "LIB1", 4);
  h.fx.Library("LIB1")
      .Queue(101)
      .QueueRow({.Sid = 102, .Status = 1, .LockedBy = "WS2"})
      .QueueRow({.Sid = 103, .Status = 8, .LockedBy = "WS1", .RetryCount = 1})
      .QueueRow({.Sid = 104, .Status = 1, .LockedBy = "WS1", .Table = "PD_FILE_PART"});
  Workstation<>& w = Start();
  NoCleanup();
  w.Tick("LIB1");
  w.S().Options.BatchSize = "1";  // the claim's window holds 101 only
  w.S().Options.Process_Order = false;
  w.engine->NoRetryFor = [](std::int32_t doc) { return doc == 101; };
  w.engine->Answer = [](std::int32_t doc) { return doc != 104; };

  w.Go();

  // 101 goes back to the queue; this workstation's unknown-status row goes; its failed file
  // part goes back too, with its retry counted; the other workstation keeps 102.
  EXPECT_THAT(QueueRows(), ElementsAre("101|0||0", "102|1|WS2|0", "104|0||1"));
  EXPECT_TRUE(Contains(h.LogLines(), std::string(70, '=')));
}

TEST_F(SecuringRunTest, ADocumentQueuedAgainWhileBeingSecuredKeepsItsFreshRow) {
  SecuredLibrary(h.fx, "LIB1", 2);
  Queue("LIB1", {101, 102});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.S().Options.Process_Order = false;
  w.S().Options.Retry_Count = "5";
  // An edit of each document while it is secured: the trigger writes a waiting row.
  w.engine->During = [&](std::int32_t doc) {
    h.fx.Library("LIB1")
        .Exec(
            "UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = '2024-01-05 09:59:00.000' WHERE "
            "DOCNUMBER = " +
            std::to_string(doc))
        .Queue(doc);
  };
  w.engine->Answer = [](std::int32_t doc) { return doc == 101; };

  w.Go();

  // 101 succeeded: its held row went, the fresh one waits. 102 failed: the retry counted on the
  // held row passes to the fresh row at the release, and the held row goes.
  EXPECT_THAT(QueueRows(), ElementsAre("101|0||0", "102|0||1"));
}

TEST_F(SecuringRunTest, LoopCountsTheDelayDownThenPassesAgain) {
  SecuredLibrary(h.fx, "LIB1", 2);
  Queue("LIB1", {101});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.S().Options.Loop = true;
  w.S().Options.Loop_Delay = "3";
  int passes = 0;
  // A new document arrives during the countdown; the operator unticks Loop on the second pass.
  h.ui.OnYield = [&] {
    if (h.ui.StatusText() == "Waiting 3 second(s) before starting" && passes++ == 0) {
      h.fx.Library("LIB1").Queue(102);
    }
    if (passes > 0 && !w.engine->Docs().empty() && w.engine->Docs().back() == 102) {
      w.S().Options.Loop = false;
    }
  };

  w.Go();

  EXPECT_THAT(w.engine->Docs(), ElementsAre(101, 102));
  EXPECT_EQ(h.fx.Clock().SleptMilliseconds(), 3000);
  EXPECT_THAT(h.ui.RunningNoticeHistory,
              testing::IsSupersetOf(
                  {"Waiting 3 second(s) before starting", "Waiting 1 second(s) before starting"}));
  // Loop is put back to its value from the start of the run.
  EXPECT_TRUE(w.S().Options.Loop);
}

TEST_F(SecuringRunTest, LoopDelayTextsAndEscDuringTheCountdown) {
  struct Case {
    const char* delay;
    std::int64_t slept_before_esc_ms;
    const char* esc_at;  // the countdown text at which Esc is pressed
    const char* logged;
  };
  const Case cases[] = {
      {"0", 0, "Waiting 1 second(s) before starting", " 1 aecond(s)"},
      {"-5", 0, "Waiting 1 second(s) before starting", " 1 aecond(s)"},
      {"soon", 0, "Waiting 1 second(s) before starting", " 1 aecond(s)"},
      {"10", 3000, "Waiting 7 second(s) before starting", " 7 aecond(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    testsupport::SessionHarness harness;
    SecuredLibrary(harness.fx, "LIB1", 1);
    harness.fx.Library("LIB1").Queue(101);
    Workstation<> w(harness);
    w.Tick("LIB1");
    w.S().Options.Loop = true;
    w.S().Options.Loop_Delay = c.delay;
    harness.ui.OnYield = [&] {
      if (harness.ui.StatusText() == c.esc_at) w.S().Process.CancelRequested = true;
    };
    w.Go();
    EXPECT_EQ(harness.fx.Clock().SleptMilliseconds(), c.slept_before_esc_ms);
    EXPECT_TRUE(ContainsPrefix(harness.LogLines(),
                               std::string("The Exit button or escape key was pressed during the "
                                           "loop delay cycle when timer was at") +
                                   c.logged));
    EXPECT_EQ(harness.ui.Messages.back().Prompt,
              "Security generation stopped: 1 secured, 0 failed, 0 still queued.");
  }
}

TEST_F(SecuringRunTest, HalfASecondOfDelayStartsTheNextPassAtOnce) {
  SecuredLibrary(h.fx, "LIB1", 1);
  Queue("LIB1", {101});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.S().Options.Loop = true;
  w.S().Options.Loop_Delay = "0.5";
  int passes = 0;
  h.ui.OnYield = [&] {
    if (h.ui.StatusText().starts_with("Locking NEEDS_SECURING") && ++passes == 2) {
      w.S().Options.Loop = false;
    }
  };
  w.Go();
  EXPECT_EQ(h.fx.Clock().SleptMilliseconds(), 0);
  EXPECT_GE(passes, 2);
}

TEST_F(SecuringRunTest, UnattendedRunWorksEverythingAtOnceAndEndsTheProgram) {
  SecuredLibrary(h.fx, "LIB1", 3);
  Queue("LIB1", {101, 102, 103});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.S().Process.Switches = testsupport::Switches("/G /X");
  w.S().Options.BatchSize = "2";
  w.S().Options.Loop = true;
  w.S().Options.DisplayErrors = true;
  bool closed = false;
  w.driver->CloseMainWindow = [&] {
    closed = true;
    // The options are back before the window closes and saves them.
    EXPECT_EQ(w.S().Options.BatchSize, "2");
    EXPECT_TRUE(w.S().Options.Loop);
  };
  std::vector<int> open_modes;

  w.Go();

  EXPECT_THAT(w.engine->Docs(), ElementsAre(103, 102, 101));
  EXPECT_EQ(w.engine->Calls[0].ProfileOpenMode, 3);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(w.driver->RunStarted());
  EXPECT_EQ(w.driver->DocumentsFailed(), 0);
  EXPECT_TRUE(h.ui.Messages.empty());
}

TEST_F(SecuringRunTest, LockOnGoOnlyForGoSwitchOrLooping) {
  struct Case {
    const char* command_line;
    bool loop;
    bool lock;
  };
  for (const Case& c : {Case{"", false, false}, Case{"/G", false, true}, Case{"", true, true}}) {
    testsupport::SessionHarness harness;
    SecuredLibrary(harness.fx, "LIB1");
    Workstation<> w(harness);
    w.Tick("LIB1");
    w.S().Options.LockComputer = true;
    w.S().Options.Loop = c.loop;
    w.S().Process.Switches = testsupport::Switches(c.command_line);
    harness.ui.OnYield = [&] {
      if (harness.ui.StatusText().starts_with("Waiting")) w.S().Options.Loop = false;
    };
    w.Go();
    EXPECT_EQ(harness.system.Locks, c.lock ? 1 : 0) << c.command_line << c.loop;
  }
}

TEST_F(SecuringRunTest, TheOverrideColumnsAreLoggedUnlessBothEmptyOrBothNone) {
  struct Case {
    const char* name;
    const char* bypass;
    const char* include;
    bool logged;
  };
  const Case cases[] = {
      {"both_none", "***NONE***", "***NONE***", false},
      {"both_empty", "", "", false},
      {"bypass_named", "SKIP_WALLS", "***NONE***", true},
      {"include_named", "***NONE***", "WALL_ME", true},
      {"one_empty_one_none", "", "***NONE***", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueuedDocumentRun run;
    testsupport::SessionHarness& harness = run.h;
    Workstation<>& w = run.w;
    // LIB1 is current from the start, so the walk's switch to it keeps these values.
    w.S().Library.BypassColumn = c.bypass;
    w.S().Library.IncludeColumn = c.include;
    w.S().Options.LogMethod = true;

    w.Go();

    EXPECT_EQ(Contains(harness.LogLines(), std::string("Bypass column is '") + c.bypass +
                                               "' and Include column is '" + c.include + "'"),
              c.logged);
  }
}

TEST_F(SecuringRunTest, AnUnsetMachineNameIsTheComputerNameElseTheDmUserName) {
  for (const bool computer_name_known : {true, false}) {
    SCOPED_TRACE(computer_name_known);
    QueuedDocumentRun run;
    testsupport::SessionHarness& harness = run.h;
    Workstation<>& w = run.w;
    w.S().Process.MachineName = "";
    if (!computer_name_known) harness.system.ComputerName = std::nullopt;
    std::vector<std::string> held_by;
    w.engine->During = [&](std::int32_t) {
      held_by = harness.Query("LIB1", "SELECT LOCKED_BY FROM DOCSADM.NEEDS_SECURING");
    };

    w.Go();

    const std::string expected =
        computer_name_known ? "WORKSTATION1" : w.S().Dm.LibObject->UserName();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(w.S().Process.MachineName, expected);
    EXPECT_THAT(held_by, ElementsAre(expected));
  }
}

// The server compares LOCKED_BY without regard to case, so "ws1" and "WS1" would share one claim:
// the name is upper-cased once, and the claims, the clean-up's lock reset and the run's outcome
// spell it one way.
TEST_F(SecuringRunTest, AMachineNameInLowerCaseIsUpperCasedOnce) {
  for (const bool computer_name_known : {true, false}) {
    SCOPED_TRACE(computer_name_known);
    testsupport::SessionHarness harness;
    harness.fx.Config().UserId = "admin";
    SecuredLibrary(harness.fx, "LIB1", 1).Queue(101);
    harness.system.ComputerName =
        computer_name_known ? std::optional<std::string>("ws1") : std::nullopt;
    Workstation<> w(harness, "");
    w.Tick("LIB1");
    std::vector<std::string> held_by;
    w.engine->During = [&](std::int32_t) {
      held_by = harness.Query("LIB1", "SELECT LOCKED_BY FROM DOCSADM.NEEDS_SECURING");
    };

    w.Go();

    const std::string expected = computer_name_known ? "WS1" : "ADMIN";
    EXPECT_EQ(w.S().Process.MachineName, expected);
    EXPECT_THAT(held_by, ElementsAre(expected));
    EXPECT_TRUE(Contains(harness.ui.StatusHistory,
                         "Resetting lock status for " + expected + " in NEEDS_SECURING"));
    EXPECT_EQ(w.driver->Outcome().MachineName, expected);
  }
}

TEST_F(SecuringRunTest, ADocumentCheckedOutThisVeryMomentIsNotClaimed) {
  SecuredLibrary(h.fx, "LIB1", 3);
  Queue("LIB1", {101, 102, 103});
  // 101 is checked out now on the server's clock, 102 a day ago.
  h.fx.Library("LIB1")
      .Exec(
          "INSERT INTO DOCSADM.CHECKOUT (DOCNUMBER, TYPIST, CHECKOUT_DATE) VALUES (101, 1001, "
          "GETUTCDATE())")
      .Exec(
          "INSERT INTO DOCSADM.CHECKOUT (DOCNUMBER, TYPIST, CHECKOUT_DATE) VALUES (102, 1001, "
          "'2024-01-04 10:00:00.000')");
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.S().Options.Process_Order = false;

  w.Go();

  EXPECT_THAT(w.engine->Docs(), ElementsAre(102, 103));
  EXPECT_THAT(QueueRows(), ElementsAre("101|0||0"));
}

TEST_F(SecuringRunTest, AnEnormousLoopDelayCountsDownAndEscStillEndsTheRun) {
  SecuredLibrary(h.fx, "LIB1", 1);
  Queue("LIB1", {101});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.S().Options.Loop = true;
  w.S().Options.Loop_Delay = "1e30";
  const std::string claim_status = "Locking NEEDS_SECURING Rows in library LIB1";
  auto passes = [&] {
    return std::count(h.ui.StatusHistory.begin(), h.ui.StatusHistory.end(), claim_status);
  };
  int yields = 0;
  h.ui.OnYield = [&] {
    if (h.ui.StatusText().starts_with("Waiting ")) w.S().Process.CancelRequested = true;
    // Should the countdown be skipped, the run is ended all the same.
    if (++yields > 1000) w.S().Process.CancelRequested = true;
  };

  w.Go();

  EXPECT_EQ(passes(), 1);
  EXPECT_TRUE(ContainsPrefix(h.LogLines(),
                             "The Exit button or escape key was pressed during the loop delay "
                             "cycle when timer was at 1"));
  EXPECT_FALSE(w.S().Process.IsBusy);
}

TEST_F(SecuringRunTest, ALoopingRunCleansALibraryOnItsFirstNonEmptyPassOnly) {
  SecuredLibrary(h.fx, "LIB1", 3);
  Queue("LIB1", {101});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.S().Options.Loop = true;
  w.S().Options.Loop_Delay = "1";
  // During each countdown the next document arrives, until three have been secured.
  h.ui.OnYield = [&] {
    if (h.ui.StatusText() != "Waiting 1 second(s) before starting") return;
    const std::size_t secured = w.engine->Docs().size();
    const int next = 101 + static_cast<int>(secured);
    if (secured == 3) {
      w.S().Options.Loop = false;
    } else if (h.Query("LIB1", "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID = " +
                                   std::to_string(next)) == std::vector<std::string>{"0"}) {
      h.fx.Library("LIB1").Queue(next);
    }
  };

  w.Go();

  EXPECT_THAT(w.engine->Docs(), ElementsAre(101, 102, 103));
  const auto cleanups = std::count(h.ui.StatusHistory.begin(), h.ui.StatusHistory.end(),
                                   "Cleaning up NEEDS_UPDATING in library LIB1");
  EXPECT_EQ(cleanups, 1);
  // Counted once per non-empty pass, and once more for the clean-up of the first.
  EXPECT_EQ(w.S().Process.LibraryPassCount["LIB1"], 4);
}

TEST_F(SecuringRunTest, AnUnexpectedRunTimeErrorEndsTheRunNotTheProgram) {
  SecuredLibrary(h.fx, "LIB1", 2);
  Queue("LIB1", {101, 102});
  Workstation<>& w = Start();
  w.Tick("LIB1");
  w.engine->During = [](std::int32_t) { throw std::out_of_range("position 7 of 3"); };

  EXPECT_NO_THROW(w.Go());

  EXPECT_TRUE(ContainsPrefix(h.LogLines(), "Error"));
  // Logged as Go's own error, and, unlike a menu command's, shown in no box.
  EXPECT_THAT(h.ReadLog(), HasSubstr("#5 was generated by Button_Go_Click\r\nposition 7 of 3"));
  for (const auto& message : h.ui.Messages) {
    EXPECT_THAT(message.Prompt, Not(HasSubstr("Button_Go_Click")));
  }
  EXPECT_TRUE(h.ui.GoButtonEnabled);
  EXPECT_FALSE(w.S().Process.IsBusy);
}

}  // namespace
}  // namespace runtest
