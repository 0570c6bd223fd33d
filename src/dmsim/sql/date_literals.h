#pragma once

// How a login whose date format is day-month-year (SET DATEFORMAT dmy, or a language such as
// British) reads a date-time literal: 'yyyy-mm-dd hh:mi:ss[.fff]' as year, day, month, and
// 'dd/mm/yyyy [time]' day first. ISO 8601 with a 'T' and the unseparated 'yyyymmdd' read the same
// under every date format, and so does anything else.

#include <optional>
#include <string>
#include <string_view>

namespace dmsim::sql {

struct DayFirstReading {
  std::string Text;         // the same point in time written year, month, day
  bool OutOfRange = false;  // the server's error 242: no such day or month
};

// Where a literal stands: anywhere, where only a value with a time of day is taken for a
// date-time (a bare date may as well be text), or where it becomes a DATETIME or a DATE. A DATE
// reads 'yyyy-mm-dd' as written under every date format.
enum class LiteralUse { Anywhere, DateTime, Date };

// The reading of a literal's value under a dmy date format; nothing when the format does not
// change how the value is read.
std::optional<DayFirstReading> ReadDayFirst(std::string_view value,
                                            LiteralUse use = LiteralUse::Anywhere);

}  // namespace dmsim::sql
