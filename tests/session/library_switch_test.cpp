#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session/session_harness.h"

namespace stockade {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

const std::string kSep(70, '-');

// Lines between two lines of a log (exclusive), from the first occurrence of `from`.
std::vector<std::string> Between(const std::vector<std::string>& lines, const std::string& from,
                                 const std::string& to) {
  auto begin = std::find(lines.begin(), lines.end(), from);
  if (begin == lines.end()) return {};
  auto end = std::find(begin, lines.end(), to);
  return {begin + 1, end};
}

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
    lib2.Name = "Lib2";
    lib2.Owner = "LIB2OWNER";
    lib2.ProductVersion = "10.50.6000.34";
    lib2.CompatibilityLevel = 100;
    h.fx.AddLibrary(lib2).Group(30, "USERS", 0).Person(1001, "ADMIN", 30).Security(0, 0, 63);
  }

  testsupport::SessionHarness h;
};

TEST_F(LibrarySwitchTest, FirstSwitchLearnsTheFactsAndRepairsThreeRows) {
  Session& s = h.StartFusion();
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
  EXPECT_EQ(lib.BypassColumn, "BYPASS_WALLS");
  EXPECT_EQ(lib.IncludeColumn, "***NONE***");
  EXPECT_EQ(lib.DatabaseVersion, "15.0.2000.5");
  EXPECT_EQ(lib.CompatibilityLevel, "150");
  EXPECT_EQ(s.Window.LabelTarnStatus, "Stockade Installed ");
  EXPECT_TRUE(s.Window.MNStockadeAddFileParts_Enabled);
  EXPECT_TRUE(s.Window.MNStockadeProxy_Visible);
  EXPECT_FALSE(s.Window.MNStockadeClearance_Visible);
  EXPECT_FALSE(s.Window.MNStockadeConvertVeldrun_Visible);
  std::vector<std::string> validation;
  for (const auto& entry : s.Facts.ValidationTables) {
    validation.push_back(entry.Library + "/" + entry.TableName + "/" + entry.SystemId);
  }
  EXPECT_THAT(validation, ElementsAre("LIB1/APPS/409", "LIB1/CLIENT/406", "LIB1/DOCUMENTTYPES/408",
                                      "LIB1/MATTER/407"));

  // The primary group is raised for the next start; this process keeps the value it read.
  EXPECT_EQ(lib.PrimaryGroupUnivAccess, 127);
  EXPECT_THAT(h.Query("LIB1", "SELECT UNIV_ACCESS FROM DOCSADM.GROUPS WHERE SYSTEM_ID = 20"),
              ElementsAre("255"));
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
  EXPECT_EQ(s.Facts.Cell(1, cell::kSecReason99), "-1");
  EXPECT_EQ(s.Facts.Cell(1, cell::kPublicSecurityRow), "0");
  EXPECT_THAT(h.LogLines(), Contains("Stockade Setting is -1 in library LIB1"));
  EXPECT_THAT(h.LogLines(), Contains("Bypass column is: BYPASS_WALLS"));
}

TEST_F(LibrarySwitchTest, LaterSwitchesTakeTheFactsFromTheCache) {
  Session& s = h.StartFusion();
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
  h.fx.Library("LIB1").Exec("UPDATE DOCSADM.GROUPS SET UNIV_ACCESS = 127 WHERE SYSTEM_ID = 20");
  h.Mark();
  ASSERT_TRUE(s.ConnectLibrary("LIB1"));
  const auto lines = h.LinesSinceMark();
  EXPECT_THAT(Executing(lines), IsEmpty());
  EXPECT_EQ(lines.back(), kSep);
  EXPECT_EQ(lines.at(lines.size() - 2), "Connected to MSSQL Library Object LIB1 at 10:00:00");
  EXPECT_EQ(s.Library.SQLOwner, "DOCSADM");
  EXPECT_EQ(s.Library.DatabaseVersion, "15.0.2000.5");
  EXPECT_EQ(s.Library.BypassColumn, "BYPASS_WALLS");
  EXPECT_TRUE(s.Window.MNStockadeProxy_Visible);
  EXPECT_THAT(h.Query("LIB1", "SELECT COUNT(*) FROM DOCSADM.SEC_REASON"), ElementsAre("0"));
  EXPECT_EQ(h.ui.Messages.size(), 1u);
  // Each library's validation tables were appended once, at its first visit.
  ASSERT_EQ(s.Facts.ValidationTables.size(), 8u);
  EXPECT_EQ(s.Facts.ValidationTables[4].Library, "Lib2");
  EXPECT_THAT(h.sim->Events().Activations, ElementsAre("LIB1", "Lib2", "LIB1"));

  // The same library again costs nothing at all.
  h.Mark();
  EXPECT_TRUE(s.ConnectLibrary("lib1"));
  EXPECT_THAT(h.LinesSinceMark(), IsEmpty());
}

TEST_F(LibrarySwitchTest, LibraryMenuCheckFollowsTheCurrentLibrary) {
  Session& s = h.Start();
  s.Window.MNLibList = {{"LIB1", false}, {"Lib2", false}};
  ASSERT_TRUE(s.Fusion.StartFusion());
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  EXPECT_FALSE(s.Window.MNLibList[0].Checked);
  EXPECT_TRUE(s.Window.MNLibList[1].Checked);
}

TEST_F(LibrarySwitchTest, OwnerComesFromTheFormerLibrarysRemoteLibraries) {
  Session& s = h.Start();
  auto& lib1 = h.fx.Library("LIB1");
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
  other.fx.Library("LIB1").Exec("DELETE FROM DOCSADM.REMOTE_LIBRARIES WHERE LIBRARY_NAME = 'LIB3'");
  ASSERT_TRUE(s2.Fusion.StartFusion());
  ASSERT_TRUE(s2.ConnectLibrary("LIB3"));
  EXPECT_THAT(other.LogLines(),
              Contains("Error: (2024-01-05 10:00:00 AM) The library you are attempting to connect "
                       "to (LIB3) is not properly configured in the REMOTE_LIBRARIES table in your "
                       "current library (LIB1)"));
  EXPECT_EQ(s2.Library.SQLOwner, "DOCSADM");
}

TEST_F(LibrarySwitchTest, UnknownLibraryLeavesTheFormerLibraryCurrent) {
  Session& s = h.StartFusion();
  const CurrentLibraryState before = s.Library;
  h.Mark();

  EXPECT_FALSE(s.ConnectLibrary("nosuch"));

  const auto lines = h.LinesSinceMark();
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
  ASSERT_TRUE(s.RunSQL("SELECT GROUP_ID FROM [OWNER].GROUPS WHERE SYSTEM_ID = 20"));
  EXPECT_EQ(s.Sql.FirstValue(), "DM_Supervisors");
}

TEST_F(LibrarySwitchTest, UnknownLibraryBeforeAnyLibraryIsCurrent) {
  Session& s = h.Start();
  EXPECT_FALSE(s.ConnectLibrary("NOSUCH"));
  const auto lines = h.LogLines();
  const auto unable = std::find(lines.begin(), lines.end(),
                                "Error: (2024-01-05 10:00:00 AM) Unable to set LIB object.");
  ASSERT_NE(unable, lines.end());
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
  for (const auto& line : lines) EXPECT_EQ(line.find("Unable to connect"), std::string::npos);
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
  EXPECT_EQ(s.Library.SQLOwner, "DOCSADM");

  h.sim->GetFaults().LibrariesWithoutUserName.clear();
  EXPECT_TRUE(s.ConnectLibrary("LIB2"));
  EXPECT_EQ(s.CurrentLibraryName(), "Lib2");
}

TEST_F(LibrarySwitchTest, FailingDmCallDuringTheFactsPutsTheFormerLibraryBack) {
  Session& s = h.StartFusion();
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
  ASSERT_TRUE(s.RunSQL("SELECT GROUP_ID FROM [OWNER].GROUPS WHERE SYSTEM_ID = 20"));
  EXPECT_EQ(s.Sql.FirstValue(), "DM_Supervisors");

  // A later switch to the failed name is a full switch, not taken as "already current".
  EXPECT_TRUE(s.ConnectLibrary("LIB2"));
  EXPECT_EQ(s.CurrentLibraryName(), "Lib2");
}

TEST_F(LibrarySwitchTest, PassthroughThatCannotBeMadeFailsTheFirstSwitch) {
  Session& s = h.Start();
  h.sim->GetFaults().PcdSqlNotCreated = true;
  EXPECT_FALSE(s.ConnectLibrary("LIB1"));
  const auto lines = h.LogLines();
  EXPECT_THAT(lines, Contains("Error: (2024-01-05 10:00:00 AM) Unable to set SQL object - cannot "
                              "start Stockade for rUDEZ"));
  EXPECT_THAT(lines, Contains("Error: (2024-01-05 10:00:00 AM) An unknown error occurred during "
                              "this task! It was generated by ConnectLibrary"));
  EXPECT_FALSE(s.Dm.LibObject);
  EXPECT_FALSE(s.Dm.pSQL);
}

TEST(LibrarySwitchEngine, EngineCodeNamesAndFallback) {
  struct Case {
    std::int32_t vendor;
    std::int32_t remote_engine;  // DATABASE_ENGINE in REMOTE_LIBRARIES
    std::int32_t engine;
    std::string name;
  };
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
    h.fx.Library("LIB1").Exec("UPDATE DOCSADM.REMOTE_LIBRARIES SET DATABASE_ENGINE = " +
                              std::to_string(c.remote_engine));
    ASSERT_TRUE(s.Fusion.StartFusion());
    EXPECT_EQ(s.Library.DatabaseEngine, c.engine);
    EXPECT_EQ(s.Library.DatabaseEngineName, c.name);
    EXPECT_EQ(s.Library.OuterJoinOperator, c.engine == 0 ? "" : " =* ");
    const auto lines = h.LogLines();
    if (c.vendor == 0) {
      EXPECT_THAT(lines, Contains("SQL Database_Engine value is " + std::to_string(c.engine)));
    }
  }
}

}  // namespace
}  // namespace stockade
