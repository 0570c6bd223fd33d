/*
 * Drives the switch from one library to another on simulated libraries and reads the outcome from
 * the session, the log, the executed statements and the tables themselves. The first visit to a
 * library asks it for its facts, repairs rows that are missing or too low, and stores the answers
 * in a cache; a later visit takes them from there. When a switch fails after another library was
 * current, the tests expect that library back with its owner, window label and a working
 * passthrough. Faults are set between creating the session and starting it when they must meet the
 * very first switch.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session/session_harness.h"

namespace stockade {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

// The line of 70 dashes that ends the log of a switch.
const std::string kSep(70, '-');

// Picks the logged statements out of a run of log lines, in their order. An empty result means
// that no statement was logged.
std::vector<std::string> Executing(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (line.starts_with("Executing ")) out.push_back(line);
  }
  return out;
}

class LibrarySwitchTest : public testing::Test {
 protected:
  LibrarySwitchTest() {
    // LIB1: set up, an administrator whose primary group lacks full access, and the rows the
    // switch repairs missing.
    h.fx.AddLibrary("LIB1")
        .Group(20, "DM_Supervisors", 127)
        .Person(1001, "ADMIN", 20)
        .InstallSystemTablesForTests()
        .Setting("STOCKADE", "OVERRIDE_DEFINITION", "BYPASS", "  BYPASS_WALLS ")
        .Exec("CREATE TABLE DOCSADM.LOOKUP_SECURITY_MARK (X INT)");
    // LIB2: a plain library, not set up, with a schema owner of its own.
    dmsim::LibraryConfig lib2;
    // The mixed case is deliberate in effect: tests ask for "LIB2" or " lib2 " and expect the
    // library's own spelling back.
    lib2.Name = "Lib2";
    lib2.Owner = "LIB2OWNER";
    lib2.ProductVersion = "10.50.6000.34";
    lib2.CompatibilityLevel = 100;
    // The SECURITY row of THING 0 exists here but grants only 63, so this library takes the update
    // path of the repair, while LIB1, which has no such row, takes the insert path.
    h.fx.AddLibrary(lib2).Group(30, "USERS", 0).Person(1001, "ADMIN", 30).Security(0, 0, 63);
  }

  testsupport::SessionHarness h;
};

TEST_F(LibrarySwitchTest, FirstSwitchLearnsTheFactsAndRepairsThreeRows) {
  Session& s = h.StartFusion();
  // A reference, so the checks read the session's state as it is now and not a copy.
  const CurrentLibraryState& lib = s.Library;

  EXPECT_EQ(lib.EnhancedACL, "N");
  EXPECT_EQ(lib.NetworkSecurity, "N");
  EXPECT_TRUE(lib.StockadeInstalled);
  EXPECT_TRUE(lib.SettingsTablePresent);
  EXPECT_TRUE(lib.ProxyTablePresent);
  EXPECT_TRUE(lib.TarnSecurityPresent);
  EXPECT_FALSE(lib.AuditSecTablePresent);
  EXPECT_FALSE(lib.PSLinkMode);
  EXPECT_TRUE(lib.SecReasonTablePresent);
  EXPECT_TRUE(lib.LookupSecurityPresent);
  EXPECT_TRUE(lib.SecurityLinkPresent);
  EXPECT_TRUE(lib.QueueHasLastUpdate);
  EXPECT_TRUE(lib.QueueHasDocStatus);
  EXPECT_TRUE(lib.LinkColumnsPresent);
  EXPECT_EQ(lib.FilePartMatterColumn, "MATTER");
  EXPECT_EQ(lib.ClassificationColumns, "");
  // The setting is stored as "  BYPASS_WALLS " and arrives without its blanks.
  EXPECT_EQ(lib.BypassColumn, "BYPASS_WALLS");
  // The marker for a library whose override settings were read but gave no usable column. A
  // library without a settings table has an empty string instead, so the two cases can be told
  // apart.
  EXPECT_EQ(lib.IncludeColumn, "***NONE***");
  EXPECT_EQ(lib.DatabaseVersion, "15.0.2000.5");
  EXPECT_EQ(lib.CompatibilityLevel, "150");
  EXPECT_EQ(s.Window.LabelTarnStatus, "Stockade Installed ");
  EXPECT_TRUE(s.Window.MNStockadeAddFileParts_Enabled);
  EXPECT_TRUE(s.Window.MNStockadeProxy_Visible);
  // The clearance menu stays hidden while ClassificationColumns is empty; the statement-order test
  // below has a classification column and sees the menu appear.
  EXPECT_FALSE(s.Window.MNStockadeClearance_Visible);
  EXPECT_FALSE(s.Window.MNStockadeConvertVeldrun_Visible);
  std::vector<std::string> validation;
  // Joins library, table and id into one string, so that a single matcher checks both the contents
  // and the order by table name.
  for (const auto& entry : s.Facts.ValidationTables) {
    validation.push_back(entry.Library + "/" + entry.TableName + "/" + entry.SystemId);
  }
  EXPECT_THAT(validation, ElementsAre("LIB1/APPS/409", "LIB1/CLIENT/406", "LIB1/DOCUMENTTYPES/408",
                                      "LIB1/MATTER/407"));

  // The primary group is raised for the next start; this process keeps the value it read.
  EXPECT_EQ(lib.PrimaryGroupUnivAccess, 127);
  EXPECT_THAT(h.Query("LIB1", "SELECT UNIV_ACCESS FROM DOCSADM.GROUPS WHERE SYSTEM_ID = 20"),
              ElementsAre("255"));
  // One message only: the other two repairs are made without telling the user.
  ASSERT_EQ(h.ui.Messages.size(), 1u);
  EXPECT_EQ(h.ui.Messages[0].Prompt,
            "Note: Your primary group (DM_Supervisors) in library LIB1 did not have UNIV_ACCESS "
            "= 255. I changed this value for you; please exit and restart Stockade at your "
            "earliest convenience.");
  EXPECT_EQ(h.ui.Messages[0].Style, platform::ui::kMbInformation);
  // Security reason 99 under a new key, and the public SECURITY row of THING 0.
  EXPECT_THAT(h.Query("LIB1",
                      "SELECT CODE, DESCRIPTION, SYSTEM_ID > 100000 FROM "
                      "DOCSADM.SEC_REASON"),
              ElementsAre("99|Stockade|1"));
  EXPECT_THAT(h.Query("LIB1",
                      "SELECT ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE PERSONORGROUP = "
                      "0 AND THING = 0"),
              ElementsAre("255"));
  // The first argument selects the library, 1 for LIB1 and 2 for the second one visited. The cell
  // reads -1 after the row was inserted, against 0 in the next test, where no key could be had and
  // nothing was inserted.
  EXPECT_EQ(s.Facts.Cell(1, cell::kSecReason99), "-1");
  EXPECT_EQ(s.Facts.Cell(1, cell::kPublicSecurityRow), "0");
  EXPECT_THAT(h.LogLines(), Contains("Stockade Setting is -1 in library LIB1"));
  EXPECT_THAT(h.LogLines(), Contains("Bypass column is: BYPASS_WALLS"));
  // The repairs and the override query as they reached the library.
  const auto& executed = h.factory->Executed;
  // The group is compared in upper case on both sides, so DM_Supervisors is found however the
  // library spells it.
  EXPECT_THAT(executed, Contains("UPDATE DOCSADM.GROUPS SET UNIV_ACCESS = 255 WHERE "
                                 "UPPER(GROUP_ID) = 'DM_SUPERVISORS'"));
  EXPECT_THAT(executed, Contains("INSERT INTO DOCSADM.SECURITY (PERSONORGROUP, ACCESSRIGHTS, "
                                 "THING) VALUES (0, 255, 0)"));
  EXPECT_THAT(executed, Contains("SELECT SUB_KEY, CHAR_VAL FROM DOCSADM.TARN_SETTINGS WHERE "
                                 "MASTER_KEY = 'STOCKADE' AND SECTION_KEY = "
                                 "'OVERRIDE_DEFINITION' AND KEY_TYPE = 1"));
}

TEST_F(LibrarySwitchTest, NoKeyForSecurityReason99InsertsNothing) {
  // Start creates the session without switching to a library, which leaves room to set the fault
  // before StartFusion makes the first switch.
  Session& s = h.Start();
  h.sim->GetFaults().NextKeyZero = true;
  ASSERT_TRUE(s.Fusion.StartFusion());

  const auto lines = h.LogLines();
  const auto error = std::find(
      lines.begin(), lines.end(),
      "Error: (2024-01-05 10:00:00 AM) Unable to determine a System_ID for this process.");
  ASSERT_NE(error, lines.end());
  // Makes sure that a line follows the error before it is read; the note has to come directly
  // after it.
  ASSERT_NE(error + 1, lines.end());
  EXPECT_EQ(*(error + 1),
            "(Note: If you are using Windows XP, this is a known DM vendor issue described in "
            "SD017875)");
  // Looks at the statements themselves, since an insert with a key of zero could otherwise go
  // unnoticed if the library rejected it.
  for (const auto& statement : h.factory->Executed) {
    EXPECT_FALSE(statement.starts_with("INSERT INTO DOCSADM.SEC_REASON")) << statement;
  }
  EXPECT_THAT(h.Query("LIB1", "SELECT COUNT(*) FROM DOCSADM.SEC_REASON"), ElementsAre("0"));
  EXPECT_EQ(s.Facts.Cell(1, cell::kSecReason99), "0");
  // The other repairs of the first switch still ran.
  EXPECT_THAT(h.Query("LIB1",
                      "SELECT ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE PERSONORGROUP = "
                      "0 AND THING = 0"),
              ElementsAre("255"));
}

TEST(LibrarySwitchOverride, LastOverrideRowWinsAndNamesThatAreNoColumnAreIgnored) {
  // The rows are read one after another and a later one replaces an earlier one of the same key.
  // The key "include" is accepted in small letters, and " INCLUDE_WALLS " loses its blanks.
  testsupport::SessionHarness h;
  h.fx.AddLibrary("LIB1")
      .Group(20, "G", 0)
      .Person(1001, "ADMIN", 20)
      .InstallSystemTablesForTests()
      .Setting("STOCKADE", "OVERRIDE_DEFINITION", "BYPASS", "BYPASS_WALLS")
      .Setting("STOCKADE", "OVERRIDE_DEFINITION", "include", " INCLUDE_WALLS ")
      .Setting("STOCKADE", "OVERRIDE_DEFINITION", "BYPASS", "X'; DROP TABLE PROFILE --");
  Session& s = h.StartFusion();

  EXPECT_EQ(s.Library.IncludeColumn, "INCLUDE_WALLS");
  // The last BYPASS row is no column name, so the result is the marker. The valid BYPASS_WALLS of
  // the first row is not kept as a fallback, although it was logged when it was read.
  EXPECT_EQ(s.Library.BypassColumn, "***NONE***");
  EXPECT_EQ(s.Facts.Cell(1, cell::kIncludeColumn), "INCLUDE_WALLS");
  EXPECT_EQ(s.Facts.Cell(1, cell::kBypassColumn), "***NONE***");
  const auto lines = h.LogLines();
  EXPECT_THAT(lines, Contains("Bypass column is: BYPASS_WALLS"));
  EXPECT_THAT(lines, Contains("Include column is: INCLUDE_WALLS"));
  // The rejected text does appear in the log, but not in the line that announces a bypass column,
  // as the loop below checks.
  EXPECT_THAT(lines, Contains(testing::HasSubstr("X'; DROP TABLE PROFILE --")));
  for (const auto& line : lines) {
    EXPECT_FALSE(line.starts_with("Bypass column is: X'")) << line;
  }
}

TEST(LibrarySwitchOracle, OracleLibraryKeepsTheServerFactsOfTheLibraryBefore) {
  testsupport::SessionHarness h;
  h.fx.AddLibrary("LIB1").Group(20, "G", 0).Person(1001, "ADMIN", 20);
  dmsim::LibraryConfig oracle;
  oracle.Name = "ORA";
  oracle.Owner = "DOCSADM";
  // Engine code 2 is what the switch turns into Oracle, with its own join operator and its own way
  // of looking up tables.
  oracle.EngineCode = 2;
  h.fx.AddLibrary(oracle).Group(20, "G", 0).Person(1001, "ADMIN", 20);
  Session& s = h.StartFusion();
  h.factory->Executed.clear();
  h.Mark();

  ASSERT_TRUE(s.ConnectLibrary("ORA"));

  EXPECT_EQ(s.Library.DatabaseEngine, 2);
  EXPECT_EQ(s.Library.DatabaseEngineName, "Oracle");
  EXPECT_EQ(s.Library.OuterJoinOperator, " (+) = ");
  // Version and compatibility level are still those of LIB1, because an Oracle library is not
  // asked for them. Code that reads them must check the engine first.
  EXPECT_EQ(s.Library.DatabaseVersion, "15.0.2000.5");
  EXPECT_EQ(s.Library.CompatibilityLevel, "150");
  // The cache cells of ORA stay empty, so the values carried over from LIB1 are not stored as if
  // they belonged to ORA.
  EXPECT_EQ(s.Facts.Cell(2, cell::kDatabaseVersion), "");
  EXPECT_EQ(s.Facts.Cell(2, cell::kCompatibilityLevel), "");
  const auto& executed = h.factory->Executed;
  // Oracle looks a table up in ALL_TABLES by name and owner, where the other engine asks
  // sysobjects.
  EXPECT_THAT(executed, Contains("SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = "
                                 "'STOCKADE_LINK' AND OWNER = 'DOCSADM'"));
  for (const auto& statement : executed) {
    EXPECT_EQ(statement.find("serverproperty"), std::string::npos) << statement;
    EXPECT_EQ(statement.find("sys.databases"), std::string::npos) << statement;
  }
  EXPECT_THAT(h.LinesSinceMark(), Contains("Connected to Oracle Library Object ORA at 10:00:00"));
}

TEST_F(LibrarySwitchTest, LaterSwitchesTakeTheFactsFromTheCache) {
  Session& s = h.StartFusion();
  // Blanks and case of the asked name do not matter; the name reported afterwards is the one the
  // library was defined with.
  ASSERT_TRUE(s.ConnectLibrary(" lib2 "));
  EXPECT_EQ(s.CurrentLibraryName(), "Lib2");
  EXPECT_EQ(s.Library.SQLOwner, "LIB2OWNER");
  EXPECT_FALSE(s.Library.StockadeInstalled);
  EXPECT_EQ(s.Library.BypassColumn, "");  // no TARN_SETTINGS: no override query
  EXPECT_EQ(s.Library.DatabaseVersion, "10.50.6000.34");
  EXPECT_EQ(s.Window.LabelTarnStatus, "");
  EXPECT_FALSE(s.Window.MNStockadeProxy_Visible);
  EXPECT_THAT(h.Query("Lib2", "SELECT ACCESSRIGHTS FROM LIB2OWNER.SECURITY WHERE THING = 0"),
              ElementsAre("255"));  // 63 raised, not doubled

  // Changes made behind the cache's back are not seen again in this process.
  h.fx.Library("LIB1").Exec("DELETE FROM DOCSADM.SEC_REASON");
  // Puts the access back to 127 and, with the deletion above, recreates two conditions that the
  // first visit repaired.
  h.fx.Library("LIB1").Exec("UPDATE DOCSADM.GROUPS SET UNIV_ACCESS = 127 WHERE SYSTEM_ID = 20");
  h.Mark();
  ASSERT_TRUE(s.ConnectLibrary("LIB1"));
  const auto lines = h.LinesSinceMark();
  // No logged statement at all: a return visit neither reads the facts again nor looks for rows to
  // repair.
  EXPECT_THAT(Executing(lines), IsEmpty());
  EXPECT_EQ(lines.back(), kSep);
  // The separator is the last line, so the line about the connection is the one before it.
  EXPECT_EQ(lines.at(lines.size() - 2), "Connected to MSSQL Library Object LIB1 at 10:00:00");
  EXPECT_EQ(s.Library.SQLOwner, "DOCSADM");
  EXPECT_EQ(s.Library.DatabaseVersion, "15.0.2000.5");
  // The value was empty while Lib2 was current, so it must have been restored from the cells of
  // LIB1.
  EXPECT_EQ(s.Library.BypassColumn, "BYPASS_WALLS");
  EXPECT_TRUE(s.Window.MNStockadeProxy_Visible);
  EXPECT_THAT(h.Query("LIB1", "SELECT COUNT(*) FROM DOCSADM.SEC_REASON"), ElementsAre("0"));
  // Still just the message of the first visit, although the access of the group is 127 again.
  EXPECT_EQ(h.ui.Messages.size(), 1u);
  // Each library's validation tables were appended once, at its first visit.
  ASSERT_EQ(s.Facts.ValidationTables.size(), 8u);
  EXPECT_EQ(s.Facts.ValidationTables[4].Library, "Lib2");
  EXPECT_THAT(h.sim->Events().Activations, ElementsAre("LIB1", "Lib2", "LIB1"));

  // The same library again costs nothing at all.
  h.Mark();
  // The name is compared without regard to case, and a match with the current library returns true
  // before anything is logged.
  EXPECT_TRUE(s.ConnectLibrary("lib1"));
  EXPECT_THAT(h.LinesSinceMark(), IsEmpty());
}

TEST_F(LibrarySwitchTest, FirstSwitchRunsTheOwnerAndFactStatementsInOrder) {
  // A classification column on PROFILE without its PEOPLE and GROUPS counterparts.
  h.fx.Library("Lib2").Exec(
      "INSERT INTO LIB2OWNER.DOCSCOLUMN (SYSTEM_ID, TBNAME, FTBNAME, COLNAME, CMSKEY) VALUES "
      "(900, 'PROFILE', 'CLASSIFICATION', 'SEC_CLASS', 'F')");
  Session& s = h.StartFusion();
  // Drops the statements that belong to LIB1, so the list below starts with the first statement of
  // this switch.
  h.factory->Executed.clear();

  ASSERT_TRUE(s.ConnectLibrary("lib2"));

  // Builds the table lookup exactly as it is sent, trailing blank included. The condition on the
  // low four bits of sysstat limits it to user tables.
  const auto exists = [](const std::string& table) {
    return "select count(*) from sysobjects where id = object_id('LIB2OWNER." + table +
           "') and sysstat & 0xf = 3 ";
  };
  const std::string docscolumn = "SELECT COUNT(*) FROM LIB2OWNER.DOCSCOLUMN WHERE TBNAME = ";
  // ElementsAre fixes both the order and the number of statements, so a query added, dropped or
  // moved in the switch has to be changed here too. Some steps need the one before: the owner
  // qualifies the later table names, the count of reason 99 decides about the insert, and the
  // database name read from REMOTE_LIBRARIES, Lib2DB, is the one looked up in sys.databases.
  EXPECT_THAT(
      h.factory->Executed,
      ElementsAre(
          // The owner, asked of the library that is still current, with its own owner.
          "SELECT LIBRARY_NAME, SQL_PASSWORD, LIB_LOGIN_UNAME, OWNER FROM "
          "DOCSADM.REMOTE_LIBRARIES WHERE LIBRARY_NAME IN ('LIB1', 'LIB2')",
          "SELECT ENHANCED_ACL FROM LIB2OWNER.DOCSPARMS",
          "SELECT NETWORK_SECURITY FROM LIB2OWNER.DOCSPARMS",
          "SELECT UNIV_ACCESS FROM LIB2OWNER.GROUPS WHERE UPPER(GROUP_ID) = 'USERS'",
          exists("TARN_SETTINGS"), exists("STOCKADE_LINK"), exists("TARN_PROXY"),
          exists("TARN_AUDIT_SEC"), exists("TARN_SECURITY"), exists("PS_LINK"),
          exists("SEC_REASON"), "SELECT COUNT(*) FROM LIB2OWNER.SEC_REASON WHERE CODE = 99",
          "INSERT INTO LIB2OWNER.SEC_REASON (CODE, DESCRIPTION, SYSTEM_ID) "
          "VALUES(99,'Stockade',100001)",
          "SELECT ACCESSRIGHTS FROM LIB2OWNER.SECURITY WHERE PERSONORGROUP = 0 AND THING = 0",
          "UPDATE LIB2OWNER.SECURITY SET ACCESSRIGHTS = 255 WHERE PERSONORGROUP = 0 AND THING = 0",
          exists("LOOKUP_SECURITY"),
          "SELECT TABLE_NAME, SYSTEM_ID FROM LIB2OWNER.DOCSTABLE WHERE VALIDATION_TABLE = 'Y' "
          "ORDER BY TABLE_NAME",
          docscolumn + "'PROFILE' AND COLNAME = 'SECURITY_LINK'",
          "SELECT COLNAME FROM LIB2OWNER.DOCSCOLUMN WHERE TBNAME = 'PD_FILE_PART' AND FTBNAME = "
          "'MATTER'",
          docscolumn + "'NEEDS_SECURING' AND COLNAME = 'LAST_UPDATE'",
          docscolumn + "'NEEDS_SECURING' AND COLNAME = 'DOCSTATUS'",
          "select serverproperty('ProductVersion')",
          "SELECT DATABASE_NAME FROM LIB2OWNER.REMOTE_LIBRARIES WHERE LIBRARY_NAME = 'Lib2'",
          "SELECT compatibility_level FROM sys.databases WHERE name = 'Lib2DB'",
          docscolumn + "'STOCKADE_LINK' AND COLNAME IN ('LINK_THING', 'LINK_TABLE_NAME')",
          // No TARN_SETTINGS: no override query.
          "SELECT COLNAME FROM LIB2OWNER.DOCSCOLUMN WHERE TBNAME = 'PROFILE' AND CMSKEY = 'F' AND "
          "FTBNAME = 'CLASSIFICATION'",
          "SELECT COLNAME FROM LIB2OWNER.DOCSCOLUMN WHERE TBNAME = 'PEOPLE' AND FTBNAME = "
          "'CLASSIFICATION' AND CMSKEY = 'F'",
          "SELECT COLNAME FROM LIB2OWNER.DOCSCOLUMN WHERE TBNAME = 'GROUPS' AND FTBNAME = "
          "'CLASSIFICATION' AND CMSKEY = 'F'",
          exists("SECURE_VALUES")));
  // The PROFILE column comes first, and the places for its PEOPLE and GROUPS counterparts stay
  // empty, which leaves the bare colon and comma.
  EXPECT_EQ(s.Facts.Cell(2, cell::kClassificationColumns), "SEC_CLASS:,");
  EXPECT_EQ(s.Library.ClassificationColumns, "SEC_CLASS:,");
  EXPECT_TRUE(s.Window.MNStockadeClearance_Visible);
  EXPECT_EQ(s.Library.CompatibilityLevel, "100");
}

TEST_F(LibrarySwitchTest, LibraryMenuCheckFollowsTheCurrentLibrary) {
  Session& s = h.Start();
  // Filled before the start, so that the switches find the entries to mark. The entry "Lib2" is
  // matched although the switch asks for "LIB2".
  s.Window.MNLibList = {{"LIB1", false}, {"Lib2", false}};
  ASSERT_TRUE(s.Fusion.StartFusion());
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  EXPECT_FALSE(s.Window.MNLibList[0].Checked);
  EXPECT_TRUE(s.Window.MNLibList[1].Checked);
}

TEST_F(LibrarySwitchTest, OwnerComesFromTheFormerLibrarysRemoteLibraries) {
  Session& s = h.Start();
  auto& lib1 = h.fx.Library("LIB1");
  // The blank after the owner is there to be trimmed. The owner has to come from LIB1, since a
  // statement on the tables of Lib2 cannot be qualified before its owner is known.
  lib1.Exec("UPDATE DOCSADM.REMOTE_LIBRARIES SET OWNER = 'LIB2OWNER ' WHERE LIBRARY_NAME = 'Lib2'");
  ASSERT_TRUE(s.Fusion.StartFusion());
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  EXPECT_EQ(s.Library.SQLOwner, "LIB2OWNER");
  EXPECT_EQ(s.Facts.Cell(2, cell::kOwner), "LIB2OWNER");

  // A library the current one does not list takes the current library's owner.
  testsupport::SessionHarness other;
  other.fx.AddLibrary("LIB1").Group(20, "G", 0).Person(1001, "ADMIN", 20);
  dmsim::LibraryConfig lib3;
  lib3.Name = "LIB3";
  lib3.Owner = "DOCSADM";
  other.fx.AddLibrary(lib3).Group(20, "G", 0).Person(1001, "ADMIN", 20);
  Session& s2 = other.Start();
  // Removed before the start, so the lookup made while LIB1 is current finds no row for LIB3.
  other.fx.Library("LIB1").Exec("DELETE FROM DOCSADM.REMOTE_LIBRARIES WHERE LIBRARY_NAME = 'LIB3'");
  ASSERT_TRUE(s2.Fusion.StartFusion());
  ASSERT_TRUE(s2.ConnectLibrary("LIB3"));
  EXPECT_THAT(other.LogLines(),
              Contains("Error: (2024-01-05 10:00:00 AM) The library you are attempting to connect "
                       "to (LIB3) is not properly configured in the REMOTE_LIBRARIES table in your "
                       "current library (LIB1)"));
  // LIB3 really is owned by DOCSADM too, so the owner taken over from LIB1 fits and the switch
  // succeeds despite the logged error.
  EXPECT_EQ(s2.Library.SQLOwner, "DOCSADM");
}

TEST_F(LibrarySwitchTest, UnknownLibraryLeavesTheFormerLibraryCurrent) {
  Session& s = h.StartFusion();
  // A copy and not a reference: the session's own state may change during the failed switch, and
  // the comparison needs the values from before.
  const CurrentLibraryState before = s.Library;
  h.Mark();

  EXPECT_FALSE(s.ConnectLibrary("nosuch"));

  const auto lines = h.LinesSinceMark();
  // The warning is the first line of the attempt, and the name appears in upper case although it
  // was asked for as "nosuch".
  EXPECT_EQ(lines.front(),
            "Warning:  (2024-01-05 10:00:00 AM) Unable to define library NOSUCH in requisite "
            "Library Array");
  EXPECT_THAT(lines, Contains("Error: (2024-01-05 10:00:00 AM) Unable to connect Library Object "
                              "to NOSUCH"));
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
  EXPECT_EQ(s.Library.SQLOwner, before.SQLOwner);
  EXPECT_EQ(s.Library.DatabaseEngine, before.DatabaseEngine);
  EXPECT_EQ(s.Window.LabelLibraryName, "LIB1");
  // The passthrough still works on LIB1.
  const SqlResult group = s.Sql.Run("SELECT GROUP_ID FROM [OWNER].GROUPS WHERE SYSTEM_ID = 20");
  ASSERT_TRUE(group.Ran());
  // The group name exists in LIB1, so this shows that the passthrough is bound to that library and
  // not merely that it runs.
  EXPECT_EQ(group.CopyRows().FirstValue(), "DM_Supervisors");
}

TEST_F(LibrarySwitchTest, UnknownLibraryBeforeAnyLibraryIsCurrent) {
  Session& s = h.Start();
  // Called without StartFusion, so there is no former library to go back to and the session ends
  // up with no library object.
  EXPECT_FALSE(s.ConnectLibrary("NOSUCH"));
  const auto lines = h.LogLines();
  const auto unable = std::find(lines.begin(), lines.end(),
                                "Error: (2024-01-05 10:00:00 AM) Unable to set LIB object.");
  ASSERT_NE(unable, lines.end());
  // The two errors must follow each other directly, the cause before the failed connect.
  EXPECT_EQ(*(unable + 1),
            "Error: (2024-01-05 10:00:00 AM) Unable to connect Library Object to NOSUCH");
  EXPECT_FALSE(s.Dm.LibObject);
}

TEST_F(LibrarySwitchTest, EmptyUserNameFailsWithOneLineAndCanBeRetried) {
  Session& s = h.StartFusion();
  h.sim->GetFaults().LibrariesWithoutUserName = {"LIB2"};
  h.Mark();
  EXPECT_FALSE(s.ConnectLibrary("LIB2"));
  const auto lines = h.LinesSinceMark();
  EXPECT_THAT(lines, Contains("Error: (2024-01-05 10:00:00 AM) Library UserName not identified"));
  // Unlike an unknown library, this failure is reported by its cause alone, without the general
  // line about the connect.
  for (const auto& line : lines) EXPECT_EQ(line.find("Unable to connect"), std::string::npos);
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
  EXPECT_EQ(s.Library.SQLOwner, "DOCSADM");

  h.sim->GetFaults().LibrariesWithoutUserName.clear();
  // The failed attempt leaves nothing behind that blocks the library: once the user name is there,
  // the same call succeeds.
  EXPECT_TRUE(s.ConnectLibrary("LIB2"));
  EXPECT_EQ(s.CurrentLibraryName(), "Lib2");
}

TEST_F(LibrarySwitchTest, FailingDmCallDuringTheFactsPutsTheFormerLibraryBack) {
  Session& s = h.StartFusion();
  // Makes reading a column value raise, which hits the switch after Lib2 has been activated and
  // while its facts are being read.
  h.factory->ColumnValueRaises = true;
  h.Mark();
  EXPECT_FALSE(s.ConnectLibrary("LIB2"));
  h.factory->ColumnValueRaises = false;

  const auto lines = h.LinesSinceMark();
  EXPECT_THAT(lines, Contains("Error: (2024-01-05 10:00:00 AM) #13 was generated by "
                              "PCDClient.PCDSQL"));
  EXPECT_THAT(lines, Contains("Error: (2024-01-05 10:00:00 AM) Unable to connect Library Object "
                              "to LIB2"));
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
  EXPECT_EQ(s.Library.SQLOwner, "DOCSADM");
  EXPECT_TRUE(s.Library.StockadeInstalled);
  EXPECT_EQ(s.Window.LabelLibraryName, "LIB1");
  // Lib2 was activated and LIB1 activated again, so going back is a real activation and not just a
  // reset of the session's fields.
  EXPECT_THAT(h.sim->Events().Activations, ElementsAre("LIB1", "Lib2", "LIB1"));
  // [OWNER] is replaced by the owner of the current library. If the owner of Lib2 were left in
  // place, the statement would name LIB2OWNER.GROUPS and fail on LIB1.
  const SqlResult group = s.Sql.Run("SELECT GROUP_ID FROM [OWNER].GROUPS WHERE SYSTEM_ID = 20");
  ASSERT_TRUE(group.Ran());
  EXPECT_EQ(group.CopyRows().FirstValue(), "DM_Supervisors");

  // A later switch to the failed name is a full switch, not taken as "already current".
  EXPECT_TRUE(s.ConnectLibrary("LIB2"));
  EXPECT_EQ(s.CurrentLibraryName(), "Lib2");
}

TEST_F(LibrarySwitchTest, PassthroughThatCannotBeMadeFailsTheFirstSwitch) {
  Session& s = h.Start();
  // The library itself can be reached, but the object that runs SQL on it cannot be created.
  h.sim->GetFaults().PcdSqlNotCreated = true;
  EXPECT_FALSE(s.ConnectLibrary("LIB1"));
  const auto lines = h.LogLines();
  EXPECT_THAT(lines, Contains("Error: (2024-01-05 10:00:00 AM) Unable to set SQL object - cannot "
                              "start Stockade for rUDEZ"));
  EXPECT_THAT(lines, Contains("Error: (2024-01-05 10:00:00 AM) An unknown error occurred during "
                              "this task! It was generated by ConnectLibrary"));
  // Both objects are gone after the failure, so the session does not keep a library it has no
  // passthrough for.
  EXPECT_FALSE(s.Dm.LibObject);
  EXPECT_FALSE(s.Dm.pSQL);
}

TEST(LibrarySwitchEngine, EngineCodeNamesAndFallback) {
  struct Case {
    // The engine code the library reports. A 0 makes the switch read the code from
    // REMOTE_LIBRARIES instead.
    std::int32_t vendor;
    std::int32_t remote_engine;  // DATABASE_ENGINE in REMOTE_LIBRARIES
    std::int32_t engine;
    std::string name;
  };
  // In the third case the library reports 0, the table holds 3, and the engine becomes 3 under the
  // name MSSQL, the same name as code 1. In the last case the table gives 0 as well, so the name
  // is the unknown marker and there is no join operator.
  const Case cases[] = {
      {6, 6, 6, "Sybase"},
      {1, 1, 1, "MSSQL"},
      {0, 3, 3, "MSSQL"},
      {0, 0, 0, "*Unknown*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendor);
    testsupport::SessionHarness h;
    dmsim::LibraryConfig config;
    config.Name = "LIB1";
    config.EngineCode = c.vendor;
    h.fx.AddLibrary(config).Group(20, "G", 0).Person(1001, "ADMIN", 20);
    Session& s = h.Start();
    // Changed between Start and StartFusion, so the first switch already reads the new value.
    h.fx.Library("LIB1").Exec("UPDATE DOCSADM.REMOTE_LIBRARIES SET DATABASE_ENGINE = " +
                              std::to_string(c.remote_engine));
    ASSERT_TRUE(s.Fusion.StartFusion());
    EXPECT_EQ(s.Library.DatabaseEngine, c.engine);
    EXPECT_EQ(s.Library.DatabaseEngineName, c.name);
    EXPECT_EQ(s.Library.OuterJoinOperator, c.engine == 0 ? "" : " =* ");
    const auto lines = h.LogLines();
    const std::string fallback =
        "SELECT DATABASE_ENGINE FROM DOCSADM.REMOTE_LIBRARIES WHERE LIBRARY_NAME = 'LIB1'";
    if (c.vendor == 0) {
      EXPECT_THAT(lines, Contains("SQL Database_Engine value is " + std::to_string(c.engine)));
      EXPECT_THAT(h.factory->Executed, Contains(fallback));
    } else {
      // With a code other than 0 the table is not asked, so the extra statement must not appear.
      EXPECT_THAT(h.factory->Executed, Not(Contains(fallback)));
    }
  }
}

}  // namespace
}  // namespace stockade
