// The program as a scheduler starts it: "stockade /G /X /L=LIB1" against a simulated installation,
// without a display (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM). It must secure the library's
// queue, show no box, write its log and tell by its exit status, and on standard error, how the
// run went.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <QProcess>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "host/qt_settings_store.h"
#include "program_process.h"
#include "support/dm_fixture.h"

namespace {

using e2etest::Binary;
using e2etest::Outcome;
using e2etest::ReadAll;
using testing::HasSubstr;

void AddAdministrator(testsupport::LibraryFixture& lib) {
  lib.Group(20, "DOCS_SUPERVISORS", 255).Person(1001, "ADMIN", 20).Member(1001, 20);
}

class UnattendedRunTest : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
    AddAdministrator(lib);
    lib.Group(30, "LITIGATION")
        .Person(1002, "JSMITH", 30)
        .Member(1002, 30)
        .Client(3001, "00123")
        .Matter(4001, "00123-01", 3001)
        .InstallSystemTablesForTests()
        .Wall(4001, "MATTER", {{30, 255}, {-2, 63}});
    QueueDocuments(lib, 101, 5, 5000);
    // A library the system was never set up in.
    AddAdministrator(fx.AddLibrary("LIB2"));
    fx.Save();
    config = fx.Home() / "config";
    state = fx.Home() / "state";
    log_file = fx.Home() / "Stockade.LOG";
    // The log goes to the fixture's folder, every line of it.
    host::QtSettingsStore settings(config / "stockade");
    settings.SaveSetting("Stockade for rUDEZ", "General", "LogFile", log_file.string());
    settings.SaveSetting("Stockade for rUDEZ", "General", "LogMethod", "-1");
  }

  // The program started as a scheduler starts it: no display of any kind.
  Outcome Run(const QStringList& arguments, const std::string& binary = Binary("stockade")) {
    return e2etest::RunProgram(binary, arguments, Environment());
  }
  QProcessEnvironment Environment() const {
    return e2etest::WorkstationEnvironment(fx.Home(), config, state);
  }
  // Every per-user setting: the options and the running flag.
  std::string StoredSettings() const {
    return ReadAll(host::QtSettingsStore(config / "stockade").FilePath("Stockade for rUDEZ")) +
           ReadAll(config / "stockade" / "Stockade.ini");
  }

  // Queues `count` documents of the walled matter, by JSMITH, from DOCNUMBER `first` on; each
  // document's SYSTEM_ID is its number plus `system_id_offset`.
  static void QueueDocuments(testsupport::LibraryFixture& lib, int first, int count,
                             int system_id_offset) {
    lib.Exec("BEGIN");
    for (int doc = first; doc < first + count; ++doc) {
      lib.Profile({.SystemId = system_id_offset + doc,
                   .DocNumber = doc,
                   .Author = 1002,
                   .Typist = 1002,
                   .Matter = 4001})
          .Queue(doc);
    }
    lib.Exec("COMMIT");
  }

  // A program run while another process holds LIB1's write lock, with the server's lock timeout
  // in milliseconds.
  Outcome RunWhileLocked(const char* timeout_ms, const std::string& binary,
                         const QStringList& arguments) {
    sqlite3* other = nullptr;
    EXPECT_EQ(sqlite3_open(fx.Library("LIB1").Config().FilePath.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    QProcessEnvironment env = Environment();
    env.insert("DMSIM_BUSY_TIMEOUT_MS", timeout_ms);
    const Outcome outcome = e2etest::RunProgram(binary, arguments, env);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    return outcome;
  }

  // Waits until the log in `folder` has 20 documents begun, or the program has ended (half a
  // minute at most).
  static void WaitUntilWellIntoItsBatch(const QProcess& program,
                                        const std::filesystem::path& folder) {
    for (int i = 0; i < 600; ++i) {
      const std::string log = Log(folder);
      std::size_t items = 0;
      for (std::size_t at = log.find("Processing item #"); at != std::string::npos;
           at = log.find("Processing item #", at + 1)) {
        ++items;
      }
      if (items >= 20 || program.state() == QProcess::NotRunning) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::string QueueRows(const std::string& library) {
    return fx.Library(library).Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING");
  }

  // The dated log file of the run (the date of the real clock).
  std::string Log() const { return Log(fx.Home()); }
  static std::string Log(const std::filesystem::path& folder) {
    if (!std::filesystem::is_directory(folder)) return {};
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("Stockade_") && name.ends_with(".LOG")) return ReadAll(entry.path());
    }
    return {};
  }

  testsupport::DmFixture fx;
  std::filesystem::path config;
  std::filesystem::path state;
  std::filesystem::path log_file;
};

// SIGTERM's bit in a signal mask of the process's status, as the kernel tells: "SigCgt" (it
// catches the signal), "ShdPnd" (one is pending, not yet taken up).
bool SigtermBit(qint64 pid, const std::string& mask) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(mask + ":")) {
      return (std::stoull(line.substr(mask.size() + 1), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
    }
  }
  return false;
}

// Whether the process catches SIGTERM yet (its handler is in place).
bool CatchesSigterm(qint64 pid) { return SigtermBit(pid, "SigCgt"); }

TEST_F(UnattendedRunTest, SecuresTheQueueWritesItsLogAndExitsZero) {
  const Outcome outcome = Run({"/G", "/X", "/L=LIB1"});
  ASSERT_EQ(outcome.ExitCode, 0) << outcome.Output;

  testsupport::LibraryFixture& lib = fx.Library("LIB1");
  EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "0");
  // Every document: the wall's group, its author through the pseudo trustee, secured.
  EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.PROFILE WHERE DEFAULT_RIGHTS = 1"), "5");
  EXPECT_THAT(lib.Query("SELECT PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = "
                        "5101 ORDER BY PERSONORGROUP"),
              testing::Contains("30|255"));
  EXPECT_THAT(lib.Query("SELECT PERSONORGROUP FROM DOCSADM.SECURITY WHERE THING = 5101"),
              testing::Contains("1002"));
  EXPECT_THAT(lib.Query("SELECT PERSONORGROUP FROM DOCSADM.SECURITY WHERE THING = 5101"),
              testing::Not(testing::Contains("0")));

  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr("Item #101"));
  EXPECT_THAT(log, testing::Not(HasSubstr("Error:")));
  // The per-user store says no run is in progress any more.
  EXPECT_THAT(ReadAll(config / "stockade" / "Stockade.ini"), HasSubstr("IsRunning=0"));
  if (!std::filesystem::exists("/dev/log")) {
    const std::string events = ReadAll(state / "stockade" / "events.log");
    EXPECT_THAT(events, HasSubstr(" started"));
    EXPECT_THAT(events, HasSubstr(" ended"));
  }
}

TEST_F(UnattendedRunTest, AnyOtherStartWithoutADisplayIsRefusedPlainly) {
  const Outcome outcome = Run({"/L=LIB1"});
  EXPECT_EQ(outcome.ExitCode, 2) << outcome.Output;
  EXPECT_EQ(outcome.Errors,
            "no display: start with /G /X for an unattended run, or /G /L to loop\n");
  EXPECT_EQ(QueueRows("LIB1"), "5");
}

TEST_F(UnattendedRunTest, UnknownLibraryNameWorksNothingSaysSoAndKeepsTheStoredTicks) {
  // LIB1 is named rightly beside the mistyped name: the run still works no library.
  const Outcome mistyped = Run({"/G", "/X", "/L=LIB1", "/L=BOGUS"});
  EXPECT_EQ(mistyped.ExitCode, 2) << mistyped.Output;
  const std::string error = "Error: no library named BOGUS in the DM session (/L=)";
  EXPECT_THAT(mistyped.Errors, HasSubstr(error + "\n"));
  EXPECT_THAT(Log(), HasSubstr("no library named BOGUS in the DM session (/L=)"));
  EXPECT_EQ(QueueRows("LIB1"), "5");

  // The stored ticks (none yet: every library ticked) still hold for the plain run after it.
  const Outcome plain = Run({"/G", "/X"});
  EXPECT_THAT(plain.Errors, HasSubstr("ticked libraries passed over: LIB2 ("));
  EXPECT_EQ(plain.ExitCode, 1) << plain.Output;
  EXPECT_EQ(QueueRows("LIB1"), "0");
}

TEST_F(UnattendedRunTest, LibraryWithoutTheSystemIsExitOneBesideAWorkingOneAndTwoAlone) {
  const Outcome beside = Run({"/G", "/X", "/L=LIB1", "/L=LIB2"});
  EXPECT_EQ(beside.ExitCode, 1) << beside.Output;
  EXPECT_THAT(beside.Errors,
              HasSubstr("Error: exit status 1: ticked libraries passed over: LIB2 (the system is "
                        "not set up in it; unticked)\n"));
  EXPECT_EQ(QueueRows("LIB1"), "0");
  EXPECT_THAT(Log(), HasSubstr("Stockade does not appear to be installed in library LIB2"));

  const Outcome alone = Run({"/G", "/X", "/L=LIB2"});
  EXPECT_EQ(alone.ExitCode, 2) << alone.Output;
  EXPECT_THAT(alone.Errors, HasSubstr("Error: exit status 2: no ticked library could be worked "
                                      "(passed over: LIB2 (the system is not set up in it; "
                                      "unticked))\n"));
  EXPECT_THAT(Log(), HasSubstr("exit status 2: no ticked library could be worked"));
}

// The program copied to a folder it cannot write, as an installed program is: the log goes to
// the state folder, and says so there and in the event log.
TEST_F(UnattendedRunTest, ReadOnlyProgramFolderLogsToTheStateFolder) {
  const std::filesystem::path program = fx.Home() / "program";
  std::filesystem::create_directories(program);
  std::filesystem::copy_file(Binary("stockade"), program / "stockade");
  host::QtSettingsStore settings(config / "stockade");
  std::filesystem::path refused = program;
  std::filesystem::permissions(program, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  if (std::ofstream(program / "probe")) {
    // Root writes whatever the folder's mode: a "folder" that is a file refuses everyone.
    std::filesystem::remove(program / "probe");
    refused = fx.Home() / "not_a_folder";
    std::ofstream(refused) << "a file";
    settings.SaveSetting("Stockade for rUDEZ", "General", "LogFile",
                         (refused / "Stockade.LOG").string());
  } else {
    // No log file chosen: the default, in the program's folder.
    std::filesystem::remove(settings.FilePath("Stockade for rUDEZ"));
    settings.SaveSetting("Stockade for rUDEZ", "General", "LogMethod", "-1");
  }

  const Outcome outcome = Run({"/G", "/X", "/L=LIB1"}, (program / "stockade").string());
  std::filesystem::permissions(program, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  ASSERT_EQ(outcome.ExitCode, 0) << outcome.Output;
  EXPECT_EQ(QueueRows("LIB1"), "0");

  const std::string warning = "the log folder " + refused.string() +
                              " cannot be written; the log is written to " +
                              (state / "stockade").string();
  const std::string log = Log(state / "stockade");
  EXPECT_THAT(log.substr(0, log.find("\r\n")), HasSubstr(warning));
  EXPECT_THAT(log, HasSubstr("Item #101"));
  if (!std::filesystem::exists("/dev/log")) {
    EXPECT_THAT(ReadAll(state / "stockade" / "events.log"), HasSubstr(warning));
  }
}

// A library write-locked by another process past the server's lock timeout: the claim is
// refused, so nothing is secured, and the run says so instead of passing for a clean one.
TEST_F(UnattendedRunTest, LibraryLockedByAnotherWriterIsPassedOverWithTheServersReason) {
  const Outcome outcome = RunWhileLocked("100", Binary("stockade"), {"/G", "/X", "/L=LIB1"});

  EXPECT_THAT(outcome.ExitCode, testing::AnyOf(1, 2)) << outcome.Output;
  EXPECT_THAT(outcome.Errors, HasSubstr("LIB1"));
  EXPECT_THAT(outcome.Errors, testing::ContainsRegex("[Ll]ock|locked|busy"));
  EXPECT_THAT(Log(), HasSubstr("library LIB1 passed over"));
  EXPECT_EQ(QueueRows("LIB1"), "5");
}

// Started from a terminal, a run that waits the whole lock timeout for another writer says what
// it waits for in its progress lines, and ends with its error line, never first with a line that
// calls it complete.
TEST_F(UnattendedRunTest, RunWaitingForALockedLibrarySaysSoAndNeverCallsItselfComplete) {
  // `script` gives the program a terminal for its standard error, as a person's shell does.
  const std::string command = "'" + Binary("stockade") + "' /G /X /L=LIB1";
  const Outcome outcome = RunWhileLocked("3000", "/usr/bin/script",
                                         {"-qefc", QString::fromStdString(command), "/dev/null"});

  EXPECT_EQ(outcome.ExitCode, 2) << outcome.Output;
  EXPECT_THAT(outcome.Output,
              testing::ContainsRegex("LIB1: 0 secured, 0 failed.*; waiting for LIB1 \\(locked by "
                                     "another writer\\)"));
  EXPECT_THAT(outcome.Output, HasSubstr("Error: exit status 2: "));
  EXPECT_THAT(outcome.Output, testing::Not(HasSubstr("complete")));
  EXPECT_EQ(QueueRows("LIB1"), "5");
}

// A run that leaves rows it could have taken does not call itself complete: documents deferred by
// their DM status (taken only when nothing else is queued) are named with the counts, on standard
// error even for a scheduler, and in the log; rows of a document another workstation holds are
// that workstation's and are named apart.
TEST_F(UnattendedRunTest, RunThatLeavesRowsItCouldHaveTakenEndsWithItsCountsAndReason) {
  testsupport::LibraryFixture& lib = fx.Library("LIB1");
  for (int doc = 201; doc <= 202; ++doc) {
    lib.Profile(
           {.SystemId = 5000 + doc, .DocNumber = doc, .Author = 1002, .Matter = 4001, .Status = 18})
        .Queue(doc);
  }
  lib.Profile({.SystemId = 5301, .DocNumber = 301, .Author = 1002, .Matter = 4001})
      .QueueRow({.Sid = 301, .Status = 1, .LockedBy = "OTHER-WS"});
  const Outcome outcome = Run({"/G", "/X", "/L=LIB1"});
  EXPECT_EQ(outcome.ExitCode, 0) << outcome.Output;
  const std::string line =
      "Security generation ended: 5 secured, 0 failed, 2 still queued, 1 held by other "
      "workstations (2 deferred by DM status).";
  EXPECT_THAT(outcome.Errors, HasSubstr(line + "\n"));
  EXPECT_THAT(outcome.Errors, testing::Not(HasSubstr("complete")));
  EXPECT_THAT(Log(), HasSubstr(line));
  EXPECT_EQ(QueueRows("LIB1"), "3");
}

// The server is lost half-way through the batch (the passthrough raises as the run reads the
// retry count of 103): the run ends there, with documents still claimed. A scheduler is told so
// by exit status 1 and the error on standard error, not a clean run's silence; the log keeps the
// error record as Go's guard wrote it.
TEST_F(UnattendedRunTest, RunStoppedByARunTimeErrorExitsOneWithTheError) {
  QProcessEnvironment env = Environment();
  env.insert("DMSIM_FAULTS",
             "ColumnNameRaisesContaining=SELECT RETRY_COUNT, (SELECT LAST_EDIT_DATE FROM "
             "DOCSADM.PROFILE WHERE DOCNUMBER = 103)");
  const Outcome outcome = e2etest::RunProgram(Binary("stockade"), {"/G", "/X", "/L=LIB1"}, env);

  EXPECT_EQ(outcome.ExitCode, 1) << outcome.Output;
  const std::string reason =
      "the run stopped on error #462 of PCDClient.PCDSQL: The remote server machine does not "
      "exist or is unavailable";
  EXPECT_EQ(outcome.Errors, "Error: exit status 1: " + reason + "\n");
  const std::string log = Log();
  EXPECT_THAT(
      log, testing::ContainsRegex("Error: \\([^)]*\\) #462 was generated by PCDClient\\.PCDSQL\r\n"
                                  "The remote server machine does not exist or is unavailable\r\n"
                                  "Finished Processing at "));
  EXPECT_THAT(log, HasSubstr(") exit status 1: " + reason + "\r\n"));
  EXPECT_EQ(fx.Library("LIB1").Scalar("SELECT STATUS || LOCKED_BY FROM DOCSADM.NEEDS_SECURING "
                                      "WHERE SID = 103"),
            "1E2E-WS");
}

// A library file that is no database, beside one that works: standard error gives the server's
// reason with the library, not only that it could not be connected.
TEST_F(UnattendedRunTest, CorruptTickedLibrarysReasonReachesStandardError) {
  const std::filesystem::path file = fx.Home() / "broken2.sqlite";
  std::ofstream(file, std::ios::binary) << std::string(4096, 'x');
  fx.Config().Libraries.back().FilePath = file.string();
  fx.Save();
  const Outcome outcome = Run({"/G", "/X", "/L=LIB1", "/L=LIB2"});
  EXPECT_EQ(outcome.ExitCode, 1) << outcome.Output;
  EXPECT_THAT(outcome.Errors,
              testing::ContainsRegex("LIB2 \\(cannot connect: [^)]*not a database"));
  EXPECT_EQ(QueueRows("LIB1"), "0");
}

// A looping workstation started without a display (a service) runs off screen as an unattended
// run does, and a stop signal ends it with the same stopped line, counts and status.
TEST_F(UnattendedRunTest, LoopingRunWithoutADisplayStopsOnSignalsAsAnUnattendedRunDoes) {
  const struct {
    const char* name;
    int signal_number;
    int status;
    const char* line;
  } cases[] = {
      {"sigterm", SIGTERM, 143,
       "Stopped by SIGTERM (exit status 143): 5 secured, 0 failed, 0 "
       "still queued."},
      {"sigint", SIGINT, 130,
       "Stopped by SIGINT (exit status 130): 5 secured, 0 failed, 0 "
       "still queued."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(fx.Home() / "logs");
    std::filesystem::create_directories(fx.Home() / "logs");
    host::QtSettingsStore(config / "stockade")
        .SaveSetting("Stockade for rUDEZ", "General", "LogFile",
                     (fx.Home() / "logs" / "Stockade.LOG").string());
    fx.Library("LIB1").Exec("DELETE FROM DOCSADM.NEEDS_SECURING");
    for (int doc = 101; doc <= 105; ++doc) fx.Library("LIB1").Queue(doc);

    QProcess program;
    program.setProcessEnvironment(Environment());  // no display of any kind
    program.start(QString::fromStdString(Binary("stockade")), {"/G", "/L", "/L=LIB1"});
    ASSERT_TRUE(program.waitForStarted());
    for (int i = 0; i < 600 && QueueRows("LIB1") != "0"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(program.processId()), c.signal_number);
    ASSERT_TRUE(program.waitForFinished(60000));
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.status) << errors;
    EXPECT_THAT(errors, HasSubstr(std::string(c.line) + "\n"));
    const std::string log = Log(fx.Home() / "logs");
    EXPECT_THAT(log, HasSubstr(c.line));
    EXPECT_THAT(log, testing::Not(HasSubstr("The Exit button or escape key was pressed")));
  }
}

// A computer name longer than the 32 characters of LOCKED_BY cannot claim a queue row: the
// server refuses the claim, the library is passed over with the server's reason, which names the
// column, and every row stays for a workstation whose name fits.
TEST_F(UnattendedRunTest, ComputerNameLongerThanLockedByIsPassedOverWithTheServersReason) {
  QProcessEnvironment env = Environment();
  env.insert("COMPUTERNAME", "WORKSTATION-OF-THE-LONDON-OFFICE-7");
  const Outcome outcome = e2etest::RunProgram(Binary("stockade"), {"/G", "/X", "/L=LIB1"}, env);

  EXPECT_EQ(outcome.ExitCode, 2) << outcome.Output;
  EXPECT_THAT(outcome.Errors, HasSubstr("column 'LOCKED_BY'"));
  EXPECT_THAT(Log(), HasSubstr("library LIB1 passed over"));
  EXPECT_EQ(QueueRows("LIB1"), "5");
}

// The server ignores trailing blanks when it compares LOCKED_BY, so a computer name of blanks
// would share its claims with every workstation whose name is empty, and one with a leading or
// trailing blank with the workstation without it. Such a name is refused before anything is
// claimed, with exit status 2.
TEST_F(UnattendedRunTest, ComputerNameWithLeadingOrTrailingBlanksClaimsNothingAndExitsTwo) {
  for (const char* name : {"   ", " E2E-WS", "E2E-WS ", "\tE2E-WS"}) {
    SCOPED_TRACE(std::string("'") + name + "'");
    QProcessEnvironment env = Environment();
    env.insert("COMPUTERNAME", name);
    const Outcome outcome = e2etest::RunProgram(Binary("stockade"), {"/G", "/X", "/L=LIB1"}, env);
    EXPECT_EQ(outcome.ExitCode, 2) << outcome.Output;
    EXPECT_THAT(outcome.Errors, HasSubstr(std::string("the computer name \"") + name +
                                          "\" is empty or begins or ends with a blank"));
    EXPECT_EQ(fx.Library("LIB1").Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE "
                                        "STATUS = 0 AND LOCKED_BY = ''"),
              "5");
  }
}

// SIGTERM (what systemctl stop sends) and SIGINT (Ctrl+C) stop the run as Exit does: the
// document in hand is finished, every claimed row not begun is let go, the log ends, no run is
// said to go on, and another workstation then secures the rest. A workstation looping in the
// window's loop mode stops the same way, and no box (the run's completion message) waits for a
// user who is not there.
TEST_F(UnattendedRunTest, StopSignalsLetGoOfTheClaimsAndExitWithTheSignalsStatus) {
  QueueDocuments(fx.Library("LIB1"), 1001, 2000, 10000);
  host::QtSettingsStore(config / "stockade")
      .SaveSetting("Stockade for rUDEZ", "Messages", "Check parameters", "1");
  const std::string claimed =
      "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE STATUS = 1 OR LOCKED_BY <> ''";
  const struct {
    const char* name;
    QStringList switches;
    int signal_number;
    int status;
  } cases[] = {
      {"sigterm_unattended", {"/G", "/X", "/L=LIB1"}, SIGTERM, 143},
      {"sigint_unattended", {"/G", "/X", "/L=LIB1"}, SIGINT, 130},
      {"sigterm_looping_window", {"/G", "/L", "/L=LIB1"}, SIGTERM, 143},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(fx.Home() / "logs");
    host::QtSettingsStore(config / "stockade")
        .SaveSetting("Stockade for rUDEZ", "General", "LogFile",
                     (fx.Home() / "logs" / "Stockade.LOG").string());
    std::filesystem::create_directories(fx.Home() / "logs");
    const std::string before = QueueRows("LIB1");

    QProcess program;
    QProcessEnvironment env = Environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QString::fromStdString(Binary("stockade")), c.switches);
    ASSERT_TRUE(program.waitForStarted());
    WaitUntilWellIntoItsBatch(program, fx.Home() / "logs");
    ASSERT_EQ(program.state(), QProcess::Running) << "the run ended before the signal";
    ::kill(static_cast<pid_t>(program.processId()), c.signal_number);
    ASSERT_TRUE(program.waitForFinished(60000)) << "the program waits after the signal";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitCode(), c.status) << errors;
    // A deliberate stop is no error, and says how far the run got.
    EXPECT_THAT(errors, testing::Not(HasSubstr("Error")));
    if (c.switches.contains("/X")) {
      EXPECT_THAT(errors,
                  testing::ContainsRegex("Stopped by SIG(INT|TERM) \\(exit status 1[34][03]\\): "
                                         "[0-9,]+ secured, 0 failed, [0-9,]+ still queued\\."));
    }

    EXPECT_EQ(fx.Library("LIB1").Scalar(claimed), "0");
    const std::string after = QueueRows("LIB1");
    EXPECT_LT(std::stoi(after), std::stoi(before));
    EXPECT_GT(std::stoi(after), 0);
    EXPECT_THAT(Log(fx.Home() / "logs"), HasSubstr(") Ended on "));
    EXPECT_THAT(StoredSettings(), HasSubstr("IsRunning=0"));
    // The Loop that "/L" ticked was for that run only, in either store.
    EXPECT_THAT(StoredSettings(), testing::Not(HasSubstr("Loop=-1")));
    EXPECT_EQ(fx.Library("LIB1").Scalar("SELECT COUNT(*) FROM DOCSADM.TARN_SETTINGS WHERE "
                                        "SUB_KEY = 'Loop' AND INT_VAL <> 0"),
              "0");
  }

  // A second workstation finds every row free.
  QProcessEnvironment env = Environment();
  env.insert("COMPUTERNAME", "E2E-WS2");
  const Outcome second = e2etest::RunProgram(Binary("stockade"), {"/G/X", "/L=LIB1"}, env);
  EXPECT_EQ(second.ExitCode, 0) << second.Output;
  EXPECT_EQ(QueueRows("LIB1"), "0");
}

// `timeout` (as a cron line wraps a job), told to stop, sends SIGTERM to the program and again to
// its process group, microseconds apart; two sent by hand back to back come as close (here the
// second once the first was taken up, so that the kernel cannot merge them into one). Copies of
// one signal are one stop: the stopped line on standard error and in the log, exit status 143,
// and no row left claimed.
TEST_F(UnattendedRunTest, CopiesOfOneSigtermAreOneStop) {
  QueueDocuments(fx.Library("LIB1"), 1001, 2000, 10000);
  host::QtSettingsStore(config / "stockade")
      .SaveSetting("Stockade for rUDEZ", "Messages", "Check parameters", "1");
  const struct {
    const char* name;
    QStringList switches;
    bool through_timeout;
  } cases[] = {
      {"looping_under_timeout", {"/G", "/L", "/L=LIB1"}, true},
      {"unattended_under_timeout", {"/G", "/X", "/L=LIB1"}, true},
      {"looping_two_by_hand", {"/G", "/L", "/L=LIB1"}, false},
  };
  const std::regex stopped(
      "Stopped by SIGTERM \\(exit status 143\\): [0-9,]+ secured, 0 failed, [0-9,]+ still "
      "queued\\.");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path logs = fx.Home() / c.name;
    std::filesystem::create_directories(logs);
    host::QtSettingsStore(config / "stockade")
        .SaveSetting("Stockade for rUDEZ", "General", "LogFile", (logs / "Stockade.LOG").string());

    QProcess program;
    program.setProcessEnvironment(Environment());  // no display of any kind
    QString binary = QString::fromStdString(Binary("stockade"));
    QStringList arguments = c.switches;
    if (c.through_timeout) {
      arguments = QStringList{"150", binary} + c.switches;
      binary = "timeout";
    }
    program.start(binary, arguments);
    ASSERT_TRUE(program.waitForStarted());
    WaitUntilWellIntoItsBatch(program, logs);
    ASSERT_EQ(program.state(), QProcess::Running) << "the run ended before the signal";
    const auto pid = static_cast<pid_t>(program.processId());
    ::kill(pid, SIGTERM);
    if (!c.through_timeout) {
      while (SigtermBit(pid, "ShdPnd")) std::this_thread::yield();
      ::kill(pid, SIGTERM);
    }
    ASSERT_TRUE(program.waitForFinished(60000));
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 143) << errors;
    EXPECT_TRUE(std::regex_search(errors, stopped)) << errors;
    EXPECT_TRUE(std::regex_search(Log(logs), stopped));
    EXPECT_EQ(fx.Library("LIB1").Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE "
                                        "STATUS <> 0 OR LOCKED_BY <> ''"),
              "0");
  }
}

// Another writer holds LIB1 locked while the run is well into its batch (20 documents secured),
// and SIGTERM comes while the run waits for that lock. The document in hand stops waiting at once;
// the settle and the let-go of the claim go on waiting, for three of the server's lock timeouts
// (1 s here). A lock let go within that time leaves no row claimed; one held past it leaves
// rows claimed, which the end line names and counts and the next start of the workstation frees.
// Either way the end line's counts are true ones.
TEST_F(UnattendedRunTest, SigtermDuringALockWaitLetsGoOfTheClaimOrNamesWhatStaysClaimed) {
  const std::string claimed =
      "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE STATUS <> 0 OR LOCKED_BY <> ''";
  struct Case {
    const char* name;
    int lock_held_after_signal_ms;  // -1: until the program has ended
    int first_doc;
  };
  for (const Case& c :
       {Case{"lock_ends_within_the_bound", 1500, 1001}, Case{"lock_outlasts_it", -1, 2001}}) {
    SCOPED_TRACE(c.name);
    fx.Library("LIB1").Exec("DELETE FROM DOCSADM.NEEDS_SECURING");
    QueueDocuments(fx.Library("LIB1"), c.first_doc, 300, 10000);
    const int queued = std::stoi(QueueRows("LIB1"));

    QProcess program;
    QProcessEnvironment env = Environment();
    env.insert("DMSIM_BUSY_TIMEOUT_MS", "1000");
    // A round trip to the server slows the run enough that the lock comes well before its end.
    QProcessEnvironment slowed = env;
    slowed.insert("DMSIM_ROUND_TRIP_MS", "1");
    program.setProcessEnvironment(slowed);
    program.start(QString::fromStdString(Binary("stockade")), {"/G", "/X", "/L=LIB1"});
    ASSERT_TRUE(program.waitForStarted());
    for (int i = 0; i < 1500 && program.state() == QProcess::Running; ++i) {
      if (std::stoi(QueueRows("LIB1")) <= queued - 20) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(program.state(), QProcess::Running) << "the run ended before the lock";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(fx.Library("LIB1").Config().FilePath.c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 20000);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(program.state(), QProcess::Running) << "the run ended before the signal";
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    if (c.lock_held_after_signal_ms >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.lock_held_after_signal_ms));
      sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    const bool ended = program.waitForFinished(60000);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(ended) << "the program waits after the signal";
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitCode(), 143) << errors;

    const int still_queued = std::stoi(QueueRows("LIB1"));
    const int still_claimed = std::stoi(fx.Library("LIB1").Scalar(claimed));
    std::smatch found;
    ASSERT_TRUE(std::regex_search(
        errors, found,
        std::regex("Stopped by SIGTERM \\(exit status 143\\): ([0-9]+) secured, ([0-9]+) failed, "
                   "([0-9]+) still queued(, [0-9]+ still claimed by E2E-WS)?\\.\n")))
        << errors;
    const std::string line = found.str(0);
    const int secured = std::stoi(found.str(1));
    // The document in hand was cut short by the stop, not failed.
    EXPECT_EQ(found.str(2), "0") << line;
    EXPECT_EQ(std::stoi(found.str(3)), still_queued) << line;
    EXPECT_EQ(secured + still_queued, queued) << line;
    EXPECT_GT(secured, 0);
    if (c.lock_held_after_signal_ms >= 0) {
      EXPECT_EQ(still_claimed, 0) << line;
      EXPECT_EQ(found.str(4), "") << line;
    } else {
      ASSERT_GT(still_claimed, 0) << line;
      EXPECT_EQ(found.str(4), ", " + std::to_string(still_claimed) + " still claimed by E2E-WS")
          << line;
      // Its next start lets go of them and secures the rest.
      const Outcome next = e2etest::RunProgram(Binary("stockade"), {"/G", "/X", "/L=LIB1"}, env);
      EXPECT_EQ(next.ExitCode, 0) << next.Output;
      EXPECT_EQ(QueueRows("LIB1"), "0");
    }
  }
}

// Each argument is a switch, switches run together, or "/L=" and a library: anything else
// stops the program before it works or stores anything.
TEST_F(UnattendedRunTest, UnknownSwitchesWorkAndStoreNothingAndExitTwo) {
  const std::string stored = StoredSettings();
  for (const char* argument : {"/L:LIB1", "/LIB=LIB1", "-x", "LIB1", "/G/Q"}) {
    SCOPED_TRACE(argument);
    const Outcome outcome = Run({"/G", "/X", argument});
    EXPECT_EQ(outcome.ExitCode, 2) << outcome.Output;
    EXPECT_THAT(outcome.Errors, HasSubstr(std::string("Error: unknown switch ") + argument + "\n"));
    EXPECT_THAT(Log(), HasSubstr(std::string("unknown switch ") + argument));
    EXPECT_EQ(QueueRows("LIB1"), "5");
    EXPECT_EQ(StoredSettings(), stored);
  }
  // Without a display or "/G /X" as well.
  const Outcome bare = Run({"/bogus"});
  EXPECT_EQ(bare.ExitCode, 2) << bare.Output;
  EXPECT_THAT(bare.Errors, HasSubstr("Error: unknown switch /bogus\n"));
}

TEST_F(UnattendedRunTest, HelpPrintsTheUsageWithOrWithoutADisplay) {
  for (const char* help : {"/?", "-h", "--help"}) {
    const Outcome outcome = Run({help});
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Output;
    EXPECT_THAT(outcome.Output, HasSubstr("Usage: stockade"));
    EXPECT_THAT(outcome.Output, HasSubstr("143"));
  }
  QProcessEnvironment env = Environment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  const Outcome shown = e2etest::RunProgram(Binary("stockade"), {"--help"}, env);
  EXPECT_EQ(shown.ExitCode, 0) << shown.Output;
  EXPECT_THAT(shown.Output, HasSubstr("/L=LIBRARY"));
  EXPECT_EQ(QueueRows("LIB1"), "5");
}

// The switches of a run from the command line are for that run only: "/L" loops no later Go.
TEST_F(UnattendedRunTest, RunTogetherSwitchesWorkAndTheStoredOptionsStayAsTheyWere) {
  host::QtSettingsStore settings(config / "stockade");
  settings.SaveSetting("Stockade for rUDEZ", "General", "Loop", "0");
  settings.SaveSetting("Stockade for rUDEZ", "General", "BatchSize", "50");
  const std::string stored = StoredSettings();
  const Outcome outcome = Run({"/g/x", "/L", "/L=lib1"});
  EXPECT_EQ(outcome.ExitCode, 0) << outcome.Output;
  EXPECT_EQ(QueueRows("LIB1"), "0");
  const std::string after = StoredSettings();
  EXPECT_THAT(after, HasSubstr("Loop=0"));
  EXPECT_THAT(after, HasSubstr("BatchSize=50"));
  EXPECT_THAT(after, HasSubstr("IsRunning=0"));
}

// A library file that is no database: standard error names the cause, not just the step.
TEST_F(UnattendedRunTest, CorruptLibraryFilesCauseReachesStandardError) {
  const std::filesystem::path file = fx.Home() / "broken.sqlite";
  std::ofstream(file, std::ios::binary) << std::string(4096, 'x');
  fx.Config().Libraries.front().FilePath = file.string();
  fx.Save();
  const Outcome outcome = Run({"/G", "/X", "/L=LIB1"});
  ASSERT_EQ(outcome.ExitCode, 2) << outcome.Output << Log();
  EXPECT_THAT(outcome.Errors, HasSubstr("not a database"));
  EXPECT_THAT(outcome.Errors, HasSubstr("LIB1"));
}

// A library file that is not where the installation says: the error names it, and opening the
// library makes no file in its place (nor a journal beside it).
TEST_F(UnattendedRunTest, MissingLibraryFileIsNamedAndNotCreated) {
  // The installation names a file that is not there (moved away by an administrator).
  const std::filesystem::path file = fx.Home() / "lib1.sqlite";
  fx.Config().Libraries.front().FilePath = file.string();
  fx.Save();

  const Outcome outcome = Run({"/G", "/X", "/L=LIB1"});
  EXPECT_EQ(outcome.ExitCode, 2) << outcome.Output;
  EXPECT_THAT(outcome.Errors, HasSubstr("library file " + file.string() + " not found"));
  for (const std::string name : {"", "-wal", "-shm", "-journal"}) {
    EXPECT_FALSE(std::filesystem::exists(file.string() + name)) << name;
  }
}

// A looping workstation without a display is as unattended as "/G /X": a start-up that fails, or
// a run that cannot start, shows no box and ends with the same Error line and exit status.
TEST_F(UnattendedRunTest, LoopingRunWithoutADisplayEndsAStartThatFailsAsAnUnattendedRunDoes) {
  const std::filesystem::path moved = fx.Home() / "moved_away.sqlite";
  const struct {
    const char* name;
    const char* library;
    bool file_moved;
  } cases[] = {
      {"library_file_missing", "/L=LIB1", true},
      {"unknown_library", "/L=BOGUS", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = fx.Config().Libraries.front().FilePath;
    if (c.file_moved) std::filesystem::rename(file, moved);
    const Outcome unattended = Run({"/G", "/X", c.library});
    const Outcome looping = Run({"/G", "/L", c.library});
    if (c.file_moved) std::filesystem::rename(moved, file);
    EXPECT_EQ(unattended.ExitCode, 2) << unattended.Output;
    EXPECT_THAT(unattended.Errors, HasSubstr("Error: exit status 2: "));
    EXPECT_EQ(looping.ExitCode, 2) << looping.Output;
    EXPECT_EQ(looping.Errors, unattended.Errors);
    EXPECT_EQ(QueueRows("LIB1"), "5");
  }
}

// Unattended runs from a per-user store that no window has used: the first-start notice goes to
// the log once, never to standard error, and the store records it as shown.
TEST_F(UnattendedRunTest, UnattendedRunsLogTheFirstStartNoticeOnceAndStoreItAsShown) {
  host::QtSettingsStore settings(config / "stockade");
  const std::string notice = "With this update, please check all your parameters";
  const Outcome first = Run({"/G", "/X", "/L=LIB1"});
  EXPECT_EQ(first.ExitCode, 0) << first.Output;
  EXPECT_EQ(settings.GetSetting("Stockade for rUDEZ", "Messages", "Check parameters", ""), "1");
  const Outcome second = Run({"/G", "/X", "/L=LIB1"});
  EXPECT_EQ(second.ExitCode, 0) << second.Output;
  EXPECT_THAT(first.Errors + second.Errors, testing::Not(HasSubstr("With this update")));
  const std::string log = Log();
  const std::size_t at = log.find(notice);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(log.find(notice, at + 1), std::string::npos);
}

// The looping workstation a service starts with a per-user store that no window has used: the
// first-start notice waits for no one, the queue is secured pass after pass, and SIGTERM stops
// it. The notice stays unseen for the first window a person opens.
TEST_F(UnattendedRunTest, LoopingWindowRunWithAFreshStoreSecuresAndStopsOnSigterm) {
  QProcess program;
  QProcessEnvironment env = Environment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(env);
  program.start(QString::fromStdString(Binary("stockade")), {"/G", "/L", "/L=LIB1"});
  ASSERT_TRUE(program.waitForStarted());
  for (int i = 0; i < 600 && QueueRows("LIB1") != "0"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(QueueRows("LIB1"), "0");
  ASSERT_EQ(program.state(), QProcess::Running) << "the loop ended by itself";
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 143);
  EXPECT_THAT(Log(), HasSubstr("With this update, please check all your parameters"));
  EXPECT_THAT(StoredSettings(), testing::Not(HasSubstr("Check parameters")));
}

// SIGTERM at any moment of the start, however early (from the first instant its handler can be
// in place, first thing in main, while the libraries and the window are still being made): the
// signal's status, and no stray file (a log with no name yet) in the folder it was started from.
TEST_F(UnattendedRunTest, SigtermAtOnceAfterTheStartGivesItsStatus) {
  const std::filesystem::path started_in = fx.Home() / "started_in";
  for (const int delay_ms : {0, 5, 30, 150}) {
    SCOPED_TRACE(delay_ms);
    std::filesystem::create_directories(started_in);
    QProcess program;
    QProcessEnvironment env = Environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(started_in.string()));
    program.start(QString::fromStdString(Binary("stockade")), {"/G", "/L", "/L=LIB1"});
    ASSERT_TRUE(program.waitForStarted());
    // Before main nothing can catch a signal: the wait ends as the handler is in place.
    while (!CatchesSigterm(program.processId()) && program.state() == QProcess::Running) {
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 143);
    EXPECT_TRUE(std::filesystem::is_empty(started_in));
    std::filesystem::remove_all(started_in);
  }
}

// Neither the log's folder nor the state folder can be written: no line claims a log file that
// was never written, and one line says that no log could be written, with both reasons.
TEST_F(UnattendedRunTest, NoWritableLogFolderIsSaidOnceAndNamesNoFile) {
  const std::filesystem::path not_a_folder = fx.Home() / "not_a_folder";
  std::ofstream(not_a_folder) << "a file";
  host::QtSettingsStore(config / "stockade")
      .SaveSetting("Stockade for rUDEZ", "General", "LogFile",
                   (not_a_folder / "Stockade.LOG").string());
  QProcessEnvironment env = Environment();
  env.insert("XDG_STATE_HOME", QString::fromStdString((not_a_folder / "state").string()));
  const Outcome outcome = e2etest::RunProgram(Binary("stockade"), {"/G", "/X", "/L=LIB1"}, env);
  EXPECT_EQ(outcome.ExitCode, 0) << outcome.Output;
  EXPECT_EQ(QueueRows("LIB1"), "0");
  EXPECT_THAT(outcome.Errors, testing::Not(HasSubstr("the log is written to")));
  const std::string line = "Error: no log could be written (";
  const std::size_t first = outcome.Errors.find(line);
  ASSERT_NE(first, std::string::npos) << outcome.Errors;
  EXPECT_EQ(outcome.Errors.find(line, first + 1), std::string::npos) << outcome.Errors;
  const std::string said = outcome.Errors.substr(first, outcome.Errors.find('\n', first) - first);
  EXPECT_THAT(said, HasSubstr((not_a_folder / "Stockade_").string()));
  EXPECT_THAT(said, HasSubstr((not_a_folder / "state" / "stockade").string()));
}

}  // namespace
