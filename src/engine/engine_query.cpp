#include "engine/engine_query.h"

namespace stockade {

long long WholeSecondsBetween(const platform::host::DateTime& from,
                              const platform::host::DateTime& to) {
  const double a = static_cast<double>(from.DayNumber()) * 86400.0 + from.SecondsSinceMidnight();
  const double b = static_cast<double>(to.DayNumber()) * 86400.0 + to.SecondsSinceMidnight();
  return b > a ? static_cast<long long>(b - a) : 0;
}

}  // namespace stockade
