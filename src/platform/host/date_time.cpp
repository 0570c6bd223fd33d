/*
 * Converts calendar dates to a count of days since 1970-01-01 and back, and builds the weekday and
 * the millisecond arithmetic on that count. Dates before 1970 give negative counts; C++ integer
 * division rounds towards zero, so the code corrects for the sign wherever it divides or takes a
 * remainder.
 */
#include "platform/host/host_services.h"

namespace platform::host {

namespace {
// Days from civil, after H. Hinnant's public-domain algorithm.
std::int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969, era
  // 4, yoe 369, doy 306, doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
}  // namespace

std::int64_t DateTime::DayNumber() const { return DaysFromCivil(Year, Month, Day); }

DateTime DateTime::FromDayNumber(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  DateTime out;
  out.Year = static_cast<int>(y + (m <= 2));
  out.Month = static_cast<int>(m);
  out.Day = static_cast<int>(d);
  return out;
}

int DateTime::Weekday() const {
  // 1970-01-01 was a Thursday (5).
  const std::int64_t days = DayNumber();
  const int w = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 0 = Sunday
  return w + 1;
}

double DateTime::SecondsSinceMidnight() const {
  return Hour * 3600.0 + Minute * 60.0 + Second + Millisecond / 1000.0;
}

DateTime DateTime::AddMilliseconds(std::int64_t ms) const {
  std::int64_t total = DayNumber() * 86400000LL + Hour * 3600000LL + Minute * 60000LL +
                       Second * 1000LL + Millisecond + ms;
  // Rounds down, so that rest stays within 0 to 86399999. One millisecond before 1970 has total
  // -1: days is -1 and rest 86399999, which reads 1969-12-31 23:59:59.999.
  std::int64_t days = total >= 0 ? total / 86400000LL : -((-total + 86399999LL) / 86400000LL);
  std::int64_t rest = total - days * 86400000LL;
  DateTime out = FromDayNumber(days);
  out.Hour = static_cast<int>(rest / 3600000LL);
  out.Minute = static_cast<int>(rest / 60000LL % 60);
  out.Second = static_cast<int>(rest / 1000LL % 60);
  out.Millisecond = static_cast<int>(rest % 1000);
  return out;
}

}  // namespace platform::host
