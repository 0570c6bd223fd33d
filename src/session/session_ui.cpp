/*
 * Puts status text, message boxes and the log-file commands on the session's UI port. A status
 * update yields to the event loop before its log line is written, so handlers can run in between.
 * Boxes are answered without the user on an unattended run or after a stop signal. Viewing and
 * purging a log file both check first that a regular file exists.
 */
#include "session/session_ui.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"

namespace stockade {

namespace {

// Only these values answer; 35 and 52 show Yes and No but return 0. The default-button flag
// changes nothing here.
bool IsQuestion(int style) {
  // Without this the purge question, which carries the second-button flag, would match none of the
  // styles below and its Yes would come back as 0.
  const int buttons = style & ~platform::ui::kMbDefButton2;
  return buttons == platform::ui::kMbYesNoCancel || buttons == platform::ui::kMbYesNo ||
         buttons == platform::ui::kMbYesNo + platform::ui::kMbQuestion;
}

// The error_code overload turns a failed look-up into false instead of an exception; a directory
// gives false as well.
bool FileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(std::filesystem::path(path), ignored);
}

}  // namespace

void SessionUi::ShowStatus(const std::string& status_text) {
  const std::string text = Trim(status_text);
  if (text.empty()) return;
  m_session.Ui().SetStatusText(text);
  MonitorHeartbeat();
  m_session.WriteLog(text);
}

// The unattended test comes first, so a run that is both unattended and stopped still answers Yes.
int SessionUi::ShowMessage(const std::string& prompt, int buttons, const std::string& title) {
  if (m_session.Process.Switches.Unattended()) {
    return IsQuestion(buttons) ? platform::ui::kAnswerYes : 0;
  }
  // Whatever may still ask on the way out is left undone rather than answered for the user.
  if (m_session.Process.StoppedBySignal) return IsQuestion(buttons) ? platform::ui::kAnswerNo : 0;
  const int answer = m_session.Ui().ShowMessageBox(prompt, buttons, title);
  return IsQuestion(buttons) ? answer : 0;
}

void SessionUi::MonitorHeartbeat() {
  try {
    m_session.Ui().Yield();
    const double now = m_session.Clock().LocalNow().SecondsSinceMidnight();
    // The absolute difference carries the heartbeat over midnight: from 86399 to 1 it is 86398,
    // well above 4, whereas the signed -86398 would hold it back.
    if (std::fabs(now - m_last_heartbeat) > 4) {
      m_last_heartbeat = now;
      PostMonitorMessage(0, 0);
    }
  } catch (const platform::PlatformError&) {
  }
}

void SessionUi::ViewLogFile(const std::string& log_file_path) {
  Session& s = m_session;
  if (log_file_path.empty()) return;
  if (!FileExists(log_file_path)) {
    s.ShowMessage("Log file " + log_file_path + " not found", platform::ui::kMbExclamation);
    return;
  }
  platform::ui::UiPort& ui = s.Ui();
  const std::string saved_status = ui.StatusText();
  try {
    ui.SetMousePointer(platform::ui::MousePointer::Hourglass);
    MonitorHeartbeat();
    const std::string viewer =
        s.Host().Sys != nullptr ? s.Host().Sys->TextViewerName() : "the text viewer";
    ui.SetStatusText("Viewing File " + log_file_path + " using " + viewer);
    // The viewer gets the path as one argument, blanks and all.
    if (s.Host().Sys == nullptr || !s.Host().Sys->ViewTextFile(log_file_path)) {
      // Thrown so that a missing host service, a refused start and an error from the port itself
      // all end in the one handler below.
      throw platform::PlatformError(platform::kErrFileNotFound, "ViewLogFile",
                                    "The viewer could not be started for " + log_file_path);
    }
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
    // The error record alone goes to the very file the user could not see.
    ui.SetMousePointer(platform::ui::MousePointer::Default);
    s.ShowMessage("Unable to show the log file " + log_file_path +
                      ": no viewer could be started (xdg-open, or $VISUAL when started from a "
                      "terminal). Open the file with any text editor.",
                  platform::ui::kMbExclamation);
  }
  // Both outcomes arrive here, so the pointer and the earlier status text come back after a
  // failure too.
  ui.SetMousePointer(platform::ui::MousePointer::Default);
  ui.SetStatusText(saved_status);
}

void SessionUi::PurgeLogFile(const std::string& log_file_path) {
  Session& s = m_session;
  if (log_file_path.empty()) {
    s.ShowMessage("File not specified", platform::ui::kMbInformation);
    return;
  }
  if (!FileExists(log_file_path)) {
    s.ShowMessage(log_file_path + " not found", platform::ui::kMbInformation);
    return;
  }
  // No is the default: Enter must not delete the day's log.
  const int answer = s.ShowMessage(
      "Are you sure you want to purge the file " + log_file_path + "?",
      platform::ui::kMbYesNo + platform::ui::kMbQuestion + platform::ui::kMbDefButton2);
  if (answer != platform::ui::kAnswerYes) return;
  std::error_code error;
  std::filesystem::remove(std::filesystem::path(log_file_path), error);
  if (error) {
    s.LogError(platform::kErrPermissionDenied, "PurgeLogFile", error.message());
  }
  // The file itself decides what the user is told: one that vanished after the question counts as
  // purged.
  if (FileExists(log_file_path)) {
    s.ShowMessage("File " + log_file_path + " has NOT been removed.", platform::ui::kMbExclamation);
  }
}

}  // namespace stockade
