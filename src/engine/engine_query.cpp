#include "engine/engine_query.h"

#include "session/session.h"
#include "session/text_util.h"

namespace stockade {

namespace {

bool LastStatementAccepted(Session& session) {
  platform::dm::PcdSql* sql = session.pSQL();
  if (sql == nullptr) return false;
  const std::int32_t code = sql->ErrorCode();
  return code == 0 || code == 9;
}

}  // namespace

std::string QueryRows::First(std::size_t column) const {
  if (Rows.empty() || column == 0 || column > Rows.front().size()) return {};
  return Rows.front()[column - 1];
}

double QueryRows::Count() const { return NumericValue(First(1)); }

std::optional<QueryRows> RunQuery(Session& session, const std::string& statement) {
  if (!session.RunSQL(statement) || !LastStatementAccepted(session)) {
    session.Sql.ReleaseResults();
    return std::nullopt;
  }
  QueryRows result;
  platform::dm::PcdSql* sql = session.pSQL();
  const std::int32_t columns = sql->RowCount() != 0 ? sql->ColumnCount() : 0;
  for (std::int32_t c = 1; c <= columns; ++c) result.Columns.push_back(sql->ColumnName(c));
  result.Rows = session.Sql.CopyRows();
  session.Sql.ReleaseResults();
  return result;
}

bool RunStatement(Session& session, const std::string& statement) {
  const bool accepted = session.RunSQL(statement) && LastStatementAccepted(session);
  session.Sql.ReleaseResults();
  return accepted;
}

long long WholeSecondsBetween(const platform::host::DateTime& from,
                              const platform::host::DateTime& to) {
  const double a = static_cast<double>(from.DayNumber()) * 86400.0 + from.SecondsSinceMidnight();
  const double b = static_cast<double>(to.DayNumber()) * 86400.0 + to.SecondsSinceMidnight();
  return b > a ? static_cast<long long>(b - a) : 0;
}

}  // namespace stockade
