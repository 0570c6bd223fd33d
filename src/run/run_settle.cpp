#include <optional>
#include <utility>

#include "engine/securing_engine.h"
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

}  // namespace

QueueDriver::BatchEnd QueueDriver::SecureBatch(const std::string& name,
                                               const std::vector<BatchEntry>& batch) {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  const std::string machine = s.Process.MachineName;
  ResultsListModel& results = s.ListResults;
  double previous_sid = 0;
  auto remaining = static_cast<std::int64_t>(batch.size());

  for (std::size_t k = 0; k < batch.size(); ++k) {
    const BatchEntry& entry = batch[k];
    CheckForPause();
    s.MonitorHeartbeat();
    if (Cancelled()) return BatchEnd::Done;

    const double sid_value = NumericValue(entry.Sid);
    if (sid_value != previous_sid && sid_value != 0) {
      previous_sid = sid_value;
      const std::string& sid = entry.Sid;
      const std::int32_t doc_number = WholeValue(sid);
      m_writers.ProfileOpenMode = s.Options.DisplayErrors ? 2 : 3;
      const std::string table = QueueRowTable(entry.TableName);
      const bool file_part = table == "PD_FILE_PART";

      s.ShowStatus("Processing item #" + sid);
      Separator();
      const ResultRowHandle row =
          results.Add({sid, "", TakenUpAt(s.Clock().LocalNow()), "", "Working..."});
      m_writers.CurrentResultItem = row;

      // The edit dates as taken up; the document's own securing must not queue it again.
      std::optional<std::pair<std::string, std::string>> taken_dates;
      {
        SessionLog::VerboseSuspension quiet(s.Log, true);
        if (const auto rows = s.Sql.Query(EditDatesStatement(doc_number));
            rows && rows->size() == 1 && rows->front().size() == 2) {
          taken_dates.emplace(rows->front()[0], rows->front()[1]);
        }
      }
      // Settling deletes the waiting row that the securing's own writes queued before the row
      // this workstation holds: while the held row is there no other workstation claims the
      // document, so nobody can take that waiting row up in between.
      auto drop_own_waiting_row = [&] {
        if (!taken_dates) return;
        SessionLog::VerboseSuspension quiet(s.Log, true);
        s.Sql.Execute(
            DeleteOwnWaitingRowStatement(doc_number, taken_dates->first, taken_dates->second));
      };
      auto delete_held_rows = [&] {
        drop_own_waiting_row();
        s.RunSQL(DeleteHeldRowsStatement(sid, machine));
        if (auto* sql = s.pSQL()) sql->ReleaseResults();
      };

      s.ShowStatus("Checking retry count for item #" + sid);
      Separator();
      s.RunSQL(RetryCountStatement(sid, entry.TableName, machine));
      double stored = 0;
      if (platform::dm::PcdSql* sql = s.pSQL()) {
        if (sql->RowCount() > 0) stored = NumericValue(sql->ColumnValue(1));
        s.WriteLog("Retry count for item #" + sid + " is " + FormatWhole(stored));
        Separator();
        sql->ReleaseResults();
      }
      const auto retry_count = static_cast<std::int32_t>(std::llround(stored)) + 1;

      bool clearance_failed = false;
      bool settled = false;
      if (!file_part) {
        const ClearanceOutcome clearance = m_engine.SetClearance(doc_number);
        if (clearance == ClearanceOutcome::Secured) {
          s.WriteLog("Removing document #" + sid + " from NEEDS_SECURING");
          Separator();
          delete_held_rows();
          ++m_run.Processed;
          results.Set(row, Column::Wall, "C");
          results.Set(row, Column::Results, "Clearance Set");
          settled = true;
        } else if (clearance == ClearanceOutcome::Failed) {
          clearance_failed = true;
        } else {
          if (!s.Library.PSLinkMode) {
            m_profile_query = m_engine.BuildSQLStmt("PROFILE");
            if (m_profile_query.empty()) {
              s.WriteLog(
                  "Error: Unable to build the SQL Query syntax for accessing profile information "
                  "in library " +
                  name);
              return BatchEnd::Abandoned;
            }
          }
          s.MonitorHeartbeat();
        }
      }

      if (!settled) {
        if (Cancelled()) return BatchEnd::Done;
        bool done = false;
        if (clearance_failed) {
          // Clearance securing rejected a write: the document failed like any other.
          m_engine.NoRetryUpdate = 0;
        } else if (file_part) {
          m_engine.NoRetryUpdate = 0;
          done = m_engine.ReassignFilePart(doc_number);
        } else {
          done = m_engine.ReAssignRights(m_profile_query, doc_number, entry.TableName);
        }

        const ResultsListRow* shown = results.Find(row);
        if (!done || m_engine.NoRetryUpdate == -1) {
          if (m_engine.NoRetryUpdate != 0) {
            if (shown && shown->Results == "Working...") {
              results.Set(row, Column::Results, "Processed");
            }
          } else {
            SettleFailure(name, sid, retry_count, delete_held_rows);
            results.Set(row, Column::Results, "Error");
          }
        } else {
          s.WriteLog("Removing item #" + sid + " (" +
                     FormatWhole(static_cast<std::int64_t>(k + 1)) + ") from NEEDS_SECURING");
          Separator();
          delete_held_rows();
          ++m_run.Processed;
          results.Set(row, Column::Results, "Processed");
        }
        shown = results.Find(row);
        if (shown && shown->Wall.empty()) results.Set(row, Column::Wall, "X");
        s.Dm.CurrentProfile.reset();
        s.Dm.CurrentProject.reset();
      }
    }

    --remaining;
    ui.SetRunLabel(platform::ui::RunLabel::Total, FormatWhole(remaining));
    s.MonitorHeartbeat();
    if (Cancelled()) return BatchEnd::Done;
  }
  return BatchEnd::Done;
}

void QueueDriver::SettleFailure(const std::string& name, const std::string& sid,
                                std::int32_t retry_count,
                                const std::function<void()>& delete_held_rows) {
  Session& s = m_session;
  const std::string machine = s.Process.MachineName;
  if (platform::dm::PcdSql* sql = s.pSQL(); sql && !SqlGateway::IsAccepted(sql->ErrorCode())) {
    m_run.RefusedWrite = "library " + name + ": " + Trim(sql->ErrDescription());
  }
  s.WriteLog("Error: Assigning rights to item #" + sid + " in library " + name);
  Separator();
  const double retry_limit = NumericValue(s.Options.Retry_Count);
  if (retry_count > retry_limit && retry_limit > 0) {
    s.WriteLog("Retry count for item #" + sid + " has reached " + FormatWhole(retry_count));
    Separator();
    // The row its own writes queued goes too: the document leaves the queue.
    delete_held_rows();
  } else {
    // A row its own writes queued meanwhile stays; the release hands it this count.
    s.WriteLog("Incrementing Retry Count for item #" + sid + " in NEEDS_SECURING");
    Separator();
    s.RunSQL(UpdateRetryCountStatement(sid, retry_count, machine));
    if (auto* sql = s.pSQL()) sql->ReleaseResults();
  }
  ++m_run.Errors;
  s.Ui().SetRunLabel(platform::ui::RunLabel::Errors, FormatWhole(m_run.Errors));
  m_run.ErrorsSeen = true;
}

void QueueDriver::ReleaseBatch(const std::string& name) {
  Session& s = m_session;
  const std::string machine = s.Process.MachineName;
  s.ShowStatus("Finished with library " + name);
  s.WriteLog(kBatchEndLine);
  s.ShowStatus("Resetting NEEDS_SECURING Status for any remaining rows");
  Separator();
  s.RunSQL(ReleaseDeleteStatement(machine));
  if (auto* sql = s.pSQL()) sql->ReleaseResults();
  RunLetGo(s, ReleaseStatements(machine));
}

}  // namespace stockade
