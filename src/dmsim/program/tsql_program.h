#pragma once

// A T-SQL batch (a trigger's body) parsed into a flat program with jumps.
//
// Control flow (IF/ELSE, WHILE with BREAK and CONTINUE, BEGIN ... END, GOTO and labels,
// BEGIN TRY/BEGIN CATCH) becomes jumps; every statement or expression that needs the database
// stays T-SQL text, which the runner hands to the rewriter and then to SQLite with the variables
// bound as parameters:
//   SET @v = expr                -> Assign, "SELECT expr"
//   IF cond / WHILE cond         -> JumpUnless, "SELECT CASE WHEN cond THEN 1 ELSE 0 END"
//   SELECT @a = x, @b = y FROM   -> SelectAssign, "SELECT x, y FROM ..."
//   INSERT, UPDATE, DELETE       -> Run, the statement as written
//   DECLARE c CURSOR ... FOR q   -> DeclareCursor, q
// Variables are checked when the batch is parsed, as the server compiles a batch: a variable
// used before its DECLARE is error 137, a GOTO to no label error 133.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dmsim::tsql {

struct DataType {
  std::string Name;         // INT, VARCHAR, DATETIME, ... in capitals
  std::int32_t Length = 0;  // characters of a character type; -1 for MAX
};

enum class Op {
  Assign,         // Vars[0] = the value of Sql
  SelectAssign,   // Vars[i] = column i of the last row of Sql; unchanged when it has no row
  Run,            // Sql: a write, or a query whose rows go nowhere
  Print,          // PRINT: Sql is evaluated; the message goes nowhere
  JumpUnless,     // to Target unless Sql gives 1
  Jump,           // to Target
  DeclareCursor,  // Cursor over the query Sql
  Open,           // Cursor: its rows are copied (STATIC)
  Fetch,          // Cursor: the next row into Vars
  Close,
  Deallocate,
  BeginTran,
  CommitTran,
  RollbackTran,
  SetXactAbort,  // Flag
  SetOption,     // any other SET option: it only resets @@ROWCOUNT
  TryBegin,      // errors until the matching TryEnd go to Target (the CATCH block)
  TryEnd,        // leaves the TRY block, on to Target (after the CATCH block)
  Raise,         // RAISERROR: Number, Text (the message before its arguments are substituted)
                 // or Vars[0] (the variable that holds it), Severity and State, or Sql when any
                 // of them is no literal or there are arguments: it selects the severity, the
                 // state and the arguments
  Return,
};

struct Instruction {
  Op Code = Op::Jump;
  std::string Sql;        // T-SQL text that the instruction runs
  std::vector<int> Vars;  // variable slots assigned
  int Cursor = -1;
  int Target = -1;
  int TryDepth = 0;    // TRY blocks around the instruction
  int CatchDepth = 0;  // CATCH blocks around the instruction
  bool Flag = false;
  int Number = 0;
  std::string Text;
  int Severity = 16;
  int State = 1;
};

struct Variable {
  std::string Name;  // with its @, in capitals
  DataType Type;
};

// Slots of the system variables; declared variables have slots 0, 1, ...
inline constexpr int kFetchStatusSlot = -1;
inline constexpr int kRowCountSlot = -2;
inline constexpr int kTranCountSlot = -3;
inline constexpr int kErrorSlot = -4;
// ERROR_NUMBER(), ERROR_MESSAGE(), ERROR_SEVERITY(), ERROR_STATE() and XACT_STATE() are read
// as these system values; the parser writes them so.
inline constexpr int kErrorNumberSlot = -5;
inline constexpr int kErrorMessageSlot = -6;
inline constexpr int kErrorSeveritySlot = -7;
inline constexpr int kErrorStateSlot = -8;
inline constexpr int kXactStateSlot = -9;
// UPDATE(column) of Program::UpdatedColumns[i] is slot kUpdatedSlot - i.
inline constexpr int kUpdatedSlot = -100;

// A table variable (DECLARE @t TABLE (...)): a TEMP table of the connection, named for the
// program, that the batch's statements name in place of the variable.
struct TableVariable {
  std::string Name;     // the variable, with its @, in capitals
  std::string Table;    // SQLite's table
  std::string Columns;  // SQLite's column definitions
};

struct Program {
  std::vector<Variable> Variables;
  std::vector<std::string> Cursors;  // names in capitals; a cursor's index is its slot
  std::vector<Instruction> Code;
  std::vector<std::string> UpdatedColumns;  // columns asked about by UPDATE(column), capitals
  std::vector<TableVariable> Tables;

  // The slot of a variable (name in capitals, with its @ or @@); nothing when it is unknown.
  std::optional<int> Slot(const std::string& name) const;
};

struct ParseFailure {
  int Number = 0;
  std::string Message;
};

std::variant<Program, ParseFailure> ParseBatch(std::string_view text);

}  // namespace dmsim::tsql
