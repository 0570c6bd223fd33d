// Statements of a trigger body whose outcome the server's reference pages spell out: RAISERROR's
// message with its arguments substituted and its state, a table variable's rows through a
// ROLLBACK, and a SELECT that assigns variables. Each body runs in a trigger that the real
// UPDATE fires, the installed interpreter running it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dmsim/server/library_db.h"
#include "support/dm_fixture.h"

namespace {

using testing::ElementsAreArray;

// T with two rows, and LOG, to which the bodies write what they see: a number, a second number
// and a text.
class StatementTables {
 protected:
  StatementTables() : lib(fx.AddLibrary("LIB1")) {
    lib.Exec(
        "CREATE TABLE DOCSADM.T (ID INT, NAME VARCHAR(20) COLLATE SQLSERVER_CI);"
        "INSERT INTO DOCSADM.T VALUES (1, 'a'), (2, 'b');"
        "CREATE TABLE DOCSADM.LOG (N INT, S INT, M VARCHAR(200) COLLATE SQLSERVER_CI)");
  }

  dmsim::SqlOutcome CreateTrigger(const std::string& body) {
    lib.Sql("DROP TRIGGER DOCSADM.T_RULES");
    return lib.Sql("CREATE TRIGGER DOCSADM.T_RULES ON DOCSADM.T FOR INSERT, UPDATE AS\r\n" + body);
  }

  std::vector<std::string> Log() {
    return lib.Query("SELECT N, S, M FROM DOCSADM.LOG ORDER BY rowid");
  }

  std::vector<int> ErrorsOf(const dmsim::SqlOutcome& outcome) {
    std::vector<int> numbers;
    for (const auto& error : outcome.Errors) numbers.push_back(error.Number);
    return numbers;
  }

  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib;
};

constexpr const char* kUpdate = "UPDATE DOCSADM.T SET NAME = 'x' WHERE ID = 1";

// ---- RAISERROR ---------------------------------------------------------------------------

struct RaiseCase {
  const char* name;
  std::string raise;  // the RAISERROR statement; @N INT is 42 and @S VARCHAR(10) 'abc'
  int number;         // the error raised
  int state;
  std::string message;
};

void PrintTo(const RaiseCase& c, std::ostream* os) { *os << c.name; }

class RaiseCases : public StatementTables, public testing::TestWithParam<RaiseCase> {};

constexpr const char* kRaiseVariables =
    "SET XACT_ABORT OFF\r\nDECLARE @N INT, @S VARCHAR(10)\r\nSET @N = 42\r\nSET @S = 'abc'\r\n";

// The error as ERROR_NUMBER(), ERROR_STATE() and ERROR_MESSAGE() read it in CATCH, and as the
// caller of the statement receives it when no TRY is around.
TEST_P(RaiseCases, SubstituteTheArgumentsAndKeepTheState) {
  const RaiseCase& c = GetParam();
  ASSERT_TRUE(CreateTrigger(std::string(kRaiseVariables) + "BEGIN TRY\r\n" + c.raise +
                            "\r\nEND TRY\r\nBEGIN CATCH\r\nINSERT INTO DOCSADM.LOG VALUES "
                            "(ERROR_NUMBER(), ERROR_STATE(), ERROR_MESSAGE())\r\nEND CATCH")
                  .Ok());
  EXPECT_TRUE(lib.Sql(kUpdate).Ok());
  EXPECT_THAT(Log(), testing::ElementsAre(std::to_string(c.number) + "|" + std::to_string(c.state) +
                                          "|" + c.message));

  ASSERT_TRUE(CreateTrigger(std::string(kRaiseVariables) + c.raise).Ok());
  const dmsim::SqlOutcome outcome = lib.Sql(kUpdate);
  ASSERT_EQ(outcome.Errors.size(), 1u) << outcome.ErrDescription;
  EXPECT_EQ(outcome.Errors[0].Number, c.number);
  EXPECT_THAT(outcome.Errors[0].Description, testing::EndsWith("]" + c.message));
}

// The outcomes are those that "RAISERROR (Transact-SQL)" gives for its conversion
// placeholders (flags, width, precision, '*' and the types d, i, u, o, x, X and s) and for
// the state; its examples are the first three rows.
INSTANTIATE_TEST_SUITE_P(
    Documented, RaiseCases,
    testing::Values(
        RaiseCase{"string_and_integer", "RAISERROR(N'This is message %s %d.', 16, 1, N'number', 5)",
                  50000, 1, "This is message number 5."},
        RaiseCase{"width_and_precision_from_arguments",
                  "RAISERROR(N'<<%*.*s>>', 16, 1, 7, 3, N'abcde')", 50000, 1, "<<    abc>>"},
        RaiseCase{"width_and_precision_written", "RAISERROR(N'<<%7.3s>>', 16, 1, N'abcde')", 50000,
                  1, "<<    abc>>"},
        RaiseCase{"integer_flags_and_precision",
                  "RAISERROR('[%-5d][%05d][%+d][% d][%#d][%.3d][%i][%*d]', 16, 2, 42, 42, 42, "
                  "42, 42, 7, -3, 4, 7)",
                  50000, 2, "[42   ][00042][+42][ 42][42][007][-3][   7]"},
        RaiseCase{"unsigned_octal_and_hexadecimal",
                  "RAISERROR('%u %o %#o %x %#x %X %#X %#x', 16, 3, 10, 8, 8, 255, 255, 255, 255, "
                  "0)",
                  50000, 3, "10 10 010 ff 0xff FF 0XFF 0"},
        RaiseCase{"string_width_and_precision",
                  "RAISERROR('[%5s][%-5s][%.2s]', 16, 4, 'ab', 'ab', 'abc')", 50000, 4,
                  "[   ab][ab   ][ab]"},
        RaiseCase{"percent_sign", "RAISERROR('100%% sure', 16, 5)", 50000, 5, "100% sure"},
        RaiseCase{"variables_as_arguments_and_state", "RAISERROR('%s has %d', 16, @N, @S, @N)",
                  50000, 42, "abc has 42"},
        RaiseCase{"null_arguments", "RAISERROR('%s|%d', 16, 1, NULL, NULL)", 50000, 1,
                  "(null)|(null)"},
        RaiseCase{"highest_state", "RAISERROR('top', 16, 255)", 50000, 255, "top"},
        RaiseCase{"negative_state_is_1", "RAISERROR('below', 16, -5)", 50000, 1, "below"},
        RaiseCase{"text_for_an_integer", "RAISERROR('%d', 16, 1, 'abc')", 2786, 1,
                  "The data type of substitution parameter 1 does not match the expected type "
                  "of the format specification."},
        RaiseCase{"integer_for_a_string", "RAISERROR('%s %s', 16, 1, 'abc', @N)", 2786, 1,
                  "The data type of substitution parameter 2 does not match the expected type "
                  "of the format specification."}),
    [](const auto& info) { return std::string(info.param.name); });

// "RAISERROR (Transact-SQL)": the message may be a local variable of a character type,
// formatted as a msg_str is. Its examples: a variable's message with an argument substituted,
// and a CATCH block that passes the caught error's message, severity and state on.
INSTANTIATE_TEST_SUITE_P(
    MessageInAVariable, RaiseCases,
    testing::Values(RaiseCase{"argument_substituted",
                              "DECLARE @M NVARCHAR(50)\r\nSET @M = N'<<%7.3s>>'\r\n"
                              "RAISERROR (@M, 16, 1, N'abcde')",
                              50000, 1, "<<    abc>>"},
                    RaiseCase{
                        "caught_error_passed_on",
                        "BEGIN TRY\r\nRAISERROR('%s failed', 16, 3, @S)\r\nEND TRY\r\n"
                        "BEGIN CATCH\r\nDECLARE @M NVARCHAR(4000), @V INT, @T INT\r\n"
                        "SELECT @M = ERROR_MESSAGE(), @V = ERROR_SEVERITY(), @T = ERROR_STATE()\r\n"
                        "RAISERROR (@M, @V, @T)\r\nEND CATCH",
                        50000, 3, "abc failed"},
                    RaiseCase{"placeholders_of_the_variable_text",
                              "DECLARE @M VARCHAR(100)\r\nSET @M = '%s has %d%%'\r\n"
                              "RAISERROR (@M, 16, 2, @S, @N)",
                              50000, 2, "abc has 42%"}),
    [](const auto& info) { return std::string(info.param.name); });

// The message is one of msg_id, msg_str and @local_variable: an expression is a syntax error
// when the body compiles. A variable that is no character type would name a message of
// sys.messages, which the simulated server does not hold: refused as a form it does not take.
class RaiseRefusals : public StatementTables, public testing::Test {};

TEST_F(RaiseRefusals, AMessageOtherThanALiteralOrACharacterVariable) {
  struct Refused {
    const char* raise;
    int error;
  };
  for (const Refused& c :
       {Refused{"RAISERROR ('at ' + @S, 16, 1)", 102}, Refused{"RAISERROR (UPPER(@S), 16, 1)", 102},
        Refused{"RAISERROR (@N, 16, 1)", 50001}, Refused{"RAISERROR (@UNDECLARED, 16, 1)", 137}}) {
    const dmsim::SqlOutcome created = CreateTrigger(std::string(kRaiseVariables) + c.raise);
    EXPECT_EQ(created.ErrNumber, c.error) << c.raise << ": " << created.ErrDescription;
  }
  EXPECT_TRUE(lib.Sql(kUpdate).Ok());  // no trigger was stored
}

// ---- table variables through a ROLLBACK ---------------------------------------------------

struct RollbackCase {
  const char* name;
  std::string body;
  std::vector<int> errors;
  std::vector<std::string> log;
};

void PrintTo(const RollbackCase& c, std::ostream* os) { *os << c.name; }

class TableVariableRollbackCases : public StatementTables,
                                   public testing::TestWithParam<RollbackCase> {};

// A table variable is no part of the transaction, so a ROLLBACK leaves its rows ("table
// (Transact-SQL)"), while the firing statement is undone and its batch ends ("ROLLBACK
// TRANSACTION (Transact-SQL)", on a ROLLBACK in a trigger).
TEST_P(TableVariableRollbackCases, KeepTheirRows) {
  const RollbackCase& c = GetParam();
  const dmsim::SqlOutcome created = CreateTrigger(c.body);
  ASSERT_TRUE(created.Ok()) << created.ErrDescription;
  const dmsim::SqlOutcome outcome = lib.Sql("UPDATE DOCSADM.T SET NAME = 'x'");
  EXPECT_THAT(ErrorsOf(outcome), ElementsAreArray(c.errors)) << outcome.ErrDescription;
  EXPECT_THAT(Log(), ElementsAreArray(c.log));
  EXPECT_THAT(lib.Query("SELECT NAME FROM DOCSADM.T ORDER BY ID"), testing::ElementsAre("a", "b"));
}

INSTANTIATE_TEST_SUITE_P(
    Documented, TableVariableRollbackCases,
    testing::Values(
        RollbackCase{"rows_read_after_the_rollback",
                     "DECLARE @R TABLE (ID INT, NAME VARCHAR(20))\r\n"
                     "INSERT INTO @R SELECT ID, NAME FROM INSERTED\r\nROLLBACK TRANSACTION\r\n"
                     "INSERT INTO DOCSADM.LOG SELECT ID, @@TRANCOUNT, NAME FROM @R ORDER BY ID",
                     {3609},
                     {"1|0|x", "2|0|x"}},
        RollbackCase{"rows_logged_by_catch_after_an_error",
                     "DECLARE @R TABLE (ID INT PRIMARY KEY)\r\n"
                     "BEGIN TRY\r\nINSERT INTO @R SELECT ID FROM INSERTED\r\n"
                     "INSERT INTO DOCSADM.LOG VALUES ('no number', 0, 'refused')\r\nEND TRY\r\n"
                     "BEGIN CATCH\r\nROLLBACK TRANSACTION\r\n"
                     "INSERT INTO DOCSADM.LOG SELECT ID, ERROR_NUMBER(), 'kept' FROM @R "
                     "ORDER BY ID\r\nEND CATCH",
                     {3609},
                     {"1|245|kept", "2|245|kept"}},
        RollbackCase{"rows_written_in_a_transaction_of_the_body",
                     "DECLARE @R TABLE (ID INT)\r\nROLLBACK TRANSACTION\r\n"
                     "BEGIN TRANSACTION\r\nINSERT INTO @R VALUES (7)\r\n"
                     "INSERT INTO DOCSADM.LOG VALUES (8, 0, 'undone')\r\nROLLBACK TRANSACTION\r\n"
                     "INSERT INTO DOCSADM.LOG SELECT ID, @@TRANCOUNT, 'kept' FROM @R",
                     {3609},
                     {"7|0|kept"}}),
    [](const auto& info) { return std::string(info.param.name); });

class TableVariableTest : public StatementTables, public testing::Test {};

// The error raised after the rollback carries the count of the rows kept.
TEST_F(TableVariableTest, ARollbackKeepsTheRowsCountedForTheMessage) {
  ASSERT_TRUE(CreateTrigger("DECLARE @R TABLE (ID INT)\r\nDECLARE @C INT\r\n"
                            "INSERT INTO @R SELECT ID FROM INSERTED\r\nROLLBACK\r\n"
                            "SELECT @C = COUNT(*) FROM @R\r\n"
                            "RAISERROR('%d rows kept', 16, 1, @C)")
                  .Ok());
  const dmsim::SqlOutcome outcome = lib.Sql("UPDATE DOCSADM.T SET NAME = 'x'");
  ASSERT_THAT(ErrorsOf(outcome), testing::ElementsAre(50000, 3609));
  EXPECT_THAT(outcome.Errors[0].Description, testing::EndsWith("]2 rows kept"));
}

// Each run starts with empty table variables; a rollback in a later run does not bring back
// the rows an earlier run left.
TEST_F(TableVariableTest, ARollbackBringsBackNoRowsOfAnEarlierRun) {
  ASSERT_TRUE(CreateTrigger("DECLARE @R TABLE (ID INT)\r\n"
                            "INSERT INTO @R SELECT ID FROM INSERTED\r\n"
                            "IF EXISTS (SELECT * FROM INSERTED WHERE NAME = 'undo') ROLLBACK\r\n"
                            "INSERT INTO DOCSADM.LOG SELECT ID, 0, 'seen' FROM @R")
                  .Ok());
  EXPECT_TRUE(lib.Sql("UPDATE DOCSADM.T SET NAME = 'x' WHERE ID = 1").Ok());
  EXPECT_THAT(ErrorsOf(lib.Sql("UPDATE DOCSADM.T SET NAME = 'undo' WHERE ID = 2")),
              testing::ElementsAre(3609));
  EXPECT_THAT(Log(), ElementsAreArray({"1|0|seen", "2|0|seen"}));
  EXPECT_THAT(lib.Query("SELECT NAME FROM DOCSADM.T ORDER BY ID"), testing::ElementsAre("x", "b"));
}

// ---- SELECT that assigns variables --------------------------------------------------------

struct SelectCase {
  const char* name;
  std::string body;
  int error;  // at CREATE TRIGGER; 0: created, and the body logs what it assigned
  std::vector<std::string> log;
};

void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class SelectAssignCases : public StatementTables, public testing::TestWithParam<SelectCase> {};

TEST_P(SelectAssignCases, AssignEveryItemOrNone) {
  const SelectCase& c = GetParam();
  const dmsim::SqlOutcome created = CreateTrigger("DECLARE @N INT, @V VARCHAR(20)\r\n" + c.body);
  EXPECT_EQ(created.ErrNumber, c.error) << created.ErrDescription;
  if (c.error != 0) {
    EXPECT_EQ(created.ErrDescription.substr(created.ErrDescription.rfind(']') + 1),
              "A SELECT statement that assigns a value to a variable must not be combined with "
              "data-retrieval operations.");
    EXPECT_TRUE(lib.Sql(kUpdate).Ok());  // no trigger was stored
    return;
  }
  EXPECT_TRUE(lib.Sql(kUpdate).Ok());
  EXPECT_THAT(Log(), ElementsAreArray(c.log));
}

// "SELECT @local_variable (Transact-SQL)": a SELECT that assigns a variable cannot also return
// a result; the batch is refused when it compiles, and CREATE TRIGGER with it. An assignment
// may follow TOP ("TOP (Transact-SQL)").
INSTANTIATE_TEST_SUITE_P(
    Documented, SelectAssignCases,
    testing::Values(
        SelectCase{"assignment_then_column", "SELECT @N = ID, NAME FROM INSERTED", 141, {}},
        SelectCase{"column_then_assignment", "SELECT NAME, @N = ID FROM INSERTED", 141, {}},
        SelectCase{"assignment_then_value", "SELECT @N = 1, 2", 141, {}},
        SelectCase{"assignment_beside_a_case",
                   "SELECT @N = 1, CASE WHEN @N = 1 THEN 'one' END FROM INSERTED",
                   141,
                   {}},
        SelectCase{"comparisons_are_no_assignments",
                   "SELECT @N = CASE WHEN @N = 1 THEN 1 ELSE ID + 10 END, @V = NAME FROM "
                   "INSERTED WHERE @N IS NULL OR @N = ID\r\n"
                   "INSERT INTO DOCSADM.LOG VALUES (@N, 0, @V)",
                   0,
                   {"11|0|x"}},
        SelectCase{"assignments_after_top",
                   "SELECT TOP 1 @N = ID, @V = NAME FROM DOCSADM.T ORDER BY ID DESC\r\n"
                   "INSERT INTO DOCSADM.LOG VALUES (@N, 0, @V)",
                   0,
                   {"2|0|b"}},
        SelectCase{"assignment_with_a_condition_and_no_table",
                   "SELECT @N = 5, @V = 'five' WHERE 1 = 1\r\n"
                   "INSERT INTO DOCSADM.LOG VALUES (@N, 0, @V)",
                   0,
                   {"5|0|five"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
