/*
 * Drives a session through its life against a simulated document management server: opening it,
 * restoring objects it has lost, ending it, and the heartbeat, message boxes, status texts and log
 * file used along the way. A harness supplies the session and records the outcome, so the tests
 * act on the session and then read the recorded windows, server events and log lines. Start gives
 * a session that has not logged on yet, while the harness's StartFusion gives one already opened.
 * The harness clock stands at 2024-01-05 10:00:00 until a test moves it, which is why times can be
 * compared as fixed text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session/session_harness.h"
#include "support/process_switches.h"

namespace stockade {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testsupport::ProgramEnded;

// Both libraries hold the same person and group, so the user of LIB1 can also be opened on LIB2
// when a test switches libraries. The test framework builds a new fixture for each test, so no
// recorded message or clock change carries over.
class DmSessionTest : public testing::Test {
 protected:
  DmSessionTest() {
    h.fx.AddLibrary("LIB1").Group(20, "DOCS_SUPERVISORS", 255).Person(1001, "ADMIN", 20);
    h.fx.AddLibrary("LIB2").Group(20, "DOCS_SUPERVISORS", 255).Person(1001, "ADMIN", 20);
  }

  testsupport::SessionHarness h;
};

TEST_F(DmSessionTest, StartFusionOpensTheSessionOnTheCurrentLibrary) {
  Session& s = h.Start();
  // The handle must be in place before the start, because the logon takes it from here: the single
  // recorded logon below carries 77.
  s.Process.MainWindowHandle = 77;
  h.ui.SetStatusText("Loading");

  ASSERT_TRUE(s.Fusion.StartFusion());

  EXPECT_THAT(h.sim->Events().LogOnHandles, ElementsAre(77u));
  EXPECT_EQ(h.sim->Events().VmBrowserStarts, 1);
  EXPECT_TRUE(s.Dm.DMLogin);
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
  EXPECT_EQ(s.Library.SQLOwner, "DOCSADM");
  EXPECT_EQ(s.Library.DatabaseEngineName, "MSSQL");
  EXPECT_THAT(s.Process.LibraryPassCount, IsEmpty());
  EXPECT_EQ(s.Window.LabelLibraryName, "LIB1");
  EXPECT_EQ(s.Window.LabelUserName, "ADMIN");
  EXPECT_EQ(s.Window.LabelPrimaryGroup, "DOCS_SUPERVISORS");
  EXPECT_EQ(s.Window.LabelUserNameToolTip, "ADMIN primary library is LIB1");
  // The status line and pointer are given back; the steps were shown on the way.
  EXPECT_EQ(h.ui.StatusText(), "Loading");
  EXPECT_EQ(h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
  EXPECT_THAT(h.ui.StatusHistory, Contains("Stockade for rUDEZ started with connection to LIB1"));
  EXPECT_THAT(h.LogLines(), Contains("Connected to MSSQL Library Object LIB1 at 10:00:00"));
  EXPECT_TRUE(h.ui.Messages.empty());
}

// The first two faults produce a critical box and a log line. The third shows no box, and only its
// status text tells how far the start got.
TEST_F(DmSessionTest, StartFusionFailuresNameTheStepReached) {
  struct Case {
    const char* name;
    std::function<void(dmsim::Faults&)> fault;
    std::string box;  // empty: none
    std::string status;
  };
  const Case cases[] = {
      {"no_application", [](dmsim::Faults& f) { f.ApplicationNotCreated = true; },
       "Error: Unable to set FUSION object - cannot start Stockade for rUDEZ",
       "Stockade for rUDEZ NOT started in StartFusion function"},
      {"no_token", [](dmsim::Faults& f) { f.SecurityToken = ""; },
       "Error: Unable to set Fusion Security Token - cannot start Stockade for rUDEZ",
       "Stockade for rUDEZ NOT started in StartFusion function"},
      {"library_not_connected", [](dmsim::Faults& f) { f.LibrariesWithoutUserName = {"lib1"}; }, "",
       "Stockade for rUDEZ NOT started in StartFusion function - stopped at step 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own harness, since a fault left switched on or a half-opened session
    // would spoil the next case.
    testsupport::SessionHarness harness;
    harness.fx.AddLibrary("LIB1").Group(20, "G", 0).Person(1001, "ADMIN", 20);
    Session& s = harness.Start();
    c.fault(harness.sim->GetFaults());
    harness.ui.SetStatusText("Loading");

    EXPECT_FALSE(s.Fusion.StartFusion());

    // The last entry is the earlier "Loading" text being put back, so the failure status is the
    // one before it.
    EXPECT_EQ(harness.ui.StatusHistory.at(harness.ui.StatusHistory.size() - 2), c.status);
    EXPECT_EQ(harness.ui.StatusText(), "Loading");
    if (c.box.empty()) {
      EXPECT_TRUE(harness.ui.Messages.empty());
    } else {
      ASSERT_EQ(harness.ui.Messages.size(), 1u);
      EXPECT_EQ(harness.ui.Messages[0].Prompt, c.box);
      EXPECT_EQ(harness.ui.Messages[0].Style, platform::ui::kMbCritical);
      // The log puts the time between the prefix and the text, so the prefix is cut from the box
      // text first: "Error: Unable..." is logged as "Error: (2024-01-05 10:00:00 AM) Unable...".
      EXPECT_THAT(harness.LogLines(), Contains("Error: (2024-01-05 10:00:00 AM) " +
                                               c.box.substr(std::string("Error: ").size())));
    }
  }
}

TEST_F(DmSessionTest, CheckFusionRestoresLostObjectsForItsOwnCaller) {
  Session& s = h.StartFusion();

  // A lost passthrough object is made again on the way into a statement, bound to the library.
  s.Dm.pSQL.reset();
  // Cleared so that the 3 expected after the statement proves the engine was read again when the
  // new object was bound, and is not left over from the start.
  s.Library.DatabaseEngine = 0;
  h.Mark();
  const SqlResult group = s.Sql.Run("SELECT GROUP_ID FROM [OWNER].GROUPS WHERE SYSTEM_ID = 20");
  ASSERT_TRUE(group.Ran());
  EXPECT_EQ(group.CopyRows().FirstValue(), "DOCS_SUPERVISORS");
  EXPECT_EQ(s.Library.DatabaseEngine, 3);
  const auto lines = h.LinesSinceMark();
  EXPECT_THAT(lines, Contains("CheckFusion is Re-Setting PCDClient.PCDSQL Object"));
  EXPECT_THAT(lines, Contains("Setting pSQL library to LIB1 for RunSQL"));

  // A lost application object is made again only on the way into a library switch.
  s.Dm.FusionApp.reset();
  EXPECT_TRUE(s.ConnectLibrary("LIB2"));
  // One logon comes from the harness's start and the second from the library switch that found the
  // application object gone.
  EXPECT_EQ(h.sim->Events().LogOnHandles.size(), 2u);
  EXPECT_THAT(h.ui.StatusHistory, Contains("Logging in to the DM Server for ConnectLibrary"));
}

// The tag passed to CheckFusion decides whether a loss can be repaired: a missing application
// object is made again for ConnectLibrary, as the test above shows, but ends the program for
// Button_Go. A token of spaces counts as blank. The end of the program reaches the test as a
// ProgramEnded exception.
TEST_F(DmSessionTest, CheckFusionEndsTheProgramWhenTheSessionCannotBeRestored) {
  struct Case {
    const char* name;
    std::function<void(Session&, dmsim::Faults&)> lose;
    std::string tag;
    std::string status;
  };
  const Case cases[] = {
      {"application_lost_for_run", [](Session& s, dmsim::Faults&) { s.Dm.FusionApp.reset(); },
       "Button_Go", "Error: Fusion object is not set for Button_Go"},
      {"blank_token", [](Session&, dmsim::Faults& f) { f.SecurityToken = "   "; }, "RunSQL",
       "Error: Fusion object security token is blank for RunSQL"},
      {"passthrough_cannot_be_made",
       [](Session& s, dmsim::Faults& f) {
         s.Dm.pSQL.reset();
         f.PcdSqlNotCreated = true;
       },
       "RunSQL", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::SessionHarness harness;
    harness.fx.AddLibrary("LIB1").Group(20, "G", 0).Person(1001, "ADMIN", 20);
    Session& s = harness.StartFusion();
    c.lose(s, harness.sim->GetFaults());

    EXPECT_THROW(s.Fusion.CheckFusion(c.tag), ProgramEnded);

    // An empty status here means that the case does not check the status, not that none was shown.
    if (!c.status.empty()) {
      EXPECT_THAT(harness.ui.StatusHistory, Contains(c.status));
    }
    ASSERT_FALSE(harness.ui.Messages.empty());
    // The closing box is looked for at the end of the list, so a case may show other boxes before
    // it.
    EXPECT_EQ(harness.ui.Messages.back().Prompt,
              "Error: CheckFusion failed on " + c.tag +
                  " on Friday, January 5, 2024 at 10:00:00 AM\r\n\r\nI will exit Stockade for "
                  "rUDEZ now");
    EXPECT_EQ(harness.ui.Messages.back().Style, platform::ui::kMbExclamation);
    EXPECT_THAT(harness.events.Entries,
                ElementsAre("Stockade for rUDEZ: Stockade for rUDEZ ended"));
  }
}

TEST_F(DmSessionTest, EndProgramReleasesInOrderAndEndsOnce) {
  Session& s = h.StartFusion();
  int saves = 0;
  s.Services().SaveSettings = [&] {
    ++saves;
    return std::string();
  };
  s.Process.BuildSerial = "7";
  s.Process.BuildDate = "Jan 5, 2024";
  // Drops the texts of the start, so that the exact list below holds just the steps of ending, in
  // their order: the passthrough stops before the logoff.
  h.ui.StatusHistory.clear();

  EXPECT_THROW(s.Fusion.EndProgram(), ProgramEnded);

  EXPECT_EQ(saves, 1);
  EXPECT_THAT(h.ui.StatusHistory,
              ElementsAre("Ending program - please wait...",
                          "Ending program - please wait (Stopping SQL passthru)...",
                          "Ending program - please wait (Logging out of DM)...",
                          "Stockade for rUDEZ Build 7 (Jan 5, 2024) Ended on Friday, January 5, "
                          "2024 at 10:00:00 AM"));
  EXPECT_EQ(h.sim->Events().LogOffs, 1);
  // The objects are joined with "or", so a single one still set, or a login flag still true, fails
  // the check.
  EXPECT_FALSE(s.Dm.pSQL || s.Dm.LibObject || s.Dm.LibsObject || s.Dm.FusionApp || s.Dm.DMLogin);
  EXPECT_THAT(h.events.Entries, ElementsAre("Stockade for rUDEZ: Stockade for rUDEZ ended"));
  const auto lines = h.LogLines();
  EXPECT_EQ(lines.at(lines.size() - 2),
            "Stockade for rUDEZ Build 7 (Jan 5, 2024) Ended on Friday, January 5, 2024 at "
            "10:00:00 AM");

  // A request that arrives while the program is ending (say from the settings save) is absorbed.
  EXPECT_NO_THROW(s.Fusion.EndProgram());
  EXPECT_EQ(saves, 1);
}

TEST_F(DmSessionTest, MachineNameAndApiBuffer) {
  Session& s = h.Start();
  EXPECT_EQ(s.Fusion.GetMachineName(), "WORKSTATION1");
  h.system.ComputerName.reset();
  EXPECT_EQ(s.Fusion.GetMachineName(), "");

  // The NUL is added as a string of its own, because a literal with a NUL inside would be cut off
  // there when converted. Only the text before the NUL counts, and its outer spaces are trimmed,
  // so "junk" must not appear.
  std::string buffer = "  C:\\WINDOWS  " + std::string(1, '\0') + "junk";
  EXPECT_EQ(s.Fusion.TrimApiBuffer(buffer), "C:\\WINDOWS");
  // The call overwrites the caller's buffer with spaces but keeps its length, 19 characters here.
  // That leaves no NUL for the next call, which returns nothing and logs an error.
  EXPECT_EQ(buffer, std::string(buffer.size(), ' '));
  EXPECT_EQ(s.Fusion.TrimApiBuffer(buffer), "");  // no NUL: an error record
  EXPECT_THAT(h.LogLines(),
              Contains("Error: (2024-01-05 10:00:00 AM) #5 was generated by TrimApiBuffer"));
}

// The heartbeat is kept in seconds since midnight, so 10:00:00 is 36000. Three seconds later the
// stored value stays, but at five seconds it moves to 36005. Past midnight the timer falls from
// 86399 to 2, a difference of -86397; it must be compared by size alone, or the stored value would
// stay at 86399 after the day changes.
TEST_F(DmSessionTest, HeartbeatYieldsAndTracksTheTimerWithoutSign) {
  Session& s = h.Start();
  auto& clock = h.fx.Clock();
  s.MonitorHeartbeat();
  EXPECT_EQ(h.ui.YieldCount, 1);
  EXPECT_EQ(s.Messages.LastHeartbeat(), 36000);
  clock.Advance(3000);
  s.MonitorHeartbeat();
  EXPECT_EQ(s.Messages.LastHeartbeat(), 36000);
  clock.Advance(2000);
  s.MonitorHeartbeat();
  EXPECT_EQ(s.Messages.LastHeartbeat(), 36005);
  clock.Set({2024, 1, 5, 23, 59, 59, 0});
  s.MonitorHeartbeat();
  clock.Advance(3000);  // 00:00:02
  s.MonitorHeartbeat();
  EXPECT_EQ(s.Messages.LastHeartbeat(), 2);
}

// Unattended: "/G /X", or "/G" (a looping "/G /L") started without a display.
TEST_F(DmSessionTest, MessagesAreSuppressedOnlyOnUnattendedRuns) {
  // The queued answer differs from the expected result wherever that tells the paths apart. When
  // suppressed, 36, 4 and 4 + 256 give 6 although 7 is queued, and 64 gives 0. When shown, 36 and
  // 3 return the queued answer, while 35, 52 and 16 return 0 whatever was answered.
  struct Case {
    std::string command_line;
    int buttons;
    int answer;
    int expected;
    bool shown;
    bool no_display = false;
  };
  const Case cases[] = {
      {"/G /X", 36, 7, 6, false},
      {"/x /g", 4, 7, 6, false},
      {"/G /X", 64, 1, 0, false},
      {"/G", 36, 7, 7, true},
      {"/X", 3, 2, 2, true},
      {"", 35, 6, 0, true},
      {"", 52, 6, 0, true},
      {"", 16, 1, 0, true},
      {"/G /L", 36, 7, 6, false, true},
      {"/G /L", 4 + 256, 7, 6, false, true},
      {"/G /L", 64, 1, 0, false, true},
      {"/G /L", 36, 7, 7, true, false},
  };
  Session& s = h.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line + " " + std::to_string(c.buttons) +
                 (c.no_display ? " without a display" : ""));
    h.ui.Messages.clear();
    // Replaces the whole list, so an answer that a suppressed box never used cannot reach the next
    // case.
    h.ui.MessageAnswers = {c.answer};
    s.Process.Switches = testsupport::Switches(c.command_line);
    // Must follow the assignment above, which replaces all the switches and would overwrite this
    // flag.
    s.Process.Switches.NoDisplay = c.no_display;
    EXPECT_EQ(s.ShowMessage("Question?", c.buttons), c.expected);
    EXPECT_EQ(h.ui.Messages.size(), c.shown ? 1u : 0u);
  }
}

// Four texts give three history entries and three yields, because a blank text is dropped. Outer
// spaces are trimmed. With LogMethod off, an ordinary status is still shown but stays out of the
// log, while a warning is logged anyway with the time placed after its prefix.
TEST_F(DmSessionTest, StatusTextsAreShownYieldedAndLogged) {
  Session& s = h.Start();
  s.ShowStatus("  Counting rows  ");
  s.ShowStatus("   ");
  s.Options.LogMethod = false;
  s.ShowStatus("Quiet status");
  s.ShowStatus("Warning: loud status");
  EXPECT_THAT(h.ui.StatusHistory,
              ElementsAre("Counting rows", "Quiet status", "Warning: loud status"));
  EXPECT_EQ(h.ui.YieldCount, 3);
  EXPECT_THAT(h.LogLines(),
              ElementsAre("Counting rows", "Warning:  (2024-01-05 10:00:00 AM) loud status"));
}

TEST_F(DmSessionTest, ViewAndPurgeLogFile) {
  Session& s = h.Start();
  s.WriteLog("a line");
  const std::string log_file = s.Log.CurrentLogFile();
  h.ui.SetStatusText("Waiting for user input");

  s.Messages.ViewLogFile("");
  s.Messages.ViewLogFile(log_file + ".none");
  s.Messages.ViewLogFile(log_file);
  EXPECT_THAT(h.system.Viewed, ElementsAre(log_file));
  EXPECT_THAT(h.ui.StatusHistory, Contains("Viewing File " + log_file + " using mousepad"));
  EXPECT_EQ(h.ui.StatusText(), "Waiting for user input");
  // Three calls leave one box: the empty name passes without a message, the missing file is
  // reported, and the existing file is opened.
  ASSERT_EQ(h.ui.Messages.size(), 1u);
  EXPECT_EQ(h.ui.Messages[0].Prompt, "Log file " + log_file + ".none not found");

  h.ui.Messages.clear();
  h.ui.MessageAnswers = {platform::ui::kAnswerNo};
  s.Messages.PurgeLogFile(log_file);
  EXPECT_TRUE(std::filesystem::exists(log_file));
  h.ui.MessageAnswers = {platform::ui::kAnswerYes};
  s.Messages.PurgeLogFile(log_file);
  EXPECT_FALSE(std::filesystem::exists(log_file));
  // Neither call asks for confirmation: the empty name and the file already purged are each
  // reported at once. That makes four prompts in all, two questions and two reports.
  s.Messages.PurgeLogFile("");
  s.Messages.PurgeLogFile(log_file);
  std::vector<std::string> prompts;
  for (const auto& message : h.ui.Messages) prompts.push_back(message.Prompt);
  EXPECT_THAT(prompts, ElementsAre("Are you sure you want to purge the file " + log_file + "?",
                                   "Are you sure you want to purge the file " + log_file + "?",
                                   "File not specified", log_file + " not found"));
}

}  // namespace
}  // namespace stockade
