#include "app/stockade_app.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/build_info.h"
#include "platform/error.h"
#include "session/dm_session.h"
#include "session/registry_value.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

namespace {

using platform::ui::kMbCritical;
using platform::ui::kMbExclamation;
using platform::ui::kMbInformation;
using platform::ui::MousePointer;

constexpr const char* kAdminProgram = "Stockade_Admin.Exe";
constexpr const char* kAdminFolder = "Stockade Admin for rUDEZ";
constexpr const char* kCancelNotice =
    "Task will be canceled once the current document (if any) is completed.";
constexpr const char* kRegistryClient = "HKEY_LOCAL_MACHINE\\Software\\rUDEZ\\DM Client\\";
constexpr const char* kRegistryApi = "HKEY_LOCAL_MACHINE\\Software\\rUDEZ\\DM Extensions API\\";

// The text as one line: each run of line breaks becomes one blank, and none is left at its ends.
std::string OneLine(const std::string& text) {
  std::string line;
  bool breaking = false;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      breaking = true;
      continue;
    }
    if (breaking && !line.empty()) line += ' ';
    breaking = false;
    line += c;
  }
  return line;
}

// Why an unattended run that worked its libraries ends with exit status 1; none when it did not.
std::vector<std::string> FailureReasons(const RunOutcome& outcome, const std::string& passed_over) {
  std::vector<std::string> reasons;
  // The error a scheduler must see first: the run stopped half-way, whatever else it did.
  if (const std::optional<CaughtError>& error = outcome.StoppedOnError) {
    reasons.push_back("the run stopped on error #" + std::to_string(error->Number) + " of " +
                      error->Source + ": " + OneLine(error->Description));
  }
  if (outcome.DocumentsFailed > 0) {
    std::string failed = FormatWhole(outcome.DocumentsFailed) + " document(s) failed";
    if (!outcome.RefusedWrite.empty()) {
      failed += " (the server refused a write in " + outcome.RefusedWrite + ")";
    }
    reasons.push_back(failed);
  }
  if (!outcome.LeftQueue.empty()) {
    reasons.push_back(FormatWhole(static_cast<std::int64_t>(outcome.LeftQueue.size())) +
                      " document(s) reached the retry limit and left the queue: they are not "
                      "tried again until they are queued anew");
  }
  if (!outcome.PassedOver.empty())
    reasons.push_back("ticked libraries passed over: " + passed_over);
  if (outcome.Cancelled) reasons.push_back("the run was cancelled");
  if (!outcome.Errors.WallErrors.empty()) {
    reasons.push_back(
        FormatWhole(static_cast<std::int64_t>(outcome.Errors.WallErrors.size())) +
        " wall error(s): wall rows that name no one the library knows or whose rights cannot "
        "be read");
  }
  if (!outcome.Errors.ActivityErrors.empty()) {
    reasons.push_back(FormatWhole(static_cast<std::int64_t>(outcome.Errors.ActivityErrors.size())) +
                      " activity entr(y/ies) not written: the documents are secured, but their "
                      "history lacks the entry");
  }
  return reasons;
}

bool FileExists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// Sets a flag for its own life; it is cleared however that ends, the program's end included.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
  ~FlagScope() { m_flag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& m_flag;
};

}  // namespace

StockadeApp::WorkScope::WorkScope(StockadeApp& app) : stockade::WorkScope(app.m_session.Work) {}

int StockadeApp::WorkDepth() const { return m_session.Work.Depth(); }

StockadeApp::StockadeApp(Session& session, MainWindowView& view, CommandLineSwitches switches)
    : m_session(session),
      m_view(view),
      m_switches(std::move(switches)),
      m_table(session),
      m_settings(session, m_table, view, m_is_locked) {
  // Knowing that the program is ending lets the start-up's error end pass the end on.
  auto& terminate = m_session.Services().Terminate;
  terminate = [this, inner = terminate] {
    // An end that no decision point reported (a DM session lost during the run).
    if (!m_program_ended) Skipping([&] { ReportExitStatus(); });
    m_program_ended = true;
    if (inner) inner();
  };
  // Whoever reads standard error (a scheduler's mail, a terminal) learns where the log went.
  m_session.Log.OnFallback = [this](const std::string&, const std::string& file) {
    ReportError("Warning: the log is written to " + file);
  };
  m_session.Log.OnNoLog = [this](const std::string& text) { ReportError(text); };
  m_session.Work.OnOutermostEnd = [this] {
    if (m_exit_pending && !m_program_ended) EndProgram();
  };
}

StockadeApp::~StockadeApp() {
  m_session.Work.OnOutermostEnd = nullptr;
  m_session.Log.OnFallback = nullptr;
  m_session.Log.OnNoLog = nullptr;
}

void StockadeApp::ReportError(const std::string& text) {
  if (m_report_error) {
    m_report_error(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  }
}

void StockadeApp::SetExitStatus(int code, const std::string& reason) {
  m_exit_code = code;
  m_exit_reason = reason;
  m_exit_reported = false;
}

bool StockadeApp::ReportsItsEnd() const {
  return m_switches.EndsAfterRun() || RunsUnattended() ||
         (m_switches.StartsLoop() && m_signal_status != 0);
}

void StockadeApp::ReportExitStatus() {
  if (m_exit_reported || ExitCode() == kExitOk || !ReportsItsEnd()) return;
  m_exit_reported = true;
  // A stop signal is a deliberate end, not an error: the line says so, with how far the run got.
  const std::string line =
      m_signal_status != 0
          ? "Stopped by " + m_signal_name + " (exit status " + std::to_string(ExitCode()) + ")" +
                (m_run_counts.empty() ? "" : ": " + m_run_counts) + "."
          : "Error: exit status " + std::to_string(ExitCode()) + ": " + m_exit_reason;
  m_session.WriteLog(line);
  ReportError(line);
}

std::string StockadeApp::UserSetting(const std::string& section, const std::string& key,
                                     const std::string& default_value) {
  platform::host::SettingsStore* store = m_session.Host().Settings;
  if (store == nullptr) return default_value;
  return store->GetSetting(m_session.Process.ProductName, section, key, default_value);
}

void StockadeApp::SplashStatus(const std::string& text) { m_view.SetSplashStatus(text); }

SplashTexts StockadeApp::SplashWindowTexts() const {
  SplashTexts texts;
  texts.ProductName = m_session.Process.ProductName + DmVersionText(m_dm_version, m_dm_patch_level);
  texts.TarnVersion = "Build " + m_session.Process.BuildSerial + "-" + m_session.Process.BuildDate;
  return texts;
}

void StockadeApp::Form_Load() {
  try {
    StartupSteps();
  } catch (const std::exception& error) {
    if (m_program_ended) throw;
    Session& s = m_session;
    Skipping([&] {
      s.WriteLog(kSeparatorLine);
      s.WriteLog("Form_Load:");
      if (const auto* platform_error = dynamic_cast<const platform::PlatformError*>(&error)) {
        s.LogError(*platform_error);
      } else {
        s.LogError(platform::kErrInvalidCall, "Form_Load", error.what());
      }
    });
    StartupFailed(false);
  }
}

void StockadeApp::StartupSteps() {
  ShowStartupBegun();
  ReadVersions();
  AnnounceStartup();
  const std::string program_folder = ReadLogSettings();
  if (!m_switches.UnknownSwitches().empty()) {
    RefuseUnknownSwitches();
    return;
  }
  DeleteLogFileIfAsked();
  m_view.ShowOptions();

  LogStartLine();
  if (!StartDm()) return;
  PlaceLibraries(program_folder);
  RestoreUserSettings();
  ShowCheckParametersNotice();
  ApplyFirstSwitches();
  ActivateMainForm();

  m_switches.ApplyGroup2(m_session.Options);
  m_view.ShowOptions();
  if (m_switches.StartsRun()) StartCommandLineRun();
}

void StockadeApp::ShowStartupBegun() {
  m_view.SetCaption(m_session.Process.AppTitle);
  m_session.Ui().SetMousePointer(MousePointer::Hourglass);
  m_view.SetMainEnabled(false);
  m_session.MonitorHeartbeat();
}

// The build's date and serial, and the DM version and patch level from the registry.
void StockadeApp::ReadVersions() {
  Session& s = m_session;
  ProcessState& process = s.Process;
  process.BuildDate = BuildDateText(kBuildVersion);
  process.BuildSerial = BuildSerialText(kBuildVersion);
  auto registry = [&](const char* value_name) {
    std::string value =
        ReadRegistryValue(s.Host().Registry, kRegistryClient + std::string(value_name)).ToText();
    if (value.empty())
      value = ReadRegistryValue(s.Host().Registry, kRegistryApi + std::string(value_name)).ToText();
    return value;
  };
  m_dm_version = registry("CurrentVersion");
  m_dm_patch_level = registry("PatchLevel");
  process.DMVersion = m_dm_version;
}

// The event log's entry, and the splash in place of the main window.
void StockadeApp::AnnounceStartup() {
  Session& s = m_session;
  if (s.Host().Events != nullptr) {
    s.Host().Events->WriteEntry(kEventLogTitle, std::string(kEventLogTitle) + " started",
                                platform::host::EventType::Information);
  }
  m_view.SetMainVisible(false);
  s.MonitorHeartbeat();

  m_view.ShowSplash(SplashWindowTexts());
  s.MonitorHeartbeat();
  SplashStatus("One moment...");
  s.MonitorHeartbeat();
  SplashStatus("Retrieving some info for application");
  s.MonitorHeartbeat();
}

// Keeps the command line and reads the logging options; returns the program's folder, which
// holds the default log file and the administration program.
std::string StockadeApp::ReadLogSettings() {
  Session& s = m_session;
  s.Process.CommandLine = m_switches.Text();
  s.Process.Switches = m_switches.ForProcess(m_no_display);
  s.Options.LogMethod = NumericValue(UserSetting("General", "LogMethod", "1")) != 0;
  std::string program_folder = s.Host().Sys != nullptr ? s.Host().Sys->ProgramFolder() : "";
  s.Log.LogFileName =
      UserSetting("General", "LogFile", SessionLog::DefaultLogFileName(program_folder));
  m_view.SetLogFileToolTip(s.Log.LogFileName);
  m_log_ready = true;
  return program_folder;
}

void StockadeApp::DeleteLogFileIfAsked() {
  const std::string& log_file = m_session.Log.LogFileName;
  if (m_switches.DeletesLogFile() && FileExists(log_file)) {
    std::error_code ignored;
    std::filesystem::remove(log_file, ignored);
  }
}

// Says which DM it connects to, and logs the start-up's first line.
void StockadeApp::LogStartLine() {
  Session& s = m_session;
  const ProcessState& process = s.Process;
  std::string connecting = "Connecting to rUDEZ " + m_dm_version;
  if (!m_dm_patch_level.empty()) connecting += " patch " + m_dm_patch_level;
  SplashStatus(connecting);
  s.Ui().SetMousePointer(MousePointer::Hourglass);
  s.Ui().Yield();

  const platform::host::DateTime now = s.Clock().LocalNow();
  std::string start_line = process.ProductName + " Build " + process.BuildSerial + " (" +
                           process.BuildDate + ") initiating startup on " + FormatLongDate(now) +
                           " at " + FormatLongTime(now) + " using DM " + m_dm_version;
  if (!m_dm_patch_level.empty()) start_line += " patch " + m_dm_patch_level;
  s.WriteLog(start_line);
  s.WriteLog(kSeparatorLine);
}

// Opens the DM session; false, when it cannot be opened, once the start-up has failed.
bool StockadeApp::StartDm() {
  Session& s = m_session;
  m_errors_before_startup = s.Log.ErrorLineCount();
  if (s.Fusion.StartFusion()) return true;
  std::string text = "Error: Unable to start DM " + m_dm_version;
  if (!m_dm_patch_level.empty()) text += " (patch " + m_dm_patch_level + ")";
  s.ShowStatus(text);
  s.WriteLog(kSeparatorLine);
  // The cause (a library file not found, the server's text) as standard error gives it.
  const std::string cause = StartupCause(text);
  s.ShowMessage(text + " - I will end the program now" + (cause.empty() ? "" : "\r\n\r\n" + cause),
                kMbCritical);
  StartupFailed(true);
  return false;
}

void StockadeApp::PlaceLibraries(const std::string& program_folder) {
  m_view.SetAdminEnabled(FileExists(std::filesystem::path(program_folder) / kAdminProgram));
  SplashStatus("Placing Libraries");
  m_session.MonitorHeartbeat();
  PlaceForm();
  m_session.MonitorHeartbeat();
}

void StockadeApp::RestoreUserSettings() {
  m_settings.RestoreSettings(/*keep_library_ticks=*/m_switches.SelectsLibraries());
  // From here on the ending may save: the window holds the user's options, not its defaults.
  // A run started from the command line stores nothing: the options its switches set are for
  // that run only, and a program that ends after its run, or that nobody sees, has no other
  // options to keep.
  m_session.Services().SaveSettings = [this] {
    if (m_command_line_run || m_switches.EndsAfterRun() || RunsUnattended()) return std::string();
    return m_settings.SaveSettings();
  };
}

// Once per user: the notice that the options are stored differently since an update. A run the
// command line starts waits for no one: the notice goes to the log. An unattended run stores it
// as shown, so that the log has it once and no scheduler's mail ever carries it; a run with a
// window leaves it for the first window a person opens.
void StockadeApp::ShowCheckParametersNotice() {
  Session& s = m_session;
  if (NumericValue(UserSetting("Messages", "Check parameters", "0")) != 0) return;
  const std::string notice =
      "With this update, please check all your parameters and settings, as the method to save "
      "and retrieve them has changed. If you are updating from a version dated after September "
      "14, 2020 you can ignore this message.";
  if (m_switches.StartsRun()) {
    s.WriteLog("Warning: " + notice);
    if (!RunsUnattended()) return;
  } else {
    s.ShowMessage(notice, kMbExclamation);
  }
  Skipping([&] {
    if (s.Host().Settings != nullptr) {
      s.Host().Settings->SaveSetting(s.Process.ProductName, "Messages", "Check parameters", "1");
    }
  });
}

void StockadeApp::ApplyFirstSwitches() {
  SplashStatus("Getting command-line parameters");
  m_session.MonitorHeartbeat();
  m_switches.ApplyGroup1(m_session.Options, m_is_locked);
  m_view.ShowOptions();
}

// The lock state and machine name, then the main window in place of the splash, waiting for the
// user with Go! focused.
void StockadeApp::ActivateMainForm() {
  Session& s = m_session;
  SplashStatus("Checking Lock Status");
  s.Ui().Yield();
  m_view.ApplyLockState(m_is_locked);
  // The server compares LOCKED_BY without regard to case: one spelling for claims, clean-up, log
  // and end line.
  s.Process.MachineName = ToUpper(s.Fusion.GetMachineName());
  SplashStatus("Activating main form");
  s.MonitorHeartbeat();

  m_view.CloseSplash();
  m_view.SetMainVisible(true);
  m_view.SetMainEnabled(true);
  s.MonitorHeartbeat();
  s.Ui().SetStatusText("Waiting for user input");
  s.Ui().SetMousePointer(MousePointer::Default);
  s.MonitorHeartbeat();
  m_view.FocusGoButton();
}

// The run that "/G" asks for, started from the start-up.
void StockadeApp::StartCommandLineRun() {
  // Until the run reports how it went, an end during it (a DM connection that cannot be
  // restored) is an unattended run that did not get its work done.
  if (RunsUnattended()) {
    SetExitStatus(kExitNotRun, "the run ended before it had worked its libraries");
  }
  m_command_line_run = true;
  Button_Go_Click();
  m_command_line_run = false;
  // An unattended run that did not start (nothing ticked, no run wired) ends the program too.
  if (RunsUnattended() && !m_exit_pending && !m_program_ended) {
    SetExitStatus(kExitNotRun, m_unknown_library
                                   ? "a library named with /L= is not in the DM session"
                                   : "no library is ticked");
    ReportExitStatus();
    Form_Unload();
  }
}

void StockadeApp::StartupFailed(bool dm_start_failed) {
  Session& s = m_session;
  Skipping([&] { s.WriteLog(kSeparatorLine); });
  std::string last_status;
  Skipping([&] { last_status = s.Ui().StatusText(); });
  if (last_status.empty()) last_status = "Starting " + s.Process.ProductName;
  const std::string cause = StartupCause(last_status);
  SetExitStatus(kExitNotRun,
                "the start-up failed (" + last_status + ")" + (cause.empty() ? "" : ": " + cause));
  Skipping([&] { ReportExitStatus(); });
  if (!dm_start_failed) {
    Skipping([&] {
      s.ShowMessage(
          s.Process.ProductName + " stopped at point where the program was " + last_status,
          kMbCritical);
    });
  }
  Skipping([&] { m_view.CloseSplash(); });
  EndProgram();
}

// The errors the start-up logged before it gave up tell the cause (the server's or SQLite's
// text, the library); the status line alone says only where it stopped.
std::string StockadeApp::StartupCause(const std::string& last_status) const {
  std::string cause;
  for (const std::string& logged : m_session.Log.ErrorLinesAfter(m_errors_before_startup)) {
    const std::string line = SessionLog::ErrorLineText(logged);
    if (line.empty() || EqualsNoCase("Error: " + line, last_status)) continue;
    cause += (cause.empty() ? "" : "; ") + line;
  }
  return cause;
}

void StockadeApp::RefuseUnknownSwitches() {
  Session& s = m_session;
  std::string reason;
  for (const std::string& text : m_switches.UnknownSwitches()) {
    const std::string line = "Error: unknown switch " + text;
    if (!m_no_display && !m_switches.Unattended()) {
      Skipping([&] { s.ShowMessage(line, kMbCritical); });
    }
    s.WriteLog(line);
    ReportError(line);
    reason += (reason.empty() ? "unknown switch " : ", ") + text;
  }
  SetExitStatus(kExitNotRun, reason);
  m_exit_reported = true;
  Skipping([&] { m_view.CloseSplash(); });
  EndProgram();
}

void StockadeApp::EndProgram() { m_session.Fusion.EndProgram(); }

bool StockadeApp::Form_Unload() {
  Session& s = m_session;
  // A run that was not yet asked to stop is stopped, and the window stays for the user. Work
  // that still finishes (a stopped run's document, a menu command) must not be cut short: the
  // end waits for it.
  const bool stops_run = s.Process.IsBusy || (m_run_active && !s.Process.CancelRequested);
  if (stops_run || m_session.Work.Busy()) {
    s.Process.CancelRequested = true;
    Skipping([&] { s.ShowMessage(kCancelNotice, kMbInformation); });
    s.Process.IsBusy = false;
    if (!stops_run) m_exit_pending = true;
    return true;
  }
  EndProgram();
  return false;
}

void StockadeApp::Button_Exit_Click() { Form_Unload(); }

void StockadeApp::StopOnSignal(int exit_status, const std::string& signal_name) {
  Session& s = m_session;
  m_signal_status = exit_status;
  m_signal_name = signal_name;
  s.Process.StoppedBySignal = true;
  m_exit_reported = false;
  if (!m_log_ready) {
    // Stopped before the start-up knew where its log goes: nothing is open to close or write.
    if (ReportsItsEnd()) ReportError("Stopped by " + signal_name + " while starting.");
    m_program_ended = true;
    if (s.Services().Terminate) s.Services().Terminate();
    return;
  }
  Skipping([&] { s.WriteLog(signal_name + " received: the program ends as after Exit"); });
  if (m_program_ended) return;
  if (m_session.Work.Busy() || s.Process.IsBusy) {
    // The document in hand is finished; the run then lets go of the rest and the program ends
    // when the outermost work ends.
    s.Process.CancelRequested = true;
    s.Process.IsBusy = false;
    m_exit_pending = true;
    return;
  }
  EndProgram();
}

bool StockadeApp::WaitForLockedLibrary(const std::string& library, bool waiting,
                                       bool stop_ends_wait) {
  platform::ui::UiPort& ui = m_session.Ui();
  if (!waiting) {
    if (!m_library_waited_for.empty()) ui.SetStatusText(m_status_before_lock_wait);
    m_library_waited_for.clear();
    return true;
  }
  if (m_library_waited_for.empty()) m_status_before_lock_wait = ui.StatusText();
  m_library_waited_for = library;
  ui.SetStatusText("Waiting for " + library + " (locked by another writer) \u2026");
  // The window repaints and takes its clicks meanwhile; Exit, Esc and a stop signal end the wait.
  ui.Yield();
  if (!m_session.Process.CancelRequested && !m_exit_pending && !m_program_ended) return true;
  // Stopping: the settle of a finished document and the let-go of the claim still wait, as long
  // as the run allows, so that no row is left claimed when the lock ends in time. Anything else
  // (the document's own writes, what the program's end would write) is left undone.
  return !stop_ends_wait && !m_program_ended;
}

void StockadeApp::EndAfterUnattendedRun(const RunOutcome& outcome) {
  m_run_counts = outcome.Started ? RunCountsText(outcome) : "";
  SetExitStatusOfRun(outcome);
  // A person at a terminal is told how the run went, and a scheduler of a run that left rows it
  // could have taken is told why; a scheduler's clean run stays silent, and a run that ends in
  // error says so in its error line, never first that it was complete.
  if (outcome.Started && m_signal_status == 0 &&
      (outcome.LeftRows() || (m_terminal_report && ExitCode() == kExitOk))) {
    ReportError(RunEndLine(outcome));
  }
  Skipping([&] { ReportExitStatus(); });
  if (m_session.Work.Busy()) {
    m_exit_pending = true;
  } else {
    EndProgram();
  }
}

void StockadeApp::RunReturned(const RunOutcome& outcome) {
  if (m_switches.EndsAfterRun()) return;
  if (m_signal_status != 0) {
    if (outcome.Started) m_run_counts = RunCountsText(outcome);
  } else if (RunsUnattended() && (outcome.Started || !outcome.StartFailure.empty())) {
    // A looping run that nobody sees ended by itself (it could not start, or an error ended it):
    // no one can start it again, so the program ends as an unattended run ends.
    EndAfterUnattendedRun(outcome);
  }
}

void StockadeApp::SetExitStatusOfRun(const RunOutcome& outcome) {
  std::string passed_over;
  for (const std::string& name : outcome.PassedOver) {
    passed_over += (passed_over.empty() ? "" : ", ") + name;
  }
  if (!outcome.Started) {
    std::string failure = outcome.StartFailure;
    if (StartsWithNoCase(failure, "Error: ")) failure = failure.substr(7);
    SetExitStatus(kExitNotRun, failure.empty() ? "the run could not start"
                                               : "the run could not start (" + failure + ")");
  } else if (outcome.LibrariesWorked == 0 && !outcome.PassedOver.empty()) {
    SetExitStatus(kExitNotRun,
                  "no ticked library could be worked (passed over: " + passed_over + ")");
  } else {
    // Each line as the log has it, so that whoever reads standard error can mend the walls or
    // see which documents the server refused.
    if (m_switches.EndsAfterRun()) {
      for (const auto* lines : {&outcome.Errors.RefusedWrites, &outcome.LeftQueue,
                                &outcome.Errors.WallErrors, &outcome.Errors.ActivityErrors}) {
        for (const std::string& line : *lines) ReportError(line);
      }
    }
    const std::vector<std::string> reasons = FailureReasons(outcome, passed_over);
    std::string reason;
    for (const std::string& part : reasons) reason += (reason.empty() ? "" : "; ") + part;
    SetExitStatus(reasons.empty() ? kExitOk : kExitDocumentsFailed, reason);
  }
}

void StockadeApp::Button_Go_Click() {
  if (m_run_active || !m_start_run) return;
  WorkScope work(*this);
  {
    const FlagScope run_active(m_run_active);
    m_start_run();
  }
  // An Exit as the run was returning found nothing left to stop: no later command's wait for a
  // locked library may take it for a stop.
  m_session.Process.CancelRequested = false;
}

void StockadeApp::ButtonLock_Click() {
  m_is_locked = !m_is_locked;
  m_view.ApplyLockState(m_is_locked);
}

void StockadeApp::PlaceForm() {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  const std::string saved_status = ui.StatusText();
  ui.SetMousePointer(MousePointer::Hourglass);
  ui.SetStatusText("Setting Libraries");
  s.MonitorHeartbeat();
  try {
    const bool by_command_line = m_switches.SelectsLibraries();
    s.LibBox.Clear();
    s.Window.MNLibList.clear();
    const std::int32_t count = s.Dm.LibsObject ? s.Dm.LibsObject->Count() : 0;
    for (std::int32_t k = 1; k <= count; ++k) {
      auto library = s.Dm.LibsObject->Item(k);
      const std::string name = library ? library->Name() : std::string();
      s.Window.MNLibList.push_back({name, false});
      const std::string entry = ToUpper(name);
      bool ticked = false;
      if (by_command_line) {
        ticked = m_switches.SelectsLibrary(entry);
      } else {
        ticked = NumericValue(m_table.GetTarnSetting(s.Process.ProductName, "General",
                                                     "Library " + entry, 2, "-1")) != 0;
      }
      s.LibBox.Add(entry, ticked);
    }
    if (by_command_line) {
      // A mistyped name must not pass for a run that secured nothing, nor leave every library
      // stored as unticked for the runs after it.
      for (const std::string& name : m_switches.SelectedLibraryNames()) {
        if (s.LibBox.IndexOf(name) >= 0) continue;
        const std::string line = "Error: no library named " + name + " in the DM session (/L=)";
        s.WriteLog(line);
        if (RunsUnattended()) ReportError(line);
        m_unknown_library = true;
      }
      if (m_unknown_library) {
        s.LibBox.SetAllTicked(false);
        m_settings.KeepStoredLibraryTicks();
      }
    }
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
  }
  const std::string current = ToUpper(s.CurrentLibraryName());
  for (auto& item : s.Window.MNLibList) item.Checked = ToUpper(item.Caption) == current;
  s.Window.Changed();
  ui.SetStatusText(saved_status);
  ui.SetMousePointer(MousePointer::Default);
  s.MonitorHeartbeat();
}

void StockadeApp::MNLibList_Click(int index) {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  if (index < 0 || static_cast<std::size_t>(index) >= s.Window.MNLibList.size()) return;
  if (m_run_active) {
    // A switch now would send the run's next statements to another library.
    ui.SetStatusText("Cannot switch library while securing is running");
    return;
  }
  WorkScope work(*this);
  const std::string caption = s.Window.MNLibList[static_cast<std::size_t>(index)].Caption;
  const std::string saved_status = ui.StatusText();
  ui.SetMousePointer(MousePointer::Hourglass);
  ui.Yield();
  s.ConnectLibrary(caption);
  ui.SetStatusText(saved_status);
  ui.SetMousePointer(MousePointer::Default);
  ui.Yield();
}

void StockadeApp::MNFileSaveConfig_Click() {
  Session& s = m_session;
  WorkScope work(*this);
  s.Ui().SetMousePointer(MousePointer::Hourglass);
  const std::string saved_status = s.Ui().StatusText();
  const std::string not_saved = m_settings.SaveSettings();
  if (not_saved.empty()) {
    s.ShowMessage("Settings saved", kMbInformation);
  } else {
    s.ShowMessage(not_saved, kMbExclamation);
  }
  s.Ui().SetMousePointer(MousePointer::Default);
  s.Ui().SetStatusText(saved_status);
}

void StockadeApp::MNFileRestoreConfig_Click() {
  Session& s = m_session;
  WorkScope work(*this);
  s.Ui().SetMousePointer(MousePointer::Hourglass);
  const std::string saved_status = s.Ui().StatusText();
  m_settings.RestoreSettings();
  // The restored lock flag is shown at once, so that the window agrees with it.
  m_view.ApplyLockState(m_is_locked);
  s.ShowMessage("Settings restored", kMbInformation);
  s.Ui().SetMousePointer(MousePointer::Default);
  s.Ui().SetStatusText(saved_status);
}

void StockadeApp::MNStockadeHelp_Click() {
  Session& s = m_session;
  s.Ui().SetMousePointer(MousePointer::Hourglass);
  s.MonitorHeartbeat();
  SplashTexts texts = SplashWindowTexts();
  texts.Status = "\r\nPress any key to continue";
  s.Ui().SetMousePointer(MousePointer::Default);
  s.MonitorHeartbeat();
  m_view.ShowAbout(texts);
}

std::string StockadeApp::CurrentLogFile() const {
  const std::string& written = m_session.Log.CurrentLogFile();
  return written.empty() ? m_viewed_log_file : written;
}

void StockadeApp::MNStockadeViewLog_Click() {
  Session& s = m_session;
  // Before any line was written the configured file itself stands as the current log file, for
  // this view and for a purge that follows it.
  if (CurrentLogFile().empty()) m_viewed_log_file = s.Log.LogFileName;
  s.Messages.ViewLogFile(CurrentLogFile());
}

void StockadeApp::MNStockadePurgeLog_Click() {
  const std::string file = CurrentLogFile();
  if (!file.empty() && FileExists(file)) m_session.Messages.PurgeLogFile(file);
}

void StockadeApp::MNStockadeAdmin_Click() {
  Session& s = m_session;
  platform::host::System* system = s.Host().Sys;
  if (system == nullptr) return;
  const std::filesystem::path folder = system->ProgramFolder();
  const std::filesystem::path beside = folder / kAdminProgram;
  const std::filesystem::path below = folder / kAdminFolder / "Stockade_Admin.exe";
  Skipping([&] {
    if (FileExists(beside)) {
      system->StartProgram(beside.string(), {"/nosplash"});
    } else if (FileExists(below)) {
      system->StartProgram(below.string(), {"/nosplash"});
    } else {
      s.ShowMessage("Unable to locate " + (folder / "Stockade_Admin.exe").string(), kMbExclamation);
    }
  });
}

void StockadeApp::ButtonLogDir_Click() {
  Session& s = m_session;
  try {
    const std::string stored = UserSetting("General", "LogFile", "");
    platform::ui::FileDialogRequest request;
    request.Title = "Select location for log file:";
    request.InitialPath = stored.empty() ? s.Log.LogFileName : stored;
    request.Filter = "Log files (*.log)";
    request.DefaultExtension = "LOG";
    request.Save = true;
    const auto chosen = s.Ui().ChooseFile(request);
    if (!chosen || chosen->empty()) return;
    if (s.Host().Settings != nullptr) {
      s.Host().Settings->SaveSetting(s.Process.ProductName, "General", "LogFile", *chosen);
    }
    s.Log.LogFileName = *chosen;
    m_view.SetLogFileToolTip(*chosen);
  } catch (const platform::PlatformError&) {
    // A failure ends the command with nothing changed and nothing shown.
  }
}

}  // namespace stockade
