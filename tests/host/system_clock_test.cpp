// The machine's clock: local time as the C library gives it, in any time zone, also when the
// offset from UTC is kept between calls.

#include "host/system_clock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <ctime>

#include "scoped_env.h"

namespace {

QDateTime AsQt(const platform::host::DateTime& t) {
  return QDateTime(QDate(t.Year, t.Month, t.Day), QTime(t.Hour, t.Minute, t.Second, t.Millisecond),
                   Qt::UTC);
}

TEST(SystemClockTest, LocalTimeIsTheZonesOwnInEveryZone) {
  // POSIX zone texts, so that no time zone database is needed.
  for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "<+0530>-5:30", "<-0930>9:30"}) {
    SCOPED_TRACE(zone);
    hosttest::ScopedEnv tz("TZ", QByteArray(zone));
    tzset();
    const host::SystemClock clock;
    for (int call = 0; call < 2; ++call) {  // worked out, then kept
      const QDateTime expected_local = QDateTime::currentDateTime();
      const QDateTime local = AsQt(clock.LocalNow());
      const QDateTime utc = AsQt(clock.UtcNow());
      const QDateTime expected = QDateTime(expected_local.date(), expected_local.time(), Qt::UTC);
      EXPECT_LE(std::abs(local.msecsTo(expected)), 1000) << local.toString().toStdString();
      EXPECT_LE(std::abs(utc.secsTo(local) - expected_local.offsetFromUtc()), 1);
    }
  }
  tzset();
}

}  // namespace
