// The cursors of a program's run: DECLARE, OPEN, CLOSE and DEALLOCATE (FETCH runs with the
// instruction loop). A STATIC cursor copies its rows when it opens, or reads them from SQLite as
// it fetches when they cannot change while the program runs.

#include <sqlite3.h>

#include <utility>
#include <variant>

#include "dmsim/tsql/tsql_execution.h"
#include "dmsim/tsql/tsql_run_errors.h"

namespace dmsim::tsql {

std::optional<RunError> PreparedProgram::Execution::DeclareCursorStep(std::size_t pc,
                                                                      const Instruction& ins) {
  Cursor& cursor = m_cursors[static_cast<std::size_t>(ins.Cursor)];
  if (cursor.Declared) return CursorExists(CursorName(ins));
  cursor = Cursor{};
  cursor.Declared = true;
  cursor.Query = static_cast<int>(pc);
  m_row_count = 1;
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::Execution::OpenStep(const Instruction& ins) {
  Cursor* cursor = DeclaredCursor(ins);
  if (!cursor) return NoCursor(CursorName(ins));
  if (cursor->Open) return CursorAlreadyOpen();
  const std::size_t query = static_cast<std::size_t>(cursor->Query);
  if (auto error = Prepared(query)) return error;
  if (m_p.m_statements[query]->ReadsFixedRows) {
    auto bound = Bound(query);
    if (auto* error = std::get_if<RunError>(&bound)) return *error;
    cursor->Live = std::get<Statement*>(bound)->Stmt;
    cursor->Done = false;
    cursor->Open = true;
    return std::nullopt;
  }
  // STATIC: the rows are copied when the cursor opens.
  ResultRows rows;
  if (auto error = Query(static_cast<std::size_t>(cursor->Query), &rows)) return error;
  cursor->Rows = std::move(rows);
  cursor->Next = 0;
  cursor->Open = true;
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::Execution::CloseStep(const Instruction& ins) {
  Cursor* cursor = DeclaredCursor(ins);
  if (!cursor) return NoCursor(CursorName(ins));
  if (!cursor->Open) return CursorNotOpen();
  Stop(*cursor);
  cursor->Open = false;
  cursor->Rows = ResultRows{};
  m_row_count = 0;
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::Execution::DeallocateStep(const Instruction& ins) {
  Cursor* cursor = DeclaredCursor(ins);
  if (!cursor) return NoCursor(CursorName(ins));
  Stop(*cursor);
  *cursor = Cursor{};
  m_row_count = 0;
  return std::nullopt;
}

// A rollback may stop the statement that a cursor reads its rows from, so before the body's
// transaction ends such a cursor copies the rest of them.
std::optional<RunError> PreparedProgram::Execution::CopyLiveRows() {
  for (Cursor& cursor : m_cursors) {
    if (cursor.Live == nullptr) continue;
    ResultRows rows;
    int count = 0;
    const int rc = cursor.Done ? SQLITE_DONE : ReadRows(cursor.Live, &rows, nullptr, &count);
    if (rc != SQLITE_DONE) {
      const RunError error = StatementError(rc, sqlite3_errmsg(m_p.m_db));
      Stop(cursor);
      return error;
    }
    Stop(cursor);
    cursor.Rows = std::move(rows);
    cursor.Next = 0;
  }
  return std::nullopt;
}

}  // namespace dmsim::tsql
