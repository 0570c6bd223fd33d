#pragma once

// Letting go of held queue rows without ever leaving a document two waiting rows of one table:
// a row let go of whose document already waits under the same TABLE_NAME is deleted, and the
// waiting row keeps the higher retry count of the two; the other rows become waiting rows. Each
// statement leaves the queue sound on its own, so a process that ends between two of them leaves
// work that the next let-go (a release or a clean-up's lock reset) finishes.

#include <functional>
#include <string>

namespace stockade {

class Session;

// The statements, in the order they run.
struct LetGoStatements {
  std::string RaiseWaiting;   // a waiting twin takes the let-go rows' higher RETRY_COUNT
  std::string DeleteTwinned;  // the let-go rows that have a waiting twin go
  std::string Free;           // the rest become waiting: STATUS 0, LOCKED_BY ''
};

// The condition on the rows let go of, with every column name behind the qualifier it is handed
// ("" for the statement's own table, "H." for an alias). It must select no waiting row.
using QueueRowCondition = std::function<std::string(const std::string& qualifier)>;
LetGoStatements LetGoOf(const QueueRowCondition& let_go);

// Runs the three statements through the gateway, releasing each result.
void RunLetGo(Session& session, const LetGoStatements& statements);

// Selects `what` from the rows, under `alias`, of the same document and table as the
// NEEDS_SECURING row the statement is at; the caller adds the rest of the condition.
std::string SameDocumentRows(const std::string& what, const std::string& alias);
// A waiting (free) queue row: STATUS 0 or NULL.
std::string WaitingCondition(const std::string& qualifier);

}  // namespace stockade
