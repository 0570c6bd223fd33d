/*
 * Pins the exact text of the SQL that installs and removes the program's tables: drop, create,
 * index and grant statements, and those that register a table in DOCSTABLE and DOCSCOLUMN. No
 * session or database takes part; the builders are called directly and their text is compared
 * character by character, so blanks, letter case and line ends count. The engine code chooses the
 * form: 2 and 5 give Oracle's, while 0, 3 and 6 give SQL Server's apart from one drop statement.
 * [OWNER] stays in the text as a mark that is replaced by the schema name when a statement is run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/installed_tables.h"
#include "session/text_util.h"

namespace stockade {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::int32_t kSqlServer = 3;
// The builders answer this code with the SQL Server forms; refusing an unknown engine is left to
// InstallTables.
constexpr std::int32_t kUnknown = 0;
constexpr std::int32_t kSybase = 6;

TEST(InstalledTableStatements, DropFormByEngine) {
  // The guarded form looks the table up in sysobjects first, so dropping a table that is not there
  // does nothing instead of failing.
  const std::string guarded_queue =
      "if exists \r\n(select * from sysobjects \r\nwhere id = "
      "object_id('[OWNER].NEEDS_SECURING') \r\nand sysstat & 0xf = 3) \r\ndrop table "
      "[OWNER].NEEDS_SECURING";
  struct Case {
    InstalledTable table;
    std::int32_t engine;
    std::string expected;
  };
  // TARN_SETTINGS does not follow the queue on Sybase: for code 6 it gets the plain drop, the
  // queue the guarded one. The choice therefore depends on table and engine together and cannot be
  // made from the engine alone.
  const Case cases[] = {
      {InstalledTable::NEEDS_SECURING, kSqlServer, guarded_queue},
      {InstalledTable::NEEDS_SECURING, kUnknown, guarded_queue},
      {InstalledTable::NEEDS_SECURING, kSybase, guarded_queue},
      {InstalledTable::NEEDS_SECURING, 2, "drop table [OWNER].NEEDS_SECURING"},
      {InstalledTable::TARN_PROXY, 5, "drop table [OWNER].TARN_PROXY"},
      {InstalledTable::TARN_SETTINGS, kSybase, "drop table [OWNER].TARN_SETTINGS"},
      {InstalledTable::TARN_SETTINGS, 5, "drop table [OWNER].TARN_SETTINGS"},
      {InstalledTable::TARN_SETTINGS, kSqlServer,
       "if exists \r\n(select * from sysobjects \r\nwhere id = object_id('[OWNER].TARN_SETTINGS') "
       "\r\nand sysstat & 0xf = 3) \r\ndrop table [OWNER].TARN_SETTINGS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DropTableStatement(c.table, c.engine), c.expected)
        << TableName(c.table) << " on " << c.engine;
  }
}

TEST(InstalledTableStatements, SqlServerCreateForms) {
  // The columns of these tables allow NULL, so an insert may name just some of them. TARN_SETTINGS
  // lists its columns alphabetically, one to a line, and the blank after the closing bracket is
  // part of the text.
  EXPECT_EQ(
      CreateTableStatement(InstalledTable::TARN_SETTINGS, kSqlServer),
      "CREATE TABLE [OWNER].TARN_SETTINGS \r\n(BOOLEAN_VAL VARCHAR(1) NULL,\r\n"
      "CHAR_VAL VARCHAR(1024) NULL,\r\nDATE_VAL DATETIME NULL,\r\nINT_VAL INT NULL,\r\n"
      "KEY_TYPE INT NULL,\r\nMASTER_KEY VARCHAR(64) NULL,\r\nSECTION_KEY VARCHAR(64) NULL,\r\n"
      "SUB_KEY VARCHAR(64) NULL\r\n) ");
  // The type names are in mixed case here and in capitals for the other tables. The engine does
  // not care, but this comparison does. The order, with TABLE_NAME first, is also not the one used
  // for registration, which begins with SID.
  EXPECT_EQ(CreateTableStatement(InstalledTable::NEEDS_SECURING, kSybase),
            "CREATE TABLE [OWNER].NEEDS_SECURING \r\n(TABLE_NAME Varchar(32) NULL,\r\n"
            "LOCKED_BY Varchar(32) NULL,\r\nSID Int NULL,\r\nRETRY_COUNT Int NULL,\r\n"
            "STATUS Int NULL,\r\nDOCSTATUS Int NULL,\r\nLOCK_TIME DateTime NULL,\r\n"
            "LAST_UPDATE DateTime NULL\r\n) ");
  // ORG_THING and ORG_LIBRARY share the last line, and no line break comes before the closing
  // bracket. Building the text with one common column separator would change this statement.
  EXPECT_EQ(CreateTableStatement(InstalledTable::STOCKADE_LINK, kUnknown),
            "CREATE TABLE [OWNER].STOCKADE_LINK \r\n(PERSONORGROUP INT NULL,\r\nTHING INT NULL,\r\n"
            "TABLE_NAME VARCHAR(32) NULL,\r\nACCESSRIGHTS INT NULL,\r\nLINK_THING INT NULL,\r\n"
            "LINK_TABLE_NAME VARCHAR(32) NULL,\r\nLINK_CONDITION INT NULL,\r\n"
            "DESCRIPTION VARCHAR(128) NULL,\r\nLAST_UPDATE DATETIME NULL,\r\n"
            "ORG_THING INT NULL,ORG_LIBRARY INT NULL) ");
  // Five columns, the same number that the installation registers for this table in DOCSCOLUMN.
  EXPECT_EQ(CreateTableStatement(InstalledTable::TARN_SECURITY, kSqlServer),
            "CREATE TABLE [OWNER].TARN_SECURITY \r\n(PERSONORGROUP INT NULL,\r\n"
            "ACCESSRIGHTS INT NULL,\r\nTHING INT NULL,\r\nSOURCE_TIMESTAMP DATETIME NULL,\r\n"
            "SOURCE_APP VARCHAR(32) NULL\r\n) ");
  EXPECT_EQ(CreateTableStatement(InstalledTable::TARN_PROXY, kSqlServer),
            "CREATE TABLE [OWNER].TARN_PROXY \r\n(PROXY_SOURCE INT NULL,\r\nPROXY_TARGET INT NULL,"
            "\r\nPROXY_TYPE INT NULL,\r\nACCESSRIGHTS INT NULL\r\n) ");
}

TEST(InstalledTableStatements, OracleCreateFormsForBothCodes) {
  // Two codes stand for Oracle and must give identical text, so a change made for one has to be
  // made for the other.
  for (std::int32_t engine : {2, 5}) {
    // Compared with the SQL Server form, VARCHAR becomes VARCHAR2, INT becomes NUMBER and DATETIME
    // becomes DATE, and the whole statement is on one line.
    EXPECT_EQ(CreateTableStatement(InstalledTable::TARN_SETTINGS, engine),
              "CREATE TABLE [OWNER].TARN_SETTINGS (BOOLEAN_VAL VARCHAR2(1) NULL,"
              "CHAR_VAL VARCHAR2(1024) NULL,DATE_VAL DATE NULL,INT_VAL NUMBER NULL,"
              "KEY_TYPE NUMBER NULL,MASTER_KEY VARCHAR2(64) NULL,SECTION_KEY VARCHAR2(64) NULL,"
              "SUB_KEY VARCHAR2(64) NULL) ");
    EXPECT_EQ(CreateTableStatement(InstalledTable::NEEDS_SECURING, engine),
              "CREATE TABLE [OWNER].NEEDS_SECURING (TABLE_NAME Varchar2(32) NULL,"
              "LOCKED_BY Varchar2(32) NULL,SID Number NULL,RETRY_COUNT Number NULL,"
              "STATUS Number NULL,DOCSTATUS Number NULL,LOCK_TIME Date NULL,"
              "LAST_UPDATE Date NULL) ");
    // The same eleven columns in the same order as for SQL Server, here with a uniform separator
    // up to the end.
    EXPECT_EQ(CreateTableStatement(InstalledTable::STOCKADE_LINK, engine),
              "CREATE TABLE [OWNER].STOCKADE_LINK (PERSONORGROUP Number NULL,THING Number NULL,"
              "TABLE_NAME Varchar2(32) NULL,ACCESSRIGHTS Number NULL,LINK_THING Number NULL,"
              "LINK_TABLE_NAME Varchar2(32) NULL,LINK_CONDITION Number NULL,"
              "DESCRIPTION Varchar2(128) NULL,LAST_UPDATE Date NULL,ORG_THING Number NULL,"
              "ORG_LIBRARY Number NULL) ");
    EXPECT_EQ(CreateTableStatement(InstalledTable::TARN_SECURITY, engine),
              "CREATE TABLE [OWNER].TARN_SECURITY (PERSONORGROUP Number NULL,"
              "ACCESSRIGHTS Number NULL,THING Number NULL,SOURCE_TIMESTAMP Date NULL,"
              "SOURCE_APP Varchar2(32) NULL) ");
    EXPECT_EQ(CreateTableStatement(InstalledTable::TARN_PROXY, engine),
              "CREATE TABLE [OWNER].TARN_PROXY (PROXY_SOURCE Number NULL,PROXY_TARGET Number NULL,"
              "PROXY_TYPE Number NULL,ACCESSRIGHTS Number NULL) ");
    for (InstalledTable table : kInstalledTables) {
      // No indexes are made on Oracle, so an empty list is a valid answer that callers must
      // accept.
      EXPECT_THAT(IndexStatements(table, engine), IsEmpty()) << TableName(table);
      // Two separate statements, one for each grantee, with DOCS_USERS first. For Oracle neither
      // ends in a line break, whichever table it is.
      EXPECT_THAT(GrantStatements(table, engine),
                  ElementsAre("GRANT SELECT, INSERT, UPDATE, DELETE ON [OWNER]." +
                                  TableName(table) + " TO DOCS_USERS",
                              "GRANT SELECT, INSERT, UPDATE, DELETE ON [OWNER]." +
                                  TableName(table) + " TO DOCSUSER"));
    }
  }
}

TEST(InstalledTableStatements, SqlServerGrantsAndIndexes) {
  EXPECT_THAT(GrantStatements(InstalledTable::TARN_SETTINGS, kSqlServer),
              ElementsAre("GRANT SELECT, INSERT, UPDATE, DELETE ON [OWNER].TARN_SETTINGS TO "
                          "DOCS_USERS",
                          "GRANT SELECT, INSERT, UPDATE, DELETE ON [OWNER].TARN_SETTINGS TO "
                          "DOCSUSER"));
  // For STOCKADE_LINK the first grant ends in a line break and the second does not, while the
  // TARN_SETTINGS grants above have none.
  EXPECT_THAT(GrantStatements(InstalledTable::STOCKADE_LINK, kSybase),
              ElementsAre("GRANT SELECT, INSERT, UPDATE, DELETE ON [OWNER].STOCKADE_LINK TO "
                          "DOCS_USERS\r\n",
                          "GRANT SELECT, INSERT, UPDATE, DELETE ON [OWNER].STOCKADE_LINK TO "
                          "DOCSUSER"));
  // The three columns together name one setting. With MASTER_KEY in front, the index can also
  // serve a search by master key alone.
  EXPECT_THAT(IndexStatements(InstalledTable::TARN_SETTINGS, kSqlServer),
              ElementsAre("CREATE INDEX TARN_SETTINGS_INDEX ON [OWNER].TARN_SETTINGS (MASTER_KEY, "
                          "SECTION_KEY, SUB_KEY)\r\n"));
  // SID has an index of its own because the first index starts with TABLE_NAME and so is of little
  // help when a document is looked up by number alone.
  EXPECT_THAT(IndexStatements(InstalledTable::NEEDS_SECURING, kSybase),
              ElementsAre("CREATE INDEX NEEDS_SECURING_INDEX ON [OWNER].NEEDS_SECURING\r\n"
                          "(TABLE_NAME, SID)",
                          "CREATE INDEX NEEDS_SECURING_INDEX_2 ON [OWNER].NEEDS_SECURING\r\n"
                          "(RETRY_COUNT, LOCKED_BY)",
                          "CREATE INDEX NEEDS_SECURING_INDEX_3 ON [OWNER].NEEDS_SECURING\r\n"
                          "(SID)"));
  EXPECT_THAT(IndexStatements(InstalledTable::STOCKADE_LINK, kUnknown),
              ElementsAre("CREATE INDEX STOCKADE_LINK_INDEX ON [OWNER].STOCKADE_LINK\r\n"
                          "(PERSONORGROUP, THING)"));
  // The same two columns in both orders, so that a search can start from the person or group as
  // well as from the thing.
  EXPECT_THAT(IndexStatements(InstalledTable::TARN_SECURITY, kSqlServer),
              ElementsAre("CREATE INDEX TARN_SECURITY_INDEX_01 ON "
                          "[OWNER].TARN_SECURITY(PERSONORGROUP, THING)",
                          "CREATE INDEX TARN_SECURITY_INDEX_02 ON "
                          "[OWNER].TARN_SECURITY(THING, PERSONORGROUP)"));
  // Here the bracket follows the table name directly, unlike the queue and link indexes, which put
  // a line break between them.
  EXPECT_THAT(IndexStatements(InstalledTable::TARN_PROXY, kSqlServer),
              ElementsAre("CREATE INDEX TARN_PROXY_INDEX ON [OWNER].TARN_PROXY(PROXY_SOURCE, "
                          "PROXY_TARGET)"));
}

TEST(InstalledTableRegistration, StatementsAndDescriptions) {
  // Day and month differ, so swapping them would show: 5 March gives 03-05-2024 for TARN_SETTINGS,
  // month first, and 2024-03-05 for the other table.
  const platform::host::DateTime day{2024, 3, 5};
  EXPECT_EQ(TableDescription(InstalledTable::TARN_SETTINGS, day), "TARNTOOLS created 03-05-2024");
  EXPECT_EQ(TableDescription(InstalledTable::TARN_PROXY, day), "STOCKADE created 2024-03-05");
  std::vector<std::string> removals;
  for (const std::string& statement : RemoveRegistrationStatements(InstalledTable::STOCKADE_LINK)) {
    // The registration statements go through PlainStatementText before they are compared, which
    // the create, drop, index and grant texts above do not need.
    removals.push_back(PlainStatementText(statement));
  }
  // Rows are matched by table name and not by key, so leftovers from an earlier run go too,
  // whatever keys they had. The name is in TABLE_NAME in one table and in TBNAME in the other.
  EXPECT_THAT(removals,
              ElementsAre("DELETE FROM [OWNER].DOCSTABLE WHERE TABLE_NAME = 'STOCKADE_LINK'",
                          "DELETE FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'STOCKADE_LINK'"));
  // The key comes from the caller; the builder neither fetches nor checks it.
  EXPECT_EQ(PlainStatementText(DocsTableInsertStatement(InstalledTable::NEEDS_SECURING, 100001,
                                                        "STOCKADE created 2024-03-05")),
            "INSERT INTO [OWNER].DOCSTABLE (SYSTEM_ID, TABLE_NAME, TBL_DESCRIPTION, "
            "USER_MODIFIABLE, VALIDATION_TABLE, IMPORT_INTO) VALUES(100001, 'NEEDS_SECURING', "
            "'STOCKADE created 2024-03-05', 'Y', 'N', 'N')");

  const auto& queue = RegisteredColumns(InstalledTable::NEEDS_SECURING);
  // The first registered column is SID, though the create statement begins with TABLE_NAME. Being
  // a number it has type 4 and length 0, whereas the text column CHAR_VAL is registered with type
  // 0 and its length of 1024. The two blanks after the table name belong to the expected text.
  EXPECT_EQ(PlainStatementText(
                DocsColumnInsertStatement(InstalledTable::NEEDS_SECURING, queue.front(), 100002)),
            "INSERT INTO [OWNER].DOCSCOLUMN (SYSTEM_ID, TBNAME, FTBNAME, FCOLNAME, CREATOR, "
            "PROTECTED, VISIBLEINLIST, USER_MODIFIABLE, USER_ADDED, REQUIRED, ALLUPPER, "
            "ALLOWNULLS, OBJECTTYPE, CMSKEY, KEYGROUP, COLNAME, PROMPT, CMSTYPE, COL_LENGTH) "
            "VALUES (100002, 'NEEDS_SECURING',  '', '', '[OWNER]', 'N', 'Y', 'Y', 'Y', 'N', 'N', "
            "'Y', 'EDIT', 'N', '', 'SID', 'Document Number', 4, 0)");
  std::vector<std::string> order;
  for (const auto& column : queue) order.push_back(column.ColName);
  // The order matters because keys are handed out along it, and a query sorted by SYSTEM_ID gives
  // the columns back in this order.
  EXPECT_THAT(order, ElementsAre("SID", "TABLE_NAME", "STATUS", "LOCKED_BY", "RETRY_COUNT",
                                 "DOCSTATUS", "LOCK_TIME", "LAST_UPDATE"));

  const auto& link = RegisteredColumns(InstalledTable::STOCKADE_LINK);
  // Looked up by name, so the test does not depend on where the column stands in the list.
  const auto org_library = std::find_if(
      link.begin(), link.end(), [](const auto& column) { return column.ColName == "ORG_LIBRARY"; });
  // Must be fatal, as the iterator is dereferenced next.
  ASSERT_NE(org_library, link.end());
  // A column that refers to another table fills FTBNAME and FCOLNAME and has F as its CMSKEY,
  // where SID above leaves both empty and has N.
  EXPECT_EQ(
      PlainStatementText(DocsColumnInsertStatement(InstalledTable::STOCKADE_LINK, *org_library, 7)),
      "INSERT INTO [OWNER].DOCSCOLUMN (SYSTEM_ID, TBNAME, FTBNAME, FCOLNAME, CREATOR, "
      "PROTECTED, VISIBLEINLIST, USER_MODIFIABLE, USER_ADDED, REQUIRED, ALLUPPER, "
      "ALLOWNULLS, OBJECTTYPE, CMSKEY, KEYGROUP, COLNAME, PROMPT, CMSTYPE, COL_LENGTH) "
      "VALUES (7, 'STOCKADE_LINK',  'REMOTE_LIBRARIES', 'SYSTEM_ID', '[OWNER]', 'N', 'Y', "
      "'Y', 'Y', 'N', 'N', 'Y', 'EDIT', 'F', '', 'ORG_LIBRARY', 'Org Library', 4, 0)");
}

}  // namespace
}  // namespace stockade
