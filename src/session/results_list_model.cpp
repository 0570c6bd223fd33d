#include "session/results_list_model.h"

#include <algorithm>
#include <utility>

namespace stockade {

namespace {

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

std::string& ColumnText(ResultsListRow& row, ResultsListModel::Column column) {
  return const_cast<std::string&>(ColumnText(static_cast<const ResultsListRow&>(row), column));
}

}  // namespace

bool ResultsListModel::Before(const SortKey& key, const ResultsListRow& a,
                              const ResultsListRow& b) const {
  const std::string& x = ColumnText(a, key.By);
  const std::string& y = ColumnText(b, key.By);
  return key.Ascending ? x < y : y < x;
}

ResultRowHandle ResultsListModel::Add(const ResultsListRow& row) {
  const ResultRowHandle handle = m_next_handle++;
  const ResultsListRow& added = m_rows.emplace(handle, row).first->second;
  auto at = m_order.end();
  if (m_sort_key) {
    // After the rows that sort equal to it, as a stable sort would place it.
    at = std::upper_bound(m_order.begin(), m_order.end(), handle,
                          [&](ResultRowHandle, ResultRowHandle other) {
                            return Before(*m_sort_key, added, m_rows.at(other));
                          });
  }
  const auto position = static_cast<std::size_t>(at - m_order.begin());
  m_order.insert(at, handle);
  NotifyChanged({ResultsListChange::Kind::Added, handle, position});
  return handle;
}

void ResultsListModel::Clear() {
  m_rows.clear();
  m_order.clear();
  NotifyChanged({ResultsListChange::Kind::Cleared, 0, 0});
}

void ResultsListModel::Remove(ResultRowHandle handle) {
  const auto it = std::find(m_order.begin(), m_order.end(), handle);
  if (it == m_order.end()) return;
  const auto position = static_cast<std::size_t>(it - m_order.begin());
  m_order.erase(it);
  m_rows.erase(handle);
  NotifyChanged({ResultsListChange::Kind::Removed, handle, position});
}

const ResultsListRow* ResultsListModel::Find(ResultRowHandle handle) const {
  const auto it = m_rows.find(handle);
  return it == m_rows.end() ? nullptr : &it->second;
}

void ResultsListModel::Set(ResultRowHandle handle, Column column, const std::string& text) {
  const auto it = m_rows.find(handle);
  if (it == m_rows.end()) return;
  std::string& cell = ColumnText(it->second, column);
  if (cell == text) return;
  cell = text;
  NotifyChanged({ResultsListChange::Kind::Changed, handle, 0});
}

void ResultsListModel::Sort(Column column, bool ascending) {
  m_sort_key = SortKey{column, ascending};
  std::vector<std::pair<const ResultsListRow*, ResultRowHandle>> rows;
  rows.reserve(m_order.size());
  for (const ResultRowHandle handle : m_order) rows.emplace_back(&m_rows.at(handle), handle);
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    return Before(*m_sort_key, *a.first, *b.first);
  });
  for (std::size_t i = 0; i < rows.size(); ++i) m_order[i] = rows[i].second;
  NotifyChanged({ResultsListChange::Kind::Sorted, 0, 0});
}

}  // namespace stockade
