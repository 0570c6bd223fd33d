/*
 * Holds the ticked library list and tells its listeners after a change, once the entries already
 * have their new values. Positions shift on Sort and Clear, so an index from IndexOf is good until
 * then.
 */
#include "session/library_list_model.h"

#include <algorithm>

#include "session/text_util.h"

namespace stockade {

void LibraryListModel::Clear() {
  m_entries.clear();
  NotifyChanged();
}

void LibraryListModel::Add(const std::string& name, bool ticked) {
  m_entries.push_back({name, ticked});
  NotifyChanged();
}

void LibraryListModel::SetTicked(std::size_t index, bool ticked) {
  // A position past the end throws here, before listeners are told.
  m_entries.at(index).Ticked = ticked;
  NotifyChanged();
}

void LibraryListModel::SetAllTicked(bool ticked) {
  for (auto& entry : m_entries) entry.Ticked = ticked;
  NotifyChanged();
}

int LibraryListModel::IndexOf(const std::string& name) const {
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (EqualsNoCase(m_entries[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::string> LibraryListModel::TickedNames() const {
  std::vector<std::string> names;
  for (const auto& entry : m_entries) {
    if (entry.Ticked) names.push_back(entry.Name);
  }
  return names;
}

void LibraryListModel::Sort(bool ascending) {
  // Names compare by byte value, case included, unlike IndexOf. Equal names keep their relative
  // order in both directions.
  std::stable_sort(m_entries.begin(), m_entries.end(), [ascending](const Entry& a, const Entry& b) {
    return ascending ? a.Name < b.Name : b.Name < a.Name;
  });
  NotifyChanged();
}

}  // namespace stockade
