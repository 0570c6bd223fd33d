// The program as a scheduler starts it: "stockade /G /X /L=LIB1" against a simulated installation,
// without a display. It must secure the library's queue, show no box, write its log and exit 0.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/qt_settings_store.h"
#include "support/dm_fixture.h"

namespace {

using testing::HasSubstr;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  int ExitCode = -1;
  std::string Output;
};

class UnattendedRunTest : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
    lib.Group(20, "DOCS_SUPERVISORS", 255)
        .Group(30, "LITIGATION")
        .Person(1001, "ADMIN", 20)
        .Member(1001, 20)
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
    fx.Save();
    config = fx.Home() / "config";
    state = fx.Home() / "state";
    log_file = fx.Home() / "Stockade.LOG";
    // The log goes to the fixture's folder, every line of it.
    host::QtSettingsStore settings(config / "stockade");
    settings.SaveSetting("Stockade for rUDEZ", "General", "LogFile", log_file.string());
    settings.SaveSetting("Stockade for rUDEZ", "General", "LogMethod", "-1");
  }

  Outcome Run(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DMSIM_HOME", QString::fromStdString(fx.Home().string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.string()));
    env.insert("XDG_STATE_HOME", QString::fromStdString(state.string()));
    env.insert("COMPUTERNAME", "E2E-WS");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QString::fromStdString(Binary()), arguments);
    Outcome outcome;
    if (!program.waitForFinished(120000)) {
      outcome.Output = Binary() + ": " + program.errorString().toStdString();
      program.kill();
      program.waitForFinished();
      return outcome;
    }
    outcome.ExitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    outcome.Output = program.readAll().toStdString();
    if (program.exitStatus() != QProcess::NormalExit) {
      outcome.Output += Binary() + ": " + program.errorString().toStdString();
    }
    return outcome;
  }

  static std::string Binary() {
    const char* folder = std::getenv("STOCKADE_TEST_BIN");
    return (std::filesystem::path(folder != nullptr ? folder : STOCKADE_BIN_DIR) / "stockade")
        .string();
  }

  // The dated log file of the run (the date of the real clock).
  std::string Log() const {
    for (const auto& entry : std::filesystem::directory_iterator(fx.Home())) {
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

TEST_F(UnattendedRunTest, NoLibraryToProcessStillEndsTheProgram) {
  // "/L=" names no library of the installation: the run cannot start, and a scheduler must not
  // be left waiting on a program that will do nothing more.
  const Outcome outcome = Run({"/G", "/X", "/L=NOSUCHLIB"});
  EXPECT_EQ(outcome.ExitCode, 2) << outcome.Output;
  EXPECT_EQ(fx.Library("LIB1").Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "5");
}

}  // namespace
