#include "app/input_rules.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "session/text_util.h"

namespace stockade {

namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A two-character field as a whole number; nothing when it holds anything but a number.
bool FieldValue(std::string_view field, long long& value) {
  const std::string trimmed = Trim(field);
  std::size_t start = trimmed.empty() || trimmed[0] != '-' ? 0 : 1;
  if (!AllDigits(std::string_view(trimmed).substr(start))) return false;
  value = std::llround(NumericValue(trimmed));
  return true;
}

std::optional<std::string> TimeOfDay(long long hours, long long minutes) {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
  return FormatTwoDigits(hours) + ":" + FormatTwoDigits(minutes);
}

}  // namespace

std::optional<std::string> WholeNumberEntry(std::string_view text, double max) {
  // Blanks, tabs and line feeds do not end the number: "1 0" reads as 10.
  std::string packed;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') packed += c;
  }
  // A sign, digits and at most one decimal point, nothing else.
  const std::size_t sign = !packed.empty() && (packed[0] == '-' || packed[0] == '+') ? 1 : 0;
  const std::string_view digits = std::string_view(packed).substr(sign);
  const std::size_t point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
  const bool is_number = (AllDigits(whole) || whole.empty()) &&
                         (AllDigits(fraction) || fraction.empty()) &&
                         whole.size() + fraction.size() > 0;
  if (!is_number) return std::nullopt;
  const double value = std::round(std::fabs(std::strtod(packed.c_str(), nullptr)));
  if (!std::isfinite(value) || value > max) return std::nullopt;
  return FormatWhole(value);
}

std::optional<std::string> PauseTimeEntry(std::string_view text) {
  // Three or four digits without a separator are what a person types for hours and minutes.
  const std::string digits = Trim(text);
  if ((digits.size() == 3 || digits.size() == 4) && AllDigits(digits)) {
    const std::size_t hours_end = digits.size() - 2;
    return TimeOfDay(std::stoll(digits.substr(0, hours_end)), std::stoll(digits.substr(hours_end)));
  }
  std::string t(text.substr(0, 5));
  while (t.size() < 5) t.insert(t.begin(), '0');
  long long hours = 0;
  long long minutes = 0;
  if (!FieldValue(std::string_view(t).substr(0, 2), hours) ||
      !FieldValue(std::string_view(t).substr(3, 2), minutes)) {
    return std::nullopt;
  }
  return TimeOfDay(hours, minutes);
}

}  // namespace stockade
