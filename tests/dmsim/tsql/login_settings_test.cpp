// What the connecting login's settings change on the server: one-part object names resolve
// through its default schema, and a dmy date format reads date-time literals day first. Each
// case runs on a second connection to the library, made with the login's settings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "dmsim/server/library_db.h"
#include "support/dm_fixture.h"

namespace {

// The first value of a statement's answer, "NULL" for none, or "error N" when it is refused.
std::string FirstValue(const dmsim::SqlOutcome& outcome) {
  // The order matters: a refused statement is told apart before its rows are looked at, and an
  // accepted one without rows, such as a DROP, answers "no row", which is not the same as a NULL
  // value.
  if (!outcome.Ok()) return "error " + std::to_string(outcome.ErrNumber);
  if (outcome.Rows.empty()) return "no row";
  return outcome.Rows[0][0].value_or("NULL");
}

// One statement sent by a login with the given default schema; an empty schema leaves the setting
// at its default.
struct SchemaCase {
  const char* name;
  std::string default_schema;
  std::string statement;
  std::string answer;  // "found", or FirstValue's answer
};

class DefaultSchemaCases : public testing::TestWithParam<SchemaCase> {};

// The table and its trigger belong to DOCSADM, so the bare name T_LOG is found only when the
// login's default schema is that owner.
TEST_P(DefaultSchemaCases, ResolveOnePartNamesAsTheServerDoes) {
  const SchemaCase& c = GetParam();
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
  lib.Exec("CREATE TABLE DOCSADM.T (ID INT)");
  ASSERT_TRUE(
      lib.Sql("CREATE TRIGGER DOCSADM.T_LOG ON DOCSADM.T FOR INSERT AS\r\nSET NOCOUNT ON").Ok());
  // A copy, so that the changed setting applies to the new connection and not to the one that
  // created the objects.
  dmsim::LibraryConfig config = lib.Config();
  config.DefaultSchema = c.default_schema;
  dmsim::LibraryDb login(config, &fx.Clock());
  const dmsim::SqlOutcome outcome = login.Execute(c.statement);
  const std::string answer = FirstValue(outcome);
  // The object's id is not known beforehand, so "found" asks only that the answer is neither NULL
  // nor an error.
  if (c.answer == "found") {
    EXPECT_NE(answer, "NULL");
    EXPECT_EQ(answer.rfind("error", 0), std::string::npos) << answer;
  } else {
    EXPECT_EQ(answer, c.answer) << outcome.ErrDescription;
  }
}

// An empty schema falls back to the owner, and 'docsadm' matches DOCSADM whatever the case. Under
// dbo the bare name gives NULL, so the probe's id = NULL counts 0 rows, and DROP TRIGGER fails
// with 3701. A name that carries its owner is found under either schema.
INSTANTIATE_TEST_SUITE_P(
    Login, DefaultSchemaCases,
    testing::Values(
        SchemaCase{"owner_by_default", "", "SELECT object_id('T_LOG')", "found"},
        SchemaCase{"default_schema_is_the_owner", "docsadm", "SELECT object_id('T_LOG')", "found"},
        SchemaCase{"other_default_schema", "dbo", "SELECT object_id('T_LOG')", "NULL"},
        SchemaCase{"other_default_schema_in_a_probe", "dbo",
                   "select Count(*) from sysobjects where id = object_id('T_LOG')", "0"},
        SchemaCase{"other_default_schema_with_the_owner", "dbo",
                   "SELECT object_id('DOCSADM.T_LOG')", "found"},
        SchemaCase{"drop_by_one_part_name", "dbo", "DROP TRIGGER T_LOG", "error 3701"},
        SchemaCase{"drop_by_the_owners_name", "dbo", "DROP TRIGGER DOCSADM.T_LOG", "no row"}),
    [](const auto& info) { return std::string(info.param.name); });

// The value is pasted into the INSERT as an SQL expression, so literals bring their own quotes and
// a row can use CONVERT instead.
struct DateCase {
  const char* name;
  std::string date_format;
  std::string value;   // written into a DATETIME column
  std::string stored;  // FirstValue's answer when read back
};

class DateFormatCases : public testing::TestWithParam<DateCase> {};

// Writes and reads back through the same login, with only its date format changed. The stored text
// shows which part was taken as the month.
TEST_P(DateFormatCases, ReadDateLiteralsAsTheServerDoes) {
  const DateCase& c = GetParam();
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
  lib.Exec("CREATE TABLE DOCSADM.D (V DATETIME)");
  dmsim::LibraryConfig config = lib.Config();
  config.DateFormat = c.date_format;
  dmsim::LibraryDb login(config, &fx.Clock());
  const dmsim::SqlOutcome written = login.Execute("INSERT INTO DOCSADM.D VALUES (" + c.value + ")");
  // A refused INSERT leaves no row to read back, so its error is compared here and the test ends.
  if (!written.Ok()) {
    EXPECT_EQ(FirstValue(written), c.stored) << written.ErrDescription;
    return;
  }
  EXPECT_EQ(FirstValue(login.Execute("SELECT V FROM DOCSADM.D")), c.stored);
}

// Under dmy the form with a blank is read as year, day, month: '2024-01-05' is stored as 1 May,
// and '2024-01-13' would need a month 13 and fails with 242. The T form, the unseparated form and
// CONVERT with style 121 have a fixed order, so they stay 5 January. An empty format reads month
// first.
INSTANTIATE_TEST_SUITE_P(
    Login, DateFormatCases,
    testing::Values(
        DateCase{"mdy_iso_with_a_blank", "", "'2024-01-05 09:00:00.000'",
                 "2024-01-05 09:00:00.000"},
        DateCase{"dmy_iso_with_a_blank_swaps", "dmy", "'2024-01-05 09:00:00.000'",
                 "2024-05-01 09:00:00.000"},
        DateCase{"dmy_iso_with_a_blank_out_of_range", "dmy", "'2024-01-13 09:00:00.000'",
                 "error 242"},
        DateCase{"dmy_slashes_day_first", "dmy", "'05/01/2024 09:00'", "2024-01-05 09:00:00.000"},
        DateCase{"dmy_iso_with_a_t", "dmy", "'2024-01-05T09:00:00.000'", "2024-01-05 09:00:00.000"},
        DateCase{"dmy_convert_style_121", "dmy",
                 "CONVERT(DATETIME, '2024-01-05 09:00:00.000', 121)", "2024-01-05 09:00:00.000"},
        DateCase{"dmy_unseparated", "dmy", "'20240105 09:00'", "2024-01-05 09:00:00.000"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
