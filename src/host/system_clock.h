#pragma once

#include <cstdint>
#include <limits>

#include "platform/host/host_services.h"

namespace host {

// The machine's clock and a real sleep.
class SystemClock : public platform::host::Clock {
 public:
  platform::host::DateTime LocalNow() const override;
  platform::host::DateTime UtcNow() const override;
  // Sleeps that many milliseconds; nothing for zero or less.
  void Sleep(std::int32_t milliseconds) override;

 private:
  // The local time's offset from UTC, worked out again when the second changes: the C library
  // looks at the time zone file on every conversion, and the simulated server reads the clock
  // for every statement.
  mutable std::int64_t m_offset_second = std::numeric_limits<std::int64_t>::min();
  mutable std::int32_t m_offset_seconds = 0;
};

}  // namespace host
