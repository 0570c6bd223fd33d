#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "engine/securing_engine.h"
#include "engine/securing_reads.h"
#include "run/queue_driver.h"
#include "run/run_statements.h"
#include "session/session.h"
#include "session/session_log.h"
#include "session/sql_gateway.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "writers/security_writers.h"

namespace stockade {

namespace {

using Column = ResultsListModel::Column;

// "2022-01-11-14:05:09"
std::string TakenUpAt(const platform::host::DateTime& t) {
  return FormatTwoDigits(t.Year) + "-" + FormatTwoDigits(t.Month) + "-" + FormatTwoDigits(t.Day) +
         "-" + FormatTime24(t);
}

// The table of a queue row's TABLE_NAME: upper-cased, without its owner.
std::string QueueRowTable(const std::string& table_name) {
  const std::string upper = ToUpper(Trim(table_name));
  const std::size_t dot = upper.find('.');
  return dot == std::string::npos ? upper : Trim(upper.substr(dot + 1));
}

bool IsFilePartRow(const std::string& table_name) {
  return QueueRowTable(table_name) == "PD_FILE_PART";
}

// A batch entry's SID, which the read-back wrote as a whole number.
std::int64_t EntryId(const QueueDriver::BatchEntry& entry) {
  return IdValue(entry.Sid).value_or(0);
}

// The batch in the order it is worked. The read-back gives one document's entries together; a
// file-part entry goes after the document's other entries, so that the profile entry is always
// worked and settled for itself whatever order the server returned the rows in.
std::vector<QueueDriver::BatchEntry> WorkingOrder(std::vector<QueueDriver::BatchEntry> batch) {
  for (auto begin = batch.begin(); begin != batch.end();) {
    const std::int64_t sid = EntryId(*begin);
    const auto end = std::find_if(
        begin, batch.end(), [sid](const QueueDriver::BatchEntry& e) { return EntryId(e) != sid; });
    std::stable_partition(
        begin, end, [](const QueueDriver::BatchEntry& e) { return !IsFilePartRow(e.TableName); });
    begin = end;
  }
  return batch;
}

}  // namespace

// A claimed document while this workstation secures it: what the steps of its securing and
// settling share.
struct QueueDriver::HeldDocument {
  std::string Sid;
  std::string TableName;
  std::string Machine;
  std::int32_t DocNumber = 0;
  bool FilePart = false;
  // What the securing's writes take: the profile mode, and the document's results-list row once
  // it is taken up.
  DocumentWrites Writes;
  // For a document whose own securing the queue trigger queues again (one without both edit
  // dates): the condition that its edit dates are still as taken up. While it holds, the waiting
  // row beside the held one may be the securing's own.
  std::optional<std::string> DatesUnchanged;
  // What the securing read to decide the trustees: that of the securing from the walls or of a
  // clearance securing that set the document's clearances; none when neither ran.
  SecuringReads Reads;
  std::int32_t RetryCount = 0;
  // The log's count of Error lines when the document was taken up: those after it are the
  // document's own.
  std::size_t ErrorLinesBefore = 0;
};

QueueDriver::BatchEnd QueueDriver::SecureBatch(const std::string& name,
                                               const std::vector<BatchEntry>& claimed) {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  const std::string machine = s.Process.MachineName;
  const std::vector<BatchEntry> batch = WorkingOrder(claimed);
  std::int64_t previous_sid = 0;
  // The TABLE_NAMEs of the previous SID's entries worked so far: each is worked once.
  std::set<std::string> tables_worked;
  auto remaining = static_cast<std::int64_t>(batch.size());

  for (std::size_t k = 0; k < batch.size(); ++k) {
    const BatchEntry& entry = batch[k];
    CheckForPause();
    s.MonitorHeartbeat();
    if (Cancelled()) return BatchEnd::Done;

    const std::int64_t sid_value = EntryId(entry);
    if (sid_value != previous_sid) tables_worked.clear();
    if (sid_value != 0 && tables_worked.insert(ToUpper(entry.TableName)).second) {
      previous_sid = sid_value;
      HeldDocument document{.Sid = entry.Sid, .TableName = entry.TableName, .Machine = machine};
      if (const std::optional<BatchEnd> end = SecureDocument(name, document, k + 1)) return *end;
    }

    --remaining;
    ui.SetRunLabel(platform::ui::RunLabel::Total, FormatWhole(remaining));
    s.MonitorHeartbeat();
    if (Cancelled()) return BatchEnd::Done;
  }
  return BatchEnd::Done;
}

std::optional<QueueDriver::BatchEnd> QueueDriver::SecureDocument(const std::string& name,
                                                                 HeldDocument& document,
                                                                 std::size_t position) {
  TakeUp(document);
  ReadRetryCount(document);
  // A failed clearance securing is the document's failure, with its Error lines.
  SecuringOutcome outcome;
  const ClearanceStep clearance =
      document.FilePart ? ClearanceStep::NotSet : TryClearance(name, document, outcome.Errors);
  if (clearance == ClearanceStep::Abandoned) return BatchEnd::Abandoned;
  if (clearance == ClearanceStep::Settled) return std::nullopt;

  if (Cancelled()) return BatchEnd::Done;
  if (clearance != ClearanceStep::Failed) {
    outcome = AssignRights(document);
    document.Reads = std::move(outcome.Reads);
  }
  m_run.Outcome.Errors.Append(std::move(outcome.Errors));
  SettleRights(name, document, position, outcome.Result);
  return std::nullopt;
}

void QueueDriver::TakeUp(HeldDocument& document) {
  Session& s = m_session;
  m_lock_wait.Forget();
  document.ErrorLinesBefore = s.Log.ErrorLineCount();
  document.DocNumber = WholeValue(document.Sid);
  document.FilePart = IsFilePartRow(document.TableName);

  s.ShowStatus("Processing item #" + document.Sid);
  Separator();
  document.Writes.ResultRow =
      s.ListResults.Add({document.Sid, "", TakenUpAt(s.Clock().LocalNow()), "", "Working..."});
  document.Writes.Mode = s.Options.DisplayErrors ? ProfileMode::ShowErrors : ProfileMode::Quiet;
}

std::optional<std::pair<std::string, std::string>> QueueDriver::ReadEditDates(
    std::int32_t doc_number) {
  Session& s = m_session;
  SessionLog::VerboseSuspension quiet(s.Log, true);
  const auto dates = s.Sql.Query(EditDatesStatement(doc_number));
  if (!dates || dates->size() != 1 || dates->front().size() != kEditDatesColumns) {
    return std::nullopt;
  }
  const std::vector<std::string>& row = dates->front();
  return std::pair(row[kLastEditDate], row[kLastProfileEditDate]);
}

void QueueDriver::ReadRetryCount(HeldDocument& document) {
  Session& s = m_session;
  const std::string& sid = document.Sid;
  s.ShowStatus("Checking retry count for item #" + sid);
  Separator();
  // The Oracle trigger never queues the securing's own writes: no dates are needed there.
  const bool dates_wanted = !document.FilePart && !IsOracleEngine(s.Library.DatabaseEngine);
  double stored = 0;
  std::optional<std::pair<std::string, std::string>> dates;
  bool answered = false;
  if (dates_wanted) {
    // Refused (a DOCNUMBER held by two profiles, say), the count and the dates are asked apart.
    const SqlResult result = s.Sql.Run(
        RetryCountAndDatesStatement(sid, document.TableName, document.Machine, document.DocNumber));
    if (result.Accepted()) {
      answered = true;
      const QueryRows rows = result.CopyRows();
      const std::vector<std::string> row = rows.FirstRow(kRetryCountAndDatesColumns);
      stored = NumericValue(row[kHeldRetryCount]);
      if (rows.size() == 1) dates.emplace(row[kHeldLastEditDate], row[kHeldLastProfileEditDate]);
    }
  }
  // The retry count is logged only where the last statement had its passthrough object.
  bool passthrough_lost = false;
  if (!answered) {
    const SqlResult result =
        s.Sql.Run(RetryCountStatement(sid, document.TableName, document.Machine));
    stored = NumericValue(result.CopyRows().FirstValue());
    passthrough_lost = result.PassthroughLost();
  }
  if (!passthrough_lost) {
    s.WriteLog("Retry count for item #" + sid + " is " + FormatWhole(stored));
    Separator();
  }
  if (dates_wanted && !answered) dates = ReadEditDates(document.DocNumber);
  document.RetryCount = static_cast<std::int32_t>(std::llround(stored)) + 1;
  // The trigger passes over an update that leaves both dates as they were, the securing's own.
  if (dates && (dates->first.empty() || dates->second.empty())) {
    document.DatesUnchanged = EditDatesUnchangedCondition(dates->first, dates->second);
  }
}

QueueDriver::ClearanceStep QueueDriver::TryClearance(const std::string& name,
                                                     HeldDocument& document,
                                                     DocumentErrors& errors) {
  Session& s = m_session;
  ClearanceResult clearance = m_engine.SetClearance(document.DocNumber, document.Writes);
  if (clearance.Outcome == ClearanceOutcome::Secured) {
    // What decided who reads, asked again by the settle of a document whose own writes queue it.
    document.Reads = std::move(clearance.Reads);
    s.WriteLog("Removing document #" + document.Sid + " from NEEDS_SECURING");
    Separator();
    const LockWait::LettingGo letting_go(m_lock_wait, m_run.LockRefusalsLeft > 0);
    // A document whose rows could not be settled stays in the queue: it is not counted.
    if (DeleteHeldRows(document)) ++m_run.Outcome.DocumentsSecured;
    s.ListResults.Set(document.Writes.ResultRow, Column::Wall, "C");
    s.ListResults.Set(document.Writes.ResultRow, Column::Results, "Clearance Set");
    return ClearanceStep::Settled;
  }
  if (clearance.Outcome == ClearanceOutcome::Failed) {
    errors = std::move(clearance.Errors);
    return ClearanceStep::Failed;
  }

  if (!s.Library.PSLinkMode) {
    m_profile_query = m_engine.BuildSQLStmt("PROFILE");
    if (m_profile_query.empty()) {
      s.WriteLog(
          "Error: Unable to build the SQL Query syntax for accessing profile information "
          "in library " +
          name);
      return ClearanceStep::Abandoned;
    }
  }
  s.MonitorHeartbeat();
  return ClearanceStep::NotSet;
}

SecuringOutcome QueueDriver::AssignRights(const HeldDocument& document) {
  if (document.FilePart) return m_engine.ReassignFilePart(document.DocNumber, document.Writes);
  return m_engine.ReAssignRights(m_profile_query, document.DocNumber, document.Writes);
}

void QueueDriver::SettleRights(const std::string& name, const HeldDocument& document,
                               std::size_t position, SecuringResult result) {
  Session& s = m_session;
  ResultsListModel& results = s.ListResults;
  const ResultRowHandle row = document.Writes.ResultRow;
  const ResultsListRow* shown = results.Find(row);
  const LockWait::LettingGo letting_go(m_lock_wait, m_run.LockRefusalsLeft > 0);
  if (result != SecuringResult::Done) {
    if (result == SecuringResult::LeftAlone) {
      if (shown && shown->Results == "Working...") {
        results.Set(row, Column::Results, "Processed");
      }
    } else if (m_lock_wait.EndedByStop()) {
      // A stop cut the document's writes short while they waited for a lock: that is no failure
      // of the document. Its row is let go with the rest and it is secured again later.
    } else {
      SettleFailure(name, document);
      results.Set(row, Column::Results, "Error");
    }
  } else {
    s.WriteLog("Removing item #" + document.Sid + " (" +
               FormatWhole(static_cast<std::int64_t>(position)) + ") from NEEDS_SECURING");
    Separator();
    if (DeleteHeldRows(document)) ++m_run.Outcome.DocumentsSecured;
    results.Set(row, Column::Results, "Processed");
  }
  shown = results.Find(row);
  if (shown && shown->Wall.empty()) results.Set(row, Column::Wall, "X");
  s.Dm.CurrentProfile.reset();
  s.Dm.CurrentProject.reset();
}

// Settling deletes the waiting row that the securing's own writes queued before the row this
// workstation holds: while the held row is there no other workstation claims the document, so
// nobody can take that waiting row up in between.
bool QueueDriver::DeleteHeldRows(const HeldDocument& document) {
  // A document that had to be queued again and could not be keeps its held row, which the
  // release lets go: it is secured again rather than left with what it was secured from.
  if (document.DatesUnchanged && !SettleOwnWaitingRow(document)) return false;
  return SendLettingGo(DeleteHeldRowsStatement(document.Sid, document.TableName, document.Machine),
                       false);
}

// Nothing in the waiting row beside a document without both edit dates tells whether the
// securing's own writes queued it or another writer did, for a change the securing did not see
// (a DM user's edit, or a queue loader after a change of walls, proxies or HR links). It is
// deleted while the dates are as taken up, and queued again when anything the securing read
// answers otherwise now. Asked after the delete, the reads see every change whose row it took.
bool QueueDriver::SettleOwnWaitingRow(const HeldDocument& document) {
  Session& s = m_session;
  SessionLog::VerboseSuspension quiet(s.Log, true);
  const std::optional<std::int32_t> deleted = s.Sql.ExecuteCounting(
      DeleteOwnWaitingRowStatement(document.DocNumber, *document.DatesUnchanged));
  if (!deleted || *deleted == 0 || SecuringReadsStand(document.Reads)) return true;
  return s.Sql.Execute(RequeueProfileStatement(document.DocNumber, s.Library.QueueHasLastUpdate,
                                               s.Library.QueueHasDocStatus));
}

void QueueDriver::SettleFailure(const std::string& name, const HeldDocument& document) {
  Session& s = m_session;
  const std::string& sid = document.Sid;
  const std::int32_t retry_count = document.RetryCount;
  if (const std::optional<std::string> refusal = s.Sql.LastRefusal()) {
    m_run.Outcome.RefusedWrite = "library " + name + ": " + Trim(*refusal);
  }
  const std::vector<std::string> own_errors = s.Log.ErrorLinesAfter(document.ErrorLinesBefore);
  const std::string failed = "Error: Assigning rights to item #" + sid + " in library " + name;
  s.WriteLog(failed);
  Separator();
  const double retry_limit = NumericValue(s.Options.Retry_Count);
  if (retry_count > retry_limit && retry_limit > 0) {
    s.WriteLog("Retry count for item #" + sid + " has reached " + FormatWhole(retry_count));
    Separator();
    GiveUp(document,
           "failed " + FormatWhole(retry_count) + " times (retry limit " +
               FormatWhole(retry_limit) + ")",
           own_errors.empty() ? failed : own_errors.back());
  } else {
    // A row its own writes queued meanwhile stays; the release hands it this count.
    s.WriteLog("Incrementing Retry Count for item #" + sid + " in NEEDS_SECURING");
    Separator();
    if (!s.Sql.Execute(
            UpdateRetryCountStatement(sid, document.TableName, retry_count, document.Machine))) {
      NoteSettleRefusal(document, "raise the retry count");
    }
  }
  ++m_run.Outcome.DocumentsFailed;
  s.Ui().SetRunLabel(platform::ui::RunLabel::Errors, FormatWhole(m_run.Outcome.DocumentsFailed));
  m_run.ErrorsSeen = true;
}

// Nobody secures the document again until it is queued anew, so it is left as closed as it can
// be: the running user's closing row goes while this workstation still holds the document.
void QueueDriver::GiveUp(const HeldDocument& document, const std::string& how,
                         const std::string& last_error) {
  Session& s = m_session;
  if (!document.FilePart) {
    const std::string user = s.Dm.LibObject ? s.Dm.LibObject->UserName() : std::string();
    if (!user.empty() && !m_engine.Writers().TakeBackClosingRow(document.DocNumber, user)) {
      NoteSettleRefusal(document, "take back the rights of " + user);
    }
  }
  // The row its own writes queued goes too: the document leaves the queue.
  if (!DeleteHeldRows(document)) {
    NoteSettleRefusal(document, "remove the queue row");
    return;
  }
  const std::string line = "Error: Item #" + document.Sid + " " + how +
                           " and leaves the queue: " + SessionLog::ErrorLineText(last_error);
  s.WriteLog(line);
  Separator();
  m_run.Outcome.LeftQueue.push_back(line);
}

void QueueDriver::NoteSettleRefusal(const HeldDocument& document, const std::string& what) {
  Session& s = m_session;
  const std::string line = s.Sql.UnableLine(what, document.Sid);
  s.WriteLog(line);
  Separator();
  m_run.Outcome.Errors.RefusedWrites.push_back(line);
}

void QueueDriver::ReleaseBatch(const std::string& name) {
  Session& s = m_session;
  const std::string machine = s.Process.MachineName;
  s.ShowStatus("Finished with library " + name);
  s.WriteLog(kBatchEndLine);
  s.ShowStatus("Resetting NEEDS_SECURING Status for any remaining rows");
  Separator();
  const LockWait::LettingGo letting_go(m_lock_wait, m_run.LockRefusalsLeft > 0);
  const StatementSender resend = [this](const std::string& statement) {
    return SendLettingGo(statement, true);
  };
  resend(ReleaseDeleteStatement(machine));
  RunLetGo(ReleaseStatements(machine), resend);
}

bool QueueDriver::SendLettingGo(const std::string& statement, bool resend) {
  Session& s = m_session;
  for (;;) {
    if (s.Sql.Execute(statement)) return true;
    m_run.MayHoldRows = true;
    if (m_run.LockRefusalsLeft <= 0) return false;
    // Spent, the allowance no longer holds a stopped run: the statements after this one end
    // their wait for a lock at once.
    m_lock_wait.SetLettingGo(--m_run.LockRefusalsLeft > 0);
    if (!resend || m_run.LockRefusalsLeft == 0) return false;
  }
}

}  // namespace stockade
