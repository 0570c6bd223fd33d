// The demonstration a newcomer starts from: "dmsim init --demo" sets the system up in LIB1 with
// the program's own set-up, a user's edit there is queued by the installed trigger, and an
// unattended run secures it. LIB2 is left for trying the set-up on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "demo/system_setup.h"
#include "dmsim/command/demo.h"
#include "dmsim/installation/installation.h"
#include "host/qt_settings_store.h"
#include "host/system_clock.h"
#include "program_process.h"
#include "support/dm_fixture.h"
#include "support/fake_clock.h"

namespace {

using testing::HasSubstr;

class DemoInstallationRun : public testing::Test {
 protected:
  e2etest::Outcome Dmsim(const QStringList& arguments) {
    return e2etest::RunProgram(e2etest::Binary("dmsim"), arguments, Environment());
  }

  // The one value a query of one row and one column prints under its header.
  std::string Value(const std::string& library, const std::string& statement) {
    const e2etest::Outcome outcome =
        Dmsim({"sql", QString::fromStdString(library), QString::fromStdString(statement)});
    EXPECT_EQ(outcome.ExitCode, 0) << statement << "\n" << outcome.Output;
    std::string text = outcome.Output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
  }

  // An unattended run of the program on one library, its log in the home folder.
  e2etest::Outcome SecureUnattended(const QString& library) {
    host::QtSettingsStore settings(home.Path() / "config" / "stockade");
    settings.SaveSetting("Stockade for rUDEZ", "General", "LogFile",
                         (home.Path() / "Stockade.LOG").string());
    return e2etest::RunProgram(e2etest::Binary("stockade"), {"/G", "/X", "/L=" + library},
                               Environment());
  }

  QProcessEnvironment Environment() const {
    return e2etest::WorkstationEnvironment(home.Path() / "dmsim", home.Path() / "config",
                                           home.Path() / "state");
  }

  testsupport::TempFolder home;
};

TEST_F(DemoInstallationRun, AnEditInTheSetUpLibraryIsQueuedAndSecured) {
  const e2etest::Outcome init = Dmsim({"init", "--demo"});
  ASSERT_EQ(init.ExitCode, 0) << init.Output;
  EXPECT_THAT(init.Output, HasSubstr("Stockade Setup complete for LIB1 - Check "));
  EXPECT_THAT(init.Output, HasSubstr("LIB2 is left without the system"));

  // Document 20002 is on an unwalled matter; a user files it under the litigation wall's matter.
  constexpr const char* kQueued =
      "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID = 20002 AND STATUS = 0";
  EXPECT_EQ(Value("LIB1", kQueued), "0");
  const e2etest::Outcome edit = Dmsim({"edit", "LIB1", "20002", "MATTER=4001", "CLIENT=3001"});
  ASSERT_EQ(edit.ExitCode, 0) << edit.Output;
  EXPECT_EQ(Value("LIB1", kQueued), "1");

  const e2etest::Outcome run = SecureUnattended("LIB1");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;

  // Secured by the wall: the litigation group with full rights, the document no longer public.
  EXPECT_EQ(Value("LIB1",
                  "SELECT COUNT(*) FROM DOCSADM.SECURITY S, DOCSADM.PROFILE P WHERE S.THING = "
                  "P.SYSTEM_ID AND P.DOCNUMBER = 20002 AND S.PERSONORGROUP = 12 AND "
                  "S.ACCESSRIGHTS = 255"),
            "1");
  EXPECT_EQ(Value("LIB1", "SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE DOCNUMBER = 20002"),
            "1");
  // Every queued document the run takes first (status 0 or 3) is done; the walled documents the
  // demonstration marks deleted wait for a run with nothing else to do.
  EXPECT_EQ(Value("LIB1",
                  "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING N, DOCSADM.PROFILE P WHERE "
                  "P.DOCNUMBER = N.SID AND P.STATUS IN (0, 3)"),
            "0");

  // LIB2 was left without the system.
  const e2etest::Outcome lib2 =
      Dmsim({"sql", "LIB2", "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"});
  EXPECT_EQ(lib2.ExitCode, 1) << lib2.Output;
}

// A document with only one edit date leaves the queue once it is secured. The securing's own
// write of the profile is queued again by the installed trigger, which cannot compare a missing
// date; the run settles that row when the dates it read back still match the row, so they must
// be the dates the row holds. The demonstration is made at a moment off the server's
// 1/300-second tick (.909 lies between the ticks shown as .907 and .910), as `dmsim init --demo`
// makes it at any moment of the clock.
TEST_F(DemoInstallationRun, ADocumentWithOneEditDateLeavesTheQueueOnceSecured) {
  testsupport::FakeClock clock({2024, 1, 5, 9, 41, 27, 909});
  const dmsim::Installation installation =
      dmsim::CreateInstallation(home.Path() / "dmsim", true, &clock);
  ASSERT_TRUE(demo::SetUpDemonstration(installation, clock).Completed);

  // Document 20002 keeps the edit date the demonstration gave it, which finds its row again.
  const std::string edited =
      Value("LIB1", "SELECT LAST_EDIT_DATE FROM DOCSADM.PROFILE WHERE DOCNUMBER = 20002");
  EXPECT_EQ(Value("LIB1",
                  "SELECT COUNT(*) FROM DOCSADM.PROFILE WHERE DOCNUMBER = 20002 AND "
                  "LAST_EDIT_DATE = CAST('" +
                      edited + "' AS DATETIME)"),
            "1");
  // A user files it under the litigation wall's matter in an edit that clears its profile edit
  // date; the trigger queues it.
  const e2etest::Outcome edit = Dmsim({"sql", "LIB1",
                                       "UPDATE DOCSADM.PROFILE SET MATTER = 4001, CLIENT = 3001, "
                                       "LAST_PRF_EDIT_DATE = NULL WHERE DOCNUMBER = 20002"});
  ASSERT_EQ(edit.ExitCode, 0) << edit.Output;
  constexpr const char* kQueued = "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID = 20002";
  ASSERT_EQ(Value("LIB1", kQueued), "1");

  const e2etest::Outcome run = SecureUnattended("LIB1");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;

  // Secured by the wall, no longer public, and no longer queued.
  EXPECT_EQ(Value("LIB1", "SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE DOCNUMBER = 20002"),
            "1");
  EXPECT_EQ(Value("LIB1", kQueued), "0");
}

// The README's walk-through of LIB2 on a fresh demonstration installation: the set-up from the
// Setup menu (the program's own command as the menu runs it, LIB2 chosen and every question
// answered Yes), then each command line exactly as the README writes it.
TEST_F(DemoInstallationRun, TheReadmeWalkThroughSecuresADocumentOfTheSecondLibrary) {
  const e2etest::Outcome init = Dmsim({"init", "--demo"});
  ASSERT_EQ(init.ExitCode, 0) << init.Output;
  const std::string readme = e2etest::ReadAll(STOCKADE_README);

  const std::optional<dmsim::Installation> installation =
      dmsim::Installation::Load(home.Path() / "dmsim");
  ASSERT_TRUE(installation);
  host::SystemClock clock;
  const dmsim::SystemSetupOutcome setup =
      demo::SetUpSystem(*installation, "LIB2", clock, (home.Path() / "Stockade.LOG").string());
  ASSERT_TRUE(setup.Completed) << setup.LogFile;

  host::QtSettingsStore settings(home.Path() / "config" / "stockade");
  settings.SaveSetting("Stockade for rUDEZ", "General", "LogFile",
                       (home.Path() / "Stockade.LOG").string());
  // Runs a command of the README: "build/", the program and its arguments, an argument with a
  // blank in double quotes.
  const auto command = [&](const std::string& program, const QStringList& arguments) {
    std::string line = "build/" + program;
    for (const QString& argument : arguments) {
      const std::string text = argument.toStdString();
      line += " " + (text.find(' ') == std::string::npos ? text : "\"" + text + "\"");
    }
    EXPECT_THAT(readme, HasSubstr(line));
    const e2etest::Outcome outcome =
        e2etest::RunProgram(e2etest::Binary(program), arguments, Environment());
    EXPECT_EQ(outcome.ExitCode, 0) << line << "\n" << outcome.Output;
    return outcome.Output;
  };

  command("dmsim", {"sql", "LIB2",
                    "INSERT INTO DOCSADM.STOCKADE_LINK (PERSONORGROUP, THING, TABLE_NAME, "
                    "ACCESSRIGHTS) VALUES (12, 4002, 'DOCSADM.MATTER', 255)"});
  command("dmsim", {"edit", "LIB2", "60002", "DOCNAME=Letter-revised"});
  EXPECT_THAT(command("dmsim", {"sql", "LIB2", "SELECT SID, STATUS FROM DOCSADM.NEEDS_SECURING"}),
              HasSubstr("\n60002\t0\n"));
  command("stockade", {"/G", "/X", "/L=LIB2"});
  EXPECT_THAT(command("dmsim", {"sql", "LIB2",
                                "SELECT PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE "
                                "THING = 50002"}),
              HasSubstr("\n12\t255\n"));
  EXPECT_EQ(Value("LIB2", "SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE DOCNUMBER = 60002"),
            "1");
  EXPECT_THAT(command("dmsim", {"sql", "LIB2", "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"}),
              testing::EndsWith("\n0\n"));
}

}  // namespace
