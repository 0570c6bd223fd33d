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
// finds.
constexpr const char* kTables[] = {
    "CREATE TABLE DOCSADM.D (ID INT, AT DATETIME, DAY DATE, SMALL SMALLDATETIME, CODE "
    "VARCHAR(5), NUM INT, SHORT VARCHAR(2), WIDE NVARCHAR(10), PRICE VARCHAR(8))",
    "INSERT INTO DOCSADM.D VALUES (1, '2024-01-05 09:00:00.000', '2024-01-05', "
    "'2024-01-05 09:00:00.000', '007', 7, NULL, N'abc', '1.50')",
    "INSERT INTO DOCSADM.D VALUES (2, '2024-01-05 00:00:00.000', '2024-01-04', "
    "'2024-01-05 00:00:00.000', NULL, 12, 'xy', NULL, '2')",
    "INSERT INTO DOCSADM.D VALUES (3, '2024-01-06 13:30:00.000', '2024-01-06', "
    "'2024-01-06 13:30:00.000', ' 12', NULL, NULL, NULL, '0.25')",
    "CREATE TABLE DOCSADM.R (N INT, T VARCHAR(40))",
    "CREATE TABLE DOCSADM.TRIG (N INT)",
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

enum class Sent { Passthrough, InTrigger };

class OperandTypingCases : public testing::TestWithParam<std::tuple<TypingCase, Sent>> {
 protected:
  OperandTypingCases() : lib(fx.AddLibrary("LIB1")) {
    for (const char* statement : kTables) {
      const dmsim::SqlOutcome made = lib.Sql(statement);
      EXPECT_TRUE(made.Ok()) << statement << ": " << made.ErrDescription;
    }
  }

  // The statement as sent, or as the body of a trigger that an INSERT into TRIG fires.
  dmsim::SqlOutcome Send(const std::string& statement, Sent sent) {
    if (sent == Sent::Passthrough) return lib.Sql(statement);
    const dmsim::SqlOutcome created =
        lib.Sql("CREATE TRIGGER DOCSADM.TRIG_RUN ON DOCSADM.TRIG FOR INSERT AS\r\n" + statement);
    EXPECT_TRUE(created.Ok()) << created.ErrDescription;
    return lib.Sql("INSERT INTO DOCSADM.TRIG VALUES (1)");
  }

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

  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib;
};

TEST_P(OperandTypingCases, AsTheServerTypesThem) {
  const auto& [c, sent] = GetParam();
  ExpectOutcome(c, Send(c.statement, sent));
}

std::string CaseName(const testing::TestParamInfo<std::tuple<TypingCase, Sent>>& info) {
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) == Sent::Passthrough ? "" : "_in_a_trigger");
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
    CaseName);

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
    CaseName);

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
    CaseName);

}  // namespace
