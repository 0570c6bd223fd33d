#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// A failed call into the DM client or a host service: the run-time error of the original design,
// with its number, the component that raised it and a description.
class PlatformError : public std::runtime_error {
 public:
  PlatformError(std::int32_t number, std::string source, std::string description)
      : std::runtime_error(description),
        m_number(number),
        m_source(std::move(source)),
        m_description(std::move(description)) {}

  std::int32_t Number() const { return m_number; }
  const std::string& Source() const { return m_source; }
  const std::string& Description() const { return m_description; }

 private:
  std::int32_t m_number;
  std::string m_source;
  std::string m_description;
};

// Error numbers raised by the platform layers.
inline constexpr std::int32_t kErrObjectRequired = 424;  // call on an object that is not set
inline constexpr std::int32_t kErrInvalidCall = 5;       // invalid procedure call or argument
inline constexpr std::int32_t kErrFileNotFound = 53;
inline constexpr std::int32_t kErrPermissionDenied = 70;
inline constexpr std::int32_t kErrServerInterface = static_cast<std::int32_t>(0x80010105u);

}  // namespace platform
