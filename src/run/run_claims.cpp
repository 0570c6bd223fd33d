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
  params.Parity = ParityFromCommandLine(ToUpper(s.Process.CommandLine));
  if (s.Options.Loop) params.BatchSize = ShareOfTheQueue(params);

  // The server's text when the last claim was refused (a lock held past the timeout, rights).
  std::string refusal;
  auto claim = [&](const std::string& statement) {
    refusal.clear();
    s.RunSQL(statement);
    platform::dm::PcdSql* sql = s.pSQL();
    if (!sql) return 0;
    std::int32_t claimed = 0;
    if (SqlGateway::IsAccepted(sql->ErrorCode())) {
      claimed = sql->RowsAffected();
    } else {
      refusal = Trim(sql->ErrDescription());
      if (refusal.empty()) refusal = "SQL Error #" + std::to_string(sql->ErrorCode());
    }
    sql->ReleaseResults();
    return claimed;
  };
  std::int32_t claimed = claim(ProfileClaimStatement(params));
  // A profile claim that fell well short of a large batch is topped up by the plain claim,
  // which also takes file-part rows.
  if (claimed == 0 || (params.BatchSize >= 100 && claimed < params.BatchSize / 2.0)) {
    const std::int32_t topped_up = claim(PlainClaimStatement(params));
    if (refusal.empty() || claimed == 0) claimed = topped_up;
  }
  RestoreLogMethod();
  if (claimed == 0 && !refusal.empty()) {
    PassOver(name, "the claim of its NEEDS_SECURING rows was refused: " + refusal);
    return std::nullopt;
  }
  s.MonitorHeartbeat();
  return claimed;
}

std::int32_t QueueDriver::ShareOfTheQueue(const ClaimParams& params) {
  Session& s = m_session;
  if (!s.RunSQL(ClaimShareStatement(params))) return params.BatchSize;
  platform::dm::PcdSql* sql = s.pSQL();
  if (!sql) return params.BatchSize;
  std::int32_t batch = params.BatchSize;
  if (SqlGateway::IsAccepted(sql->ErrorCode()) && sql->RowCount() > 0) {
    batch = LoopingBatchSize(params.BatchSize, WholeValue(sql->ColumnValue(1)),
                             WholeValue(sql->ColumnValue(2)));
  }
  sql->ReleaseResults();
  return batch;
}

std::vector<QueueDriver::BatchEntry> QueueDriver::ReadBack(const std::string& name) {
  Session& s = m_session;
  const std::string machine = s.Process.MachineName;
  s.ShowStatus("Retrieving NEEDS_SECURING rows for machine " + machine + " in library " + name);
  Separator();
  s.RunSQL(ReadBackStatement(machine, s.Options.Process_Order));

  std::vector<BatchEntry> batch;
  if (platform::dm::PcdSql* sql = s.pSQL()) {
    const std::int32_t rows = sql->RowCount();
    for (std::int32_t i = 0; i < rows; ++i) {
      const double sid = NumericValue(sql->ColumnValue(1));
      if (sid != 0) {
        batch.push_back({FormatWhole(sid), Trim(sql->ColumnValue(2))});
        s.Ui().SetRunLabel(platform::ui::RunLabel::Total,
                           FormatWhole(static_cast<std::int64_t>(batch.size())));
      }
      if (!sql->NextRow()) break;
    }
    sql->ReleaseResults();
  }
  s.MonitorHeartbeat();
  return batch;
}

}  // namespace stockade
