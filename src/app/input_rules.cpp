#include "app/input_rules.h"

#include <cmath>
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

std::string TimeOfDay(long long hours, long long minutes) {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return {};
  return FormatTwoDigits(hours) + ":" + FormatTwoDigits(minutes);
}

}  // namespace

std::string WholeNumberEntry(std::string_view text) {
  // Blanks, tabs and line feeds do not end the number: "1 0" reads as 10.
  std::string packed;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') packed += c;
  }
  const double value = std::fabs(NumericValue(packed));
  if (!std::isfinite(value)) return "0";
  return FormatWhole(value);
}

std::string PauseTimeEntry(std::string_view text) {
  if ((text.size() == 3 || text.size() == 4) && AllDigits(text)) {
    const std::size_t hour_digits = text.size() - 2;
    return TimeOfDay(std::stoll(std::string(text.substr(0, hour_digits))),
                     std::stoll(std::string(text.substr(hour_digits))));
  }
  std::string t(text.substr(0, 5));
  while (t.size() < 5) t.insert(t.begin(), '0');
  long long hours = 0;
  long long minutes = 0;
  if (!FieldValue(std::string_view(t).substr(0, 2), hours) ||
      !FieldValue(std::string_view(t).substr(3, 2), minutes)) {
    return {};
  }
  return TimeOfDay(hours, minutes);
}

}  // namespace stockade
