#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/document_errors.h"
#include "session/command_guard.h"

namespace stockade {

// How a securing run went, over all its passes: what an unattended run's exit status is taken
// from.
struct RunOutcome {
  // Whether a pass got past the DM connection check and its starting library.
  bool Started = false;
  // The log line that stopped the run before its libraries, when it did not start.
  std::string StartFailure;
  // Ticked libraries that passed the checks of a visit and were worked, and the names of those
  // that were not (cannot be connected, not set up, no UNIV_ACCESS 255, no profile-level
  // security), or the name and the server's text in parentheses when it refused the claim.
  std::int64_t LibrariesWorked = 0;
  std::vector<std::string> PassedOver;
  std::int64_t DocumentsFailed = 0;
  std::int64_t DocumentsSecured = 0;
  // The rows left in the queues of the ticked libraries when the run ended, but those of
  // documents another workstation holds; nothing when they could not be counted or the run found
  // nothing to work.
  std::optional<std::int64_t> StillQueued;
  // Rows of documents other workstations hold: their work, not this run's.
  std::int64_t HeldByOthers = 0;
  // Rows this run could have taken but left: documents deferred by their DM status (taken only
  // when nothing else is queued), and the rest (beyond its batch size, or queued since it began).
  // Rows it took and left (a failure, a document left for later) and rows of the other half of
  // the queue ("/ODD", "/EVEN") are neither.
  std::int64_t DeferredByStatus = 0;
  std::int64_t NotTaken = 0;
  // Rows of libraries none of whose claims in this run the server accepted (another writer held
  // the lock past the server's timeout, or the server refused the claim), and why, a library
  // each: "LIB1 locked by another writer", "the server refused the claim in LIB2".
  std::int64_t NotClaimed = 0;
  std::vector<std::string> NotClaimedReasons;
  // The batch size the run claimed with; 0 for every free row at once.
  std::int64_t BatchSize = 0;
  // The queue rows this workstation (MachineName) still held when the run ended: let-go
  // statements the server kept refusing. Its next start lets go of them.
  std::int64_t StillClaimed = 0;
  std::string MachineName;
  // The run's end message ("Security generation complete.", "... stopped: ...", the libraries
  // passed over), empty when it had nothing to say.
  std::string Summary;
  // The library and the server's text of the last write it refused for a failed document.
  std::string RefusedWrite;
  // The run was cancelled (Exit or Esc) before it had walked every ticked library.
  bool Cancelled = false;
  // The Error lines of the run's documents, by kind, each naming its document: their wall errors,
  // the refused statements that failed them (the securings' and the settles'), and the activity
  // entries that were not written.
  DocumentErrors Errors;
  // The Error lines of failed documents that reached the retry limit and left the queue: each
  // names the document and its last Error line. They are not tried again until queued anew.
  std::vector<std::string> LeftQueue;
  // The run-time error that stopped the run half-way, as the run's guard caught and logged it;
  // nothing when no such error ended it. Rows it left claimed stay claimed.
  std::optional<CaughtError> StoppedOnError;

  // Whether the run left rows it could have taken: it "ended" rather than being "complete".
  bool LeftRows() const { return !Cancelled && DeferredByStatus + NotTaken + NotClaimed > 0; }
};

// The end line's figures: "5 secured, 0 failed, 70 still queued, 3 held by other workstations";
// "1 failed (1 left the queue at the retry limit)" when failed documents were given up.
// A run that left nothing queued says nothing of the queue, unless it was stopped.
std::string RunCountsText(const RunOutcome& outcome);

// Why the run left rows it could have taken: "batch size 50; 18 deferred by DM status",
// "not claimed: LIB1 locked by another writer"; empty when it left none.
std::string LeftRowsReason(const RunOutcome& outcome);

// "Security generation complete: …", "… ended: … (reason).", "… stopped: …": the one line that
// says how a run went, with its figures.
std::string RunEndLine(const RunOutcome& outcome);

// ", N still claimed by <computer>" for the run's end line when it left rows held, else "".
std::string StillClaimedClause(const RunOutcome& outcome);

}  // namespace stockade
