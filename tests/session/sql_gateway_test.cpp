/*
 * Sends SQL statements through a session's gateway and checks the returned result together with
 * the log lines and, in some tests, the message boxes that follow. The fixture starts a session on
 * library LIB1 and marks the log, so a test reads back just the lines its own statements wrote.
 * Results share the session's one passthrough object, reached through pSQL(): running a further
 * statement replaces what an earlier result could read. Failures are provoked by dropping session
 * objects, by switches on the factory, or by faults in the simulated server. A separate table test
 * covers copied rows, which need no session.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <type_traits>

#include "session/session_harness.h"

namespace stockade {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

// Parentheses matter here: with braces the string would be built from the two characters 70 and
// '-', giving "F-" and not seventy dashes.
const std::string kSep(70, '-');

class SqlGatewayTest : public testing::Test {
 protected:
  // Group 20 is the only one added here, yet the tests see two rows in GROUPS, because group 0,
  // DOCS_USERS, is there as well. Counts of 2 below rest on that.
  SqlGatewayTest() {
    h.fx.AddLibrary("LIB1").Group(20, "DOCS_SUPERVISORS", 255).Person(1001, "ADMIN", 20);
    h.StartFusion();
    // Must follow StartFusion, otherwise the lines logged during start-up would be part of every
    // exact comparison below.
    h.Mark();
  }

  Session& S() { return *h.session; }
  testsupport::SessionHarness h;
};

// The success line depends on the kind of statement and its row count. One returned row adds a
// "Results:" line with the columns joined by commas, as in "DOCS_SUPERVISORS,255,c"; two rows give
// only the count; no row leaves the count out; an UPDATE says "processed" where a SELECT says
// "returned". The logged text is the adapted one, with DOCSADM in place of [OWNER].
TEST_F(SqlGatewayTest, LogsEachOutcomeOfAnAcceptedStatement) {
  ASSERT_TRUE(
      S().Sql.Run("SELECT GROUP_ID, UNIV_ACCESS, 'c' FROM [OWNER].GROUPS WHERE SYSTEM_ID = 20")
          .Ran());
  ASSERT_TRUE(S().Sql.Run("select count(*) from [owner].groups").Ran());
  ASSERT_TRUE(S().Sql.Run("UPDATE [OWNER].GROUPS SET UNIV_ACCESS = 255").Ran());
  ASSERT_TRUE(S().Sql.Run("SELECT GROUP_ID FROM [OWNER].GROUPS").Ran());
  ASSERT_TRUE(S().Sql.Run("SELECT GROUP_ID FROM [OWNER].GROUPS WHERE SYSTEM_ID = -5").Ran());
  // A blank statement counts as run but writes nothing, so the expected list ends with the
  // separator of the statement before it.
  ASSERT_TRUE(S().Sql.Run("   ").Ran());

  EXPECT_THAT(
      h.LinesSinceMark(),
      ElementsAre("Executing MSSQL SQL Instruction on LIB1",
                  "SELECT GROUP_ID, UNIV_ACCESS, 'c' FROM DOCSADM.GROUPS WHERE SYSTEM_ID = 20",
                  "SQL Instruction Executed Successfully on LIB1 with 1 row(s) returned.", kSep,
                  "Results: DOCS_SUPERVISORS,255,c", kSep,
                  "Executing MSSQL SQL Instruction on LIB1", "select count(*) from DOCSADM.groups",
                  "SQL Instruction Executed Successfully on LIB1 with 1 row(s) returned.", kSep,
                  "Results: 2", kSep, "Executing MSSQL SQL Instruction on LIB1",
                  "UPDATE DOCSADM.GROUPS SET UNIV_ACCESS = 255",
                  "SQL Instruction Executed Successfully on LIB1 with 2 row(s) processed.", kSep,
                  "Executing MSSQL SQL Instruction on LIB1", "SELECT GROUP_ID FROM DOCSADM.GROUPS",
                  "SQL Instruction Executed Successfully on LIB1 with 2 row(s) returned.", kSep,
                  "Executing MSSQL SQL Instruction on LIB1",
                  "SELECT GROUP_ID FROM DOCSADM.GROUPS WHERE SYSTEM_ID = -5",
                  "SQL Instruction Executed Successfully on LIB1", kSep));
}

// The rows must be copied before the next Run, since both results read the same passthrough
// object. Afterwards its RowCount is 1, the count of the second statement, although the first
// result is still in scope.
TEST_F(SqlGatewayTest, ResultStaysForTheCallerUntilTheNextStatement) {
  const SqlResult both =
      S().Sql.Run("SELECT SYSTEM_ID, GROUP_ID FROM [OWNER].GROUPS ORDER BY SYSTEM_ID");
  ASSERT_TRUE(both.Ran());
  EXPECT_THAT(both.CopyRows().Rows,
              ElementsAre(ElementsAre("0", "DOCS_USERS"), ElementsAre("20", "DOCS_SUPERVISORS")));
  const SqlResult one = S().Sql.Run("SELECT GROUP_ID FROM [OWNER].GROUPS WHERE SYSTEM_ID = 20");
  ASSERT_TRUE(one.Ran());
  EXPECT_EQ(S().pSQL()->RowCount(), 1);
  EXPECT_EQ(one.CopyRows().FirstValue(), "DOCS_SUPERVISORS");
}

// A result read through Run releases itself when it goes out of scope; one that a later statement
// replaced refuses to be read (it would read the later statement's rows) and releases nothing.
TEST_F(SqlGatewayTest, RunResultReleasesItselfAndRefusesToBeReadOnceReplaced) {
  {
    const SqlResult groups =
        S().Sql.Run("SELECT SYSTEM_ID, GROUP_ID FROM [OWNER].GROUPS ORDER BY SYSTEM_ID");
    ASSERT_TRUE(groups.Accepted());
    EXPECT_EQ(groups.RowCount(), 2);
    // CopyRows gives column names in SELECT order next to the rows, and every value arrives as
    // text, the numeric SYSTEM_ID included.
    const QueryRows rows = groups.CopyRows();
    EXPECT_THAT(rows.Columns, ElementsAre("SYSTEM_ID", "GROUP_ID"));
    EXPECT_THAT(rows.Rows,
                ElementsAre(ElementsAre("0", "DOCS_USERS"), ElementsAre("20", "DOCS_SUPERVISORS")));
  }
  // The block above exists to end the lifetime of its result: the count drops from 2 to 0 through
  // the destructor alone, with no explicit release.
  EXPECT_EQ(S().pSQL()->RowCount(), 0);

  // Held in an optional so that the test can destroy this result at a chosen moment, while the one
  // that replaced it is still in use.
  std::optional<SqlResult> first(
      S().Sql.Run("SELECT GROUP_ID FROM [OWNER].GROUPS WHERE SYSTEM_ID = 20"));
  const SqlResult second = S().Sql.Run("SELECT GROUP_ID FROM [OWNER].GROUPS WHERE SYSTEM_ID = 0");
  EXPECT_THROW((void)first->CopyRows(), std::logic_error);
  // If destroying the replaced result released the shared passthrough object, the rows of the
  // second statement would be gone and the next check would fail.
  first.reset();
  EXPECT_EQ(second.CopyRows().FirstValue(), "DOCS_USERS");

  // Ran and Accepted answer different questions. A statement the server refuses, here for an
  // unknown column, has still run; only Accepted, AcceptedRows and the error code show the
  // refusal.
  const SqlResult refused = S().Sql.Run("SELECT NOPE FROM [OWNER].GROUPS");
  EXPECT_TRUE(refused.Ran());
  EXPECT_FALSE(refused.Accepted());
  EXPECT_FALSE(refused.AcceptedRows());
  EXPECT_NE(refused.ErrorCode(), 0);
}

// The error code reads 0 both for a statement the server accepted and for a result whose
// passthrough object is gone; the result itself tells the two apart.
TEST_F(SqlGatewayTest, LostPassthroughIsAStateOfTheResult) {
  // Checked at compile time: code outside the gateway cannot build a result from a gateway, a flag
  // and a generation number, so it cannot forge one that claims to be current.
  static_assert(!std::is_constructible_v<SqlResult, SqlGateway&, bool, std::uint64_t>,
                "only the gateway makes a result, with its statement's generation");
  const SqlResult accepted = S().Sql.Run("UPDATE [OWNER].GROUPS SET UNIV_ACCESS = 255");
  EXPECT_EQ(accepted.ErrorCode(), 0);
  EXPECT_FALSE(accepted.PassthroughLost());

  const SqlResult refused = S().Sql.Run("SELECT NOPE FROM [OWNER].GROUPS");
  EXPECT_NE(refused.ErrorCode(), 0);
  EXPECT_FALSE(refused.PassthroughLost());
  // Takes the passthrough object away while a result still refers to it. The nonzero code read
  // just before turns into 0, so Accepted has to look at more than the code, and CopyRows must
  // give an empty set instead of reaching through a null pointer.
  S().Dm.pSQL.reset();
  EXPECT_TRUE(refused.PassthroughLost());
  EXPECT_EQ(refused.ErrorCode(), 0);
  EXPECT_FALSE(refused.Accepted());
  EXPECT_TRUE(refused.CopyRows().empty());

  // An empty statement runs without the passthrough object and without making it again.
  const SqlResult blank = S().Sql.Run("   ");
  EXPECT_TRUE(blank.Ran());
  EXPECT_TRUE(blank.PassthroughLost());
  EXPECT_FALSE(blank.Accepted());
}

// FirstRow is asked for three columns, so indexes 0 to 2 can be read whatever the row holds. For
// the row {"7", "x"}, index 1 gives "x" and index 2 gives an empty text; with no row at all, index
// 0 is empty too.
TEST(QueryRowsTest, FirstRowReadsTheFirstRowWithEveryColumnItNames) {
  struct Case {
    const char* name;
    SqlRows rows;
    std::size_t column;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no_row", {}, 0, ""},
      {"first_column", {{"7", "x"}, {"8", "y"}}, 0, "7"},
      {"later_column", {{"7", "x"}, {"8", "y"}}, 1, "x"},
      {"column_past_the_row", {{"7", "x"}}, 2, ""},
      {"row_without_columns", {{}}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QueryRows rows{.Columns = {}, .Rows = c.rows};
    EXPECT_EQ(rows.FirstRow(3)[c.column], c.expected);
    // FirstValue is a shorthand for column 0, so it can be compared only in the cases that ask for
    // that column.
    if (c.column == 0) {
      EXPECT_EQ(rows.FirstValue(), c.expected);
    }
  }
}

TEST_F(SqlGatewayTest, SqlErrorIsLoggedVerboseOnlyAndStillTrue) {
  ASSERT_TRUE(S().Sql.Run("SELECT NOPE FROM [OWNER].GROUPS").Ran());
  EXPECT_NE(S().pSQL()->ErrorCode(), 0);
  const auto lines = h.LinesSinceMark();
  // Has to be an ASSERT: the checks below index lines[2], which may not exist if the count is
  // wrong.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[2].starts_with("SQL Error #1 (")) << lines[2];
  EXPECT_TRUE(lines[2].ends_with(") encountered in library LIB1")) << lines[2];
  // The server's message stands in the parentheses of this line, and no bracketed driver prefix
  // may be left in it.
  EXPECT_EQ(lines[2].find('['), std::string::npos) << lines[2];

  // With this option off, a refused statement leaves no trace in the log, and Run still reports
  // that it ran.
  S().Options.LogMethod = false;
  h.Mark();
  ASSERT_TRUE(S().Sql.Run("SELECT NOPE2 FROM [OWNER].GROUPS").Ran());
  EXPECT_THAT(h.LinesSinceMark(), IsEmpty());
}

// The factory makes execution fail with a chosen code. For 0 and 9 the log still reports success,
// but with a full stop and no row count, unlike the line of a statement that was really accepted.
// Code 4 is logged as an error, here without a message in parentheses.
TEST_F(SqlGatewayTest, RejectionWithCodeZeroOrNineCountsAsSuccess) {
  for (const std::int32_t code : {0, 9}) {
    SCOPED_TRACE(code);
    h.factory->ExecuteRejectedWithCode = code;
    h.Mark();
    EXPECT_TRUE(
        S().Sql.Run("UPDATE [OWNER].GROUPS SET UNIV_ACCESS = " + std::to_string(code)).Ran());
    EXPECT_THAT(h.LinesSinceMark(),
                ElementsAre("Executing MSSQL SQL Instruction on LIB1",
                            "UPDATE DOCSADM.GROUPS SET UNIV_ACCESS = " + std::to_string(code),
                            "SQL Instruction Executed Successfully on LIB1.", kSep));
  }
  h.factory->ExecuteRejectedWithCode = 4;
  h.Mark();
  EXPECT_TRUE(S().Sql.Run("UPDATE [OWNER].GROUPS SET UNIV_ACCESS = 4").Ran());
  EXPECT_THAT(h.LinesSinceMark(), Contains("SQL Error #4 encountered in library LIB1"));
}

// Three statements give three notices in the log but a single message box. The setting checked at
// the end holds "-1" once the box has been shown.
TEST_F(SqlGatewayTest, ServerInterfaceNoticeIsAlwaysLoggedAndShownOncePerUser) {
  const std::string notice =
      "Error: (2024-01-05 10:00:00 AM) Cannot load the DM Server Interface. The DM server may "
      "not be started.";
  h.sim->GetFaults().ExecuteServerInterface = true;
  ASSERT_TRUE(S().Sql.Run("SELECT 1 FROM [OWNER].GROUPS").Ran());
  ASSERT_TRUE(S().Sql.Run("SELECT 2 FROM [OWNER].GROUPS").Ran());
  S().Options.LogMethod = false;
  ASSERT_TRUE(S().Sql.Run("SELECT 3 FROM [OWNER].GROUPS").Ran());

  const auto lines = h.LinesSinceMark();
  // Written every time: with Verbose Logging off as well.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), notice), 3);
  const auto first = std::find(lines.begin(), lines.end(), notice);
  ASSERT_LT(first + 2, lines.end());
  EXPECT_EQ(*(first + 1),
            "This is a known DM vendor issue described in SD012671. Use the REGSVR32.EXE utility "
            "and register the PCDSERVERIFPS.DLL file in the following location:");
  EXPECT_EQ(*(first + 2), "C:\\PROGRAM FILES\\RUDEZ\\DMSERVER\\PCDSERVERIFPS.DLL");
  ASSERT_EQ(h.ui.Messages.size(), 1u);
  EXPECT_EQ(h.ui.Messages[0].Style, platform::ui::kMbCritical);
  EXPECT_EQ(h.settings.Values.at("Stockade for rUDEZ|Warning|RegisterAPI"), "-1");
}

// Without the library object Run returns a result whose Ran is false, unlike a refusal by the
// server, and the user sees a critical box. The box text lacks the time stamp that the log line
// carries.
TEST_F(SqlGatewayTest, LostLibraryNameFailsWithABox) {
  S().Dm.LibObject.reset();
  EXPECT_FALSE(S().Sql.Run("SELECT 1 FROM [OWNER].GROUPS").Ran());
  // The opening separator is a repeat of the line before, so only the closing one is written.
  EXPECT_THAT(
      h.LinesSinceMark(),
      ElementsAre("Error: (2024-01-05 10:00:00 AM) Library Name appears to have been lost", kSep));
  ASSERT_EQ(h.ui.Messages.size(), 1u);
  EXPECT_EQ(h.ui.Messages[0].Prompt, "Error: Library Name appears to have been lost");
  EXPECT_EQ(h.ui.Messages[0].Style, platform::ui::kMbCritical);
}

// The WHERE picks a single row, the case in which column values go into the log, and reading such
// a value raises. That makes Ran false, and the log names the error first and then the adapted
// statement.
TEST_F(SqlGatewayTest, FailingDmCallIsARunTimeErrorOfTheGateway) {
  h.factory->ColumnValueRaises = true;
  EXPECT_FALSE(S().Sql.Run("SELECT GROUP_ID FROM [OWNER].GROUPS WHERE SYSTEM_ID = 20").Ran());
  const auto lines = h.LinesSinceMark();
  // Guards the iterator arithmetic below, which steps back seven lines from the end. Lines logged
  // before those are not compared.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_THAT(std::vector<std::string>(lines.end() - 7, lines.end()),
              ElementsAre("RunSQL:",
                          "Error: (2024-01-05 10:00:00 AM) #13 was generated by PCDClient.PCDSQL",
                          "Type mismatch", kSep,
                          "Error: (2024-01-05 10:00:00 AM) Unable to execute SQL Instruction ",
                          "SELECT GROUP_ID FROM DOCSADM.GROUPS WHERE SYSTEM_ID = 20", kSep));
}

}  // namespace
}  // namespace stockade
