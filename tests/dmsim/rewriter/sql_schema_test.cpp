// Installation statements: CREATE TABLE with the server's types, the index forms, guarded and
// plain drops, ALTER TABLE ... ADD, GRANT, triggers, the catalogue views and functions, and the
// SYSTEMKEY counter.

#include <gtest/gtest.h>

#include "dmsim/rewriter/sql_rewriter.h"
#include "dmsim/sql_fixture.h"

namespace dmsim_test {
namespace {

// The mask 0xf keeps the low four bits of sysstat, where 3 stands for a user table; the trigger
// drop below tests for 8. For a missing object object_id gives NULL, the comparison matches
// nothing and the count is 0.
const char* kTableExists =
    "select count(*) from sysobjects where id = object_id('DOCSADM.NEEDS_SECURING') and sysstat "
    "& 0xf = 3 ";

// The letter case and the line breaks inside the statement are part of the test, since the
// rewriter must recognise the guard in this very layout. The owner is added here, so callers pass
// the bare table name.
std::string GuardedTableDrop(const std::string& table) {
  return "if exists \r\n(select * from sysobjects \r\nwhere id = object_id('DOCSADM." + table +
         "') \r\nand sysstat & 0xf = 3) \r\ndrop table DOCSADM." + table;
}

// Unlike the table version, this uses the name exactly as given, so the caller decides on owner
// and letter case. That lets a test drop a trigger by a spelling other than the one it was created
// with.
std::string GuardedTriggerDrop(const std::string& trigger) {
  return "if exists (select * from sysobjects \r\nwhere id = object_id('" + trigger +
         "') \r\nand sysstat & 0xf = 8) \r\ndrop trigger " + trigger;
}

// Returns the text of a query, to be passed to Scalar. The join on ID links a column to its table,
// and type 'U' limits the match to user tables. Both names go in without an owner.
std::string ColumnCount(const std::string& table, const std::string& column) {
  return "SELECT COUNT(*) FROM SYSCOLUMNS A, SYSOBJECTS B WHERE B.ID = A.ID AND B.TYPE = 'U' AND "
         "B.NAME = '" +
         table + "' AND A.NAME = '" + column + "'";
}

// The start of the profile trigger as the installation sends it.
const char* kProfileTrigger =
    "CREATE TRIGGER DOCSADM.PROFILE_NEEDS_SECURING ON DOCSADM.PROFILE \r\n"
    "FOR INSERT, UPDATE AS \r\n"
    "\r\n"
    "/* Declare Variables */\r\n"
    "DECLARE @SID INT\r\n"
    "DECLARE @TBNAME VARCHAR(32)\r\n"
    "SET @TBNAME = 'DOCSADM.PROFILE'\r\n"
    "SET NOCOUNT ON\r\n"
    "BEGIN TRANSACTION \r\n"
    "DELETE FROM DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = @TBNAME AND SID = @SID\r\n"
    "COMMIT TRANSACTION \r\n";

// Starts from one PROFILE table with four columns and one row. The catalogue test counts those
// columns, and the trigger test updates that row.
class SqlSchemaTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    Native(
        "CREATE TABLE DOCSADM.PROFILE (SYSTEM_ID INT, DOCNUMBER INT, STATUS INT, MATTER INT);"
        "INSERT INTO DOCSADM.PROFILE VALUES (5101, 101, 0, 3001);");
  }
};

TEST_F(SqlSchemaTest, QueueTableIsInstalledAndRemovedWithTheInstallationsStatements) {
  // 6 statements of set-up, in their order; the guarded drop finds nothing the first time.
  for (const std::string& statement :
       {GuardedTableDrop("NEEDS_SECURING"), NeedsSecuringCreate(),
        std::string("GRANT SELECT, INSERT, UPDATE, DELETE ON DOCSADM.NEEDS_SECURING TO "
                    "DOCS_USERS\r\n"),
        std::string("GRANT SELECT, INSERT, UPDATE, DELETE ON DOCSADM.NEEDS_SECURING TO DOCSUSER"),
        std::string("CREATE INDEX NEEDS_SECURING_INDEX ON DOCSADM.NEEDS_SECURING\r\n(TABLE_NAME, "
                    "SID)"),
        std::string("CREATE INDEX NEEDS_SECURING_INDEX_2 ON DOCSADM.NEEDS_SECURING\r\n"
                    "(RETRY_COUNT, LOCKED_BY)")}) {
    // None of these statements may look like a query or report changed rows, including the guarded
    // drop, whose guard contains a SELECT.
    const dmsim::SqlOutcome outcome = Run(statement);
    EXPECT_FALSE(outcome.HasResult);
    EXPECT_EQ(outcome.RowsAffected, 0);
  }
  EXPECT_EQ(Scalar(kTableExists), "1");
  EXPECT_EQ(Query("SELECT name FROM sys.indexes WHERE object_id = "
                  "OBJECT_ID('DOCSADM.NEEDS_SECURING') ORDER BY name"),
            (Rows{{"NEEDS_SECURING_INDEX"}, {"NEEDS_SECURING_INDEX_2"}}));
  // Columns in creation order, character columns under the server's collation.
  EXPECT_EQ(Query("SELECT A.NAME FROM SYSCOLUMNS A WHERE A.ID = OBJECT_ID('NEEDS_SECURING') "
                  "ORDER BY A.COLID"),
            (Rows{{"TABLE_NAME"},
                  {"LOCKED_BY"},
                  {"SID"},
                  {"RETRY_COUNT"},
                  {"STATUS"},
                  {"DOCSTATUS"},
                  {"LOCK_TIME"},
                  {"LAST_UPDATE"}}));
  // Stored in lower case and looked up in upper case: a match shows that the rewritten CREATE
  // TABLE gave the VARCHAR column the collation.
  Run("INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID) VALUES ('docsadm.profile', 101)");
  EXPECT_EQ(Scalar("SELECT SID FROM DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = 'DOCSADM.PROFILE'"),
            "101");

  // Creating the table again without the guarded drop is refused with the server's error for an
  // existing object.
  EXPECT_EQ(Db().Execute(NeedsSecuringCreate()).ErrNumber, 2714);

  Run(GuardedTableDrop("NEEDS_SECURING"));
  EXPECT_EQ(Scalar(kTableExists), "0");
  // Dropping the table has to take both indexes with it, or a later installation could not create
  // them again.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sys.indexes WHERE NAME LIKE 'NEEDS_SECURING%'"), "0");
}

// The index and table names are what the catalogue is expected to show afterwards; they are stated
// separately so that the check does not depend on parsing the statement.
struct IndexCase {
  const char* name;
  const char* statement;
  const char* index;
  const char* table;
};

// A failing case names itself rather than dumping its bytes.
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class SqlIndexCases : public SqlSchemaTest, public ::testing::WithParamInterface<IndexCase> {
 protected:
  // Adds two tables to the PROFILE table of the base fixture, which the guarded case needs.
  void SetUp() override {
    SqlSchemaTest::SetUp();
    Run("CREATE TABLE DOCSADM.TARN_SETTINGS \r\n(MASTER_KEY VARCHAR(64) NULL,\r\nSECTION_KEY "
        "VARCHAR(64) NULL,\r\nSUB_KEY VARCHAR(64) NULL) ");
    Run("CREATE TABLE DOCSADM.TARN_PROXY \r\n(PROXY_SOURCE INT NULL,\r\nPROXY_TARGET INT NULL) ");
  }
};

TEST_P(SqlIndexCases, CreateTheIndexOnTheOwnersTable) {
  Run(GetParam().statement);
  // Matching on both the index name and the table's id catches an index created on the wrong
  // table.
  EXPECT_EQ(
      Scalar(std::string("SELECT COUNT(*) FROM sys.indexes WHERE NAME = '") + GetParam().index +
             "' AND object_id = OBJECT_ID('DOCSADM." + GetParam().table + "')"),
      "1");
  // The statement can be sent again: the guarded form creates nothing the second time, the
  // others are refused as the server refuses them.
  const dmsim::SqlOutcome again = Db().Execute(GetParam().statement);
  // The kind of statement is told by its first characters, in this exact letter case, so a new
  // guarded case must begin with "IF NOT EXISTS" or it will be expected to fail with 1913.
  if (std::string(GetParam().statement).rfind("IF NOT EXISTS", 0) == 0) {
    EXPECT_TRUE(again.Ok()) << again.ErrDescription;
  } else {
    EXPECT_EQ(again.ErrNumber, 1913);
  }
}

// The first three cases differ in what stands between the table name and the column list: a blank,
// a line break or nothing. The second also puts NEEDS_SECURING_INDEX on TARN_SETTINGS, so the
// table must come from the ON clause and not from the index name.
INSTANTIATE_TEST_SUITE_P(
    Index, SqlIndexCases,
    ::testing::Values(
        IndexCase{"blank_before_list",
                  "CREATE INDEX TARN_SETTINGS_INDEX ON DOCSADM.TARN_SETTINGS (MASTER_KEY, "
                  "SECTION_KEY, SUB_KEY)\r\n",
                  "TARN_SETTINGS_INDEX", "TARN_SETTINGS"},
        IndexCase{"line_break_before_list",
                  "CREATE INDEX NEEDS_SECURING_INDEX ON DOCSADM.TARN_SETTINGS\r\n(SUB_KEY)",
                  "NEEDS_SECURING_INDEX", "TARN_SETTINGS"},
        IndexCase{"nothing_before_list",
                  "CREATE INDEX TARN_PROXY_INDEX ON DOCSADM.TARN_PROXY(PROXY_SOURCE, "
                  "PROXY_TARGET)",
                  "TARN_PROXY_INDEX", "TARN_PROXY"},
        IndexCase{"guarded_block",
                  "IF NOT EXISTS (SELECT * FROM sys.indexes WHERE NAME = "
                  "'PROFILE_NUMBER_MATTER_INDEX' AND object_id = OBJECT_ID('DOCSADM.PROFILE')) "
                  "\r\nBEGIN\r\nCREATE INDEX PROFILE_NUMBER_MATTER_INDEX ON DOCSADM.PROFILE "
                  "(DOCNUMBER, MATTER)\r\nEND",
                  "PROFILE_NUMBER_MATTER_INDEX", "PROFILE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqlSchemaTest, IndexOnAnotherOwnersTableIsAnInvalidObject) {
  // PROFILE does exist under DOCSADM, so the refusal comes from the owner alone: a foreign owner
  // must not be quietly replaced by the library's own.
  const dmsim::SqlOutcome outcome = Db().Execute("CREATE INDEX X ON dbo.PROFILE (DOCNUMBER)");
  EXPECT_EQ(outcome.ErrNumber, 208);
  EXPECT_EQ(outcome.ErrDescription,
            "[Microsoft][ODBC SQL Server Driver][SQL Server]Invalid object name 'dbo.PROFILE'.");
}

TEST_F(SqlSchemaTest, AlterTableAddsColumnsUnderTheCollation) {
  Run("CREATE TABLE DOCSADM.STOCKADE_LINK \r\n(PERSONORGROUP INT NULL,\r\nTHING INT NULL) ");
  // Checked before the change, so the count of 1 afterwards can only come from the ALTER TABLE.
  EXPECT_EQ(Scalar(ColumnCount("STOCKADE_LINK", "LINK_TABLE_NAME")), "0");
  Run("ALTER TABLE DOCSADM.STOCKADE_LINK ADD LINK_THING INT");
  Run("ALTER TABLE DOCSADM.STOCKADE_LINK ADD LINK_TABLE_NAME VARCHAR(32)");
  // SQLite adds one column per ALTER TABLE, while the server's form takes a list, so this single
  // statement needs more than one native step.
  Run("ALTER TABLE DOCSADM.STOCKADE_LINK ADD LAST_UPDATE DATETIME NULL, DESCRIPTION VARCHAR(128) "
      "NULL");
  EXPECT_EQ(Scalar(ColumnCount("STOCKADE_LINK", "LINK_TABLE_NAME")), "1");
  EXPECT_EQ(Scalar(ColumnCount("stockade_link", "description")), "1");
  Run("INSERT INTO DOCSADM.STOCKADE_LINK (THING, LINK_TABLE_NAME) VALUES (3001, 'DOCSADM.MATTER')");
  // The lookup differs from the stored value in case and trailing blanks, so it succeeds only if
  // the added column received the collation as well.
  EXPECT_EQ(Scalar("SELECT THING FROM DOCSADM.STOCKADE_LINK WHERE LINK_TABLE_NAME = "
                   "'docsadm.matter  '"),
            "3001");
  EXPECT_EQ(Db().Execute("ALTER TABLE DOCSADM.STOCKADE_LINK ADD LINK_THING INT").ErrNumber, 2705);
}

TEST_F(SqlSchemaTest, PlainDropsRemoveTablesAndRefuseMissingOnes) {
  Run("CREATE TABLE DOCSADM.TARN_SETTINGS (INT_VAL INT NULL) ");
  Run("drop table DOCSADM.TARN_SETTINGS");
  EXPECT_EQ(Scalar("select count(*) from sysobjects where id = object_id('DOCSADM.TARN_SETTINGS')"),
            "0");
  // Without a guard a missing table is an error, in contrast to GuardedTableDrop, which passes
  // silently.
  const dmsim::SqlOutcome again = Db().Execute("drop table DOCSADM.TARN_SETTINGS");
  EXPECT_EQ(again.ErrNumber, 3701);
  EXPECT_EQ(again.ErrDescription,
            "[Microsoft][ODBC SQL Server Driver][SQL Server]Cannot drop the table "
            "'DOCSADM.TARN_SETTINGS', because it does not exist or you do not have permission.");
}

TEST_F(SqlSchemaTest, TriggersAreStoredListedAndDropped) {
  Run(NeedsSecuringCreate());
  Run(kProfileTrigger);
  // The id lookup has to find the trigger by its bare name, in another letter case and with its
  // owner.
  for (const char* name :
       {"PROFILE_NEEDS_SECURING", "PROFILE_Needs_Securing", "DOCSADM.PROFILE_NEEDS_SECURING"}) {
    EXPECT_EQ(Scalar(std::string("select Count(*) from sysobjects where id = object_id('") + name +
                     "') and sysstat & 0xf = 8"),
              "1")
        << name;
  }
  // A trigger is no table.
  EXPECT_EQ(Scalar("select count(*) from sysobjects where id = "
                   "object_id('DOCSADM.PROFILE_NEEDS_SECURING') and sysstat & 0xf = 3"),
            "0");

  // The owner is given here and left out in later calls; both forms must find the same table. The
  // name and table name come back without it.
  const auto triggers = Db().TriggersOn("DOCSADM.PROFILE");
  ASSERT_EQ(triggers.size(), 1u);
  EXPECT_EQ(triggers[0].Name, "PROFILE_NEEDS_SECURING");
  EXPECT_EQ(triggers[0].TableName, "PROFILE");
  EXPECT_EQ(triggers[0].Events, "INSERT, UPDATE");
  // The text before the body is 88 characters long: 67 for the first line with its line break and
  // 21 for "FOR INSERT, UPDATE AS". The body therefore starts directly after AS and keeps the
  // blank and line breaks that follow, character for character.
  EXPECT_EQ(triggers[0].Body, std::string(kProfileTrigger).substr(88));
  EXPECT_EQ(triggers[0].Body.rfind(" \r\n\r\n/* Declare Variables */\r\n", 0), 0u);

  // Another process sees it.
  dmsim::LibraryDb other(MakeLibraryConfig(File()), &m_clock);
  EXPECT_EQ(other.TriggersOn("profile").size(), 1u);

  // Writes to the table still run with a stored trigger.
  EXPECT_EQ(Run("UPDATE DOCSADM.PROFILE SET STATUS = 3 WHERE DOCNUMBER = 101").RowsAffected, 1);

  EXPECT_EQ(Db().Execute(kProfileTrigger).ErrNumber, 2714);
  Run(GuardedTriggerDrop("PROFILE_Needs_Securing"));
  // The drop ran on the first connection, and the second must see it at once, so trigger lists may
  // not be cached per connection.
  EXPECT_TRUE(other.TriggersOn("PROFILE").empty());
  Run(GuardedTriggerDrop("PROFILE_Needs_Securing"));  // nothing left to drop: no error
  const dmsim::SqlOutcome missing = Db().Execute("drop trigger PROFILE_NEEDS_SECURING");
  EXPECT_EQ(missing.ErrNumber, 3701);
}

TEST_F(SqlSchemaTest, PlainTriggerDropAndTableDropRemoveTriggers) {
  Run(NeedsSecuringCreate());
  Run(kProfileTrigger);
  Run("drop trigger DOCSADM.PROFILE_Needs_Securing");
  EXPECT_TRUE(Db().TriggersOn("PROFILE").empty());

  // Creating the trigger again also proves that the drop above was complete, since an existing one
  // would be refused with 2714.
  Run(kProfileTrigger);
  Run("drop table DOCSADM.PROFILE");
  EXPECT_TRUE(Db().TriggersOn("PROFILE").empty());
  EXPECT_EQ(Scalar("select count(*) from sysobjects where name = 'profile_needs_securing'"), "0");
}

TEST_F(SqlSchemaTest, TriggerOnAMissingTableIsRefused) {
  const dmsim::SqlOutcome outcome = Db().Execute(
      "CREATE TRIGGER DOCSADM.PD_FILE_PART_NEEDS_SECURING ON DOCSADM.PD_FILE_PART "
      "\r\nFOR INSERT, UPDATE AS \r\nSET NOCOUNT ON\r\n");
  EXPECT_EQ(outcome.ErrNumber, 8197);
  // The refusal must come before anything is stored, or the trigger would be listed without a
  // table.
  EXPECT_EQ(Scalar("select count(*) from sysobjects where type = 'TR'"), "0");
}

TEST_F(SqlSchemaTest, CatalogueIdsAgreeAndFollowTheLibrary) {
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM SYSOBJECTS WHERE ID = OBJECT_ID('docsadm.profile') AND "
                   "NAME = 'PROFILE' AND TYPE = 'U'"),
            "1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM SYSCOLUMNS A, SYSOBJECTS B WHERE B.ID = A.ID AND "
                   "B.NAME = 'PROFILE'"),
            "4");
  // A difference of 0 shows that both spellings give the same id and that both were found, since a
  // NULL on either side would make the result NULL. The next check does the same with the database
  // name in front.
  EXPECT_EQ(Scalar("SELECT object_id('[DOCSADM].[PROFILE]') - object_id('PROFILE')"), "0");
  EXPECT_EQ(Scalar("SELECT object_id('LIB1DB.DOCSADM.PROFILE') - object_id('PROFILE')"), "0");
  // Another owner, an unknown table, another database and an empty name all have to give NULL, not
  // an error.
  for (const char* missing : {"dbo.PROFILE", "DOCSADM.NOPE", "OTHERDB.DOCSADM.PROFILE", ""}) {
    EXPECT_EQ(Scalar(std::string("SELECT object_id('") + missing + "')"), kNull) << missing;
  }
  // The library's own bookkeeping is no object of the server.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sysobjects WHERE name LIKE 'DMSIM%'"), "0");

  // A table made by another process shows at once.
  dmsim::LibraryDb other(MakeLibraryConfig(File()), &m_clock);
  ASSERT_TRUE(other.Execute("CREATE TABLE DOCSADM.TARN_PROXY (PROXY_SOURCE INT NULL)").Ok());
  // Reads through the first connection what the second has just created, so the catalogue views
  // must follow the file and not a list taken when the connection was opened.
  EXPECT_EQ(Scalar(ColumnCount("TARN_PROXY", "PROXY_SOURCE")), "1");
}

TEST_F(SqlSchemaTest, ServerFactsComeFromTheConfig) {
  EXPECT_EQ(Scalar("select serverproperty('ProductVersion')"), "15.0.2000.5");
  // The database name is compared without regard to case; LIB1DB further down finds the same
  // entry.
  EXPECT_EQ(Scalar("SELECT compatibility_level FROM sys.databases WHERE name = 'lib1db'"), "150");
  EXPECT_EQ(Scalar("SELECT SESSION_USER"), "DOCSADM");

  dmsim::LibraryConfig config = MakeLibraryConfig(m_dir / "lib2.sqlite");
  // Only login, version and level are changed. The database name stays LIB1DB although the file is
  // lib2.sqlite, which is why the last query still finds it.
  config.Login = "jdoe";
  config.ProductVersion = "10.50.6000.34";
  config.CompatibilityLevel = 100;
  dmsim::LibraryDb old_server(config, &m_clock, dmsim::LibraryFile::Create);
  EXPECT_EQ(RowsOf(old_server.Execute("SELECT SESSION_USER")), (Rows{{"jdoe"}}));
  EXPECT_EQ(RowsOf(old_server.Execute("select serverproperty('ProductVersion')")),
            (Rows{{"10.50.6000.34"}}));
  EXPECT_EQ(RowsOf(old_server.Execute(
                "SELECT compatibility_level FROM sys.databases WHERE name = 'LIB1DB'")),
            (Rows{{"100"}}));
}

// The counter belongs to the library file, not to the connection: two connections taking turns
// must get 100001 to 100004 without a repeat or a gap.
TEST_F(SqlSchemaTest, NextKeyCountsAcrossConnections) {
  // Without a counter table the counter starts at 100000.
  EXPECT_EQ(Db().NextKey(), 100001);
  EXPECT_EQ(Db().NextKey(), 100002);
  dmsim::LibraryDb other(MakeLibraryConfig(File()), &m_clock);
  EXPECT_EQ(other.NextKey(), 100003);
  EXPECT_EQ(Db().NextKey(), 100004);

  dmsim::LibraryDb seeded(MakeLibraryConfig(m_dir / "seeded.sqlite"), &m_clock,
                          dmsim::LibraryFile::Create);
  ASSERT_TRUE(seeded
                  .ExecuteNative("CREATE TABLE DOCSADM.SYSTEMKEY (LASTKEY INTEGER);"
                                 "INSERT INTO DOCSADM.SYSTEMKEY VALUES (5000);")
                  .Ok());
  // LASTKEY holds the last key given out, so a stored 5000 yields 5001, and the new value is
  // written back, as the next check shows.
  EXPECT_EQ(seeded.NextKey(), 5001);
  EXPECT_EQ(RowsOf(seeded.Execute("SELECT LASTKEY FROM DOCSADM.SYSTEMKEY")), (Rows{{"5001"}}));
}

TEST_F(SqlSchemaTest, NativeScriptsCreateTheirObjectsInTheLibrary) {
  // The names carry no owner, yet the objects must end up in the library's own file. The second
  // connection proves it by finding both table and index there.
  Native(
      "CREATE TABLE FOLDER (DOCNUMBER INT, PATH VARCHAR(255) COLLATE SQLSERVER_CI);"
      "CREATE INDEX FOLDER_INDEX ON FOLDER (DOCNUMBER);"
      "INSERT INTO FOLDER VALUES (7, 'DMFOLDERS\\A');");
  dmsim::LibraryDb other(MakeLibraryConfig(File()), &m_clock);
  EXPECT_EQ(RowsOf(other.Execute("SELECT DOCNUMBER FROM DOCSADM.FOLDER WHERE PATH LIKE "
                                 "'dmfolders%'")),
            (Rows{{"7"}}));
  EXPECT_EQ(RowsOf(other.Execute("SELECT COUNT(*) FROM sys.indexes WHERE name = 'FOLDER_INDEX'")),
            (Rows{{"1"}}));
  // A failing script leaves nothing behind.
  EXPECT_FALSE(Db().ExecuteNative("INSERT INTO DOCSADM.FOLDER VALUES (8, 'x'); INSERT INTO "
                                  "DOCSADM.NOPE VALUES (1);")
                   .Ok());
  // The first INSERT of the failing script is valid by itself, so a count still at 1 shows that it
  // was undone when the second one failed.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.FOLDER"), "1");
}

}  // namespace
}  // namespace dmsim_test
