#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "session/change_notifier.h"

namespace stockade {

// One column of an administration list.
struct AdminListColumn {
  std::string Header;
  bool AlignRight = false;
  int WidthTwips = 0;  // 0: an equal share of the list's width, plus ExtraTwips
  int ExtraTwips = 0;
};

// One row: the first cell is the row's own text, the others its sub-items in header order.
struct AdminListRow {
  std::vector<std::string> Cells;
  bool Selected = false;
  // What a window keeps with the row besides its texts: a key unique in the list, and a tag.
  std::string Key;
  std::string Tag;

  const std::string& Cell(std::size_t column) const;
};

// The rows of an administration list window (`ListResults`), without widgets: the list is the
// only store of its rows, and the window's commands read the selection back from it. It also
// keeps the list's sorting: the sort column and order of the control, which start over at every
// opening, and the header-click memory (`SortColumnLast`, `SortOrderLast`), which the window
// object keeps for the life of the process.
//
// Listeners are told after every change except AddRow; a loader adds its rows and then switches
// sorting on (or calls Changed) once.
class AdminList : public ChangeNotifier<> {
 public:
  // Empties the control as a fresh opening finds it: no rows, columns as given, sorting off,
  // first column ascending. The header-click memory stays.
  void Reset(std::vector<AdminListColumn> columns = {});
  void SetColumns(std::vector<AdminListColumn> columns);
  const std::vector<AdminListColumn>& Columns() const { return m_columns; }
  // The 0-based column whose header is exactly that text; -1 when none is.
  int ColumnOf(const std::string& header) const;

  std::size_t Count() const { return m_rows.size(); }
  bool Empty() const { return m_rows.empty(); }
  const AdminListRow& At(std::size_t index) const { return m_rows.at(index); }
  void AddRow(std::vector<std::string> cells, std::string key = {}, std::string tag = {});
  // The position of the row with that key; -1 when no row has it.
  int IndexOfKey(const std::string& key) const;
  void RemoveRows();  // every row; sorting off
  void RemoveAt(std::size_t index);
  void SetCell(std::size_t index, std::size_t column, const std::string& text);
  void SetKeyAndTag(std::size_t index, std::string key, std::string tag);

  void SetSelected(std::size_t index, bool selected);
  // Select All and Deselect All: every row's flag, first to last; the order stays.
  void SelectAll(bool selected);
  std::size_t SelectedCount() const;

  // A click on a column header: ascending unless the header is the one clicked last and that
  // click sorted ascending; the memory takes the new order and header; sorting is switched on.
  void ColumnClick(std::size_t column);
  // Switched on, the rows are ordered at once by the sort column's text (not as numbers: "10"
  // before "9"), and stay so until it is switched off; switched off, they keep their order.
  void SetSorted(bool sorted);
  bool Sorted() const { return m_sorted; }
  std::size_t SortKey() const { return m_sort_key; }
  bool SortDescending() const { return m_sort_descending; }

  // Tells the listeners after rows were added.
  void Changed() const { NotifyChanged(); }

  std::string SortColumnLast;
  int SortOrderLast = 0;  // 0 ascending, 1 descending

 private:
  void SortRows();

  std::vector<AdminListColumn> m_columns;
  std::vector<AdminListRow> m_rows;
  bool m_sorted = false;
  std::size_t m_sort_key = 0;
  bool m_sort_descending = false;
};

// What the logic of a list window asks of its window; a test passes a recording stand-in.
class ListWindowControl {
 public:
  virtual ~ListWindowControl() = default;
  virtual void HideWindow() = 0;
  // Closes the window (its rows go; the window object stays).
  virtual void UnloadWindow() = 0;
  // The caption or a menu item's enabled state changed.
  virtual void ControlsChanged() {}
};

}  // namespace stockade
