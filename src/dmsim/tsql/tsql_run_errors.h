#pragma once

// The errors a program's run reports, with the server's numbers and texts.

#include <string>

#include "dmsim/tsql/tsql_runner.h"

namespace dmsim::tsql {

// An error found while a statement compiles: no CATCH of the batch catches it.
RunError CompileError(int number, std::string message);

// SQLite's error on a statement, as the server reports it; names that cannot be resolved are
// compile errors, which no CATCH of the batch catches.
RunError StatementError(int rc, const std::string& message);

// A write, or COMMIT, in a transaction that an error under XACT_ABORT made uncommittable.
RunError UncommittableTransaction();

// COMMIT or ROLLBACK (`statement`) without a transaction.
RunError NoBeginTransaction(const char* statement, int number);

// The run ends in an uncommittable transaction.
RunError AbortedInUncommittableTransaction();

// The run ends after the body ended the firing statement's transaction.
RunError TransactionEndedInTrigger();

RunError CursorExists(const std::string& cursor);
RunError NoCursor(const std::string& cursor);
RunError CursorAlreadyOpen();
RunError CursorNotOpen();
// FETCH ... INTO with as many variables as the cursor has columns.
RunError FetchMismatch();

}  // namespace dmsim::tsql
