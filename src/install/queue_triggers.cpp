#include "install/queue_triggers.h"

#include <functional>

#include "install/install_checks.h"
#include "install/queue_trigger_texts.h"
#include "install/sql_login_check.h"
#include "platform/error.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

namespace {

const std::string& kSep = kSeparatorLine;

const char* ColumnName(QueueColumn column) {
  return column == QueueColumn::LAST_UPDATE ? "LAST_UPDATE" : "DOCSTATUS";
}

// One run of the installation on the library made current for it.
class TriggerInstallation {
 public:
  TriggerInstallation(Session& session, std::string library)
      : m_session(session), m_library(std::move(library)) {}

  bool Install();

 private:
  void LogStep(const std::string& text) {
    m_session.WriteLog(text);
    m_session.WriteLog(kSep);
  }
  void Run(const std::string& statement) { m_session.Sql.Execute(statement); }
  double Count(const std::string& statement) {
    const auto rows = m_session.Sql.Query(statement);
    return rows ? NumericValue(rows->FirstValue()) : 0;
  }
  std::string LibraryOverrideClause();
  bool QueueColumnStep(QueueColumn column);
  // Takes a key, adds the column when asked and counts it again, then registers it.
  bool RegisterQueueColumn(QueueColumn column, bool add_column);
  // Column 1 of the first row of a query; empty when there is none.
  std::string FirstText(const std::string& statement) {
    const auto rows = m_session.Sql.Query(statement);
    return rows && !rows->empty() && !rows->front().empty() ? rows->front().front() : std::string();
  }
  bool InstallOracleTrigger(const std::string& override_clause);
  // Drops and creates one cursor trigger and looks it up; false (reported) when it is missing.
  // A stand-in trigger with the new text queues what is saved meanwhile.
  bool ReplaceCursorTrigger(const std::string& table, const std::string& drop_statement);
  // Whether the named trigger is there; a count that cannot be read counts as there.
  bool TriggerPresent(const std::string& name) {
    const auto rows = m_session.Sql.Query(TriggerCountStatement(name));
    return !rows || NumericValue(rows->FirstValue()) != 0;
  }
  // Creates the trigger (or its stand-in) and looks it up; false (reported) when it is missing.
  bool CreateCursorTrigger(const std::string& table, bool stand_in);

  Session& m_session;
  const std::string m_library;
};

bool TriggerInstallation::Install() {
  Session& s = m_session;
  if (!CheckSQLLogin(s, m_library, "STOCKADESETUPTRIGGERS")) return false;
  for (const char* table : {"NEEDS_SECURING", "STOCKADE_LINK"}) {
    if (!s.TableExists(table)) {
      ReportInstallProblem(s, std::string(table) + " table does not exist in library " + m_library +
                                  " - cannot continue");
      return false;
    }
  }
  if (!CheckAdministrator(s, m_library)) return false;

  LogStep("Ensuring that profile-level security is enabled in library " + m_library);
  Run("UPDATE [OWNER].DOCSPARMS SET PROFSEC = 'Y'");
  Run("UPDATE [OWNER].GROUPS SET PROFSEC = 'Y'");
  const std::string override_clause = LibraryOverrideClause();

  const std::int32_t engine = s.Library.DatabaseEngine;
  if (IsOracleEngine(engine)) {
    // CREATE OR REPLACE swaps the old trigger for the new in one statement: no save meets the
    // table without one, as it would between a drop and the create.
    LogStep("Dropping any existing trigger for PROFILE");
    LogStep("Creating new trigger for PROFILE");
    return InstallOracleTrigger(override_clause);
  }

  // The columns come before the old trigger goes: a library whose columns cannot be added keeps
  // the trigger it has, and with it the queueing of its documents.
  for (QueueColumn column : {QueueColumn::LAST_UPDATE, QueueColumn::DOCSTATUS}) {
    if (!QueueColumnStep(column)) return false;
  }
  LogStep("Dropping any existing trigger for PROFILE");
  const std::string profile_trigger = TriggerName(kProfileTable);
  const std::string drop = engine == 6 ? PlainDropTriggerStatement(profile_trigger)
                                       : GuardedDropTriggerStatement(profile_trigger);
  if (!ReplaceCursorTrigger(kProfileTable, drop)) return false;
  if (s.Library.FilePartMatterColumn.empty()) {
    LogStep("no link from MATTER to PD_FILE_PART table - not creating PD_FILE_PART trigger");
    return true;
  }
  return ReplaceCursorTrigger(kFilePartTable,
                              GuardedDropTriggerStatement(TriggerName(kFilePartTable)));
}

std::string TriggerInstallation::LibraryOverrideClause() {
  Session& s = m_session;
  if (!s.Library.SettingsTablePresent) return {};
  LogStep("Determining override information (if any)");
  const auto rows = s.Sql.Query(kOverrideDefinitionQuery);
  if (!rows) return {};
  for (const auto& row : *rows) {
    const std::string sub_key = row.size() > kOverrideSubKey ? ToUpper(row[kOverrideSubKey]) : "";
    const std::string column = row.size() > kOverrideCharVal ? Trim(row[kOverrideCharVal]) : "";
    const bool bypass = sub_key == "BYPASS";
    if ((!bypass && sub_key != "INCLUDE") || column == kNoOverrideColumn) continue;
    // The column goes into the trigger's text as a name.
    if (!IsSafeIdentifier(column)) {
      LogStep("Warning: override column " + column + " is not a valid column name - ignored");
      continue;
    }
    return OverrideClause(column, !bypass);
  }
  return {};
}

bool TriggerInstallation::QueueColumnStep(QueueColumn column) {
  Session& s = m_session;
  const std::string name = ColumnName(column);
  if (Count(QueueColumnCountStatement(column)) != 0) {
    // Present: it must be registered as well, so that an earlier run that added the column but
    // got no key for its registration is mended now.
    if (Count(QueueColumnRegisteredStatement(column)) != 0) return true;
    return RegisterQueueColumn(column, false);
  }
  if (ToUpper(FirstText("SELECT SESSION_USER")) != s.Library.SQLOwner) {
    ReportInstallProblem(s, "Error: Stockade needs to add a new " + name +
                                " column to the NEEDS_SECURING table in library " + m_library +
                                " but cannot because you are not logged in as the SQL databsae "
                                "owner. You cannot continue to use this version of Stockade "
                                "until this column is added.");
    return false;
  }
  LogStep("Adding " + name + " column to NEEDS_SECURING");
  return RegisterQueueColumn(column, true);
}

bool TriggerInstallation::RegisterQueueColumn(QueueColumn column, bool add_column) {
  Session& s = m_session;
  const std::string name = ColumnName(column);
  // The key comes first: without one, nothing is added that could not be registered.
  LogStep("Obtaining a System_ID for inserting a new DOCSCOLUMN row into library " + m_library);
  platform::dm::PcdSql* sql = s.pSQL();
  const std::int32_t key = sql != nullptr ? sql->getNextKey("SYSTEMKEY") : 0;
  if (key == 0) {
    LogStep("Error: Unable to obtain a System_ID for DOCSCOLUMN in library " + m_library);
    return false;
  }
  if (add_column) {
    Run(AddQueueColumnStatement(column));
    // Counted before it is registered: a registration of a column the table lacks would make
    // every later run write it.
    if (Count(QueueColumnCountStatement(column)) == 0) {
      LogStep("Error: Unable to add " + name + " column to NEEDS_UPDATING - cannot continue");
      return false;
    }
  }
  Run(RemoveQueueColumnRegistrationStatement(column));
  Run(RegisterQueueColumnStatement(column, key));
  if (s.Facts.FindIndex(m_library) > 0) {
    const bool last_update = column == QueueColumn::LAST_UPDATE;
    s.Facts.MarkPresent(m_library, last_update ? cell::kQueueLastUpdate : cell::kQueueDocStatus);
    (last_update ? s.Library.QueueHasLastUpdate : s.Library.QueueHasDocStatus) = true;
  }
  return true;
}

bool TriggerInstallation::InstallOracleTrigger(const std::string& override_clause) {
  Session& s = m_session;
  const bool accepted = s.Sql.Execute(OracleProfileTriggerText(override_clause));
  // A trigger that compiled with errors is created all the same, INVALID, and would fail every
  // save of a profile: it is looked up and removed again.
  const std::string status = FirstText(OracleTriggerStatusStatement(ToUpper(s.Library.SQLOwner)));
  if (accepted && ToUpper(Trim(status)) == "VALID") return true;
  if (!status.empty()) Run(PlainDropTriggerStatement(TriggerName(kProfileTable)));
  ReportInstallProblem(s, "Error: Unable to create trigger on the PROFILE table");
  return false;
}

// The stand-in is made while the trigger is still there and dropped once the new trigger is
// found, so that every save between the drop and the create is queued. A set-up stopped anywhere
// in between leaves one of the two in place; the next set-up keeps a stand-in it finds while the
// trigger is missing, and replaces one it finds beside the trigger.
bool TriggerInstallation::ReplaceCursorTrigger(const std::string& table,
                                               const std::string& drop_statement) {
  const std::string stand_in = StandInTriggerName(table);
  if (TriggerPresent(TriggerName(table))) {
    Run(GuardedDropTriggerStatement(stand_in));
    if (!CreateCursorTrigger(table, true)) return false;
  }
  Run(drop_statement);
  if (table == kProfileTable) LogStep("Creating new trigger for PROFILE");
  if (!CreateCursorTrigger(table, false)) return false;
  Run(GuardedDropTriggerStatement(stand_in));
  return true;
}

bool TriggerInstallation::CreateCursorTrigger(const std::string& table, bool stand_in) {
  Session& s = m_session;
  const std::string& build_date = s.Process.BuildDate;
  if (stand_in) {
    Run(StandInTriggerText(table, build_date));
  } else {
    Run(table == kProfileTable ? ProfileTriggerText(build_date) : FilePartTriggerText(build_date));
  }
  const std::string name = stand_in ? StandInTriggerName(table) : TriggerName(table);
  if (Count(TriggerCountStatement(name)) == 0) {
    ReportInstallProblem(s, "Error: Unable to create trigger on the " + table + " table");
    return false;
  }
  return true;
}

}  // namespace

std::string QueueColumnCountStatement(QueueColumn column) {
  return std::string(
             "SELECT COUNT(*) FROM SYSCOLUMNS A, SYSOBJECTS B WHERE B.ID = A.ID AND B.TYPE = 'U' "
             "AND B.NAME = 'NEEDS_SECURING' AND A.NAME = '") +
         ColumnName(column) + "'";
}

std::string QueueColumnRegisteredStatement(QueueColumn column) {
  return std::string(
             "SELECT COUNT(*) FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'NEEDS_SECURING' AND "
             "COLNAME = '") +
         ColumnName(column) + "'";
}

std::string AddQueueColumnStatement(QueueColumn column) {
  return column == QueueColumn::LAST_UPDATE
             ? "ALTER TABLE [OWNER].NEEDS_SECURING ADD LAST_UPDATE DATETIME NULL"
             : "ALTER TABLE [OWNER].NEEDS_SECURING ADD DOCSTATUS INT NULL";
}

std::string RemoveQueueColumnRegistrationStatement(QueueColumn column) {
  return std::string(
             "DELETE FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'NEEDS_SECURING' AND COLNAME = '") +
         ColumnName(column) + "'";
}

std::string RegisterQueueColumnStatement(QueueColumn column, std::int32_t key) {
  return "INSERT INTO [OWNER].DOCSCOLUMN (SYSTEM_ID, TBNAME, FTBNAME, FCOLNAME, CREATOR, "
         "PROTECTED, VISIBLEINLIST, USER_MODIFIABLE, USER_ADDED, REQUIRED, ALLUPPER, ALLOWNULLS, "
         "OBJECTTYPE, CMSKEY, KEYGROUP, COLNAME, PROMPT, CMSTYPE, COL_LENGTH) VALUES (" +
         FormatWhole(key) +
         ", 'NEEDS_SECURING',  '', '', '[OWNER]', 'N', 'Y', 'Y', 'Y', 'N', 'N', 'Y', 'EDIT', 'N', "
         "'', " +
         (column == QueueColumn::LAST_UPDATE ? "'LAST_UPDATE', 'Last Update', 2, 0)"
                                             : "'DOCSTATUS', 'DocStatus', 4, 0)");
}

bool StockadeSetupTriggers(Session& session, const std::string& source_library_name) {
  Session& s = session;
  if (s.Library.DatabaseEngine == 0) return false;
  std::string remembered;
  bool result = false;
  try {
    remembered = s.CurrentLibraryName();
    if (s.ConnectLibrary(source_library_name)) {
      result = TriggerInstallation(s, s.CurrentLibraryName()).Install();
    }
  } catch (const platform::PlatformError& error) {
    result = false;
    Skipping([&] {
      s.WriteLog(kSep);
      s.WriteLog("StockadeSetupTriggers:");
      s.LogError(error);
    });
  }
  Skipping([&] { s.ConnectLibrary(remembered); });
  Skipping([&] { s.WriteLog(kSep); });
  return result;
}

}  // namespace stockade
