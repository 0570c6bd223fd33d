#pragma once

// The server's comparison rules, date-time values and conversions, as SQLite functions.
//
// Date-times are stored as text 'YYYY-MM-DD HH:MM:SS.fff', the way the server shows a DATETIME,
// with the server's precision of 1/300 second (milliseconds end in 0, 3 or 7).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/host/host_services.h"

struct sqlite3;

namespace dmsim::sql {

// Prefix of an error raised inside a function: "dmsim:<number>:<message>", so that the caller
// reports the server's message number.
inline constexpr std::string_view kFunctionErrorPrefix = "dmsim:";

// A point in time: days since 1970-01-01 and milliseconds into that day.
struct Stamp {
  std::int64_t Day = 0;
  std::int64_t Millisecond = 0;
  auto operator<=>(const Stamp&) const = default;
};

// Reads a date-time as the server converts text to DATETIME: ISO ('2024-01-05 10:00:00.000',
// '2024-01-05T10:00:00', '2024-01-05'), compact ('20240105 10:00'), month/day/year
// ('1/5/2024 10:00 AM'), month names ('Jan  5 2024 10:00AM', '5 Jan 2024'), a time alone
// (on 1900-01-01) and '' (1900-01-01 00:00:00.000). Nothing when the text is no date-time.
// DATETIME takes at most three digits of a second's fraction; DATETIME2 takes seven, of which
// the stamp keeps the milliseconds.
enum class DateTimeType { DateTime, DateTime2 };
std::optional<Stamp> ParseDateTime(std::string_view text,
                                   DateTimeType type = DateTimeType::DateTime);

// The stamp rounded to the server's DATETIME precision (1/300 second).
Stamp RoundToDateTime(Stamp stamp);
Stamp FromDateTime(const platform::host::DateTime& value);
std::string FormatDateTime(Stamp stamp);  // 'YYYY-MM-DD HH:MM:SS.fff'
// Whether the text is a DATETIME in the form FormatDateTime writes, so that converting it to
// DATETIME gives it back unchanged.
bool IsCanonicalDateTime(std::string_view text);
std::string FormatDate(Stamp stamp);  // 'YYYY-MM-DD'

// A value as SQLite holds it.
struct SqlValue {
  enum class Kind { Null, Integer, Real, Text };
  Kind Type = Kind::Null;
  std::int64_t Integer = 0;
  double Real = 0;
  std::string Text;
};

struct CastFailure {
  int Number = 0;
  std::string Message;
};

// CAST(value AS type) as the server converts: to the integer types (INT, BIGINT, SMALLINT,
// TINYINT), DATETIME (text in the one form above), DATE, the character types, and DECIMAL and
// FLOAT (text read as a number, unrounded: an operand beside a number). NULL stays NULL.
std::variant<SqlValue, CastFailure> CastValue(const SqlValue& value, std::string_view type);

// Whole boundaries of the date part crossed from a to b (DATEDIFF); nothing for an unknown part.
std::optional<std::int64_t> DateDiff(std::string_view part, Stamp a, Stamp b);
std::optional<Stamp> DateAdd(std::string_view part, std::int64_t amount, Stamp value);

// The collation: without regard to ASCII case, trailing blanks ignored; other bytes as they are.
int CompareServerText(std::string_view a, std::string_view b);

// LIKE as the server matches it: % and _ wildcards, [abc], [a-f] and [^abc] sets, ASCII case
// ignored, trailing blanks of the matched text ignored. escape is 0 when there is none.
bool LikeMatch(std::string_view pattern, std::string_view text, char32_t escape);

// An object id from an object's kind ("U" or "TR") and its name (any case): the same on every
// connection and in every process, so catalogue rows and object_id() agree.
std::int32_t ObjectIdFor(std::string_view kind, std::string_view name);

// Registers the collation, LIKE, GETUTCDATE, GETDATE, DATEDIFF, DATEADD and the helpers below
// on a connection. now() gives the server's UTC time of the statement.
struct DialectClock {
  std::function<Stamp()> UtcNow;
  std::function<Stamp()> LocalNow;
};
bool RegisterDialectFunctions(sqlite3* db, DialectClock* clock);

// Names of the helpers the rewriter calls.
inline constexpr const char* kCastFunction = "DMSIM_CAST";
inline constexpr const char* kObjectIdHelper = "DMSIM_OBJECT_ID";
// DMSIM_SINGLE_VALUE(value, rows): raises the server's error 512 when rows > 1.
inline constexpr const char* kSingleValueFunction = "DMSIM_SINGLE_VALUE";
// DMSIM_DIVISOR(value): the right operand of / and %, raising the server's error 8134 when it
// is zero.
inline constexpr const char* kDivisorFunction = "DMSIM_DIVISOR";
// DMSIM_ADD(a, b): the server's '+' by its operands' types: two texts are joined, a text beside
// a number is converted to it (245 when it is none), numbers are added. A DATETIME, held as
// text, is taken as text.
inline constexpr const char* kAddFunction = "DMSIM_ADD";

}  // namespace dmsim::sql
