// How the server types the operands of a statement and converts where two types meet, sent
// through the passthrough and run inside a trigger body alike: date and time literals beside a
// date column, the branches of a CASE, and function results, subqueries and other expressions
// beside a number. Each row is the outcome the server's reference pages give; a statement that
// fails leaves nothing behind, in a trigger the firing statement included.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "dmsim/server/library_db.h"
#include "sent_statement_cases.h"
#include "support/dm_fixture.h"

namespace {

using testing::ElementsAreArray;

struct TypingCase {
  const char* name;
  std::string statement;
  int error;                       // 0: accepted
  std::vector<std::string> found;  // R's rows afterwards: N|T, or D's when `check` names it
  std::string message = {};        // the end of the error's text, where the row checks it
  std::string check = "SELECT N, T FROM DOCSADM.R ORDER BY rowid";
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

// D holds three moments of 5 and 6 January 2024 in each date type, text that is a number, and
// columns whose NULLs let ISNULL and COALESCE reach their replacement. R takes what a statement
// finds, AUDIT what a statement copies of D.
constexpr const char* kTables[] = {
    "CREATE TABLE DOCSADM.D (ID INT, AT DATETIME, DAY DATE, SMALL SMALLDATETIME, CODE "
    "VARCHAR(5), NUM INT, SHORT VARCHAR(2), WIDE NVARCHAR(10), PRICE VARCHAR(8), LATER DATETIME2)",
    "INSERT INTO DOCSADM.D VALUES (1, '2024-01-05 09:00:00.000', '2024-01-05', "
    "'2024-01-05 09:00:00.000', '007', 7, NULL, N'abc', '1.50', '2024-01-05 09:00:00.250')",
    "INSERT INTO DOCSADM.D VALUES (2, '2024-01-05 00:00:00.000', '2024-01-04', "
    "'2024-01-05 00:00:00.000', NULL, 12, 'xy', NULL, '2', '2024-01-05 00:00:00.000')",
    "INSERT INTO DOCSADM.D VALUES (3, '2024-01-06 13:30:00.000', '2024-01-06', "
    "'2024-01-06 13:30:00.000', ' 12', NULL, NULL, NULL, '0.25', '2024-01-06 13:30:00.000')",
    "CREATE TABLE DOCSADM.R (N INT, T VARCHAR(40))",
    "CREATE TABLE DOCSADM.TRIG (N INT)",
    // An audit table as sites write them: D's column names, other types.
    "CREATE TABLE DOCSADM.AUDIT (ID INT, CODE INT, NUM VARCHAR(5))",
};

constexpr const char* kRows = "SELECT ID, CODE, NUM, SHORT FROM DOCSADM.D ORDER BY ID";
const std::vector<std::string> kRowsAsCreated = {"1|007|7|NULL", "2|NULL|12|xy", "3| 12|NULL|NULL"};

// The IDs of D's rows that meet a condition, written into R.
std::string Finds(const std::string& condition) {
  return "INSERT INTO DOCSADM.R (N) SELECT ID FROM DOCSADM.D WHERE " + condition;
}

// Each ID of D with a value the statement computes for it, written into R.
std::string Stores(const std::string& value) {
  return "INSERT INTO DOCSADM.R (N, T) SELECT ID, " + value + " FROM DOCSADM.D";
}

constexpr const char* kDateFailed =
    "Conversion failed when converting date and/or time from character string.";

class OperandTypingCases : public SentStatementCases<TypingCase> {
 protected:
  OperandTypingCases() : SentStatementCases(kTables) {}

  void ExpectOutcome(const TypingCase& c, const dmsim::SqlOutcome& outcome) {
    EXPECT_EQ(outcome.ErrNumber, c.error) << outcome.ErrDescription;
    if (!c.message.empty()) {
      EXPECT_THAT(outcome.ErrDescription, testing::EndsWith(c.message));
    }
    EXPECT_THAT(lib.Query(c.check), ElementsAreArray(c.found));
    if (c.error != 0) {
      EXPECT_THAT(lib.Query(kRows), ElementsAreArray(kRowsAsCreated));
      EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.R"), "0");
      EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.TRIG"), "0");
    }
  }
};

TEST_P(OperandTypingCases, AsTheServerTypesThem) {
  const auto& [c, sent] = GetParam();
  ExpectOutcome(c, Send(c.statement, sent));
}

// "datetime (Transact-SQL)", its supported string literal formats, and "Data type precedence
// (Transact-SQL)": a string literal beside a DATETIME is converted to DATETIME, so every form
// the page lists finds the same moment. The ISO 8601 forms ('yyyy-mm-ddThh:mi:ss[.mmm]',
// 'yyyymmdd[ hh:mi:ss[.mmm]]') and the numeric form under the default month-day-year order are
// read as dates; a date alone is midnight. Text that is no date fails with 241.
INSTANTIATE_TEST_SUITE_P(
    DateTimeLiterals, OperandTypingCases,
    testing::Combine(
        testing::Values(
            TypingCase{"datetime_equals_the_stored_form",
                       Finds("AT = '2024-01-05 09:00:00.000'"),
                       0,
                       {"1|NULL"}},
            TypingCase{"datetime_equals_without_fractions",
                       Finds("AT = '2024-01-05 09:00:00'"),
                       0,
                       {"1|NULL"}},
            TypingCase{"datetime_equals_unseparated", Finds("AT = '20240105'"), 0, {"2|NULL"}},
            TypingCase{"datetime_equals_unseparated_with_a_time",
                       Finds("AT = '20240105 09:00:00'"),
                       0,
                       {"1|NULL"}},
            TypingCase{
                "datetime_equals_iso_with_a_t", Finds("AT = '2024-01-05T09:00:00'"), 0, {"1|NULL"}},
            TypingCase{"datetime_equals_iso_with_a_t_and_milliseconds",
                       Finds("AT = '2024-01-05T09:00:00.000'"),
                       0,
                       {"1|NULL"}},
            TypingCase{"datetime_equals_the_date_alone", Finds("AT = '2024-01-05'"), 0, {"2|NULL"}},
            TypingCase{"datetime_equals_numeric_month_first",
                       Finds("AT = '01/05/2024 09:00'"),
                       0,
                       {"1|NULL"}},
            TypingCase{"datetime_after_an_unseparated_date",
                       Finds("AT > '20240105'"),
                       0,
                       {"1|NULL", "3|NULL"}},
            TypingCase{"datetime_at_or_after_a_t_literal",
                       Finds("AT >= '2024-01-05T09:00:00'"),
                       0,
                       {"1|NULL", "3|NULL"}},
            TypingCase{"ordering_against_a_t_literal_counts_the_right_rows",
                       "INSERT INTO DOCSADM.R (N) SELECT COUNT(*) FROM DOCSADM.D WHERE AT < "
                       "'2024-01-05T09:00:00'",
                       0,
                       {"1|NULL"}},
            TypingCase{"datetime_between_unseparated_literals",
                       Finds("AT BETWEEN '20240105' AND '20240105 23:59:59'"),
                       0,
                       {"1|NULL", "2|NULL"}},
            TypingCase{"datetime_between_t_literals",
                       Finds("AT BETWEEN '2024-01-05T00:00:01' AND '2024-01-06T13:30:00'"),
                       0,
                       {"1|NULL", "3|NULL"}},
            TypingCase{"datetime_in_a_list_of_literals",
                       Finds("AT IN ('20240105 09:00', '2024-01-06T13:30:00')"),
                       0,
                       {"1|NULL", "3|NULL"}},
            TypingCase{"searched_case_compares_a_datetime",
                       Stores("CASE WHEN AT >= '20240105 12:00' THEN 'late' ELSE 'early' END"),
                       0,
                       {"1|early", "2|early", "3|late"}},
            TypingCase{"simple_case_on_a_datetime",
                       Stores("CASE AT WHEN '20240105' THEN 'midnight' WHEN "
                              "'2024-01-05T09:00:00' THEN 'nine' ELSE 'other' END"),
                       0,
                       {"1|nine", "2|midnight", "3|other"}},
            TypingCase{"text_that_is_no_date_beside_a_datetime",
                       Finds("AT = 'soon'"),
                       241,
                       {},
                       kDateFailed},
            TypingCase{"text_that_is_no_date_in_a_range",
                       Finds("AT BETWEEN '20240105' AND 'later'"),
                       241,
                       {},
                       kDateFailed}),
        testing::Values(Sent::Passthrough, Sent::InTrigger)),
    SentCaseName<TypingCase>);

// "date (Transact-SQL)", its supported string literal formats: 'yyyy-mm-dd', 'yyyymmdd' and
// the numeric 'mm/dd/yyyy' under the default order; beside a DATE the literal is converted to
// DATE ("Data type precedence (Transact-SQL)"). Text that is no date fails with 241.
INSTANTIATE_TEST_SUITE_P(
    DateLiterals, OperandTypingCases,
    testing::Combine(
        testing::Values(
            TypingCase{"date_equals_iso", Finds("DAY = '2024-01-05'"), 0, {"1|NULL"}},
            TypingCase{"date_equals_unseparated", Finds("DAY = '20240105'"), 0, {"1|NULL"}},
            TypingCase{
                "date_equals_numeric_month_first", Finds("DAY = '01/05/2024'"), 0, {"1|NULL"}},
            TypingCase{"date_before_an_unseparated_date", Finds("DAY < '20240105'"), 0, {"2|NULL"}},
            TypingCase{"date_between_mixed_forms",
                       Finds("DAY BETWEEN '20240105' AND '2024-01-06'"),
                       0,
                       {"1|NULL", "3|NULL"}},
            TypingCase{"date_in_a_list_of_literals",
                       Finds("DAY IN ('20240104', '01/06/2024')"),
                       0,
                       {"2|NULL", "3|NULL"}},
            TypingCase{"searched_case_compares_a_date",
                       Stores("CASE WHEN DAY > '20240104' THEN 'later' ELSE 'first' END"),
                       0,
                       {"1|later", "2|first", "3|later"}},
            TypingCase{"simple_case_on_a_date",
                       Stores("CASE DAY WHEN '20240104' THEN 'fourth' WHEN '01/06/2024' THEN "
                              "'sixth' ELSE 'other' END"),
                       0,
                       {"1|other", "2|fourth", "3|sixth"}},
            TypingCase{"text_that_is_no_date_beside_a_date",
                       Finds("DAY = 'someday'"),
                       241,
                       {},
                       kDateFailed},
            TypingCase{"text_that_is_no_date_in_a_list_beside_a_date",
                       Finds("DAY IN ('20240104', 'never')"),
                       241,
                       {},
                       kDateFailed}),
        testing::Values(Sent::Passthrough, Sent::InTrigger)),
    SentCaseName<TypingCase>);

// "smalldatetime (Transact-SQL)": the string literal formats of datetime, held to the minute; a
// literal beside a SMALLDATETIME is converted to it, and seconds of 29.998 or less are rounded
// down to the minute.
INSTANTIATE_TEST_SUITE_P(
    SmallDateTimeLiterals, OperandTypingCases,
    testing::Combine(
        testing::Values(TypingCase{"smalldatetime_equals_unseparated_with_a_time",
                                   Finds("SMALL = '20240105 09:00'"),
                                   0,
                                   {"1|NULL"}},
                        TypingCase{"smalldatetime_at_or_after_a_t_literal",
                                   Finds("SMALL >= '2024-01-05T09:00:00'"),
                                   0,
                                   {"1|NULL", "3|NULL"}},
                        TypingCase{"smalldatetime_between_unseparated_literals",
                                   Finds("SMALL BETWEEN '20240105' AND '20240105 23:59'"),
                                   0,
                                   {"1|NULL", "2|NULL"}},
                        TypingCase{"smalldatetime_in_a_list_of_literals",
                                   Finds("SMALL IN ('2024-01-05', '2024-01-06T13:30:00')"),
                                   0,
                                   {"2|NULL", "3|NULL"}},
                        TypingCase{"smalldatetime_rounds_the_literals_seconds",
                                   Finds("SMALL = '2024-01-05 09:00:20'"),
                                   0,
                                   {"1|NULL"}}),
        testing::Values(Sent::Passthrough, Sent::InTrigger)),
    SentCaseName<TypingCase>);

// "datetime2 (Transact-SQL)": its string literals take up to seven digits of a second's fraction
// and years from 0001, where a DATETIME takes three and starts at 1753; a literal beside a
// DATETIME2, or written to one, is converted to DATETIME2.
INSTANTIATE_TEST_SUITE_P(
    DateTime2Literals, OperandTypingCases,
    testing::Combine(
        testing::Values(TypingCase{"datetime2_equals_seven_fraction_digits",
                                   Finds("LATER = '2024-01-05 09:00:00.2500000'"),
                                   0,
                                   {"1|NULL"}},
                        TypingCase{"datetime2_after_a_year_before_1753",
                                   Finds("LATER > '1600-01-01' AND ID = 2"),
                                   0,
                                   {"2|NULL"}},
                        TypingCase{"datetime2_written_with_seven_fraction_digits",
                                   "UPDATE DOCSADM.D SET LATER = '2024-01-07 10:00:00.1234567' "
                                   "WHERE ID = 3",
                                   0,
                                   {"3"},
                                   {},
                                   "SELECT ID FROM DOCSADM.D WHERE LATER >= '2024-01-07'"},
                        TypingCase{"datetime_refuses_seven_fraction_digits",
                                   Finds("AT = '2024-01-05 09:00:00.0000000'"),
                                   241,
                                   {},
                                   kDateFailed}),
        testing::Values(Sent::Passthrough, Sent::InTrigger)),
    SentCaseName<TypingCase>);

// "SET DATEFORMAT (Transact-SQL)", "datetime (Transact-SQL)" and "date (Transact-SQL)": under a
// day-month-year order a DATETIME reads 'yyyy-mm-dd[ hh:mi:ss]' as year, day, month and
// 'dd/mm/yyyy' day first, while the ISO 8601 forms with a 'T' and 'yyyymmdd' read the same under
// every order; a DATE reads 'yyyy-mm-dd' as year, month, day under every order. A month out of
// range fails a DATETIME with 242 ("datetime (Transact-SQL)": out-of-range value) and a DATETIME2
// with 241, the conversion error of the newer date types. A trigger body's
// literals are read month first whatever the login (a declared gap of the simulated server), so
// these rows are sent through the passthrough only.
INSTANTIATE_TEST_SUITE_P(
    DayFirstLogin, OperandTypingCases,
    testing::Combine(
        testing::Values(
            TypingCase{"datetime_reads_year_day_month",
                       Finds("AT = '2024-05-01 09:00:00'"),
                       0,
                       {"1|NULL"}},
            TypingCase{"datetime_reads_the_date_alone_year_day_month",
                       Finds("AT = '2024-05-01'"),
                       0,
                       {"2|NULL"}},
            TypingCase{"datetime_reads_numeric_day_first",
                       Finds("AT = '05/01/2024 09:00'"),
                       0,
                       {"1|NULL"}},
            TypingCase{"datetime_reads_a_t_literal_as_everywhere",
                       Finds("AT >= '2024-01-05T09:00:00'"),
                       0,
                       {"1|NULL", "3|NULL"}},
            TypingCase{"datetime_reads_unseparated_as_everywhere",
                       Finds("AT BETWEEN '20240105' AND '20240105 23:59:59'"),
                       0,
                       {"1|NULL", "2|NULL"}},
            TypingCase{"date_reads_iso_year_month_day",
                       Finds("DAY IN ('2024-01-05', '2024-01-06')"),
                       0,
                       {"1|NULL", "3|NULL"}},
            TypingCase{"date_reads_numeric_day_first", Finds("DAY = '05/01/2024'"), 0, {"1|NULL"}},
            TypingCase{"datetime_refuses_a_thirteenth_month",
                       "UPDATE DOCSADM.D SET AT = '05/13/2024 10:00' WHERE ID = 3",
                       242,
                       kRowsAsCreated,
                       {},
                       kRows},
            TypingCase{"datetime2_refuses_a_thirteenth_month",
                       "UPDATE DOCSADM.D SET LATER = '05/13/2024 10:00' WHERE ID = 3", 241,
                       kRowsAsCreated, kDateFailed, kRows}),
        testing::Values(Sent::DayFirstLogin)),
    SentCaseName<TypingCase>);

// "CASE (Transact-SQL)": the result is the type of highest precedence among the THEN and ELSE
// expressions ("Data type precedence (Transact-SQL)"), so a text branch beside a whole number
// is converted to int, and text that is no number fails with 245 and undoes the statement. A
// CASE of text and DATETIME is a DATETIME, read from the text as the datetime page reads it.
INSTANTIATE_TEST_SUITE_P(
    CaseBranches, OperandTypingCases,
    testing::Combine(
        testing::Values(
            TypingCase{"text_branch_beside_an_int_is_stored_as_the_number",
                       Stores("CASE WHEN ID = 1 THEN '007' ELSE 5 END") + " WHERE ID IN (1, 2)",
                       0,
                       {"1|7", "2|5"}},
            TypingCase{"text_branch_that_is_no_number_beside_an_int",
                       Stores("CASE WHEN ID = 1 THEN 'abc' ELSE 5 END"),
                       245,
                       {},
                       "Conversion failed when converting the varchar value 'abc' to data type "
                       "int."},
            TypingCase{"else_null_takes_the_type_of_the_other_branches",
                       Stores("CASE WHEN ID = 1 THEN '007' WHEN ID = 2 THEN 12 ELSE NULL END"),
                       0,
                       {"1|7", "2|12", "3|NULL"}},
            TypingCase{"nested_case_is_converted_to_the_outer_type",
                       Stores("CASE WHEN ID = 3 THEN 0 ELSE CASE ID WHEN 1 THEN '007' ELSE "
                              "' 12' END END"),
                       0,
                       {"1|7", "2|12", "3|0"}},
            TypingCase{"nested_case_with_text_that_is_no_number",
                       Stores("CASE WHEN ID = 3 THEN 0 ELSE CASE ID WHEN 1 THEN '007' ELSE 'x' "
                              "END END"),
                       245,
                       {}},
            TypingCase{"update_stores_the_number_of_a_text_branch",
                       "UPDATE DOCSADM.D SET CODE = CASE WHEN ID = 1 THEN '008' ELSE NUM END "
                       "WHERE ID IN (1, 2)",
                       0,
                       {"1|8|7|NULL", "2|12|12|xy", "3| 12|NULL|NULL"},
                       {},
                       kRows},
            TypingCase{"update_with_a_text_branch_that_is_no_number",
                       "UPDATE DOCSADM.D SET CODE = CASE WHEN ID = 2 THEN SHORT ELSE NUM END",
                       245,
                       kRowsAsCreated,
                       {},
                       kRows},
            TypingCase{"case_of_text_compared_with_a_number",
                       Finds("CASE WHEN ID = 1 THEN '007' ELSE '8' END = 7"),
                       0,
                       {"1|NULL"}},
            TypingCase{"simple_case_of_an_int_with_text_to_match",
                       Stores("CASE ID WHEN '01' THEN 'one' ELSE 'other' END"),
                       0,
                       {"1|one", "2|other", "3|other"}},
            TypingCase{"case_of_text_and_datetime_compared_with_a_literal",
                       Finds("CASE WHEN ID = 1 THEN '20240105 09:00' ELSE AT END = "
                             "'2024-01-05T09:00:00'"),
                       0,
                       {"1|NULL"}},
            TypingCase{"case_of_text_that_is_no_date_and_datetime",
                       Finds("CASE WHEN ID = 1 THEN 'never' ELSE AT END > '20240101'"),
                       241,
                       {},
                       kDateFailed}),
        testing::Values(Sent::Passthrough, Sent::InTrigger)),
    SentCaseName<TypingCase>);

// Function results and other expressions take their type from the server's reference pages,
// and data type precedence converts where they meet another type:
// - "ISNULL (Transact-SQL)": the result has the type of the first argument, the replacement is
//   converted to it;
// - "COALESCE (Transact-SQL)": the result has the type of highest precedence among the
//   arguments;
// - "LEFT", "SUBSTRING", "REPLACE", "UPPER", "CONVERT" to VARCHAR (Transact-SQL): text, which a
//   number beside it converts to the number's type;
// - "LEN", "CHARINDEX", "DATALENGTH (Transact-SQL)": int; DATALENGTH counts the bytes, two a
//   character of NVARCHAR;
// - "Subqueries (SQL Server)", "Parentheses (Transact-SQL)", "/ (Divide)", "% (Modulus)":
//   a subquery's value, a parenthesized expression, a derived table's column and the right
//   operand of / and % keep their types;
// - "Data type precedence (Transact-SQL)": text beside a decimal or float literal is converted to
//   the number's type, and text that is no number fails with 8114 ("Error converting data type
//   varchar to numeric."); beside an int, '1.50' is no int and fails with 245.
INSTANTIATE_TEST_SUITE_P(
    FunctionResults, OperandTypingCases,
    testing::Combine(
        testing::Values(
            TypingCase{"isnull_of_text_and_int_compared_with_a_number",
                       Finds("ISNULL(CODE, NUM) = 12"),
                       0,
                       {"2|NULL", "3|NULL"}},
            TypingCase{"isnull_cuts_the_replacement_to_the_column",
                       Stores("ISNULL(SHORT, 'abcd')") + " WHERE ID = 1",
                       0,
                       {"1|ab"}},
            TypingCase{"isnull_of_an_int_column_with_text_that_is_no_number",
                       Stores("ISNULL(NUM, 'x')"),
                       245,
                       {}},
            TypingCase{"coalesce_of_text_and_int_compared_with_a_number",
                       Finds("COALESCE(CODE, 5) = 7"),
                       0,
                       {"1|NULL"}},
            TypingCase{"coalesce_of_text_and_int_is_an_int",
                       Stores("COALESCE(CODE, 5)"),
                       0,
                       {"1|7", "2|5", "3|12"}},
            TypingCase{"coalesce_of_text_and_int_in_arithmetic",
                       Stores("COALESCE(CODE, 5) + 1"),
                       0,
                       {"1|8", "2|6", "3|13"}},
            TypingCase{"left_compared_with_a_number", Finds("LEFT(CODE, 2) = 0"), 0, {"1|NULL"}},
            TypingCase{"substring_compared_with_a_number",
                       Finds("SUBSTRING(CODE, 2, 2) = 7"),
                       0,
                       {"1|NULL"}},
            TypingCase{"replace_compared_with_a_number",
                       Finds("REPLACE(CODE, ' ', '') = 12"),
                       0,
                       {"3|NULL"}},
            TypingCase{"upper_compared_with_a_number", Finds("UPPER(CODE) = 7"), 0, {"1|NULL"}},
            TypingCase{"convert_to_text_compared_with_a_number",
                       Finds("CONVERT(VARCHAR(5), NUM) = 12"),
                       0,
                       {"2|NULL"}},
            TypingCase{"function_result_that_is_no_number_beside_an_int",
                       Finds("UPPER(SHORT) = 1"),
                       245,
                       {}},
            TypingCase{"len_compared_with_text", Finds("LEN(CODE) = '3'"), 0, {"1|NULL", "3|NULL"}},
            TypingCase{"charindex_compared_with_text",
                       Finds("CHARINDEX('7', CODE) = '03'"),
                       0,
                       {"1|NULL"}},
            TypingCase{"datalength_compared_with_text",
                       Finds("DATALENGTH(CODE) = '3'"),
                       0,
                       {"1|NULL", "3|NULL"}},
            TypingCase{"datalength_of_an_nvarchar_column",
                       Stores("DATALENGTH(WIDE)") + " WHERE ID = 1",
                       0,
                       {"1|6"}},
            TypingCase{"datalength_of_an_nvarchar_literal",
                       "INSERT INTO DOCSADM.R (N, T) VALUES (1, DATALENGTH(N'abc'))",
                       0,
                       {"1|6"}},
            TypingCase{
                "parenthesized_column_compared_with_a_number", Finds("(CODE) = 7"), 0, {"1|NULL"}},
            TypingCase{"text_column_compared_with_a_subquerys_int",
                       Finds("CODE = (SELECT X.NUM FROM DOCSADM.D AS X WHERE X.ID = 1)"),
                       0,
                       {"1|NULL"}},
            TypingCase{"subquerys_text_compared_with_an_int_column",
                       Finds("(SELECT X.CODE FROM DOCSADM.D AS X WHERE X.ID = 3) = NUM"),
                       0,
                       {"2|NULL"}},
            TypingCase{"derived_tables_text_column_compared_with_a_number",
                       "INSERT INTO DOCSADM.R (N) SELECT Q.ID FROM (SELECT ID, CODE FROM "
                       "DOCSADM.D) AS Q WHERE Q.CODE = 12",
                       0,
                       {"3|NULL"}},
            TypingCase{"text_column_right_of_a_division", Finds("14 / CODE = 2"), 0, {"1|NULL"}},
            TypingCase{"text_column_right_of_a_modulus", Finds("15 % CODE = 1"), 0, {"1|NULL"}},
            TypingCase{
                "text_that_is_no_number_right_of_a_division", Finds("14 / SHORT = 1"), 245, {}},
            TypingCase{"text_column_equals_decimal_literals",
                       Finds("PRICE = 1.5 OR PRICE = 2.0"),
                       0,
                       {"1|NULL", "2|NULL"}},
            TypingCase{"text_column_equals_a_float_literal", Finds("PRICE = 25E-2"), 0, {"3|NULL"}},
            TypingCase{"text_that_is_no_number_beside_a_decimal", Finds("SHORT = 1.5"), 8114, {}},
            TypingCase{"decimal_text_beside_an_int", Finds("PRICE = 2"), 245, {}}),
        testing::Values(Sent::Passthrough, Sent::InTrigger)),
    SentCaseName<TypingCase>);

// "IN (Transact-SQL)": the test is true when test_expression equals any expression of the list,
// as the OR of `test_expression = expression` for each, and "Data type precedence
// (Transact-SQL)" converts each such pair on its own: text beside a number is read as the
// number, text beside text stays text. A NULL compared by IN or NOT IN is UNKNOWN.
INSTANTIATE_TEST_SUITE_P(
    InListItems, OperandTypingCases,
    testing::Combine(testing::Values(TypingCase{"text_item_beside_a_number_item_compares_as_text",
                                                Finds("CODE IN (8, '7')"),
                                                0,
                                                {}},
                                     TypingCase{"number_item_reads_the_text_as_a_number",
                                                Finds("CODE IN (12, 'abc')"),
                                                0,
                                                {"3|NULL"}},
                                     TypingCase{"not_in_meets_each_item_alike",
                                                Finds("CODE NOT IN (8, '7')"),
                                                0,
                                                {"1|NULL", "3|NULL"}},
                                     TypingCase{"not_in_with_a_null_item_finds_nothing",
                                                Finds("CODE NOT IN (8, '7', NULL)"),
                                                0,
                                                {}},
                                     TypingCase{"items_of_one_type_convert_the_text_once",
                                                Finds("CODE IN (7, 12)"),
                                                0,
                                                {"1|NULL", "3|NULL"}},
                                     TypingCase{"date_beside_a_literal_and_a_datetime",
                                                Finds("DAY IN ('20240106', AT)"),
                                                0,
                                                {"3|NULL"}},
                                     TypingCase{"text_that_is_no_number_beside_a_number_item",
                                                Finds("SHORT IN ('ab', 1)"),
                                                245,
                                                {}}),
                     testing::Values(Sent::Passthrough, Sent::InTrigger)),
    SentCaseName<TypingCase>);

// "Qualifying Column Names in Subqueries" and "INSERT (Transact-SQL)": a column name is
// qualified by the tables of the FROM clause at its own level, then the outer query's; the
// table an INSERT writes is no table of its SELECT or of its VALUES' subqueries, so a bare CODE
// there is D's VARCHAR, converted beside a number, and a bare NUM D's INT, beside which text
// that is no int fails with 245 ("Data type precedence (Transact-SQL)"), whatever types AUDIT's
// columns of those names have.
INSTANTIATE_TEST_SUITE_P(
    InsertTargetScope, OperandTypingCases,
    testing::Combine(
        testing::Values(
            TypingCase{"select_of_an_insert_types_its_own_tables",
                       "INSERT INTO DOCSADM.AUDIT (ID, CODE) SELECT ID, CODE FROM DOCSADM.D "
                       "WHERE CODE = 7",
                       0,
                       {"1|7"},
                       {},
                       "SELECT ID, CODE FROM DOCSADM.AUDIT ORDER BY ID"},
            TypingCase{"subquery_of_insert_values_types_its_own_tables",
                       "INSERT INTO DOCSADM.AUDIT (ID, CODE) VALUES (9, (SELECT ID FROM "
                       "DOCSADM.D WHERE CODE = 12))",
                       0,
                       {"9|3"},
                       {},
                       "SELECT ID, CODE FROM DOCSADM.AUDIT ORDER BY ID"},
            TypingCase{"select_of_an_insert_reads_text_beside_its_own_int",
                       "INSERT INTO DOCSADM.AUDIT (ID) SELECT ID FROM DOCSADM.D WHERE NUM = '7.0'",
                       245,
                       {},
                       {},
                       "SELECT ID, CODE FROM DOCSADM.AUDIT ORDER BY ID"}),
        testing::Values(Sent::Passthrough, Sent::InTrigger)),
    SentCaseName<TypingCase>);

}  // namespace
