/*
 * Turns whichever alternative a Variant holds into text, with one visitor overload for each type.
 */
#include "platform/variant.h"

#include <cstdio>

namespace platform {

std::string Variant::ToText() const {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const {
      char buf[64];
      // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 comes out as "0.3".
      std::snprintf(buf, sizeof buf, "%.15g", v);
      return buf;
    }
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(const std::string& v) const { return v; }
  };
  return std::visit(Visitor{}, m_value);
}

}  // namespace platform
