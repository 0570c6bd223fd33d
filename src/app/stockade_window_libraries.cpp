// The main window's library list (the Libraries tab, LibBox) with its popup menu, and the
// library switch menu of the current-library panel.

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/stockade_app.h"
#include "app/stockade_window.h"
#include "session/session.h"
#include "session/text_util.h"

namespace stockade {

namespace {

// Shows the session's LibBox as a list of tickable rows and carries the user's ticks back to it. A
// tick goes from the row through itemChanged to LibBox.SetTicked, while ShowLibraries copies names
// and ticks the other way with m_showing set, so that its own writes are not taken for the user's.
// Row number is the link between a row and its entry, so the rows must stay in the model's order.
// The library switch menu is likewise filled from the window state by position. The build methods
// must have run before the methods that fill or pop up their widgets.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Libraries: LibBox.
void StockadeWindow::BuildLibrariesTab() {
  m_libbox = new QTreeWidget;
  m_libbox->setObjectName("LibBox");
  m_libbox->setRootIsDecorated(false);
  m_libbox->setHeaderLabels({"Libraries"});
  m_libbox->setToolTip("Select the libraries you wish to process");
  m_libbox->setContextMenuPolicy(Qt::CustomContextMenu);
  // A tree's header does not send sectionClicked unless its sections are clickable.
  m_libbox->header()->setSectionsClickable(true);
  connect(m_libbox->header(), &QHeaderView::sectionClicked, this, [this] { SortLibraries(); });
  connect(m_libbox, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowLibraryListMenu(m_libbox->viewport()->mapToGlobal(at)); });
  // Qt sends itemChanged for a change of text or font as well as of the tick. When SetLibraryBold
  // sets a font, this handler therefore runs too and writes back the tick the row already shows.
  connect(m_libbox, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (m_showing || m_session == nullptr) return;
    const int index = m_libbox->indexOfTopLevelItem(item);
    // The index is -1 for an item that is not a top-level row. The upper bound covers a moment
    // when the widget has more rows than the model has entries.
    if (index < 0 || static_cast<std::size_t>(index) >= m_session->LibBox.Count()) return;
    m_session->LibBox.SetTicked(static_cast<std::size_t>(index),
                                item->checkState(0) == Qt::Checked);
  });
  m_tabs->addTab(m_libbox, "Libraries");
  // Index 2 is the third tab, so two tabs must already stand before this one; a change in the tab
  // order needs a change here.
  m_tabs->setTabToolTip(2, "Secure Libraries");
}

// The library switch menu (MNLibMain), filled from the window state, and the library list's
// popup menu (MNLibraryList).
void StockadeWindow::BuildLibraryMenus() {
  m_lib_menu = new QMenu("Libraries", this);
  m_lib_menu->setObjectName("MNLibMain");
  m_library_list_menu = new QMenu("LibraryList", this);
  m_library_list_menu->setObjectName("MNLibraryList");
  QAction* select_all = m_library_list_menu->addAction("Select All");
  select_all->setObjectName("MNLibrarySelectAll");
  // Only the model is changed here; the rows get their new ticks when ShowLibraries next copies
  // them.
  connect(select_all, &QAction::triggered, this, [this] {
    if (m_session != nullptr) m_session->LibBox.SetAllTicked(true);
  });
  QAction* deselect_all = m_library_list_menu->addAction("Deselect All");
  deselect_all->setObjectName("MNLibraryDeselectAll");
  connect(deselect_all, &QAction::triggered, this, [this] {
    if (m_session != nullptr) m_session->LibBox.SetAllTicked(false);
  });
}

void StockadeWindow::ShowLibrarySwitchItems(const MainWindowState& state) {
  // The items are made once and then only updated: a switch made from an item changes the
  // state while that item is still delivering its click.
  QList<QAction*> items = m_lib_menu->actions();
  // With three items and four entries, the menu is emptied and four items are made. With equal
  // counts the items stay and only their captions and check marks are rewritten below.
  if (items.size() != static_cast<qsizetype>(state.MNLibList.size())) {
    m_lib_menu->clear();
    items.clear();
    for (std::size_t i = 0; i < state.MNLibList.size(); ++i) {
      QAction* item = m_lib_menu->addAction(QString());
      item->setObjectName("MNLibList");
      item->setCheckable(true);
      // The item holds its position, not its library: the third item passes 2, whichever caption
      // it shows at the time.
      connect(item, &QAction::triggered, this, [this, i] {
        RunCommand("MNLibList", [this, i] {
          if (m_app != nullptr) m_app->MNLibList_Click(static_cast<int>(i));
        });
        // A click ticks or unticks the item by itself; the check mark belongs to the current
        // library, also when the switch changed nothing.
        ShowWindowState();
      });
      items.append(item);
    }
  }
  for (std::size_t i = 0; i < state.MNLibList.size(); ++i) {
    QAction* item = items[static_cast<qsizetype>(i)];
    item->setText(Q(state.MNLibList[i].Caption));
    // setChecked does not send triggered, so setting the mark here cannot start another library
    // switch.
    item->setChecked(state.MNLibList[i].Checked);
  }
}

void StockadeWindow::ShowLibraries() {
  if (m_session == nullptr) return;
  const LibraryListModel& box = m_session->LibBox;
  m_showing = true;
  while (m_libbox->topLevelItemCount() > static_cast<int>(box.Count())) {
    // takeTopLevelItem hands the row over to the caller, so it must be deleted here. Going from
    // five rows to three removes rows 4 and 3 and leaves 0 to 2 to be rewritten.
    delete m_libbox->takeTopLevelItem(m_libbox->topLevelItemCount() - 1);
  }
  for (std::size_t i = 0; i < box.Count(); ++i) {
    QTreeWidgetItem* item = m_libbox->topLevelItem(static_cast<int>(i));
    if (item == nullptr) {
      // Giving the tree as parent appends the row at its end, which is position i because the rows
      // before it already exist.
      item = new QTreeWidgetItem(m_libbox);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    item->setText(0, Q(box.At(i).Name));
    item->setCheckState(0, box.At(i).Ticked ? Qt::Checked : Qt::Unchecked);
  }
  m_showing = false;
}

void StockadeWindow::SortLibraries() {
  if (m_session == nullptr) return;
  SetMousePointer(platform::ui::MousePointer::Hourglass);
  Yield();
  // The order alternates from click to click: the field starts at 0, so the first click passes
  // false to Sort and stores 1, and the second passes true and stores 0.
  const bool ascending = m_libbox_sort_order_last == 1;
  m_libbox_sort_order_last = ascending ? 0 : 1;
  m_session->LibBox.Sort(ascending);
  Yield();
  SetMousePointer(platform::ui::MousePointer::Default);
}

void StockadeWindow::InvertLibraryTicks() {
  if (m_session == nullptr) return;
  LibraryListModel& box = m_session->LibBox;
  for (std::size_t i = 0; i < box.Count(); ++i) box.SetTicked(i, !box.At(i).Ticked);
}

void StockadeWindow::ShowLibrarySwitchMenu(const QPoint& at) { m_lib_menu->popup(at); }

void StockadeWindow::ShowLibraryListMenu(const QPoint& at) {
  // An empty list gets no popup.
  if (m_libbox->topLevelItemCount() > 0) m_library_list_menu->popup(at);
}

void StockadeWindow::SetLibraryBold(const std::string& library, bool bold) {
  for (int i = 0; i < m_libbox->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = m_libbox->topLevelItem(i);
    // The row's text is compared without regard to case. The loop does not stop at a match, so
    // every matching row is set; a name with no row changes nothing.
    if (EqualsNoCase(item->text(0).toStdString(), library)) {
      // font returns a copy, which has to be set on the item again to take effect.
      QFont font = item->font(0);
      font.setBold(bold);
      item->setFont(0, font);
    }
  }
}

}  // namespace stockade
