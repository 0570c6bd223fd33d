// How the server stores, compares and converts values, sent through the passthrough and run
// inside a trigger body alike: declared lengths, CHAR padding, text beside a number, SUBSTRING,
// the server's error numbers for constraints, overflows and dates out of range, a DATETIME
// written as text without a style, values written into DECIMAL and NUMERIC columns, and
// date-time literals with more than three digits of a second's fraction. Each row is the outcome
// the server documents; a statement that fails leaves nothing behind, in a trigger the firing
// statement included.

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

struct ValueCase {
  const char* name;
  std::string statement;
  int error;                       // 0: accepted
  std::vector<std::string> found;  // R's rows afterwards: N|T, or V's when `check` names it
  std::string check = "SELECT N, T FROM DOCSADM.R ORDER BY rowid";
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

// V holds two codes that are numbers as text; R takes what a statement finds; C and F have a
// CHECK constraint and a foreign key to P; D holds moments in each date type, M decimals.
constexpr const char* kTables[] = {
    "CREATE TABLE DOCSADM.V (ID INT, CODE VARCHAR(5), FIXED CHAR(4), SMALL SMALLINT, "
    "AT DATETIME)",
    "INSERT INTO DOCSADM.V (ID, CODE, FIXED) VALUES (7, '007', 'ab')",
    "INSERT INTO DOCSADM.V (ID, CODE, FIXED) VALUES (12, ' 12', 'cd')",
    "CREATE TABLE DOCSADM.R (N INT, T VARCHAR(40))",
    "CREATE TABLE DOCSADM.C (N INT CHECK (N > 0))",
    "CREATE TABLE DOCSADM.P (ID INT PRIMARY KEY)",
    "CREATE TABLE DOCSADM.F (P_ID INT REFERENCES P (ID))",
    "CREATE TABLE DOCSADM.TRIG (N INT)",
    "CREATE TABLE DOCSADM.D (ID INT, AT DATETIME, SMALL_AT SMALLDATETIME, ON_DAY DATE)",
    "INSERT INTO DOCSADM.D VALUES (1, '2024-01-05 09:00', '2024-12-31 23:59', '2024-01-05')",
    "INSERT INTO DOCSADM.D (ID, AT, SMALL_AT) VALUES (2, '2024-06-15 12:07', '2024-06-15 00:30')",
    "CREATE TABLE DOCSADM.M (ID INT, AMOUNT DECIMAL(5,2), WHOLE NUMERIC(4))",
    "INSERT INTO DOCSADM.M VALUES (1, 1.5, 7)",
};

constexpr const char* kCodes = "SELECT ID, CODE, '[' || FIXED || ']' FROM DOCSADM.V ORDER BY ID";
const std::vector<std::string> kCodesAsCreated = {"7|007|[ab  ]", "12| 12|[cd  ]"};
constexpr const char* kAmounts = "SELECT ID, AMOUNT, WHOLE FROM DOCSADM.M ORDER BY ID";
const std::vector<std::string> kAmountsAsCreated = {"1|1.5|7"};

class ServerValueCases : public SentStatementCases<ValueCase> {
 protected:
  ServerValueCases() : SentStatementCases(kTables) {}
};

TEST_P(ServerValueCases, AsTheServerDocuments) {
  const auto& [c, sent] = GetParam();
  const dmsim::SqlOutcome outcome = Send(c.statement, sent);
  EXPECT_EQ(outcome.ErrNumber, c.error) << outcome.ErrDescription;
  EXPECT_THAT(lib.Query(c.check), ElementsAreArray(c.found));
  if (c.error != 0) {
    EXPECT_THAT(lib.Query(kCodes), ElementsAreArray(kCodesAsCreated));
    EXPECT_THAT(lib.Query(kAmounts), ElementsAreArray(kAmountsAsCreated));
    EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.TRIG"), "0");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Documented, ServerValueCases,
    testing::Combine(
        testing::Values(
            // Declared lengths: too long is refused and undone; blanks past the length are cut.
            ValueCase{"too_long_for_its_column",
                      "INSERT INTO DOCSADM.V (ID, CODE) VALUES (3, 'abcdef')", 2628,
                      kCodesAsCreated, kCodes},
            ValueCase{"one_row_too_long_undoes_every_row",
                      "UPDATE DOCSADM.V SET CODE = CASE ID WHEN 7 THEN 'ok' ELSE 'toolong' END",
                      2628, kCodesAsCreated, kCodes},
            ValueCase{"too_long_from_a_query",
                      "INSERT INTO DOCSADM.V (ID, CODE) SELECT ID + 100, 'abcdef' FROM "
                      "DOCSADM.V WHERE ID = 7",
                      2628, kCodesAsCreated, kCodes},
            ValueCase{"too_long_through_an_alias_of_update_from",
                      "UPDATE X SET CODE = 'abcdef' FROM DOCSADM.V AS X JOIN DOCSADM.V AS Y ON "
                      "Y.ID = X.ID WHERE X.ID = 7",
                      2628, kCodesAsCreated, kCodes},
            ValueCase{"blanks_past_the_length_cut",
                      "UPDATE DOCSADM.V SET CODE = 'abc      ' WHERE ID = 7",
                      0,
                      {"7|abc  |[ab  ]", "12| 12|[cd  ]"},
                      kCodes},
            // CHAR(n) is padded with blanks and compares without them.
            ValueCase{"char_padded",
                      "UPDATE DOCSADM.V SET FIXED = 'x' WHERE ID = 12",
                      0,
                      {"7|007|[ab  ]", "12| 12|[x   ]"},
                      kCodes},
            ValueCase{"char_compares_without_its_blanks",
                      "INSERT INTO DOCSADM.R (N, T) SELECT ID, FIXED FROM DOCSADM.V WHERE FIXED "
                      "= 'ab'",
                      0,
                      {"7|ab  "}},
            // Text beside a number is converted to the number's type.
            ValueCase{"varchar_equals_a_number_with_leading_zeros",
                      "INSERT INTO DOCSADM.R (N, T) SELECT ID, CODE FROM DOCSADM.V WHERE CODE = 7",
                      0,
                      {"7|007"}},
            ValueCase{"varchar_in_a_list_of_numbers",
                      "INSERT INTO DOCSADM.R (N, T) SELECT ID, CODE FROM DOCSADM.V WHERE CODE "
                      "NOT IN (8, 9) AND CODE IN (7, 12)",
                      0,
                      {"7|007", "12| 12"}},
            ValueCase{"text_that_is_no_number_beside_an_int",
                      "INSERT INTO DOCSADM.R (N, T) SELECT ID, CODE FROM DOCSADM.V WHERE ID = "
                      "'seven'",
                      245,
                      {}},
            ValueCase{"varchar_column_that_is_no_number_in_arithmetic",
                      "INSERT INTO DOCSADM.R (N, T) SELECT 1, 'x' FROM DOCSADM.V WHERE FIXED - "
                      "1 = 0",
                      245,
                      {}},
            // SUBSTRING counts the positions before 1 as part of the length.
            ValueCase{"substring_from_before_the_first_character",
                      "INSERT INTO DOCSADM.R (N, T) VALUES (1, SUBSTRING('hello', -2, 4))",
                      0,
                      {"1|h"}},
            // Error numbers.
            ValueCase{"check_constraint", "INSERT INTO DOCSADM.C (N) VALUES (0)", 547, {}},
            ValueCase{"foreign_key", "INSERT INTO DOCSADM.F (P_ID) VALUES (5)", 547, {}},
            ValueCase{"int_into_a_smallint_overflows",
                      "INSERT INTO DOCSADM.V (ID, SMALL) VALUES (3, 70000)", 220, kCodesAsCreated,
                      kCodes},
            ValueCase{"dateadd_past_the_datetime_range",
                      "INSERT INTO DOCSADM.V (ID, AT) VALUES (3, DATEADD(year, 8000, "
                      "'2024-01-05'))",
                      517, kCodesAsCreated, kCodes},
            // "DATEADD (Transact-SQL)": a number past int's range is 8115, not a date's overflow.
            ValueCase{"dateadd_number_past_int",
                      "INSERT INTO DOCSADM.V (ID, AT) VALUES (3, DATEADD(year, 2147483648, "
                      "'20060731'))",
                      8115, kCodesAsCreated, kCodes},
            ValueCase{"dateadd_number_below_int",
                      "INSERT INTO DOCSADM.V (ID, AT) VALUES (3, DATEADD(year, -2147483649, "
                      "'20060731'))",
                      8115, kCodesAsCreated, kCodes}),
        testing::Values(Sent::Passthrough, Sent::InTrigger)),
    SentCaseName<ValueCase>);

// "CAST and CONVERT (Transact-SQL)": without a style, datetime and smalldatetime are written in
// style 0 (the same as 100), 'mon dd yyyy hh:miAM (or PM)'; date is written 'yyyy-mm-dd'.
// Styles apply to date and time values: text converted to text stays as written.
INSTANTIATE_TEST_SUITE_P(
    DateTimeAsText, ServerValueCases,
    testing::Combine(
        testing::Values(
            ValueCase{"cast_of_a_datetime_column",
                      "INSERT INTO DOCSADM.R SELECT ID, CAST(AT AS VARCHAR(30)) FROM DOCSADM.D",
                      0,
                      {"1|Jan  5 2024  9:00AM", "2|Jun 15 2024 12:07PM"}},
            ValueCase{"convert_without_a_style",
                      "INSERT INTO DOCSADM.R SELECT ID, CONVERT(VARCHAR, d.AT) FROM DOCSADM.D d",
                      0,
                      {"1|Jan  5 2024  9:00AM", "2|Jun 15 2024 12:07PM"}},
            ValueCase{"styles_0_and_100",
                      "INSERT INTO DOCSADM.R SELECT 0, CONVERT(NVARCHAR(20), AT, 0) FROM "
                      "DOCSADM.D WHERE ID = 1 UNION ALL SELECT 100, CONVERT(VARCHAR(20), AT, 100) "
                      "FROM DOCSADM.D WHERE ID = 1",
                      0,
                      {"0|Jan  5 2024  9:00AM", "100|Jan  5 2024  9:00AM"}},
            ValueCase{"smalldatetime_column",
                      "INSERT INTO DOCSADM.R SELECT ID, CAST(SMALL_AT AS VARCHAR(30)) FROM "
                      "DOCSADM.D",
                      0,
                      {"1|Dec 31 2024 11:59PM", "2|Jun 15 2024 12:30AM"}},
            ValueCase{"cut_to_the_length",
                      "INSERT INTO DOCSADM.R SELECT ID, CAST(AT AS CHAR(11)) FROM DOCSADM.D WHERE "
                      "ID = 1",
                      0,
                      {"1|Jan  5 2024"}},
            ValueCase{"date_column",
                      "INSERT INTO DOCSADM.R SELECT ID, CAST(ON_DAY AS VARCHAR(30)) FROM "
                      "DOCSADM.D WHERE ID = 1",
                      0,
                      {"1|2024-01-05"}},
            ValueCase{"text_like_a_datetime_stays_as_written",
                      "INSERT INTO DOCSADM.R VALUES (1, CAST('2024-01-05 09:00:00.000' AS "
                      "VARCHAR(30))), (2, CONVERT(VARCHAR(30), '2024-01-05 09:00:00.000', 101))",
                      0,
                      {"1|2024-01-05 09:00:00.000", "2|2024-01-05 09:00:00.000"}},
            ValueCase{
                "text_column_like_a_datetime_stays_as_written",
                "INSERT INTO DOCSADM.R SELECT X.N, CAST(X.T AS VARCHAR(30)) FROM (SELECT 1 AS "
                "N, CAST('2024-01-05 09:00:00.000' AS VARCHAR(23)) AS T) AS X",
                0,
                {"1|2024-01-05 09:00:00.000"}},
            ValueCase{"text_of_a_styled_conversion_stays_as_written",
                      "INSERT INTO DOCSADM.R SELECT ID, CAST(CONVERT(VARCHAR(23), AT, 121) AS "
                      "VARCHAR(10)) FROM DOCSADM.D WHERE ID = 1",
                      0,
                      {"1|2024-01-05"}}),
        testing::Values(Sent::Passthrough, Sent::InTrigger)),
    SentCaseName<ValueCase>);

// "decimal and numeric (Transact-SQL)": a value given more decimal places than the column's
// scale is rounded (a quotient too); "CAST and CONVERT (Transact-SQL)": rounding is half away from
// zero, a value too large for the precision is 8115, text that is no number 8114. Implicit
// conversion of text to decimal is allowed ("Data type conversion (Database Engine)").
INSTANTIATE_TEST_SUITE_P(
    DecimalColumns, ServerValueCases,
    testing::Combine(
        testing::Values(
            ValueCase{"insert_rounds_to_the_scale",
                      "INSERT INTO DOCSADM.M VALUES (2, 2.345, 12.5), (3, -2.345, -12.5)",
                      0,
                      {"1|1.5|7", "2|2.35|13", "3|-2.35|-13"},
                      kAmounts},
            ValueCase{"update_rounds_to_the_scale",
                      "UPDATE DOCSADM.M SET AMOUNT = 1.005, WHOLE = 0.5 WHERE ID = 1",
                      0,
                      {"1|1.01|1"},
                      kAmounts},
            ValueCase{"insert_select_converts_text",
                      "INSERT INTO DOCSADM.M (ID, AMOUNT) SELECT 2, ' 7.125'",
                      0,
                      {"1|1.5|7", "2|7.13|NULL"},
                      kAmounts},
            ValueCase{"whole_part_too_long", "INSERT INTO DOCSADM.M (ID, AMOUNT) VALUES (2, 1000)",
                      8115, kAmountsAsCreated, kAmounts},
            ValueCase{"rounded_up_past_the_precision",
                      "UPDATE DOCSADM.M SET AMOUNT = 999.995 WHERE ID = 1", 8115, kAmountsAsCreated,
                      kAmounts},
            ValueCase{"numeric_without_a_scale_past_its_precision",
                      "UPDATE DOCSADM.M SET WHOLE = 12345 WHERE ID = 1", 8115, kAmountsAsCreated,
                      kAmounts},
            ValueCase{"text_that_is_no_number",
                      "INSERT INTO DOCSADM.M (ID, AMOUNT) SELECT 2, 'abc'", 8114, kAmountsAsCreated,
                      kAmounts},
            // "/ (Divide) (Transact-SQL)": the result has the type of the operand of higher
            // precedence, so a NUMERIC holding a whole value divides as a decimal, on either
            // side of /; an integer divided by an integer drops its fraction.
            ValueCase{"whole_numeric_divided_by_an_int",
                      "UPDATE DOCSADM.M SET AMOUNT = WHOLE / 2 WHERE ID = 1",
                      0,
                      {"1|3.5|7"},
                      kAmounts},
            ValueCase{"int_divided_by_a_whole_numeric",
                      "UPDATE DOCSADM.M SET AMOUNT = 10 / WHOLE WHERE ID = 1",
                      0,
                      {"1|1.43|7"},
                      kAmounts},
            ValueCase{"whole_numeric_divided_in_a_condition",
                      "INSERT INTO DOCSADM.R (N) SELECT ID FROM DOCSADM.M WHERE WHOLE / 2 > 3",
                      0,
                      {"1|NULL"}},
            ValueCase{"decimal_quotient_divided_again",
                      "UPDATE DOCSADM.M SET AMOUNT = WHOLE / ID / 2 WHERE ID = 1",
                      0,
                      {"1|3.5|7"},
                      kAmounts},
            ValueCase{"integers_drop_the_fraction",
                      "UPDATE DOCSADM.M SET AMOUNT = ID / 2 WHERE ID = 1",
                      0,
                      {"1|0|7"},
                      kAmounts}),
        testing::Values(Sent::Passthrough, Sent::InTrigger)),
    SentCaseName<ValueCase>);

// "DATEDIFF (Transact-SQL)" and "DATEPART (Transact-SQL)" convert a string literal to datetime2,
// which takes up to seven digits of a second's fraction; YEAR, MONTH and DAY give what DATEPART
// gives ("YEAR (Transact-SQL)"). "datetime (Transact-SQL)" takes at most three digits, and
// "DATEADD (Transact-SQL)" resolves a string literal to datetime: more digits fail with 241.
INSTANTIATE_TEST_SUITE_P(
    FractionDigits, ServerValueCases,
    testing::Combine(
        testing::Values(
            ValueCase{"datediff_reads_seven_digits",
                      "INSERT INTO DOCSADM.R VALUES (DATEDIFF(millisecond, '2024-01-05 "
                      "09:00:00.1234567', '2024-01-05 09:00:01'), 'ms'), (DATEDIFF(day, "
                      "'2024-01-05 23:59:59.9999999', '2024-01-06T00:00:00.0000001'), 'day')",
                      0,
                      {"877|ms", "1|day"}},
            ValueCase{"datepart_reads_four_to_seven_digits",
                      "INSERT INTO DOCSADM.R VALUES (DATEPART(millisecond, '2024-01-05 "
                      "09:00:07.1234567'), 'ms'), (DATEPART(ss, '2024-01-05 09:00:07.1234'), 's')",
                      0,
                      {"123|ms", "7|s"}},
            ValueCase{"year_month_and_day",
                      "INSERT INTO DOCSADM.R VALUES (YEAR('2024-01-05 09:00:00.1234567') * 10000 + "
                      "MONTH('2024-01-05 09:00:00.123456') * 100 + DAY('2024-01-05 "
                      "09:00:00.12345'), 'ymd')",
                      0,
                      {"20240105|ymd"}},
            ValueCase{"cast_to_datetime_takes_three",
                      "INSERT INTO DOCSADM.R VALUES (1, CAST('2024-01-05 09:00:00.1234' AS "
                      "DATETIME))",
                      241,
                      {}},
            ValueCase{"convert_to_datetime_takes_three",
                      "INSERT INTO DOCSADM.R VALUES (1, CONVERT(DATETIME, "
                      "'2024-01-05T09:00:00.1234567', 126))",
                      241,
                      {}},
            ValueCase{"written_to_a_datetime_column",
                      "INSERT INTO DOCSADM.D (ID, AT) VALUES (3, '2024-01-05 09:00:00.1234567')",
                      241,
                      {"1", "2"},
                      "SELECT ID FROM DOCSADM.D ORDER BY ID"},
            ValueCase{"dateadd_resolves_text_to_datetime",
                      "INSERT INTO DOCSADM.R VALUES (1, DATEADD(day, 1, '2024-01-05 "
                      "09:00:00.1234567'))",
                      241,
                      {}}),
        testing::Values(Sent::Passthrough, Sent::InTrigger)),
    SentCaseName<ValueCase>);

// Inside a trigger body a variable has the type it is declared with ("CAST and CONVERT
// (Transact-SQL)"): a DATETIME variable is written in style 0, a VARCHAR one as it holds.
TEST(DateTimeVariables, ConvertByTheirDeclaredType) {
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
  lib.Exec("CREATE TABLE DOCSADM.R (N INT, T VARCHAR(40))");
  lib.Exec("CREATE TABLE DOCSADM.TRIG (N INT)");
  const dmsim::SqlOutcome created = lib.Sql(
      "CREATE TRIGGER DOCSADM.TRIG_RUN ON DOCSADM.TRIG FOR INSERT AS\r\n"
      "DECLARE @at DATETIME, @small SMALLDATETIME, @text VARCHAR(30)\r\n"
      "SET @at = '2024-01-05 21:05:00'\r\n"
      "SET @small = '2024-01-05 09:59'\r\n"
      "SET @text = '2024-01-05 09:00:00.000'\r\n"
      "INSERT INTO DOCSADM.R VALUES (1, CAST(@at AS VARCHAR(30))), "
      "(2, CONVERT(VARCHAR(30), @small)), (3, CAST(@text AS VARCHAR(30))), "
      "(4, CONVERT(VARCHAR(30), @text, 100))");
  ASSERT_TRUE(created.Ok()) << created.ErrDescription;
  const dmsim::SqlOutcome fired = lib.Sql("INSERT INTO DOCSADM.TRIG VALUES (1)");
  ASSERT_TRUE(fired.Ok()) << fired.ErrDescription;
  EXPECT_THAT(lib.Query("SELECT N, T FROM DOCSADM.R ORDER BY N"),
              ElementsAreArray({"1|Jan  5 2024  9:05PM", "2|Jan  5 2024  9:59AM",
                                "3|2024-01-05 09:00:00.000", "4|2024-01-05 09:00:00.000"}));
}

// A server below compatibility level 150 reports a value too long without naming its column;
// from 150 on it names the table, the column and the value as it would be cut.
TEST(ValueTooLongTest, TheMessageFollowsTheCompatibilityLevel) {
  for (const int level : {130, 150}) {
    testsupport::DmFixture fx;
    dmsim::LibraryConfig config;
    config.Name = "LIB1";
    config.DatabaseName = "DMLIB";
    config.CompatibilityLevel = level;
    auto& lib = fx.AddLibrary(config);
    ASSERT_TRUE(lib.Sql("CREATE TABLE DOCSADM.V (CODE VARCHAR(3))").Ok());
    const dmsim::SqlOutcome outcome = lib.Sql("INSERT INTO DOCSADM.V VALUES ('abcdef')");
    if (level < 150) {
      EXPECT_EQ(outcome.ErrNumber, 8152);
      EXPECT_THAT(outcome.ErrDescription,
                  testing::EndsWith("String or binary data would be truncated."));
    } else {
      EXPECT_EQ(outcome.ErrNumber, 2628);
      EXPECT_THAT(outcome.ErrDescription,
                  testing::EndsWith("String or binary data would be truncated in table "
                                    "'DMLIB.DOCSADM.V', column 'CODE'. Truncated value: 'abc'."));
    }
  }
}

}  // namespace
