// Statements that change rows: sliced and joined deletes, the system's INSERT/UPDATE/DELETE texts
// with GETUTCDATE, DATEDIFF and TRY_CAST, and statement atomicity.

#include <gtest/gtest.h>

#include "dmsim/rewriter/sql_rewriter.h"
#include "dmsim/rewriter/sql_write_fixture.h"

namespace dmsim_test {
namespace {

// Exercises statements that change rows against the queue and profiles that the fixture builds in
// SetUp. Extra tables and rows go in through Native, the statement under test goes through Run,
// and Query or Scalar then reads back what is left, so both the reported row count and the stored
// data are checked. Statements expected to fail go to Db().Execute instead, which hands back the
// error. The expected counts and SIDs are worked out from the fixture's rows, so a row added or
// altered there must be carried through to the numbers here.
class SqlWriteTest : public SqlWriteFixture {};

TEST_F(SqlWriteTest, DeleteTopRemovesSlicesUntilNothingIsLeft) {
  const std::string statement =
      "DELETE TOP(2) FROM DOCSADM.NEEDS_SECURING WHERE SID NOT IN (SELECT DOCNUMBER FROM "
      "DOCSADM.PROFILE) AND TABLE_NAME = 'DOCSADM.PROFILE'";
  // SIDs 110 and 111 join 109 as deletable rows. 112 has no profile either, but its TABLE_NAME
  // keeps it out of the delete.
  Native(
      "INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID) VALUES ('DOCSADM.PROFILE', 110),"
      " ('DOCSADM.PROFILE', 111), ('DOCSADM.PD_FILE_PART', 112)");
  std::vector<int> slices;
  // The bound keeps a delete that never reports zero from looping forever; three passes are enough
  // for three matching rows.
  for (int pass = 0; pass < 5; ++pass) {
    const int removed = Run(statement).RowsAffected;
    slices.push_back(removed);
    // The zero is stored before the loop ends, so the expected list closes with the empty pass.
    if (removed == 0) break;
  }
  EXPECT_EQ(slices, (std::vector<int>{2, 1, 0}));  // 109, 110, 111
  EXPECT_EQ(Query("SELECT SID FROM DOCSADM.NEEDS_SECURING WHERE SID > 107 ORDER BY SID"),
            (Rows{{"108"}, {"112"}}));
}

// One DELETE with the row count it must report and the SIDs that must survive, listed in ascending
// order because the check sorts by SID.
struct DeleteCase {
  const char* name;
  const char* statement;
  int removed;
  Rows remaining;  // SIDs left in the queue
};

// A failing case names itself rather than dumping its bytes.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

// SetUp runs again for each case, so every DELETE starts from the same nine rows, 101 to 109.
class SqlDeleteCases : public SqlWriteTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(SqlDeleteCases, RemoveExactlyTheChosenRows) {
  // The count alone would pass if the wrong row went, so the surviving SIDs are compared as well.
  EXPECT_EQ(Run(GetParam().statement).RowsAffected, GetParam().removed);
  EXPECT_EQ(Query("SELECT SID FROM DOCSADM.NEEDS_SECURING ORDER BY SID"), GetParam().remaining);
}

// Only 105 has status 18. The left join finds no profile for 108 and 109, and removes the file
// part too because nothing filters on TABLE_NAME. 205 is not in the queue, so that list removes
// one row. The lower-case table name must still match the stored upper-case one. Case names become
// part of the test names and must stay unique, with letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Delete, SqlDeleteCases,
    ::testing::Values(
        DeleteCase{"alias_from_join",
                   "DELETE NS FROM DOCSADM.NEEDS_SECURING NS INNER JOIN DOCSADM.PROFILE P ON "
                   "P.DOCNUMBER = NS.SID WHERE P.STATUS = 18",
                   1,
                   {{"101"}, {"102"}, {"103"}, {"104"}, {"106"}, {"107"}, {"108"}, {"109"}}},
        DeleteCase{"table_name_from_left_join",
                   "DELETE DOCSADM.NEEDS_SECURING FROM DOCSADM.NEEDS_SECURING LEFT OUTER JOIN "
                   "DOCSADM.PROFILE P ON P.DOCNUMBER = NEEDS_SECURING.SID WHERE P.DOCNUMBER IS "
                   "NULL",
                   2,
                   {{"101"}, {"102"}, {"103"}, {"104"}, {"105"}, {"106"}, {"107"}}},
        DeleteCase{"by_sid_alone",
                   "DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID IN (205, 101)",
                   1,
                   {{"102"}, {"103"}, {"104"}, {"105"}, {"106"}, {"107"}, {"108"}, {"109"}}},
        DeleteCase{"without_from_keyword",
                   "DELETE DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = 'docsadm.pd_file_part'",
                   1,
                   {{"101"}, {"102"}, {"103"}, {"104"}, {"105"}, {"106"}, {"107"}, {"109"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// No ORDER BY says which three of the five matches go, so the test checks counts, not SIDs.
TEST_F(SqlWriteTest, SlicedAliasDeleteTakesOnlyMatchingRows) {
  EXPECT_EQ(Run("DELETE TOP (3) NS FROM DOCSADM.NEEDS_SECURING AS NS JOIN DOCSADM.PROFILE P ON "
                "P.DOCNUMBER = NS.SID WHERE P.STATUS = 0")
                .RowsAffected,
            3);
  // Status-0 documents in the queue: 101, 103, 104, 106, 107; two stay.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID IN (101, 103, 104, "
                   "106, 107)"),
            "2");
  // Nine rows less three: the two matches left over plus 102, 105, 108 and 109, which the join or
  // the status excludes.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "6");
}

TEST_F(SqlWriteTest, StatementsWithServerFunctionsWriteServerValues) {
  // The activity rows sit around midnight: row 1 exactly on it, row 2 three milliseconds before,
  // and row 3 on the same day but for another typist.
  Native(
      "CREATE TABLE DOCSADM.SECURITY (THING INT, PERSONORGROUP INT, ACCESSRIGHTS INT);"
      "INSERT INTO DOCSADM.SECURITY VALUES (11, 1001, 255), (11, 0, 45), (12, 1001, 63);"
      "CREATE TABLE DOCSADM.ACTIVITYLOG (SYSTEM_ID INT, DOCNUMBER INT, ACTIVITY_TYPE INT, "
      "TYPIST INT, START_DATE DATETIME);"
      "INSERT INTO DOCSADM.ACTIVITYLOG VALUES (1, 101, 23, 1001, '2024-01-05 00:00:00.000'),"
      " (2, 101, 23, 1001, '2024-01-04 23:59:59.997'), (3, 101, 23, 1002, '2024-01-05 "
      "08:00:00.000');");
  // The line breaks inside the column list have to pass as plain white space.
  Run("CREATE TABLE DOCSADM.TARN_SECURITY \r\n(PERSONORGROUP INT NULL,\r\nACCESSRIGHTS INT "
      "NULL,\r\nTHING INT NULL,\r\nSOURCE_TIMESTAMP DATETIME NULL,\r\nSOURCE_APP VARCHAR(32) "
      "NULL) ");

  EXPECT_EQ(Run("INSERT INTO DOCSADM.TARN_SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING,  "
                "SOURCE_TIMESTAMP, SOURCE_APP) SELECT PERSONORGROUP, ACCESSRIGHTS * -1, THING, "
                "GETUTCDATE(), 'STOCKADE' FROM DOCSADM.SECURITY WHERE THING = 11")
                .RowsAffected,
            2);
  // Rights come back negated, 45 as -45, and both rows carry the fixture clock's time. The
  // lower-case literal finds the value stored in capitals.
  EXPECT_EQ(
      Query("SELECT PERSONORGROUP, ACCESSRIGHTS, SOURCE_TIMESTAMP FROM DOCSADM.TARN_SECURITY "
            "WHERE SOURCE_APP = 'stockade' ORDER BY PERSONORGROUP"),
      (Rows{{"0", "-45", "2024-01-05 10:00:00.000"}, {"1001", "-255", "2024-01-05 10:00:00.000"}}));

  // Only today's row of that type, document and typist.
  EXPECT_EQ(Run("DELETE FROM DOCSADM.ACTIVITYLOG WHERE ACTIVITY_TYPE = 23 AND DOCNUMBER = 101 "
                "AND TYPIST = 1001 AND DATEDIFF(DAY, START_DATE, GETUTCDATE()) = 0")
                .RowsAffected,
            1);
  // Row 2 is barely ten hours older than the clock, yet DATEDIFF counts midnights crossed, which
  // gives 1 and keeps it.
  EXPECT_EQ(Query("SELECT SYSTEM_ID FROM DOCSADM.ACTIVITYLOG ORDER BY SYSTEM_ID"),
            (Rows{{"2"}, {"3"}}));

  // A date-time stays a date-time (SQLite's CAST AS DATETIME would leave 2024).
  Run("UPDATE DOCSADM.PROFILE SET STATUS = 19, READONLY_DATE = TRY_CAST('2024-01-05 "
      "10:00:00.000' AS DATETIME) WHERE DOCNUMBER = 101");
  // The two spaces pad a one-digit day, and 11:30PM must be stored as 23:30.
  Run("UPDATE DOCSADM.PROFILE SET STATUS = 19, READONLY_DATE = CAST('Jan  4 2024 11:30PM' AS "
      "DATETIME) WHERE DOCNUMBER = 102");
  Run("UPDATE DOCSADM.PROFILE SET STATUS = 19, READONLY_DATE = CAST(NULL AS DATETIME) WHERE "
      "DOCNUMBER = 103");
  // No fixture profile starts with status 19, so this picks out just the three updated rows.
  EXPECT_EQ(Query("SELECT READONLY_DATE FROM DOCSADM.PROFILE WHERE STATUS = 19 ORDER BY DOCNUMBER"),
            (Rows{{"2024-01-05 10:00:00.000"}, {"2024-01-04 23:30:00.000"}, {kNull}}));
}

TEST_F(SqlWriteTest, NestedNamesResolveAsOnTheServer) {
  // THING holds a profile's SYSTEM_ID: 5101 and 5102 have rights 0 and lead to documents 101 and
  // 102, while 5103 has 255 and leaves 103 queued.
  Native(
      "CREATE TABLE DOCSADM.SECURITY (THING INT, PERSONORGROUP INT, ACCESSRIGHTS INT);"
      "INSERT INTO DOCSADM.SECURITY VALUES (5101, 0, 0), (5102, 7, 0), (5103, 0, 255);");
  // TABLE_NAME is no column of PROFILE or SECURITY: it falls through to NEEDS_SECURING.
  EXPECT_EQ(Run("DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID IN (SELECT DOCNUMBER FROM "
                "DOCSADM.PROFILE WHERE SYSTEM_ID IN (SELECT THING FROM DOCSADM.SECURITY WHERE "
                "ACCESSRIGHTS = 0 AND TABLE_NAME = 'DOCSADM.PROFILE'))")
                .RowsAffected,
            2);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID IN (101, 102)"), "0");
  // Qualified columns on the left of SET keep their column.
  EXPECT_EQ(Run("UPDATE DOCSADM.NEEDS_SECURING SET NEEDS_SECURING.RETRY_COUNT = "
                "NEEDS_SECURING.RETRY_COUNT + 1 WHERE SID = 104")
                .RowsAffected,
            1);
  // The fixture starts 104 at one retry, so one increment gives 2.
  EXPECT_EQ(Scalar("SELECT RETRY_COUNT FROM DOCSADM.NEEDS_SECURING WHERE SID = 104"), "2");
}

TEST_F(SqlWriteTest, AFailingStatementChangesNoRow) {
  // DOCNAME 'seven' cannot become a number: the server rejects the whole UPDATE.
  const dmsim::SqlOutcome outcome =
      Db().Execute("UPDATE DOCSADM.PROFILE SET STATUS = CAST(DOCNAME AS INT) + 40");
  EXPECT_EQ(outcome.ErrNumber, 245);
  EXPECT_EQ(outcome.ErrDescription,
            "[Microsoft][ODBC SQL Server Driver][SQL Server]Conversion failed when converting the "
            "varchar value 'seven' to data type int.");
  // Names '1' to '6' do convert and would give 41 to 46, while fixture statuses stop at 18, so any
  // row found here would be left over from a half-done UPDATE.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.PROFILE WHERE STATUS >= 40"), "0");
}

TEST_F(SqlWriteTest, TransactionStatementsCommitAndRollBack) {
  Run("BEGIN TRANSACTION");
  Run("DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID = 101");
  Run("ROLLBACK TRANSACTION");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID = 101"), "1");

  Run("BEGIN TRAN");
  Run("DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID = 101");
  // A failing statement inside the transaction undoes itself only.
  EXPECT_FALSE(Db().Execute("UPDATE DOCSADM.PROFILE SET STATUS = CAST(DOCNAME AS INT)").Ok());
  Run("COMMIT TRANSACTION");
  // Zero shows that the earlier DELETE outlived the failed UPDATE and was committed.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID = 101"), "0");

  // The transaction is already closed, so a second COMMIT has nothing to match and reports an
  // error.
  EXPECT_EQ(Db().Execute("COMMIT TRANSACTION").ErrNumber, 3902);
}

TEST_F(SqlWriteTest, InsertWithoutIntoAndMixedCaseKeywords) {
  // Thing 500 has a single row and 501 has two, so the count(...) = 1 subquery lets only 500
  // through.
  Native(
      "CREATE TABLE DOCSADM.SECURITY (THING INT, PERSONORGROUP INT, ACCESSRIGHTS INT);"
      "INSERT INTO DOCSADM.SECURITY VALUES (500, 12, 16711680), (501, 12, 16711680), (501, 14, "
      "63);");
  // The select list follows the named column order, not the table's, so the new row is thing 500,
  // group 0, rights 255.
  EXPECT_EQ(Run("insert into DOCSADM.security(personorgroup, accessrights, thing) select 0, 255, "
                "s1.thing from DOCSADM.security s1 where s1.accessrights = 16711680 and "
                "s1.personorgroup <> 0 and s1.thing in (select s.thing from DOCSADM.security s "
                "group by s.thing having count(s.thing) = 1)")
                .RowsAffected,
            1);
  EXPECT_EQ(Run("INSERT DOCSADM.SECURITY (THING, PERSONORGROUP, ACCESSRIGHTS) VALUES (502, 0, 1)")
                .RowsAffected,
            1);
  EXPECT_EQ(Query("SELECT THING FROM DOCSADM.SECURITY WHERE PERSONORGROUP = 0 ORDER BY THING"),
            (Rows{{"500"}, {"502"}}));
}

}  // namespace
}  // namespace dmsim_test
