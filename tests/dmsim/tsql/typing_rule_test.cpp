// Operands of every kind where two types meet, sent through the passthrough and run inside a
// trigger body alike: a date column beside a date literal, CASE results, function results,
// subqueries, derived tables, decimals and floats, the divisor of /, ISNULL's replacement and
// DATALENGTH of national text. Each row is the outcome the server documents for the statement
// (the pages named above each group); a statement that fails leaves nothing behind.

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
  std::string query;  // its rows, ID and a value, are written into R
  int error;          // 0: accepted
  std::vector<std::string> found;
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kTables[] = {
    "CREATE TABLE DOCSADM.D (ID INT, AT DATETIME, ON_DAY DATE, CODE VARCHAR(5), "
    "NAME NVARCHAR(10), FIXED CHAR(4))",
    "INSERT INTO DOCSADM.D VALUES (1, '2024-01-05 09:30:00', '2024-01-05', '007', N'abc', 'ab')",
    "INSERT INTO DOCSADM.D VALUES (2, '2024-02-10 00:00:00', '2024-02-10', ' 12', N'de', NULL)",
    "CREATE TABLE DOCSADM.R (N INT, T VARCHAR(40))",
    "CREATE TABLE DOCSADM.TRIG (N INT)",
};

class TypingRuleCases : public SentStatementCases<TypingCase> {
 protected:
  TypingRuleCases() : SentStatementCases(kTables) {}
};

TEST_P(TypingRuleCases, ConvertTheLowerTypeAsTheServerDoes) {
  const auto& [c, sent] = GetParam();
  const dmsim::SqlOutcome outcome = Send("INSERT INTO DOCSADM.R (N, T) " + c.query, sent);
  EXPECT_EQ(outcome.ErrNumber, c.error) << outcome.ErrDescription;
  EXPECT_THAT(lib.Query("SELECT N, T FROM DOCSADM.R ORDER BY N, T"), ElementsAreArray(c.found));
  if (c.error != 0) {
    EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.TRIG"), "0");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Documented, TypingRuleCases,
    testing::Combine(
        testing::Values(
            // "datetime (Transact-SQL)": the string literal formats a DATETIME reads, and
            // "Data type precedence (Transact-SQL)": the literal is converted to the column's
            // type before it is compared.
            TypingCase{"unseparated_date_literal",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE AT >= '20240201'",
                       0,
                       {"2|x"}},
            TypingCase{"date_alone_against_a_datetime",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE AT < '2024-01-06'",
                       0,
                       {"1|x"}},
            TypingCase{"iso_8601_with_a_t",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE AT = '2024-01-05T09:30:00'",
                       0,
                       {"1|x"}},
            TypingCase{"between_two_date_literals",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE AT BETWEEN '20240101' AND "
                       "'2024-01-31T23:59:59'",
                       0,
                       {"1|x"}},
            TypingCase{"date_column_in_a_list_of_literals",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE ON_DAY IN ('20240210', '2024-03-01')",
                       0,
                       {"2|x"}},
            TypingCase{"date_column_beside_a_datetime_column",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE ON_DAY = AT",
                       0,
                       {"2|x"}},
            TypingCase{"dateadd_of_a_date_is_a_date",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE DATEADD(day, 1, ON_DAY) = '2024-01-06'",
                       0,
                       {"1|x"}},
            // "CAST and CONVERT (Transact-SQL)": a whole number becomes a DATETIME as days
            // from 1900-01-01; one past 9999-12-31 overflows.
            TypingCase{"whole_number_beside_a_datetime",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE AT > 45320",
                       0,
                       {"2|x"}},
            TypingCase{"whole_number_past_the_datetime_range",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE AT = 20240105",
                       8115,
                       {}},
            TypingCase{
                "text_that_is_no_date", "SELECT ID, 'x' FROM DOCSADM.D WHERE AT = 'soon'", 241, {}},
            // "CASE (Transact-SQL)": the highest precedence type of the results.
            TypingCase{"case_results_take_the_int",
                       "SELECT ID, CASE WHEN ID = 1 THEN '05' ELSE 6 END FROM DOCSADM.D",
                       0,
                       {"1|5", "2|6"}},
            TypingCase{"case_result_that_is_no_number",
                       "SELECT ID, CASE WHEN ID = 1 THEN 'x' ELSE 6 END FROM DOCSADM.D",
                       245,
                       {}},
            TypingCase{"simple_case_input_beside_a_number",
                       "SELECT ID, CASE CODE WHEN 7 THEN 'seven' ELSE 'other' END FROM DOCSADM.D",
                       0,
                       {"1|seven", "2|other"}},
            TypingCase{"case_of_text_beside_a_number",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE CASE WHEN ID = 1 THEN CODE ELSE '0' "
                       "END = 7",
                       0,
                       {"1|x"}},
            // "ISNULL (Transact-SQL)": the replacement is converted to the first argument's
            // type; "COALESCE (Transact-SQL)": the highest precedence type of the arguments.
            TypingCase{"isnull_of_a_column_cuts_the_replacement",
                       "SELECT ID, ISNULL(FIXED, 'abcdef') FROM DOCSADM.D WHERE ID = 2",
                       0,
                       {"2|abcd"}},
            TypingCase{"isnull_of_text_beside_a_number",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE ISNULL(CODE, ID) = 7",
                       0,
                       {"1|x"}},
            // "NULLIF (Transact-SQL)": the two arguments are compared, so they meet as a
            // comparison's operands do.
            TypingCase{"nullif_reads_a_date_literal_as_a_date",
                       "SELECT ID, CASE WHEN NULLIF(AT, '20240105 09:30') IS NULL THEN 'same' "
                       "ELSE 'other' END FROM DOCSADM.D",
                       0,
                       {"1|same", "2|other"}},
            TypingCase{"nullif_compares_text_as_a_number",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE NULLIF(CODE, 7) IS NULL",
                       0,
                       {"1|x"}},
            TypingCase{"coalesce_takes_the_int",
                       "SELECT ID, COALESCE(CODE, 0) FROM DOCSADM.D",
                       0,
                       {"1|7", "2|12"}},
            // "Data type precedence (Transact-SQL)": function results, subqueries, derived
            // tables and parenthesized operands are converted like any operand.
            TypingCase{"function_result_beside_a_number",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE LEFT(CODE, 3) = 7",
                       0,
                       {"1|x"}},
            TypingCase{"subquery_beside_a_number",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE (SELECT CODE FROM DOCSADM.D AS S "
                       "WHERE S.ID = 2) = 12",
                       0,
                       {"1|x", "2|x"}},
            TypingCase{"column_of_a_derived_table",
                       "SELECT X.ID, 'x' FROM (SELECT ID, CODE AS C FROM DOCSADM.D) AS X WHERE "
                       "X.C = 12",
                       0,
                       {"2|x"}},
            TypingCase{"parenthesized_operand",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE (CODE) = 7",
                       0,
                       {"1|x"}},
            TypingCase{"text_beside_a_decimal",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE CODE = 7.0",
                       0,
                       {"1|x"}},
            TypingCase{"text_beside_a_float",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE CODE = 12e0",
                       0,
                       {"2|x"}},
            TypingCase{"text_that_is_no_decimal",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE 'abc' > 1.5",
                       8114,
                       {}},
            TypingCase{"text_in_arithmetic_compared_with_a_date",
                       "SELECT ID, 'x' FROM DOCSADM.D WHERE 'x' * ID + 1 < GETDATE()",
                       245,
                       {}},
            TypingCase{"text_divisor", "SELECT ID, 'x' FROM DOCSADM.D WHERE 10 / 'x' = 1", 245, {}},
            // "DATALENGTH (Transact-SQL)": nvarchar takes two bytes a character.
            TypingCase{"datalength_of_nvarchar_and_varchar",
                       "SELECT DATALENGTH(NAME), DATALENGTH(CODE) FROM DOCSADM.D WHERE ID = 1",
                       0,
                       {"6|3"}}),
        testing::Values(Sent::Passthrough, Sent::InTrigger)),
    SentCaseName<TypingCase>);

}  // namespace
