#pragma once

// Letting go of held queue rows without ever leaving a row held or a document two waiting rows of
// one table. One UPDATE frees every row let go of, giving it the higher RETRY_COUNT of itself and
// its document's waiting row of the same table, and in the same statement marks that waiting row
// as one of unknown status (STATUS 8); both keep this workstation's name in LOCKED_BY, which
// tells them apart from any other row while the statement runs. A DELETE then removes the marked
// rows and a last UPDATE clears the name from the freed ones. Nothing is held after the first
// statement, so a DM user's save that fires the queue trigger between any two of them finds the
// document either held (the UPDATE then marks the trigger's row) or waiting (the trigger replaces
// the waiting row, as for any save). A process that ends between them leaves marked rows, which
// no claim of another workstation waits for and the next let-go deletes, or freed rows still
// named, which wait like any other.

#include <cstdint>
#include <functional>
#include <string>

namespace stockade {

class Session;

// The statements, in the order they run.
struct LetGoStatements {
  std::string Free;          // frees the rows let go of, marks their waiting twins
  std::string DeleteMarked;  // the marked twins go
  std::string Clear;         // the freed rows lose this workstation's name
};

// The condition on the rows let go of, with every column name behind the qualifier it is handed
// ("" for the statement's own table, "T." for an alias). It must select no waiting row.
using QueueRowCondition = std::function<std::string(const std::string& qualifier)>;
// `machine` is the workstation that lets go: the marked twins are its own until deleted.
LetGoStatements LetGoOf(const QueueRowCondition& let_go, const std::string& machine);

// Sends one statement; true when the server accepted it.
using StatementSender = std::function<bool(const std::string& statement)>;
// Runs the statements in order through `send`; true when every one was accepted.
bool RunLetGo(const LetGoStatements& statements, const StatementSender& send);
// The same through the session's gateway, each sent once.
bool RunLetGo(Session& session, const LetGoStatements& statements);

// Selects `what` from the rows, under `alias`, of the same document and table as the
// NEEDS_SECURING row the statement is at; the caller adds the rest of the condition.
std::string SameDocumentRows(const std::string& what, const std::string& alias);
// A waiting (free) queue row: STATUS 0 or NULL.
std::string WaitingCondition(const std::string& qualifier);

}  // namespace stockade
