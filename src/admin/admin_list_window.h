#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QStringList>
#include <functional>

#include "admin/admin_list.h"

class QFrame;
class QMenu;
class QTreeView;

namespace stockade {

class Session;

// Shows an AdminList in a Qt item view: one row per list row, the first cell the row's own text.
class AdminListItemModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  AdminListItemModel(const AdminList& list, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Reload();

 private:
  const AdminList& m_list;
};

// The behaviour the administration list windows share: the list `ListResults` in its frame
// `FrameListResults`, growing with the window; sorting by a clicked header; the popup menu on the
// right mouse button; Select All and Deselect All; Del, F5 and Esc handed to the window; the
// hourglass while sorting. The window is modal and keeps its object (and the list's sort memory)
// between openings.
class AdminListWindow : public QDialog {
  Q_OBJECT

 public:
  AdminListWindow(Session& session, AdminList& list, QWidget* parent);

  QTreeView* ListView() const { return m_view; }
  QMenu* PopupMenu() const { return m_menu; }
  // Shows the popup menu as the right mouse button would, at a point of the list's viewport;
  // returns at once (the menu stays open until chosen from or closed).
  void PopupAt(const QPoint& viewport_point);

 protected:
  // The popup menu's items, in order; `name` is the item's object name.
  QAction* AddMenuItem(const char* name, const char* caption, std::function<void()> command);
  void AddMenuSeparator(const char* name);
  // Select All and Deselect All.
  void SelectAllRows(bool selected);
  // The items the two queue windows begin their menu with: "Remove", "Reset Lock", a separator,
  // "Display Profile", a separator, "&Select All" and "&De-Select All".
  struct QueueRowItems {
    QAction* Remove;
    QAction* Reset;
    QAction* DisplayProfile;
  };
  template <typename Logic>
  QueueRowItems AddQueueRowItems(Logic& logic) {
    QueueRowItems items{};
    items.Remove = AddMenuItem("MNRemove", "Remove", [&logic] { logic.MNRemove_Click(); });
    items.Reset = AddMenuItem("MNReset", "Reset Lock", [&logic] { logic.MNReset_Click(); });
    AddMenuSeparator("MNLine01");
    items.DisplayProfile = AddMenuItem("MNDisplayProfile", "Display Profile",
                                       [&logic] { logic.MNDisplayProfile_Click(); });
    AddMenuSeparator("MNLine02");
    AddMenuItem("MNSelectAll", "&Select All", [this] { SelectAllRows(true); });
    AddMenuItem("MNDeselectAll", "&De-Select All", [this] { SelectAllRows(false); });
    return items;
  }
  void SetListToolTip(const QString& tip);
  // Design size of the client area, in twips.
  void SetDesignSize(int width_twips, int height_twips);
  // Before the window shows: widens it, within the screen, so that its caption and every column
  // read in full.
  void FitWidthToContents();

  // What differs between the windows.
  // The width of what stands beside the list in the window.
  virtual int SideWidth() const { return 0; }
  virtual bool PopupOverEmptyList() const { return false; }
  virtual void BeforePopup() {}
  // A key pressed while the list has the focus, with the Shift, Ctrl and Alt keys held; true
  // when the window acted on it. By default Del alone runs DeleteKey.
  virtual bool ListKeyDown(int key, Qt::KeyboardModifiers held);
  virtual void DeleteKey() {}
  virtual void RefreshKey() {}
  virtual void EscapeKey() {}
  // Caption and menu items from the window's logic.
  virtual void ShowControls() {}

  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  Session& m_session;
  AdminList& m_list;

 private:
  void ColumnClick(int column);
  void ShowRows();
  void FitColumns();
  // What the window's width holds beside its columns.
  int Chrome() const;
  // The width the texts of a column's first rows need.
  int TextWidth(std::size_t column) const;
  // True when the key was one of the window's own.
  bool WindowKey(QKeyEvent* key);

  QFrame* m_frame = nullptr;
  QTreeView* m_view = nullptr;
  AdminListItemModel* m_model = nullptr;
  QMenu* m_menu = nullptr;
  QStringList m_fitted_headers;
  int m_columns_width = 0;  // of the columns as last fitted
  bool m_showing = false;
};

}  // namespace stockade
