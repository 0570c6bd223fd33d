#include <cstdint>
#include <optional>

#include "run/queue_driver.h"
#include "run/run_statements.h"
#include "session/session.h"
#include "session/session_log.h"
#include "session/sql_gateway.h"
#include "session/text_util.h"
#include "session/whole_value.h"

namespace stockade {

std::optional<std::int32_t> QueueDriver::ClaimBatch(const std::string& name) {
  Session& s = m_session;
  s.ShowStatus("Locking NEEDS_SECURING Rows in library " + name);
  Separator();

  ClaimParams params;
  params.Engine = s.Library.DatabaseEngine;
  params.Machine = s.Process.MachineName;
  params.BatchSize = WholeValue(s.Options.BatchSize);
  params.Descending = s.Options.Process_Order;
  params.Parity = ParityOf(s.Process.Switches);
  if (s.Options.Loop) params.BatchSize = ShareOfTheQueue(params);

  // The server's text when the last claim was refused (a lock held past the timeout, rights).
  std::string refusal;
  auto claim = [&](const std::string& statement) -> std::int32_t {
    refusal.clear();
    // A lost passthrough object reads as error code 0 with no rows: nothing claimed, no refusal.
    const SqlResult result = s.Sql.Run(statement);
    if (SqlGateway::IsAccepted(result.ErrorCode())) return result.RowsAffected();
    refusal = Trim(result.ErrDescription());
    if (refusal.empty()) refusal = "SQL Error #" + std::to_string(result.ErrorCode());
    return 0;
  };
  std::int32_t claimed = claim(ProfileClaimStatement(params));
  // A profile claim that fell well short of a large batch is topped up by the plain claim,
  // which also takes file-part rows.
  if (claimed == 0 || (params.BatchSize >= 100 && claimed < params.BatchSize / 2.0)) {
    const std::int32_t topped_up = claim(PlainClaimStatement(params));
    if (refusal.empty() || claimed == 0) claimed = topped_up;
  }
  RestoreLogMethod();
  const std::string library = ToUpper(name);
  if (claimed == 0 && !refusal.empty()) {
    // The end line says why the library's rows were left, unless a claim of this run took some.
    if (m_run.ClaimedIn.count(library) == 0) {
      m_run.NotClaimedIn[library] = SqlGateway::IsLockTimeout(refusal)
                                        ? name + " locked by another writer"
                                        : "the server refused the claim in " + name;
    }
    PassOver(name, "the claim of its NEEDS_SECURING rows was refused: " + refusal);
    return std::nullopt;
  }
  m_run.ClaimedIn.insert(library);
  m_run.NotClaimedIn.erase(library);
  s.MonitorHeartbeat();
  return claimed;
}

std::int32_t QueueDriver::ShareOfTheQueue(const ClaimParams& params) {
  const std::optional<QueryRows> counts = m_session.Sql.Query(ClaimShareStatement(params));
  if (!counts || counts->empty()) return params.BatchSize;
  const std::vector<std::string> row = counts->FirstRow(kClaimShareColumns);
  return LoopingBatchSize(params.BatchSize, WholeValue(row[kRowsMayTake]),
                          WholeValue(row[kOthersClaiming]));
}

std::vector<QueueDriver::BatchEntry> QueueDriver::ReadBack(const std::string& name) {
  Session& s = m_session;
  const std::string machine = s.Process.MachineName;
  s.ShowStatus("Retrieving NEEDS_SECURING rows for machine " + machine + " in library " + name);
  Separator();
  const QueryRows rows = s.Sql.Run(ReadBackStatement(machine, s.Options.Process_Order)).CopyRows();

  std::vector<BatchEntry> batch;
  for (const std::vector<std::string>& row : rows) {
    // A row without a SID (or with a SID that is no identifier) is passed over.
    const std::int64_t sid = IdValue(row[kReadBackSid]).value_or(0);
    if (sid != 0) {
      batch.push_back({FormatWhole(sid), Trim(row[kReadBackTableName])});
      s.Ui().SetRunLabel(platform::ui::RunLabel::Total,
                         FormatWhole(static_cast<std::int64_t>(batch.size())));
    }
  }
  s.MonitorHeartbeat();
  return batch;
}

}  // namespace stockade
