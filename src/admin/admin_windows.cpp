#include "admin/admin_windows.h"

#include "admin/stockade_clearance_window.h"
#include "admin/stockade_summary_window.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/work_counter.h"
#include "tools/library_command_frame.h"

namespace stockade {

AdminWindows::AdminWindows(Session& session, QWidget* owner)
    : m_session(session), m_owner(owner), m_summary_logic(session), m_clearance_logic(session) {}

AdminWindows::~AdminWindows() {
  delete m_summary.data();
  delete m_clearance.data();
}

StockadeSummaryWindow* AdminWindows::SummaryWindow() const { return m_summary; }

StockadeClearanceWindow* AdminWindows::ClearanceWindow() const { return m_clearance; }

void AdminWindows::MNStockadeDisplayRows_Click() { DisplayRows(PendingQueue::kByDocument); }

void AdminWindows::MNStockadeDisplayMatterRows_Click() { DisplayRows(PendingQueue::kByMatter); }

void AdminWindows::DisplayRows(std::int32_t summary_by_matter) {
  LibraryCommandFrame frame(m_session, {.SetupCheck = true, .RightsCheck = true});
  if (!frame.Ready()) return;
  try {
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

}  // namespace stockade
