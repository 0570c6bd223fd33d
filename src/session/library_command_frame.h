#pragma once

// The opening and closing that every library menu command wraps around its own work.
//
// A command that works on one DM library opens the frame first and lets it close when the
// command returns, on every path, also after an exception:
//
//   void Commands::MNStockadeAddAllDocs_Click() {
//     LibraryCommandFrame frame(m_session, {.SetupCheck = true,
//                                           .RightsCheck = true,
//                                           .Closing = ClosingYield::EventLoop});
//     if (!frame.Ready()) return;        // canceled, not connected or a check failed: the
//                                        // user has been told where there is something to tell
//     frame.BeginWork();                 // hourglass and one yield, where the command's work
//                                        // begins (right after the checks, after its first
//                                        // status text, or after its own question or dialog)
//     ... the command's work on the current library, frame.LibraryName() ...
//   }                                    // the closing runs here
//
// A window that works on a chosen library (a list window, a maintenance window) holds the frame
// for the life of its work in the same way.
//
// The opening (ChooseWorkLibrary):
//   1. remembers the current library's name and the status label's caption;
//   2. with two or more libraries in the session shows the DM library-selection dialog (the
//      status label reads "DISPLAYING LIBRARY SELECTION FORM - ..." while it is open and the
//      remembered caption again as soon as it closes) and connects the chosen library; a failed
//      connect shows "Error: Unable to connect to library <name>" (critical) and ends the
//      command. With one library (or none) no dialog is shown and the current library is used;
//   3. a canceled dialog ends the command, with the box "Procedure canceled" when the options
//      ask for it;
//   4. the checks, in this order, each only where the options have it, the first failure
//      telling the user and ending the command: set-up check ("Stockade is not setup in
//      <name>."), the command's own checks placed before the rights check, the rights check
//      ("You do not have the necessary rights to process library <name>."; UNIV_ACCESS 255 of
//      the primary group passes), the command's own checks placed after it.
//
// The closing (RestoreWorkLibrary), on every way out:
//   1. connects the remembered library again (nothing switches when it is still current); with
//      ReportReconnectFailure a failure shows "Error: unable to connect to library <name>" (or
//      the command's own text), and a command may try a bounded number of times;
//   2. the command's own closing steps (AfterReconnect), where it has some;
//   3. the status label gets the remembered caption back;
//   4. the default mouse pointer;
//   5. the closing yield: one yield to the event loop, the focus back to the main window, or
//      neither.
//
// A failing step (a run-time error of a DM call, the dialog or a check) ends only that step and
// is not logged; the frame goes on with the next one, so the closing is always reached. A check
// that raises a run-time error counts as failed. A program end (the terminator) passes through.
//
// The frame raises the session's work counter for the command's whole life, so Exit during the
// command's yields only asks for cancellation and the program ends when the outermost work
// ends. It does not look at IsBusy: a command chosen while a securing run yields runs inside
// that yield, and its closing makes the run's library current again before the run goes on.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/work_counter.h"

namespace platform::dm {
class DmLibrary;
}

namespace stockade {

class Session;

// What the closing does last.
enum class ClosingYield {
  None,
  EventLoop,        // one yield to the window's event loop
  FocusMainWindow,  // the main window takes the input focus
};

// A check of the command's own: true passes. A check that fails tells the user itself.
using FrameCheck = std::function<bool()>;

// The options a command gives its frame; fixed by the command, never asked of the user.
struct LibraryCommandOptions {
  // A canceled library dialog shows "Procedure canceled" (information); otherwise it ends the
  // command silently.
  bool CancelNotice = false;
  // The library must have the system installed.
  bool SetupCheck = false;
  // The running user's primary group must have UNIV_ACCESS 255 in the library.
  bool RightsCheck = false;
  // The command's own checks, in order, between the set-up and the rights check and after it.
  std::vector<FrameCheck> OwnChecksBeforeRights = {};
  std::vector<FrameCheck> OwnChecksAfterRights = {};
  // A failed reconnect of the remembered library at the closing shows ReconnectFailureText and
  // the name (critical); otherwise it is not reported.
  bool ReportReconnectFailure = false;
  std::string ReconnectFailureText = "Error: unable to connect to library ";
  // The reconnect is tried this many times, each failure reported as above; when the last fails
  // too and ReconnectGiveUpLog is not empty, the log receives it followed by the name.
  int ReconnectAttempts = 1;
  std::string ReconnectGiveUpLog = {};
  // The command's own closing steps, run after the reconnect and before the status label is
  // restored; a run-time error in them is skipped.
  std::function<void()> AfterReconnect = {};
  ClosingYield Closing = ClosingYield::None;
};

// The status text shown while the DM library-selection dialog is open.
inline constexpr const char* kSelectionFormStatus =
    "DISPLAYING LIBRARY SELECTION FORM - IF IT IS NOT VISIBLE, LOOK BEHIND THIS WINDOW";

// The scope guard: construction is the opening, destruction the closing. See the top of this
// file.
class LibraryCommandFrame {
 public:
  LibraryCommandFrame(Session& session, LibraryCommandOptions options);
  ~LibraryCommandFrame();
  LibraryCommandFrame(const LibraryCommandFrame&) = delete;
  LibraryCommandFrame& operator=(const LibraryCommandFrame&) = delete;

  // True when a library is current that passed the command's checks; the command does its
  // work only then.
  bool Ready() const { return m_ready; }
  // The library dialog returned no library.
  bool Canceled() const { return m_canceled; }
  // The DM library-selection dialog was shown.
  bool DialogShown() const { return m_dialog_shown; }
  // The name of the library the command works on, as the DM gives it; empty when it cannot be
  // read.
  std::string LibraryName() const;
  // The library that was current when the command started; empty when none was.
  const std::string& RememberedLibrary() const { return m_remembered_library; }
  // The caption of the status label when the command started.
  const std::string& RememberedStatus() const { return m_remembered_status; }

  // Where the command's work begins: the hourglass pointer and one yield, so that the pointer
  // and the status show before the work blocks the window.
  void BeginWork();

 private:
  void ChooseWorkLibrary();
  bool RunChecks();
  void RestoreWorkLibrary();

  Session& m_session;
  LibraryCommandOptions m_options;
  WorkScope m_work;
  std::string m_remembered_library;
  std::string m_remembered_status;
  std::shared_ptr<platform::dm::DmLibrary> m_chosen;
  bool m_canceled = false;
  bool m_dialog_shown = false;
  bool m_ready = false;
};

}  // namespace stockade
