/*
 * Keeps the rows of a list with their selection flags and sort state, free of widgets, and signals
 * changes to whoever shows them. A loader adds rows silently and then reports them once, through
 * SetSorted or Changed. A header click settles its direction in ColumnClick and passes through
 * SetSorted to SortRows, which reorders the rows themselves. A row's position therefore holds only
 * until the next sort or removal, while its Key goes with it.
 */
#include "admin/admin_list.h"

#include <algorithm>

#include "session/text_util.h"

namespace stockade {

const std::string& AdminListRow::Cell(std::size_t column) const {
  // Static, so that the returned reference outlives the call when a row has fewer cells than the
  // list has columns.
  static const std::string empty;
  return column < Cells.size() ? Cells[column] : empty;
}

void AdminList::Reset(std::vector<AdminListColumn> columns) {
  m_columns = std::move(columns);
  m_rows.clear();
  m_sorted = false;
  m_sort_key = 0;
  m_sort_descending = false;
  NotifyChanged();
}

void AdminList::SetColumns(std::vector<AdminListColumn> columns) {
  m_columns = std::move(columns);
  // The sort key is a position, not a header: it now points at whatever column stands there, and
  // the rows are not sorted again here.
  if (m_sort_key >= m_columns.size()) m_sort_key = 0;
  NotifyChanged();
}

int AdminList::ColumnOf(const std::string& header) const {
  for (std::size_t c = 0; c < m_columns.size(); ++c) {
    if (m_columns[c].Header == header) return static_cast<int>(c);
  }
  return -1;
}

void AdminList::AddRow(std::vector<std::string> cells, std::string key, std::string tag) {
  m_rows.push_back({std::move(cells), false, std::move(key), std::move(tag)});
}

int AdminList::IndexOfKey(const std::string& key) const {
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i].Key == key) return static_cast<int>(i);
  }
  return -1;
}

void AdminList::RemoveRows() {
  m_rows.clear();
  m_sorted = false;
  NotifyChanged();
}

void AdminList::RemoveAt(std::size_t index) {
  if (index >= m_rows.size()) return;
  m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
  NotifyChanged();
}

void AdminList::SetCell(std::size_t index, std::size_t column, const std::string& text) {
  if (index >= m_rows.size()) return;
  auto& cells = m_rows[index].Cells;
  if (cells.size() <= column) cells.resize(column + 1);
  // The row stays where it is until the next sort, so a command walking the rows by index
  // meets each row once.
  cells[column] = text;
  NotifyChanged();
}

void AdminList::SetKeyAndTag(std::size_t index, std::string key, std::string tag) {
  if (index >= m_rows.size()) return;
  m_rows[index].Key = std::move(key);
  m_rows[index].Tag = std::move(tag);
}

// Gives no notice: the window calls this from its view's selection signal, and a notice would
// reload the view in the middle of it.
void AdminList::SetSelected(std::size_t index, bool selected) {
  if (index < m_rows.size()) m_rows[index].Selected = selected;
}

void AdminList::SelectAll(bool selected) {
  if (m_rows.empty()) return;
  for (auto& row : m_rows) row.Selected = selected;
  NotifyChanged();
}

std::size_t AdminList::SelectedCount() const {
  return static_cast<std::size_t>(std::count_if(m_rows.begin(), m_rows.end(),
                                                [](const AdminListRow& r) { return r.Selected; }));
}

void AdminList::ColumnClick(std::size_t column) {
  if (column >= m_columns.size()) return;
  const std::string& header = m_columns[column].Header;
  // From a fresh start, clicks on one header go ascending, descending, ascending: the first
  // differs from the empty memory, the second finds order 0, the third finds 1.
  const bool ascending = header != SortColumnLast || SortOrderLast == 1;
  m_sort_key = column;
  m_sort_descending = !ascending;
  SortOrderLast = ascending ? 0 : 1;
  SortColumnLast = header;
  SetSorted(true);
}

void AdminList::SetSorted(bool sorted) {
  m_sorted = sorted;
  if (sorted) SortRows();
  NotifyChanged();
}

void AdminList::SortRows() {
  // The list view compares the shown texts without regard to case; equal texts keep their order.
  const std::size_t key = m_sort_key;
  std::vector<std::string> upper(m_rows.size());
  std::vector<std::size_t> order(m_rows.size());
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    upper[i] = ToUpper(m_rows[i].Cell(key));
    order[i] = i;
  }
  const bool descending = m_sort_descending;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // Swapping the operands, rather than reversing the result, keeps equal texts in their present
    // order when descending too.
    return descending ? upper[b] < upper[a] : upper[a] < upper[b];
  });
  std::vector<AdminListRow> sorted;
  sorted.reserve(m_rows.size());
  for (std::size_t i : order) sorted.push_back(std::move(m_rows[i]));
  m_rows = std::move(sorted);
}

}  // namespace stockade
