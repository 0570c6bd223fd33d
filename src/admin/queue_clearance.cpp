/*
 * Lists the rows of the NEEDS_SECURING queue and removes, resets or displays the selected ones.
 * Loading stamps each row with the name of the library it was read from, and the commands later
 * connect to the library a row names, not to whichever is current. They run inside KeepingLibrary,
 * which puts the former library back afterwards. The database calls sit in Skipping, so that a
 * failure costs one step and the rest goes on.
 */
#include "admin/queue_clearance.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "admin/list_commands.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

namespace {

namespace ui = platform::ui;

std::vector<AdminListColumn> DesignColumns() {
  return {{.Header = "#", .WidthTwips = 900},
          {.Header = "Library", .WidthTwips = 1400},
          {.Header = "Retry Count", .AlignRight = true, .WidthTwips = 1300},
          {.Header = "Locked By", .WidthTwips = 1300}};
}

}  // namespace

QueueClearance::QueueClearance(Session& session) : m_session(session) {
  List.Reset(DesignColumns());
}

namespace {

// The columns of ListStatement's SELECT, in its order.
enum ListColumn : std::size_t { kNumber, kLibrary, kRetryCount, kLockedBy, kListColumns };

}  // namespace

std::string QueueClearance::ListStatement(const std::string& library_name) {
  // The library name goes in as a quoted constant, not as a column of the table: for a library
  // MAIN each row comes back as SID, MAIN, RETRY_COUNT, LOCKED_BY, which already is the layout of
  // a list row.
  return "SELECT SID, '" + SqlQuote(library_name) +
         "', RETRY_COUNT, LOCKED_BY FROM [OWNER].NEEDS_SECURING ORDER BY SID";
}

void QueueClearance::Form_Load() {
  List.Reset(DesignColumns());
  RemoveEnabled = DisplayProfileEnabled = true;
  RefreshMe();
}

void QueueClearance::RefreshMe() {
  Session& s = m_session;
  BeginListWork(s);
  List.RemoveRows();
  std::string library;
  Skipping([&] { library = s.CurrentLibraryName(); });
  std::optional<QueryRows> rows;
  Skipping([&] { rows = s.Sql.Query(ListStatement(library)); });
  if (rows) {
    for (auto& row : *rows) {
      // Pads a short result row so that the indexing below stays in range; a row without a SID is
      // then dropped, as no command could address it.
      row.resize(kListColumns);
      if (row[kNumber].empty()) continue;
      List.AddRow({FormatWhole(NumericValue(row[kNumber])), row[kLibrary],
                   FormatWhole(NumericValue(row[kRetryCount])), row[kLockedBy]});
    }
  }
  List.Changed();
  s.Ui().SetMousePointer(ui::MousePointer::Default);
}

void QueueClearance::PopupOpening() {
  const std::size_t selected = List.SelectedCount();
  DisplayProfileEnabled = selected == 1;
  RemoveEnabled = selected >= 1;
}

// The steps run inside Skipping, so the reconnect and the pointer reset below still happen when
// they fail. A return inside the steps leaves only their lambda, not this method.
template <typename Steps>
void QueueClearance::KeepingLibrary(Steps&& steps) {
  Session& s = m_session;
  std::string remembered;
  Skipping([&] { remembered = s.CurrentLibraryName(); });
  BeginListWork(s);
  Skipping(steps);
  Skipping([&] { s.ConnectLibrary(remembered); });
  s.Ui().SetMousePointer(ui::MousePointer::Default);
}

void QueueClearance::MNRemove_Click() {
  Session& s = m_session;
  const std::size_t selected = List.SelectedCount();
  // Needed although the menu item may be disabled: the Del key calls this directly.
  if (selected == 0) return;
  if (s.ShowMessage("Are you sure you want to remove " + FormatWhole(selected) +
                        " selected row(s) from NEEDS_SECURING?",
                    ui::kMbYesNo | ui::kMbQuestion) != ui::kAnswerYes) {
    return;
  }
  List.SetSorted(false);
  std::int64_t removed = 0;
  KeepingLibrary([&] {
    // The session's libraries in their order, each with the numbers to delete in it, taken from
    // the bottom of the list upward.
    std::vector<std::pair<std::string, std::vector<std::int32_t>>> libraries;
    // Item counts from 1. Without a library collection the count is 0 and nothing gets deleted; a
    // library whose name cannot be read is left out alone.
    Skipping([&] {
      const std::int32_t count = s.Dm.LibsObject ? s.Dm.LibsObject->Count() : 0;
      for (std::int32_t k = 1; k <= count; ++k) {
        Skipping([&] { libraries.push_back({ToUpper(s.Dm.LibsObject->Item(k)->Name()), {}}); });
      }
    });
    std::set<std::pair<std::string, std::int32_t>> seen;
    for (std::size_t i = List.Count(); i-- > 0;) {
      const AdminListRow& row = List.At(i);
      const std::int32_t number = RowNumber(row, kNumber);
      const std::string& library = row.Cell(kLibrary);
      if (!row.Selected || number == 0 || library.empty()) continue;
      // Names compare without regard to case. A row whose library is not among the session's gets
      // no bucket and so stays in the list, and seen keeps a queue row listed twice from entering
      // the DELETE twice.
      for (auto& [name, numbers] : libraries) {
        if (!EqualsNoCase(name, library)) continue;
        if (seen.insert({name, number}).second) numbers.push_back(number);
        break;
      }
    }
    for (const auto& [name, numbers] : libraries) {
      if (numbers.empty()) continue;
      bool connected = false;
      Skipping([&] { connected = s.ConnectLibrary(name); });
      if (!connected) continue;
      for (const std::string& sids : NumberLists(numbers)) {
        Skipping([&] {
          removed += s.Sql.ExecuteCounted("DELETE FROM [OWNER].NEEDS_SECURING WHERE SID IN (" +
                                          sids + ") AND TABLE_NAME = '[OWNER].PROFILE'");
        });
      }
      // Goes from the bottom up because RemoveAt shifts the rows below: with rows 1 and 2
      // selected, removing 1 first would move 2 into its place and the next index would miss it.
      for (std::size_t i = List.Count(); i-- > 0;) {
        if (List.At(i).Selected && EqualsNoCase(List.At(i).Cell(kLibrary), name)) List.RemoveAt(i);
      }
    }
    s.ShowMessage(FormatWhole(removed) + " row(s) removed from NEEDS_SECURING", ui::kMbInformation);
  });
}

void QueueClearance::MNReset_Click() {
  Session& s = m_session;
  const std::size_t selected = List.SelectedCount();
  if (selected == 0) return;
  if (s.ShowMessage("Are you sure you want to reset " + FormatWhole(selected) +
                        " selected row(s) in NEEDS_SECURING?",
                    ui::kMbYesNo | ui::kMbQuestion) != ui::kAnswerYes) {
    return;
  }
  KeepingLibrary([&] {
    std::int64_t reset = 0;
    // A queue row listed twice is reset by its first statement; the second row only shows it.
    std::map<std::pair<std::string, std::int32_t>, bool> done;
    for (std::size_t i = 0; i < List.Count(); ++i) {
      const AdminListRow& row = List.At(i);
      const std::int32_t number = RowNumber(row, kNumber);
      const std::string library = row.Cell(kLibrary);
      if (!row.Selected || number == 0 || library.empty()) continue;
      const auto key = std::make_pair(ToUpper(library), number);
      auto found = done.find(key);
      // The outcome is remembered per upper-case library and number. With SID 12 selected under
      // both Lib and LIB, the first row runs the UPDATE and counts 1, the second finds the key and
      // only has its cells cleared. A failed connection is not remembered, so a later duplicate
      // tries again.
      if (found == done.end()) {
        bool connected = false;
        Skipping([&] { connected = s.ConnectLibrary(library); });
        if (!connected) continue;
        std::int32_t changed = 0;
        Skipping([&] {
          changed = s.Sql.ExecuteCounted(
              "UPDATE [OWNER].NEEDS_SECURING SET LOCKED_BY = '', RETRY_COUNT = 0 WHERE SID = " +
              FormatWhole(number));
        });
        reset += changed;
        found = done.emplace(key, changed != 0).first;
      }
      if (found->second) {
        List.SetCell(i, kLockedBy, "");
        List.SetCell(i, kRetryCount, "0");
      }
    }
    s.ShowMessage(FormatWhole(reset) + " row(s) reset in NEEDS_SECURING", ui::kMbInformation);
  });
}

void QueueClearance::MNDisplayProfile_Click() {
  Session& s = m_session;
  if (List.Empty()) return;
  KeepingLibrary([&] {
    for (std::size_t i = 0; i < List.Count(); ++i) {
      const AdminListRow& row = List.At(i);
      // Only the first selected row counts: the return below ends the steps after it, whether or
      // not its library could be connected.
      if (!row.Selected) continue;
      const std::int32_t number = RowNumber(row, kNumber);
      const std::string library = row.Cell(kLibrary);
      bool connected = false;
      if (number != 0 && !library.empty()) {
        Skipping([&] { connected = s.ConnectLibrary(library); });
      }
      if (connected) DisplayOwnProfile(s, number);
      return;
    }
  });
}

}  // namespace stockade
