#pragma once

// The Setup menu's commands that install the system in a library: "&Setup a Library" and
// "&Re-Install Triggers". Each works on a library the user chooses, through the library command
// frame, and leaves the library that was current before current again.

#include <string>

namespace stockade {

class LibraryCommandFrame;
class Session;

class LibraryInstallCommands {
 public:
  explicit LibraryInstallCommands(Session& session) : m_session(session) {}

  // Creates and registers the system's tables, installs the queue triggers, switches on
  // profile-level security and gives the primary group and the supervisors full universal
  // access. An installed library keeps its tables and rows and is registered again.
  void MNStockadeSetup_Click();
  // Drops and creates the queue triggers of a library again, after a question.
  void MNStockadeReInstallTriggers_Click();

  // The re-installation's steps, which the upgrade takes too: the opening lines, then the
  // installation with its outcome shown as status. Returns the outcome text.
  static void AnnounceTriggerReinstall(Session& session, const std::string& library);
  static std::string ReinstallTriggers(Session& session, const std::string& library);

 private:
  // Runs the work on the chosen library. Once the work has begun to change the library's
  // installation (m_changed), the session's facts of it are asked again, also after a run-time
  // error, so that a run later in the same process sees the tables as they now are.
  void RunOnChosenLibrary(LibraryCommandFrame& frame,
                          void (LibraryInstallCommands::*work)(LibraryCommandFrame&));
  void SetupChosenLibrary(LibraryCommandFrame& frame);
  void ReInstallChosenLibrary(LibraryCommandFrame& frame);

  Session& m_session;
  bool m_changed = false;
};

}  // namespace stockade
