// The set-up and re-install commands of the Setup menu, against the simulated DM.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "install/library_install_commands.h"
#include "install/library_removal.h"
#include "session/session_harness.h"

namespace stockade {
namespace {

using platform::ui::kAnswerNo;
using platform::ui::kMbExclamation;
using platform::ui::kMbInformation;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

constexpr const char* kWaiting = "Waiting for user input";

// LIB1 is the primary and current library; the commands work on LIB2, chosen in the dialog.
// ADMIN belongs to ADMINS (UNIV_ACCESS 255) in both; his primary group in LIB2 is USERS.
class InstallCommandTest : public testing::Test {
 protected:
  InstallCommandTest() {
    h.fx.AddLibrary("LIB1").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20).Member(1001, 20);
  }

  testsupport::LibraryFixture& Lib2(dmsim::LibraryConfig config = {}) {
    config.Name = "LIB2";
    auto& lib = h.fx.AddLibrary(config);
    lib.Group(1, "DOCS_SUPERVISORS", 0)
        .Group(30, "USERS", 0)
        .Group(31, "ADMINS", 255)
        .Person(1001, "ADMIN", 30)
        .Member(1001, 30)
        .Member(1001, 31);
    return lib;
  }

  Session& Start() {
    Session& s = h.StartFusion();
    h.ui.SetStatusText(kWaiting);
    h.ui.LibraryChoices = {"LIB2"};
    s.Options.LogMethod = false;
    return s;
  }

  std::vector<std::string> Prompts() const {
    std::vector<std::string> out;
    for (const auto& m : h.ui.Messages) out.push_back(m.Prompt);
    return out;
  }
  std::vector<std::string> Lib2(const std::string& sql) { return h.Query("LIB2", sql); }
  std::vector<std::string> Triggers() {
    return Lib2("SELECT name FROM sysobjects WHERE xtype = 'TR' ORDER BY name");
  }
  std::string Log() const { return h.ReadLog(); }
  std::string CheckLog() const {
    return " - Check " + h.session->Log.CurrentLogFile() + " for any errors.";
  }

  // Whatever the command did, the closing gave back what it found.
  void ExpectClosed(Session& s, bool verbose = false) {
    EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
    EXPECT_EQ(h.ui.StatusText(), kWaiting);
    EXPECT_EQ(h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
    EXPECT_EQ(s.Options.LogMethod, verbose);
    EXPECT_EQ(s.Work.Depth(), 0);
  }

  testsupport::SessionHarness h;
};

TEST_F(InstallCommandTest, FreshSetupInstallsTablesTriggersAndRights) {
  Lib2();
  Session& s = Start();

  LibraryInstallCommands(s).MNStockadeSetup_Click();

  ASSERT_THAT(h.ui.Messages.size(), 2u);
  EXPECT_EQ(h.ui.Messages[0].Prompt, "Continue setting up Stockade in library LIB2?");
  EXPECT_EQ(h.ui.Messages[1].Prompt, "Stockade Setup complete for LIB2" + CheckLog());
  EXPECT_EQ(h.ui.Messages[1].Style, kMbInformation);
  EXPECT_THAT(Lib2("SELECT TABLE_NAME FROM DOCSADM.DOCSTABLE WHERE SYSTEM_ID > 100000 ORDER BY "
                   "SYSTEM_ID"),
              ElementsAre("TARN_SETTINGS", "NEEDS_SECURING", "STOCKADE_LINK", "TARN_SECURITY",
                          "TARN_PROXY"));
  EXPECT_THAT(Lib2("SELECT TBNAME, COUNT(*) FROM DOCSADM.DOCSCOLUMN WHERE SYSTEM_ID > 100000 "
                   "GROUP BY TBNAME ORDER BY TBNAME"),
              ElementsAre("NEEDS_SECURING|8", "STOCKADE_LINK|11", "TARN_PROXY|4", "TARN_SECURITY|5",
                          "TARN_SETTINGS|8"));
  // The queue columns were created with the table; the trigger installation registered nothing
  // more.
  EXPECT_THAT(Lib2("SELECT COLNAME, CMSTYPE, PROMPT FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = "
                   "'NEEDS_SECURING' AND COLNAME IN ('LAST_UPDATE', 'DOCSTATUS') ORDER BY COLNAME"),
              ElementsAre("DOCSTATUS|4|Document Profile Status", "LAST_UPDATE|8|Last Update"));
  EXPECT_THAT(Triggers(), ElementsAre("PD_FILE_PART_NEEDS_SECURING", "PROFILE_NEEDS_SECURING"));
  EXPECT_THAT(Lib2("SELECT PROFSEC FROM DOCSADM.DOCSPARMS"), ElementsAre("Y"));
  EXPECT_THAT(Lib2("SELECT SYSTEM_ID, UNIV_ACCESS, PROFSEC FROM DOCSADM.GROUPS WHERE SYSTEM_ID "
                   "IN (0, 1, 30, 31) ORDER BY SYSTEM_ID"),
              ElementsAre("0|0|Y", "1|255|Y", "30|255|Y", "31|255|Y"));

  // Every step was logged although Verbose Logging was off, and the option came back.
  const std::string log = Log();
  for (const char* line :
       {"Preparing to setup Stockade for library LIB2", "Creating new table STOCKADE_LINK",
        "Ensuring that profile-level security is enabled in library LIB2",
        "Setting Profile Security and Rights Scheme for DOCSPARMS in Library LIB2",
        "Setting Universal Access Rights for ADMIN's PRIMARY GROUP USERS in Library LIB2",
        "Setting Universal Access Rights for DOCS_SUPERVISORS in library LIB2",
        "Stockade Setup complete for LIB2"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  ExpectClosed(s);
  // Switching to the library later in the same run shows it installed, and a run would take it.
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  EXPECT_TRUE(s.Library.StockadeInstalled);
  EXPECT_TRUE(s.Library.ProxyTablePresent);
  EXPECT_EQ(s.Library.PrimaryGroupUnivAccess, 255);
}

// An owner so long that "OWNER.PROFILE" outgrows the queue's TABLE_NAME stops the set-up before
// it changes anything: the server would refuse the program's queue rows, and the trigger would
// queue documents under a name cut short, which no run claims.
TEST_F(InstallCommandTest, OwnerTooLongForTheQueuesTableNameStopsTheSetUp) {
  dmsim::LibraryConfig config;
  config.Owner = "DOCSADM_OF_THE_LONDON_OFFICE";  // 28 characters, 36 with ".PROFILE"
  Lib2(config);
  Session& s = Start();

  LibraryInstallCommands(s).MNStockadeSetup_Click();

  ASSERT_THAT(h.ui.Messages.size(), 1u);
  EXPECT_EQ(h.ui.Messages[0].Prompt,
            "Error: the table name DOCSADM_OF_THE_LONDON_OFFICE.PROFILE of library LIB2 is longer "
            "than the 32 characters that NEEDS_SECURING holds - setup stopped");
  EXPECT_EQ(h.ui.Messages[0].Style, kMbExclamation);
  EXPECT_THAT(Lib2("SELECT TABLE_NAME FROM DOCSADM_OF_THE_LONDON_OFFICE.DOCSTABLE WHERE "
                   "SYSTEM_ID > 100000"),
              IsEmpty());
  EXPECT_THAT(Triggers(), IsEmpty());
  ExpectClosed(s);
}

TEST_F(InstallCommandTest, SecondSetupKeepsEveryWallAndQueueRow) {
  Lib2()
      .InstallSystemTablesForTests()
      .Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .Wall(4001, "MATTER", {{31, 255}, {-2, 255}})
      .Queue(101)
      .QueueRow({.Sid = 102, .Status = 1, .LockedBy = "WS9"});
  Session& s = Start();
  s.Options.LogMethod = true;

  LibraryInstallCommands(s).MNStockadeSetup_Click();

  ASSERT_FALSE(h.ui.Messages.empty());
  EXPECT_EQ(h.ui.Messages[0].Prompt,
            "Stockade already appears to be installed in library LIB2 - are you sure you want to "
            "continue?");
  EXPECT_EQ(h.ui.Messages.back().Prompt, "Stockade Setup complete for LIB2" + CheckLog());
  EXPECT_THAT(Lib2("SELECT THING, PERSONORGROUP FROM DOCSADM.STOCKADE_LINK ORDER BY 2"),
              ElementsAre("4001|-2", "4001|31"));
  EXPECT_THAT(Lib2("SELECT SID, STATUS, LOCKED_BY FROM DOCSADM.NEEDS_SECURING ORDER BY SID"),
              ElementsAre("101|0|", "102|1|WS9"));
  EXPECT_THAT(Log(), testing::HasSubstr("STOCKADE_LINK already exists"));
  EXPECT_THAT(Triggers(), Contains("PROFILE_NEEDS_SECURING"));
  ExpectClosed(s, true);
}

TEST_F(InstallCommandTest, NonAdministratorsInstallNothing) {
  struct Case {
    const char* PrimaryGroup;
    std::string Expected;
    int Style;
    bool Raised;
  };
  const Case cases[] = {
      {"dm_supervisors",
       "Note: Your primary group (dm_supervisors) in library LIB2 did not have UNIV_ACCESS = 255. "
       "I changed this value for you; please exit and restart Stockade and re-try this function",
       kMbInformation, true},
      {"Clerks", "Error: You are not authorized to administer Stockade in library LIB2",
       kMbExclamation, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.PrimaryGroup);
    testsupport::SessionHarness harness;
    harness.fx.AddLibrary("LIB1").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
    harness.fx.AddLibrary("LIB2")
        .Group(40, c.PrimaryGroup, 10)
        .Person(1001, "ADMIN", 40)
        .Member(1001, 40);
    Session& s = harness.StartFusion();
    // The first visit of a library raises a supervisors primary group by itself; the set-up
    // meets the group lowered again afterwards.
    ASSERT_TRUE(s.ConnectLibrary("LIB2"));
    ASSERT_TRUE(s.ConnectLibrary("LIB1"));
    harness.fx.Library("LIB2").Exec("UPDATE DOCSADM.GROUPS SET UNIV_ACCESS = 10");
    harness.ui.Messages.clear();
    harness.ui.LibraryChoices = {"LIB2"};

    LibraryInstallCommands(s).MNStockadeSetup_Click();

    ASSERT_EQ(harness.ui.Messages.size(), 2u);
    EXPECT_EQ(harness.ui.Messages[1].Prompt, c.Expected);
    EXPECT_EQ(harness.ui.Messages[1].Style, c.Style);
    // Logged (the log stamps its Error lines) only when refused; the note is shown only.
    EXPECT_EQ(harness.ReadLog().find(c.Expected.substr(7)) != std::string::npos, !c.Raised);
    EXPECT_THAT(
        harness.Query("LIB2", "SELECT UNIV_ACCESS FROM DOCSADM.GROUPS WHERE SYSTEM_ID = 40"),
        ElementsAre(c.Raised ? "255" : "10"));
    EXPECT_THAT(harness.Query("LIB2",
                              "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE "
                              "'%NEEDS_SECURING%' OR name LIKE '%TARN%'"),
                ElementsAre("0"));
    EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
  }
}

TEST_F(InstallCommandTest, AFailedExistenceQueryStopsWithoutDroppingAnything) {
  Lib2().InstallSystemTablesForTests().Queue(55);
  Session& s = Start();
  // The catalogue cannot be asked about the queue table.
  h.factory->RejectWhen = [](const std::string& statement) -> std::optional<std::int32_t> {
    if (statement.find("sysobjects") != std::string::npos &&
        statement.find("NEEDS_SECURING") != std::string::npos &&
        statement.find("TRIGGER") == std::string::npos) {
      return 1;
    }
    return std::nullopt;
  };

  LibraryInstallCommands(s).MNStockadeSetup_Click();

  const std::string stop =
      "Error: Unable to determine whether table NEEDS_SECURING exists in library LIB2 - setup "
      "stopped";
  ASSERT_FALSE(h.ui.Messages.empty());
  EXPECT_EQ(h.ui.Messages.back().Prompt, stop);
  EXPECT_EQ(h.ui.Messages.back().Style, kMbExclamation);
  EXPECT_THAT(Log(), testing::HasSubstr(stop.substr(7)));  // the log stamps its Error lines
  EXPECT_THAT(Lib2("SELECT SID FROM DOCSADM.NEEDS_SECURING"), ElementsAre("55"));
  EXPECT_THAT(h.factory->Executed, Not(Contains(testing::HasSubstr("DROP TABLE"))));
  EXPECT_THAT(Triggers(), IsEmpty());  // stopped before the triggers
  ExpectClosed(s);
}

TEST_F(InstallCommandTest, UnknownEngineIsRefusedBeforeAnything) {
  dmsim::LibraryConfig config;
  config.EngineCode = 0;
  Lib2(config);
  Session& s = Start();

  LibraryInstallCommands(s).MNStockadeSetup_Click();

  EXPECT_THAT(Prompts(), ElementsAre("Error: The database engine of library LIB2 is unknown - "
                                     "setup stopped"));
  EXPECT_THAT(Lib2("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%TARN%'"),
              ElementsAre("0"));
  ExpectClosed(s);
}

TEST_F(InstallCommandTest, ATableThatIsNotCreatedCompletesWithErrors) {
  Lib2();
  Session& s = Start();
  h.factory->RejectWhen = [](const std::string& statement) -> std::optional<std::int32_t> {
    if (statement.starts_with("CREATE TABLE DOCSADM.TARN_PROXY")) return 1;
    return std::nullopt;
  };

  LibraryInstallCommands(s).MNStockadeSetup_Click();

  ASSERT_FALSE(h.ui.Messages.empty());
  EXPECT_EQ(h.ui.Messages.back().Prompt,
            "Stockade Setup completed with errors for LIB2" + CheckLog());
  EXPECT_EQ(h.ui.Messages.back().Style, kMbExclamation);
  EXPECT_THAT(Log(), testing::HasSubstr("TARN_PROXY not created"));
  EXPECT_THAT(Log(), testing::HasSubstr("Stockade Setup completed with errors for LIB2\r\n"));
  EXPECT_THAT(Triggers(), Contains("PROFILE_NEEDS_SECURING"));
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  EXPECT_TRUE(s.Library.StockadeInstalled);
  EXPECT_FALSE(s.Library.ProxyTablePresent);
}

TEST_F(InstallCommandTest, NoKeyForTheWallTablesFirstColumnStopsTheSetUp) {
  Lib2();
  Session& s = Start();
  // The first visit of the library takes keys of its own.
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  ASSERT_TRUE(s.ConnectLibrary("LIB1"));
  // TARN_SETTINGS takes 9 keys, NEEDS_SECURING 9, STOCKADE_LINK its table key first.
  h.factory->Keys.ZeroAtCall = h.factory->Keys.Calls + 20;

  LibraryInstallCommands(s).MNStockadeSetup_Click();

  EXPECT_THAT(Prompts(), ElementsAre("Continue setting up Stockade in library LIB2?"));
  EXPECT_THAT(Lib2("SELECT TABLE_NAME FROM DOCSADM.DOCSTABLE WHERE SYSTEM_ID > 100000 ORDER BY "
                   "SYSTEM_ID"),
              ElementsAre("TARN_SETTINGS", "NEEDS_SECURING", "STOCKADE_LINK"));
  EXPECT_THAT(Lib2("SELECT COUNT(*) FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'STOCKADE_LINK'"),
              ElementsAre("0"));
  EXPECT_THAT(Lib2("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('TARN_SECURITY', "
                   "'TARN_PROXY')"),
              ElementsAre("0"));
  EXPECT_THAT(Triggers(), IsEmpty());
  // The session knows the library as the stop left it, as the next start of the program would:
  // the wall table is there, the proxy table is not.
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  EXPECT_TRUE(s.Library.StockadeInstalled);
  EXPECT_FALSE(s.Library.ProxyTablePresent);
  EXPECT_FALSE(s.Library.TarnSecurityPresent);
}

TEST_F(InstallCommandTest, CanceledDialogOrDeclinedQuestionChangesNothing) {
  Lib2();
  Session& s = Start();
  h.ui.LibraryChoices = {std::nullopt};
  LibraryInstallCommands(s).MNStockadeSetup_Click();
  EXPECT_THAT(Prompts(), IsEmpty());
  ExpectClosed(s);

  h.ui.LibraryChoices = {"LIB2"};
  h.ui.MessageAnswers = {kAnswerNo};
  LibraryInstallCommands(s).MNStockadeSetup_Click();
  EXPECT_THAT(Prompts(), ElementsAre("Continue setting up Stockade in library LIB2?"));
  EXPECT_THAT(Lib2("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%TARN%'"),
              ElementsAre("0"));
  ExpectClosed(s);
}

TEST_F(InstallCommandTest, ReInstallReportsEitherOutcome) {
  Lib2().InstallSystemTablesForTests();
  dmsim::LibraryConfig unknown;
  unknown.Name = "LIB3";
  unknown.EngineCode = 0;
  h.fx.AddLibrary(unknown).Group(50, "ADMINS", 255).Person(1001, "ADMIN", 50).Member(1001, 50);
  Session& s = Start();
  h.ui.LibraryChoices = {"LIB2", "LIB3"};

  LibraryInstallCommands(s).MNStockadeReInstallTriggers_Click();
  LibraryInstallCommands(s).MNStockadeReInstallTriggers_Click();

  EXPECT_THAT(
      Prompts(),
      ElementsAre("This procedure will re-install the Stockade Triggers in library LIB2. "
                  "\r\n\r\nAre you absolutely certain that you want to do this?",
                  "Stockade triggers re-installed in library LIB2" + CheckLog(),
                  "This procedure will re-install the Stockade Triggers in library LIB3. "
                  "\r\n\r\nAre you absolutely certain that you want to do this?",
                  "Error: Stockade triggers NOT re-installed in library LIB3" + CheckLog()));
  EXPECT_EQ(h.ui.Messages[3].Style, kMbInformation);
  EXPECT_THAT(Triggers(), ElementsAre("PD_FILE_PART_NEEDS_SECURING", "PROFILE_NEEDS_SECURING"));
  ExpectClosed(s);
}

// Re-installing the triggers and removing a library leave the session knowing the library's
// tables as they now are, also when it had asked about them before another workstation set the
// library up.
TEST_F(InstallCommandTest, ReInstallAndRemovalRefreshWhatTheSessionKnowsOfTheTables) {
  Lib2();
  Session& s = Start();
  // What a switch to LIB2 publishes: TARN_SETTINGS, STOCKADE_LINK, TARN_PROXY and TARN_SECURITY
  // present, and the queue's LAST_UPDATE registered.
  const auto lib2_facts = [&] {
    EXPECT_TRUE(s.ConnectLibrary("LIB2"));
    const CurrentLibraryState& lib = s.Library;
    std::vector<bool> facts = {lib.SettingsTablePresent, lib.StockadeInstalled,
                               lib.ProxyTablePresent, lib.TarnSecurityPresent,
                               lib.QueueHasLastUpdate};
    EXPECT_TRUE(s.ConnectLibrary("LIB1"));
    return facts;
  };
  ASSERT_THAT(lib2_facts(), ElementsAre(false, false, false, false, false));
  h.fx.Library("LIB2").InstallSystemTablesForTests();

  LibraryInstallCommands(s).MNStockadeReInstallTriggers_Click();
  EXPECT_THAT(lib2_facts(), ElementsAre(true, true, true, true, true));

  h.ui.LibraryChoices = {"LIB2"};
  h.ui.MessageAnswers = {platform::ui::kAnswerYes, kAnswerNo};
  LibraryRemoval(s).MNStockadeRemove_Click();
  // The settings and history tables stay.
  EXPECT_THAT(lib2_facts(), ElementsAre(true, false, false, true, false));
}

}  // namespace
}  // namespace stockade
