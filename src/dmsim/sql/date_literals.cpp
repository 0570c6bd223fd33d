#include "dmsim/sql/date_literals.h"

#include <cctype>
#include <cstdint>

namespace dmsim::sql {

namespace {

// Digits at `at`, between min and max of them; the number, and `at` moved past them.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t min,
                          std::size_t max) {
  std::size_t end = at;
  while (end < text.size() && end - at < max && std::isdigit(static_cast<unsigned char>(text[end])))
    ++end;
  if (end - at < min) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < end; ++i) value = value * 10 + (text[i] - '0');
  at = end;
  return value;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::optional<DayFirstReading> ReadDayFirst(std::string_view value, LiteralUse use) {
  std::size_t at = 0;
  int year = 0, day = 0, month = 0;
  const auto first = Digits(value, at, 1, 4);
  if (!first || at >= value.size()) return std::nullopt;
  const char separator = value[at];
  if (at == 4 && separator == '-') {  // yyyy-dd-mm
    year = *first;
    ++at;
    const auto d = Digits(value, at, 1, 2);
    if (!d || at >= value.size() || value[at] != '-') return std::nullopt;
    ++at;
    const auto m = Digits(value, at, 1, 2);
    if (!m) return std::nullopt;
    day = *d;
    month = *m;
  } else if (at <= 2 && separator == '/') {  // dd/mm/yyyy
    day = *first;
    ++at;
    const auto m = Digits(value, at, 1, 2);
    if (!m || at >= value.size() || value[at] != '/') return std::nullopt;
    ++at;
    const std::size_t year_at = at;
    const auto y = Digits(value, at, 4, 4);
    if (!y || at - year_at != 4) return std::nullopt;
    month = *m;
    year = *y;
  } else {
    return std::nullopt;
  }
  // A time of day follows after a blank; where the literal becomes a date, it may be left out.
  const bool timed = at + 1 < value.size() && value[at] == ' ' &&
                     std::isdigit(static_cast<unsigned char>(value[at + 1]));
  const bool bare = at == value.size() &&
                    (use == LiteralUse::DateTime || (use == LiteralUse::Date && separator == '/'));
  if (!timed && !bare) return std::nullopt;
  DayFirstReading reading;
  if (month < 1 || month > 12 || day < 1 || year < 1753 || day > DaysIn(year, month)) {
    reading.OutOfRange = true;
    return reading;
  }
  reading.Text = std::to_string(year) + "-" + TwoDigits(month) + "-" + TwoDigits(day) +
                 std::string(value.substr(at));
  return reading;
}

}  // namespace dmsim::sql
