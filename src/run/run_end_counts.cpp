#include "run/queue_driver.h"
#include "run/run_statements.h"
#include "session/session.h"
#include "session/session_log.h"
#include "session/sql_gateway.h"
#include "session/text_util.h"
#include "session/whole_value.h"

namespace stockade {

namespace {

std::string TakenKey(const std::string& library, const std::string& sid,
                     const std::string& table_name) {
  return ToUpper(library) + "|" + sid + "|" + ToUpper(Trim(table_name));
}

}  // namespace

void QueueDriver::NoteTaken(const std::string& name, const std::vector<BatchEntry>& batch) {
  for (const BatchEntry& entry : batch)
    m_run.Taken.insert(TakenKey(name, entry.Sid, entry.TableName));
}

void QueueDriver::CountQueueLeft() {
  Session& s = m_session;
  ClaimParams params;
  params.Machine = s.Process.MachineName;
  params.Parity = ParityOf(s.Process.Switches);
  m_run.Outcome.BatchSize = WholeValue(s.Options.BatchSize);
  std::int64_t queued = 0;
  std::int64_t held = 0;
  std::int64_t deferred = 0;
  std::int64_t not_taken = 0;
  std::int64_t claimed = 0;
  std::int64_t not_claimed = 0;
  std::vector<std::string> not_claimed_reasons;
  for (const std::string& name : s.LibBox.TickedNames()) {
    if (!s.ConnectLibrary(name)) return;
    if (!s.Library.StockadeInstalled) continue;
    // The rows of a library whose every claim the server refused were left for that reason, not
    // for the batch size or their DM status.
    const auto refused = m_run.NotClaimedIn.find(ToUpper(name));
    const std::int64_t not_claimed_before = not_claimed;
    params.Engine = s.Library.DatabaseEngine;
    SessionLog::VerboseSuspension quiet(s.Log, true);
    const std::optional<QueryRows> rows = s.Sql.Query(QueueLeftStatement(params));
    if (!rows) return;
    for (const std::vector<std::string>& row : *rows) {
      if (row.size() < kQueueLeftColumns) return;
      if (NumericValue(row[kLeftClaimedHere]) != 0) ++claimed;
      if (NumericValue(row[kLeftHeldByOthers]) != 0) {
        ++held;
        continue;
      }
      ++queued;
      // A row of the other half is the other workstation's; one this run took, it worked.
      const std::string sid = FormatWhole(NumericValue(row[kLeftSid]));
      if (NumericValue(row[kLeftOtherHalf]) != 0 ||
          m_run.Taken.count(TakenKey(name, sid, row[kLeftTableName])) != 0) {
        continue;
      }
      if (refused != m_run.NotClaimedIn.end()) {
        ++not_claimed;
      } else {
        ++(NumericValue(row[kLeftDeferred]) != 0 ? deferred : not_taken);
      }
    }
    if (not_claimed > not_claimed_before) not_claimed_reasons.push_back(refused->second);
  }
  m_run.Outcome.StillQueued = queued;
  m_run.Outcome.HeldByOthers = held;
  m_run.Outcome.DeferredByStatus = deferred;
  m_run.Outcome.NotTaken = not_taken;
  m_run.Outcome.NotClaimed = not_claimed;
  m_run.Outcome.NotClaimedReasons = not_claimed_reasons;
  m_run.Outcome.StillClaimed = claimed;
  // Remaining tells what is still queued once the run is over, not what its last batch left.
  s.Ui().SetRunLabel(platform::ui::RunLabel::Total, FormatWhole(queued));
}

// The run's end message: the box of a window run, and the summary an unattended run prints.
void QueueDriver::Summarise(bool ends_program) {
  Session& s = m_session;
  const RunOutcome outcome = Outcome();
  std::string passed_over;
  for (const std::string& named : m_run.Outcome.PassedOver) {
    passed_over += (passed_over.empty() ? "" : ", ") + named;
  }
  const std::string passed_over_text = passed_over.empty() ? "" : "Passed over: " + passed_over;
  const std::string details = " Check " + s.Log.CurrentLogFile() + " for details.";
  std::string text;
  int icon = platform::ui::kMbInformation;
  const bool worked = m_run.QueueRowsFound &&
                      (m_run.Outcome.DocumentsSecured != 0 || m_run.Outcome.DocumentsFailed != 0);
  if (m_run.Outcome.Cancelled ||
      (worked && (outcome.LeftRows() || outcome.HeldByOthers > 0 || outcome.StillClaimed > 0))) {
    // A run that was stopped, or left rows, is not a complete one: the counts say how far it
    // got and why.
    text = RunEndLine(outcome);
    if (m_run.ErrorsSeen) text += details;
    if (!m_run.Outcome.Cancelled && (outcome.LeftRows() || m_run.ErrorsSeen)) {
      icon = platform::ui::kMbExclamation;
    }
  } else if (worked) {
    if (!m_run.ErrorsSeen) {
      text = "Security generation complete.";
    } else {
      text = "Security generation complete with " + FormatWhole(m_run.Outcome.DocumentsFailed) +
             " error(s) - check " + s.Log.CurrentLogFile() + " for details.";
      icon = platform::ui::kMbExclamation;
    }
  }
  if (!passed_over_text.empty()) icon = platform::ui::kMbExclamation;
  if (text.empty() && passed_over_text.empty()) return;
  m_run.Outcome.Summary = text.empty()               ? passed_over_text
                          : passed_over_text.empty() ? text
                                                     : text + " " + passed_over_text + ".";
  if (ends_program) return;
  s.ShowMessage(text.empty()               ? passed_over_text
                : passed_over_text.empty() ? text
                                           : text + "\r\n\r\n" + passed_over_text,
                icon);
}

void QueueDriver::ShowRunEnd() {
  Session& s = m_session;
  const RunOutcome outcome = Outcome();
  const bool worked = m_run.QueueRowsFound &&
                      (m_run.Outcome.DocumentsSecured != 0 || m_run.Outcome.DocumentsFailed != 0);
  if (!worked || !outcome.LeftRows()) return;
  const std::string line = RunEndLine(outcome);
  s.Ui().SetStatusText(line);
  s.WriteLog("Warning: " + line);
}

}  // namespace stockade
