#pragma once

#include <string>

#include "platform/host/host_services.h"

namespace stockade {

class Session;

// Opening, guarding and closing the DM session.
class DmSession {
 public:
  explicit DmSession(Session& session) : m_session(session) {}

  // Opens the DM session at start-up and makes the DM's current library current. On false the
  // start-up tells the user and ends the program.
  bool StartFusion();
  // Re-creates a lost application object (only for "ConnectLibrary") or passthrough object (only
  // for "RunSQL") and checks the token and the libraries; a session it cannot restore ends the
  // program. Returns false only if the program did not end after all (the end was already under
  // way).
  bool CheckFusion(const std::string& caller_tag);
  // The computer's name, or empty when it cannot be read.
  std::string GetMachineName();
  // Saves the options, releases the DM objects in order, logs the end and ends the process
  // through the injected terminator. A second request while the program is ending returns at once.
  void EndProgram();
  // True once EndProgram has begun: the process is ending (in tests, the terminator's exception
  // is unwinding), so closings that would tidy up for the user have nothing left to do.
  bool Ending() const { return m_ending; }

  // The text before the first NUL of a buffer a system routine wrote, trimmed; the buffer is
  // blanked again. A buffer without NUL gives an error record and an empty text.
  std::string TrimApiBuffer(std::string& api_buffer);
  // The start-up's check for conflicting modules lets every start proceed.
  bool CheckRunningModules() { return true; }

 private:
  // The start-up's steps, each false (told to the user) when the session cannot be opened. step
  // is the number of the last step begun, for the notice of a failed start.
  bool OpenFusion(int& step);
  void StartBrowser();
  bool CreateApplication();
  bool TakeSecurityToken();
  bool TakeCurrentLibrary(int& step);
  void FailStart(const std::string& text);

  // CheckFusion's steps, each false once it has ended the program.
  bool RecreateApplication(const std::string& caller_tag);
  bool CheckApplication(const std::string& caller_tag);
  bool CheckLibraries(const std::string& caller_tag);
  bool RecreatePassthrough(const std::string& caller_tag);
  // Shows what CheckFusion found missing and ends the program; false.
  bool EndWithStatus(const std::string& status, const std::string& caller_tag);
  void FatalEnd(const std::string& caller_tag);

  Session& m_session;
  bool m_ending = false;
};

// The system's long date ("Friday, January 5, 2024") and long time ("2:07:09 PM") formats.
std::string FormatLongDate(const platform::host::DateTime& t);
std::string FormatLongTime(const platform::host::DateTime& t);

}  // namespace stockade
