#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "session/text_util.h"

namespace stockade {

// The whole number a text begins with (rounded as "#0" rounds), held to the 32-bit range; a text
// that is not a number reads as 0.
inline std::int32_t WholeValue(std::string_view text) {
  const double value = std::round(NumericValue(text));
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

// The whole number a value read from the server holds, when it holds one and nothing else: blanks,
// an optional sign and digits, blanks. Nothing for an empty text (the passthrough's NULL), for
// blanks alone and for any other text ("12abc", "1.5", "&H10"), which WholeValue would read as 0
// or as the number it begins with.
inline std::optional<std::int32_t> StrictWholeValue(std::string_view text) {
  std::size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos) return std::nullopt;
  if (text[i] == '+' || text[i] == '-') ++i;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return std::nullopt;
  if (text.find_first_not_of(" \t\r\n", i) != std::string_view::npos) return std::nullopt;
  return WholeValue(text);
}

// The identifier (a document number, a SYSTEM_ID) a value read from the server holds: the number
// NumericValue reads in it, so 0 for an empty text or one that is no number. Nothing when that
// number is not whole or lies beyond 64 bits, as no identifier does; unlike WholeValue, nothing
// is held to 32 bits.
inline std::optional<std::int64_t> IdValue(std::string_view text) {
  const double value = NumericValue(text);
  // 2^63, the first whole number beyond the 64-bit range; a NaN fails the test too.
  constexpr double kBeyond = 9223372036854775808.0;
  if (!(value >= -kBeyond && value < kBeyond) || value != std::trunc(value)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// A flag kept as text in a cache cell: true when its number is not 0.
inline bool FlagValue(std::string_view text) { return NumericValue(text) != 0; }

}  // namespace stockade
