// The server's answers where SQLite would be lenient: values written to INT and DATETIME
// columns are converted or refused, a subquery used as a value must find at most one row, and
// values read back look as the server prints them.

#include <gtest/gtest.h>

#include "dmsim/sql_fixture.h"

namespace dmsim_test {
namespace {

// Starts each test with an empty queue table whose SID, RETRY_COUNT and STATUS are INT and whose
// LOCK_TIME and LAST_UPDATE are DATETIME, the column types the conversions depend on.
class SqlValuesTest : public SqlFixture {
 protected:
  // The base SetUp must come first: it opens the library that Run sends the CREATE TABLE to.
  void SetUp() override {
    SqlFixture::SetUp();
    Run(NeedsSecuringCreate());
  }
};

// One write and its outcome. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct WriteCase {
  const char* name;
  std::string statement;
  int error;           // 0: accepted
  std::string stored;  // SID|LAST_UPDATE of the row written, when accepted
};

// SqlFixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SqlWriteConversions : public SqlValuesTest,
                            public ::testing::WithParamInterface<WriteCase> {};

// The row with SID 1 is there before the statement under test, as the target of the UPDATE case.
// Execute is used instead of Run because some of the statements must be refused.
TEST_P(SqlWriteConversions, StoreTheServersValueOrRefuse) {
  const WriteCase& c = GetParam();
  Native("INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID) VALUES ('DOCSADM.PROFILE', 1)");
  const dmsim::SqlOutcome outcome = Db().Execute(c.statement);
  EXPECT_EQ(outcome.ErrNumber, c.error) << outcome.ErrDescription;
  // Leaves out the row put in beforehand, so what is found was written by the case. It also
  // catches a refused UPDATE that changed SID all the same, since that row would no longer be 1.
  const Rows rows = Query("SELECT SID, LAST_UPDATE FROM DOCSADM.NEEDS_SECURING WHERE SID <> 1");
  if (c.error != 0) {
    EXPECT_TRUE(rows.empty());
  } else {
    // Stops here on any other count, because the next line indexes the first row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0] + "|" + rows[0][1], c.stored);
  }
}

// Each date form ends up as the same stored text, and ' 12 ' as the number 12. The refusals differ
// by cause: 245 for text that is no number, 241 for text that is no date, 8115 for a numeric
// literal above INT's 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Write, SqlWriteConversions,
    ::testing::Values(
        WriteCase{"iso_date_and_number_text",
                  "INSERT INTO DOCSADM.NEEDS_SECURING (SID, LAST_UPDATE) VALUES (' 12 ', "
                  "'2024-01-02T10:00:00')",
                  0, "12|2024-01-02 10:00:00.000"},
        WriteCase{"month_name_date",
                  "INSERT INTO DOCSADM.NEEDS_SECURING (SID, LAST_UPDATE) VALUES (2, 'Jan  2 2024 "
                  "10:00AM')",
                  0, "2|2024-01-02 10:00:00.000"},
        WriteCase{"insert_select",
                  "INSERT INTO DOCSADM.NEEDS_SECURING (SID, LAST_UPDATE) SELECT '3', "
                  "'20240102 10:00'",
                  0, "3|2024-01-02 10:00:00.000"},
        WriteCase{"text_into_int", "INSERT INTO DOCSADM.NEEDS_SECURING (SID) VALUES ('abc')", 245,
                  ""},
        WriteCase{"text_into_datetime",
                  "INSERT INTO DOCSADM.NEEDS_SECURING (SID, LAST_UPDATE) VALUES (4, 'soon')", 241,
                  ""},
        // A small whole number and the clock are written without a conversion; a larger one
        // still gets it.
        WriteCase{"number_and_clock",
                  "INSERT INTO DOCSADM.NEEDS_SECURING (SID, LAST_UPDATE) VALUES (5, GETUTCDATE())",
                  0, "5|2024-01-05 10:00:00.000"},
        WriteCase{"number_too_large_for_int",
                  "INSERT INTO DOCSADM.NEEDS_SECURING (SID) VALUES (3000000000)", 8115, ""},
        WriteCase{"update_with_text_into_int",
                  "UPDATE DOCSADM.NEEDS_SECURING SET SID = 'one' WHERE SID = 1", 245, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The two columns get one moment in two spellings, one with a blank and no seconds, the other with
// a T and milliseconds. Compared as the text that was sent they would differ; the count of 1 shows
// that they meet as equal values.
TEST_F(SqlValuesTest, TwoWritesOfOneMomentCompareEqual) {
  Run("INSERT INTO DOCSADM.NEEDS_SECURING (SID, LAST_UPDATE) VALUES (1, '2024-01-02 10:00')");
  Run("UPDATE DOCSADM.NEEDS_SECURING SET LOCK_TIME = '2024-01-02T10:00:00.000' WHERE SID = 1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE LOCK_TIME = LAST_UPDATE"),
            "1");
}

// SQLite on its own takes the first row of such a subquery and goes on; the server refuses the
// statement with 512. The cases also mark out where the rule must not apply: a derived table in
// FROM and the list of an IN may have many rows.
TEST_F(SqlValuesTest, ASubqueryUsedAsAValueMustFindAtMostOneRow) {
  // 'A' finds two rows, 'B' one and 'C' none. By STATUS there are two groups: 0 with SIDs 1 and 2,
  // and 1 with SID 3.
  Native(
      "INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID, STATUS) VALUES ('A', 1, 0), ('A', 2, "
      "0), ('B', 3, 1)");
  struct Case {
    const char* name;
    std::string statement;
    int error;
    std::string value;
  };
  // A subquery without a row is NULL, and SID = NULL is true for no row, hence the count of 0.
  // GROUP BY alone does not decide: limited to STATUS 0 it leaves one group, whose MAX(SID) is 2,
  // while without the WHERE there are two groups and error 512.
  const Case cases[] = {
      {"one_row",
       "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID = (SELECT SID FROM "
       "DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = 'B')",
       0, "1"},
      {"no_row_is_null",
       "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID = (SELECT SID "
       "FROM DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = 'C')",
       0, "0"},
      {"two_rows",
       "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID = (SELECT SID FROM "
       "DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = 'A')",
       512, ""},
      {"one_group",
       "SELECT (SELECT MAX(SID) AS M FROM DOCSADM.NEEDS_SECURING WHERE STATUS = 0 "
       "GROUP BY STATUS)",
       0, "2"},
      {"two_groups", "SELECT (SELECT MAX(SID) FROM DOCSADM.NEEDS_SECURING GROUP BY STATUS)", 512,
       ""},
      {"after_a_comma_of_the_select_list",
       "SELECT 1, (SELECT SID FROM DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = 'A')", 512, ""},
      {"in_a_function_s_arguments",
       "SELECT COALESCE(NULL, (SELECT SID FROM DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = 'A'))",
       512, ""},
      {"a_derived_table_after_a_comma_is_rows",
       "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING N, (SELECT SID AS S FROM "
       "DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = 'A') AS T WHERE N.SID = T.S",
       0, "2"},
      {"in_takes_a_list",
       "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID IN (SELECT SID "
       "FROM DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = 'A')",
       0, "2"},
      {"in_an_update",
       "UPDATE DOCSADM.NEEDS_SECURING SET STATUS = (SELECT STATUS FROM "
       "DOCSADM.NEEDS_SECURING) WHERE SID = 1",
       512, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const dmsim::SqlOutcome outcome = Db().Execute(c.statement);
    EXPECT_EQ(outcome.ErrNumber, c.error) << outcome.ErrDescription;
    // Only an accepted statement has a value to compare; for a refused one the error number is the
    // whole check.
    if (c.error == 0 && !c.value.empty()) {
      ASSERT_EQ(outcome.Rows.size(), 1u);
      EXPECT_EQ(outcome.Rows[0][0].value_or("NULL"), c.value);
    }
  }
  EXPECT_EQ(Scalar("SELECT STATUS FROM DOCSADM.NEEDS_SECURING WHERE SID = 1"), "0");
}

TEST_F(SqlValuesTest, ValuesReadBackLookAsTheServerPrintsThem) {
  // Written past the dialect engine, as an older library might hold them.
  Native(
      "INSERT INTO DOCSADM.NEEDS_SECURING (SID, RETRY_COUNT, LAST_UPDATE) VALUES (1, 2.0, "
      "'2024-01-02 10:00')");
  // The date gains its seconds and milliseconds on reading, and 2.0 in an INT column prints as 2.
  // Dividing by 4.0 keeps the fraction, 0.5, where a division of two whole numbers would give 0.
  EXPECT_EQ(Query("SELECT SID, RETRY_COUNT, LAST_UPDATE, RETRY_COUNT / 4.0 FROM "
                  "DOCSADM.NEEDS_SECURING"),
            (Rows{{"1", "2", "2024-01-02 10:00:00.000", "0.5"}}));
}

}  // namespace
}  // namespace dmsim_test
