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

// The reading of a literal's value under a dmy date format; nothing when the format does not
// change how the value is read. Only values with a time of day are taken for date-times, since a
// bare date may as well be text.
std::optional<DayFirstReading> ReadDayFirst(std::string_view value);

}  // namespace dmsim::sql
