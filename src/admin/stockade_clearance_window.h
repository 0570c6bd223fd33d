#pragma once

#include "admin/admin_list_window.h"
#include "admin/queue_clearance.h"

namespace stockade {

// The clearance window `Stockade_Clearance`: every queue row of the current library, with the
// popup menu "Remove", "Reset Lock", "Display Profile", "&Select All" and "&De-Select All".
class StockadeClearanceWindow : public AdminListWindow {
  Q_OBJECT

 public:
  // The logic outlives the window.
  StockadeClearanceWindow(Session& session, QueueClearance& logic, QWidget* parent);

  // Loads the list and shows the window modally until it is closed.
  void Open();

 protected:
  void BeforePopup() override { m_logic.PopupOpening(); }
  // Del runs Remove whatever the state of its menu item.
  void DeleteKey() override { m_logic.MNRemove_Click(); }
  void RefreshKey() override { m_logic.RefreshMe(); }
  void ShowControls() override;

 private:
  QueueClearance& m_logic;
  QueueRowItems m_items{};
};

}  // namespace stockade
