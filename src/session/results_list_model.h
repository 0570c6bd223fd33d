#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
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

// What changed in the results list, so that a view touches only that: one row added, changed or
// removed, or the whole list emptied or put in a new order.
struct ResultsListChange {
  enum class Kind {
    Added,    // Row was added at Position of the list's order
    Changed,  // a column of Row, at Position, took a new text
    Removed,  // Row left Position
    Cleared,  // every row went
    Sorted,   // the rows took a new order
  };
  Kind What = Kind::Cleared;
  ResultRowHandle Row = 0;
  std::size_t Position = 0;
};

// The results list. A run adds a row per document and sets its columns while it secures the
// document; each of those costs the same however long the list has grown. Once the list was
// sorted, rows added later take their place in that order, as a sorted list control places them;
// a row whose text changes afterwards stays where it is.
class ResultsListModel : public ChangeNotifier<const ResultsListChange&> {
 public:
  enum class Column { Item, ItemType, DateTime, Wall, Results };

  ResultRowHandle Add(const ResultsListRow& row);
  // Empties the list; the order a sort gave stays for the rows added later.
  void Clear();
  void Remove(ResultRowHandle handle);
  std::size_t Count() const { return m_order.size(); }

  // The row of that handle, or nullptr when it is gone.
  const ResultsListRow* Find(ResultRowHandle handle) const;
  // The row's 0-based position in the list's order; nothing when it is gone. As cheap for the
  // row just added as for a short list, also once the list is sorted.
  std::optional<std::size_t> PositionOf(ResultRowHandle handle) const;
  // Sets one column of a row; a handle of a removed row (or 0) is ignored.
  void Set(ResultRowHandle handle, Column column, const std::string& text);

  // 0-based position in the list's current order.
  const ResultsListRow& At(std::size_t index) const { return m_rows.at(m_order.at(index)).Row; }
  ResultRowHandle HandleAt(std::size_t index) const { return m_order.at(index); }

  // Orders the rows by the text of one column, and keeps that order for rows added later.
  void Sort(Column column, bool ascending);

 private:
  struct SortKey {
    Column By;
    bool Ascending;
  };
  // A row and where it stood in the order when last looked at. Every position before
  // m_stale_from is exact; a later one may have moved since and is renumbered when it is asked
  // for, so that adding and changing the newest row never walks the list.
  struct Entry {
    ResultsListRow Row;
    mutable std::size_t Position = 0;
  };
  bool Before(const SortKey& key, const ResultsListRow& a, const ResultsListRow& b) const;
  void Renumber() const;

  std::unordered_map<ResultRowHandle, Entry> m_rows;
  std::vector<ResultRowHandle> m_order;  // the handles in the list's order
  mutable std::size_t m_stale_from = 0;
  std::optional<SortKey> m_sort_key;
  ResultRowHandle m_next_handle = 1;
};

// The text of one column of a row.
const std::string& ColumnText(const ResultsListRow& row, ResultsListModel::Column column);

}  // namespace stockade
