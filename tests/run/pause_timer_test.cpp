// The pause timer on the session's clock: no real waiting.

#include "run/pause_timer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_harness.h"

namespace runtest {
namespace {

using platform::host::DateTime;
using stockade::PauseTimer;

// The last two digits are the minutes and what stands before them the hours: "17" is seventeen
// minutes past midnight, "123" is 01:23 and "1730" is 17:30. A colon already typed is kept, and a
// single hour digit gets its leading zero.
TEST(PauseTimeTest, TypedTimesAreNormalised) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "00:00"},     {"17", "00:17"},    {"123", "01:23"},  {"730", "07:30"},
      {"0730", "07:30"}, {"07:30", "07:30"}, {"1730", "17:30"}, {"17:30", "17:30"},
      {"99", "0:99"},    {"7:30", "07:30"},  {"2400", "24:00"}};
  for (const auto& [typed, kept] : cases) {
    EXPECT_EQ(PauseTimer::NormalisePauseTime(typed), kept) << typed;
  }
}

class PauseTimerTest : public testing::Test {
 protected:
  PauseTimerTest() {
    h.fx.AddLibrary("LIB1");
    s = &h.Start();
    s->Options.UsePauseTime = true;
    s->Options.PauseDays.fill(true);
    // Known texts, so that a test can see whether a pause puts them back.
    h.ui.SetStatusText("Working");
    h.ui.ExitToolTip = "Leave";
  }
  // Calls the timer at that moment; returns the seconds it held the caller.
  std::int64_t HeldAt(const DateTime& now) {
    h.fx.Clock().Set(now);
    // The clock's count of slept time runs on from call to call, so only the difference belongs to
    // this pause. Each call also makes a new timer, which means nothing is carried over except
    // through the session.
    const std::int64_t before = h.fx.Clock().SleptMilliseconds();
    PauseTimer(*s).CheckForPause();
    return (h.fx.Clock().SleptMilliseconds() - before) / 1000;
  }
  void Window(const char* start, const char* end) {
    s->Options.PauseStart = start;
    s->Options.PauseEnd = end;
  }

  testsupport::SessionHarness h;
  stockade::Session* s = nullptr;
};

// 2024-01-05 is a Friday.
TEST_F(PauseTimerTest, HeldInsideTheWindowUpToItsEnd) {
  struct Case {
    const char* start;
    const char* end;
    int hour;
    int minute;
    // The start minute belongs to the window and the end minute does not: 22:00 is held for the
    // full 8 hours, 06:00 not at all. An empty time counts as midnight, so "06:00" to "" at 23:59
    // holds for 60 seconds.
    std::int64_t held_seconds;
  };
  const Case cases[] = {
      {"22:00", "06:00", 22, 0, 8 * 3600},
      {"22:00", "06:00", 5, 59, 60},
      {"22:00", "06:00", 21, 59, 0},
      {"22:00", "06:00", 6, 0, 0},
      {"08:00", "17:30", 8, 0, 9 * 3600 + 1800},
      {"08:00", "17:30", 17, 29, 60},
      {"08:00", "17:30", 7, 59, 0},
      {"08:00", "17:30", 17, 30, 0},
      {"", "06:00", 5, 0, 3600},
      {"06:00", "", 23, 59, 60},
  };
  for (const Case& c : cases) {
    Window(c.start, c.end);
    EXPECT_EQ(HeldAt({2024, 1, 5, c.hour, c.minute, 0, 0}), c.held_seconds)
        << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute;
  }
  // After a pause everything shown is put back.
  EXPECT_EQ(h.ui.StatusText(), "Working");
  EXPECT_EQ(h.ui.ExitCaption, "E&xit");
  EXPECT_EQ(h.ui.ExitToolTip, "Leave");
  EXPECT_TRUE(testing::Value(h.ui.StatusHistory,
                             testing::Contains("Paused until 05:30 PM - Press Cancel or Esc to "
                                               "exit pausing")));
}

TEST_F(PauseTimerTest, AnUntickedDayHoldsNothingButAPauseRunsOnPastMidnight) {
  Window("22:00", "06:00");
  // Only the day on which a pause would begin is looked at. Saturday at 23:00 is not held, while a
  // pause begun on Friday at 23:00 runs its 7 hours to 06:00 on Saturday.
  s->Options.PauseDays[6] = false;  // Saturday
  EXPECT_EQ(HeldAt({2024, 1, 6, 23, 0, 0, 0}), 0);
  // Begun on Friday, the pause goes on into Saturday until its end.
  EXPECT_EQ(HeldAt({2024, 1, 5, 23, 0, 0, 0}), 7 * 3600);
}

TEST_F(PauseTimerTest, EqualTimesSwitchTheTimerOffWithAWarning) {
  // The second pair is equal only once both times are normalised, so the comparison must not use
  // the typed text.
  for (auto [start, end] : {std::pair{"", ""}, std::pair{"09:00", "0900"}}) {
    // The pair before has switched the timer off; without this the second one would pass untested.
    s->Options.UsePauseTime = true;
    Window(start, end);
    EXPECT_EQ(HeldAt({2024, 1, 5, 9, 0, 0, 0}), 0);
    EXPECT_FALSE(s->Options.UsePauseTime);
  }
  EXPECT_TRUE(ContainsPrefix(h.LogLines(),
                             "Warning:  (2024-01-05 09:00:00 AM) You have enabled "
                             "the pause timer, but the start and/or end times are "
                             "not entered properly. The pause timer will be "
                             "disabled"));
}

TEST_F(PauseTimerTest, WhatTheUserDoesDuringAPause) {
  struct Case {
    const char* name;
    std::function<void()> act;  // done at the third second of the pause
    // The timer yields once a second, so an act that ends the pause at the third yield gives 3. An
    // end moved to 10:01 is picked up during the pause and gives 60, counted from 10:00.
    std::int64_t held_seconds;
    // Cancelling or unticking leaves the timer off. Times made equal during a pause only end that
    // pause, unlike equal times found before one begins.
    bool timer_on;
    bool cancelled;
  };
  const Case cases[] = {
      {"cancel", [&] { s->Process.CancelRequested = true; }, 3, false, true},
      {"untick", [&] { s->Options.UsePauseTime = false; }, 3, false, false},
      {"times_made_equal", [&] { Window("10:00", "10:00"); }, 3, true, false},
      {"times_made_equal_typed_differently", [&] { Window("9:00", "09:00"); }, 3, true, false},
      {"end_moved_earlier", [&] { s->Options.PauseEnd = "10:01"; }, 60, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s->Options.UsePauseTime = true;
    // The cases share one session, so what the last one cancelled or switched off has to be undone
    // first.
    s->Process.CancelRequested = false;
    Window("10:00", "12:00");
    int yields = 0;
    h.ui.OnYield = [&] {
      if (++yields == 3) c.act();
      // A pause that should have ended is broken off rather than held for hours.
      if (yields == 1000) s->Process.CancelRequested = true;
    };
    EXPECT_EQ(HeldAt({2024, 1, 5, 10, 0, 0, 0}), c.held_seconds);
    EXPECT_EQ(s->Options.UsePauseTime, c.timer_on);
    EXPECT_EQ(s->Process.CancelRequested, c.cancelled);
    EXPECT_EQ(h.ui.ExitCaption, "E&xit");
  }
  EXPECT_TRUE(Contains(h.LogLines(), "Pausing canceled at 10:00 AM"));
}

TEST_F(PauseTimerTest, ARunWaitsOutThePauseBeforeItsFirstDocument) {
  testsupport::SessionHarness run;
  SecuredLibrary(run.fx, "LIB1", 1).Queue(101);
  run.fx.Clock().Set({2024, 1, 5, 21, 59, 30, 0});
  Workstation<> w(run);
  w.Tick("LIB1");
  w.S().Options.UsePauseTime = true;
  w.S().Options.PauseDays.fill(true);
  w.S().Options.PauseStart = "2200";
  w.S().Options.PauseEnd = "0600";
  // The pause begins while the run reaches the document.
  run.ui.OnYield = [&] {
    // The run starts 30 seconds before the window. Moving the clock to 22:00 while the status
    // shows the locking puts the start of the pause between the claim and the securing.
    if (run.ui.StatusText().starts_with("Locking")) run.fx.Clock().Set({2024, 1, 5, 22, 0, 0, 0});
  };
  platform::host::DateTime secured_at;
  w.engine->During = [&](std::int32_t) { secured_at = run.fx.Clock().LocalNow(); };

  w.Go();

  // The document is secured at 06:00 on the 6th, after the whole pause has passed on the simulated
  // clock.
  EXPECT_EQ(secured_at.Day, 6);
  EXPECT_EQ(secured_at.Hour, 6);
  // The typed "2200" is written back to the options in its normalised form.
  EXPECT_EQ(w.S().Options.PauseStart, "22:00");
}

}  // namespace
}  // namespace runtest
