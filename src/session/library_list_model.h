#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "session/change_notifier.h"

namespace stockade {

// The library list `LibBox`: one entry per DM library, its name upper-cased, with the tick that
// makes the securing run work it. Runs take the ticked entries in list order.
class LibraryListModel : public ChangeNotifier<> {
 public:
  struct Entry {
    std::string Name;
    bool Ticked = false;
  };

  void Clear();
  void Add(const std::string& name, bool ticked);
  std::size_t Count() const { return m_entries.size(); }
  // 0-based position.
  const Entry& At(std::size_t index) const { return m_entries.at(index); }
  void SetTicked(std::size_t index, bool ticked);
  void SetAllTicked(bool ticked);
  // The position of the entry with that name (any case), or -1.
  int IndexOf(const std::string& name) const;
  std::vector<std::string> TickedNames() const;
  // Orders the entries by name.
  void Sort(bool ascending);

 private:
  std::vector<Entry> m_entries;
};

}  // namespace stockade
