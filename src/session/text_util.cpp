/*
 * Reads numbers out of text, formats numbers and times, and marks values inside SQL statements so
 * that they can be told apart from the statement's own text. Number reading copies the accepted
 * characters into a normalised string, converts that, and applies the sign last. SqlQuote puts the
 * marks in, SeparateValues takes a marked statement apart, and RestoreValues fills the gaps again
 * by position, so text and values must keep the same order in between. The functions share no
 * state, and letters and digits are judged as ASCII, whatever the locale.
 */
#include "session/text_util.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace stockade {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsTrimmable(char c) { return IsBlank(c) || c == '\v' || c == '\f'; }

bool IsValueMark(char c) { return c == kValueOpen || c == kValueClose || c == kValueEscape; }

// Digits of a "&H" or "&O" number, read until the first character that is not one.
double RadixValue(std::string_view digits, int radix) {
  double value = 0;
  for (char c : digits) {
    int d;
    const char u = UpperAscii(c);
    if (IsDigit(u)) {
      d = u - '0';
    } else if (u >= 'A' && u <= 'F') {
      d = u - 'A' + 10;
    } else {
      break;
    }
    // A digit too large for the radix ends the number just as a foreign character does: "&O18"
    // gives 1.
    if (d >= radix) break;
    // Summing in a double means a long run of digits loses precision instead of wrapping, and
    // "&HFFFF" is 65535, not a negative number.
    value = value * radix + d;
  }
  return value;
}

// Whether a decimal number that does not fit a double is too large (rather than too small),
// judged by the position of its first significant digit.
bool IsOverflow(std::string_view int_digits, std::string_view frac_digits, long long exponent) {
  // Works out the power of ten of the first significant digit. "123e400" gives 3 - 0 - 1 + 400 =
  // 402, so too large; "0.001e-400" gives -2 - 1 - 400 = -403, so too small. At least one digit
  // must be nonzero, which holds here because zeros alone convert without a range error.
  const auto first = int_digits.find_first_not_of('0');
  if (first != std::string_view::npos) {
    return static_cast<long long>(int_digits.size() - first) - 1 + exponent >= 0;
  }
  const auto frac_first = frac_digits.find_first_not_of('0');
  return -static_cast<long long>(frac_first) - 1 + exponent >= 0;
}

// Moves past a sign at p, if there is one; true when it was a minus.
bool SkipSign(std::string_view text, std::size_t& p) {
  if (p >= text.size() || (text[p] != '+' && text[p] != '-')) return false;
  return text[p++] == '-';
}

// The position after the decimal digits that begin at p.
std::size_t DigitsEnd(std::string_view text, std::size_t p) {
  while (p < text.size() && IsDigit(text[p])) ++p;
  return p;
}

// The exponent at p of a number (E or D, a sign, digits), put onto the converter's copy in the
// form it accepts; nothing without digits. Returns its value, capped for a long run of digits,
// for judging a number that does not fit.
long long AppendExponent(std::string_view text, std::size_t p, std::string& number) {
  if (p >= text.size() || (UpperAscii(text[p]) != 'E' && UpperAscii(text[p]) != 'D')) return 0;
  std::size_t q = p + 1;
  const bool negative = SkipSign(text, q);
  const std::size_t start = q;
  q = DigitsEnd(text, q);
  // Returns before the copy is touched, so "12E" or "12E+" still converts as 12.
  if (q == start) return 0;
  const std::string_view digits = text.substr(start, q - start);
  number += negative ? "e-" : "e";
  number += digits;
  long long estimate = 0;
  for (char c : digits) {
    // Stops growing once it reaches six digits, so it cannot overflow; the copy still receives
    // every digit.
    if (estimate < 100000) estimate = estimate * 10 + (c - '0');
  }
  return negative ? -estimate : estimate;
}

std::string Printf2(const char* format, int a, int b, int c) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

int Hour12(int hour) {
  const int h = hour % 12;
  // Midnight and noon both leave 0 and are shown as 12; 13 becomes 1.
  return h == 0 ? 12 : h;
}

const char* HalfDay(int hour) { return hour < 12 ? "AM" : "PM"; }

}  // namespace

double NumericValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  const std::string_view rest = text.substr(i);

  // The prefix is looked for before any sign, so "-&H10" falls through to the decimal path, finds
  // no digits and gives 0.
  if (rest.size() >= 2 && rest[0] == '&') {
    const char kind = UpperAscii(rest[1]);
    if (kind == 'H') return RadixValue(rest.substr(2), 16);
    if (kind == 'O') return RadixValue(rest.substr(2), 8);
    return 0;
  }

  std::size_t p = 0;
  const bool negative = SkipSign(rest, p);
  const std::size_t int_start = p;
  p = DigitsEnd(rest, p);
  const std::string_view int_digits = rest.substr(int_start, p - int_start);
  std::string_view frac_digits;
  if (p < rest.size() && rest[p] == '.') {
    // The point is passed even when no digits follow, so an exponent after it still counts:
    // "12.E3" is 12000.
    const std::size_t frac_start = ++p;
    p = DigitsEnd(rest, p);
    frac_digits = rest.substr(frac_start, p - frac_start);
  }
  // A lone sign or point ends here, before an exponent is looked at, so ".E5" is 0.
  if (int_digits.empty() && frac_digits.empty()) return 0;

  // Normalised copy for the conversion: the exponent letter may be D and need not be followed
  // by digits, neither of which the converter accepts.
  std::string number(int_digits.empty() ? "0" : int_digits);
  if (!frac_digits.empty()) {
    number += '.';
    number += frac_digits;
  }
  const long long exponent_estimate = AppendExponent(rest, p, number);

  double value = 0;
  // The copy carries no sign, since from_chars refuses a leading plus; the minus is applied to the
  // result below.
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    value = IsOverflow(int_digits, frac_digits, exponent_estimate)
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  }
  if (value == 0) return 0;  // never -0
  return negative ? -value : value;
}

std::string FormatWhole(double value) {
  const double rounded = std::round(value);  // halves away from zero
  // Through a whole number type, so that -0.4 gives "0" rather than "-0".
  if (std::fabs(rounded) < 9.2e18) return std::to_string(static_cast<long long>(rounded));
  char buffer[400];
  // Reached by values too large for long long, and by infinity and NaN, for which the comparison
  // above is false. The largest double has 309 digits, which the buffer holds.
  std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
  return buffer;
}

std::string FormatTwoDigits(long long value) {
  char buffer[32];
  if (value < 0) {
    // Negating in unsigned arithmetic keeps the lowest long long valid, whose magnitude has no
    // signed counterpart.
    std::snprintf(buffer, sizeof buffer, "-%02llu", 0ULL - static_cast<unsigned long long>(value));
  } else {
    std::snprintf(buffer, sizeof buffer, "%02lld", value);
  }
  return buffer;
}

std::string FormatLogStamp(const platform::host::DateTime& t) {
  return Printf2("%04d-%02d-%02d ", t.Year, t.Month, t.Day) + FormatTimeAmPm(t);
}

std::string FormatTimeAmPm(const platform::host::DateTime& t) {
  return Printf2("%02d:%02d:%02d ", Hour12(t.Hour), t.Minute, t.Second) + HalfDay(t.Hour);
}

std::string FormatTime24(const platform::host::DateTime& t) {
  return Printf2("%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
}

std::string FormatDateCompact(const platform::host::DateTime& t) {
  return Printf2("%04d%02d%02d", t.Year, t.Month, t.Day);
}

std::string SqlQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  out += kValueOpen;
  for (char c : text) {
    // Without the escape, a closing mark inside the value would end it early and spill the rest
    // into the statement's own text.
    if (IsValueMark(c)) out += kValueEscape;
    out += c;
    // The doubling happens inside the marks, so the separated value is already in the form a
    // quoted literal needs: O'Neil is held as O''Neil.
    if (c == '\'') out += '\'';
  }
  out += kValueClose;
  return out;
}

std::string SqlLiteral(std::string_view text) { return "'" + SqlQuote(text) + "'"; }

StatementValues SeparateValues(std::string_view statement) {
  StatementValues parts;
  parts.Text.reserve(statement.size());
  for (std::size_t i = 0; i < statement.size(); ++i) {
    if (statement[i] != kValueOpen) {
      parts.Text += statement[i];
      continue;
    }
    std::string value;
    // A value without a closing mark runs to the end of the statement and is still recorded as a
    // value.
    for (++i; i < statement.size() && statement[i] != kValueClose; ++i) {
      // Stepping over the escape here keeps the loop condition from testing the character after
      // it, so an escaped closing mark is taken as data. An escape that is the very last character
      // is kept as it is.
      if (statement[i] == kValueEscape && i + 1 < statement.size()) ++i;
      value += statement[i];
    }
    parts.Values.push_back(std::move(value));
    parts.Text += kValueOpen;
    parts.Text += kValueClose;
  }
  return parts;
}

std::string RestoreValues(std::string_view text, const std::vector<std::string>& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kValueOpen && i + 1 < text.size() && text[i + 1] == kValueClose) {
      // Pairs beyond the last value vanish, and surplus values are ignored. Inserted values are
      // not scanned again, so marks inside them are not mistaken for a pair.
      if (next < values.size()) out += values[next++];
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string PlainStatementText(std::string_view statement) {
  // Quotes stay doubled in the result, because only the marks and escapes are removed.
  const StatementValues parts = SeparateValues(statement);
  return RestoreValues(parts.Text, parts.Values);
}

bool IsSafeIdentifier(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const char u = UpperAscii(c);
    // A dot is refused, so a qualified name such as "A.B" fails; a leading digit passes.
    if (!(IsDigit(u) || (u >= 'A' && u <= 'Z') || u == '_')) return false;
  }
  return true;
}

std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsTrimmable(text[begin])) ++begin;
  while (end > begin && IsTrimmable(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string ToUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The length test comes first, so a text shorter than the prefix is simply no match; an empty
  // prefix matches any text.
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::optional<double> StrictNumber(const std::string& text) {
  const std::string t = Trim(text);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  bool digits = false;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      digits = true;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      // Exponents and "&H" forms, which NumericValue would read, are turned away here: "1E5" and
      // "&H10" give nothing.
      return std::nullopt;
    }
  }
  // Refuses an empty text, a lone sign and a lone point, while "5." and ".5" pass.
  if (!digits) return std::nullopt;
  return NumericValue(t);
}

}  // namespace stockade
