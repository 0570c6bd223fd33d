// The T-SQL runner behind stored triggers: typed variables, control flow, cursors, three-valued
// logic, error handling and firing rules, shown with small bodies that log what they see.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dmsim/server/library_db.h"
#include "support/dm_fixture.h"

namespace {

using testing::ElementsAreArray;

// One trigger body on T, the statement that fires it and the outcome expected. The entries below
// fill the members by position, so a member added in the middle would shift their values; one
// added at the end needs a default, as statement has, for the existing entries to keep their
// meaning.
struct BodyCase {
  const char* name;
  std::string body;
  int error;  // 0: the statement is accepted
  // TLOG's rows in the order written, each in the form Log() gives them: N, a bar and V, as in
  // "13|ab". An empty list demands that the run left no row behind.
  std::vector<std::string> log;
  // Touches one of T's two rows, so by default INSERTED holds (1, 'x') and DELETED holds (1, 'a').
  // A case that needs both rows, no row at all or an INSERT gives its own statement instead.
  std::string statement = "UPDATE DOCSADM.T SET NAME = 'x' WHERE ID = 1";
};

// T with two rows, a second table U, and TLOG, to which the bodies write what they see.
class TriggerTables {
 protected:
  // GoogleTest builds a new fixture object for each test and each parameter, so every case creates
  // these tables anew and starts with an empty TLOG and no triggers of an earlier case.
  TriggerTables() : lib(fx.AddLibrary("LIB1")) {
    // The collation matters to the expectations: a body that asks for NAME = 'X' finds the 'x'
    // that the default statement wrote, and NAME <> 'X' leaves that row out.
    lib.Exec(
        "CREATE TABLE DOCSADM.T (ID INT, NAME VARCHAR(20) COLLATE SQLSERVER_CI);"
        "INSERT INTO DOCSADM.T VALUES (1, 'a'), (2, 'b');"
        "CREATE TABLE DOCSADM.U (ID INT, NAME VARCHAR(20) COLLATE SQLSERVER_CI);"
        "CREATE TABLE DOCSADM.TLOG (N INT, V VARCHAR(40) COLLATE SQLSERVER_CI)");
  }

  // Builds the whole CREATE TRIGGER text around the body. The trigger fires for INSERT and UPDATE
  // but not for DELETE, so a test of deletions has to write its own statement. The name comes from
  // the table, T giving T_LOG, so a second call for the same table would use the same name again.
  void CreateTrigger(const std::string& table, const std::string& body) {
    const dmsim::SqlOutcome created =
        lib.Sql("CREATE TRIGGER DOCSADM." + table + "_LOG ON DOCSADM." + table +
                " FOR INSERT, UPDATE AS\r\n" + body);
    // ASSERT_TRUE may stand here only because the function returns void. When it fails it leaves
    // this function, not the test that called it: the test goes on without the trigger and will
    // usually report further failures, of which this one is the cause.
    ASSERT_TRUE(created.Ok()) << created.ErrNumber << " " << created.ErrDescription;
  }

  // Returns the log in the order the rows were inserted, not sorted by N. The expected lists rely
  // on that order to show which statement, or which level of nested triggers, wrote first.
  std::vector<std::string> Log() {
    return lib.Query("SELECT N, V FROM DOCSADM.TLOG ORDER BY rowid");
  }

  // Must stay above lib: members are initialised in the order of declaration, and lib is bound to
  // what fx.AddLibrary returns. In the other order the call would use an fx that is not yet
  // constructed.
  testsupport::DmFixture fx;
  // A reference to the library that fx handed out, not an object of its own, so it must not be
  // used once fx is gone.
  testsupport::LibraryFixture& lib;
};

// TriggerTables does not derive from testing::Test; each fixture class adds the GoogleTest base
// itself, TestWithParam here and testing::Test for the TEST_F classes further down. Were
// TriggerTables a Test too, this class would have two Test bases and calls to their members would
// be ambiguous.
class TriggerBodyCases : public TriggerTables, public testing::TestWithParam<BodyCase> {};

// Runs one case from start to end: store the trigger, fire it with a single statement, then
// compare the error, the log and, for a refused statement, T itself.
TEST_P(TriggerBodyCases, RunAsTheServerRunsThem) {
  const BodyCase& c = GetParam();
  CreateTrigger("T", c.body);
  const dmsim::SqlOutcome outcome = lib.Sql(c.statement);
  // An accepted statement is expected to report number 0, so this one comparison covers both kinds
  // of case. The description goes into the failure message, since the number alone does not tell
  // which part of the body failed.
  EXPECT_EQ(outcome.ErrNumber, c.error) << outcome.ErrDescription;
  EXPECT_THAT(Log(), ElementsAreArray(c.log));
  // An error that reaches the caller must have undone the firing statement as well as the body.
  // With the default statement, row 1 would read 'x' here if only the body had been stopped. Cases
  // with an error therefore have to start from the names 'a' and 'b' and cannot expect changes to
  // T.
  if (c.error != 0) {
    EXPECT_THAT(lib.Query("SELECT NAME FROM DOCSADM.T ORDER BY ID"),
                testing::ElementsAre("a", "b"));
  }
}

// Two traces. In loop_and_branches @N is raised before it is tested: 1 and 2 are logged, 3 skips
// the insert by CONTINUE, 4 is logged and 5 leaves by BREAK, so 3 is the gap. In
// three_valued_logic @X is never set and stays NULL: @X = @X is unknown and takes the ELSE, and
// rows 3, 4 and 5 are missing because NOT of unknown is still unknown. Row 2 appears since unknown
// OR true is true.
INSTANTIATE_TEST_SUITE_P(
    Body, TriggerBodyCases,
    testing::Values(
        BodyCase{"typed_variables",
                 "DECLARE @I INT DECLARE @V VARCHAR(2)\r\nSET @I = '12'\r\nSET @V = 'abcd'\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (@I + 1, @V)",
                 0,
                 {"13|ab"}},
        BodyCase{"text_into_an_int_variable", "DECLARE @I INT\r\nSET @I = 'twelve'", 245, {}},
        BodyCase{"statement_touching_no_row",
                 "INSERT INTO DOCSADM.TLOG SELECT COUNT(*), 'fired' FROM INSERTED",
                 0,
                 {"0|fired"},
                 "UPDATE DOCSADM.T SET NAME = 'x' WHERE ID = 99"},
        BodyCase{"old_and_new_rows",
                 "INSERT INTO DOCSADM.TLOG SELECT D.ID, D.NAME FROM DELETED D JOIN INSERTED I "
                 "ON I.ID = D.ID WHERE I.NAME = 'X'",
                 0,
                 {"1|a"}},
        BodyCase{"loop_and_branches",
                 "DECLARE @N INT SET @N = 0\r\nWHILE @N < 10\r\nBEGIN\r\nSET @N = @N + 1\r\n"
                 "IF @N = 3 CONTINUE\r\nIF @N > 4 BREAK\r\nINSERT INTO DOCSADM.TLOG VALUES (@N, "
                 "CASE WHEN @N = 2 THEN 'two' ELSE 'other' END)\r\nEND",
                 0,
                 {"1|other", "2|two", "4|other"}},
        BodyCase{"three_valued_logic",
                 "DECLARE @X INT\r\nIF @X = @X INSERT INTO DOCSADM.TLOG VALUES (1, 'equal')\r\n"
                 "ELSE INSERT INTO DOCSADM.TLOG VALUES (1, 'not true')\r\n"
                 "IF @X NOT IN (1, 2) OR 1 = 1 INSERT INTO DOCSADM.TLOG VALUES (2, 'or')\r\n"
                 "IF NOT (@X = 1) INSERT INTO DOCSADM.TLOG VALUES (3, 'not unknown')\r\n"
                 "IF 3 NOT IN (1, NULL) INSERT INTO DOCSADM.TLOG VALUES (4, 'not in null')\r\n"
                 "IF @X NOT IN (1, 2, 3) INSERT INTO DOCSADM.TLOG VALUES (5, 'null not in')\r\n"
                 "IF 3 IN (1, 2, 3) INSERT INTO DOCSADM.TLOG VALUES (6, 'last of three')\r\n"
                 "IF 4 NOT IN (1, 2, 3) INSERT INTO DOCSADM.TLOG VALUES (7, 'none of three')",
                 0,
                 {"1|not true", "2|or", "6|last of three", "7|none of three"}},
        BodyCase{"cursor_and_select_assignment",
                 "DECLARE @ID INT DECLARE @NAME VARCHAR(20)\r\n"
                 "DECLARE C CURSOR LOCAL FORWARD_ONLY STATIC FOR SELECT ID, NAME FROM DOCSADM.T "
                 "ORDER BY ID\r\nOPEN C\r\nFETCH NEXT FROM C INTO @ID, @NAME\r\n"
                 "WHILE @@FETCH_STATUS = 0\r\nBEGIN\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (@ID, @NAME)\r\n"
                 "FETCH NEXT FROM C INTO @ID, @NAME\r\nEND\r\nCLOSE C\r\nDEALLOCATE C\r\n"
                 "SELECT @ID = (SELECT MAX(ID) FROM DOCSADM.T)\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (@ID, 'max')",
                 0,
                 {"1|x", "2|b", "2|max"}},
        // A cursor over INSERTED reads its rows as it fetches; it must still behave as a copy.
        BodyCase{"cursor_over_inserted_past_its_end_and_opened_again",
                 "DECLARE @ID INT\r\n"
                 "DECLARE C CURSOR LOCAL FORWARD_ONLY STATIC FOR SELECT ID FROM INSERTED "
                 "ORDER BY ID\r\nOPEN C\r\nFETCH NEXT FROM C INTO @ID\r\n"
                 "WHILE @@FETCH_STATUS = 0\r\nBEGIN\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (@ID, 'first')\r\n"
                 "FETCH NEXT FROM C INTO @ID\r\nEND\r\n"
                 "FETCH NEXT FROM C INTO @ID\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (@@FETCH_STATUS, 'past the end')\r\n"
                 "CLOSE C\r\nOPEN C\r\nFETCH NEXT FROM C INTO @ID\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (@ID, 'again')",
                 0,
                 {"1|first", "2|first", "-1|past the end", "1|again"},
                 "UPDATE DOCSADM.T SET NAME = 'x'"},
        BodyCase{"rowcount_after_opening_a_cursor",
                 "DECLARE C CURSOR LOCAL FORWARD_ONLY STATIC FOR SELECT ID FROM INSERTED\r\n"
                 "OPEN C\r\nINSERT INTO DOCSADM.TLOG VALUES (@@ROWCOUNT, 'rows')",
                 0,
                 {"2|rows"},
                 "UPDATE DOCSADM.T SET NAME = 'x'"},
        // The same assignment twice keeps one set of answers; a similar one keeps its own.
        BodyCase{"repeated_and_similar_assignments",
                 "DECLARE @A INT DECLARE @B INT DECLARE @C INT DECLARE @D INT\r\n"
                 "SET @A = 1\r\nWHILE @A <= 3\r\nBEGIN\r\n"
                 "SET @B = @A * 10\r\nSET @C = @A * 20\r\nSET @D = @A * 10\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (@B, 'b')\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (@C, 'c')\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (@D, 'd')\r\n"
                 "SET @A = @A + 1\r\nEND",
                 0,
                 {"10|b", "20|c", "10|d", "20|b", "40|c", "20|d", "30|b", "60|c", "30|d"}},
        BodyCase{"own_writes_do_not_fire_again",
                 "UPDATE DOCSADM.T SET NAME = 'again'\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (@@TRANCOUNT, 'once')",
                 0,
                 {"1|once"}},
        BodyCase{"error_in_try_without_xact_abort_is_handled",
                 "SET XACT_ABORT OFF\r\nBEGIN TRY\r\nRAISERROR('stop', 16, 1)\r\nEND TRY\r\n"
                 "BEGIN CATCH\r\nINSERT INTO DOCSADM.TLOG VALUES (@@ERROR, 'caught')\r\nEND CATCH",
                 0,
                 {"50000|caught"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Forms and functions that trigger texts written at sites use, with the results the server's
// documentation gives for them.
INSTANTIATE_TEST_SUITE_P(
    SiteTexts, TriggerBodyCases,
    testing::Values(
        BodyCase{"update_alias_from_join_with_inserted",
                 "INSERT INTO DOCSADM.U VALUES (1, 'old'), (2, 'other')\r\n"
                 "UPDATE u SET NAME = i.NAME + u.NAME FROM DOCSADM.U AS u "
                 "JOIN INSERTED AS i ON i.ID = u.ID WHERE u.NAME <> 'none'\r\n"
                 "INSERT INTO DOCSADM.TLOG SELECT ID, NAME FROM DOCSADM.U ORDER BY ID",
                 0,
                 {"1|xold", "2|other"}},
        BodyCase{"semicolons_also_before_else",
                 "IF 1 = 2 INSERT INTO DOCSADM.TLOG VALUES (1, 'then');\r\n"
                 "ELSE INSERT INTO DOCSADM.TLOG VALUES (2, 'else');\r\n"
                 "IF 1 = 1 BEGIN INSERT INTO DOCSADM.TLOG VALUES (3, 'block'); END;\r\n"
                 "ELSE INSERT INTO DOCSADM.TLOG VALUES (4, 'not');",
                 0,
                 {"2|else", "3|block"}},
        BodyCase{"update_of_a_column_named_by_the_set_list",
                 "IF UPDATE(NAME) INSERT INTO DOCSADM.TLOG VALUES (1, 'name')\r\n"
                 "IF UPDATE(ID) INSERT INTO DOCSADM.TLOG VALUES (2, 'id')\r\n"
                 "IF 1 = 1 AND NOT UPDATE(ID) AND UPDATE(name) "
                 "INSERT INTO DOCSADM.TLOG VALUES (3, 'only name')",
                 0,
                 {"1|name", "3|only name"},
                 "UPDATE DOCSADM.T SET NAME = NAME WHERE ID = 99"},
        BodyCase{"update_of_any_column_on_insert",
                 "IF UPDATE(NAME) INSERT INTO DOCSADM.TLOG VALUES (1, 'insert')",
                 0,
                 {"1|insert"},
                 "INSERT INTO DOCSADM.T (ID) VALUES (3)"},
        BodyCase{"string_functions",
                 "INSERT INTO DOCSADM.TLOG VALUES (LEN('ab  ') * 10 + DATALENGTH('ab  '), "
                 "LEFT('hello', 2) + '|' + RIGHT('hello', 3))\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (CHARINDEX('B', 'abcb', 3), "
                 "REPLACE('aBab', 'b', 'x'))\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (ISNULL(NULL, 7), ISNULL('a', 'b'))",
                 0,
                 {"24|he|llo", "4|axax", "7|a"}},
        BodyCase{"isnull_takes_the_first_arguments_type",
                 "DECLARE @I INT DECLARE @V VARCHAR(2)\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (ISNULL(@I, '12'), ISNULL(@V, 'abcd'))",
                 0,
                 {"12|ab"}},
        BodyCase{
            "isnull_of_an_int_with_text", "DECLARE @I INT\r\nSET @I = ISNULL(@I, 'x')", 245, {}},
        BodyCase{"convert_date_styles",
                 "DECLARE @D DATETIME SET @D = '2024-01-05T09:00:00'\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (101, CONVERT(VARCHAR(10), @D, 101))\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (103, CONVERT(VARCHAR(10), @D, 103))\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (112, CONVERT(VARCHAR(8), @D, 112))\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (120, CONVERT(VARCHAR(19), @D, 120))\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (121, CONVERT(VARCHAR(23), @D, 121))\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (10, CONVERT(VARCHAR(10), @D, 120))\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (3, CONVERT(DATETIME, '05/01/2024', 103))",
                 0,
                 {"101|01/05/2024", "103|05/01/2024", "112|20240105", "120|2024-01-05 09:00:00",
                  "121|2024-01-05 09:00:00.000", "10|2024-01-05", "3|2024-01-05 00:00:00.000"}},
        BodyCase{"date_parts",
                 "INSERT INTO DOCSADM.TLOG VALUES (DATEPART(month, '2024-03-05') * 100 + "
                 "DAY('2024-03-05'), CONVERT(VARCHAR(4), YEAR('2024-03-05')))\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (MONTH('2024-12-31T23:59:59'), "
                 "CONVERT(VARCHAR(3), DATEPART(dayofyear, '2024-12-31')))",
                 0,
                 {"305|2024", "12|366"}},
        BodyCase{"error_functions_and_xact_state_in_catch",
                 "SET XACT_ABORT OFF\r\nBEGIN TRY\r\nRAISERROR('stop', 16, 1)\r\nEND TRY\r\n"
                 "BEGIN CATCH\r\nINSERT INTO DOCSADM.TLOG VALUES (ERROR_NUMBER(), ERROR_MESSAGE())"
                 "\r\nINSERT INTO DOCSADM.TLOG VALUES (ERROR_SEVERITY(), XACT_STATE())\r\n"
                 "END CATCH\r\nBEGIN TRY\r\nSELECT 1 / 0\r\nEND TRY\r\nBEGIN CATCH\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (ERROR_NUMBER(), ERROR_STATE())\r\nEND CATCH\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES (ISNULL(ERROR_NUMBER(), 0), 'outside')",
                 0,
                 {"50000|stop", "16|1", "8134|1", "0|outside"}},
        BodyCase{"table_variable",
                 "DECLARE @R TABLE (ID INT PRIMARY KEY, NAME VARCHAR(20) NOT NULL)\r\n"
                 "INSERT INTO @R SELECT ID, NAME FROM INSERTED\r\n"
                 "INSERT INTO @R VALUES (5, 'five')\r\n"
                 "INSERT INTO DOCSADM.TLOG SELECT R.ID, R.NAME FROM @R R WHERE R.NAME <> 'X' "
                 "ORDER BY R.ID",
                 0,
                 {"5|five"},
                 "UPDATE DOCSADM.T SET NAME = 'x'"},
        BodyCase{"cast_to_decimal_and_varchar",
                 "INSERT INTO DOCSADM.TLOG VALUES (CAST(12.5 AS DECIMAL(5, 0)), "
                 "CAST(CAST(2.345 AS DECIMAL(5, 2)) AS VARCHAR(10)) + "
                 "CAST('abcdef' AS VARCHAR(3)) + CAST(12345 AS VARCHAR(2)))",
                 0,
                 {"13|2.35abc*"}},
        BodyCase{"cast_to_decimal_overflow",
                 "DECLARE @N INT SET @N = CAST(1234.5 AS DECIMAL(4, 1))",
                 8115,
                 {}},
        BodyCase{"caught_error_under_xact_abort_undoes_the_statement",
                 "SET XACT_ABORT ON\r\nBEGIN TRY\r\n"
                 "INSERT INTO DOCSADM.TLOG VALUES ('not a number', 'refused')\r\nEND TRY\r\n"
                 "BEGIN CATCH\r\nEND CATCH",
                 3616,
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

class DeleteTriggerTest : public TriggerTables, public testing::Test {};

// A trigger FOR DELETE fires once per DELETE, its rows in DELETED and none in INSERTED, also
// for a DELETE without a condition.
TEST_F(DeleteTriggerTest, FiresWithTheDeletedRows) {
  // Written out instead of calling CreateTrigger, which would make the trigger fire for INSERT and
  // UPDATE. The second INSERT logs a count even when INSERTED is empty, so each firing leaves one
  // line for every deleted row and then exactly one "0|inserted".
  ASSERT_TRUE(lib.Sql("CREATE TRIGGER DOCSADM.T_DEL ON DOCSADM.T FOR DELETE AS\r\n"
                      "INSERT INTO DOCSADM.TLOG SELECT ID, NAME FROM DELETED\r\n"
                      "INSERT INTO DOCSADM.TLOG SELECT COUNT(*), 'inserted' FROM INSERTED")
                  .Ok());
  // The count is that of the DELETE alone. Added to the two log rows the trigger inserts, it would
  // be 3.
  EXPECT_EQ(lib.Sql("DELETE FROM DOCSADM.T WHERE ID = 2").RowsAffected, 1);
  // Has two uses: the log must show no line for it, as the trigger is for DELETE only, and it
  // renames the remaining row, so that the next DELETE must log "1|y" and not the original 'a'.
  EXPECT_TRUE(lib.Sql("UPDATE DOCSADM.T SET NAME = 'y'").Ok());
  // Only row 1 is left by now, hence again a count of 1, this time without a WHERE clause.
  EXPECT_EQ(lib.Sql("DELETE FROM DOCSADM.T").RowsAffected, 1);
  // Two firings of two lines each. An extra pair between them would mean that the UPDATE had fired
  // the trigger; four lines per DELETE would mean that it fired twice.
  EXPECT_THAT(Log(), ElementsAreArray({"2|b", "0|inserted", "1|y", "0|inserted"}));
}

// What the server's documentation states for a trigger that counts rows, ends the
// transaction, raises, divides or writes a table whose trigger writes back. The statement is a
// batch of two: the batch's second statement shows whether an error ended the batch.
struct ServerCase {
  // One pair of triggers, on T and on U, and the state after kBatch has run. The entries are
  // filled by position, and u_body comes last so that a case concerned with T alone can leave it
  // out.
  const char* name;
  std::string body;                // T's trigger
  // The full list in order, not just the first number: a body that raises and then rolls back
  // gives 50000 followed by 3609. An empty list demands that the caller saw no error.
  std::vector<int> errors;         // the errors the caller sees, in order
  // Ends with "9|next" exactly when the batch went on after the UPDATE. A case whose error ends
  // the batch has no such line.
  std::vector<std::string> log;    // TLOG afterwards
  // Tells whether the firing UPDATE survived: "x", "b" when it was kept and "a", "b" when it was
  // undone, unless the triggers write T themselves.
  std::vector<std::string> names;  // T's names afterwards, by ID
  // By default U's trigger leaves a trace, so a write to U that fires it cannot go unnoticed. The
  // case "rollback" depends on this: it inserts 7 into U after the ROLLBACK and expects no "7|U
  // fired" in the log.
  std::string u_body = "INSERT INTO DOCSADM.TLOG SELECT ID, 'U fired' FROM INSERTED";
};

// Both statements go to the server in a single call, since the test is about the batch: sent
// separately, the INSERT would run whatever the UPDATE had done. TLOG has no trigger, so the
// second statement adds just its own row.
constexpr const char* kBatch =
    "UPDATE DOCSADM.T SET NAME = 'x' WHERE ID = 1; INSERT INTO DOCSADM.TLOG VALUES (9, 'next')";

// Every error the caller was sent, in order.
std::vector<int> ErrorsOf(const dmsim::SqlOutcome& outcome) {
  // The order of outcome.Errors is kept, because the tests compare it as a sequence.
  std::vector<int> numbers;
  for (const auto& error : outcome.Errors) numbers.push_back(error.Number);
  return numbers;
}

// T's trigger logs a level and writes U while fewer than `limit` levels are logged; U's trigger
// writes T back, so that T's trigger runs at every odd level of nesting up to 2 * limit - 1.
std::string Recursion(int limit) {
  // Levels are counted by the rows in TLOG. With limit 16, T's sixteenth run is at level 31, logs
  // "16|T" and finds 16 < 16 false, so it inserts no row into U; U's trigger still fires, at level
  // 32, sees an empty INSERTED and returns. With limit 17 the same run does insert a row, U's
  // trigger at level 32 updates T, and T's trigger would be level 33, which is refused with 217.
  return "IF NOT EXISTS (SELECT * FROM INSERTED) RETURN\r\n"
         "INSERT INTO DOCSADM.TLOG SELECT COUNT(*) + 1, 'T' FROM DOCSADM.TLOG\r\n"
         "INSERT INTO DOCSADM.U SELECT ID, NAME FROM INSERTED WHERE (SELECT COUNT(*) FROM "
         "DOCSADM.TLOG) < " +
         std::to_string(limit);
}
// The check at the start is what stops the chain, because a statement that touches no row fires
// triggers too. Without it, U's last run in Recursion(16), at level 32, would update no row of T
// and yet fire T's trigger at level 33.
constexpr const char* kWriteBack =
    "IF NOT EXISTS (SELECT * FROM INSERTED) RETURN\r\n"
    "UPDATE DOCSADM.T SET NAME = 'y' WHERE ID IN (SELECT ID FROM INSERTED)";
// U's trigger writing T's name back longer: x, xx, xxx.
constexpr const char* kWriteBackLonger =
    "IF NOT EXISTS (SELECT * FROM INSERTED) RETURN\r\n"
    "UPDATE DOCSADM.T SET NAME = CASE NAME WHEN 'x' THEN 'xx' ELSE 'xxx' END "
    "WHERE ID IN (SELECT ID FROM INSERTED)";

// The log that Recursion(count) leaves when it is allowed to finish. Levels(2) gives "1|T", "2|T",
// "9|next"; the last line comes from kBatch and has nothing to do with level 9, which is "9|T".
std::vector<std::string> Levels(int count) {
  std::vector<std::string> log;
  for (int level = 1; level <= count; ++level) log.push_back(std::to_string(level) + "|T");
  log.push_back("9|next");
  return log;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ServerCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

class ServerTriggerCases : public TriggerTables, public testing::TestWithParam<ServerCase> {};

// Both triggers are in place before the batch runs, so a body on T can reach U's trigger and,
// through it, T's own again. Errors, log and names are checked separately, each failure being
// reported even when an earlier check has failed.
TEST_P(ServerTriggerCases, BehaveAsTheServerDocuments) {
  const ServerCase& c = GetParam();
  CreateTrigger("T", c.body);
  CreateTrigger("U", c.u_body);
  const dmsim::SqlOutcome outcome = lib.Sql(kBatch);
  EXPECT_THAT(ErrorsOf(outcome), ElementsAreArray(c.errors)) << outcome.ErrDescription;
  EXPECT_THAT(Log(), ElementsAreArray(c.log));
  EXPECT_THAT(lib.Query("SELECT NAME FROM DOCSADM.T ORDER BY ID"), ElementsAreArray(c.names));
}

// In "rollback" the line 'before' goes with the transaction, while the three writes after the
// ROLLBACK stay, so T ends as "a", "kept" although the UPDATE of row 1 was undone. In
// "indirect_recursion" each pass through U lengthens the name, x to xx to xxx; at 'xxx' T's
// trigger copies no row to U and the chain ends after three log lines. In "plus_int_and_varchar" 1
// + '1' is 2 because INT outranks VARCHAR, while two texts are joined.
INSTANTIATE_TEST_SUITE_P(
    Documented, ServerTriggerCases,
    testing::Values(
        // @@ROWCOUNT
        ServerCase{"rowcount_read_again_is_fresh",
                   "DECLARE @R INT\r\nSELECT @R = ID FROM DOCSADM.T\r\nSET @R = @@ROWCOUNT\r\n"
                   "INSERT INTO DOCSADM.TLOG VALUES (@R, 'after select')\r\n"
                   "SET @R = @@ROWCOUNT\r\nINSERT INTO DOCSADM.TLOG VALUES (@R, 'after insert')",
                   {},
                   {"2|after select", "1|after insert", "9|next"},
                   {"x", "b"}},
        ServerCase{
            "rowcount_reset_to_0",
            "DECLARE @R INT\r\n"
            "DECLARE C CURSOR LOCAL FORWARD_ONLY STATIC FOR SELECT ID FROM DOCSADM.T\r\n"
            "OPEN C\r\nFETCH NEXT FROM C INTO @R\r\n"
            "BEGIN TRANSACTION\r\nINSERT INTO DOCSADM.TLOG VALUES (@@ROWCOUNT, 'begin')\r\n"
            "COMMIT TRANSACTION\r\nINSERT INTO DOCSADM.TLOG VALUES (@@ROWCOUNT, 'commit')\r\n"
            "SET NOCOUNT ON\r\nINSERT INTO DOCSADM.TLOG VALUES (@@ROWCOUNT, 'set')\r\n"
            "CLOSE C\r\nINSERT INTO DOCSADM.TLOG VALUES (@@ROWCOUNT, 'close')\r\n"
            "DEALLOCATE C\r\nINSERT INTO DOCSADM.TLOG VALUES (@@ROWCOUNT, 'deallocate')\r\n"
            "PRINT 'p'\r\nINSERT INTO DOCSADM.TLOG VALUES (@@ROWCOUNT, 'print')\r\n"
            "RAISERROR('note', 10, 1)\r\n"
            "INSERT INTO DOCSADM.TLOG VALUES (@@ROWCOUNT, 'raiserror')",
            {},
            {"0|begin", "0|commit", "0|set", "0|close", "0|deallocate", "0|print", "0|raiserror",
             "9|next"},
            {"x", "b"}},
        ServerCase{"rowcount_1_after_declare_cursor_and_fetch",
                   "DECLARE @R INT\r\nSELECT @R = ID FROM DOCSADM.T\r\n"
                   "DECLARE C CURSOR LOCAL FORWARD_ONLY STATIC FOR SELECT ID FROM DOCSADM.T\r\n"
                   "INSERT INTO DOCSADM.TLOG VALUES (@@ROWCOUNT, 'declare')\r\n"
                   "OPEN C\r\nFETCH NEXT FROM C INTO @R\r\n"
                   "INSERT INTO DOCSADM.TLOG VALUES (@@ROWCOUNT, 'fetch')",
                   {},
                   {"1|declare", "1|fetch", "9|next"},
                   {"x", "b"}},
        ServerCase{"rowcount_at_entry_is_the_statements",
                   "IF @@ROWCOUNT = 0 RETURN\r\nINSERT INTO DOCSADM.TLOG SELECT ID, NAME FROM "
                   "INSERTED",
                   {},
                   {"1|x", "9|next"},
                   {"x", "b"}},
        // Ending the transaction in the trigger: the body goes on, then the batch ends.
        ServerCase{"commit_without_begin",
                   "COMMIT TRANSACTION\r\n"
                   "INSERT INTO DOCSADM.TLOG VALUES (@@TRANCOUNT, 'after commit')",
                   {3609},
                   {"0|after commit"},
                   {"x", "b"}},
        ServerCase{"rollback",
                   "INSERT INTO DOCSADM.TLOG VALUES (1, 'before')\r\nROLLBACK TRANSACTION\r\n"
                   "INSERT INTO DOCSADM.TLOG VALUES (@@TRANCOUNT, 'after rollback')\r\n"
                   "INSERT INTO DOCSADM.U VALUES (7, 'fires nothing')\r\n"
                   "UPDATE DOCSADM.T SET NAME = 'kept' WHERE ID = 2",
                   {3609},
                   {"0|after rollback"},
                   {"a", "kept"}},
        ServerCase{"raiserror_then_rollback",
                   "IF EXISTS (SELECT * FROM INSERTED WHERE NAME = 'x')\r\nBEGIN\r\n"
                   "RAISERROR('refused', 16, 1)\r\nROLLBACK TRANSACTION\r\nRETURN\r\nEND",
                   {50000, 3609},
                   {},
                   {"a", "b"}},
        // RAISERROR: XACT_ABORT does not apply to it; severity 10 or lower is a message.
        ServerCase{"raiserror_16_outside_try",
                   "SET XACT_ABORT ON\r\nRAISERROR('noted', 16, 1)\r\n"
                   "INSERT INTO DOCSADM.TLOG VALUES (@@ERROR, 'went on')",
                   {50000},
                   {"50000|went on", "9|next"},
                   {"x", "b"}},
        ServerCase{"raiserror_16_in_try",
                   "BEGIN TRY\r\nRAISERROR('stop', 16, 1)\r\nEND TRY\r\nBEGIN CATCH\r\n"
                   "INSERT INTO DOCSADM.TLOG VALUES (1, 'caught')\r\nEND CATCH",
                   {3616},
                   {},
                   {"a", "b"}},
        ServerCase{
            "raiserror_10_outside_try",
            "RAISERROR('note', 10, 1)\r\nINSERT INTO DOCSADM.TLOG VALUES (@@ERROR, 'went on')",
            {},
            {"0|went on", "9|next"},
            {"x", "b"}},
        ServerCase{"raiserror_10_in_try",
                   "BEGIN TRY\r\nRAISERROR('note', 10, 1)\r\n"
                   "INSERT INTO DOCSADM.TLOG VALUES (@@ERROR, 'in try')\r\nEND TRY\r\n"
                   "BEGIN CATCH\r\nINSERT INTO DOCSADM.TLOG VALUES (1, 'caught')\r\nEND CATCH",
                   {},
                   {"0|in try", "9|next"},
                   {"x", "b"}},
        // Run-time errors: outside TRY, XACT_ABORT decides whether the batch ends.
        ServerCase{"divide_by_zero",
                   "DECLARE @Z INT\r\nSET @Z = 0\r\n"
                   "INSERT INTO DOCSADM.TLOG VALUES (1 / @Z, 'divided')",
                   {8134},
                   {},
                   {"a", "b"}},
        ServerCase{"modulo_by_zero_without_xact_abort",
                   "SET XACT_ABORT OFF\r\nDECLARE @Z INT\r\nSET @Z = 0\r\nSET @Z = 10 % @Z\r\n"
                   "INSERT INTO DOCSADM.TLOG VALUES (@@ERROR, 'went on')",
                   {8134},
                   {"8134|went on", "9|next"},
                   {"x", "b"}},
        ServerCase{"error_without_xact_abort",
                   "SET XACT_ABORT OFF\r\nINSERT INTO DOCSADM.TLOG VALUES ('x', 'bad')\r\n"
                   "INSERT INTO DOCSADM.TLOG VALUES (@@ERROR, 'after')",
                   {245},
                   {"245|after", "9|next"},
                   {"x", "b"}},
        // '+' converts by data type precedence: text to INT beside an INT, else concatenation.
        ServerCase{"plus_int_and_varchar",
                   "DECLARE @I INT DECLARE @V VARCHAR(10) DECLARE @W VARCHAR(10)\r\n"
                   "SET @I = 1 SET @V = 'ab' SET @W = 'cd'\r\n"
                   "INSERT INTO DOCSADM.TLOG VALUES (@I + '1', @V + @W + '!')\r\n"
                   "INSERT INTO DOCSADM.TLOG SELECT I.ID + '10', I.NAME + D.NAME FROM INSERTED I "
                   "JOIN DELETED D ON D.ID = I.ID",
                   {},
                   {"2|abcd!", "11|xa", "9|next"},
                   {"x", "b"}},
        ServerCase{"plus_int_and_text_that_is_no_number",
                   "DECLARE @I INT\r\nSET @I = 1\r\nSET @I = @I + 'one'",
                   {245},
                   {},
                   {"a", "b"}},
        // Nested triggers: only a trigger's own writes do not fire it again.
        ServerCase{"indirect_recursion",
                   "IF NOT EXISTS (SELECT * FROM INSERTED) RETURN\r\n"
                   "INSERT INTO DOCSADM.TLOG SELECT ID, NAME FROM INSERTED\r\n"
                   "INSERT INTO DOCSADM.U SELECT ID, NAME FROM INSERTED WHERE NAME <> 'xxx'",
                   {},
                   {"1|x", "1|xx", "1|xxx", "9|next"},
                   {"xxx", "b"},
                   kWriteBackLonger},
        ServerCase{"recursion_to_32_levels", Recursion(16), {}, Levels(16), {"y", "b"}, kWriteBack},
        ServerCase{"recursion_past_32_levels", Recursion(17), {217}, {}, {"a", "b"}, kWriteBack}),
    [](const auto& info) { return std::string(info.param.name); });

class TriggerRollbackTest : public TriggerTables, public testing::Test {};

// A connection that never fired the trigger makes its INSERTED and DELETED inside the firing
// statement's transaction; the body still reads them after its ROLLBACK took that back.
TEST_F(TriggerRollbackTest, LeavesTheRowsOfTheStatementReadable) {
  // The log row is written after the ROLLBACK, outside the transaction that was undone, and so it
  // stays. Logging before the ROLLBACK would lose the row and prove nothing.
  CreateTrigger("T",
                "ROLLBACK TRANSACTION\r\nINSERT INTO DOCSADM.TLOG SELECT ID, NAME FROM INSERTED");
  // A second connection to the same library, sharing the fixture's clock. The trigger was created
  // through lib but is fired for the first time through this one; firing it with lib.Sql would not
  // test the case described above.
  dmsim::LibraryDb other(lib.Config(), &fx.Clock());
  const dmsim::SqlOutcome outcome = other.Execute("UPDATE DOCSADM.T SET NAME = 'x' WHERE ID = 1");
  // 3609 alone: the ROLLBACK ended the batch, and reading INSERTED afterwards raised no error of
  // its own.
  EXPECT_THAT(ErrorsOf(outcome), testing::ElementsAre(3609)) << outcome.ErrDescription;
  // Read through lib, the other connection, so the row must have been committed and not merely be
  // visible to the connection that wrote it.
  EXPECT_THAT(Log(), testing::ElementsAre("1|x"));
  // The log says 'x' while T says 'a': INSERTED kept the new value of an update that no longer
  // exists.
  EXPECT_THAT(lib.Query("SELECT NAME FROM DOCSADM.T ORDER BY ID"), testing::ElementsAre("a", "b"));
}

class TriggerRecursionTest : public TriggerTables, public testing::Test {};

// T's trigger, run again inside itself through U's, goes on afterwards with its own INSERTED
// and its own cursor over them: each row is written back twice, each level logging after the
// levels inside it.
TEST_F(TriggerRecursionTest, AnOuterRunKeepsItsRowsAndItsCursor) {
  // For each ID the body writes U before it logs, so the nested runs finish first. For row 1: the
  // outer run sees 'x' and U's trigger writes 'xx'; the second run sees 'xx' and U's trigger
  // writes 'xxx'; the third sees 'xxx', copies nothing to U and logs. Then the second and the
  // outer run log in turn. Moving the log line above the write to U would reverse the order within
  // each group of three.
  CreateTrigger(
      "T",
      "IF NOT EXISTS (SELECT * FROM INSERTED) RETURN\r\nDECLARE @ID INT\r\n"
      "DECLARE C CURSOR LOCAL FORWARD_ONLY STATIC FOR SELECT ID FROM INSERTED ORDER BY ID\r\n"
      "OPEN C\r\nFETCH NEXT FROM C INTO @ID\r\nWHILE @@FETCH_STATUS = 0\r\nBEGIN\r\n"
      "INSERT INTO DOCSADM.U SELECT ID, NAME FROM INSERTED WHERE ID = @ID AND NAME <> 'xxx'\r\n"
      "INSERT INTO DOCSADM.TLOG SELECT ID, NAME FROM INSERTED WHERE ID = @ID\r\n"
      "FETCH NEXT FROM C INTO @ID\r\nEND");
  // Ends the recursion by its values: the name reaches 'xxx' after two write-backs, and that is
  // the name T's body no longer passes on. With kWriteBack, which sets 'y' each time, the chain
  // would go on to the nesting limit.
  CreateTrigger("U", kWriteBackLonger);
  const dmsim::SqlOutcome outcome = lib.Sql("UPDATE DOCSADM.T SET NAME = 'x'");
  EXPECT_THAT(ErrorsOf(outcome), testing::IsEmpty()) << outcome.ErrDescription;
  // Rows shared between the levels would show as a wrong name in the second or third line, since
  // the outer runs would read 'xxx'. A shared cursor would show in the lines for ID 2, because the
  // inner runs fetch to the end of their own single row before the outer run fetches again.
  EXPECT_THAT(Log(), ElementsAreArray({"1|xxx", "1|xx", "1|x", "2|xxx", "2|xx", "2|x"}));
  EXPECT_THAT(lib.Query("SELECT NAME FROM DOCSADM.T ORDER BY ID"),
              testing::ElementsAre("xxx", "xxx"));
}

// Follows one write through two triggers: the UPDATE of T fires TT, its INSERT into U fires TU,
// and TU writes the log. The tables are made here because T and U need nothing but an ID.
TEST(TriggerNestingTest, ATriggersWriteToAnotherTableFiresThatTablesTrigger) {
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
  lib.Exec(
      "CREATE TABLE DOCSADM.T (ID INT); INSERT INTO DOCSADM.T VALUES (1), (2);"
      "CREATE TABLE DOCSADM.U (ID INT);"
      "CREATE TABLE DOCSADM.TLOG (N INT, V VARCHAR(40) COLLATE SQLSERVER_CI)");
  ASSERT_TRUE(lib.Sql("CREATE TRIGGER DOCSADM.TT ON DOCSADM.T FOR UPDATE AS\r\n"
                      "INSERT INTO DOCSADM.U SELECT ID FROM INSERTED")
                  .Ok());
  // For INSERT only, which the last part of the test relies on.
  ASSERT_TRUE(lib.Sql("CREATE TRIGGER DOCSADM.TU ON DOCSADM.U FOR INSERT AS\r\n"
                      "INSERT INTO DOCSADM.TLOG SELECT ID, 'via U' FROM INSERTED")
                  .Ok());
  // Adding 10 makes old and new IDs distinct, so 11 and 12 in the log prove that the rows came
  // from INSERTED and not from the values before the update.
  EXPECT_EQ(lib.Sql("UPDATE DOCSADM.T SET ID = ID + 10").RowsAffected, 2);
  // Sorted by N, as TT copies the rows from INSERTED without an ORDER BY and their order is not
  // what is tested.
  EXPECT_THAT(lib.Query("SELECT N, V FROM DOCSADM.TLOG ORDER BY N"),
              testing::ElementsAre("11|via U", "12|via U"));
  // A trigger for INSERT only does not fire on an UPDATE.
  EXPECT_EQ(lib.Sql("UPDATE DOCSADM.U SET ID = 0").RowsAffected, 2);
  // Still the two rows of the first update: the UPDATE changed two rows of U, and TU would have
  // logged a line for each of them.
  EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.TLOG"), "2");
}

// INSERTED and DELETED hold what each trigger of the table names, also after a trigger naming
// other columns, or all of them with '*', joins the table.
TEST(TriggerRowsTest, EveryTriggerOfATableSeesTheColumnsItUses) {
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
  lib.Exec(
      "CREATE TABLE DOCSADM.T (ID INT, NAME VARCHAR(20) COLLATE SQLSERVER_CI, N INT);"
      "INSERT INTO DOCSADM.T VALUES (1, 'a', 7);"
      "CREATE TABLE DOCSADM.TLOG (N INT, V VARCHAR(40) COLLATE SQLSERVER_CI, W INT)");
  // Changes two columns so that the triggers added later can tell old from new in both: the row
  // goes from ('a', 7) to ('b', 8) here and to ('c', 9) in the second update.
  const std::string update = "UPDATE DOCSADM.T SET NAME = 'b', N = 8";
  // Uses nothing but ID. The rows kept for this trigger alone need not have NAME or N, which is
  // the state that the following triggers change.
  ASSERT_TRUE(lib.Sql("CREATE TRIGGER DOCSADM.T_ID ON DOCSADM.T FOR UPDATE AS\r\n"
                      "INSERT INTO DOCSADM.TLOG SELECT ID, 'id', NULL FROM INSERTED")
                  .Ok());
  // Must run before the other triggers are created: it makes T_ID fire once while it is the only
  // trigger, so the later ones join a table whose INSERTED has already been used.
  ASSERT_TRUE(lib.Sql(update).Ok());
  // Reads columns of both row sets, including D.ID, which is named only in the join condition.
  ASSERT_TRUE(lib.Sql("CREATE TRIGGER DOCSADM.T_NAME ON DOCSADM.T FOR UPDATE AS\r\n"
                      "INSERT INTO DOCSADM.TLOG SELECT D.N, I.NAME, I.N FROM INSERTED I "
                      "JOIN DELETED D ON D.ID = I.ID")
                  .Ok());
  // The '*' gives the three columns of T in their order, ID, NAME and N, which fit TLOG's N, V and
  // W by position. A column added to one of the tables must be added to the other.
  ASSERT_TRUE(lib.Sql("CREATE TRIGGER DOCSADM.T_ALL ON DOCSADM.T FOR UPDATE AS\r\n"
                      "INSERT INTO DOCSADM.TLOG SELECT * FROM DELETED")
                  .Ok());
  // Fires all three. After the first update the old row is (1, 'b', 8), so T_NAME logs the old N
  // with the new NAME and N, "8|c|9", and T_ALL logs "1|b|8". The expected list also assumes that
  // they run in the order of their creation.
  ASSERT_TRUE(lib.Sql("UPDATE DOCSADM.T SET NAME = 'c', N = 9").Ok());
  EXPECT_THAT(lib.Query("SELECT N, V, W FROM DOCSADM.TLOG ORDER BY rowid"),
              testing::ElementsAre("1|id|NULL", "1|id|NULL", "8|c|9", "1|b|8"));
}

// INSERTED and DELETED are looked up by a column's value instead of being read whole; whatever
// the values' kinds, a join between them finds exactly the rows that the same join over
// ordinary tables holding the old and new rows finds.
TEST(TriggerRowsTest, JoinsOfInsertedAndDeletedMatchTheSameJoinOverTables) {
  const std::vector<std::string> conditions = {
      "D.ID = I.ID",        // an integer key; two rows share ID 2, one has none
      "D.CODE = I.CODE",    // text against text, without regard to case or trailing spaces
      "D.ID = 2",           // a constant
      "D.ID = I.ID + 0.0",  // a real key
  };
  // Each condition gets a fixture of its own, so the log, the trigger and the two copies of T
  // start empty and the conditions cannot influence one another.
  for (const std::string& condition : conditions) {
    SCOPED_TRACE(condition);
    testsupport::DmFixture fx;
    testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
    // One column list for T and both copies, because the rows are copied with SELECT * and have to
    // match by position.
    const std::string columns = "(ID INT, CODE VARCHAR(10) COLLATE SQLSERVER_CI, N INT)";
    lib.Exec("CREATE TABLE DOCSADM.T " + columns +
             ";"
             "INSERT INTO DOCSADM.T VALUES (1, '5', 0), (2, 'ab', 0), (2, 'cd', 0), "
             "(NULL, 'x', 0), (5, 'AB', 0), (7, NULL, 0), (8, 'ab  ', 0);"
             "CREATE TABLE DOCSADM.TLOG (A INT, B VARCHAR(10) COLLATE SQLSERVER_CI, C INT);"
             "CREATE TABLE DOCSADM.OLD_ROWS " +
             columns + "; CREATE TABLE DOCSADM.NEW_ROWS " + columns);
    // D.N is selected to tell the row sets apart: the update makes every N 1, so a matched row of
    // DELETED must give 0 and a 1 would mean that a new row was returned as an old one.
    const std::string select = "SELECT I.ID, D.CODE, D.N FROM ";
    // LEFT OUTER JOIN keeps new rows that match nothing, such as the one whose ID is NULL when the
    // IDs are compared. A row wrongly missed by the lookup then appears with NULLs and does not
    // merely vanish.
    ASSERT_TRUE(lib.Sql("CREATE TRIGGER DOCSADM.T_JOIN ON DOCSADM.T FOR UPDATE AS\r\n"
                        "INSERT INTO DOCSADM.TLOG " +
                        select + "INSERTED I LEFT OUTER JOIN DELETED D ON " + condition)
                    .Ok());
    // The copies stand for DELETED and INSERTED, so this one has to be taken before the UPDATE and
    // the next one after it. Neither copy has a trigger, and filling them adds nothing to the log.
    lib.Exec("INSERT INTO DOCSADM.OLD_ROWS SELECT * FROM DOCSADM.T");
    ASSERT_TRUE(lib.Sql("UPDATE DOCSADM.T SET N = N + 1").Ok());
    lib.Exec("INSERT INTO DOCSADM.NEW_ROWS SELECT * FROM DOCSADM.T");
    // Sorts by position, since the column names differ between the log and the join and a join
    // promises no order.
    const std::string order = " ORDER BY 1, 2, 3";
    const std::vector<std::string> expected = lib.Query(
        select + "DOCSADM.NEW_ROWS I LEFT OUTER JOIN DOCSADM.OLD_ROWS D ON " + condition + order);
    EXPECT_THAT(lib.Query("SELECT A, B, C FROM DOCSADM.TLOG" + order), ElementsAreArray(expected));
    // Keeps two empty results from passing as equal. The outer join returns each of the seven new
    // rows at least once; on CODE, for example, 'ab', 'AB' and 'ab  ' all match one another and
    // alone give 3 * 3 = 9 rows.
    EXPECT_GE(expected.size(), 6u);
  }
}

}  // namespace

// A condition or assignment that reads no table and calls nothing that changes may answer from
// the values it saw before; its answers must still follow every change of those values, and a
// statement reading the clock or a table must never answer from before.
class RepeatedValuesTest : public testing::Test {
 protected:
  // T stays empty here, as the test fills it from its own list of values.
  RepeatedValuesTest() : lib(fx.AddLibrary("LIB1")) {
    lib.Exec(
        "CREATE TABLE DOCSADM.T (ID INT, V INT, S VARCHAR(10) COLLATE SQLSERVER_CI);"
        "CREATE TABLE DOCSADM.TLOG (N INT, V VARCHAR(40) COLLATE SQLSERVER_CI)");
  }

  // Declared before lib, which is initialised from it.
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib;
};

TEST_F(RepeatedValuesTest, PureAnswersFollowTheValuesAndOthersAreAskedEveryTime) {
  // More distinct values than a statement keeps answers for, each coming back, NULLs between;
  // S is V as text ('x1', ...), compared without regard to case.
  const std::vector<std::optional<int>> values = {
      1, 2, std::nullopt, 1, 3, 4, 5, 6, 1, std::nullopt, 2, 2, std::nullopt, 7};
  std::string rows;
  // Turns the list into the rows of one INSERT: (1, 1, 'x1'), (2, 2, 'x2'), (3, NULL, NULL) and so
  // on. ID is the position plus one, so the cursor's ORDER BY ID visits the values in the order of
  // the list.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string v = values[i] ? std::to_string(*values[i]) : "NULL";
    rows += (i > 0 ? ", (" : "(") + std::to_string(i + 1) + ", " + v + ", " +
            (values[i] ? "'x" + v + "'" : "NULL") + ")";
  }
  lib.Exec("INSERT INTO DOCSADM.T VALUES " + rows);
  // The loop mixes statements of both kinds for every row. @W and the IF depend on variables alone
  // and may reuse an answer; @N counts a table that grows with each pass, and @D reads the clock.
  // The final 'count' line logs @N as the last pass left it, so a count answered from an earlier
  // pass would be too small there.
  ASSERT_TRUE(lib.Sql("CREATE TRIGGER DOCSADM.T_LOG ON DOCSADM.T FOR UPDATE AS\r\n"
                      "DECLARE @ID INT DECLARE @V INT DECLARE @S VARCHAR(10) DECLARE @W INT\r\n"
                      "DECLARE @N INT DECLARE @D DATETIME\r\n"
                      "DECLARE C CURSOR LOCAL FORWARD_ONLY STATIC FOR SELECT ID, V, S FROM "
                      "INSERTED ORDER BY ID\r\n"
                      "OPEN C\r\nFETCH NEXT FROM C INTO @ID, @V, @S\r\n"
                      "WHILE @@FETCH_STATUS = 0\r\nBEGIN\r\n"
                      "SET @W = @V * 10\r\n"
                      "IF @V IN (1, 2) OR @S = 'X7' INSERT INTO DOCSADM.TLOG VALUES (@W, 'in')\r\n"
                      "ELSE INSERT INTO DOCSADM.TLOG VALUES (@W, 'out')\r\n"
                      "SET @N = (SELECT COUNT(*) FROM DOCSADM.TLOG)\r\n"
                      "SET @D = GETUTCDATE()\r\n"
                      "IF @ID = 1 INSERT INTO DOCSADM.TLOG VALUES (@N, @D)\r\n"
                      "FETCH NEXT FROM C INTO @ID, @V, @S\r\nEND\r\n"
                      "INSERT INTO DOCSADM.TLOG VALUES (@N, 'count')\r\n"
                      "CLOSE C\r\nDEALLOCATE C")
                  .Ok());
  // Changes no value but touches all 14 rows, so the trigger sees the whole list.
  ASSERT_TRUE(lib.Sql("UPDATE DOCSADM.T SET ID = ID").Ok());
  // Between the two runs, so that the second must log another time. A kept answer for GETUTCDATE()
  // would repeat the first.
  fx.Clock().Advance(60 * 60 * 1000);
  // The same statement on the same values: whatever the first run kept may be used again, except
  // for the count and the time.
  ASSERT_TRUE(lib.Sql("UPDATE DOCSADM.T SET ID = ID").Ok());

  // Each run: a line a row, the first row's followed by the count so far and the statement's
  // time, and the count read at the last row.
  std::vector<std::string> expected;
  std::vector<std::string> dates;
  // In the first run row 1 gives "10|in" and then count 1 with the time, the 13 other rows bring
  // the log to 15 lines, and "15|count" is the 16th. The second run starts from there with counts
  // 17 and 31.
  for (int run = 0; run < 2; ++run) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::optional<int>& v = values[i];
      // The trigger's IF in C++: 1 and 2 come from the IN list, 7 from @S = 'X7' matching 'x7'.
      // For a NULL both comparisons are unknown, so the row is logged as 'out'.
      const bool in = v && (*v == 1 || *v == 2 || *v == 7);
      expected.push_back((v ? std::to_string(*v * 10) : "NULL") + (in ? "|in" : "|out"));
      if (i == 0) {
        // Taken after the row's own line was added, as the trigger counts after logging it.
        const std::string count = std::to_string(expected.size());
        // The time is read back from the log because the test does not compute it, so this line
        // checks only the count and the position. The lookup by N finds one row: the ordinary
        // lines have NULL or multiples of ten, never 1 or 17.
        expected.push_back(count + "|" +
                           lib.Scalar("SELECT V FROM DOCSADM.TLOG WHERE N = " + count));
        dates.push_back(expected.back());
      }
    }
    // The size is read before the line is added, which matches the trigger: @N was set before the
    // 'count' row existed.
    expected.push_back(std::to_string(expected.size()) + "|count");
  }
  EXPECT_THAT(lib.Query("SELECT N, V FROM DOCSADM.TLOG ORDER BY rowid"),
              ElementsAreArray(expected));
  // Stops the test before the next line would read entries that are not there.
  ASSERT_EQ(dates.size(), 2u);
  // Compares from the bar onwards. The counts in front, 1 and 17, always differ, so comparing the
  // whole lines would pass even if the time had been answered from the first run.
  EXPECT_NE(dates[0].substr(dates[0].find('|')), dates[1].substr(dates[1].find('|')));
}
