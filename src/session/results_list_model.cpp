/*
 * Keeps the rows in a map by handle and their order in a separate vector of handles, so moving a
 * row in the list leaves its data in place. Each entry also caches its position. Changes to the
 * order only lower m_stale_from, and PositionOf repairs the cache when a cached position proves
 * wrong. Each effective change ends with one notification, sent after the rows and the order agree
 * again.
 */
#include "session/results_list_model.h"

#include <algorithm>
#include <utility>

namespace stockade {

const std::string& ColumnText(const ResultsListRow& row, ResultsListModel::Column column) {
  switch (column) {
    case ResultsListModel::Column::Item:
      return row.Item;
    case ResultsListModel::Column::ItemType:
      return row.ItemType;
    case ResultsListModel::Column::DateTime:
      return row.DateTime;
    case ResultsListModel::Column::Wall:
      return row.Wall;
    case ResultsListModel::Column::Results:
      break;
  }
  return row.Results;
}

namespace {

std::string& MutableColumnText(ResultsListRow& row, ResultsListModel::Column column) {
  // Casting const away is legal because the row came in as a non-const reference; it lets both
  // versions share one switch.
  return const_cast<std::string&>(ColumnText(static_cast<const ResultsListRow&>(row), column));
}

}  // namespace

bool ResultsListModel::Before(const SortKey& key, const ResultsListRow& a,
                              const ResultsListRow& b) const {
  const std::string& x = ColumnText(a, key.By);
  const std::string& y = ColumnText(b, key.By);
  // Descending swaps the operands instead of negating the result, so equal texts compare false
  // both ways, as the standard sort and search algorithms require.
  return key.Ascending ? x < y : y < x;
}

ResultRowHandle ResultsListModel::Add(const ResultsListRow& row) {
  // Handles are never reused, not even after Clear, so an old handle cannot reach a newer row.
  const ResultRowHandle handle = m_next_handle++;
  const Entry& entry = m_rows.emplace(handle, Entry{row}).first->second;
  const ResultsListRow& added = entry.Row;
  auto at = m_order.end();
  if (m_sort_key) {
    // After the rows that sort equal to it, as a stable sort would place it.
    at = std::upper_bound(m_order.begin(), m_order.end(), handle,
                          [&](ResultRowHandle, ResultRowHandle other) {
                            return Before(*m_sort_key, added, m_rows.at(other).Row);
                          });
  }
  const auto position = static_cast<std::size_t>(at - m_order.begin());
  if (position < m_order.size()) {
    m_stale_from = std::min(m_stale_from, position);  // the rows after it moved down one
  } else if (m_stale_from == position) {
    // An append while every position is exact keeps them all exact. With 5 exact rows, appending
    // moves the mark from 5 to 6, while inserting at 2 lowers it to 2.
    ++m_stale_from;
  }
  entry.Position = position;
  m_order.insert(at, handle);
  NotifyChanged({ResultsListChange::Kind::Added, handle, position});
  return handle;
}

void ResultsListModel::Clear() {
  m_rows.clear();
  m_order.clear();
  m_stale_from = 0;
  NotifyChanged({ResultsListChange::Kind::Cleared, 0, 0});
}

void ResultsListModel::Remove(ResultRowHandle handle) {
  // The position has to be taken before the erase, both to find the element in m_order and to
  // report where the row stood.
  const std::optional<std::size_t> at = PositionOf(handle);
  if (!at) return;
  const std::size_t position = *at;
  m_order.erase(m_order.begin() + static_cast<std::ptrdiff_t>(position));
  m_rows.erase(handle);
  m_stale_from = std::min(m_stale_from, position);
  NotifyChanged({ResultsListChange::Kind::Removed, handle, position});
}

const ResultsListRow* ResultsListModel::Find(ResultRowHandle handle) const {
  const auto it = m_rows.find(handle);
  return it == m_rows.end() ? nullptr : &it->second.Row;
}

std::optional<std::size_t> ResultsListModel::PositionOf(ResultRowHandle handle) const {
  const auto it = m_rows.find(handle);
  if (it == m_rows.end()) return std::nullopt;
  const Entry& entry = it->second;
  // A handle stands in m_order only once, so finding it at the cached position proves the cache
  // right, even beyond m_stale_from. Only a mismatch costs a renumbering.
  if (entry.Position >= m_order.size() || m_order[entry.Position] != handle) Renumber();
  return entry.Position;
}

void ResultsListModel::Renumber() const {
  for (std::size_t i = m_stale_from; i < m_order.size(); ++i) m_rows.at(m_order[i]).Position = i;
  m_stale_from = m_order.size();
}

void ResultsListModel::Set(ResultRowHandle handle, Column column, const std::string& text) {
  const auto it = m_rows.find(handle);
  if (it == m_rows.end()) return;
  std::string& cell = MutableColumnText(it->second.Row, column);
  if (cell == text) return;
  cell = text;
  // PositionOf has a value here because the row was just found. Setting an equal text returns
  // earlier and notifies nobody.
  NotifyChanged({ResultsListChange::Kind::Changed, handle, *PositionOf(handle)});
}

void ResultsListModel::Sort(Column column, bool ascending) {
  m_sort_key = SortKey{column, ascending};
  // Sorting pointers to the rows avoids a map lookup in each comparison. The map does not move its
  // elements, so the pointers hold throughout. Equal rows keep their previous relative order.
  std::vector<std::pair<const ResultsListRow*, ResultRowHandle>> rows;
  rows.reserve(m_order.size());
  for (const ResultRowHandle handle : m_order) rows.emplace_back(&m_rows.at(handle).Row, handle);
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    return Before(*m_sort_key, *a.first, *b.first);
  });
  for (std::size_t i = 0; i < rows.size(); ++i) m_order[i] = rows[i].second;
  m_stale_from = 0;
  Renumber();
  NotifyChanged({ResultsListChange::Kind::Sorted, 0, 0});
}

}  // namespace stockade
