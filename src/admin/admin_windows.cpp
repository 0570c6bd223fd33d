/*
 * Opens the administration windows from menu commands and keeps one window and one logic object
 * for each of them. A command first passes its checks, then creates its window if there is none,
 * hands it the matching logic object and calls Open. Two commands run their checks through
 * LibraryCommandFrame and return when it is not ready; the other two hold a WorkScope instead. A
 * PlatformError thrown while a window is created or opened goes to the session log and ends the
 * command.
 */
#include "admin/admin_windows.h"

#include "admin/stockade_clearance_window.h"
#include "admin/stockade_proxy_window.h"
#include "admin/stockade_summary_window.h"
#include "admin/tarn_options_window.h"
#include "session/library_command_frame.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/work_counter.h"

namespace stockade {

AdminWindows::AdminWindows(Session& session, QWidget* owner)
    : m_session(session),
      m_owner(owner),
      m_summary_logic(session),
      m_clearance_logic(session),
      m_proxy_logic(session),
      m_options_logic(session) {}

// A QPointer turns null when its widget is destroyed, so a window the owner has already deleted is
// not deleted twice. This body runs before the members are destroyed, so each window goes while
// the logic object it was given still exists.
AdminWindows::~AdminWindows() {
  delete m_summary.data();
  delete m_clearance.data();
  delete m_proxy.data();
  delete m_options.data();
}

StockadeSummaryWindow* AdminWindows::SummaryWindow() const { return m_summary; }

StockadeClearanceWindow* AdminWindows::ClearanceWindow() const { return m_clearance; }

StockadeProxyWindow* AdminWindows::ProxyWindow() const { return m_proxy; }

TarnOptionsWindow* AdminWindows::OptionsWindow() const { return m_options; }

void AdminWindows::MNStockadeDisplayRows_Click() { DisplayRows(PendingQueue::kByDocument); }

void AdminWindows::MNStockadeDisplayMatterRows_Click() { DisplayRows(PendingQueue::kByMatter); }

void AdminWindows::DisplayRows(std::int32_t summary_by_matter) {
  LibraryCommandFrame frame(m_session, {.SetupCheck = true, .RightsCheck = true});
  if (!frame.Ready()) return;
  try {
    // The pointer is also null after the widget was destroyed; a new window then takes up the same
    // logic object with its state.
    if (!m_summary) m_summary = new StockadeSummaryWindow(m_session, m_summary_logic, m_owner);
    m_summary->Open(summary_by_matter);
  } catch (const platform::PlatformError& error) {
    m_session.LogError(error);
  }
}

void AdminWindows::MNStockadeClearance_Click() {
  Session& s = m_session;
  WorkScope work(s.Work);
  if (s.Library.ClassificationColumns.empty()) {
    std::string library;
    // If the name cannot be read, the message still appears, with the name left empty.
    Skipping([&] { library = s.CurrentLibraryName(); });
    s.ShowMessage("Clearance values not set in library " + library, platform::ui::kMbInformation);
    return;
  }
  try {
    if (!m_clearance) m_clearance = new StockadeClearanceWindow(s, m_clearance_logic, m_owner);
    m_clearance->Open();
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
  }
}

void AdminWindows::MNStockadeProxy_Click() {
  Session& s = m_session;
  // The closing tries the library it remembered a bounded number of times, so that a library
  // that stays unreachable cannot hold the user in a loop of boxes.
  LibraryCommandFrame frame(s,
                            {.OwnChecksAfterRights = {[&s] { return s.Library.ProxyTablePresent; }},
                             .ReportReconnectFailure = true,
                             .ReconnectFailureText = "Error: Unable to connect to library ",
                             .ReconnectAttempts = 3,
                             .ReconnectGiveUpLog = "Error: Unable to connect to library "});
  if (!frame.Ready()) return;
  try {
    if (!m_proxy) m_proxy = new StockadeProxyWindow(s, m_proxy_logic, m_owner);
    m_proxy->Open();
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
  }
}

void AdminWindows::MNTarnOptions_Click() {
  Session& s = m_session;
  WorkScope work(s.Work);
  s.Ui().SetMousePointer(platform::ui::MousePointer::Hourglass);
  Skipping([&] { s.Ui().Yield(); });
  try {
    if (!m_options) m_options = new TarnOptionsWindow(m_options_logic, m_owner);
    m_options->Open();
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
  }
  // The catch above falls through to here, so a logged failure does not leave the hourglass on.
  s.Ui().SetMousePointer(platform::ui::MousePointer::Default);
}

}  // namespace stockade
