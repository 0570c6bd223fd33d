#pragma once

#include <cstdint>

#include "admin/admin_list_window.h"
#include "admin/pending_queue.h"

namespace stockade {

// The pending-queue window `Stockade_Summary`: the list of what waits in one library's queue, by
// document or by matter, with the popup menu "Remove", "Reset Lock", "Display Profile",
// "&Select All", "&De-Select All" and "Refresh".
class StockadeSummaryWindow : public AdminListWindow, public ListWindowControl {
  Q_OBJECT

 public:
  // The logic outlives the window.
  StockadeSummaryWindow(Session& session, PendingQueue& logic, QWidget* parent);

  // Loads the window for an opening in that mode on the current library and, when it found rows,
  // shows it modally until it is closed.
  void Open(std::int32_t summary_by_matter);

  PendingQueue& Logic() { return m_logic; }

  // ListWindowControl.
  void HideWindow() override;
  void UnloadWindow() override;
  void ControlsChanged() override { ShowControls(); }

 protected:
  void DeleteKey() override { m_logic.DeleteKey(); }
  void RefreshKey() override { m_logic.RefreshMe(); }
  void EscapeKey() override { m_logic.EscapeKey(); }
  void ShowControls() override;

 private:
  PendingQueue& m_logic;
  QueueRowItems m_items{};
};

}  // namespace stockade
