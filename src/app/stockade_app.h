#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/command_line.h"
#include "app/main_window_view.h"
#include "app/settings_persistence.h"
#include "app/tarn_settings.h"
#include "run/run_outcome.h"
#include "session/work_counter.h"

namespace stockade {

class Session;

// The exit status of the process: 0 when an unattended run worked every ticked library and no
// document failed (and for every end the user chose); 1 when some documents failed, a ticked
// library was passed over, a wall row named no one the library knows (or its rights could not
// be read), a secured document's activity entry was not written or a run-time error stopped the
// run half-way; 2 when the run could not start, the start-up failed or no ticked library could be
// worked.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDocumentsFailed = 1;
inline constexpr int kExitNotRun = 2;

// The main window's logic without widgets: the start-up, the command-line switches, the library
// list and switch menu, the settings commands, the lock, the log and administration commands and
// the shutdown. The Qt window forwards its events here; tests drive it with a fake view.
//
// Work that must not be cut short (the securing run and every library command) runs inside a
// WorkScope. Exit or closing the window during a run stops the run after its document, and the
// window stays. Exit or closing while work still finishes (a stopped run's document, a menu
// command) requests cancellation and remembers the exit; the program ends when the outermost
// work ends.
class StockadeApp {
 public:
  StockadeApp(Session& session, MainWindowView& view, CommandLineSwitches switches);
  // The arguments as one text, split at blanks.
  StockadeApp(Session& session, MainWindowView& view, const std::string& arguments)
      : StockadeApp(session, view, CommandLineSwitches(arguments)) {}
  ~StockadeApp();
  StockadeApp(const StockadeApp&) = delete;
  StockadeApp& operator=(const StockadeApp&) = delete;

  // The securing run behind the Go button and "/G"; unset, Go does nothing.
  void SetRunStarter(std::function<void()> start_run) { m_start_run = std::move(start_run); }
  // Where the reason for an exit status other than 0, and an unknown "/L=" name on an
  // unattended run, are written; standard error unless set.
  void SetErrorReporter(std::function<void(const std::string&)> report) {
    m_report_error = std::move(report);
  }
  // Standard error is a terminal: an unattended run ends with a summary line there.
  void SetTerminalReport() { m_terminal_report = true; }
  // No one sees the window (an off-screen start): no message box may wait for an answer.
  void SetNoDisplay() { m_no_display = true; }
  // Started without a display: no box can be seen, so none may wait for an answer.
  bool NoDisplay() const { return m_no_display; }
  // A box that could not be shown: its text goes to standard error.
  void ReportUnshownBox(const std::string& prompt) { ReportError(prompt); }
  // What the program does while a statement waits for another writer's lock on `library`:
  // it says so in the status line and lets the window take its events; false (after Exit, Esc
  // or a stop signal) ends the wait, when the run says a stop may (`stop_ends_wait`) or the
  // program has ended. Called with `waiting` false once the statement has ended.
  bool WaitForLockedLibrary(const std::string& library, bool waiting, bool stop_ends_wait);
  // Called at the end of a run started with "/X": the exit status follows from how the run went
  // (its reason is logged and reported); the program ends once the run has returned.
  void EndAfterUnattendedRun(const RunOutcome& outcome);
  // Called when any run has returned: a looping workstation ("/G /L") that a stop signal ended
  // keeps the run's figures for its stopped line, as an unattended run does.
  void RunReturned(const RunOutcome& outcome);

  // Raises the session's work counter (Session::Work), which the library commands of install/
  // and tools/ raise too.
  class WorkScope : public stockade::WorkScope {
   public:
    explicit WorkScope(StockadeApp& app);
  };

  // The start-up (the window's load). With "/G" it performs the run before it returns.
  void Form_Load();
  // The window's closing: true when the close is refused (a run is stopped, or work still
  // finishes and the program ends after it); otherwise the program ends inside.
  bool Form_Unload();
  void Button_Exit_Click();
  // A stop signal: the program ends as after Exit, with `exit_status` whatever the run's
  // outcome; no box is shown.
  void StopOnSignal(int exit_status, const std::string& signal_name);
  void Button_Go_Click();
  void ButtonLock_Click();

  void PlaceForm();
  void MNLibList_Click(int index);
  void MNFileSaveConfig_Click();
  void MNFileRestoreConfig_Click();
  void MNStockadeHelp_Click();
  void MNStockadeViewLog_Click();
  void MNStockadePurgeLog_Click();
  void MNStockadeAdmin_Click();
  void ButtonLogDir_Click();

  bool IsLocked() const { return m_is_locked; }
  bool RunActive() const { return m_run_active; }
  // The library another writer's lock holds a statement up in; empty while nothing waits.
  const std::string& LibraryWaitedFor() const { return m_library_waited_for; }
  int WorkDepth() const;
  bool ExitPending() const { return m_exit_pending; }
  bool ProgramEnded() const { return m_program_ended; }
  int ExitCode() const { return m_signal_status != 0 ? m_signal_status : m_exit_code; }
  const CommandLineSwitches& Switches() const { return m_switches; }
  SettingsPersistence& Settings() { return m_settings; }
  SplashTexts SplashWindowTexts() const;

 private:
  // The start-up's steps, in their order.
  void StartupSteps();
  void ShowStartupBegun();
  void ReadVersions();
  void AnnounceStartup();
  std::string ReadLogSettings();
  void DeleteLogFileIfAsked();
  void LogStartLine();
  bool StartDm();
  void PlaceLibraries(const std::string& program_folder);
  void RestoreUserSettings();
  void ShowCheckParametersNotice();
  void ApplyFirstSwitches();
  void ActivateMainForm();
  void StartCommandLineRun();
  void StartupFailed(bool dm_start_failed);
  // The Error lines logged since the start-up opened the DM session, joined; the status line's
  // own text left out.
  std::string StartupCause(const std::string& last_status) const;
  // Refuses a command line with arguments that are no switch: says so and ends the program
  // before anything is worked or stored.
  void RefuseUnknownSwitches();
  void EndProgram();
  void SplashStatus(const std::string& text);
  // Sets the exit status; with "/X" a status other than 0 logs its reason ("Error: exit status
  // N: " and the reason) and reports it, once.
  void SetExitStatus(int code, const std::string& reason);
  void ReportExitStatus();
  // The exit status (and its reason) that an unattended run's outcome gives.
  void SetExitStatusOfRun(const RunOutcome& outcome);
  // "/G /X", "/G" without a display, or "/G /L" ended by a stop signal: the end is reported on
  // standard error and in the log.
  bool ReportsItsEnd() const;
  // "/G /X", or "/G" without a display: nobody answers a box.
  bool RunsUnattended() const { return m_switches.ForProcess(m_no_display).Unattended(); }
  void ReportError(const std::string& text);
  // The dated file the log writer last wrote to or, before the first line, the configured file
  // once View Log has named it.
  std::string CurrentLogFile() const;
  std::string UserSetting(const std::string& section, const std::string& key,
                          const std::string& default_value);

  Session& m_session;
  MainWindowView& m_view;
  CommandLineSwitches m_switches;
  TarnSettingsTable m_table;
  bool m_is_locked = false;
  SettingsPersistence m_settings;
  std::function<void()> m_start_run;

  std::string m_dm_version;
  std::string m_dm_patch_level;
  std::string m_viewed_log_file;
  bool m_program_ended = false;
  bool m_run_active = false;
  bool m_exit_pending = false;
  int m_exit_code = kExitOk;
  std::string m_exit_reason;
  bool m_exit_reported = false;
  // A "/L=" name matched no library of the session: the run works no library.
  bool m_unknown_library = false;
  bool m_no_display = false;
  // The error lines logged before the start-up opened the DM session.
  std::size_t m_errors_before_startup = 0;
  int m_signal_status = 0;
  bool m_terminal_report = false;
  // The library whose lock a statement waits for; empty while none waits.
  std::string m_library_waited_for;
  std::string m_status_before_lock_wait;
  // The figures of the last unattended run, for the line of a stop signal.
  std::string m_run_counts;
  // The start-up has read where the log goes: from here on an end writes its lines there.
  bool m_log_ready = false;
  std::string m_signal_name;
  // The run that "/G" starts inside the start-up is going on: it stores no options.
  bool m_command_line_run = false;
  std::function<void(const std::string&)> m_report_error;
};

}  // namespace stockade
