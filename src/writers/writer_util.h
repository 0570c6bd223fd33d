#pragma once

// Small helpers shared by the writers' source files.

#include <cstdint>
#include <optional>
#include <string_view>

#include "session/text_util.h"

namespace stockade::writer_util {

// A whole number written as text (blanks around allowed, an optional sign, digits only), held to
// the 32-bit range; nothing for anything else. Values read from the database go into statements
// only when they pass, so an empty or odd value can never become a trustee id of 0 (everyone).
inline std::optional<std::int32_t> ParseWhole(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::size_t pos = 0;
  bool negative = false;
  if (pos < trimmed.size() && (trimmed[pos] == '-' || trimmed[pos] == '+')) {
    negative = trimmed[pos] == '-';
    ++pos;
  }
  if (pos == trimmed.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; pos < trimmed.size(); ++pos) {
    const char c = trimmed[pos];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace stockade::writer_util
