/*
 * Opens the document management session, checks it again before later work, and takes it down when
 * the program ends. Start-up fills the shared objects in s.Dm in stages, each relying on the one
 * before: application, security token, libraries, library connection. CheckFusion tests those same
 * objects for a named caller, re-creates some of them, and ends the program when one stays
 * unusable. EndProgram releases them all and runs its steps only once.
 */
#include "session/dm_session.h"

#include <exception>
#include <optional>

#include "platform/error.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

namespace {

using platform::ui::kMbCritical;
using platform::ui::kMbExclamation;
using platform::ui::MousePointer;

const std::string& kSep = kSeparatorLine;

// Runs one DM call whose failure is skipped; nothing when it failed.
template <typename F>
auto Attempt(F&& call) -> std::optional<decltype(call())> {
  try {
    return call();
  } catch (const platform::PlatformError&) {
    // Only a PlatformError counts as a failed call; any other exception passes on to the caller.
    return std::nullopt;
  }
}

// Makes a failed call and a call that returned no object look the same, so callers need just one
// null check.
template <typename T>
std::shared_ptr<T> ObjectOrNothing(std::optional<std::shared_ptr<T>> object) {
  return object ? *object : nullptr;
}

}  // namespace

// Builds the date from fixed English names, with the weekday counted from 1 for Sunday. Weekday 6,
// month 1, day 5 of 2024 gives "Friday, January 5, 2024".
std::string FormatLongDate(const platform::host::DateTime& t) {
  static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  const int weekday = t.Weekday();
  const int month = t.Month;
  // Both values index the name tables after 1 is taken off, so one out of range gives an empty
  // text instead of a read outside the table.
  if (weekday < 1 || weekday > 7 || month < 1 || month > 12) return {};
  return std::string(kDays[weekday - 1]) + ", " + kMonths[month - 1] + " " + std::to_string(t.Day) +
         ", " + std::to_string(t.Year);
}

std::string FormatLongTime(const platform::host::DateTime& t) {
  // Hours 0 and 12 both leave remainder 0 and are shown as 12; hour 15 becomes 3. AM or PM is
  // taken from the 24-hour value.
  const int hour12 = t.Hour % 12 == 0 ? 12 : t.Hour % 12;
  return std::to_string(hour12) + ":" + FormatTwoDigits(t.Minute) + ":" +
         FormatTwoDigits(t.Second) + (t.Hour < 12 ? " AM" : " PM");
}

// Runs the start-up stages and puts the pointer and status text back as they were, whether the
// start succeeded or not.
bool DmSession::StartFusion() {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  int step = 0;

  const MousePointer saved_pointer = ui.GetMousePointer();
  const std::string saved_status = ui.StatusText();
  s.WriteLog(kSep);

  const bool result = OpenFusion(step);

  if (!result) {
    std::string text = s.Process.ProductName + " NOT started in StartFusion function";
    // The step stays 0 until TakeCurrentLibrary reaches the current library, so a failure in an
    // earlier stage is reported without a step number.
    if (step != 0) text += " - stopped at step " + FormatWhole(step);
    s.ShowStatus(text);
    s.WriteLog(kSep);
  }
  s.WriteLog(kSep);
  ui.SetMousePointer(saved_pointer);
  ui.SetStatusText(saved_status);
  ui.Yield();
  return result;
}

// Until the libraries are taken, a failing call is skipped and the checks that follow it decide.
bool DmSession::OpenFusion(int& step) {
  // The browser's outcome does not decide the start: without one a box is shown and the stages
  // below still run.
  StartBrowser();
  return CreateApplication() && TakeSecurityToken() && TakeCurrentLibrary(step);
}

void DmSession::StartBrowser() {
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  s.ShowStatus("Starting DM Browser Object");
  auto browser = ObjectOrNothing(Attempt([&] { return s.DmFactory().CreateVmBrowser(); }));
  // A login session that already exists is kept. It stays in s.Dm after the browser object goes
  // out of scope, because EndProgram logs off through it.
  if (!dm.DMLogin) {
    dm.DMLogin = ObjectOrNothing(Attempt([&] { return s.DmFactory().CreateLoginSession(); }));
  }
  if (browser) Skipping([&] { browser->Start(dm.DMLogin.get(), nullptr); });
  s.WriteLog(kSep);
  if (!browser) s.ShowMessage("Unable to start VMBrowser", kMbCritical);
}

bool DmSession::CreateApplication() {
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  // The old application is let go before the new one is asked for, not when the new one replaces
  // it.
  dm.FusionApp.reset();
  s.ShowStatus("Creating Fusion Application Object");
  dm.FusionApp = ObjectOrNothing(
      Attempt([&] { return s.DmFactory().CreateApplication(platform::dm::kApplicationProgId); }));
  s.WriteLog(kSep);
  if (!dm.FusionApp) {
    FailStart("Error: Unable to set FUSION object - cannot start " + s.Process.ProductName);
    return false;
  }
  return true;
}

bool DmSession::TakeSecurityToken() {
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  // A failed logon is not examined here; the security token read below decides whether the stage
  // succeeded.
  Skipping([&] { dm.FusionApp->LogOn(s.Process.MainWindowHandle); });
  s.Ui().SetMousePointer(MousePointer::Hourglass);
  // The name only serves the status line, so a failed call or a missing library simply leaves it
  // empty.
  const std::string dm_current = Attempt([&] {
                                   auto library = dm.FusionApp->CurrentLibrary();
                                   return library ? library->Name() : std::string();
                                 }).value_or("");
  s.ShowStatus("Logging on to DM Session library " + dm_current);

  dm.FusionDST = Attempt([&] { return dm.FusionApp->SecurityToken(); }).value_or("");
  s.WriteLog(kSep);
  if (dm.FusionDST.empty()) {
    FailStart("Error: Unable to set Fusion Security Token - cannot start " + s.Process.ProductName);
    // Drops the application that gave no token, so that a later CheckFusion finds none instead of
    // one without a logon.
    dm.FusionApp.reset();
    return false;
  }
  return true;
}

// Unlike the earlier stages, this one does not skip failures: the first PlatformError is logged
// and ends it, and `step` tells StartFusion how far it came.
bool DmSession::TakeCurrentLibrary(int& step) {
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  platform::ui::UiPort& ui = s.Ui();
  const std::string& product = s.Process.ProductName;
  try {
    ui.SetMousePointer(MousePointer::Hourglass);
    s.ShowStatus("Setting Fusion Libraries Object");
    dm.LibsObject = dm.FusionApp->Libraries();
    s.WriteLog(kSep);
    if (!dm.LibsObject) {
      FailStart("Error: Unable to set Libs object - cannot start " + product);
      return false;
    }
    ui.SetMousePointer(MousePointer::Hourglass);
    s.ShowStatus("Identifying CurrentLibrary Object");
    // Set before the calls it covers, so a failure in them carries this number: 8 while finding
    // the current library, 9 while connecting to it, 10 once connected.
    step = 8;
    auto current = dm.FusionApp->CurrentLibrary();
    if (!current) {
      FailStart("Error: Unable to identify CurrentLibrary object - cannot start " + product);
      return false;
    }
    s.WriteLog(kSep);
    ui.SetMousePointer(MousePointer::Hourglass);
    const std::string name = current->Name();
    s.ShowStatus("Connecting to library " + name);
    s.WriteLog(kSep);
    step = 9;
    if (!s.ConnectLibrary(name)) return false;
    s.Process.LibraryPassCount.clear();
    step = 10;
    s.ShowStatus(product + " started with connection to " + name);
    s.WriteLog(kSep);
    return true;
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
    return false;
  }
}

void DmSession::FailStart(const std::string& text) {
  m_session.WriteLog(text);
  m_session.ShowMessage(text, kMbCritical);
}

// What is repaired depends on the caller's tag, compared without regard to case: the application
// is re-created only for "ConnectLibrary" and the SQL object only for "RunSQL". The order matters,
// since the libraries and the SQL object are both obtained with the application's help.
bool DmSession::CheckFusion(const std::string& caller_tag) {
  DmObjects& dm = m_session.Dm;
  if (EqualsNoCase(caller_tag, "ConnectLibrary") && !dm.FusionApp &&
      !RecreateApplication(caller_tag)) {
    return false;
  }
  if (!CheckApplication(caller_tag) || !CheckLibraries(caller_tag)) return false;
  if (EqualsNoCase(caller_tag, "RunSQL") && !dm.pSQL && !RecreatePassthrough(caller_tag)) {
    return false;
  }
  return true;
}

bool DmSession::RecreateApplication(const std::string& caller_tag) {
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  s.ShowStatus("CheckFusion is Re-Creating Fusion Application Object");
  dm.FusionApp = ObjectOrNothing(
      Attempt([&] { return s.DmFactory().CreateApplication(platform::dm::kApplicationProgId); }));
  s.WriteLog(kSep);
  if (!dm.FusionApp) {
    const std::string text = "Error: Unable to set FUSION object for " + caller_tag;
    s.WriteLog(text);
    s.ShowMessage(text, kMbCritical);
    FatalEnd(caller_tag);
    return false;
  }
  Skipping([&] { dm.FusionApp->LogOn(s.Process.MainWindowHandle); });
  s.ShowStatus("Logging in to the DM Server for " + caller_tag);
  // The token is not judged here; CheckApplication, which CheckFusion calls next, reads it again
  // and ends the program if it is blank.
  dm.FusionDST = Attempt([&] { return dm.FusionApp->SecurityToken(); }).value_or("");
  s.WriteLog(kSep);
  return true;
}

bool DmSession::CheckApplication(const std::string& caller_tag) {
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  if (!dm.FusionApp) {
    return EndWithStatus("Error: Fusion object is not set for " + caller_tag, caller_tag);
  }
  const auto token = Attempt([&] { return dm.FusionApp->SecurityToken(); });
  // Only a token that was read and is blank ends the program; a call that failed gives no value
  // and passes this check.
  if (token && Trim(*token).empty()) {
    return EndWithStatus("Error: Fusion object security token is blank for " + caller_tag,
                         caller_tag);
  }
  return true;
}

bool DmSession::CheckLibraries(const std::string& caller_tag) {
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  if (!dm.LibsObject) {
    s.ShowStatus("Resetting Libs Object for " + caller_tag);
    // Relies on CheckApplication having run first, which guarantees that FusionApp is set.
    dm.LibsObject = ObjectOrNothing(Attempt([&] { return dm.FusionApp->Libraries(); }));
    s.WriteLog(kSep);
    if (!dm.LibsObject) {
      return EndWithStatus("Error: Libs object is not set for " + caller_tag, caller_tag);
    }
  }
  const auto count = Attempt([&] { return dm.LibsObject->Count(); });
  // As with the token, a count that could not be read passes; a count of 0 or below ends the
  // program.
  if (count && *count <= 0) {
    return EndWithStatus("Error: Libs object returns no libraries for " + caller_tag, caller_tag);
  }
  return true;
}

// Creates the SQL object, then gives it the security token and the library name before asking for
// its vendor. Failing to create it ends the program, while a failure in the later calls is
// skipped.
bool DmSession::RecreatePassthrough(const std::string& caller_tag) {
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  s.WriteLog("CheckFusion is Re-Setting PCDClient.PCDSQL Object");
  dm.pSQL = ObjectOrNothing(
      Attempt([&] { return s.DmFactory().CreatePcdSql(platform::dm::kPcdSqlProgId); }));
  s.WriteLog(kSep);
  if (!dm.pSQL) {
    s.WriteLog("Error: Unable to set SQL object for " + caller_tag);
    s.WriteLog(kSep);
    FatalEnd(caller_tag);
    return false;
  }
  s.WriteLog("Setting pSQL DST for " + caller_tag);
  Skipping([&] { dm.pSQL->SetDST(dm.FusionApp->SecurityToken()); });
  s.WriteLog(kSep);
  // The library already connected comes first; the application's current library is used only when
  // there is none.
  const std::string name = Attempt([&] {
                             if (dm.LibObject) return dm.LibObject->Name();
                             auto current = dm.FusionApp->CurrentLibrary();
                             return current ? current->Name() : std::string();
                           }).value_or("");
  s.WriteLog("Setting pSQL library to " + name + " for " + caller_tag);
  Skipping([&] { dm.pSQL->SetLibrary(name); });
  s.WriteLog(kSep);
  // The stored engine is replaced only when the vendor could be read; otherwise the earlier value
  // stays.
  if (const auto vendor = Attempt([&] { return dm.pSQL->DatabaseVendor(); })) {
    s.Library.DatabaseEngine = *vendor;
  }
  return true;
}

// Returns false in every case, so that a check can report, end the program and fail in one return
// statement.
bool DmSession::EndWithStatus(const std::string& status, const std::string& caller_tag) {
  m_session.ShowStatus(status);
  FatalEnd(caller_tag);
  return false;
}

void DmSession::FatalEnd(const std::string& caller_tag) {
  Session& s = m_session;
  const platform::host::DateTime now = s.Clock().LocalNow();
  const std::string text = "Error: CheckFusion failed on " + caller_tag + " on " +
                           FormatLongDate(now) + " at " + FormatTimeAmPm(now);
  s.WriteLog(kSep);
  s.WriteLog(text);
  s.WriteLog(kSep);
  s.ShowMessage(text + "\r\n\r\nI will exit " + s.Process.ProductName + " now", kMbExclamation);
  // Comes after the log and the box, as it releases the session's objects. It can return, so
  // callers still pass false back.
  EndProgram();
}

std::string DmSession::GetMachineName() {
  platform::host::System* system = m_session.Host().Sys;
  if (system == nullptr) return {};
  // A failed call and a system that reports no name both give an empty text.
  return Attempt([&] { return system->GetComputerName().value_or(""); }).value_or("");
}

void DmSession::EndProgram() {
  if (m_ending) return;
  // Set before the first step, so a call that comes back here while the program is ending returns
  // at once instead of releasing everything twice.
  m_ending = true;
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  platform::ui::UiPort& ui = s.Ui();
  // Every step is attempted whatever became of the one before.
  auto step = [](auto&& action) {
    // Wider than Attempt: any std::exception is dropped, so one failing step does not keep the
    // later ones from running.
    try {
      action();
    } catch (const std::exception&) {
    }
  };

  step([&] { ui.SetStatusText("Ending program - please wait..."); });
  step([&] { ui.SetMousePointer(MousePointer::Hourglass); });
  step([&] { s.MonitorHeartbeat(); });
  step([&] {
    if (s.Services().SaveSettings) s.Services().SaveSettings();
  });
  step([&] {
    // The profile is closed while the application and the login session still exist; they are
    // released further down.
    if (dm.CurrentProfile) dm.CurrentProfile->Close();
  });
  dm.CurrentProfile.reset();
  dm.CurrentProject.reset();
  dm.LibsObject.reset();
  dm.LibObject.reset();
  if (dm.pSQL) {
    step([&] { ui.SetStatusText("Ending program - please wait (Stopping SQL passthru)..."); });
    dm.pSQL.reset();
  }
  dm.FusionApp.reset();
  step([&] { ui.SetStatusText("Ending program - please wait (Logging out of DM)..."); });
  step([&] {
    // Logging off needs the login object, so it is released only after this step, and after the
    // application.
    if (dm.DMLogin) dm.DMLogin->LogOff();
  });
  dm.DMLogin.reset();
  step([&] {
    const platform::host::DateTime now = s.Clock().LocalNow();
    s.ShowStatus(s.Process.ProductName + " Build " + s.Process.BuildSerial + " (" +
                 s.Process.BuildDate + ") Ended on " + FormatLongDate(now) + " at " +
                 FormatLongTime(now));
  });
  s.WriteLog(kSep);
  step([&] {
    if (s.Host().Events != nullptr) {
      s.Host().Events->WriteEntry(kEventLogTitle, std::string(kEventLogTitle) + " ended",
                                  platform::host::EventType::Information);
    }
  });
  // Last, because nothing after it can be counted on to run. Where no Terminate is set, the
  // function returns with the objects already released.
  if (s.Services().Terminate) s.Services().Terminate();
}

// Takes the text before the first NUL and blanks the buffer. A four-character buffer holding "AB"
// and two NULs gives "AB" and is left as four spaces.
std::string DmSession::TrimApiBuffer(std::string& api_buffer) {
  const std::size_t end = api_buffer.find('\0');
  // Without a NUL the end of the text is unknown: the error is logged, the result is empty and the
  // buffer keeps its content.
  if (end == std::string::npos) {
    m_session.LogError(platform::kErrInvalidCall, "TrimApiBuffer",
                       "Invalid procedure call or argument");
    return {};
  }
  std::string text = Trim(api_buffer.substr(0, end));
  // Filled with spaces instead of cleared, so the buffer keeps its length.
  api_buffer.assign(api_buffer.size(), ' ');
  return text;
}

}  // namespace stockade
