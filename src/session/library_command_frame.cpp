/*
 * Picks the library a command will work on, runs the command's checks, and puts the earlier
 * library, status text and pointer back when the command's scope ends. The constructor chooses and
 * checks, leaving the verdict in m_ready; the destructor restores whatever that verdict was. Steps
 * run through Skipping write into variables preset to the failure value, so a step that breaks off
 * reads as failed to the code after it.
 */
#include "session/library_command_frame.h"

#include <algorithm>

#include "platform/error.h"
#include "session/session.h"
#include "session/skipping.h"

namespace stockade {

using platform::ui::kMbCritical;
using platform::ui::kMbExclamation;
using platform::ui::kMbInformation;
using platform::ui::MousePointer;

// m_work is set up before the dialog can open and is destroyed after the destructor's body, so the
// work counter stays raised during both the opening and the closing.
LibraryCommandFrame::LibraryCommandFrame(Session& session, LibraryCommandOptions options)
    : m_session(session), m_options(std::move(options)), m_work(session.Work) {
  ChooseWorkLibrary();
}

LibraryCommandFrame::~LibraryCommandFrame() { RestoreWorkLibrary(); }

std::string LibraryCommandFrame::LibraryName() const {
  std::string name;
  Skipping([&] { name = m_session.CurrentLibraryName(); });
  return name;
}

void LibraryCommandFrame::ChooseWorkLibrary() {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  Skipping([&] { m_remembered_library = s.CurrentLibraryName(); });
  Skipping([&] { m_remembered_status = ui.StatusText(); });

  std::int32_t library_count = 0;
  Skipping([&] { library_count = s.Dm.LibsObject ? s.Dm.LibsObject->Count() : 0; });
  if (library_count >= 2) {
    m_dialog_shown = true;
    Skipping([&] { ui.SetStatusText(kSelectionFormStatus); });
    // A missing application object or a failing dialog leaves m_chosen null, which the next test
    // treats like a cancel.
    Skipping([&] { m_chosen = s.Dm.FusionApp ? s.Dm.FusionApp->SelectLibrary() : nullptr; });
    Skipping([&] { ui.SetStatusText(m_remembered_status); });
    if (!m_chosen) {
      m_canceled = true;
    } else {
      std::string chosen_name;
      Skipping([&] { chosen_name = m_chosen->Name(); });
      bool connected = false;
      Skipping([&] { connected = s.ConnectLibrary(chosen_name); });
      if (!connected) {
        Skipping([&] {
          s.ShowMessage("Error: Unable to connect to library " + chosen_name, kMbCritical);
        });
        // Leaves m_ready and m_canceled both false, so a caller can tell a failed connect from a
        // canceled dialog.
        return;
      }
    }
  }

  if (m_canceled) {
    if (m_options.CancelNotice) {
      Skipping([&] { s.ShowMessage("Procedure canceled", kMbInformation); });
    }
    return;
  }
  m_ready = RunChecks();
}

// Runs after the library has been connected, because the flags and rights it reads are those of
// the library current now.
bool LibraryCommandFrame::RunChecks() {
  Session& s = m_session;
  // A check that throws leaves passed at false and so stops the command.
  auto passes = [](const FrameCheck& check) {
    bool passed = false;
    Skipping([&] { passed = check(); });
    return passed;
  };
  if (m_options.SetupCheck && !s.Library.StockadeInstalled) {
    Skipping(
        [&] { s.ShowMessage("Stockade is not setup in " + LibraryName() + ".", kMbExclamation); });
    return false;
  }
  for (const FrameCheck& check : m_options.OwnChecksBeforeRights) {
    if (!passes(check)) return false;
  }
  if (m_options.RightsCheck && s.Library.PrimaryGroupUnivAccess < 255) {
    Skipping([&] {
      s.ShowMessage(
          "You do not have the necessary rights to process library " + LibraryName() + ".",
          kMbExclamation);
    });
    return false;
  }
  for (const FrameCheck& check : m_options.OwnChecksAfterRights) {
    if (!passes(check)) return false;
  }
  return true;
}

void LibraryCommandFrame::BeginWork() {
  Skipping([&] { m_session.Ui().SetMousePointer(MousePointer::Hourglass); });
  Skipping([&] { m_session.MonitorHeartbeat(); });
}

void LibraryCommandFrame::RestoreWorkLibrary() {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  // After the program's end has begun there is no window left to tidy up for.
  if (s.Fusion.Ending()) return;
  // A destructor must not let anything out; the terminator (a test's exception standing for the
  // end of the process) is the only thing that could come here, and it ends the process anyway.
  try {
    bool reconnected = false;
    // At least one attempt is made even if the option is 0 or negative. With 3 attempts and
    // success on the third, the user can see two failure boxes, and the give-up text is not
    // logged.
    for (int attempt = 0; attempt < std::max(1, m_options.ReconnectAttempts) && !reconnected;
         ++attempt) {
      Skipping([&] { reconnected = s.ConnectLibrary(m_remembered_library); });
      if (!reconnected && m_options.ReportReconnectFailure) {
        Skipping([&] {
          s.ShowMessage(m_options.ReconnectFailureText + m_remembered_library, kMbCritical);
        });
      }
    }
    if (!reconnected && !m_options.ReconnectGiveUpLog.empty()) {
      Skipping([&] { s.WriteLog(m_options.ReconnectGiveUpLog + m_remembered_library); });
    }
    // Runs even when every reconnect failed, so these steps cannot count on the remembered library
    // being current.
    if (m_options.AfterReconnect) Skipping([&] { m_options.AfterReconnect(); });
    Skipping([&] { ui.SetStatusText(m_remembered_status); });
    Skipping([&] { ui.SetMousePointer(MousePointer::Default); });
    switch (m_options.Closing) {
      case ClosingYield::EventLoop:
        Skipping([&] { s.MonitorHeartbeat(); });
        break;
      case ClosingYield::FocusMainWindow:
        Skipping([&] { ui.FocusMainWindow(); });
        break;
      case ClosingYield::None:
        break;
    }
  } catch (...) {
  }
  m_chosen.reset();
}

}  // namespace stockade
