#include <cmath>
#include <cstdint>

#include "engine/securing_engine.h"
#include "platform/error.h"
#include "run/queue_driver.h"
#include "run/run_statements.h"
#include "session/command_guard.h"
#include "session/existence_queries.h"
#include "session/session.h"
#include "session/session_log.h"
#include "session/skipping.h"
#include "session/sql_gateway.h"
#include "session/text_util.h"
#include "session/whole_value.h"

namespace stockade {

namespace {

using platform::ui::MousePointer;
using platform::ui::RunLabel;
using platform::ui::StatusColour;

// The per-user flag that tells a run is in progress, under the short product name.
constexpr const char* kRunningApp = "Stockade";

// Daytime for the clean-up decision: the hours from 9 to 17 of the local clock.
bool IsDaytime(const platform::host::DateTime& now) { return now.Hour >= 9 && now.Hour <= 17; }

std::string DateMmmDYyyy(const platform::host::DateTime& t) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int month = t.Month >= 1 && t.Month <= 12 ? t.Month : 1;
  return std::string(kMonths[month - 1]) + " " + std::to_string(t.Day) + ", " +
         std::to_string(t.Year);
}

}  // namespace

QueueDriver::QueueDriver(Session& session, SecuringEngine& engine)
    : m_session(session), m_engine(engine), m_cleanup(session), m_pause(session) {}

bool QueueDriver::Cancelled() const { return m_session.Process.CancelRequested; }

RunOutcome QueueDriver::Outcome() const {
  RunOutcome outcome = m_run.Outcome;
  outcome.MachineName = m_session.Process.MachineName;
  return outcome;
}

void QueueDriver::Separator() { m_session.WriteLog(kSeparatorLine); }

std::string QueueDriver::Now12() const { return FormatTimeAmPm(m_session.Clock().LocalNow()); }

void QueueDriver::RestoreLogMethod() { m_session.Options.LogMethod = m_run.SavedLogMethod; }

void QueueDriver::Untick(const std::string& name) {
  const int index = m_session.LibBox.IndexOf(name);
  if (index >= 0) m_session.LibBox.SetTicked(static_cast<std::size_t>(index), false);
}

void QueueDriver::Button_Go_Click() {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  if (s.LibBox.TickedNames().empty()) {
    s.ShowMessage("No libraries selected - cannot continue", platform::ui::kMbInformation);
    return;
  }

  m_run = RunState{};
  m_profile_query.clear();
  m_run.SavedBatchSize = s.Options.BatchSize;
  m_run.SavedLoop = s.Options.Loop;
  m_run.SavedDisplayErrors = s.Options.DisplayErrors;
  m_run.SavedLogMethod = s.Options.LogMethod;
  m_run.SavedStatus = ui.StatusText();
  m_run.StartingLibrary = s.CurrentLibraryName();

  // A run-time error ends the run, not the program: it is logged, kept in the run's outcome (an
  // unattended run ends in error), and the run ends as every run does.
  m_run.Outcome.StoppedOnError = RunGuarded(&s, "Button_Go_Click", ErrorBox::None, [&] {
    ui.SetMousePointer(MousePointer::Hourglass);
    s.MonitorHeartbeat();
    // Go is greyed before the first statement, which may wait for another writer's lock; an
    // Exit during that wait cancels this run, so the flag is cleared before it.
    s.Process.CancelRequested = false;
    ui.SetGoButtonEnabled(false);
    SaveOptions();

    if (s.Process.Switches.EndsAfterRun) {
      s.Options.BatchSize = "0";
      s.Options.Loop = false;
      s.Options.DisplayErrors = false;
    }
    s.MonitorHeartbeat();
    ui.SetStatusColour(StatusColour::DarkRed);
    s.Process.IsBusy = true;

    if (s.Options.LockComputer && (s.Process.Switches.StartsRun || s.Options.Loop) &&
        s.Host().Sys != nullptr) {
      s.Host().Sys->LockWorkStation();
    }

    for (;;) {
      if (StartPass()) {
        m_run.Outcome.Started = true;
        Walk();
      }
      if (!EndOfPass()) break;
    }
  });
  EndOfRun();
}

void QueueDriver::SaveOptions() {
  Session& s = m_session;
  if (!s.Services().SaveSettings) return;
  // The run goes on with the window's options; that the library did not take them stays in the
  // status line, and comes back there when the run is over.
  const std::string not_saved = s.Services().SaveSettings();
  if (!not_saved.empty()) s.Ui().SetStatusText(m_run.SavedStatus = not_saved);
}

bool QueueDriver::StartPass() {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  auto fail = [&](const std::string& text) {
    m_run.Outcome.StartFailure = text;
    s.WriteLog(text);
    Separator();
    s.ShowMessage(text, platform::ui::kMbCritical);
    return false;
  };

  if (!s.Process.Switches.NoCheck && !s.Fusion.CheckFusion("Button_Go")) {
    return fail("Error: Fusion connection is no longer available!");
  }
  CheckForPause();
  ui.ShowRunningNotice(s.Process.ProductName + " is running");
  if (!s.ConnectLibrary(m_run.StartingLibrary)) {
    return fail("Error: Unable to connect to Library " + m_run.StartingLibrary);
  }
  s.Host().Settings->SaveSetting(kRunningApp, "General", "IsRunning", "-1");
  s.MonitorHeartbeat();
  s.ListResults.Clear();

  if (s.Process.MachineName.empty()) {
    s.Process.MachineName = s.Fusion.GetMachineName();
    if (s.Process.MachineName.empty() && s.Dm.LibObject) {
      s.Process.MachineName = s.Dm.LibObject->UserName();
    }
    // The server compares LOCKED_BY without regard to case: "ws1" and "WS1" are one workstation,
    // spelt one way in claims, clean-up, log and end line.
    s.Process.MachineName = ToUpper(s.Process.MachineName);
  }
  // The server ignores trailing blanks when it compares LOCKED_BY, and an empty one is a claim
  // nobody holds: such a name would share its claims with other workstations.
  const std::string& machine = s.Process.MachineName;
  if (machine.empty() || Trim(machine) != machine) {
    return fail("Error: the computer name \"" + machine +
                "\" is empty or begins or ends with a blank; set COMPUTERNAME to a name "
                "without leading or trailing blanks");
  }
  return true;
}

void QueueDriver::Walk() {
  Session& s = m_session;
  m_run.Taken.clear();
  // Entries are taken by position as the list stands when the walk reaches them.
  for (std::size_t i = 0; i < s.LibBox.Count(); ++i) {
    CheckForPause();
    if (Cancelled()) return;
    const LibraryListModel::Entry entry = s.LibBox.At(i);
    if (entry.Ticked) VisitLibrary(entry.Name);
    s.Ui().SetLibraryBold(entry.Name, false);
    s.MonitorHeartbeat();
    if (Cancelled()) return;
  }
}

void QueueDriver::PassOver(const std::string& name, const std::string& reason) {
  m_session.WriteLog("Error: library " + name + " passed over: " + reason);
  Separator();
  --m_run.Outcome.LibrariesWorked;
  // A lock held past the server's timeout is said plainly; any other refusal in its own words.
  NamePassedOver(name, SqlGateway::IsLockTimeout(reason) ? "locked by another writer" : reason);
}

void QueueDriver::NamePassedOver(const std::string& name, const std::string& reason) {
  const std::string named = name + " (" + reason + ")";
  m_session.Ui().SetStatusText("Passed over " + named);
  m_run.Outcome.PassedOver.push_back(named);
}

bool QueueDriver::LibraryUsable(const std::string& name) {
  Session& s = m_session;
  // The library is unticked, so the log line alone would leave the user guessing why.
  auto refuse = [&](const std::string& line, const std::string& reason) {
    s.WriteLog(line);
    Separator();
    Untick(name);
    NamePassedOver(name, reason + "; unticked");
    return false;
  };
  const std::size_t errors_before = s.Log.ErrorLineCount();
  if (!s.ConnectLibrary(name)) {
    // The server's own words (a file that is no database, one not found) say why.
    std::string reason = "cannot connect";
    for (const std::string& said : s.Log.ErrorLinesAfter(errors_before)) {
      const std::string text = SessionLog::ErrorLineText(said);
      if (!text.empty() && reason.find(text) == std::string::npos) reason += ": " + text;
    }
    return refuse("Error: Unable to connect to library " + name + " at " + Now12(), reason);
  }
  if (!s.Library.StockadeInstalled) {
    return refuse(
        "Warning: Stockade does not appear to be installed in library " + name + " at " + Now12(),
        "the system is not set up in it");
  }
  if (s.Library.PrimaryGroupUnivAccess < 255) {
    return refuse(
        "Error: You do not have the correct ACCESSRIGHTS to library " + name + " at " + Now12(),
        "no rights: your primary group lacks UNIV_ACCESS 255");
  }
  bool profile_level_security = false;
  try {
    if (s.Dm.LibObject) {
      if (auto parameters = s.Dm.LibObject->Parameters()) {
        if (auto parameter = parameters->Item(std::string("DOCSParms.ProfileLevelSecurity"))) {
          const std::string value = Trim(parameter->Value().ToText());
          profile_level_security = EqualsNoCase(value, "True") || value == "-1";
        }
      }
    }
  } catch (const platform::PlatformError&) {
    // The DM raises an error for a parameter the library does not have: it is not set.
  }
  if (!profile_level_security) {
    return refuse(
        "Error: Profile Level Security must be set in order to use Stockade in library " + name,
        "profile-level security is not set");
  }
  return true;
}

void QueueDriver::VisitLibrary(const std::string& name) {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  if (!LibraryUsable(name)) return;
  ++m_run.Outcome.LibrariesWorked;

  LogOverrideColumns();
  if (!s.Options.LogMethod || s.ListResults.Count() > 32) s.ListResults.Clear();
  if (NothingToSecure()) return;
  if (!QueueHoldsRows(name)) return;

  ui.SetRunLabel(RunLabel::Total, "");
  ui.SetRunLabel(RunLabel::Errors, "");
  m_run.QueueRowsFound = true;
  if (!MarkFirstVisit(name)) return;

  s.MonitorHeartbeat();
  if (Cancelled()) return;
  RestoreLogMethod();

  if (!s.Library.PSLinkMode && !LoadWallCache(name)) return;

  ui.SetRunLabel(RunLabel::Total, "");
  ui.SetRunLabel(RunLabel::Errors, "");
  ui.SetRunLabel(RunLabel::ErrorText, "Errors");
  s.MonitorHeartbeat();
  if (Cancelled()) return;
  RestoreLogMethod();

  ClaimAndSecure(name);
}

void QueueDriver::LogOverrideColumns() {
  const CurrentLibraryState& lib = m_session.Library;
  // An override column is set unless both values are empty or both read "***NONE***".
  const bool both_empty = lib.BypassColumn.empty() && lib.IncludeColumn.empty();
  const bool any_named =
      lib.BypassColumn != kNoOverrideColumn || lib.IncludeColumn != kNoOverrideColumn;
  if (!both_empty && any_named) {
    m_session.WriteLog("Bypass column is '" + lib.BypassColumn + "' and Include column is '" +
                       lib.IncludeColumn + "'");
    Separator();
  }
}

bool QueueDriver::NothingToSecure() {
  Session& s = m_session;
  const CurrentLibraryState& lib = s.Library;
  return !lib.PSLinkMode && s.Queries.CountLinkRows() == 0 && lib.ClassificationColumns.empty() &&
         !s.Options.HideDeletedDocs;
}

bool QueueDriver::QueueHoldsRows(const std::string& name) {
  Session& s = m_session;
  if (Cancelled()) return false;
  std::int32_t queue_rows = s.Queries.CountQueueRows();
  if (queue_rows == 0) return false;
  DecideCleanup(name, queue_rows);
  queue_rows = s.Queries.CountQueueRows();
  return queue_rows != 0;
}

bool QueueDriver::MarkFirstVisit(const std::string& name) {
  Session& s = m_session;
  const std::string key = ToUpper(name);
  if (m_run.Visited.contains(key)) return true;
  s.Ui().SetLibraryBold(name, true);
  s.MonitorHeartbeat();
  if (s.Queries.CountQueueRows(0) == 0) return false;
  s.MonitorHeartbeat();
  if (Cancelled()) return false;
  m_run.Visited.insert(key);
  return true;
}

void QueueDriver::ClaimAndSecure(const std::string& name) {
  Session& s = m_session;
  m_run.LockRefusalsLeft = kLockRefusalsWhileLettingGo;
  m_lock_wait.Forget();
  const std::optional<std::int32_t> claimed = ClaimBatch(name);
  if (!claimed || *claimed == 0) return;
  // Claimed rows are never left behind by a cancel: no other workstation would take them up.
  if (Cancelled()) return ReleaseBatch(name);
  const std::vector<BatchEntry> batch = ReadBack(name);
  if (batch.empty() || Cancelled()) return ReleaseBatch(name);
  NoteTaken(name, batch);
  s.ShowStatus("Processing " + FormatWhole(static_cast<std::int64_t>(batch.size())) +
               " NEEDS_SECURING Row(s) for " + name);
  Separator();
  if (SecureBatch(name, batch) == BatchEnd::Abandoned) {
    m_run.MayHoldRows = true;
    return;
  }
  ReleaseBatch(name);
}

void QueueDriver::DecideCleanup(const std::string& name, std::int32_t queue_rows) {
  Session& s = m_session;
  m_cleanup.CleanupBatchSize = CleanupBatchSizeFor(s.Options.BatchSize);
  const double slice = m_cleanup.CleanupBatchSize;
  std::int32_t& passes = s.Process.LibraryPassCount[ToUpper(name)];
  ++passes;
  if (passes == 1) {
    Cleanup(name);
    ++passes;
    return;
  }
  const bool daytime = IsDaytime(s.Clock().LocalNow());
  if (queue_rows >= 0.8 * slice && !(daytime && queue_rows < 2.5 * slice)) {
    Cleanup(name);
    ++passes;
  }
}

bool QueueDriver::LoadWallCache(const std::string& name) {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  s.ShowStatus("Retrieving Stockade_Link rows from library " + name);
  Separator();

  std::int32_t row_count = 0;
  std::vector<WallLinkRow> rows = ReadWallRows(row_count);

  m_engine.ClearLinkRows(rows.size());
  if (row_count == 0) {
    return s.Options.HideDeletedDocs || !s.Library.ClassificationColumns.empty();
  }

  s.ShowStatus("Reading " + FormatWhole(row_count) + " Stockade_Link rows");
  Separator();
  ui.SetRunLabel(RunLabel::Total, FormatWhole(row_count));
  ui.SetRunLabel(RunLabel::ErrorText, "Read");
  for (WallLinkRow& row : rows) {
    const std::size_t loaded = m_engine.AddLinkRow(std::move(row));
    if (loaded % 200 == 0) {
      ui.SetRunLabel(RunLabel::Errors, FormatWhole(static_cast<std::int64_t>(loaded)));
      s.MonitorHeartbeat();
      // A menu command run in the yield may have left another library current. Without its
      // own library current the visit cannot go on: the claim would work another library.
      if (!EqualsNoCase(Trim(s.CurrentLibraryName()), Trim(name)) && !s.ConnectLibrary(name)) {
        return false;
      }
    }
    if (Cancelled()) break;
  }
  return true;
}

std::vector<WallLinkRow> QueueDriver::ReadWallRows(std::int32_t& row_count) {
  Session& s = m_session;
  const std::string statement = WallLoadStatement(s.Library.LinkColumnsPresent);
  // The rows are copied out first: the yields that follow may run a menu command that uses the
  // passthrough object. Error 3 is answered by running the statement once more.
  QueryRows copied = [&] {
    {
      const SqlResult first = s.Sql.Run(statement);
      if (first.ErrorCode() != 3) return first.CopyRows();
    }
    return s.Sql.Run(statement).CopyRows();
  }();

  // The rows are THING, TABLE_NAME and, when the link columns are there, LINK_THING,
  // LINK_TABLE_NAME.
  const bool link_columns = copied.Columns.size() == 4;
  row_count = static_cast<std::int32_t>(copied.size());
  std::vector<WallLinkRow> rows;
  rows.reserve(copied.size());
  for (std::vector<std::string>& values : copied) {
    const std::int64_t thing = IdValue(values[0]).value_or(0);
    if (thing == 0) continue;
    WallLinkRow row;
    row.THING = FormatWhole(thing);
    row.TABLE_NAME = std::move(values[1]);
    row.LINK_THING = link_columns ? FormatWhole(IdValue(values[2]).value_or(0)) : "0";
    row.LINK_TABLE_NAME = link_columns ? std::move(values[3]) : "";
    rows.push_back(std::move(row));
  }
  return rows;
}

bool QueueDriver::EndOfPass() {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  RestoreLogMethod();
  s.Host().Settings->SaveSetting(kRunningApp, "General", "IsRunning", "0");
  s.MonitorHeartbeat();
  if (Cancelled()) {
    m_run.Outcome.Cancelled = true;
    // A stop signal has logged its own line: nobody pressed Exit or Esc.
    if (!s.Process.StoppedBySignal) {
      s.WriteLog("The Exit button or escape key was pressed");
      Separator();
    }
    return false;
  }
  if (!s.Options.Loop) return false;

  if (!(NumericValue(s.Options.Loop_Delay) > 0)) s.Options.Loop_Delay = "1";
  // Counted as a double: a delay beyond any whole-number type still counts down without
  // overflowing.
  double seconds = std::floor(NumericValue(s.Options.Loop_Delay));
  while (seconds > 0) {
    const std::string text = "Waiting " + FormatWhole(seconds) + " second(s) before starting";
    ui.SetStatusText(text);
    s.MonitorHeartbeat();
    ui.SetRunningNoticeText(text);
    if (Cancelled()) {
      if (!s.Process.StoppedBySignal) {
        s.WriteLog(
            "The Exit button or escape key was pressed during the loop delay cycle when timer "
            "was at " +
            FormatWhole(seconds) + " aecond(s)");
        Separator();
      }
      m_run.Outcome.Cancelled = true;
      return false;
    }
    s.Clock().Sleep(1000);
    seconds -= 1;
  }
  ui.SetRunningNoticeText(s.Process.ProductName + " is running");
  return true;
}

void QueueDriver::EndOfRun() {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  Skipping([&] { ui.HideRunningNotice(); });
  Skipping([&] {
    if (m_run.Outcome.DocumentsSecured != 0 || m_run.Outcome.DocumentsFailed != 0) {
      const platform::host::DateTime now = s.Clock().LocalNow();
      s.ShowStatus("Finished Processing at " + FormatTimeAmPm(now) + " on " + DateMmmDYyyy(now));
      Separator();
    }
  });
  Skipping([&] { s.Host().Settings->SaveSetting(kRunningApp, "General", "IsRunning", "0"); });
  // A run whose error handler ended it after Exit or Esc was stopped all the same.
  if (Cancelled()) m_run.Outcome.Cancelled = true;
  if (m_run.Outcome.Cancelled || m_run.QueueRowsFound || m_run.MayHoldRows) {
    Skipping([&] { CountQueueLeft(); });
  }
  Skipping([&] {
    if (!s.ConnectLibrary(m_run.StartingLibrary)) {
      s.WriteLog("Error: unable to connect to library " + m_run.StartingLibrary);
    }
  });
  const bool ends_program = s.Process.Switches.EndsAfterRun;
  Skipping([&] { Summarise(ends_program); });
  Skipping([&] { ui.SetPauseTimeBoxesEnabled(true); });
  Skipping([&] { ui.SetStatusColour(StatusColour::DarkBlue); });
  s.Process.CancelRequested = false;
  s.Process.IsBusy = false;
  Skipping([&] { ui.SetGoButtonEnabled(true); });
  Skipping([&] { ui.SetStatusText(m_run.SavedStatus); });
  Skipping([&] { ShowRunEnd(); });
  Skipping([&] { ui.SetMousePointer(MousePointer::Default); });
  s.Options.BatchSize = m_run.SavedBatchSize;
  s.Options.Loop = m_run.SavedLoop;
  s.Options.DisplayErrors = m_run.SavedDisplayErrors;
  if (ends_program) {
    if (CloseMainWindow) {
      CloseMainWindow();
    } else if (s.Services().Terminate) {
      s.Services().Terminate();
    }
  }
}

}  // namespace stockade
