#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "session/change_notifier.h"

namespace stockade {

// One line of the results list `ListResults`: the document the run took up and what became of it.
struct ResultsListRow {
  std::string Item = {};      // the queue row's SID, "#0"
  std::string ItemType = {};  // written by the securing engine ("Workspace", "File Part", ...)
  std::string DateTime = {};  // "YYYY-MM-DD-HH:MM:SS" when the document was taken up
  // A wall column code: "Y", "N", "X", "U", "T", "A", "D", "F", "B", "C", "MD".
  std::string Wall = {};
  std::string Results = {};  // "Working...", "Processed", "Error", ...
};

// A row's handle stays valid while the row exists, whatever rows are added, removed or sorted;
// 0 is no row.
using ResultRowHandle = std::uint64_t;

// The results list. Listeners get the handle of the row that changed, or 0 when the whole list
// changed (cleared, sorted, a row removed).
class ResultsListModel : public ChangeNotifier<ResultRowHandle> {
 public:
  enum class Column { Item, ItemType, DateTime, Wall, Results };

  ResultRowHandle Add(const ResultsListRow& row);
  void Clear();
  void Remove(ResultRowHandle handle);
  std::size_t Count() const { return m_rows.size(); }

  // The row of that handle, or nullptr when it is gone.
  const ResultsListRow* Find(ResultRowHandle handle) const;
  // Sets one column of a row; a handle of a removed row (or 0) is ignored.
  void Set(ResultRowHandle handle, Column column, const std::string& text);

  // 0-based position in the list's current order.
  const ResultsListRow& At(std::size_t index) const { return m_rows.at(index).Row; }
  ResultRowHandle HandleAt(std::size_t index) const { return m_rows.at(index).Handle; }

  // Orders the rows by the text of one column.
  void Sort(Column column, bool ascending);

 private:
  struct Slot {
    ResultRowHandle Handle;
    ResultsListRow Row;
  };
  Slot* FindSlot(ResultRowHandle handle);

  std::vector<Slot> m_rows;
  ResultRowHandle m_next_handle = 1;
};

}  // namespace stockade
