/*
 * Reads the machine's time as UTC and breaks it into the fields of the host's DateTime; for local
 * time it adds an offset that is looked up again only when the epoch second differs from the last
 * one seen.
 */
#include "host/system_clock.h"

#include <QDateTime>
#include <chrono>
#include <thread>

namespace host {

namespace {

platform::host::DateTime FromQt(const QDateTime& qt) {
  const QDate date = qt.date();
  const QTime time = qt.time();
  platform::host::DateTime out;
  out.Year = date.year();
  out.Month = date.month();
  out.Day = date.day();
  out.Hour = time.hour();
  out.Minute = time.minute();
  out.Second = time.second();
  out.Millisecond = time.msec();
  return out;
}

}  // namespace

platform::host::DateTime SystemClock::LocalNow() const {
  const QDateTime utc = QDateTime::currentDateTimeUtc();
  const std::int64_t second = utc.toSecsSinceEpoch();
  if (second != m_offset_second) {
    m_offset_seconds = utc.toLocalTime().offsetFromUtc();
    m_offset_second = second;
  }
  // The shifted value still counts as UTC, so FromQt reads local wall-clock fields from it without
  // another zone lookup: with an offset of 7200, 22:30 becomes 00:30 of the next day.
  return FromQt(utc.addSecs(m_offset_seconds));
}

platform::host::DateTime SystemClock::UtcNow() const {
  return FromQt(QDateTime::currentDateTimeUtc());
}

void SystemClock::Sleep(std::int32_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace host
