#pragma once

#include <string>

namespace stockade {

class Session;

// The status line, message boxes, the yield to the event loop and the log-file menu services.
class SessionUi {
 public:
  explicit SessionUi(Session& session) : m_session(session) {}

  // Shows the trimmed text on the status label, yields once and logs it.
  void ShowStatus(const std::string& status_text);
  // The only way the system shows a message box. Only the question styles 3, 4 and 36 return
  // the answer; every other style returns 0. On an unattended run ("/G /X", or "/G" started
  // without a display) no box is shown and a question is answered Yes (6).
  int ShowMessage(const std::string& prompt, int buttons, const std::string& title);
  // Lets pending window events run; handlers (Exit, Esc, menu commands) may run inside.
  void MonitorHeartbeat();
  // The heartbeat hook; the system registers no monitor window, so it sends nothing.
  void PostMonitorMessage(int, int) {}
  // Seconds since midnight of the last heartbeat that reached the hook; 0 at start.
  double LastHeartbeat() const { return m_last_heartbeat; }

  void ViewLogFile(const std::string& log_file_path);
  void PurgeLogFile(const std::string& log_file_path);

 private:
  Session& m_session;
  double m_last_heartbeat = 0;
};

}  // namespace stockade
