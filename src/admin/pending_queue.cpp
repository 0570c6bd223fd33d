/*
 * Lists the documents waiting in NEEDS_SECURING, one row each or counted by matter, and runs the
 * commands on the selected rows. Form_Load fixes the mode and the library, and RefreshMe then runs
 * the mode's statements through LoadStatement, which appends to List. The row commands go through
 * OnSummaryLibrary, which connects to the remembered library for their steps and then returns to
 * the one that was current. Inside it, Remove and Reset ask the user, work through the selected
 * numbers, report the count and load the list again. Display state sits in public fields, and
 * ControlsChanged tells the attached control to read it.
 */
#include "admin/pending_queue.h"

#include <set>

#include "admin/list_commands.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

namespace {

namespace ui = platform::ui;

// SelectedNumbers finds its column by this header, so it has to stay equal to the "NUMBER" alias
// in DocumentStatement.
constexpr const char* kNumberHeader = "NUMBER";

// The columns LoadStatement reads of each statement. DocumentStatement: NUMBER, TYPE,
// RETRY_COUNT, LOCKED_BY, DOCSTATUS, APPLICATION; MatterStatementText: CLIENT_ID, MATTER_ID, TYPE,
// COUNT, STATUS, APPLICATION. The application is always last.
constexpr std::size_t kDocNumber = 0, kDocType = 1, kDocRetryCount = 2;
// These positions overlap with the document ones: 1 is the type there but the matter here, so each
// use has to know the mode.
constexpr std::size_t kClientId = 0, kMatterId = 1, kMatterType = 2, kMatterCount = 3;

// The where text has to end with a blank, because GROUP BY follows it directly. The status goes
// into a quoted literal as it stands, so it must be fixed text without a quote.
std::string MatterStatementText(const std::string& status, const std::string& where) {
  return "SELECT DISTINCT C.CLIENT_ID, M.MATTER_ID, P.PD_OBJ_TYPE AS \"TYPE\", COUNT(*) AS "
         "\"COUNT\", '" +
         status +
         "' AS \"STATUS\", A.APPLICATION FROM [OWNER].NEEDS_SECURING NU LEFT OUTER JOIN "
         "[OWNER].PROFILE P ON P.DOCNUMBER = NU.SID LEFT OUTER JOIN [OWNER].MATTER M ON "
         "M.SYSTEM_ID = P.MATTER LEFT OUTER JOIN [OWNER].CLIENT C ON C.SYSTEM_ID = M.CLIENT_ID "
         "LEFT OUTER JOIN [OWNER].APPS A ON A.SYSTEM_ID = P.APPLICATION " +
         where +
         "GROUP BY C.CLIENT_ID, M.MATTER_ID, P.PD_OBJ_TYPE, A.APPLICATION ORDER BY C.CLIENT_ID, "
         "M.MATTER_ID, P.PD_OBJ_TYPE, A.APPLICATION ";
}

}  // namespace

std::string PendingQueue::DocumentStatement() {
  return "SELECT DISTINCT NS.SID AS \"NUMBER\", P.PD_OBJ_TYPE AS \"TYPE\", NS.RETRY_COUNT, "
         "NS.LOCKED_BY, P.STATUS AS \"DOCSTATUS\", A.APPLICATION FROM [OWNER].NEEDS_SECURING NS "
         "LEFT OUTER JOIN [OWNER].PROFILE P ON P.DOCNUMBER = NS.SID LEFT OUTER JOIN [OWNER].APPS "
         "A ON A.SYSTEM_ID = P.APPLICATION ORDER BY NS.SID";
}

std::string PendingQueue::MatterStatement(bool walled) {
  // A wall row without a THING must not make NOT IN unknown for every document.
  static const std::string walls = "(SELECT DISTINCT THING FROM [OWNER].STOCKADE_LINK";
  // The walls text stops before its closing parenthesis, so that each branch can finish the
  // subquery: this one closes it at once, the other adds a WHERE first.
  if (walled) {
    return MatterStatementText(
        "WALLED", "WHERE P.MATTER IN " + walls + ") OR M.CLIENT_ID IN " + walls + ") ");
  }
  return MatterStatementText("NOT WALLED", "WHERE P.MATTER NOT IN " + walls +
                                               " WHERE THING IS NOT NULL) AND M.CLIENT_ID NOT IN " +
                                               walls + " WHERE THING IS NOT NULL) ");
}

// A value of "4" gives "File Part" and "7" gives "Unknown"; the application is used for 0 alone.
std::string PendingQueue::TypeText(const std::string& pd_obj_type, const std::string& application) {
  const double type = NumericValue(pd_obj_type);
  if (type == 0) return application;
  if (type == 1) return "Record";
  if (type == 4) return "File Part";
  return "Unknown";
}

void PendingQueue::ControlsChanged() {
  if (m_control != nullptr) m_control->ControlsChanged();
}

bool PendingQueue::Form_Load(std::int32_t summary_by_matter) {
  SummaryByMatter = summary_by_matter;
  SummaryLibrary = m_session.CurrentLibraryName();
  Caption = kDesignCaption;
  // Matter mode switches these off and the object is reused, so a later opening by document needs
  // them switched on again.
  RemoveEnabled = ResetEnabled = DisplayProfileEnabled = true;
  List.Reset();
  // Has to come before RefreshMe, which clears it when the list stays empty; set afterwards, it
  // would hide that result from the caller.
  Loaded = true;
  ControlsChanged();
  RefreshMe();
  return Loaded;
}

// Appends the statement's rows to the list, so two calls in a row build one combined list. A
// failed query leaves the list and the total as they were.
void PendingQueue::LoadStatement(const std::string& statement, bool walled_total, double& total) {
  const bool by_matter = SummaryByMatter == kByMatter;
  std::optional<QueryRows> rows;
  Skipping([&] { rows = m_session.Sql.Query(statement); });
  if (!rows) return;
  const std::vector<std::string>& names = rows->Columns;
  // The last result column names the application and feeds TYPE; it is no column of its own.
  const std::size_t shown = names.empty() ? 0 : names.size() - 1;
  const std::size_t key_column = by_matter ? kClientId : kDocNumber;
  const std::size_t type_column = by_matter ? kMatterType : kDocType;
  const std::size_t count_column = by_matter ? kMatterCount : kDocRetryCount;
  for (const auto& row : *rows) {
    // A row with a blank document number, or a blank client in matter mode, is neither listed nor
    // added to the total.
    if (row.empty() || Trim(row[key_column]).empty()) continue;
    // The counter runs on across both matter statements, so the first row kept from either one
    // sets the columns, once per refresh. If the first statement yields nothing, the second still
    // sets them.
    if (++m_row_counter == 1) {
      std::vector<AdminListColumn> columns;
      for (std::size_t c = 0; c < shown; ++c) {
        columns.push_back({.Header = names[c],
                           .AlignRight = c == count_column,
                           .ExtraTwips = by_matter ? 30 : 0});
      }
      List.SetColumns(std::move(columns));
    }
    std::vector<std::string> cells(shown);
    for (std::size_t c = 0; c < shown && c < row.size(); ++c) {
      // Column 0 is the document number in one mode and the client code in the other, so the
      // position alone cannot decide how a cell is formatted.
      if (c == kDocNumber && !by_matter) {
        cells[c] = FormatWhole(NumericValue(row[c]));
      } else if (c <= kMatterId && by_matter) {
        // Client and matter codes are codes, not numbers: "A12" and "00123" show as they are.
        cells[c] = Trim(row[c]);
      } else if (c == type_column) {
        // The last cell is the application, which is not shown itself but stands in for the type
        // when that is 0.
        cells[c] = TypeText(row[c], row.back());
      } else if (c == count_column) {
        cells[c] = FormatWhole(NumericValue(row[c]));
      } else {
        cells[c] = row[c];
      }
    }
    // Walled counts of 3 and 4 make a total of 7, however many documents the other matter
    // statement counted.
    if (walled_total && count_column < row.size()) total += NumericValue(row[count_column]);
    List.AddRow(std::move(cells));
  }
}

// Reads from whichever library is current. The row commands call it while OnSummaryLibrary still
// holds the window's own library.
void PendingQueue::RefreshMe() {
  Session& s = m_session;
  BeginListWork(s);
  List.RemoveRows();
  // Starting again from 0 makes LoadStatement set the columns anew for this load.
  m_row_counter = 0;
  double total = 0;
  const bool by_matter = SummaryByMatter == kByMatter;
  if (by_matter) {
    LoadStatement(MatterStatement(false), false, total);
    LoadStatement(MatterStatement(true), true, total);
  } else {
    LoadStatement(DocumentStatement(), false, total);
  }
  std::string library;
  Skipping([&] { library = s.CurrentLibraryName(); });
  if (by_matter) {
    Caption = "Matter Rows to Wall in " + library + " (Total: " + FormatWhole(total) + ")";
    RemoveEnabled = ResetEnabled = DisplayProfileEnabled = false;
  } else {
    Caption = "Stockade Pending Rows in " + library + " (Total: " + FormatWhole(List.Count()) + ")";
  }
  ControlsChanged();
  // Sorting is switched on after the rows are in; Remove and Reset switch it off while they work.
  List.SetSorted(true);
  s.Ui().SetMousePointer(ui::MousePointer::Default);
  if (List.Empty()) {
    if (m_control != nullptr) m_control->HideWindow();
    s.ShowMessage("Nothing to display", ui::kMbInformation);
    // Form_Load returns this flag, so an empty result tells its caller not to show the window. It
    // is cleared before the control is told to unload.
    Loaded = false;
    if (m_control != nullptr) m_control->UnloadWindow();
  }
}

// The steps run only after a successful connection, yet the earlier library is reconnected in
// either case. Each stage is skipped over on its own, so a failure in the steps does not prevent
// the return. With an empty list nothing is connected at all.
template <typename Steps>
void PendingQueue::OnSummaryLibrary(bool restore_status, Steps&& steps) {
  Session& s = m_session;
  if (List.Empty()) return;
  std::string remembered;
  Skipping([&] { remembered = s.CurrentLibraryName(); });
  // Read before the steps write their progress here, so what comes back is the text the user had
  // before the command.
  const std::string status = s.Ui().StatusText();
  bool connected = false;
  Skipping([&] { connected = s.ConnectLibrary(SummaryLibrary); });
  if (connected) Skipping(steps);
  Skipping([&] { s.ConnectLibrary(remembered); });
  if (restore_status) s.Ui().SetStatusText(status);
  s.Ui().SetMousePointer(ui::MousePointer::Default);
}

// Rows and numbers can differ: three selected rows showing 101, 101 and no valid number give a
// count of 3 and the single number 101.
std::vector<std::int32_t> PendingQueue::SelectedNumbers(std::size_t* selected) const {
  const int column = List.ColumnOf(kNumberHeader);
  std::vector<std::int32_t> numbers;
  std::set<std::int32_t> seen;
  std::size_t count = 0;
  // The test comes before the decrement takes effect, so the unsigned index visits Count() - 1
  // down to 0 and an empty list is passed over.
  for (std::size_t i = List.Count(); i-- > 0;) {
    if (!List.At(i).Selected) continue;
    ++count;
    const std::int32_t number = RowNumber(List.At(i), column);
    // A document listed twice (held by two workstations) is one document: its statement
    // already reaches every queue row of that number.
    if (number != 0 && seen.insert(number).second) numbers.push_back(number);
  }
  if (selected != nullptr) *selected = count;
  return numbers;
}

// Remove and Reset run in a frame that restores the status line, so this text stays there only
// until the command ends; the message box and the log carry the result.
void PendingQueue::Report(const std::string& text) {
  Session& s = m_session;
  s.WriteLog(text);
  s.WriteLog(kSeparatorLine);
  s.Ui().SetStatusText(text);
  s.ShowMessage(text, ui::kMbInformation);
}

void PendingQueue::MNRemove_Click() {
  Session& s = m_session;
  OnSummaryLibrary(true, [&] {
    std::size_t selected = 0;
    const std::vector<std::int32_t> numbers = SelectedNumbers(&selected);
    if (selected == 0) return;
    const bool every_row = selected == List.Count();
    const std::string question =
        every_row ? "Are you sure you want to remove all the row(s) from NEEDS_SECURING?"
                  : "Are you sure you want to remove " + FormatWhole(selected) +
                        " selected row(s) from NEEDS_SECURING?";
    // Returning leaves the steps only; OnSummaryLibrary still brings back the library, the status
    // line and the pointer.
    if (s.ShowMessage(question, ui::kMbYesNo | ui::kMbQuestion) != ui::kAnswerYes) return;
    BeginListWork(s);
    List.SetSorted(false);
    std::int64_t removed = 0;
    if (every_row) {
      // Only the listed documents: rows queued since the list was loaded stay for the run.
      s.Ui().SetStatusText("Removing " + FormatWhole(selected) + " row(s) from NEEDS_SECURING");
      // With 500 numbers to a list, 1200 documents take three statements of 500, 500 and 200. A
      // failed statement adds nothing to the count, and the next one still runs.
      for (const std::string& sids : NumberLists(numbers)) {
        Skipping([&] {
          removed += s.Sql.ExecuteCounted("DELETE FROM [OWNER].NEEDS_SECURING WHERE SID IN (" +
                                          sids + ")");
        });
      }
    } else {
      for (std::int32_t number : numbers) {
        const std::string sid = FormatWhole(number);
        s.Ui().SetStatusText("Removing item #" + sid + " from NEEDS_SECURING");
        Skipping([&] {
          removed += s.Sql.ExecuteCounted("DELETE FROM [OWNER].NEEDS_SECURING WHERE SID = " + sid);
        });
      }
    }
    // Told before the refresh, because a queue that is now empty makes RefreshMe close the window.
    // The number counts deleted table rows and can differ from the number of rows selected.
    Report(FormatWhole(removed) + " row(s) removed from NEEDS_SECURING");
    RefreshMe();
  });
}

void PendingQueue::MNReset_Click() {
  Session& s = m_session;
  OnSummaryLibrary(true, [&] {
    std::size_t selected = 0;
    const std::vector<std::int32_t> numbers = SelectedNumbers(&selected);
    if (selected == 0) return;
    if (s.ShowMessage("Are you sure you want to reset " + FormatWhole(selected) +
                          " selected row(s) in NEEDS_SECURING?",
                      ui::kMbYesNo | ui::kMbQuestion) != ui::kAnswerYes) {
      return;
    }
    BeginListWork(s);
    List.SetSorted(false);
    std::int64_t reset = 0;
    for (std::int32_t number : numbers) {
      const std::string sid = FormatWhole(number);
      s.Ui().SetStatusText("Resetting item #" + sid + " in NEEDS_SECURING");
      // Skipped per document, so one failed update does not keep the remaining documents from
      // being reset.
      Skipping([&] {
        reset += s.Sql.ExecuteCounted(
            "UPDATE [OWNER].NEEDS_SECURING SET RETRY_COUNT = 0, LOCKED_BY = '' WHERE SID = " + sid);
      });
    }
    RefreshMe();
    Report(FormatWhole(reset) + " row(s) reset in NEEDS_SECURING");
  });
}

void PendingQueue::MNDisplayProfile_Click() {
  Session& s = m_session;
  OnSummaryLibrary(false, [&] {
    std::size_t selected = 0;
    const std::vector<std::int32_t> numbers = SelectedNumbers(&selected);
    if (selected == 0) {
      s.ShowMessage("No item selected", ui::kMbInformation);
      return;
    }
    // Counts rows and not documents, so two selected rows of the same document are refused as
    // well.
    if (selected > 1) {
      s.ShowMessage("Please select only one item", ui::kMbInformation);
      return;
    }
    BeginListWork(s);
    // The list is empty when the selected row shows no valid document number; then no dialog
    // opens.
    if (!numbers.empty()) DisplayOwnProfile(s, numbers.front());
  });
}

void PendingQueue::DeleteKey() {
  // The command does not test the flag itself, so the key must: in matter mode the rows hold no
  // document number to remove.
  if (RemoveEnabled) MNRemove_Click();
}

void PendingQueue::EscapeKey() {
  ProcessState& process = m_session.Process;
  // The run itself clears IsBusy when it has finished its current document; clearing it here
  // would let an Exit end the program in the middle of that document.
  if (!process.IsBusy || process.CancelRequested) return;
  process.CancelRequested = true;
  m_session.ShowMessage("Task Canceled", ui::kMbInformation);
}

}  // namespace stockade
