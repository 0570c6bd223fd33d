#pragma once

// Small helpers shared by the writers' source files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/session_log.h"
#include "session/sql_gateway.h"
#include "session/text_util.h"

namespace stockade::writer_util {

inline const std::string& kSep = kSeparatorLine;

// Well-known trustees.
inline constexpr std::int32_t kDocsUsersId = 0;
inline constexpr std::int32_t kSupervisorsId = 1;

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

using Rows = QueryRows;

// The first value of the first row as a whole number; nothing when there is no row or the value
// is not a whole number.
inline std::optional<std::int32_t> FirstWhole(const std::optional<Rows>& rows) {
  if (!rows || rows->empty() || rows->front().empty()) return std::nullopt;
  return ParseWhole(rows->front().front());
}

}  // namespace stockade::writer_util
