/*
 * Runs the installer's table step on a simulated library and checks what it leaves behind: the
 * tables themselves and the DOCSTABLE and DOCSCOLUMN rows that register them. The harness supplies
 * the library, a fake user interface, the log and switches for faults, and StartFusion gives the
 * session that InstallTables works on. Its result tells whether the step completed and what became
 * of each table, in the order they are worked through. The last two tests also run the whole
 * set-up, and open a second harness on the same installation to act as a new process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/installed_tables.h"
#include "install/library_install_commands.h"
#include "session/session_harness.h"
#include "tools/add_all_documents.h"

namespace stockade {
namespace {

using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

class InstallTablesTest : public testing::Test {
 protected:
  // The library starts without the installer's tables, so a test that needs existing ones has to
  // make them first.
  InstallTablesTest() {
    h.fx.AddLibrary("LIB1").Group(20, "DOCS_SUPERVISORS", 255).Person(1001, "ADMIN", 20);
  }

  std::vector<std::string> Query(const std::string& sql) { return h.Query("LIB1", sql); }

  // A new harness for each test, so faults switched on in one do not reach the next.
  testsupport::SessionHarness h;
};

TEST_F(InstallTablesTest, CreatesAndRegistersTheFiveTables) {
  Session& s = h.StartFusion();
  // Makes sure the later check of this flag shows a change made by the installation.
  ASSERT_FALSE(s.Library.SettingsTablePresent);

  const InstallTablesResult result = InstallTables(s);

  ASSERT_TRUE(result.Completed);
  EXPECT_THAT(result.Outcomes, Each(TableOutcome::Created));
  for (InstalledTable table : kInstalledTables) {
    EXPECT_TRUE(s.TableExists(TableName(table))) << TableName(table);
  }
  // The tables take rows as the rest of the system writes them.
  ASSERT_TRUE(s.Sql
                  .Run("INSERT INTO [OWNER].NEEDS_SECURING (TABLE_NAME, LOCKED_BY, SID, "
                       "RETRY_COUNT, STATUS, LAST_UPDATE) VALUES ('[OWNER].PROFILE', '', 101, 0, "
                       "0, GETUTCDATE())")
                  .Ran());
  EXPECT_EQ(s.pSQL()->ErrorCode(), 0);
  ASSERT_TRUE(s.Sql
                  .Run("INSERT INTO [OWNER].STOCKADE_LINK (PERSONORGROUP, THING, TABLE_NAME, "
                       "ACCESSRIGHTS) VALUES (20, 4001, '{OWNER}.MATTER', 255)")
                  .Ran());
  EXPECT_THAT(Query("SELECT SID, TABLE_NAME FROM DOCSADM.NEEDS_SECURING"),
              ElementsAre("101|DOCSADM.PROFILE"));
  // Square brackets are replaced by the schema name even inside a quoted value, so the first
  // insert stored DOCSADM.PROFILE. Braces keep the mark in the data: {OWNER}.MATTER is stored as
  // [OWNER].MATTER.
  EXPECT_THAT(Query("SELECT TABLE_NAME FROM DOCSADM.STOCKADE_LINK"), ElementsAre("[OWNER].MATTER"));

  // The limit on SYSTEM_ID picks out the rows added by this run. The simulated date is 5 January
  // 2024; TARN_SETTINGS writes it month first, the other four year first.
  EXPECT_THAT(Query("SELECT TABLE_NAME, TBL_DESCRIPTION, USER_MODIFIABLE, VALIDATION_TABLE, "
                    "IMPORT_INTO FROM DOCSADM.DOCSTABLE WHERE SYSTEM_ID > 100000 ORDER BY "
                    "SYSTEM_ID"),
              ElementsAre("TARN_SETTINGS|TARNTOOLS created 01-05-2024|Y|N|N",
                          "NEEDS_SECURING|STOCKADE created 2024-01-05|Y|N|N",
                          "STOCKADE_LINK|STOCKADE created 2024-01-05|Y|N|N",
                          "TARN_SECURITY|STOCKADE created 2024-01-05|Y|N|N",
                          "TARN_PROXY|STOCKADE created 2024-01-05|Y|N|N"));
  // Equal MIN and MAX show that the rows of a table share one creator, the real schema name and
  // not the [OWNER] mark.
  EXPECT_THAT(Query("SELECT TBNAME, COUNT(*), MIN(CREATOR), MAX(CREATOR) FROM DOCSADM.DOCSCOLUMN "
                    "WHERE SYSTEM_ID > 100000 GROUP BY TBNAME ORDER BY TBNAME"),
              ElementsAre("NEEDS_SECURING|8|DOCSADM|DOCSADM", "STOCKADE_LINK|11|DOCSADM|DOCSADM",
                          "TARN_PROXY|4|DOCSADM|DOCSADM", "TARN_SECURITY|5|DOCSADM|DOCSADM",
                          "TARN_SETTINGS|8|DOCSADM|DOCSADM"));
  // Keys follow the registration order, which for the queue is not the column order.
  EXPECT_THAT(Query("SELECT COLNAME FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'NEEDS_SECURING' "
                    "ORDER BY SYSTEM_ID"),
              ElementsAre("SID", "TABLE_NAME", "STATUS", "LOCKED_BY", "RETRY_COUNT", "DOCSTATUS",
                          "LOCK_TIME", "LAST_UPDATE"));
  // Of the 36 registered columns just this one refers to another table.
  EXPECT_THAT(Query("SELECT TBNAME, COLNAME, FTBNAME, FCOLNAME FROM DOCSADM.DOCSCOLUMN WHERE "
                    "CMSKEY = 'F' AND SYSTEM_ID > 100000"),
              ElementsAre("STOCKADE_LINK|ORG_LIBRARY|REMOTE_LIBRARIES|SYSTEM_ID"));
  // The registered length repeats the 1024 of the column's VARCHAR in the create statement.
  EXPECT_THAT(Query("SELECT CMSTYPE, COL_LENGTH, PROMPT FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = "
                    "'TARN_SETTINGS' AND COLNAME = 'CHAR_VAL'"),
              ElementsAre("0|1024|Character Value"));

  // What the switch would have learned, noted for the current library.
  EXPECT_TRUE(s.Library.SettingsTablePresent);
  EXPECT_TRUE(s.Library.ProxyTablePresent);
  EXPECT_TRUE(s.Window.MNStockadeProxy_Visible);
  // Facts holds the same answers as text, where -1 stands for yes. They have to agree with the
  // flags above, since the session is not started again after the installation.
  EXPECT_EQ(s.Facts.Cell(1, cell::kSettingsTable), "-1");
  EXPECT_EQ(s.Facts.Cell(1, cell::kProxyTable), "-1");
}

TEST_F(InstallTablesTest, SecondRunKeepsRowsAndRenewsTheRegistration) {
  Session& s = h.StartFusion();
  ASSERT_TRUE(InstallTables(s).Completed);
  // A row to tell a kept table from one dropped and created again: it would be lost in the second
  // case.
  h.fx.Library("LIB1").Exec(
      "INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID, STATUS) VALUES ('DOCSADM.PROFILE', "
      "7, 0)");
  const auto registration = [&](const std::string& table) {
    return Query("SELECT SYSTEM_ID FROM DOCSADM.DOCSTABLE WHERE TABLE_NAME = '" + table + "'");
  };
  // Keys are noted before the second run, because the tables are treated differently: an existing
  // TARN_SETTINGS keeps its registration, while the queue's is removed and written anew.
  const auto settings_key = registration("TARN_SETTINGS");
  const auto queue_key = registration("NEEDS_SECURING");

  const InstallTablesResult again = InstallTables(s);

  ASSERT_TRUE(again.Completed);
  EXPECT_THAT(again.Outcomes, Each(TableOutcome::AlreadyPresent));
  EXPECT_THAT(Query("SELECT SID FROM DOCSADM.NEEDS_SECURING"), ElementsAre("7"));
  EXPECT_EQ(registration("TARN_SETTINGS"), settings_key);
  ASSERT_EQ(registration("NEEDS_SECURING").size(), 1u);
  // A new key together with a single row proves replacement: the same key would mean nothing was
  // renewed, two rows that the old one was left behind.
  EXPECT_NE(registration("NEEDS_SECURING"), queue_key);
  // Still 8 and not 16, so the old column rows were removed as well.
  EXPECT_THAT(Query("SELECT COUNT(*) FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'NEEDS_SECURING'"),
              ElementsAre("8"));
  EXPECT_THAT(h.LogLines(), Contains("NEEDS_SECURING already exists"));
}

TEST_F(InstallTablesTest, NoKeyStopsAtTheFirstRegistration) {
  Session& s = h.StartFusion();
  // Makes the simulated library hand out 0 as the next key, which the installer must not use for a
  // row.
  h.sim->GetFaults().NextKeyZero = true;

  const InstallTablesResult result = InstallTables(s);

  EXPECT_FALSE(result.Completed);
  // The table is created before a key is asked for, so it counts as created and stays in the
  // database although its registration failed.
  EXPECT_EQ(result.Outcomes[0], TableOutcome::Created);
  EXPECT_EQ(result.Outcomes[1], TableOutcome::NotReached);
  EXPECT_TRUE(s.TableExists("TARN_SETTINGS"));
  EXPECT_FALSE(s.TableExists("NEEDS_SECURING"));
  EXPECT_THAT(Query("SELECT COUNT(*) FROM DOCSADM.DOCSTABLE WHERE TABLE_NAME = 'TARN_SETTINGS'"),
              ElementsAre("0"));
  // The session's note is not set after an incomplete run, even though the table is there.
  EXPECT_FALSE(s.Library.SettingsTablePresent);
  const auto lines = h.LogLines();
  const auto failure = std::find(lines.begin(), lines.end(),
                                 "Error: (2024-01-05 10:00:00 AM) Unable to retrieve System ID for "
                                 "inserting new row - cannot continue.");
  // Has to be fatal, because the next check reads the line after this one.
  ASSERT_NE(failure, lines.end());
  EXPECT_EQ(*(failure + 1),
            "(Note: If you are using Windows XP, this is a known DM vendor issue described in "
            "SD017875)");
}

TEST_F(InstallTablesTest, TableThatCannotBeSeenIsLeftAlone) {
  Session& s = h.StartFusion();
  // The tables exist already, and the queue holds an entry for document 55 that must survive.
  h.fx.Library("LIB1").InstallSystemTablesForTests().Queue(55);
  h.sim->GetFaults().ExecuteServerInterface = true;
  // Statements that mention sysobjects now fail. The check for an existing table relies on such a
  // statement, so it gets neither a yes nor a no.
  h.sim->GetFaults().ExecuteFailsContaining = "sysobjects";

  const InstallTablesResult result = InstallTables(s);

  EXPECT_FALSE(result.Completed);
  // Unknown is kept apart from a missing table, and the step ends at the first table without
  // trying the other four.
  EXPECT_THAT(result.Outcomes,
              ElementsAre(TableOutcome::Unknown, TableOutcome::NotReached, TableOutcome::NotReached,
                          TableOutcome::NotReached, TableOutcome::NotReached));
  ASSERT_FALSE(h.ui.Messages.empty());
  EXPECT_EQ(h.ui.Messages.back().Prompt,
            "Error: Unable to determine whether table TARN_SETTINGS exists in library LIB1 - "
            "setup stopped");
  h.sim->GetFaults().ExecuteServerInterface = false;
  // Entry 55 is still there, so a check without an answer was not taken as leave to create the
  // table again.
  EXPECT_THAT(Query("SELECT SID FROM DOCSADM.NEEDS_SECURING"), ElementsAre("55"));
}

TEST(InstallTablesEngine, UnknownEngineIsRefused) {
  testsupport::SessionHarness h;
  dmsim::LibraryConfig config;
  config.Name = "LIB1";
  // Code 0 stands for an engine the program does not know. This test builds its own library
  // because the fixture's has a usable engine.
  config.EngineCode = 0;
  h.fx.AddLibrary(config).Group(20, "G", 0).Person(1001, "ADMIN", 20);
  Session& s = h.StartFusion();
  // Confirms that the session really sees code 0, so that the refusal below comes from the engine
  // and not from something else.
  ASSERT_EQ(s.Library.DatabaseEngine, 0);

  EXPECT_FALSE(InstallTables(s).Completed);
  EXPECT_FALSE(s.TableExists("TARN_SETTINGS"));
  EXPECT_THAT(h.Query("LIB1", "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'TARN%'"),
              ElementsAre("0"));
}

// The five tables' registration as "TABLE|DOCSTABLE rows|DOCSCOLUMN rows".
constexpr const char* kRegistration =
    "SELECT T.TABLE_NAME, COUNT(*), (SELECT COUNT(*) FROM DOCSADM.DOCSCOLUMN C WHERE C.TBNAME = "
    "T.TABLE_NAME) FROM DOCSADM.DOCSTABLE T WHERE T.TABLE_NAME IN ('TARN_SETTINGS', "
    "'NEEDS_SECURING', 'STOCKADE_LINK', 'TARN_SECURITY', 'TARN_PROXY') GROUP BY T.TABLE_NAME "
    "ORDER BY T.TABLE_NAME";
// Registration rows that promise what is not so: a column registered twice, or registered for a
// table that lacks it.
constexpr const char* kFalseRegistration =
    "SELECT TBNAME || '.' || COLNAME || ' twice' FROM DOCSADM.DOCSCOLUMN GROUP BY TBNAME, COLNAME "
    "HAVING COUNT(*) > 1 UNION ALL SELECT D.TBNAME || '.' || D.COLNAME || ' missing' FROM "
    "DOCSADM.DOCSCOLUMN D WHERE D.TBNAME IN ('TARN_SETTINGS', 'NEEDS_SECURING', 'STOCKADE_LINK', "
    "'TARN_SECURITY', 'TARN_PROXY') AND NOT EXISTS (SELECT 1 FROM pragma_table_info(D.TBNAME, "
    "'DOCSADM') P WHERE UPPER(P.name) = UPPER(D.COLNAME))";

// A set-up stopped at any statement of its tables step (the process killed, the server gone)
// leaves no registration row that promises a column twice or one a table lacks, and the next
// set-up, a new process, completes every table's registration: TARN_SETTINGS's too, which is
// otherwise registered only when the set-up creates it.
TEST(InstallTablesStopped, TheNextSetUpCompletesWhatAStoppedOneBegan) {
  // Each round takes a new library and lets the server stop one statement later than the round
  // before, until a round gets through the whole step.
  bool stopped = true;
  for (int steps = 0; stopped; ++steps) {
    SCOPED_TRACE("stopped after " + std::to_string(steps) + " statement(s)");
    testsupport::SessionHarness h;
    h.fx.AddLibrary("LIB1").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20).Member(1001, 20);
    Session& s = h.StartFusion();
    // Set after the session has started, so that the statements of the start are not counted.
    h.sim->GetFaults().ServerStopsAfter = steps;
    // The result is ignored, as the step may end at any point; what matters is the state of the
    // database afterwards.
    InstallTables(s);
    // A counter at 0 means it ran out and the server stopped. If something is left, the step
    // finished first and this is the last round: a step of 3 statements ends at 0 when given 3 and
    // keeps 1 when given 4.
    stopped = h.sim->GetFaults().ServerStopsAfter == 0;
    // Switches the fault off; otherwise the queries and the next set-up would meet a stopped
    // server too.
    h.sim->GetFaults().ServerStopsAfter = -1;
    EXPECT_THAT(h.Query("LIB1", kFalseRegistration), IsEmpty());

    // Works on the installation owned by h, so h has to outlive it; being declared later, it is
    // destroyed first.
    testsupport::SessionHarness next;
    Session& again = next.StartFusionOn(h.fx.GetInstallation());
    LibraryInstallCommands(again).MNStockadeSetup_Click();
    ASSERT_FALSE(next.ui.Messages.empty());
    EXPECT_THAT(next.ui.Messages.back().Prompt, testing::StartsWith("Stockade Setup complete"));
    EXPECT_THAT(h.Query("LIB1", kRegistration),
                ElementsAre("NEEDS_SECURING|1|8", "STOCKADE_LINK|1|11", "TARN_PROXY|1|4",
                            "TARN_SECURITY|1|5", "TARN_SETTINGS|1|8"));
    EXPECT_THAT(h.Query("LIB1", kFalseRegistration), IsEmpty());
    // Ends the loop should the counter never show a finished step.
    ASSERT_LT(steps, 200);
  }
}

// A set-up run again by a login other than the schema owner, on a library whose queue table
// predates LAST_UPDATE and DOCSTATUS: it cannot add the two columns, so it does not register them,
// and the program, started again, still writes queue rows the table takes.
TEST(InstallTablesByAnotherLogin, AnOlderQueueIsRegisteredWithTheColumnsItHas) {
  testsupport::SessionHarness h;
  dmsim::LibraryConfig config;
  config.Name = "LIB1";
  // CLERK is not DOCSADM, the owner of the tables, and so may not alter them.
  config.Login = "CLERK";
  // The queue is made without LAST_UPDATE and DOCSTATUS, and document 101 is there for the last
  // step to queue.
  h.fx.AddLibrary(config)
      .Group(20, "ADMINS", 255)
      .Person(1001, "ADMIN", 20)
      .Member(1001, 20)
      .Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .Profile({.SystemId = 5001, .DocNumber = 101, .Matter = 4001})
      .InstallSystemTablesForTests({.QueueLastUpdate = false, .QueueDocStatus = false})
      .Wall(4001, "MATTER", {{20, 255}});
  Session& s = h.StartFusion();

  LibraryInstallCommands(s).MNStockadeSetup_Click();

  // The user is told about the column that could not be added. The match uses part of the text, so
  // it does not depend on which of the two columns is named.
  EXPECT_THAT(h.ui.Messages,
              Contains(testing::Field(&testsupport::FakeUi::ShownMessage::Prompt,
                                      testing::HasSubstr("column to the NEEDS_SECURING table in "
                                                         "library LIB1 but cannot"))));
  // Six of the usual eight columns, in the usual registration order, without DOCSTATUS and
  // LAST_UPDATE.
  EXPECT_THAT(h.Query("LIB1",
                      "SELECT COLNAME FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'NEEDS_SECURING' "
                      "ORDER BY SYSTEM_ID"),
              ElementsAre("SID", "TABLE_NAME", "STATUS", "LOCKED_BY", "RETRY_COUNT", "LOCK_TIME"));
  EXPECT_THAT(h.Query("LIB1", kFalseRegistration), IsEmpty());

  testsupport::SessionHarness next;
  Session& again = next.StartFusionOn(h.fx.GetInstallation());
  // A new session has to find out for itself that the two columns are absent, because its inserts
  // must leave them out.
  EXPECT_FALSE(again.Library.QueueHasLastUpdate);
  EXPECT_FALSE(again.Library.QueueHasDocStatus);
  AddAllDocuments(again).MNStockadeAddAllDocs_Click();
  // The row for document 101 proves that the insert was accepted by the older table.
  EXPECT_THAT(h.Query("LIB1", "SELECT SID, STATUS FROM DOCSADM.NEEDS_SECURING"),
              ElementsAre("101|0"));
}

}  // namespace
}  // namespace stockade
