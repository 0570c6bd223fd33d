// The program as a scheduler starts it: "stockade /G /X /L=LIB1" against a simulated installation,
// without a display (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM). It must secure the library's
// queue, show no box, write its log and tell by its exit status, and on standard error, how the
// run went.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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
    for (int doc = 101; doc <= 105; ++doc) {
      lib.Profile({.SystemId = 5000 + doc,
                   .DocNumber = doc,
                   .Author = 1002,
                   .Typist = 1002,
                   .Matter = 4001})
          .Queue(doc);
    }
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
    return e2etest::RunProgram(binary, arguments,
                               e2etest::WorkstationEnvironment(fx.Home(), config, state));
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
  EXPECT_EQ(outcome.Errors, "no display: start with /G /X for an unattended run\n");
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
  EXPECT_THAT(plain.Errors, HasSubstr("ticked libraries passed over: LIB2"));
  EXPECT_EQ(plain.ExitCode, 1) << plain.Output;
  EXPECT_EQ(QueueRows("LIB1"), "0");
}

TEST_F(UnattendedRunTest, LibraryWithoutTheSystemIsExitOneBesideAWorkingOneAndTwoAlone) {
  const Outcome beside = Run({"/G", "/X", "/L=LIB1", "/L=LIB2"});
  EXPECT_EQ(beside.ExitCode, 1) << beside.Output;
  EXPECT_THAT(beside.Errors,
              HasSubstr("Error: exit status 1: ticked libraries passed over: LIB2\n"));
  EXPECT_EQ(QueueRows("LIB1"), "0");
  EXPECT_THAT(Log(), HasSubstr("Stockade does not appear to be installed in library LIB2"));

  const Outcome alone = Run({"/G", "/X", "/L=LIB2"});
  EXPECT_EQ(alone.ExitCode, 2) << alone.Output;
  EXPECT_THAT(alone.Errors, HasSubstr("Error: exit status 2: no ticked library could be worked "
                                      "(passed over: LIB2)\n"));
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

}  // namespace
