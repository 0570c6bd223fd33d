#pragma once

#include "platform/host/host_services.h"

namespace testsupport {

// A clock that stands still until a test moves it; Sleep advances it instead of waiting.
// Local time and UTC differ by a fixed offset (none unless a test sets one).
class FakeClock : public platform::host::Clock {
 public:
  explicit FakeClock(platform::host::DateTime local = {2024, 1, 5, 10, 0, 0, 0},
                     int utc_offset_minutes = 0)
      : m_local(local), m_offset_minutes(utc_offset_minutes) {}

  platform::host::DateTime LocalNow() const override { return m_local; }
  platform::host::DateTime UtcNow() const override {
    return m_local.AddMilliseconds(-static_cast<std::int64_t>(m_offset_minutes) * 60000);
  }
  void Sleep(std::int32_t milliseconds) override {
    m_slept_ms += milliseconds;
    Advance(milliseconds);
  }

  void Set(const platform::host::DateTime& local) { m_local = local; }
  void Advance(std::int64_t milliseconds) { m_local = m_local.AddMilliseconds(milliseconds); }
  std::int64_t SleptMilliseconds() const { return m_slept_ms; }

 private:
  platform::host::DateTime m_local;
  int m_offset_minutes;
  std::int64_t m_slept_ms = 0;
};

}  // namespace testsupport
