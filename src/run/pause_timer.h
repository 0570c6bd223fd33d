#pragma once

#include <string>

namespace stockade {

class Session;

// Holds a securing run while the clock is inside the daily pause window on a ticked week day
// (`Stockade.CheckForPause`). It waits one second at a time on the session's clock and yields to
// the window in between, so the user can cancel, untick the timer or change the times.
class PauseTimer {
 public:
  explicit PauseTimer(Session& session) : m_session(session) {}

  // Always false; a caller learns of a cancellation through CancelRequested.
  bool CheckForPause();

  // A typed time as the options keep it: "730" and "07:30" become "07:30", "17" becomes
  // "00:17", an empty text "00:00". A text that gives no valid time is left as "H:MM" (for
  // example "0:99").
  static std::string NormalisePauseTime(const std::string& text);

 private:
  // Normalises the pause times; equal times describe no window and switch the timer off.
  bool PauseTimesUsable();
  bool InsidePauseWindow();
  // Waits while the clock is inside the pause window; true when it waited at all.
  bool WaitOutPause();

  Session& m_session;
};

}  // namespace stockade
