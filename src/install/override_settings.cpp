/*
 * Reads the current library's check-box columns and stored override rows into members for a window
 * to show, and writes a new choice into the session's libraries one after another. Loading has a
 * fixed order: the list, then the stored rows, then the selection, which compares the two. Saving
 * works from its arguments, not from the loaded members, switches the current library as it goes
 * and switches back by name at the end.
 */
#include "install/override_settings.h"

#include <algorithm>

#include "platform/error.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

using platform::ui::MousePointer;

std::string OverrideSettings::ColumnListStatement() {
  return "SELECT COLNAME FROM [OWNER].DOCSCOLUMN WHERE OBJECTTYPE = 'CHECKBOX' AND TBNAME = "
         "'PROFILE' ORDER BY COLNAME";
}

// There is no SUB_KEY condition: BYPASS and INCLUDE rows go alike, so a change of kind leaves no
// row of the old kind behind.
std::string OverrideSettings::DeleteDefinitionStatement() {
  return "DELETE FROM [OWNER].TARN_SETTINGS WHERE MASTER_KEY = 'STOCKADE' AND SECTION_KEY = "
         "'OVERRIDE_DEFINITION'";
}

// The kind becomes SUB_KEY, by which LoadStoredDefinition tells the two apart. Kind INCLUDE and
// column SECURED, for example, end the statement with 'INCLUDE', 1, 'SECURED').
std::string OverrideSettings::InsertDefinitionStatement(const std::string& kind,
                                                        const std::string& column) {
  return "INSERT INTO [OWNER].TARN_SETTINGS (MASTER_KEY, SECTION_KEY, SUB_KEY, KEY_TYPE, "
         "CHAR_VAL) VALUES('STOCKADE', 'OVERRIDE_DEFINITION', '" +
         SqlQuote(kind) + "', 1, '" + SqlQuote(column) + "')";
}

std::string OverrideSettings::CheckBoxColumnCountStatement(const std::string& column) {
  return "SELECT COUNT(*) FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'PROFILE' AND OBJECTTYPE = "
         "'CHECKBOX' AND UPPER(COLNAME) = '" +
         SqlQuote(ToUpper(column)) + "'";
}

void OverrideSettings::Form_Load() {
  Session& s = m_session;
  std::string remembered;
  Skipping([&] { s.Ui().SetMousePointer(MousePointer::Hourglass); });
  Skipping([&] { s.MonitorHeartbeat(); });
  m_bypass_column.clear();
  m_include_column.clear();
  Skipping([&] { remembered = s.CurrentLibraryName(); });

  // The list gets its first entry before a query runs: the sort in LoadColumnList starts at
  // begin() + 1, and the window has an entry to show when the table is absent or a query gives
  // nothing.
  m_columns = {kNoOverrideColumn};
  m_selected = kNoOverrideColumn;
  m_can_save = s.Library.SettingsTablePresent;

  if (!m_can_save) {
    Skipping([&] {
      s.ShowMessage("Error: Unable to set bypass column for library " + remembered +
                        " because the TARN_SETTINGS table is not found",
                    platform::ui::kMbExclamation);
    });
  } else {
    Skipping([&] { LoadColumnList(); });
    Skipping([&] { LoadStoredDefinition(); });
    SelectStoredColumn();
  }
  // The two fallbacks wait until after SelectStoredColumn, which takes an empty name as no
  // definition. Set sooner, with just an INCLUDE row stored, the bypass name "***NONE***" would
  // match the first list entry and end the search before the include column.
  if (m_bypass_column.empty()) m_bypass_column = kNoOverrideColumn;
  if (m_include_column.empty()) m_include_column = kNoOverrideColumn;
  Skipping([&] { s.ConnectLibrary(remembered); });
  Skipping([&] { s.Ui().SetMousePointer(MousePointer::Default); });
}

void OverrideSettings::LoadColumnList() {
  const auto rows = m_session.Sql.Query(ColumnListStatement());
  if (!rows) return;
  for (const auto& row : *rows) {
    if (row.empty()) continue;
    const std::string& name = row.front();  // the statement's one column, COLNAME
    // The column goes into trigger texts as a name: only a plain name is offered.
    if (name.empty() || !IsSafeIdentifier(name)) continue;
    const bool listed = std::any_of(m_columns.begin(), m_columns.end(),
                                    [&](const auto& c) { return EqualsNoCase(c, name); });
    if (!listed) m_columns.push_back(name);
  }
  // "***NONE***" sorts first; the list ignores letter case as it sorts.
  std::stable_sort(
      m_columns.begin() + 1, m_columns.end(),
      [](const std::string& a, const std::string& b) { return ToUpper(a) < ToUpper(b); });
}

// With several rows, a later one that names a column replaces the earlier name of its kind, and
// m_include follows the last BYPASS or INCLUDE row read, even one that holds "***NONE***".
void OverrideSettings::LoadStoredDefinition() {
  const auto rows = m_session.Sql.Query(kOverrideDefinitionQuery);
  if (!rows) return;
  for (const auto& row : *rows) {
    if (row.size() < kOverrideDefinitionColumns) continue;
    const std::string key = ToUpper(row[kOverrideSubKey]);
    const std::string& column = row[kOverrideCharVal];
    const bool none = column == kNoOverrideColumn;
    if (key == "BYPASS") {
      if (!none) m_bypass_column = Trim(column);
      m_include = false;
    } else if (key == "INCLUDE") {
      if (!none) m_include_column = Trim(column);
      m_include = true;
    }
  }
}

// The first match in list order wins. A stored column that the list lacks leaves m_selected at
// "***NONE***", while BypassColumn or IncludeColumn still gives the stored name.
void OverrideSettings::SelectStoredColumn() {
  for (const std::string& entry : m_columns) {
    if ((!m_bypass_column.empty() && EqualsNoCase(entry, m_bypass_column)) ||
        (!m_include_column.empty() && EqualsNoCase(entry, m_include_column))) {
      m_selected = entry;
      break;
    }
  }
}

// An unsafe name is turned down without a query, and a count that cannot be read is taken as no
// such column, so Save leaves that library's rows alone.
bool OverrideSettings::IsCheckBoxColumn(const std::string& column) {
  if (!IsSafeIdentifier(column)) return false;
  const auto rows = m_session.Sql.Query(CheckBoxColumnCountStatement(column));
  return rows && NumericValue(rows->FirstValue()) > 0;
}

void OverrideSettings::Save(const std::string& column, bool include,
                            const std::function<void(const std::string&)>& show_status) {
  Session& s = m_session;
  std::string previous;
  Skipping([&] { previous = s.CurrentLibraryName(); });
  Skipping([&] { s.Ui().SetMousePointer(MousePointer::Hourglass); });
  Skipping([&] { s.MonitorHeartbeat(); });

  const bool none = Trim(column).empty() || column == kNoOverrideColumn;
  try {
    // The names first: every library is visited in the session's order.
    std::vector<std::string> names;
    if (s.Dm.LibsObject) {
      const std::int32_t count = s.Dm.LibsObject->Count();
      for (std::int32_t i = 1; i <= count; ++i) names.push_back(s.Dm.LibsObject->Item(i)->Name());
    }
    for (const std::string& name : names) {
      if (show_status) show_status("Setting bypass column in library " + name);
      if (!s.ConnectLibrary(name) || !s.Library.SettingsTablePresent) continue;
      // The list came from one library: another library's PROFILE may lack the column, and a
      // definition naming it would break that library's queue trigger.
      if (!none && !IsCheckBoxColumn(column)) {
        s.WriteLog("Warning: column " + column + " is not a PROFILE check-box column in library " +
                   name + " - override not changed");
        continue;
      }
      // Deleting first leaves the library with the new row alone; the reverse order would delete
      // the row just written.
      s.Sql.Execute(DeleteDefinitionStatement());
      if (!none) s.Sql.Execute(InsertDefinitionStatement(include ? "INCLUDE" : "BYPASS", column));
    }
  } catch (const platform::PlatformError& error) {
    // The try block surrounds the whole loop, so a platform error ends the round: libraries
    // already done keep the new definition, and those not yet reached keep the old one.
    s.LogError(error);
  }

  // This stands after the catch, so the earlier library is made current again after a platform
  // error as well.
  bool reconnected = false;
  Skipping([&] { reconnected = s.ConnectLibrary(previous); });
  if (!reconnected) {
    Skipping([&] { s.WriteLog("Error: Unable to connect to library " + previous); });
  }
  Skipping([&] { s.Ui().SetMousePointer(MousePointer::Default); });
}

void OverrideSettings::Form_Unload() {
  Skipping([&] { m_session.Ui().SetMousePointer(MousePointer::Default); });
  Skipping([&] { m_session.MonitorHeartbeat(); });
}

}  // namespace stockade
