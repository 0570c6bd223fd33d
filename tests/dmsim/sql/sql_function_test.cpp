// The server's functions on the simulated library: CAST/TRY_CAST, DATEDIFF, DATEADD and
// GETUTCDATE on the injected clock.

#include <gtest/gtest.h>

#include "dmsim/sql_fixture.h"

namespace dmsim_test {
namespace {

// One SELECT expression and the text the server must print for it. The comparison is of text, so
// the form counts too: a DATETIME needs its three fraction digits.
struct ValueCase {
  const char* expression;
  const char* expected;  // kNull for NULL
};

// Each test gets a new library whose clock stands at 2024-01-05 10:00:00.000, the moment the
// GETUTCDATE rows count on.
class SqlFunctionTest : public SqlFixture {
 protected:
  // Runs each case as its own statement. The checks are EXPECT, so one wrong value does not hide
  // those after it, and a statement that is refused fails inside Scalar.
  void ExpectValues(const std::vector<ValueCase>& cases) {
    for (const ValueCase& c : cases) {
      EXPECT_EQ(Scalar(std::string("SELECT ") + c.expression), c.expected) << c.expression;
    }
  }

  // Calls Execute directly, because Run and Scalar would fail the test on the refusal that is
  // wanted here.
  void ExpectError(const std::string& expression, int number) {
    const dmsim::SqlOutcome outcome = Db().Execute("SELECT " + expression);
    EXPECT_EQ(outcome.ErrorCode, dmsim::kSqlError) << expression;
    EXPECT_EQ(outcome.ErrNumber, number) << expression << ": " << outcome.ErrDescription;
  }
};

// Text without a date falls on 1900-01-01, and a whole number counts days from there, so 2 is 3
// January. Numeric dates are read month first: '1/5/2024' is 5 January, while '13/01/2024' has no
// month 13 and gives NULL. Fractions go to the nearest 1/300 second: .002 is 0.6 of a step and
// becomes one step, .003; .999 is 299.7 steps and becomes 300, a full second, which carries
// 2024-12-31 into the next year.
TEST_F(SqlFunctionTest, TryCastReadsTheServersDateForms) {
  ExpectValues({
      {"TRY_CAST('2024-01-05 10:00:00.000' AS DATETIME)", "2024-01-05 10:00:00.000"},
      {"TRY_CAST('2024-01-05' AS DATETIME)", "2024-01-05 00:00:00.000"},
      {"TRY_CAST('2024-01-05T10:11:12' AS DATETIME)", "2024-01-05 10:11:12.000"},
      {"TRY_CAST('20240105 10:11' AS DATETIME)", "2024-01-05 10:11:00.000"},
      {"TRY_CAST('1/5/2024 10:00 PM' AS DATETIME)", "2024-01-05 22:00:00.000"},
      {"TRY_CAST('Jan  5 2024 12:15AM' AS DATETIME)", "2024-01-05 00:15:00.000"},
      {"TRY_CAST('5 January 2024' AS DATETIME)", "2024-01-05 00:00:00.000"},
      {"TRY_CAST('  2024-01-05 10:00:00.5  ' AS DATETIME)", "2024-01-05 10:00:00.500"},
      {"TRY_CAST('10:30' AS DATETIME)", "1900-01-01 10:30:00.000"},
      {"TRY_CAST('' AS DATETIME)", "1900-01-01 00:00:00.000"},
      {"TRY_CAST(NULL AS DATETIME)", kNull},
      {"TRY_CAST(2 AS DATETIME)", "1900-01-03 00:00:00.000"},
      {"TRY_CAST('2024-01-05 10:00' AS DATE)", "2024-01-05"},
      // The server keeps 1/300 second.
      {"TRY_CAST('2024-01-05 10:00:00.001' AS DATETIME)", "2024-01-05 10:00:00.000"},
      {"TRY_CAST('2024-01-05 10:00:00.002' AS DATETIME)", "2024-01-05 10:00:00.003"},
      {"TRY_CAST('2024-01-05 10:00:00.995' AS DATETIME)", "2024-01-05 10:00:00.997"},
      {"TRY_CAST('2024-12-31 23:59:59.999' AS DATETIME)", "2025-01-01 00:00:00.000"},
      // Not a date-time.
      {"TRY_CAST('2024-02-30' AS DATETIME)", kNull},
      {"TRY_CAST('2024-01-05 24:00' AS DATETIME)", kNull},
      {"TRY_CAST('2024-01-05 10:00:00.1234' AS DATETIME)", kNull},
      {"TRY_CAST('1752-12-31' AS DATETIME)", kNull},
      {"TRY_CAST('garbage' AS DATETIME)", kNull},
      {"TRY_CAST('13/01/2024' AS DATETIME)", kNull},
  });
}

// 3000000000 is above the INT limit of 2147483647 but fits a BIGINT. Decimals are cut towards
// zero, so -12.7 gives -12. In the CASE rows 'X' becomes NULL, NULL NOT IN (0, 1, 4) is unknown
// rather than true, and the ELSE branch answers 'keep'.
TEST_F(SqlFunctionTest, CastToIntFollowsTheServer) {
  ExpectValues({
      {"TRY_CAST('0' AS INT)", "0"},
      {"TRY_CAST(' 12 ' AS INT)", "12"},
      {"TRY_CAST('-7' AS INT)", "-7"},
      {"TRY_CAST('' AS INT)", "0"},
      {"TRY_CAST('12.5' AS INT)", kNull},
      {"TRY_CAST('12abc' AS INT)", kNull},
      {"TRY_CAST('3000000000' AS INT)", kNull},
      {"TRY_CAST('3000000000' AS BIGINT)", "3000000000"},
      {"TRY_CAST(NULL AS INT)", kNull},
      {"CAST(12.7 AS INT)", "12"},
      {"CAST(-12.7 AS INT)", "-12"},
      {"CAST('42' AS INTEGER)", "42"},
      // The profile trigger's document-kind test: NULL and non-numbers are no kind at all.
      {"CASE WHEN TRY_CAST('1' AS INT) NOT IN (0, 1, 4) THEN 'skip' ELSE 'keep' END", "keep"},
      {"CASE WHEN TRY_CAST('2' AS INT) NOT IN (0, 1, 4) THEN 'skip' ELSE 'keep' END", "skip"},
      {"CASE WHEN TRY_CAST('X' AS INT) NOT IN (0, 1, 4) THEN 'skip' ELSE 'keep' END", "keep"},
  });
  // CAST refuses what TRY_CAST turns into NULL, and the number tells why: 245 for text that is no
  // number, 248 for a number in text beyond INT, 241 for text that is no date, 242 for a real date
  // before DATETIME's first year, 1753.
  ExpectError("CAST('12abc' AS INT)", 245);
  ExpectError("CAST('3000000000' AS INT)", 248);
  ExpectError("CAST('garbage' AS DATETIME)", 241);
  ExpectError("CAST('1752-12-31' AS DATETIME)", 242);
}

// Counts the boundaries between the two moments, not the time elapsed: 3 milliseconds across
// midnight are one day, and nearly 24 hours within one date are none. From 2023-12-31 to
// 2024-03-01 it is 31 + 29 + 1 = 61 days, 2024 being a leap year. Weeks turn on Sunday. DATEADD by
// a month keeps to the last day of a shorter month, so 31 January gives 29 February.
TEST_F(SqlFunctionTest, DateDiffCountsBoundariesCrossed) {
  ExpectValues({
      {"DATEDIFF(DAY, '2024-01-04 23:59:59.997', '2024-01-05 00:00:00.000')", "1"},
      {"DATEDIFF(DAY, '2024-01-05 00:00:00.000', '2024-01-05 23:59:59.997')", "0"},
      {"DATEDIFF(day, '2024-01-06', '2024-01-05')", "-1"},
      {"DATEDIFF(DD, '2023-12-31', '2024-03-01')", "61"},
      {"DATEDIFF(MONTH, '2024-01-31', '2024-02-01')", "1"},
      {"DATEDIFF(YEAR, '2023-12-31 23:59', '2024-01-01')", "1"},
      {"DATEDIFF(HOUR, '2024-01-05 10:59', '2024-01-05 11:00')", "1"},
      {"DATEDIFF(MINUTE, '2024-01-05 10:59:59', '2024-01-05 11:00:00')", "1"},
      {"DATEDIFF(WEEK, '2024-01-06', '2024-01-07')", "1"},  // Saturday to Sunday
      {"DATEDIFF(WEEK, '2024-01-07', '2024-01-13')", "0"},
      {"DATEDIFF(DAY, NULL, '2024-01-05')", kNull},
      {"DATEDIFF(DAY, '2024-01-05 09:00', GETUTCDATE())", "0"},
      {"DATEADD(DAY, -1, '2024-03-01')", "2024-02-29 00:00:00.000"},
      {"DATEADD(MONTH, 1, '2024-01-31 10:00')", "2024-02-29 10:00:00.000"},
      {"DATEADD(HOUR, 15, '2024-01-05 10:00')", "2024-01-06 01:00:00.000"},
  });
  ExpectError("DATEDIFF(FORTNIGHT, '2024-01-01', '2024-01-05')", 155);
  ExpectError("DATEDIFF(DAY, 'soon', '2024-01-05')", 241);
}

// The clock is read again for each statement, so Set shows without reopening the library. The
// value is rounded as a DATETIME: 23:59:59.999 becomes midnight of the next day.
TEST_F(SqlFunctionTest, GetUtcDateReadsTheInjectedClock) {
  EXPECT_EQ(Scalar("SELECT GETUTCDATE()"), "2024-01-05 10:00:00.000");
  m_clock.Set({2024, 3, 10, 8, 9, 10, 123});
  EXPECT_EQ(Scalar("SELECT GETUTCDATE()"), "2024-03-10 08:09:10.123");
  m_clock.Set({2024, 3, 10, 23, 59, 59, 999});
  EXPECT_EQ(Scalar("SELECT GETUTCDATE()"), "2024-03-11 00:00:00.000");

  // UTC, not local time.
  testsupport::FakeClock east({2024, 1, 5, 1, 30, 0, 0}, 120);
  // Local time 01:30 at 120 minutes east of UTC is 23:30 of the day before. This library has a
  // file of its own because lib1.sqlite is already open in the fixture.
  dmsim::LibraryDb db(MakeLibraryConfig(m_dir / "east.sqlite"), &east, dmsim::LibraryFile::Create);
  EXPECT_EQ(RowsOf(db.Execute("SELECT GETUTCDATE()")), (Rows{{"2024-01-04 23:30:00.000"}}));
}

}  // namespace
}  // namespace dmsim_test
