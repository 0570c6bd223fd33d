// How the server stores, compares and converts values, sent through the passthrough and run
// inside a trigger body alike: declared lengths, CHAR padding, text beside a number, SUBSTRING
// and the server's error numbers for constraints, overflows and dates out of range. Each row
// is the outcome the server documents; a statement that fails leaves nothing behind, in a
// trigger the firing statement included.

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

struct ValueCase {
  const char* name;
  std::string statement;
  int error;                       // 0: accepted
  std::vector<std::string> found;  // R's rows afterwards: N|T, or V's when `check` names it
  std::string check = "SELECT N, T FROM DOCSADM.R ORDER BY rowid";
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

// V holds two codes that are numbers as text; R takes what a statement finds; C and F have a
// CHECK constraint and a foreign key to P.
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
};

constexpr const char* kCodes = "SELECT ID, CODE, '[' || FIXED || ']' FROM DOCSADM.V ORDER BY ID";
const std::vector<std::string> kCodesAsCreated = {"7|007|[ab  ]", "12| 12|[cd  ]"};

enum class Sent { Passthrough, InTrigger };

class ServerValueCases : public testing::TestWithParam<std::tuple<ValueCase, Sent>> {
 protected:
  ServerValueCases() : lib(fx.AddLibrary("LIB1")) {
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

  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib;
};

TEST_P(ServerValueCases, AsTheServerDocuments) {
  const auto& [c, sent] = GetParam();
  const dmsim::SqlOutcome outcome = Send(c.statement, sent);
  EXPECT_EQ(outcome.ErrNumber, c.error) << outcome.ErrDescription;
  EXPECT_THAT(lib.Query(c.check), ElementsAreArray(c.found));
  if (c.error != 0) {
    EXPECT_THAT(lib.Query(kCodes), ElementsAreArray(kCodesAsCreated));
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
                      517, kCodesAsCreated, kCodes}),
        testing::Values(Sent::Passthrough, Sent::InTrigger)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Sent::Passthrough ? "" : "_in_a_trigger");
    });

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
