#pragma once

// Runs a parsed T-SQL batch (tsql_program.h) on a library's SQLite connection as the server runs
// a trigger body: typed variables, STATIC cursors, TRY/CATCH, counted transactions, XACT_ABORT.
//
// Every statement of the batch goes through the rewriter with its variables as parameters and
// is prepared once; the prepared statements stay with the program for the next run, and are
// prepared again after the library's schema changed. A condition or assignment that reads no
// table and calls only functions whose answer depends on their arguments alone keeps the last
// few answers SQLite gave it, each under the values its parameters had when it ran (@@ROWCOUNT
// before the run set it), and gives them again when the same values come back (a cursor's rows
// often repeat them); errors are never kept.
//
// A STATIC cursor copies its rows when it opens, except when its query reads only rows that
// cannot change while the batch runs (a trigger's INSERTED and DELETED, Host::RowsFixedDuringRun)
// and calls no function: then it reads them from SQLite as it fetches, which gives the same rows.
//
// Errors, as on the server:
// - a run-time error inside TRY goes to its CATCH block; with XACT_ABORT ON (a trigger's
//   default) the transaction is then uncommittable, and the run fails with 3616 when it ends;
// - a run-time error outside TRY ends the run with that error (XACT_ABORT ON), or only the
//   statement (OFF), whose error the client is sent while the batch goes on;
// - RAISERROR of severity 11 or more is an error that XACT_ABORT does not apply to: outside
//   TRY it is sent and the run goes on; severity 10 or lower is a message, never an error; its
//   message has its arguments substituted (tsql_raised_message.h) and its state is kept;
// - a ROLLBACK leaves the table variables' rows, which take no part in the transaction;
// - COMMIT of the firing statement's own transaction, or ROLLBACK, ends it (committing or
//   rolling back all of it); the body goes on, and the batch ends with 3609 after it;
// - a name that cannot be resolved (a missing table or column) is a compile error: no CATCH of
//   the batch catches it, the run ends with it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dmsim/program/tsql_program.h"
#include "dmsim/rewriter/sql_rewriter.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dmsim::tsql {

struct RunError {
  std::int32_t Code = 1;  // kSqlError, or kSqlBusy when the database was busy
  std::int32_t Number = 0;
  std::string Message;
  bool Catchable = true;  // false: compile errors, busy, a failed nested trigger
  bool Raised = false;    // RAISERROR's, which XACT_ABORT does not turn into the batch's end
  int Severity = 16;      // as ERROR_SEVERITY() reads it in CATCH
  int State = 1;
};

// What the runner needs of the database it runs on.
class Host {
 public:
  virtual ~Host() = default;
  virtual sqlite3* Connection() = 0;
  // Options for rewriting the batch's statements (owner, login, column types, INSERTED and
  // DELETED); the runner adds its variables.
  virtual sql::RewriteOptions StatementOptions() = 0;
  // Changes whenever the library's schema changes.
  virtual std::int64_t SchemaVersion() = 0;
  // Runs a prepared (and bound) INSERT, UPDATE or DELETE on `table` with the triggers it fires;
  // the statement's own rows in *changes.
  virtual std::optional<RunError> RunWrite(sqlite3_stmt* statement, const std::string& table,
                                           sql::Dml change, int tran_count, int* changes) = 0;
  // Whether a table's rows stay as they are while a program runs (a trigger's INSERTED and
  // DELETED); SQLite's names of the database and the table.
  virtual bool RowsFixedDuringRun(const char* database, const char* table) = 0;
  // An error the server sends the client while the batch goes on.
  virtual void Returned(const RunError& error) = 0;
  // Ends the transaction the program runs in, with the caller's and the firing statement's
  // work: committed, or rolled back. What the program writes after it stays (as without a
  // transaction), and a rollback keeps it from firing triggers.
  virtual std::optional<RunError> EndTransaction(bool commit) = 0;
  // BEGIN TRANSACTION after the program ended the one it ran in.
  virtual std::optional<RunError> BeginTransaction() = 0;
  // UPDATE(column): whether the statement that fired the trigger writes the column (name in
  // capitals): always for an INSERT, for an UPDATE when its SET list names it.
  virtual bool StatementSets(const std::string& column) = 0;
};

// A program with its statements, prepared on first use and kept. Run is in tsql_runner.cpp (one
// run is an Execution, tsql_execution.h); the rest in tsql_preparation.cpp.
class PreparedProgram {
 public:
  PreparedProgram(Program program, sqlite3* db);
  ~PreparedProgram();
  PreparedProgram(const PreparedProgram&) = delete;
  PreparedProgram& operator=(const PreparedProgram&) = delete;

  const Program& Code() const { return m_program; }

  // Prepares every statement now, as the server compiles a trigger when it is created. A table
  // that does not exist yet is passed over (deferred name resolution); any other failure, such
  // as a column its table lacks, is the answer.
  std::optional<RunError> Compile(Host& host);

  // Runs the program once; `tran_count` is @@TRANCOUNT and `row_count` @@ROWCOUNT when it
  // starts (a trigger starts with the firing statement's rows).
  std::optional<RunError> Run(Host& host, int tran_count, std::int64_t row_count);

 private:
  struct Statement;
  class Execution;

  std::optional<RunError> Prepare(std::size_t index, Host& host, std::int64_t schema);
  // The tables of the table variables, made when missing; emptied when asked.
  std::optional<RunError> MakeTables(bool empty);

  // What Assign can take without the general conversion, by variable.
  enum class VariableKind { Int, DateTime, VarChar, Other };

  Program m_program;
  std::vector<VariableKind> m_kinds;
  bool m_reads_row_count = false;  // whether any statement reads @@ROWCOUNT
  sqlite3* m_db;
  std::vector<std::unique_ptr<Statement>> m_statements;  // by instruction
};

}  // namespace dmsim::tsql
