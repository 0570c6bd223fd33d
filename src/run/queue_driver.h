#pragma once

// The securing run (`Stockade.Button_Go_Click`): passes over the ticked libraries, claims a batch
// of each library's queue for this workstation, hands every claimed document to the securing
// engine, settles its queue row and releases what is left; with Loop Continuously ticked it
// counts a delay down and makes a further pass.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "run/lock_wait.h"
#include "run/pause_timer.h"
#include "run/queue_cleanup.h"
#include "run/run_outcome.h"

namespace stockade {

class Session;
class SecuringEngine;
struct SecuringOutcome;
struct SecuringReads;
enum class SecuringResult;
struct WallLinkRow;
struct ClaimParams;

class QueueDriver {
 public:
  // A queue row claimed and read back: its SID ("#0") and TABLE_NAME, trimmed.
  struct BatchEntry {
    std::string Sid;
    std::string TableName;
  };

  QueueDriver(Session& session, SecuringEngine& engine);
  QueueDriver(const QueueDriver&) = delete;
  QueueDriver& operator=(const QueueDriver&) = delete;

  // The Go command and the start-up's "/G". Returns when the run has ended.
  void Button_Go_Click();

  bool Cleanup(const std::string& CleanupLibrary) { return m_cleanup.Cleanup(CleanupLibrary); }
  bool CheckForPause() { return m_pause.CheckForPause(); }

  // Closes the main window after a run started with "/X", which ends the program. Unset, the
  // session's terminator ends it.
  std::function<void()> CloseMainWindow;

  // The documents the current (or last) run secured and failed, over all its passes; an
  // unattended run's exit status is taken from them.
  std::int64_t DocumentsProcessed() const { return m_run.Outcome.DocumentsSecured; }
  std::int64_t DocumentsFailed() const { return m_run.Outcome.DocumentsFailed; }
  // Whether a pass of the run got past the DM connection check and its starting library.
  bool RunStarted() const { return m_run.Outcome.Started; }
  // What an unattended run reports when it ends.
  RunOutcome Outcome() const;
  // The DM's lock-wait hook: the window's, told whether a stop may end the wait now.
  LockWait::DmHook LockWaitHook(LockWait::WindowHook window) {
    return m_lock_wait.Hook(std::move(window));
  }

 private:
  enum class BatchEnd { Done, Abandoned };

  // How many times the settles and the release of one batch may be refused before they stop
  // waiting out another writer's lock after a stop. Each refusal comes after one of the server's
  // lock timeouts (5 s on the simulated server), so a stop waits at most three of them: a lock
  // that another writer lets go within that time leaves nothing claimed, and the program still
  // ends well inside a service manager's usual 90 s between its stop signal and its kill.
  static constexpr std::int32_t kLockRefusalsWhileLettingGo = 3;

  // The working state of one run, over all its passes.
  struct RunState {
    // What the run reports when it ends; its MachineName is the session's, given when asked.
    RunOutcome Outcome;
    std::string SavedBatchSize;
    bool SavedLoop = false;
    bool SavedDisplayErrors = false;
    bool SavedLogMethod = true;
    std::string SavedStatus;
    std::string StartingLibrary;
    std::set<std::string> Visited;  // first-visit marks, by upper-cased library name
    bool QueueRowsFound = false;
    bool ErrorsSeen = false;
    // The queue rows this pass took ("LIBRARY|SID|TABLE_NAME"): left in the queue, they were
    // worked and not passed by.
    std::set<std::string> Taken;
    // The libraries (upper-cased) a claim of this run took rows of or found none to take in, and
    // those whose every claim the server refused, with why ("LIB1 locked by another writer").
    std::set<std::string> ClaimedIn;
    std::map<std::string, std::string> NotClaimedIn;
    // A settle or let-go statement was refused, or a library was left with its batch claimed:
    // the run's end counts what this workstation still holds.
    bool MayHoldRows = false;
    // How many more refusals the settles and the release of the batch in hand may meet before
    // they stop waiting out another writer's lock after a stop, and stop sending a refused
    // let-go statement again.
    std::int32_t LockRefusalsLeft = 0;
  };

  // run_pass.cpp
  // Saves the options, as every run does before it works.
  void SaveOptions();
  bool StartPass();
  void Walk();
  void VisitLibrary(const std::string& name);
  bool LibraryUsable(const std::string& name);
  void LogOverrideColumns();
  // True when the library has no walls, no classification columns and hides no deleted
  // documents: its queue is left as it is.
  bool NothingToSecure();
  // Counts the queue, cleans it up when due and tells whether rows are left to work.
  bool QueueHoldsRows(const std::string& name);
  // Marks the library's first visit of the run; false when the visit ends there.
  bool MarkFirstVisit(const std::string& name);
  void ClaimAndSecure(const std::string& name);
  void DecideCleanup(const std::string& name, std::int32_t queue_rows);
  bool LoadWallCache(const std::string& name);
  // The library's wall rows with a THING, read off the passthrough object; row_count is the
  // number of rows the server returned.
  std::vector<WallLinkRow> ReadWallRows(std::int32_t& row_count);
  bool EndOfPass();
  void EndOfRun();
  void RestoreLogMethod();
  void Untick(const std::string& name);
  // A library that passed the checks but whose statements the server refused: it is logged and
  // counted as passed over, not as worked.
  void PassOver(const std::string& name, const std::string& reason);
  // Names a passed-over library with its reason, for the status line and the run's end message.
  void NamePassedOver(const std::string& name, const std::string& reason);
  // run_end_counts.cpp
  // Counts the rows left in the ticked libraries' queues, and what they are, and shows them in
  // Remaining; StillQueued stays uncounted when a library's queue cannot be read.
  void CountQueueLeft();
  void NoteTaken(const std::string& name, const std::vector<BatchEntry>& batch);
  void Summarise(bool ends_program);
  // The end line of a run that left rows it could have taken, in the status line and the log.
  void ShowRunEnd();

  // run_claims.cpp
  // The number of rows claimed; nothing when the server refused the claim, which passes the
  // library over.
  std::optional<std::int32_t> ClaimBatch(const std::string& name);
  // The batch a looping workstation claims, from the rows it may take and the workstations
  // holding rows; the stored batch when the count is refused.
  std::int32_t ShareOfTheQueue(const ClaimParams& params);
  std::vector<BatchEntry> ReadBack(const std::string& name);

  // run_settle.cpp
  struct HeldDocument;
  // How setting a document's clearance left it: settled, failed, still to have its rights
  // assigned, or the library abandoned because the profile query could not be built.
  enum class ClearanceStep { Settled, Failed, NotSet, Abandoned };
  BatchEnd SecureBatch(const std::string& name, const std::vector<BatchEntry>& claimed);
  // Secures one claimed document and settles its queue rows; position counts from 1 in the
  // batch. Returns how the batch ends when it ends with this document.
  std::optional<BatchEnd> SecureDocument(const std::string& name, HeldDocument& document,
                                         std::size_t position);
  // Shows the document in the results list.
  void TakeUp(HeldDocument& document);
  // Reads the retry count this attempt stores if it fails and, for a profile entry, what tells
  // its own waiting row from another writer's (`DatesUnchanged`), in one round trip where it can.
  void ReadRetryCount(HeldDocument& document);
  // The profile's edit dates, read on their own: nothing when they cannot be read.
  std::optional<std::pair<std::string, std::string>> ReadEditDates(std::int32_t doc_number);
  // A failed clearance securing leaves its Error lines in `errors`.
  ClearanceStep TryClearance(const std::string& name, HeldDocument& document,
                             DocumentErrors& errors);
  // What the securing from the walls (or of a file part) made of the document.
  SecuringOutcome AssignRights(const HeldDocument& document);
  void SettleRights(const std::string& name, const HeldDocument& document, std::size_t position,
                    SecuringResult result);
  // True when the server accepted the delete of the held rows.
  bool DeleteHeldRows(const HeldDocument& document);
  // The waiting row beside a document whose own writes the queue trigger queues; false when the
  // document had to be queued again and the server refused it.
  bool SettleOwnWaitingRow(const HeldDocument& document);

  // run_settle_reads.cpp
  // Whether every question the securing asked to decide the trustees answers as it did, and the
  // wall cache still tells which of the document's link values are walled.
  bool SecuringReadsStand(const SecuringReads& reads);
  bool WalledValuesStand(const SecuringReads& reads);
  // Counts the failure on the held rows, or, past the retry limit, gives the document up.
  void SettleFailure(const std::string& name, const HeldDocument& document);
  // Takes the running user's closing row off a document past its retry limit and deletes its
  // held rows; `how` says how it failed, `last_error` is its last Error line.
  void GiveUp(const HeldDocument& document, const std::string& how, const std::string& last_error);
  // The Error line of a settle statement the server refused (`what` the document "Unable to").
  void NoteSettleRefusal(const HeldDocument& document, const std::string& what);
  void ReleaseBatch(const std::string& name);
  // Sends a statement that settles a finished document or lets go of the claim; a refusal uses
  // one of the batch's allowance, and with `resend` the statement is sent again while it lasts.
  bool SendLettingGo(const std::string& statement, bool resend);

  bool Cancelled() const;
  void Separator();
  std::string Now12() const;

  Session& m_session;
  SecuringEngine& m_engine;
  QueueCleanup m_cleanup;
  PauseTimer m_pause;
  LockWait m_lock_wait;
  RunState m_run;
  // The profile link query last built in this run; passed on as it is in PS_LINK mode.
  std::string m_profile_query;
};

}  // namespace stockade
