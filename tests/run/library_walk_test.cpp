// A library's visit before its claim: the first-visit test, the clean-up decision and the wall
// cache.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_harness.h"

namespace runtest {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The decision test below looks for this text in the status history to tell whether LIB1 was
// cleaned up, so it has to follow the wording the run shows.
const std::string kCleanupStatus = "Cleaning up NEEDS_UPDATING in library LIB1";

// Queue rows without a profile, written in one statement.
void BulkQueue(testsupport::LibraryFixture& lib, int rows, int first_sid = 100000) {
  lib.Exec("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < " +
           std::to_string(rows - 1) +
           ") INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, "
           "RETRY_COUNT) SELECT 'DOCSADM.PROFILE', " +
           std::to_string(first_sid) + " + x, 0, '', 0 FROM n");
}

TEST(CleanupDecisionTest, FirstNonEmptyPassAlwaysThenByQueueSizeAndDaytime) {
  struct Case {
    const char* name;
    bool earlier_pass;
    // The cases sit on both sides of two limits taken from the slice of 2500: 80 percent is 2000
    // rows, which is enough at night, and 250 percent is 6250 rows, which is needed by day.
    int queue_rows;
    // The clock is set to half past this hour. Hour 8 is therefore 8:30 and still night, hour 17
    // is 17:30 and still day, and hour 18 is 18:30 and night again.
    int hour;
    bool cleaned;
  };
  // Batch size 250: a clean-up slice of 2500.
  const Case cases[] = {
      {"first_pass_small_queue", false, 1, 10, true},
      {"night_below_80_percent", true, 1999, 19, false},
      {"night_at_80_percent", true, 2000, 19, true},
      {"day_at_80_percent", true, 2000, 10, false},
      {"day_below_250_percent", true, 6249, 10, false},
      {"day_at_250_percent", true, 6250, 10, true},
      {"just_before_nine_is_night", true, 2000, 8, true},
      {"five_pm_hour_is_day", true, 2000, 17, false},
      {"six_pm_is_night", true, 2000, 18, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::SessionHarness h;
    BulkQueue(SecuredLibrary(h.fx, "LIB1"), c.queue_rows);
    h.fx.Clock().Set({2024, 1, 5, c.hour, 30, 0, 0});
    Workstation<> w(h);
    w.Tick("LIB1");
    w.S().Options.BatchSize = "250";
    // A count of 2 is what a first visit with a clean-up leaves behind, so the library looks
    // already visited and only queue size and hour decide.
    if (c.earlier_pass) w.S().Process.LibraryPassCount["LIB1"] = 2;
    // Cancels as soon as a document reaches the engine. The decision has been made by then, and
    // the thousands of queued rows need not be worked through.
    w.engine->During = [&](std::int32_t) { w.S().Process.CancelRequested = true; };

    w.Go();

    EXPECT_EQ(Contains(h.ui.StatusHistory, kCleanupStatus), c.cleaned);
    const int before = c.earlier_pass ? 2 : 0;
    // A visit adds one to the count, and a visit with a clean-up adds two. From 0 a cleaned first
    // pass ends at 2; from 2 a later pass ends at 3 without a clean-up and at 4 with one.
    EXPECT_EQ(w.S().Process.LibraryPassCount["LIB1"], before + (c.cleaned ? 2 : 1));
  }
}

class LibraryWalkTest : public testing::Test {
 protected:
  testsupport::SessionHarness h;
};

TEST_F(LibraryWalkTest, OnlyAFirstVisitNeedsAWaitingRow) {
  // LIB1 has a waiting row; LIB2's only row is claimed by this workstation already (a run it
  // broke off), so its first visit never comes to the claim.
  SecuredLibrary(h.fx, "LIB1", 2).Queue(101);
  SecuredLibrary(h.fx, "LIB2", 1, 201).QueueRow({.Sid = 201, .Status = 1, .LockedBy = "WS1"});
  Workstation<> w(h);
  for (const char* name : {"LIB1", "LIB2"}) {
    w.S().Process.LibraryPassCount[name] = 2;  // no clean-up, which would free the held rows
    w.Tick(name);
  }
  w.S().Options.Loop = true;
  w.S().Options.Loop_Delay = "1";
  int countdowns = 0;
  // The first yield seen while waiting adds row 102, and a later one switches looping off, without
  // which Go would not return.
  h.ui.OnYield = [&] {
    if (!h.ui.StatusText().starts_with("Waiting ")) return;
    if (++countdowns == 1) {
      // Between the passes LIB1 gets a row that is held, none waiting.
      h.fx.Library("LIB1").QueueRow({.Sid = 102, .Status = 1, .LockedBy = "WS1"});
    } else {
      w.S().Options.Loop = false;
    }
  };

  w.Go();

  // 101 comes from the first pass. 102 comes from the second, although its row was already held
  // and none was waiting, because LIB1 had been visited by then. 201 never reaches the engine.
  EXPECT_THAT(w.engine->Docs(), ElementsAre(101, 102));
  EXPECT_THAT(h.ui.LibrariesShownBold, ElementsAre("LIB1", "LIB2", "LIB2"));
  EXPECT_THAT(h.Query("LIB2", "SELECT SID, STATUS FROM DOCSADM.NEEDS_SECURING"),
              ElementsAre("201|1"));
}

TEST_F(LibraryWalkTest, LibrariesWithNothingToSecureOrOnlyOtherTablesArePassedOver) {
  // LIB1 has queue rows but no wall and no option that would secure without one; LIB2's queue
  // holds only file-part rows, which do not count.
  h.fx.AddLibrary("LIB1")
      .Group(20, "DOCS_SUPERVISORS", 255)
      .Person(1001, "ADMIN", 20)
      .InstallSystemTablesForTests()
      .Queue(101);
  SecuredLibrary(h.fx, "LIB2", 1).QueueRow({.Sid = 101, .Table = "PD_FILE_PART"});
  Workstation<> w(h);
  w.Tick("LIB1");
  w.Tick("LIB2");

  w.Go();

  EXPECT_TRUE(w.engine->Calls.empty());
  EXPECT_THAT(h.Query("LIB1", "SELECT SID, STATUS FROM DOCSADM.NEEDS_SECURING"),
              ElementsAre("101|0"));
  EXPECT_THAT(h.Query("LIB2", "SELECT SID, STATUS FROM DOCSADM.NEEDS_SECURING"),
              ElementsAre("101|0"));
  EXPECT_THAT(w.S().LibBox.TickedNames(), ElementsAre("LIB1", "LIB2"));
  // Nothing found to process: no box.
  EXPECT_TRUE(h.ui.Messages.empty());
}

// The rows arrive as 3001 before 4001 although they were inserted the other way round, and the
// wall with THING 0 is dropped. Without link columns in the table, each row gets "0" as its link
// thing and an empty link table name.
TEST_F(LibraryWalkTest, WallCacheWithoutLinkColumnsSkipsRowsWithoutAThing) {
  testsupport::LibraryFixture& lib = h.fx.AddLibrary("LIB1");
  lib.Group(20, "DOCS_SUPERVISORS", 255)
      .Person(1001, "ADMIN", 20)
      .Profile({.SystemId = 5101, .DocNumber = 101})
      .InstallSystemTablesForTests({.LinkColumns = false})
      .Wall(4001, "MATTER", {{20, 255}})
      .Wall(0, "CLIENT", {{20, 255}})
      .Wall(3001, "CLIENT", {{-2, 255}})
      .Queue(101);
  Workstation<> w(h);
  w.Tick("LIB1");

  w.Go();

  ASSERT_EQ(w.engine->LinkRows().size(), 2u);
  EXPECT_EQ(w.engine->LinkRows()[0].THING, "3001");
  EXPECT_EQ(w.engine->LinkRows()[0].TABLE_NAME, "DOCSADM.CLIENT");
  EXPECT_EQ(w.engine->LinkRows()[0].LINK_THING, "0");
  EXPECT_EQ(w.engine->LinkRows()[0].LINK_TABLE_NAME, "");
  EXPECT_EQ(w.engine->LinkRows()[1].THING, "4001");
  EXPECT_THAT(w.engine->Docs(), ElementsAre(101));
}

TEST_F(LibraryWalkTest, WallLoadAnsweredBusyIsRepeatedOnce) {
  struct Case {
    const char* name;
    int busy_answers;
    bool hide_deleted_docs;
    std::size_t wall_rows;
    bool secured;
  };
  const Case cases[] = {
      {"busy_once_then_loaded", 1, false, 1, true},
      {"busy_twice_passes_the_library_over", 2, false, 0, false},
      {"busy_twice_with_hide_deleted_goes_on_without_walls", 2, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own session and queue, because a secured document would be gone from the
    // queue for the next one. The fixture's harness is not used here.
    QueuedDocumentRun run;
    testsupport::SessionHarness& harness = run.h;
    Workstation<>& w = run.w;
    w.S().Options.HideDeletedDocs = c.hide_deleted_docs;
    int busy_left = c.busy_answers;
    int wall_statements = 0;
    // Only the statement that loads the walls is counted and refused; an empty answer lets the
    // others through. Refusals stop when busy_left reaches 0, so with one busy answer the second
    // attempt succeeds.
    harness.factory->RejectWhen = [&](const std::string& statement) -> std::optional<std::int32_t> {
      if (statement.find("STOCKADE_LINK ORDER BY") == std::string::npos) return std::nullopt;
      ++wall_statements;
      if (busy_left == 0) return std::nullopt;
      --busy_left;
      return 3;
    };

    w.Go();

    // Two attempts in each case: a refusal followed by a load, or two refusals with no third try.
    // After two refusals only HideDeletedDocs lets the run go on, with no wall rows.
    EXPECT_EQ(wall_statements, 2);
    EXPECT_EQ(w.engine->LinkRows().size(), c.wall_rows);
    EXPECT_EQ(w.engine->Docs().size(), c.secured ? 1u : 0u);
  }
}

TEST_F(LibraryWalkTest, AMenuCommandThatSwitchesLibraryDuringTheWallLoadIsUndone) {
  testsupport::LibraryFixture& lib = SecuredLibrary(h.fx, "LIB1", 1);
  // With 450 extra walls the load passes 200 and 400 rows, the counts at which it shows its
  // progress and yields. Together with the wall SecuredLibrary sets up that makes the 451 rows
  // expected below.
  for (int thing = 1; thing <= 450; ++thing) lib.Wall(10000 + thing, "PEOPLE", {{20, 255}});
  lib.Queue(101);
  SecuredLibrary(h.fx, "LIB2");
  Workstation<> w(h);
  w.Tick("LIB1");
  std::vector<std::string> shown_counts;
  h.ui.OnYield = [&] {
    // Yields can repeat while the label still shows the same count, so a count is recorded, and
    // the library switched, only when it differs from the last one.
    if (h.ui.LabelErrorText == "Read" && !h.ui.LabelErrors.empty() &&
        (shown_counts.empty() || shown_counts.back() != h.ui.LabelErrors)) {
      shown_counts.push_back(h.ui.LabelErrors);
      w.S().ConnectLibrary("LIB2");
    }
  };
  std::string library_while_securing;
  w.engine->During = [&](std::int32_t) { library_while_securing = w.S().CurrentLibraryName(); };

  w.Go();

  EXPECT_THAT(shown_counts, ElementsAre("200", "400"));
  EXPECT_EQ(w.engine->LinkRows().size(), 451u);
  // The switches to LIB2 neither cut the load short nor last: LIB1 is current again when the
  // engine is called, and it is LIB1's queue that is emptied.
  EXPECT_EQ(library_while_securing, "LIB1");
  EXPECT_THAT(h.Query("LIB1", "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), ElementsAre("0"));
}

TEST_F(LibraryWalkTest, ALibraryThatCannotBeConnectedAgainAfterTheWallLoadIsLeft) {
  testsupport::LibraryFixture& lib = SecuredLibrary(h.fx, "LIB1", 1);
  for (int thing = 1; thing <= 250; ++thing) lib.Wall(10000 + thing, "PEOPLE", {{20, 255}});
  lib.Queue(101);
  SecuredLibrary(h.fx, "LIB2", 1).Queue(101);
  Workstation<> w(h);
  w.Tick("LIB1");
  bool switched = false;
  h.ui.OnYield = [&] {
    // Acts once, at the only progress count that 251 walls reach, so the switch falls in the
    // middle of the load.
    if (switched || h.ui.LabelErrorText != "Read" || h.ui.LabelErrors != "200") return;
    // A menu command leaves LIB2 current, and LIB1 can no longer be connected.
    switched = true;
    w.S().ConnectLibrary("LIB2");
    h.sim->GetFaults().LibrariesWithoutUserName = {"LIB1"};
  };

  w.Go();

  // If the yield at 200 never came, the checks below would say nothing about a failed
  // reconnection, so the test stops here.
  ASSERT_TRUE(switched);
  EXPECT_TRUE(w.engine->Calls.empty());
  // Neither library's queue was claimed.
  EXPECT_THAT(h.Query("LIB1", "SELECT SID, STATUS, LOCKED_BY FROM DOCSADM.NEEDS_SECURING"),
              ElementsAre("101|0|"));
  // LIB2 is the current library when the reconnection fails and has a document 101 of its own. A
  // run that carried on regardless would claim this row.
  EXPECT_THAT(h.Query("LIB2", "SELECT SID, STATUS, LOCKED_BY FROM DOCSADM.NEEDS_SECURING"),
              ElementsAre("101|0|"));
}

TEST_F(LibraryWalkTest, InPsLinkModeNoWallsAreLoadedAndNoLinkQueryIsBuilt) {
  // A library without walls, which PS_LINK mode secures all the same.
  h.fx.AddLibrary("LIB1")
      .Group(20, "DOCS_SUPERVISORS", 255)
      .Person(1001, "ADMIN", 20)
      .Profile({.SystemId = 5101, .DocNumber = 101})
      .InstallSystemTablesForTests()
      .Queue(101);
  Workstation<> w(h);
  w.Tick("LIB1");
  // LIB1 is current from the start, so the walk's switch to it keeps the mode.
  w.S().Library.PSLinkMode = true;
  // Leaves one marker row in the engine. Finding it unchanged after the run shows that no wall
  // load cleared or replaced the link rows.
  w.engine->ClearLinkRows(1);
  w.engine->AddLinkRow({"7", "DOCSADM.MATTER", "0", ""});

  w.Go();

  ASSERT_EQ(w.engine->Calls.size(), 1u);
  EXPECT_EQ(w.engine->BuildCalls, 0);
  EXPECT_EQ(w.engine->Calls[0].Query, "");  // none built in this run yet
  ASSERT_EQ(w.engine->LinkRows().size(), 1u);
  EXPECT_EQ(w.engine->LinkRows()[0].THING, "7");
  EXPECT_FALSE(Contains(h.ui.StatusHistory, "Retrieving Stockade_Link rows from library LIB1"));
}

}  // namespace
}  // namespace runtest
