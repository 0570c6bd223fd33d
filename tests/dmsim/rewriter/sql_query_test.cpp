// Reading statements: owner-qualified names, TOP, the server's collation and LIKE, result
// metadata, error texts and the forms that must be refused.

#include <gtest/gtest.h>

#include "dmsim/rewriter/sql_rewriter.h"
#include "dmsim/sql/sql_functions.h"
#include "dmsim/sql_fixture.h"

namespace dmsim_test {
namespace {

using dmsim::kSqlError;

// Gives the tests below a small library with known rows. Part of it is built by Native, in
// SQLite's own dialect, and part by Run, through the rewriter under test, so both kinds of table
// are queried.
class SqlQueryTest : public SqlFixture {
 protected:
  // Several rows are chosen for their odd values: 'jsmith  ' is stored with two trailing blanks,
  // document 102 has a NULL PD_OBJ_TYPE, document 103 has no matter, and two group names start
  // with a character outside ASCII. Changing them alters the expected results of many cases.
  void SetUp() override {
    SqlFixture::SetUp();
    // DM tables as the schema declares them: text columns carry the collation.
    Native(
        "CREATE TABLE DOCSADM.DOCSPARMS (ENHANCED_ACL VARCHAR(1) COLLATE SQLSERVER_CI);"
        "INSERT INTO DOCSADM.DOCSPARMS VALUES ('Y');"
        "CREATE TABLE DOCSADM.PEOPLE (SYSTEM_ID INT, USER_ID VARCHAR(20) COLLATE SQLSERVER_CI);"
        "INSERT INTO DOCSADM.PEOPLE VALUES (1001, 'admin'), (1002, 'jsmith  ');"
        "CREATE TABLE DOCSADM.GROUPS (SYSTEM_ID INT, GROUP_ID VARCHAR(20) COLLATE SQLSERVER_CI);"
        "INSERT INTO DOCSADM.GROUPS VALUES (0, 'DOCS_USERS'), (1, 'DOCS_SUPERVISORS'),"
        " (2001, '§Wall A'), (2002, '§wall b'), (2003, 'RECORDS_MANAGERS');"
        "CREATE TABLE DOCSADM.MATTER (SYSTEM_ID INT, CLIENT_ID INT, MATTER_ID VARCHAR(20) "
        "COLLATE SQLSERVER_CI);"
        "INSERT INTO DOCSADM.MATTER VALUES (3001, 4001, 'M-1'), (3002, 4001, 'M-2');"
        "CREATE TABLE DOCSADM.PROFILE (SYSTEM_ID INT, DOCNUMBER INT, MATTER INT, STATUS INT, "
        "PD_OBJ_TYPE VARCHAR(2) COLLATE SQLSERVER_CI);"
        "INSERT INTO DOCSADM.PROFILE VALUES (5101, 101, 3001, 0, '0'), (5102, 102, 3002, 0, NULL),"
        " (5103, 103, NULL, 19, '1');");
    // An installed table, created as the system creates it.
    Run(NeedsSecuringCreate());
    // The rows for 101 and 102 name the same table in different letter case, and the retry counts
    // are 0, 1 and 0. The collation, DISTINCT and TOP cases depend on both facts.
    Run("INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT) "
        "VALUES ('DOCSADM.PROFILE', 101, 0, '', 0)");
    Run("INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT) "
        "VALUES ('docsadm.profile', 102, 0, '', 1)");
    Run("INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT) "
        "VALUES ('DOCSADM.PD_FILE_PART', 103, 0, '', 0)");
  }
};

// The name becomes part of the test's name, so it must be made of letters, digits and underscores
// and be unique within its instantiation.
struct QueryCase {
  const char* name;
  const char* statement;
  Rows expected;
};

// A failing case names itself rather than dumping its bytes.
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class SqlQueryCases : public SqlQueryTest, public ::testing::WithParamInterface<QueryCase> {};

// Rows are compared in order and as text, so numbers are expected as strings such as "1001".
TEST_P(SqlQueryCases, GivesTheServersRows) {
  EXPECT_EQ(Query(GetParam().statement), GetParam().expected) << GetParam().statement;
}

// A table can be reached with its owner, without it or in brackets, in any letter case. The last
// case mixes qualifiers: the table is joined by its full name but filtered as PROFILE.DOCNUMBER.
// Document 101 has matter 3001, whose client is 4001.
INSTANTIATE_TEST_SUITE_P(
    OwnerQualifiedNames, SqlQueryCases,
    ::testing::Values(
        QueryCase{"owner_table", "SELECT ENHANCED_ACL FROM DOCSADM.DOCSPARMS", {{"Y"}}},
        QueryCase{"lower_case_owner", "select enhanced_acl from docsadm.docsparms", {{"Y"}}},
        QueryCase{"unqualified", "SELECT ENHANCED_ACL FROM DOCSPARMS", {{"Y"}}},
        QueryCase{"bracketed", "SELECT [ENHANCED_ACL] FROM [DOCSADM].[DOCSPARMS]", {{"Y"}}},
        QueryCase{"three_part_column_and_bare_table_qualifier",
                  "SELECT DOCSADM.PROFILE.MATTER, AG.CLIENT_ID FROM DOCSADM.PROFILE LEFT OUTER "
                  "JOIN DOCSADM.MATTER AG ON AG.SYSTEM_ID = DOCSADM.PROFILE.MATTER WHERE "
                  "PROFILE.DOCNUMBER = 101",
                  {{"3001", "4001"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// TOP has to take effect in the query it stands in. In derived_table the order by retry count and
// SID is 101, 103, 102; the first two are kept, 103 is filtered out afterwards, and the count is
// 1. Were the limit lost, 102 would be counted too, giving 2.
INSTANTIATE_TEST_SUITE_P(
    Top, SqlQueryCases,
    ::testing::Values(
        QueryCase{"select_top",
                  "SELECT TOP 2 SID FROM DOCSADM.NEEDS_SECURING ORDER BY SID DESC",
                  {{"103"}, {"102"}}},
        QueryCase{"top_in_parentheses",
                  "SELECT TOP (1) SID FROM DOCSADM.NEEDS_SECURING ORDER BY RETRY_COUNT DESC",
                  {{"102"}}},
        QueryCase{"distinct_top",
                  "SELECT DISTINCT TOP 1 RETRY_COUNT FROM DOCSADM.NEEDS_SECURING ORDER BY "
                  "RETRY_COUNT",
                  {{"0"}}},
        QueryCase{"derived_table",
                  "SELECT COUNT(*) FROM (SELECT TOP 2 * FROM DOCSADM.NEEDS_SECURING ORDER BY "
                  "RETRY_COUNT ASC, SID) AS NS WHERE NS.SID <> 103",
                  {{"1"}}},
        QueryCase{"subquery",
                  "SELECT SID FROM DOCSADM.NEEDS_SECURING WHERE SID IN (SELECT TOP 1 SID FROM "
                  "DOCSADM.NEEDS_SECURING ORDER BY SID DESC)",
                  {{"103"}}},
        QueryCase{"top_with_line_breaks",
                  "SELECT TOP 1 SID\r\nFROM DOCSADM.NEEDS_SECURING\r\nORDER BY SID\r\n",
                  {{"101"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A divisor is checked for zero; what / and % take on their right stays as the server reads it.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, SqlQueryCases,
    ::testing::Values(QueryCase{
        "divisors",
        "SELECT 100 / 5 * 2, 7 % 4 + 1, 20 / (2 + 3), -12 / -(2), 9 / CASE WHEN 1 = 1 THEN 3 "
        "ELSE 0 END * 2, 2002 / P.SYSTEM_ID FROM DOCSADM.PEOPLE P WHERE P.USER_ID = 'admin'",
        {{"40", "4", "4", "6", "6", "2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers equality under the server's rules together with its implicit conversions. In
// number_against_text_column the stored text '1' has to equal the number 1, and the NULL of
// document 102 matches nothing. In distinct_folds_case three rows hold two names once case is
// ignored, so the count is 2.
INSTANTIATE_TEST_SUITE_P(
    Collation, SqlQueryCases,
    ::testing::Values(
        QueryCase{"case_ignored",
                  "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'ADMIN'",
                  {{"1001"}}},
        QueryCase{"trailing_blanks_of_the_value_ignored",
                  "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'JSmith'",
                  {{"1002"}}},
        QueryCase{"trailing_blanks_of_the_literal_ignored",
                  "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'admin   '",
                  {{"1001"}}},
        QueryCase{"through_upper",
                  "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE UPPER(USER_ID) = 'JSMITH'",
                  {{"1002"}}},
        QueryCase{"not_equal",
                  "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID <> 'Admin'",
                  {{"1002"}}},
        QueryCase{"installed_table_column",
                  "SELECT SID FROM DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = 'DOCSADM.PROFILE' "
                  "ORDER BY SID",
                  {{"101"}, {"102"}}},
        QueryCase{"distinct_folds_case",
                  "SELECT COUNT(*) FROM (SELECT DISTINCT TABLE_NAME FROM DOCSADM.NEEDS_SECURING) "
                  "AS T",
                  {{"2"}}},
        QueryCase{"two_literals", "SELECT COUNT(*) WHERE 'abc' = 'ABC  '", {{"1"}}},
        QueryCase{"implicit_number_conversion",
                  "SELECT DOCNUMBER FROM DOCSADM.PROFILE WHERE PD_OBJ_TYPE IN ('0', '1') AND "
                  "STATUS = '19'",
                  {{"103"}}},
        QueryCase{"number_against_text_column",
                  "SELECT DOCNUMBER FROM DOCSADM.PROFILE WHERE PD_OBJ_TYPE = 1",
                  {{"103"}}},
        QueryCase{"empty_text_is_not_null",
                  "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE LOCKED_BY = ''",
                  {{"3"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Wildcards count characters, not bytes: '_wall %' has to match '§Wall A' although the first
// character takes two bytes in UTF-8. In negated_set both DOCS_ names and both wall groups are
// excluded, with case ignored inside the set, which leaves RECORDS_MANAGERS.
INSTANTIATE_TEST_SUITE_P(
    Like, SqlQueryCases,
    ::testing::Values(
        QueryCase{"non_ascii_mark",
                  "SELECT SYSTEM_ID FROM DOCSADM.GROUPS WHERE GROUP_ID LIKE '§%' ORDER BY 1",
                  {{"2001"}, {"2002"}}},
        QueryCase{"underscore_is_one_character",
                  "SELECT SYSTEM_ID FROM DOCSADM.GROUPS WHERE GROUP_ID LIKE '_wall %'",
                  {{"2001"}, {"2002"}}},
        QueryCase{"bracket_set",
                  "SELECT SYSTEM_ID FROM DOCSADM.GROUPS WHERE GROUP_ID LIKE '[rx]%'",
                  {{"2003"}}},
        QueryCase{"negated_set",
                  "SELECT COUNT(*) FROM DOCSADM.GROUPS WHERE GROUP_ID LIKE '[^d§]%'",
                  {{"1"}}},
        QueryCase{"escaped_underscore",
                  "SELECT COUNT(*) FROM DOCSADM.GROUPS WHERE GROUP_ID LIKE 'DOCS!_U%' ESCAPE '!'",
                  {{"1"}}},
        QueryCase{"case_ignored",
                  "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID LIKE 'JS%'",
                  {{"1002"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the matcher directly, without a database, for rules that are awkward to reach through
// stored rows. In '%.PD_%' the first % takes DOCSADM, the dot stands for itself, the underscore
// takes the underscore of PD_FILE_PART and the last % takes the rest.
TEST(LikeMatch, FollowsTheServersPatternRules) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"_BC", "§BC", true},    // one character of two bytes
      {"abc", "ABC  ", true},  // trailing blanks of the text ignored
      {"abc ", "abc", false},  // but not those of the pattern
      {"abc ", "abc ", true},
      {"[a-c]x", "Bx", true},
      {"[^a-c]x", "bx", false},
      {"100[%]", "100%", true},
      {"100[%]", "1000", false},
      {"a%c", "abbbc", true},
      {"a%c", "abbbd", false},
      {"%", "", true},
      {"[ab", "[ab", true},  // an unclosed set is literal text
      {"%.PD_%", "DOCSADM.PD_FILE_PART", true},
      {"PD_%", "PROFILE", false},
  };
  for (const Case& c : cases) {
    // The pattern is passed before the text, the reverse of the order in SQL; the failure message
    // prints them in SQL order.
    EXPECT_EQ(dmsim::sql::LikeMatch(c.pattern, c.text, 0), c.matches)
        << "'" << c.text << "' LIKE '" << c.pattern << "'";
  }
}

// Only the sign of the result matters. '_' is 95 in ASCII, between 'Z' at 90 and 'a' at 97, so it
// sorts before letters only when they are compared in lower case; folding to upper case would
// reverse the A_B check.
TEST(CompareServerText, IgnoresCaseAndTrailingBlanksOnly) {
  using dmsim::sql::CompareServerText;
  EXPECT_EQ(CompareServerText("DOCSADM", "docsadm  "), 0);
  EXPECT_EQ(CompareServerText("§wall", "§WALL"), 0);
  EXPECT_NE(CompareServerText(" admin", "admin"), 0);  // leading blanks count
  EXPECT_NE(CompareServerText("é", "É"), 0);           // only ASCII letters fold
  EXPECT_LT(CompareServerText("A_B", "AAB"), 0);       // '_' sorts before letters
  EXPECT_LT(CompareServerText("abc", "ABCD"), 0);
}

// PROFILE appears twice, once under its full name for document 101 and once as PD for document
// 102. The rewriter has to keep the two apart and still name the result columns without
// qualifiers; a literal is named by its own text, quotes included.
TEST_F(SqlQueryTest, ResultColumnsAreNamedBareAndNullsStayNull) {
  const dmsim::SqlOutcome outcome =
      Run("SELECT PD.MATTER AS \"MATTER\", MA.CLIENT_ID AS \"CLIENT\", PD.PD_OBJ_TYPE, "
          "DOCSADM.PROFILE.STATUS, 'STOCKADE' FROM DOCSADM.PROFILE, DOCSADM.PROFILE PD LEFT "
          "OUTER JOIN DOCSADM.MATTER MA ON MA.SYSTEM_ID = PD.MATTER WHERE PD.DOCNUMBER = 102 AND "
          "DOCSADM.PROFILE.DOCNUMBER = 101");
  EXPECT_EQ(outcome.ColumnNames,
            (std::vector<std::string>{"MATTER", "CLIENT", "PD_OBJ_TYPE", "STATUS", "'STOCKADE'"}));
  ASSERT_EQ(outcome.Rows.size(), 1u);
  EXPECT_EQ(outcome.Rows[0][0], "3002");
  // Document 102 was stored with a NULL here, and it must arrive as a missing value, not as empty
  // text.
  EXPECT_EQ(outcome.Rows[0][2], std::nullopt);
  EXPECT_EQ(outcome.Rows[0][4], "STOCKADE");
}

TEST_F(SqlQueryTest, RowsAffectedIsReportedForChangesOnly) {
  // No row has a status other than 0, so the first half of the condition matches nothing; the
  // table name matches 101 and 102 once case is ignored. Both are counted although the update
  // leaves their values as they were.
  const dmsim::SqlOutcome update =
      Run("UPDATE DOCSADM.NEEDS_SECURING SET STATUS = 0, LOCKED_BY = '' WHERE (STATUS <> 0 AND "
          "LOCKED_BY = 'M') OR TABLE_NAME = 'DOCSADM.PROFILE'");
  EXPECT_EQ(update.RowsAffected, 2);
  EXPECT_FALSE(update.HasResult);

  // SQLite keeps the last change count through a SELECT; the server reports none.
  const dmsim::SqlOutcome select = Run("SELECT SID FROM DOCSADM.NEEDS_SECURING WHERE SID = 0");
  EXPECT_EQ(select.RowsAffected, 0);
  // An empty result still counts as a result and keeps its column names, which lets callers tell a
  // query without rows from a statement that returns no rows by nature.
  EXPECT_TRUE(select.HasResult);
  EXPECT_TRUE(select.Rows.empty());
  EXPECT_EQ(select.ColumnNames, std::vector<std::string>{"SID"});

  EXPECT_EQ(Run("DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID = 0").RowsAffected, 0);
  EXPECT_EQ(Run("GRANT SELECT ON DOCSADM.NEEDS_SECURING TO DOCS_USERS").RowsAffected, 0);
}

// The description is given without the driver's prefix, which the test adds itself.
struct ErrorCase {
  const char* name;
  const char* statement;
  int number;
  const char* description;  // empty: not checked
};

// A failing case names itself rather than dumping its bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class SqlErrorCases : public SqlQueryTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SqlErrorCases, AreRejectedWithTheServersError) {
  // Uses Execute directly because the failed outcome is what is being examined; Run serves
  // elsewhere for statements expected to succeed.
  const dmsim::SqlOutcome outcome = Db().Execute(GetParam().statement);
  EXPECT_EQ(outcome.ErrorCode, kSqlError) << GetParam().statement;
  EXPECT_EQ(outcome.ErrNumber, GetParam().number) << outcome.ErrDescription;
  // Tests the first character, which is the terminator when the text is empty; such cases check
  // the number alone.
  if (*GetParam().description) {
    EXPECT_EQ(
        outcome.ErrDescription,
        std::string("[Microsoft][ODBC SQL Server Driver][SQL Server]") + GetParam().description);
  }
  EXPECT_FALSE(outcome.HasResult);
}

// Several of these would pass or fail differently in plain SQLite. It may take an unresolved
// double-quoted name as a string, where the server reports an invalid column, and it gives NULL
// for a division by zero, where the server raises 8134. An unknown owner is reported like an
// unknown table, with the name as written.
INSTANTIATE_TEST_SUITE_P(
    Errors, SqlErrorCases,
    ::testing::Values(
        ErrorCase{"unknown_table", "SELECT * FROM DOCSADM.FOO", 208,
                  "Invalid object name 'DOCSADM.FOO'."},
        ErrorCase{"unknown_owner", "SELECT ENHANCED_ACL FROM dbo.DOCSPARMS", 208,
                  "Invalid object name 'dbo.DOCSPARMS'."},
        ErrorCase{"unreplaced_owner_placeholder", "SELECT * FROM [OWNER].DOCSPARMS", 208, ""},
        ErrorCase{"unknown_column", "SELECT NOPE FROM DOCSADM.DOCSPARMS", 207,
                  "Invalid column name 'NOPE'."},
        ErrorCase{"double_quotes_name_a_column",
                  "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = \"admin\"", 207,
                  "Invalid column name 'admin'."},
        ErrorCase{"column_of_another_owner", "SELECT OTHER.PROFILE.MATTER FROM DOCSADM.PROFILE",
                  4104, ""},
        ErrorCase{"syntax", "SELECT FROM WHERE", 102, "Incorrect syntax near 'FROM'."},
        ErrorCase{"unclosed_quote", "SELECT 'abc FROM DOCSADM.PEOPLE", 105, ""},
        ErrorCase{"unknown_function", "SELECT NOSUCHFN(1)", 195, ""},
        ErrorCase{"divide_by_zero",
                  "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE 10 / (SYSTEM_ID - SYSTEM_ID) = 1",
                  8134, "Divide by zero error encountered."}),
    [](const auto& info) { return std::string(info.param.name); });

// Forms the simulated server cannot run as the server would: refused, never run differently.
INSTANTIATE_TEST_SUITE_P(
    Unsupported, SqlErrorCases,
    ::testing::Values(
        ErrorCase{"merge",
                  "MERGE DOCSADM.PEOPLE AS T USING DOCSADM.GROUPS AS S ON 1 = 0 WHEN "
                  "NOT MATCHED THEN INSERT (SYSTEM_ID) VALUES (S.SYSTEM_ID);",
                  dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"try_convert", "SELECT TRY_CONVERT(VARCHAR(10), SYSTEM_ID) FROM DOCSADM.PEOPLE",
                  dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"string_concatenation", "SELECT USER_ID + '@x' FROM DOCSADM.PEOPLE",
                  dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"variable", "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = @USER",
                  dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"declare", "DECLARE @X INT", dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"exec", "EXEC sp_who", dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"select_into", "SELECT * INTO DOCSADM.COPY FROM DOCSADM.PEOPLE",
                  dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"top_percent", "SELECT TOP 10 PERCENT SID FROM DOCSADM.NEEDS_SECURING",
                  dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"top_with_ties",
                  "SELECT TOP 1 WITH TIES SID FROM DOCSADM.NEEDS_SECURING ORDER BY RETRY_COUNT",
                  dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"top_in_union",
                  "SELECT TOP 1 SID FROM DOCSADM.NEEDS_SECURING UNION SELECT DOCNUMBER FROM "
                  "DOCSADM.PROFILE",
                  dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"cast_to_float", "SELECT CAST(SYSTEM_ID AS FLOAT) FROM DOCSADM.PEOPLE",
                  dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"other_catalogue_view", "SELECT name FROM sys.objects",
                  dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"if_without_exists", "IF 1 = 1 DROP TABLE DOCSADM.PEOPLE",
                  dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"create_view", "CREATE VIEW DOCSADM.V AS SELECT 1 AS X",
                  dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"set_rowcount", "SET ROWCOUNT 5", dmsim::sql::kErrUnsupported, ""},
        ErrorCase{"two_statements_without_separator", "SET NOCOUNT ON SELECT * FROM DOCSADM.PEOPLE",
                  dmsim::sql::kErrUnsupported, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqlQueryTest, UpdateFromNamingTheTargetAgainUpdatesOnlyTheJoinedRows) {
  // SQLite's own UPDATE ... FROM would join a second copy of the table and update every row.
  const std::string joined =
      "FROM DOCSADM.PROFILE INNER JOIN DOCSADM.MATTER M ON M.SYSTEM_ID = PROFILE.MATTER WHERE "
      "M.MATTER_ID = 'M-1'";
  // Counted before the update with the same join text, so query and update are held to the same
  // rows. Only document 101 belongs to matter M-1, hence one row out of three.
  const std::string expected = Scalar("SELECT COUNT(*) " + joined);
  const dmsim::SqlOutcome outcome = Db().Execute("UPDATE DOCSADM.PROFILE SET STATUS = 4 " + joined);
  EXPECT_TRUE(outcome.Ok()) << outcome.ErrDescription;
  // Without this the test could pass with no row joined and none updated.
  EXPECT_NE(expected, "0");
  // No row starts with status 4, so this counts exactly the rows the update changed.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.PROFILE WHERE STATUS = 4"), expected);
  EXPECT_EQ(std::to_string(outcome.RowsAffected), expected);
}

// The outcome handed back carries the rows of the SELECT, and the new value in them shows that the
// UPDATE ran first.
TEST_F(SqlQueryTest, BatchesSeparatedBySemicolonsRunInOrder) {
  const dmsim::SqlOutcome outcome =
      Run("UPDATE DOCSADM.PEOPLE SET USER_ID = 'root' WHERE SYSTEM_ID = 1001; SELECT USER_ID FROM "
          "DOCSADM.PEOPLE WHERE SYSTEM_ID = 1001;");
  EXPECT_EQ(RowsOf(outcome), (Rows{{"root"}}));
}

}  // namespace
}  // namespace dmsim_test
