#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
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

// A flag kept as text in a cache cell: true when its number is not 0.
inline bool FlagValue(std::string_view text) { return NumericValue(text) != 0; }

}  // namespace stockade
