#pragma once

// Inside the runner: one run of a prepared program, whose steps its files share, each file using
// only those below it:
//   tsql_runner.cpp          the instruction loop and the steps that run for every row
//                            (conditions, assignments, writes, FETCH)
//   tsql_transactions.cpp    BEGIN, COMMIT and ROLLBACK TRANSACTION
//   tsql_cursors.cpp         DECLARE, OPEN, CLOSE and DEALLOCATE of cursors
//   tsql_statement_runs.cpp  running a statement with the variables bound

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dmsim/program/tsql_program.h"
#include "dmsim/sql/sql_functions.h"
#include "dmsim/tsql/tsql_runner.h"
#include "dmsim/tsql/tsql_statement.h"

namespace dmsim::tsql {

// A query's rows, one after the other in a single run of values.
struct ResultRows {
  std::vector<sql::SqlValue> Cells;
  std::size_t Width = 0;  // values a row

  std::size_t Count() const { return Width == 0 ? 0 : Cells.size() / Width; }
  sql::SqlValue* Row(std::size_t row) { return Cells.data() + row * Width; }
};

// A column of the statement's current row.
sql::SqlValue ColumnValue(sqlite3_stmt* stmt, int column);

// Steps a statement to its end: its rows into `rows` when asked for, the first row's first value
// into `first` (NULL when there is none), how many rows into `count`. SQLite's last answer.
int ReadRows(sqlite3_stmt* stmt, ResultRows* rows, sql::SqlValue* first, int* count);

// One run of a program: its variables, cursors and transaction state.
class PreparedProgram::Execution {
 public:
  // Defined in tsql_runner.cpp, which alone makes and runs one.
  inline Execution(PreparedProgram& program, Host& host, int tran_count, std::int64_t row_count);
  inline ~Execution();
  Execution(const Execution&) = delete;
  Execution& operator=(const Execution&) = delete;

  inline std::optional<RunError> Run();

 private:
  using Value = sql::SqlValue;

  struct Cursor {
    bool Declared = false;
    int Query = -1;  // the instruction that declared it
    bool Open = false;
    ResultRows Rows;
    std::size_t Next = 0;
    // Rows read from SQLite as they are fetched (Statement::ReadsFixedRows): the query's
    // statement stays running between fetches until it is done or the cursor closes.
    sqlite3_stmt* Live = nullptr;
    bool Done = false;
  };

  // Those declared inline are defined in the file that calls them (tsql_runner.cpp, and
  // tsql_statement_runs.cpp below), where they may go into their callers.

  // ---- the loop and the steps that run for every row (tsql_runner.cpp) ---------------------
  inline std::optional<RunError> Step(std::size_t pc, const Instruction& ins, std::size_t& next);
  inline std::optional<RunError> AssignStep(std::size_t pc, const Instruction& ins);
  inline std::optional<RunError> SelectAssignStep(std::size_t pc, const Instruction& ins);
  inline std::optional<RunError> RunStep(std::size_t pc);
  inline std::optional<RunError> PrintStep(std::size_t pc);
  inline std::optional<RunError> JumpUnlessStep(std::size_t pc, const Instruction& ins,
                                                std::size_t& next);
  inline std::optional<RunError> FetchStep(const Instruction& ins);
  inline std::optional<RunError> FetchLive(Cursor& cursor, const Instruction& ins);
  inline std::optional<RunError> AssignColumn(int slot, sqlite3_stmt* stmt, int column);
  inline std::optional<RunError> Assign(int slot, Value value);
  inline std::optional<RunError> RaiseStep(std::size_t pc, const Instruction& ins);
  // The run ends with this error; in an uncommittable transaction the server reports 3616.
  inline RunError Failure(const RunError& error) const;

  // ---- transactions (tsql_transactions.cpp) ------------------------------------------------
  std::optional<RunError> BeginTranStep();
  std::optional<RunError> CommitTranStep();
  std::optional<RunError> RollbackTranStep();
  std::optional<RunError> EndTransaction(bool commit);

  // ---- cursors (tsql_cursors.cpp) ----------------------------------------------------------
  std::optional<RunError> DeclareCursorStep(std::size_t pc, const Instruction& ins);
  std::optional<RunError> OpenStep(const Instruction& ins);
  std::optional<RunError> CloseStep(const Instruction& ins);
  std::optional<RunError> DeallocateStep(const Instruction& ins);
  Cursor* DeclaredCursor(const Instruction& ins) {
    Cursor& cursor = m_cursors[static_cast<std::size_t>(ins.Cursor)];
    return cursor.Declared ? &cursor : nullptr;
  }
  const std::string& CursorName(const Instruction& ins) const {
    return m_p.m_program.Cursors[static_cast<std::size_t>(ins.Cursor)];
  }
  // Cursors still reading their rows from SQLite copy the rest of them.
  std::optional<RunError> CopyLiveRows();
  void Stop(Cursor& cursor) {
    if (cursor.Live != nullptr) sqlite3_reset(cursor.Live);
    cursor.Live = nullptr;
  }

  // ---- statements (tsql_statement_runs.cpp) ------------------------------------------------
  // Prepares the statement of instruction `index` unless it is prepared for this schema.
  std::optional<RunError> Prepared(std::size_t index) {
    const std::unique_ptr<Statement>& slot = m_p.m_statements[index];
    if (slot && slot->Stmt && slot->Schema == m_schema) return std::nullopt;
    return m_p.Prepare(index, m_host, m_schema);
  }
  // The prepared statement of instruction `index`, its parameters bound.
  std::variant<Statement*, RunError> Bound(std::size_t index);
  // Runs the query of instruction `index` to its end; rows are kept when asked for, or only the
  // first row's first value (NULL when there is none), which spares a condition or an
  // assignment run for every row of a cursor the copying of its result.
  std::optional<RunError> Query(std::size_t index, ResultRows* rows, Value* first = nullptr);
  std::optional<RunError> Write(std::size_t index);
  // The rows of the table variables, each table's in `kept`, read before a rollback and written
  // back after it: a table variable takes no part in the transaction.
  std::optional<RunError> ReadTableVariables(std::vector<ResultRows>& kept);
  std::optional<RunError> WriteTableVariables(const std::vector<ResultRows>& kept);
  inline Value Variable(int slot) const;
  Value CaughtError(int slot) const;
  inline const Value& Parameter(int slot, Value& scratch) const;
  // The answer kept for the current values of the statement's parameters, if any.
  inline const Statement::Answer* Remembered(const Statement& s) const;
  inline void Remember(Statement& s, const Value& first, std::int64_t rows) const;

  PreparedProgram& m_p;
  const std::vector<Instruction>& m_code;
  Host& m_host;
  std::int64_t m_schema;
  int m_tran_count;
  std::vector<Value> m_vars;
  std::vector<Cursor> m_cursors;
  std::vector<int> m_try;          // CATCH blocks of the TRY blocks entered, innermost last
  std::vector<RunError> m_caught;  // the errors of the CATCH blocks entered, innermost last
  bool m_xact_abort = true;        // a trigger runs with XACT_ABORT ON unless its body turns it off
  bool m_doomed = false;           // an error under XACT_ABORT made the transaction uncommittable
  bool m_returned = false;
  bool m_ended = false;  // the firing statement's transaction ended in the body
  std::int64_t m_row_count;
  std::int64_t m_fetch_status = -1;
  std::int64_t m_error = 0;
};

}  // namespace dmsim::tsql
