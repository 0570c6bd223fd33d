// The transactions of a program's run, counted as @@TRANCOUNT: BEGIN, COMMIT and ROLLBACK
// TRANSACTION. Ending the transaction the body runs in (the firing statement's own) is left to
// the host; the body goes on without one, its table variables as they were.

#include <vector>

#include "dmsim/tsql/tsql_execution.h"
#include "dmsim/tsql/tsql_run_errors.h"

namespace dmsim::tsql {

std::optional<RunError> PreparedProgram::Execution::BeginTranStep() {
  if (m_tran_count == 0) {
    if (auto error = m_host.BeginTransaction()) return error;
  }
  ++m_tran_count;
  m_row_count = 0;
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::Execution::CommitTranStep() {
  if (m_doomed) return UncommittableTransaction();
  if (m_tran_count == 0) return NoBeginTransaction("COMMIT", 3902);
  if (m_tran_count == 1) {
    if (auto error = EndTransaction(true)) return error;
  }
  --m_tran_count;
  m_row_count = 0;
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::Execution::RollbackTranStep() {
  if (m_tran_count == 0) return NoBeginTransaction("ROLLBACK", 3903);
  if (auto error = EndTransaction(false)) return error;
  m_tran_count = 0;
  m_doomed = false;
  return std::nullopt;
}

// Ends the transaction the body runs in, the firing statement's own: the body goes on without
// one. The table variables keep their rows through a rollback.
std::optional<RunError> PreparedProgram::Execution::EndTransaction(bool commit) {
  if (auto error = CopyLiveRows()) return error;
  m_ended = true;
  if (commit || m_p.m_program.Tables.empty()) return m_host.EndTransaction(commit);
  std::vector<ResultRows> kept;
  if (auto error = ReadTableVariables(kept)) return error;
  if (auto error = m_host.EndTransaction(false)) return error;
  return WriteTableVariables(kept);
}

}  // namespace dmsim::tsql
