#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace platform {

// A tagged value as the DM client and the registry reader hand it out: empty, a whole number,
// a floating number, a Boolean or a text.
class Variant {
 public:
  Variant() = default;
  Variant(std::int64_t v) : m_value(v) {}
  Variant(int v) : m_value(static_cast<std::int64_t>(v)) {}
  Variant(double v) : m_value(v) {}
  Variant(bool v) : m_value(v) {}
  Variant(std::string v) : m_value(std::move(v)) {}
  Variant(const char* v) : m_value(std::string(v)) {}

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(m_value); }
  bool IsText() const { return std::holds_alternative<std::string>(m_value); }

  // The value as text: empty for an empty value, "True"/"False" for a Boolean, a number
  // without trailing zeros.
  std::string ToText() const;

  bool operator==(const Variant& other) const = default;

 private:
  std::variant<std::monostate, std::int64_t, double, bool, std::string> m_value;
};

}  // namespace platform
