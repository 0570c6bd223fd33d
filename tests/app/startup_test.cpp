/*
 * Drives the application object through its start-up, its ending and its menu handlers, with a
 * fake view in place of the window and a harness holding the DM session, settings store, log,
 * event entries and message boxes. Interactive tests call Make first and Form_Load second, so that
 * settings and faults placed between the two are met by the load. Tables of command lines build a
 * new harness for each row, because stored settings, logs and an ended program would carry over.
 * The end of the program shows in two forms: with no work under way the handler leaves by the
 * exception testsupport::ProgramEnded, while an end asked for during a run or command waits for
 * that work to return and is then read from ProgramEnded().
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "app/fake_view.h"
#include "app/stockade_app.h"
#include "host/ini_registry_reader.h"
#include "session/library_command_frame.h"
#include "session/session_harness.h"

namespace stockade {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// The first part of each settings key. It has no trademark sign, although the window's caption
// does.
constexpr const char* kProduct = "Stockade for rUDEZ";

// Joins the parts with bars as the harness's store keeps them: section "General" and key "Loop"
// give "Stockade for rUDEZ|General|Loop".
std::string UserKey(const std::string& section, const std::string& key) {
  return std::string(kProduct) + "|" + section + "|" + key;
}

class StartupTest : public testing::Test {
 protected:
  StartupTest() {
    // The order of the libraries matters: the first is the current one after the load, and the
    // library menu test picks ARCHIVE by its index, 2.
    h.fx.AddLibrary("MAIN").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
    h.fx.AddLibrary("MAIN2").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
    h.fx.AddLibrary("ARCHIVE").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
    // Marks the notice as already shown, so that its box does not turn up among the messages of
    // tests about other things.
    h.settings.Values[UserKey("Messages", "Check parameters")] = "1";
    h.settings.Values[UserKey("General", "LogFile")] = (h.fx.Home() / "Stockade.LOG").string();
  }

  // Starts the session and builds the application, but leaves Form_Load to the test. h.session is
  // used only after this call, so tests that change the session or its host do so between Make and
  // the load.
  StockadeApp& Make(const std::string& command_line) {
    Session& s = h.Start();
    registry =
        std::make_unique<host::IniRegistryReaderFactory>(h.fx.GetInstallation().RegistryPath());
    // The host gets a plain pointer, so the fixture's registry member has to keep the factory
    // alive while the session uses it.
    s.Host().Registry = registry.get();
    app = std::make_unique<StockadeApp>(s, view, command_line);
    return *app;
  }

  // A name that is not in the list gives a negative index and counts as unticked, so a false
  // result alone does not prove that the library is listed.
  bool Ticked(const std::string& name) {
    const auto& box = h.session->LibBox;
    const int index = box.IndexOf(name);
    return index >= 0 && box.At(static_cast<std::size_t>(index)).Ticked;
  }

  std::vector<std::string> Prompts() {
    std::vector<std::string> prompts;
    for (const auto& m : h.ui.Messages) prompts.push_back(m.Prompt);
    return prompts;
  }

  // Members are destroyed in reverse order, so the application goes first and the registry
  // factory, the view and the session it works with go after it. Keep the harness on top.
  testsupport::SessionHarness h;
  apptest::FakeView view;
  std::unique_ptr<host::IniRegistryReaderFactory> registry;
  std::unique_ptr<StockadeApp> app;
};

// A start of its own, for a table of command lines: MAIN, with the log in the fixture's folder and
// a per-user store that no window has used.
struct SeparateStart {
  // Leaves out the "Check parameters" entry that StartupTest stores, so the notice is still due
  // when the test calls Form_Load.
  SeparateStart(const std::string& switches, bool no_display) {
    h.fx.AddLibrary("MAIN").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
    h.settings.Values[UserKey("General", "LogFile")] = (h.fx.Home() / "Stockade.LOG").string();
    app = std::make_unique<StockadeApp>(h.Start(), view, switches);
    if (no_display) app->SetNoDisplay();
  }
  testsupport::SessionHarness h;
  apptest::FakeView view;
  std::unique_ptr<StockadeApp> app;
};

// The per-user store with one key that cannot be read.
class BrokenSettings : public testsupport::MemorySettings {
 public:
  std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                         const std::string& default_value) override {
    // A read of another key falls through to the in-memory store, so the chosen key decides how
    // far the load gets before error 91 stops it.
    if (key == BrokenKey) throw platform::PlatformError(91, "Stockade", "Object variable not set");
    return MemorySettings::GetSetting(app, section, key, default_value);
  }
  std::string BrokenKey;
};

TEST_F(StartupTest, OrdinaryStartShowsTheWindowAfterTheSplashAndWaits) {
  StockadeApp& a = Make("/A /K /NV");
  // Stored after Make and still honoured, because the load reads the ticks. ARCHIVE has no entry
  // and stays ticked, MAIN2 with "0" does not.
  h.settings.Values[UserKey("General", "Library MAIN2")] = "0";
  // Stored as on, so that the false LogMethod below shows /NV being applied over the stored value.
  h.settings.Values[UserKey("General", "LogMethod")] = "1";

  a.Form_Load();

  Session& s = *h.session;
  EXPECT_EQ(view.Caption, "Stockade\u2122 for rUDEZ");
  // ElementsAre fixes both the order and the full set: the lock must come while the window is
  // still hidden, and the splash must close before the window is shown.
  EXPECT_THAT(view.Events,
              ElementsAre("hide", "splash", "lock", "close splash", "show", "focus Go"));
  EXPECT_THAT(view.SplashStatuses,
              ElementsAre("One moment...", "Retrieving some info for application",
                          "Connecting to rUDEZ 16.2 patch 3", "Placing Libraries",
                          "Getting command-line parameters", "Checking Lock Status",
                          "Activating main form"));
  EXPECT_EQ(view.Splash.ProductName, "Stockade for rUDEZ\r\n(rUDEZ 16.2 build 3)");
  EXPECT_TRUE(view.Enabled);
  EXPECT_EQ(h.ui.StatusText(), "Waiting for user input");
  EXPECT_EQ(s.Process.CommandLine, "/A /K /NV");
  EXPECT_EQ(s.Process.MachineName, "WORKSTATION1");
  EXPECT_TRUE(s.Options.AppendRights);  // group 1 after the restore
  EXPECT_FALSE(s.Options.LogMethod);    // group 2 after the window is shown
  EXPECT_TRUE(a.IsLocked());
  EXPECT_TRUE(Ticked("MAIN"));
  EXPECT_FALSE(Ticked("MAIN2"));
  EXPECT_TRUE(Ticked("ARCHIVE"));
  EXPECT_FALSE(view.AdminEnabled);
  EXPECT_THAT(h.events.Entries, ElementsAre("Stockade for rUDEZ: Stockade for rUDEZ started"));
  // The start line came before the DM session's lines.
  const auto lines = h.LogLines();
  // Stops the test here when the log is empty, since front() on an empty vector is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines.front(), HasSubstr("Stockade for rUDEZ Build "));
  EXPECT_THAT(lines.front(), HasSubstr(" initiating startup on "));
  EXPECT_FALSE(a.ProgramEnded());
}

TEST_F(StartupTest, LibrarySelectionByCommandLineOutlastsTheStoredTicks) {
  // The switch is in lower case on purpose: /l=main2 has to find the library MAIN2.
  StockadeApp& a = Make("/l=main2");
  // MAIN is stored as ticked and must still end up unticked, because a library named on the
  // command line replaces the stored selection.
  h.settings.Values[UserKey("General", "Library MAIN")] = "-1";
  a.Form_Load();
  EXPECT_FALSE(Ticked("MAIN"));
  EXPECT_TRUE(Ticked("MAIN2"));
  EXPECT_FALSE(Ticked("ARCHIVE"));
  // "/L=" is no "/L": the loop is left as it was.
  EXPECT_FALSE(h.session->Options.Loop);
  // The ticks choose the libraries to work on, while the menu's check mark shows the current
  // library. MAIN therefore stays current although its tick is gone.
  EXPECT_THAT(h.session->Window.MNLibList.front().Caption, "MAIN");
  EXPECT_TRUE(h.session->Window.MNLibList.front().Checked);
}

TEST_F(StartupTest, CheckParametersNoticeIsShownOnce) {
  // Takes back the entry the fixture stored, so that the notice is due again.
  h.settings.Values.erase(UserKey("Messages", "Check parameters"));
  Make("").Form_Load();
  EXPECT_THAT(Prompts(), Contains(HasSubstr("With this update, please check all your parameters")));
  EXPECT_EQ(h.settings.Values[UserKey("Messages", "Check parameters")], "1");
}

// A run the command line starts waits for no one: the notice goes to the log, never to standard
// error, and no box waits. An unattended run stores it as shown; a run with a window leaves it
// for the first window a person opens.
TEST_F(StartupTest, CheckParametersNoticeWaitsForNoCommandLineRun) {
  // With /X the run counts as unattended with or without a display. With /L it does so only when
  // there is no display, which is why the last two rows differ in what is stored.
  const struct {
    const char* switches;
    bool no_display;
    bool stored;
  } cases[] = {
      {"/G /X", false, true},
      {"/G /X", true, true},
      {"/G /L", true, true},
      {"/G /L", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.switches) + (c.no_display ? " without a display" : ""));
    SeparateStart start(c.switches, c.no_display);
    testsupport::SessionHarness& local = start.h;
    StockadeApp& a = *start.app;
    std::vector<std::string> reported;
    a.SetErrorReporter([&](const std::string& line) { reported.push_back(line); });
    a.SetRunStarter([] {});
    // The starter above reports no outcome, so an unattended row can leave Form_Load by the
    // exception, while the looping row with a window may return. The checks after the block apply
    // to both.
    try {
      a.Form_Load();
    } catch (const testsupport::ProgramEnded&) {
    }
    EXPECT_THAT(local.ui.Messages, IsEmpty());
    // Uses contains because the index operator would insert the missing key and so change what is
    // being checked.
    EXPECT_EQ(local.settings.Values.contains(UserKey("Messages", "Check parameters")), c.stored);
    if (c.stored) {
      EXPECT_EQ(local.settings.Values[UserKey("Messages", "Check parameters")], "1");
    }
    EXPECT_THAT(local.LogLines(), Contains(HasSubstr("With this update, please check all")));
    EXPECT_THAT(reported, Not(Contains(HasSubstr("With this update"))));
  }
}

// Form_Load itself does the purge for /p. It removes the file named by the LogFile setting and
// must not match by pattern, so the dated neighbour in the same folder stays.
TEST_F(StartupTest, PurgeSwitchDeletesOnlyTheConfiguredLogFile) {
  const auto configured = h.fx.Home() / "Stockade.LOG";
  const auto dated = h.fx.Home() / "Stockade_20240105.LOG";
  std::ofstream(configured) << "old";
  std::ofstream(dated) << "old";
  h.settings.Values[UserKey("General", "LogMethod")] = "0";
  Make("/p").Form_Load();
  EXPECT_FALSE(std::filesystem::exists(configured));
  EXPECT_TRUE(std::filesystem::exists(dated));
}

TEST_F(StartupTest, DmStartFailureTellsTheUserOnceAndKeepsTheStoredOptions) {
  StockadeApp& a = Make("");
  // Set after Make, so that the session object exists and the failure arises inside Form_Load.
  h.sim->GetFaults().ApplicationNotCreated = true;
  // The load fails before the stored options are restored. An ending that saved the options at
  // that point would overwrite this "1" with a default.
  h.settings.Values[UserKey("General", "Loop")] = "1";

  EXPECT_THROW(a.Form_Load(), testsupport::ProgramEnded);

  const auto prompts = Prompts();
  EXPECT_THAT(prompts,
              Contains(testing::StartsWith(
                  "Error: Unable to start DM 16.2 (patch 3) - I will end the program now")));
  // The box of the general error handling must not follow the specific one, or the user would be
  // told twice about one failure.
  EXPECT_THAT(prompts, Not(Contains(HasSubstr("stopped at point"))));
  EXPECT_EQ(h.settings.Values[UserKey("General", "Loop")], "1");
  // The missing window position is a second sign that the ending saved nothing; count looks
  // without inserting the key.
  EXPECT_EQ(h.settings.Values.count(UserKey("General", "Screen.Left")), 0u);
  EXPECT_EQ(a.ExitCode(), kExitNotRun);
  EXPECT_THAT(h.events.Entries, Contains(HasSubstr(" ended")));
}

// The box names what standard error names: the library file that is not there.
TEST_F(StartupTest, DmStartFailureForAMissingLibraryFileNamesTheFile) {
  // The library's path is changed and saved before Make, so the session already starts from a
  // configuration that points to a file nobody created.
  const std::filesystem::path missing = h.fx.Home() / "moved_away.sqlite";
  h.fx.Config().Libraries.front().FilePath = missing.string();
  h.fx.Save();
  StockadeApp& a = Make("");

  EXPECT_THROW(a.Form_Load(), testsupport::ProgramEnded);

  EXPECT_THAT(Prompts(),
              Contains(testing::AllOf(
                  testing::StartsWith(
                      "Error: Unable to start DM 16.2 (patch 3) - I will end the program now"),
                  HasSubstr("library file " + missing.string() + " not found"))));
  // SQLite by default creates a database file that it is asked to open and cannot find. The failed
  // start must not leave such an empty library behind.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(StartupTest, ErrorDuringTheLoadIsLoggedAndNamesTheLastStatus) {
  StockadeApp& a = Make("");
  BrokenSettings broken;
  // The log file name is read early in the load, while the status is still "Starting Stockade for
  // rUDEZ", and that is the status the box has to quote.
  broken.BrokenKey = "LogFile";
  // Swapped in after Make, so only the load meets the failing key. From here on saved settings
  // would land in this store, which is why its Values are checked and not the harness's.
  h.session->Host().Settings = &broken;

  EXPECT_THROW(a.Form_Load(), testsupport::ProgramEnded);

  const auto lines = h.LogLines();
  EXPECT_THAT(lines, Contains("Form_Load:"));
  EXPECT_THAT(lines, Contains(HasSubstr("#91 was generated by Stockade")));
  EXPECT_THAT(Prompts(),
              Contains("Stockade for rUDEZ stopped at point where the program was Starting "
                       "Stockade for rUDEZ"));
  // Failed before the restore: the ending saves nothing.
  EXPECT_TRUE(broken.Values.empty());
  EXPECT_EQ(a.ExitCode(), kExitNotRun);
}

// "/G /X", or a looping "/G /L" that nobody sees: no one could start the run again.
TEST_F(StartupTest, UnattendedRunThatDoesNotStartStillEndsTheProgram) {
  for (const auto& [switches, no_display] : {std::pair{"/G /X", false}, std::pair{"/G /L", true}}) {
    SCOPED_TRACE(switches);
    SeparateStart start(switches, no_display);
    StockadeApp& a = *start.app;
    std::vector<std::string> reported;
    a.SetErrorReporter([&](const std::string& line) { reported.push_back(line); });
    int runs = 0;
    // The starter only counts and never calls EndAfterUnattendedRun. Without an outcome the
    // application ends the program itself, with exit status 2 and the reason "no library is
    // ticked".
    a.SetRunStarter([&] { ++runs; });
    EXPECT_THROW(a.Form_Load(), testsupport::ProgramEnded);
    // One attempt is all that is allowed, for the looping switch as well.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(a.ExitCode(), kExitNotRun);
    EXPECT_THAT(reported, Contains("Error: exit status 2: no library is ticked"));
    EXPECT_TRUE(start.h.ui.Messages.empty());
    // A run from the command line stores nothing, even past the restore.
    EXPECT_FALSE(start.h.settings.Values.contains(UserKey("General", "Loop")));
  }
}

TEST_F(StartupTest, UnattendedRunEndsWithTheStatusOfItsOutcomeAndSaysWhy) {
  // One row of the table: the outcome a run hands over, and the exit status and reported line that
  // must come of it. Members a row does not name keep their defaults.
  struct Case {
    const char* name;
    RunOutcome outcome;
    int exit_code;
    const char* reason;  // "" for none
  };
  // The rows with exit status 1 all have a worked library; a run in which none was worked gives 2.
  // LIB2 passed over beside one worked library is 1, LIB2 and LIB3 passed over with none worked is
  // 2. A reason is always one line: "server\r\nis gone\n" becomes "server is gone", and a start
  // failure loses its own "Error: " inside the brackets.
  const Case cases[] = {
      {"all_worked", {.Started = true, .LibrariesWorked = 2}, kExitOk, ""},
      {"documents_failed",
       {.Started = true, .LibrariesWorked = 1, .DocumentsFailed = 3},
       kExitDocumentsFailed,
       "Error: exit status 1: 3 document(s) failed"},
      {"one_passed_over_beside_a_worked_one",
       {.Started = true, .LibrariesWorked = 1, .PassedOver = {"LIB2 (locked by another writer)"}},
       kExitDocumentsFailed,
       "Error: exit status 1: ticked libraries passed over: LIB2 (locked by another writer)"},
      {"cancelled",
       {.Started = true, .LibrariesWorked = 1, .Cancelled = true},
       kExitDocumentsFailed,
       "Error: exit status 1: the run was cancelled"},
      {"stopped_on_a_run_time_error",
       {.Started = true,
        .LibrariesWorked = 1,
        .StoppedOnError = CaughtError{462, "PCDClient.PCDSQL", "The remote server\r\nis gone\n"}},
       kExitDocumentsFailed,
       "Error: exit status 1: the run stopped on error #462 of PCDClient.PCDSQL: The remote "
       "server is gone"},
      {"every_ticked_library_passed_over",
       {.Started = true, .PassedOver = {"LIB2", "LIB3"}},
       kExitNotRun,
       "Error: exit status 2: no ticked library could be worked (passed over: LIB2, LIB3)"},
      {"not_started",
       {.StartFailure = "Error: Unable to connect to Library MAIN"},
       kExitNotRun,
       "Error: exit status 2: the run could not start (Unable to connect to Library MAIN)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::SessionHarness local;
    local.fx.AddLibrary("MAIN").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
    local.settings.Values[UserKey("General", "LogFile")] =
        (local.fx.Home() / "Stockade.LOG").string();
    local.settings.Values[UserKey("Messages", "Check parameters")] = "1";
    Session& s = local.Start();
    apptest::FakeView local_view;
    // Lower case and no space between the switches: "/g/x" has to start the same unattended run as
    // "/G /X".
    StockadeApp a(s, local_view, "/g/x");
    std::vector<std::string> reported;
    a.SetErrorReporter([&](const std::string& line) { reported.push_back(line); });
    a.SetRunStarter([&] {
      EXPECT_TRUE(a.RunActive());
      // Called from inside the run, as the run's last act. It hands over the outcome, and the end
      // itself waits until the starter has returned.
      a.EndAfterUnattendedRun(c.outcome);
      EXPECT_FALSE(a.ProgramEnded());  // not while the run is still returning
    });
    // Returns normally here, because the end was asked for while the run was active; the flag
    // afterwards tells that the program has ended.
    a.Form_Load();
    EXPECT_TRUE(a.ProgramEnded());
    EXPECT_EQ(a.ExitCode(), c.exit_code);
    // A run in which everything worked must be silent, both to the error reporter and in the log.
    if (*c.reason == '\0') {
      EXPECT_THAT(reported, IsEmpty());
      EXPECT_THAT(local.LogLines(), Not(Contains(HasSubstr("exit status"))));
    } else {
      EXPECT_THAT(reported, ElementsAre(c.reason));
      // The log line is compared without the prefix: "Error: " has 7 characters, so the pointer
      // moves on by 7 and the search begins at "exit status".
      EXPECT_THAT(local.LogLines(), Contains(HasSubstr(c.reason + std::string("Error: ").size())));
    }
  }
}

TEST_F(StartupTest, UnknownLibraryNameWorksNoLibraryAndKeepsTheStoredTicks) {
  h.settings.Values[UserKey("General", "Library MAIN")] = "-1";
  h.settings.Values[UserKey("General", "Library ARCHIVE")] = "0";
  // MAIN is a valid name, yet the one unknown name beside it is enough to stop the whole
  // selection. Working on half of what was asked for would look like success.
  StockadeApp& a = Make("/G /X /L=MAIN /L=MIAN");
  std::vector<std::string> reported;
  a.SetErrorReporter([&](const std::string& line) { reported.push_back(line); });
  int runs = 0;
  a.SetRunStarter([&] {
    ++runs;
    // Checked inside the starter, because what counts is that nothing is ticked at the moment the
    // run begins.
    EXPECT_THAT(h.session->LibBox.TickedNames(), IsEmpty());
  });
  EXPECT_THROW(a.Form_Load(), testsupport::ProgramEnded);

  EXPECT_EQ(a.ExitCode(), kExitNotRun);
  const std::string unknown = "Error: no library named MIAN in the DM session (/L=)";
  // Two lines in this order: first the name that was not found, then the reason for the exit
  // status.
  EXPECT_THAT(reported, ElementsAre(unknown,
                                    "Error: exit status 2: a library named with /L= is not in the "
                                    "DM session"));
  EXPECT_THAT(h.LogLines(), Contains(HasSubstr("no library named MIAN in the DM session (/L=)")));
  // The ending saved the options, but not the ticks of this run.
  EXPECT_EQ(h.settings.Values[UserKey("General", "Library MAIN")], "-1");
  EXPECT_EQ(h.settings.Values[UserKey("General", "Library ARCHIVE")], "0");
  EXPECT_EQ(h.settings.Values.count(UserKey("General", "Library MAIN2")), 0u);
}

// Closing the window during a run only stops the run; an Exit while the stopped run still
// finishes its document ends the program once the run has returned.
TEST_F(StartupTest, ExitWhileAStoppedRunFinishesEndsTheProgramWithTheRun) {
  StockadeApp& a = Make("");
  a.Form_Load();
  Session& s = *h.session;
  // Starts as true, so that the test also fails if the starter is never called.
  bool ended_inside = true;
  a.SetRunStarter([&] {
    // The starter plays the part of a run and sets the busy flag itself; the close and Exit
    // handlers act on it.
    s.Process.IsBusy = true;
    EXPECT_TRUE(a.Form_Unload());  // closing the window is refused
    EXPECT_TRUE(s.Process.CancelRequested);
    EXPECT_FALSE(a.ExitPending());
    // The second request differs from the first: closing the window only cancelled the run, while
    // Exit now leaves an end pending. It returns instead of throwing, since the run is still on
    // the call stack.
    a.Button_Exit_Click();
    EXPECT_TRUE(a.ExitPending());
    EXPECT_FALSE(s.Process.IsBusy);
    ended_inside = a.ProgramEnded();
  });
  a.Button_Go_Click();
  EXPECT_FALSE(ended_inside);
  EXPECT_TRUE(a.ProgramEnded());
  EXPECT_THAT(Prompts(), Contains("Task will be canceled once the current document (if any) is "
                                  "completed."));
}

TEST_F(StartupTest, ExitDuringALibraryCommandEndsTheProgramAfterTheCommandsClosing) {
  StockadeApp& a = Make("");
  a.Form_Load();
  Session& s = *h.session;
  h.ui.LibraryChoices = {"MAIN2"};
  bool clicked = false;
  h.ui.OnYield = [&] {
    // The exchange gives false only at the first yield, so Exit is clicked once however often the
    // command yields.
    if (!std::exchange(clicked, true)) a.Button_Exit_Click();
  };
  {
    // The frame's destructor does the command's closing, so the inner braces decide when it
    // happens. The program may end only after that, when the work depth has gone back from 1.
    LibraryCommandFrame frame(s, {});
    ASSERT_TRUE(frame.Ready());
    frame.BeginWork();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(s.Process.CancelRequested);
    EXPECT_FALSE(a.ProgramEnded());
    EXPECT_EQ(a.WorkDepth(), 1);
  }
  EXPECT_TRUE(a.ProgramEnded());
  // The closing put the status back before the program's end took over the status line.
  const auto& history = h.ui.StatusHistory;
  // Finds the first ending status; the entry just before it is what the command's closing put on
  // the status line.
  const auto ending = std::find(history.begin(), history.end(), "Ending program - please wait...");
  ASSERT_NE(ending, history.end());
  EXPECT_EQ(*(ending - 1), "Waiting for user input");
}

TEST_F(StartupTest, ExitWhileIdleSavesAndEndsOnce) {
  StockadeApp& a = Make("");
  a.Form_Load();
  // Changed only in the session. Finding "25" in the store afterwards shows that the ending saves
  // the options.
  h.session->Options.BatchSize = "25";
  // No run or command is open, so Exit ends the program at once and the exception comes out of the
  // click itself.
  EXPECT_THROW(a.Button_Exit_Click(), testsupport::ProgramEnded);
  EXPECT_EQ(h.settings.Values[UserKey("General", "BatchSize")], "25");
  // Counts the event entries that close the program. The same count after the second request must
  // still be 1, so neither the entry nor the exception is repeated.
  EXPECT_EQ(std::count_if(h.events.Entries.begin(), h.events.Entries.end(),
                          [](const std::string& e) { return e.ends_with(" ended"); }),
            1);
  h.session->Fusion.EndProgram();  // a second request is absorbed
  EXPECT_EQ(std::count_if(h.events.Entries.begin(), h.events.Entries.end(),
                          [](const std::string& e) { return e.ends_with(" ended"); }),
            1);
}

TEST_F(StartupTest, LibrarySwitchMenuIsRefusedDuringARun) {
  StockadeApp& a = Make("");
  a.Form_Load();
  Session& s = *h.session;
  a.SetRunStarter([&] {
    // Index 2 is ARCHIVE. Clicked from within the run, it must leave MAIN current, since the run
    // works through the session's current library.
    a.MNLibList_Click(2);
    EXPECT_EQ(h.ui.StatusText(), "Cannot switch library while securing is running");
    EXPECT_EQ(s.CurrentLibraryName(), "MAIN");
  });
  a.Button_Go_Click();
  // Puts a known text on the status line, so that the last check shows an accepted switch leaving
  // it alone.
  h.ui.SetStatusText("Waiting for user input");
  a.MNLibList_Click(2);
  EXPECT_EQ(s.CurrentLibraryName(), "ARCHIVE");
  EXPECT_TRUE(s.Window.MNLibList[2].Checked);
  EXPECT_EQ(h.ui.StatusText(), "Waiting for user input");
}

TEST_F(StartupTest, LogFileChooserStoresTheNameOrChangesNothing) {
  StockadeApp& a = Make("");
  a.Form_Load();
  const std::string before = h.session->Log.LogFileName;
  // No choice stands for a cancelled dialog, after which the log name and the tool tip must be as
  // before.
  h.ui.FileChoices.push_back(std::nullopt);
  a.ButtonLogDir_Click();
  EXPECT_EQ(h.session->Log.LogFileName, before);
  EXPECT_EQ(view.LogFileToolTip, before);

  // Guards the indexing below and shows that the dialog was really opened before it was cancelled.
  ASSERT_EQ(h.ui.FileRequests.size(), 1u);
  EXPECT_EQ(h.ui.FileRequests[0].Title, "Select location for log file:");
  EXPECT_EQ(h.ui.FileRequests[0].InitialPath, before);
  EXPECT_EQ(h.ui.FileRequests[0].DefaultExtension, "LOG");
  EXPECT_TRUE(h.ui.FileRequests[0].Save);

  h.ui.FileChoices.push_back("/tmp/elsewhere.log");
  a.ButtonLogDir_Click();
  EXPECT_EQ(h.session->Log.LogFileName, "/tmp/elsewhere.log");
  // The chosen name is stored at once and does not wait for the program's end to save it.
  EXPECT_EQ(h.settings.Values[UserKey("General", "LogFile")], "/tmp/elsewhere.log");
  EXPECT_EQ(view.LogFileToolTip, "/tmp/elsewhere.log");
}

TEST_F(StartupTest, ViewLogBeforeAnyLineNamesTheConfiguredFileForALaterPurge) {
  h.settings.Values[UserKey("General", "LogMethod")] = "0";
  StockadeApp& a = Make("");
  a.Form_Load();
  const std::string configured = h.session->Log.LogFileName;
  // The test writes the file directly, not through the log, so the session still has no current
  // log file although the configured one exists.
  std::ofstream(configured) << "old lines";
  ASSERT_TRUE(h.session->Log.CurrentLogFile().empty());

  a.MNStockadePurgeLog_Click();  // no current log file yet: nothing happens
  EXPECT_TRUE(h.ui.Messages.empty());
  EXPECT_TRUE(std::filesystem::exists(configured));

  // Viewing falls back to the configured file and makes it the current one. That gives the purge
  // below a target, where the same click did nothing before.
  a.MNStockadeViewLog_Click();
  EXPECT_THAT(h.system.Viewed, ElementsAre(configured));
  h.ui.MessageAnswers.push_back(platform::ui::kAnswerYes);
  a.MNStockadePurgeLog_Click();
  EXPECT_THAT(Prompts(),
              ElementsAre("Are you sure you want to purge the file " + configured + "?"));
  EXPECT_FALSE(std::filesystem::exists(configured));
}

TEST_F(StartupTest, AdministrationNamesTheMissingProgram) {
  StockadeApp& a = Make("");
  a.Form_Load();
  // No administration program lies at the expected place, so the click ends in a box with the full
  // path that was tried.
  a.MNStockadeAdmin_Click();
  EXPECT_THAT(Prompts(), Contains("Unable to locate /opt/stockade/Stockade_Admin.exe"));
}

// About shows the splash's texts with the key prompt, once for each opening, and leaves the
// pointer as it was.
TEST_F(StartupTest, AboutShowsTheSplashTextsOnceForEachOpening) {
  StockadeApp& a = Make("");
  a.Form_Load();
  // Drops what the load may have shown, so that the last check speaks only about the two openings.
  h.ui.Messages.clear();
  a.MNStockadeHelp_Click();
  a.MNStockadeHelp_Click();
  ASSERT_EQ(view.AboutShown.size(), 2u);
  for (const SplashTexts& about : view.AboutShown) {
    EXPECT_EQ(about.ProductName, "Stockade for rUDEZ\r\n(rUDEZ 16.2 build 3)");
    EXPECT_EQ(about.TarnVersion, view.Splash.TarnVersion);
    EXPECT_THAT(about.TarnVersion, testing::StartsWith("Build "));
    EXPECT_EQ(about.Status, "\r\nPress any key to continue");
  }
  EXPECT_EQ(h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
  EXPECT_THAT(h.ui.Messages, testing::IsEmpty());
}

}  // namespace
}  // namespace stockade
