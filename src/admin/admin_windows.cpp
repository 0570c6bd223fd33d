#include "admin/admin_windows.h"

#include "admin/stockade_clearance_window.h"
#include "admin/stockade_summary_window.h"
#include "session/session.h"
#include "session/skipping.h"

namespace stockade {

AdminWindows::AdminWindows(Session& session, QWidget* owner, WorkRunner as_work)
    : m_session(session),
      m_owner(owner),
      m_as_work(std::move(as_work)),
      m_summary_logic(session),
      m_clearance_logic(session) {}

AdminWindows::~AdminWindows() {
  delete m_summary.data();
  delete m_clearance.data();
}

StockadeSummaryWindow* AdminWindows::SummaryWindow() const { return m_summary; }

StockadeClearanceWindow* AdminWindows::ClearanceWindow() const { return m_clearance; }

void AdminWindows::AsWork(const std::function<void()>& command) {
  if (m_as_work) {
    m_as_work(command);
  } else {
    command();
  }
}

void AdminWindows::MNStockadeDisplayRows_Click() { DisplayRows(PendingQueue::kByDocument); }

void AdminWindows::MNStockadeDisplayMatterRows_Click() { DisplayRows(PendingQueue::kByMatter); }

void AdminWindows::DisplayRows(std::int32_t summary_by_matter) {
  AsWork([&] {
    if (!m_summary) m_summary = new StockadeSummaryWindow(m_session, m_summary_logic, m_owner);
    m_summary->Open(summary_by_matter);
  });
}

void AdminWindows::MNStockadeClearance_Click() {
  Session& s = m_session;
  AsWork([&] {
    if (s.Library.ClassificationColumns.empty()) {
      std::string library;
      Skipping([&] { library = s.CurrentLibraryName(); });
      s.ShowMessage("Clearance values not set in library " + library, platform::ui::kMbInformation);
      return;
    }
    if (!m_clearance) {
      m_clearance = new StockadeClearanceWindow(s, m_clearance_logic, m_owner);
    }
    m_clearance->Open();
  });
}

}  // namespace stockade
