#include "dmsim/tsql/tsql_run_errors.h"

#include <utility>

#include "dmsim/sql/server_error.h"

namespace dmsim::tsql {

RunError CompileError(int number, std::string message) {
  return RunError{kSqlError, number, std::move(message), false};
}

RunError StatementError(int rc, const std::string& message) {
  const ServerError error = ServerErrorFromSqlite(rc, message, false);
  const bool catchable = error.Code != kSqlBusy && !IsNameResolutionError(message);
  return RunError{error.Code, error.Number, error.Message, catchable};
}

RunError UncommittableTransaction() {
  return RunError{kSqlError, 3930,
                  "The current transaction cannot be committed and cannot support operations "
                  "that write to the log file. Roll back the transaction.",
                  true};
}

RunError NoBeginTransaction(const char* statement, int number) {
  return RunError{kSqlError, number,
                  std::string("The ") + statement +
                      " TRANSACTION request has no corresponding BEGIN TRANSACTION.",
                  true};
}

RunError AbortedInUncommittableTransaction() {
  return RunError{kSqlError, 3616,
                  "An error was raised during trigger execution. The batch has been aborted and "
                  "the user transaction, if any, has been rolled back.",
                  false};
}

RunError TransactionEndedInTrigger() {
  return RunError{kSqlError, 3609,
                  "The transaction ended in the trigger. The batch has been aborted.", false};
}

RunError CursorExists(const std::string& cursor) {
  return RunError{kSqlError, 16915, "A cursor with the name '" + cursor + "' already exists.",
                  true};
}

RunError NoCursor(const std::string& cursor) {
  return RunError{kSqlError, 16916, "A cursor with the name '" + cursor + "' does not exist.",
                  true};
}

RunError CursorAlreadyOpen() {
  return RunError{kSqlError, 16905, "The cursor is already open.", true};
}

RunError CursorNotOpen() { return RunError{kSqlError, 16917, "Cursor is not open.", true}; }

RunError FetchMismatch() {
  return RunError{kSqlError, 16924,
                  "Cursorfetch: The number of variables declared in the INTO list must match "
                  "that of selected columns.",
                  true};
}

}  // namespace dmsim::tsql
