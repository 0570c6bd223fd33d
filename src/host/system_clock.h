#pragma once

#include "platform/host/host_services.h"

namespace host {

// The machine's clock and a real sleep.
class SystemClock : public platform::host::Clock {
 public:
  platform::host::DateTime LocalNow() const override;
  platform::host::DateTime UtcNow() const override;
  // Sleeps that many milliseconds; nothing for zero or less.
  void Sleep(std::int32_t milliseconds) override;
};

}  // namespace host
