#include "engine/engine_query.h"

#include "session/session.h"

namespace stockade {

std::optional<QueryRows> RunQuery(Session& session, const std::string& statement) {
  return session.Sql.Query(statement);
}

bool RunStatement(Session& session, const std::string& statement) {
  return session.Sql.Execute(statement);
}

long long WholeSecondsBetween(const platform::host::DateTime& from,
                              const platform::host::DateTime& to) {
  const double a = static_cast<double>(from.DayNumber()) * 86400.0 + from.SecondsSinceMidnight();
  const double b = static_cast<double>(to.DayNumber()) * 86400.0 + to.SecondsSinceMidnight();
  return b > a ? static_cast<long long>(b - a) : 0;
}

}  // namespace stockade
