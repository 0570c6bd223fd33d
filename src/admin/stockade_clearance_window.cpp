/*
 * Puts the clearance list and its popup menu on screen: menu actions and keys go to
 * QueueClearance, whose flags ShowControls copies onto the menu items.
 */
#include "admin/stockade_clearance_window.h"

#include <QAction>

namespace stockade {

StockadeClearanceWindow::StockadeClearanceWindow(Session& session, QueueClearance& logic,
                                                 QWidget* parent)
    : AdminListWindow(session, logic.List, parent), m_logic(logic) {
  setObjectName("Stockade_Clearance");
  setWindowTitle(QueueClearance::kCaption);
  SetDesignSize(5055, 5595);
  SetListToolTip("Press F5 to refresh the list");
  m_items = AddQueueRowItems(m_logic);
}

void StockadeClearanceWindow::Open() {
  // Loaded first, so that the width is fitted to the new rows; exec then blocks until the window
  // closes.
  m_logic.Form_Load();
  FitWidthToContents();
  exec();
}

void StockadeClearanceWindow::ShowControls() {
  m_items.Remove->setEnabled(m_logic.RemoveEnabled);
  m_items.DisplayProfile->setEnabled(m_logic.DisplayProfileEnabled);
}

}  // namespace stockade
