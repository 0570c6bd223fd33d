#pragma once

#include <string>

namespace testsupport {

// Log lines of the errors and warnings, as stamped at the fixture clock's start time.
inline std::string Err(const std::string& text) {
  return "Error: (2024-01-05 10:00:00 AM) " + text;
}
inline std::string Warn(const std::string& text) {
  return "Warning:  (2024-01-05 10:00:00 AM) " + text;
}

}  // namespace testsupport
