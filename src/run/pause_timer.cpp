/*
 * Blocks its caller while the clock lies in the daily pause window, then puts the status text,
 * exit button and pointer back. CheckForPause has PauseTimesUsable rewrite both option times in
 * one form, tests the week day and leaves the waiting to WaitOutPause, which asks
 * InsidePauseWindow before each one-second sleep. Times are compared as text, which works because
 * "HH:MM" with leading zeros sorts in clock order. The options are read afresh on each turn, so a
 * change made during a yield counts at once.
 */
#include "run/pause_timer.h"

#include <cmath>
#include <optional>

#include "platform/error.h"
#include "session/session.h"
#include "session/session_log.h"
#include "session/text_util.h"

namespace stockade {

namespace {

using platform::ui::MousePointer;

bool AllDigits(std::string_view text) {
  // Refusing empty text here, with the length limits in AsTime, keeps std::stoi from throwing.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "H:MM" or "HH:MM" as a valid time of day, written "HH:MM"; nothing otherwise.
std::optional<std::string> AsTime(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string hours = text.substr(0, colon);
  const std::string minutes = text.substr(colon + 1);
  // Hours may have one digit but minutes need two: "7:05" passes, "7:5" does not.
  if (!AllDigits(hours) || hours.size() > 2 || !AllDigits(minutes) || minutes.size() != 2) {
    return std::nullopt;
  }
  const int h = std::stoi(hours);
  const int m = std::stoi(minutes);
  if (h > 23 || m > 59) return std::nullopt;
  return FormatTwoDigits(h) + ":" + FormatTwoDigits(m);
}

// A time text as the comparisons use it: "HH:MM" when it is a valid time, else as it is.
std::string ForComparison(const std::string& text) { return AsTime(text).value_or(text); }

std::string TimeAmPm(const std::string& hh_mm) {
  const auto time = AsTime(hh_mm);
  if (!time) return hh_mm;
  const int h = std::stoi(time->substr(0, 2));
  // Hours 0 and 12 both show as 12: "00:15" becomes "12:15 AM", "13:05" becomes "01:05 PM".
  const int h12 = h % 12 == 0 ? 12 : h % 12;
  return FormatTwoDigits(h12) + time->substr(2) + (h < 12 ? " AM" : " PM");
}

std::string Clock24(const platform::host::DateTime& t) {
  return FormatTwoDigits(t.Hour) + ":" + FormatTwoDigits(t.Minute);
}

}  // namespace

std::string PauseTimer::NormalisePauseTime(const std::string& text) {
  std::string padded = text;
  while (padded.size() < 4) padded.insert(0, "0");
  // The first two characters give the hours and the last two the minutes, so the colon of "07:30"
  // drops out. The hours lose their leading zero here ("7:30") and AsTime puts it back.
  const std::string joined = FormatWhole(NumericValue(padded.substr(0, 2))) + ":" +
                             FormatTwoDigits(static_cast<long long>(
                                 std::llround(NumericValue(padded.substr(padded.size() - 2)))));
  return AsTime(joined).value_or(joined);
}

bool PauseTimer::CheckForPause() {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  if (!s.Options.UsePauseTime) return false;
  if (!PauseTimesUsable()) return false;

  const std::string saved_status = ui.StatusText();
  const std::string saved_caption = ui.ExitButtonCaption();
  const std::string saved_tooltip = ui.ExitButtonToolTip();
  const MousePointer saved_pointer = ui.GetMousePointer();

  // A day without a node (other weekday names) always passes the test.
  const int weekday = s.Clock().LocalNow().Weekday();
  // PauseDays counts from 0, so weekday 1 reads entry 0.
  if (weekday >= 1 && weekday <= 7 && !s.Options.PauseDays[static_cast<std::size_t>(weekday - 1)]) {
    return false;
  }

  // Without a wait the window was never touched, so there is nothing to put back.
  if (WaitOutPause()) {
    ui.SetStatusText(saved_status);
    ui.SetExitButton(saved_caption, saved_tooltip);
    ui.SetMousePointer(saved_pointer);
  }
  return false;
}

bool PauseTimer::PauseTimesUsable() {
  Session& s = m_session;
  RunOptions& options = s.Options;
  // Both times are rewritten before they are compared, so "730" and "07:30" count as equal.
  options.PauseEnd = NormalisePauseTime(options.PauseEnd);
  options.PauseStart = NormalisePauseTime(options.PauseStart);
  if (options.PauseStart != options.PauseEnd) return true;
  s.WriteLog(
      "Warning: You have enabled the pause timer, but the start and/or end times are not "
      "entered properly. The pause timer will be disabled");
  s.WriteLog(kSeparatorLine);
  options.UsePauseTime = false;
  return false;
}

bool PauseTimer::InsidePauseWindow() {
  const RunOptions& options = m_session.Options;
  const std::string now = Clock24(m_session.Clock().LocalNow());
  const std::string start = options.PauseStart;
  const std::string end = options.PauseEnd;
  // Times made equal while pausing describe no window; the pause ends and the next call
  // switches the timer off with its warning.
  const std::string start_cmp = ForComparison(start);
  const std::string end_cmp = ForComparison(end);
  if (start_cmp == end_cmp) return false;
  // The start belongs to the window and the end does not. From "22:00" to "06:00" the window
  // crosses midnight: "23:00" is inside, while "12:00" is outside, being both before the start and
  // past the end.
  const bool outside =
      start < end ? (now < start_cmp || now >= end_cmp) : (now < start_cmp && now >= end_cmp);
  return !outside;
}

bool PauseTimer::WaitOutPause() {
  Session& s = m_session;
  RunOptions& options = s.Options;
  platform::ui::UiPort& ui = s.Ui();
  bool paused = false;
  while (InsidePauseWindow()) {
    paused = true;
    ui.SetMousePointer(MousePointer::Default);
    ui.SetStatusText("Paused until " + TimeAmPm(options.PauseEnd) +
                     " - Press Cancel or Esc to exit pausing");
    ui.SetExitButton("Cancel", "Exit pausing");

    s.Clock().Sleep(1000);
    try {
      // A platform error raised while the window handles its events must not end the run, so the
      // wait goes on.
      ui.Yield();
    } catch (const platform::PlatformError&) {
    }
    // The flag stays set for the caller to see. Switching the timer off as well keeps the next
    // call from pausing again.
    if (s.Process.CancelRequested) {
      s.WriteLog("Pausing canceled at " + TimeAmPm(Clock24(s.Clock().LocalNow())));
      s.WriteLog(kSeparatorLine);
      options.UsePauseTime = false;
      break;
    }
    if (!options.UsePauseTime) break;
  }
  return paused;
}

}  // namespace stockade
