#pragma once

// Text helpers shared by the whole program: reading numbers out of texts, the few number and
// time formats the log and the windows use, and safe building of SQL texts.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_services.h"

namespace stockade {

// The number a text begins with. Leading blanks, tabs and line breaks are skipped; then an
// optional sign, digits with at most one decimal point (always a full stop, whatever the locale)
// and an optional exponent (E or D, optional sign, digits). "&H" or "&O" at the start reads the
// digits that follow as hexadecimal or octal. Reading stops at the first character that cannot
// continue the number; a text that does not begin with a number is 0. A number too large for a
// double comes back as an infinity of its sign.
double NumericValue(std::string_view text);
// A number that makes up the whole text (blanks around it allowed): optional sign, digits and
// at most one decimal point; nothing for any other text.
std::optional<double> StrictNumber(const std::string& text);

// "#0": the nearest whole number (halves away from zero), no separators, never "-0".
std::string FormatWhole(double value);
template <std::integral T>
std::string FormatWhole(T value) {
  return std::to_string(value);
}

// "00": a whole number with at least two digits (7 -> "07", -5 -> "-05").
std::string FormatTwoDigits(long long value);

// "YYYY-MM-DD hh:mm:ss AM": the log line stamp, 12-hour clock, AM/PM whatever the locale.
std::string FormatLogStamp(const platform::host::DateTime& t);
// "hh:mm:ss AM".
std::string FormatTimeAmPm(const platform::host::DateTime& t);
// "HH:MM:SS", 24-hour clock.
std::string FormatTime24(const platform::host::DateTime& t);
// "YYYYMMDD".
std::string FormatDateCompact(const platform::host::DateTime& t);

// A value reaches the server exactly as written: the SQL gateway fills in the schema owner and
// adapts a statement to its engine only in the program's own text, never inside a value. So that
// it can tell the two apart, the quoting helper marks the value it quotes: the value stands
// between kValueOpen and kValueClose, and a mark character inside the value is preceded by
// kValueEscape. The gateway takes the marks out before the statement reaches the server; a text
// that holds marks and goes anywhere else is read with PlainStatementText.
inline constexpr char kValueOpen = '\x02';
inline constexpr char kValueClose = '\x03';
inline constexpr char kValueEscape = '\x10';

// The text with every ' doubled, marked as a value, ready to stand between quotes in a statement.
std::string SqlQuote(std::string_view text);
// The text as a quoted SQL literal: ' + SqlQuote(text) + '.
std::string SqlLiteral(std::string_view text);

// A statement taken apart: its own text, with every marked value replaced by an empty pair of
// marks, and the values in order, as the server is to receive them.
struct StatementValues {
  std::string Text;
  std::vector<std::string> Values;
};
StatementValues SeparateValues(std::string_view statement);
// Puts the values back, in order, where SeparateValues left their empty marks.
std::string RestoreValues(std::string_view text, const std::vector<std::string>& values);
// The statement with its values unmarked and nothing else changed.
std::string PlainStatementText(std::string_view statement);

// True when the text can go into a statement as a table or column name as it is: not empty and
// only ASCII letters, digits and underscores.
bool IsSafeIdentifier(std::string_view text);

// The text without leading and trailing blanks, tabs and line breaks.
std::string Trim(std::string_view text);
// The text with ASCII letters upper-cased; other bytes unchanged.
std::string ToUpper(std::string_view text);
// Equality and prefix test ignoring the case of ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace stockade
