#include "session/results_list_model.h"

#include <algorithm>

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

ResultRowHandle ResultsListModel::Add(const ResultsListRow& row) {
  const ResultRowHandle handle = m_next_handle++;
  m_rows.push_back({handle, row});
  NotifyChanged(handle);
  return handle;
}

void ResultsListModel::Clear() {
  m_rows.clear();
  NotifyChanged(0);
}

void ResultsListModel::Remove(ResultRowHandle handle) {
  auto it = std::find_if(m_rows.begin(), m_rows.end(),
                         [handle](const Slot& slot) { return slot.Handle == handle; });
  if (it == m_rows.end()) return;
  m_rows.erase(it);
  NotifyChanged(0);
}

const ResultsListRow* ResultsListModel::Find(ResultRowHandle handle) const {
  for (const auto& slot : m_rows) {
    if (slot.Handle == handle) return &slot.Row;
  }
  return nullptr;
}

ResultsListModel::Slot* ResultsListModel::FindSlot(ResultRowHandle handle) {
  for (auto& slot : m_rows) {
    if (slot.Handle == handle) return &slot;
  }
  return nullptr;
}

void ResultsListModel::Set(ResultRowHandle handle, Column column, const std::string& text) {
  Slot* slot = FindSlot(handle);
  if (slot == nullptr) return;
  ColumnText(slot->Row, column) = text;
  NotifyChanged(handle);
}

void ResultsListModel::Sort(Column column, bool ascending) {
  std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Slot& a, const Slot& b) {
    const std::string& x = ColumnText(a.Row, column);
    const std::string& y = ColumnText(b.Row, column);
    return ascending ? x < y : y < x;
  });
  NotifyChanged(0);
}

}  // namespace stockade
