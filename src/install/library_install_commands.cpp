/*
 * Runs two commands on a chosen library, the full set-up and the re-installation of the queue
 * triggers, each inside a LibraryCommandFrame that has to be ready before any work starts. Both
 * click handlers pass a member function to RunOnChosenLibrary, which logs a platform error and has
 * the library's facts asked again once m_changed is set. The set-up goes from checks and a
 * question through tables, triggers, security flags and group rights to a closing report. The
 * session carries the state they share: the current library, its cached facts, the options and the
 * log.
 */
#include "install/library_install_commands.h"

#include "install/install_checks.h"
#include "install/installed_tables.h"
#include "install/queue_triggers.h"
#include "install/sql_login_check.h"
#include "platform/error.h"
#include "session/library_command_frame.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

namespace {

using platform::ui::kAnswerYes;
using platform::ui::kMbExclamation;
using platform::ui::kMbInformation;
using platform::ui::kMbQuestion;
using platform::ui::kMbYesNo;

const std::string& kSep = kSeparatorLine;

// A table counts as present whether this run created it or found it, so a repeated set-up gives
// the same answer as the first. The enum value is the index into Outcomes, so the two must keep
// the same order.
bool Present(const InstallTablesResult& result, InstalledTable table) {
  const TableOutcome outcome = result.Outcomes[static_cast<std::size_t>(table)];
  return outcome == TableOutcome::Created || outcome == TableOutcome::AlreadyPresent;
}

// The checks and the question before the set-up changes the library; false when it stops.
bool SetupConfirmed(Session& s, const std::string& library) {
  if (s.Library.DatabaseEngine == 0) {
    // The existence tests of such a library read the data dictionary alone: a live table that
    // is not registered would be taken as missing and dropped with its walls.
    ReportInstallProblem(
        s, "Error: The database engine of library " + library + " is unknown - setup stopped");
    return false;
  }
  // Both checks come before the question, so the user is not asked to confirm a set-up that could
  // not go on.
  if (!CheckOwnerFitsQueue(s, library)) return false;
  if (!CheckSQLLogin(s, library, "STOCKADE_SETUP")) return false;
  // A library already marked as installed may be set up again; only the wording of the question
  // changes.
  const std::string question = s.Library.StockadeInstalled
                                   ? "Stockade already appears to be installed in library " +
                                         library + " - are you sure you want to continue?"
                                   : "Continue setting up Stockade in library " + library + "?";
  if (s.ShowMessage(question, kMbYesNo | kMbQuestion) != kAnswerYes) return false;
  s.WriteLog(kSep);
  return true;
}

// Gives the user's primary group and DOCS_SUPERVISORS full universal access.
void GrantFullUniversalAccess(Session& s, const std::string& library) {
  // Without a library object both names are empty, so nothing here goes through a null pointer.
  const std::string user = s.Dm.LibObject ? s.Dm.LibObject->UserName() : std::string();
  const std::string group = s.Dm.LibObject ? s.Dm.LibObject->PrimaryGroup() : std::string();
  s.ShowStatus("Setting Universal Access Rights for " + user + "'s PRIMARY GROUP " + group +
               " in Library " + library);
  s.WriteLog(kSep);
  // The cached access is raised only when the update succeeded; after a failure it still tells
  // what the database holds.
  if (s.Sql.Execute(RaiseGroupStatement(ToUpper(group)))) {
    // The securing run checks the cached access of the primary group: without this, the library
    // just set up would be skipped until the program starts again.
    s.Library.PrimaryGroupUnivAccess = 255;
    // An index of 0 or below means the library has no entry among the facts, so there is no cell
    // to write.
    if (const int index = s.Facts.FindIndex(library); index > 0) {
      s.Facts.Cell(index, cell::kPrimaryGroupUnivAccess) = "255";
    }
  }
  // When the primary group is DOCS_SUPERVISORS itself, the statement above has already dealt with
  // it, and a second update would only repeat the first.
  if (ToUpper(group) != "DOCS_SUPERVISORS") {
    s.ShowStatus("Setting Universal Access Rights for DOCS_SUPERVISORS in library " + library);
    s.WriteLog(kSep);
    s.Sql.Execute("UPDATE [OWNER].GROUPS SET UNIV_ACCESS = 255 WHERE SYSTEM_ID = 1");
  }
}

void ReportSetup(Session& s, const std::string& library, const InstallTablesResult& tables,
                 bool triggers_installed) {
  // Missing triggers or a single NotCreated table are enough for the error wording, while
  // AlreadyPresent is no error. With the triggers installed and the outcomes Created,
  // AlreadyPresent and NotCreated, with_errors ends as true.
  bool with_errors = !triggers_installed;
  for (TableOutcome outcome : tables.Outcomes) {
    with_errors = with_errors || outcome == TableOutcome::NotCreated;
  }
  const std::string check = " - Check " + s.Log.CurrentLogFile() + " for any errors.";
  if (with_errors) {
    s.ShowStatus("Error: Stockade Setup completed with errors for " + library);
    s.WriteLog(kSep);
    s.ShowMessage("Stockade Setup completed with errors for " + library + check, kMbExclamation);
  } else {
    s.ShowStatus("Stockade Setup complete for " + library);
    s.WriteLog(kSep);
    s.ShowMessage("Stockade Setup complete for " + library + check, kMbInformation);
  }
}

}  // namespace

void LibraryInstallCommands::MNStockadeSetup_Click() {
  Session& s = m_session;
  // Every step of the set-up is logged, whatever the option says; the option comes back after.
  const bool verbose_before = s.Options.LogMethod;
  s.Options.LogMethod = true;
  // AfterReconnect captures s and verbose_before by reference, so both are declared before the
  // frame and outlive it.
  LibraryCommandFrame frame(s, {.ReportReconnectFailure = true,
                                .AfterReconnect =
                                    [&] {
                                      s.Options.LogMethod = verbose_before;
                                      s.WriteLog(kSep);
                                    },
                                .Closing = ClosingYield::EventLoop});
  if (!frame.Ready()) return;
  RunOnChosenLibrary(frame, &LibraryInstallCommands::SetupChosenLibrary);
}

void LibraryInstallCommands::RunOnChosenLibrary(
    LibraryCommandFrame& frame, void (LibraryInstallCommands::*work)(LibraryCommandFrame&)) {
  Session& s = m_session;
  const std::string library = frame.LibraryName();
  // The same object serves both commands, so a true left by an earlier one would cause a refresh
  // for work that changed nothing.
  m_changed = false;
  try {
    (this->*work)(frame);
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
  }
  if (m_changed) Skipping([&] { s.Switch.RefreshInstallationFacts(library); });
}

void LibraryInstallCommands::SetupChosenLibrary(LibraryCommandFrame& frame) {
  Session& s = m_session;
  const std::string library = s.CurrentLibraryName();
  s.ShowStatus("Preparing to setup Stockade for library " + library);
  s.WriteLog(kSep);
  if (!SetupConfirmed(s, library)) return;
  frame.BeginWork();

  if (!CheckAdministrator(s, library)) return;
  // Set before the first change, so that an error thrown halfway through InstallTables still leads
  // to a refresh. The returns above leave it false.
  m_changed = true;
  const InstallTablesResult tables = InstallTables(s);
  // Without a completed table step no triggers are installed, no security flags are set and
  // ReportSetup is not reached.
  if (!tables.Completed) return;

  // The triggers follow the tables because they write into the queue table. A failure does not end
  // the set-up; it is carried to ReportSetup.
  const bool triggers_installed = StockadeSetupTriggers(s, library);
  // Installed means the wall table is there; a set-up that could not create it leaves the
  // library as not installed.
  if (Present(tables, InstalledTable::STOCKADE_LINK)) {
    // The session's flag, the cached facts and the window label change together, so that a later
    // command and the user see the same state.
    s.Library.StockadeInstalled = true;
    s.Facts.MarkPresent(library, cell::kStockadeInstalled);
    s.Window.LabelTarnStatus = "Stockade Installed ";
    s.Window.Changed();
  }

  s.ShowStatus("Setting Profile Security and Rights Scheme for DOCSPARMS in Library " + library);
  s.WriteLog(kSep);
  // There is no WHERE clause, so the flag is set on every row of DOCSPARMS; the update of GROUPS
  // below works the same way.
  s.Sql.Execute("UPDATE [OWNER].DOCSPARMS SET PROFSEC = 'Y'");
  s.ShowStatus("Setting Profile Security for GROUPS in Library " + library);
  s.WriteLog(kSep);
  s.Sql.Execute("UPDATE [OWNER].GROUPS SET PROFSEC = 'Y'");

  GrantFullUniversalAccess(s, library);
  s.MonitorHeartbeat();
  ReportSetup(s, library, tables, triggers_installed);
}

void LibraryInstallCommands::MNStockadeReInstallTriggers_Click() {
  Session& s = m_session;
  LibraryCommandFrame frame(s, {.ReportReconnectFailure = true,
                                .AfterReconnect = [&] { s.WriteLog(kSep); },
                                .Closing = ClosingYield::EventLoop});
  if (!frame.Ready()) return;
  RunOnChosenLibrary(frame, &LibraryInstallCommands::ReInstallChosenLibrary);
}

void LibraryInstallCommands::AnnounceTriggerReinstall(Session& s, const std::string& library) {
  s.WriteLog(kSep);
  s.ShowStatus("Preparing to re-install the Stockade triggers in library " + library);
  s.WriteLog(kSep);
}

// A failure is told only through the text, which then begins with "Error:"; callers get no
// separate flag.
std::string LibraryInstallCommands::ReinstallTriggers(Session& s, const std::string& library) {
  const std::string text = StockadeSetupTriggers(s, library)
                               ? "Stockade triggers re-installed in library " + library
                               : "Error: Stockade triggers NOT re-installed in library " + library;
  s.ShowStatus(text);
  return text;
}

void LibraryInstallCommands::ReInstallChosenLibrary(LibraryCommandFrame& frame) {
  Session& s = m_session;
  const std::string library = s.CurrentLibraryName();
  AnnounceTriggerReinstall(s, library);
  if (s.ShowMessage("This procedure will re-install the Stockade Triggers in library " + library +
                        ". \r\n\r\nAre you absolutely certain that you want to do this?",
                    kMbYesNo | kMbQuestion) != kAnswerYes) {
    return;
  }
  frame.BeginWork();
  // Set only after the answer Yes, so that a declined question costs no refresh.
  m_changed = true;
  const std::string text = ReinstallTriggers(s, library);
  s.ShowMessage(text + " - Check " + s.Log.CurrentLogFile() + " for any errors.", kMbInformation);
}

}  // namespace stockade
