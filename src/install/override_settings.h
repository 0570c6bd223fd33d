#pragma once

// The logic of the override column window "Stockade Override Settings": which check-box column
// of PROFILE lets documents bypass securing (or limits securing to the documents that have it
// set), stored as the override definition row of TARN_SETTINGS in every library of the session
// that has the table. The window binds its list, check box and status label to this class.

#include <functional>
#include <string>
#include <vector>

namespace stockade {

class Session;

class OverrideSettings {
 public:
  explicit OverrideSettings(Session& session) : m_session(session) {}

  // Fills the column list from the current library and selects the stored definition. On a
  // library without TARN_SETTINGS the user is told, the list holds only "***NONE***" and
  // saving is not offered. The values loaded stay here: the current library's override state
  // is not touched.
  void Form_Load();

  // "***NONE***" first, then the current library's PROFILE check-box columns, sorted.
  const std::vector<std::string>& Columns() const { return m_columns; }
  // The entry that the stored definition selects ("***NONE***" when none matches).
  const std::string& Selected() const { return m_selected; }
  // Ticked for an include column, unticked for a bypass column.
  bool Include() const { return m_include; }
  // False when the current library has no TARN_SETTINGS: saving would only delete the
  // definition of every other library.
  bool CanSave() const { return m_can_save; }
  // The stored definition as loaded, "***NONE***" when there is none.
  const std::string& BypassColumn() const { return m_bypass_column; }
  const std::string& IncludeColumn() const { return m_include_column; }

  // Writes the choice into every library of the session that has TARN_SETTINGS: the old
  // definition rows go and, unless the column is "***NONE***" or blank, one row for the column
  // is written. A library whose PROFILE has no check-box column of that name keeps its rows,
  // with a warning in the log. show_status receives "Setting bypass column in library <name>"
  // before each library. The library current before is current again afterwards.
  void Save(const std::string& column, bool include,
            const std::function<void(const std::string&)>& show_status);

  // The end of the window, after OK or Cancel: the default pointer and one yield.
  void Form_Unload();

  // The statements. K is "BYPASS" or "INCLUDE".
  static std::string ColumnListStatement();
  static std::string DeleteDefinitionStatement();
  static std::string InsertDefinitionStatement(const std::string& kind, const std::string& column);
  static std::string CheckBoxColumnCountStatement(const std::string& column);

 private:
  // The steps of Form_Load: the check-box columns into the list, the stored definition, and the
  // list entry it names.
  void LoadColumnList();
  void LoadStoredDefinition();
  void SelectStoredColumn();
  // True when the current library's PROFILE has a check-box column of that name.
  bool IsCheckBoxColumn(const std::string& column);

  Session& m_session;
  std::vector<std::string> m_columns;
  std::string m_selected;
  bool m_include = false;
  bool m_can_save = true;
  std::string m_bypass_column;
  std::string m_include_column;
};

}  // namespace stockade
