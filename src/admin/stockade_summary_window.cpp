/*
 * Puts the pending queue's logic behind a modal list window. Menu choices go to the logic, and the
 * logic works the window through the control interface it is handed in the constructor. Open runs
 * the load, the modal loop and the clearing of the loaded flag in that order.
 */
#include "admin/stockade_summary_window.h"

#include <QAction>

namespace stockade {

StockadeSummaryWindow::StockadeSummaryWindow(Session& session, PendingQueue& logic, QWidget* parent)
    : AdminListWindow(session, logic.List, parent), m_logic(logic) {
  setObjectName("Stockade_Summary");
  setWindowTitle(PendingQueue::kDesignCaption);
  SetDesignSize(5655, 5595);
  SetListToolTip("Press F5 to refresh the list");
  m_items = AddQueueRowItems(m_logic);
  AddMenuSeparator("MNLine03");
  AddMenuItem("MNRefresh", "Refresh", [this] { m_logic.MNRefresh_Click(); });
  // Handed over last: ShowControls dereferences the menu items, so they must exist before the
  // logic can call back.
  m_logic.SetControl(this);
}

void StockadeSummaryWindow::Open(std::int32_t summary_by_matter) {
  if (!m_logic.Form_Load(summary_by_matter)) return;
  FitWidthToContents();
  exec();
  m_logic.Loaded = false;
}

// Hiding a dialog run by exec() also ends its event loop, so Open goes on and clears Loaded.
void StockadeSummaryWindow::HideWindow() { hide(); }

void StockadeSummaryWindow::UnloadWindow() { done(QDialog::Rejected); }

void StockadeSummaryWindow::ShowControls() {
  setWindowTitle(QString::fromStdString(m_logic.Caption));
  m_items.Remove->setEnabled(m_logic.RemoveEnabled);
  m_items.Reset->setEnabled(m_logic.ResetEnabled);
  m_items.DisplayProfile->setEnabled(m_logic.DisplayProfileEnabled);
}

}  // namespace stockade
