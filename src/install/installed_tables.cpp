/*
 * Builds the SQL that creates and registers the installed tables and runs it on the current
 * library. Static lists, indexed by the enum's position, supply names, columns, indexes and
 * registration rows; the text builders turn them into statements according to the engine code.
 * InstallTables drives the work table by table: PrepareTable tests for the table and creates it if
 * it is missing, RegisterInstalledTable rewrites its DOCSTABLE and DOCSCOLUMN rows, and
 * MarkTablePresent tells the session. An existence test without an answer, or a key that cannot be
 * had, ends the loop and leaves the later tables NotReached.
 */
#include "install/installed_tables.h"

#include <set>

#include "install/install_checks.h"
#include "session/session.h"
#include "session/text_util.h"

namespace stockade {

namespace {

const std::string kCrLf = "\r\n";
const std::string& kSep = kSeparatorLine;

// The enum's value is the index into each per-table array in this code and into
// InstallTablesResult::Outcomes, so an enumerator that is added or moved needs the same change in
// all of them.
std::size_t Position(InstalledTable table) { return static_cast<std::size_t>(table); }

struct IndexDef {
  std::string Name;
  std::string Columns;
};

// IndexNames and IndexStatements both walk this list, which keeps their orders the same.
const std::vector<IndexDef>& Indexes(InstalledTable table) {
  static const std::array<std::vector<IndexDef>, 5> kIndexes = {{
      {{"TARN_SETTINGS_INDEX", "MASTER_KEY, SECTION_KEY, SUB_KEY"}},
      // The third index serves the run's per-document "WHERE SID = ..." statements (settle, retry
      // count), which neither of the first two can; without it each document scans the whole queue
      // and a long run slows with every document.
      {{"NEEDS_SECURING_INDEX", "TABLE_NAME, SID"},
       {"NEEDS_SECURING_INDEX_2", "RETRY_COUNT, LOCKED_BY"},
       {"NEEDS_SECURING_INDEX_3", "SID"}},
      {{"STOCKADE_LINK_INDEX", "PERSONORGROUP, THING"}},
      {{"TARN_SECURITY_INDEX_01", "PERSONORGROUP, THING"},
       {"TARN_SECURITY_INDEX_02", "THING, PERSONORGROUP"}},
      {{"TARN_PROXY_INDEX", "PROXY_SOURCE, PROXY_TARGET"}},
  }};
  return kIndexes[Position(table)];
}

std::string Qualified(InstalledTable table) { return "[OWNER]." + TableName(table); }

// Whether the table has as many DOCSCOLUMN rows as it has columns to register; an answer that
// cannot be read counts as no.
bool RegistrationComplete(Session& session, InstalledTable table) {
  const std::optional<QueryRows> rows = session.Sql.Query(RegisteredColumnCountStatement(table));
  // Only the number of rows is compared, not their names. TARN_SETTINGS has 8 columns to register,
  // so a set-up that stopped after 5 of them gives 5 < 8 and the table is registered again.
  return rows &&
         NumericValue(rows->FirstValue()) >= static_cast<double>(RegisteredColumns(table).size());
}

std::string TwoDigits(int value) { return FormatTwoDigits(value); }

}  // namespace

std::string TableName(InstalledTable table) {
  static const std::array<const char*, 5> kNames = {"TARN_SETTINGS", "NEEDS_SECURING",
                                                    "STOCKADE_LINK", "TARN_SECURITY", "TARN_PROXY"};
  return kNames[Position(table)];
}

// The order here is the column order of the CREATE statement. Names must agree with those in
// RegisteredColumns, and widths of text columns with the ColLength given there, since nothing
// checks one list against the other.
const std::vector<InstalledColumn>& TableColumns(InstalledTable table) {
  static const std::array<std::vector<InstalledColumn>, 5> kColumns = {{
      {{"BOOLEAN_VAL", "VARCHAR2(1)", "VARCHAR(1)"},
       {"CHAR_VAL", "VARCHAR2(1024)", "VARCHAR(1024)"},
       {"DATE_VAL", "DATE", "DATETIME"},
       {"INT_VAL", "NUMBER", "INT"},
       {"KEY_TYPE", "NUMBER", "INT"},
       {"MASTER_KEY", "VARCHAR2(64)", "VARCHAR(64)"},
       {"SECTION_KEY", "VARCHAR2(64)", "VARCHAR(64)"},
       {"SUB_KEY", "VARCHAR2(64)", "VARCHAR(64)"}},
      {{"TABLE_NAME", "Varchar2(32)", "Varchar(32)"},
       {"LOCKED_BY", "Varchar2(32)", "Varchar(32)"},
       {"SID", "Number", "Int"},
       {"RETRY_COUNT", "Number", "Int"},
       {"STATUS", "Number", "Int"},
       {"DOCSTATUS", "Number", "Int"},
       {"LOCK_TIME", "Date", "DateTime"},
       {"LAST_UPDATE", "Date", "DateTime"}},
      {{"PERSONORGROUP", "Number", "INT"},
       {"THING", "Number", "INT"},
       {"TABLE_NAME", "Varchar2(32)", "VARCHAR(32)"},
       {"ACCESSRIGHTS", "Number", "INT"},
       {"LINK_THING", "Number", "INT"},
       {"LINK_TABLE_NAME", "Varchar2(32)", "VARCHAR(32)"},
       {"LINK_CONDITION", "Number", "INT"},
       {"DESCRIPTION", "Varchar2(128)", "VARCHAR(128)"},
       {"LAST_UPDATE", "Date", "DATETIME"},
       {"ORG_THING", "Number", "INT"},
       {"ORG_LIBRARY", "Number", "INT"}},
      {{"PERSONORGROUP", "Number", "INT"},
       {"ACCESSRIGHTS", "Number", "INT"},
       {"THING", "Number", "INT"},
       {"SOURCE_TIMESTAMP", "Date", "DATETIME"},
       {"SOURCE_APP", "Varchar2(32)", "VARCHAR(32)"}},
      {{"PROXY_SOURCE", "Number", "INT"},
       {"PROXY_TARGET", "Number", "INT"},
       {"PROXY_TYPE", "Number", "INT"},
       {"ACCESSRIGHTS", "Number", "INT"}},
  }};
  return kColumns[Position(table)];
}

// RegisterInstalledTable takes one key per entry in this order. ColLength repeats the VARCHAR
// width for text columns and is 0 for numbers and dates. The names must stay in upper case,
// because PresentRegisteredColumns looks them up among upper-cased catalogue names.
const std::vector<RegisteredColumn>& RegisteredColumns(InstalledTable table) {
  static const std::array<std::vector<RegisteredColumn>, 5> kRegistered = {{
      {{"BOOLEAN_VAL", "Boolean Value", 0, 1},
       {"CHAR_VAL", "Character Value", 0, 1024},
       {"DATE_VAL", "Date Value", 2, 0},
       {"INT_VAL", "Integer Value", 4, 0},
       {"KEY_TYPE", "Key Type", 4, 0},
       {"MASTER_KEY", "Master Key", 0, 64},
       {"SECTION_KEY", "Section Key", 0, 64},
       {"SUB_KEY", "SUB Key", 0, 64}},
      {{"SID", "Document Number", 4, 0},
       {"TABLE_NAME", "Source Table", 0, 32},
       {"STATUS", "Update Status", 4, 0},
       {"LOCKED_BY", "Update User", 0, 32},
       {"RETRY_COUNT", "Retry Count", 4, 0},
       {"DOCSTATUS", "Document Profile Status", 4, 0},
       {"LOCK_TIME", "Lock Time", 2, 0},
       {"LAST_UPDATE", "Last Update", 8, 0}},
      {{"PERSONORGROUP", "PersonOrGroup", 4, 0},
       {"THING", "Security Object", 4, 0},
       {"ACCESSRIGHTS", "AccessRights", 4, 0},
       {"TABLE_NAME", "Table Name", 0, 32},
       {"ORG_THING", "Org System_ID", 4, 0},
       {"ORG_LIBRARY", "Org Library", 4, 0, true},
       {"LINK_THING", "Linked Thing", 4, 0},
       {"LINK_CONDITION", "Link Condition", 4, 0},
       {"LINK_TABLE_NAME", "Link Table Name", 0, 32},
       {"DESCRIPTION", "DESCRIPTION", 0, 128},
       {"LAST_UPDATE", "LAST_UPDATE", 8, 0}},
      {{"PERSONORGROUP", "PersonOrGroup", 4, 0},
       {"ACCESSRIGHTS", "AccessRights", 4, 0},
       {"THING", "Thing", 4, 0},
       {"SOURCE_TIMESTAMP", "TimeStamp", 2, 0},
       {"SOURCE_APP", "Application", 0, 32}},
      {{"PROXY_SOURCE", "Proxy_Source", 4, 0},
       {"PROXY_TARGET", "Proxy_Target", 4, 0},
       {"PROXY_TYPE", "Proxy_Type", 4, 0},
       {"ACCESSRIGHTS", "AccessRights", 4, 0}},
  }};
  return kRegistered[Position(table)];
}

std::string DropTableStatement(InstalledTable table, std::int32_t engine) {
  // The plain form has no existence test of its own, so the server answers it with an error when
  // the table is missing. It goes to Oracle, which does not know the guarded form's syntax, and
  // for TARN_SETTINGS also to engine 6.
  const bool plain =
      IsOracleEngine(engine) || (table == InstalledTable::TARN_SETTINGS && engine == 6);
  return DropTableText(Qualified(table), plain);
}

std::string DropTableText(const std::string& qualified_name, bool plain) {
  if (plain) return "drop table " + qualified_name;
  // In SQL Server's sysobjects, a value of 3 in the low four bits of sysstat marks a user table,
  // so another kind of object with this name is not taken for one.
  return "if exists " + kCrLf + "(select * from sysobjects " + kCrLf + "where id = object_id('" +
         qualified_name + "') " + kCrLf + "and sysstat & 0xf = 3) " + kCrLf + "drop table " +
         qualified_name;
}

// Every column is declared NULL. On Oracle the whole text is one line, for instance "CREATE TABLE
// [OWNER].TARN_PROXY (PROXY_SOURCE Number NULL,PROXY_TARGET Number NULL," and so on to the closing
// parenthesis; the other engines get line breaks between the parts.
std::string CreateTableStatement(InstalledTable table, std::int32_t engine) {
  const bool oracle = IsOracleEngine(engine);
  const auto& columns = TableColumns(table);
  std::string text = "CREATE TABLE " + Qualified(table) + " ";
  if (!oracle) text += kCrLf;
  text += "(";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const InstalledColumn& column = columns[i];
    text += column.Name + " " + (oracle ? column.OracleType : column.SqlServerType) + " NULL";
    // No comma after the last column, as the server would reject the statement.
    if (i + 1 < columns.size()) text += ",";
    // The wall table's last two definitions share the line of the one before them.
    const bool shares_line = table == InstalledTable::STOCKADE_LINK &&
                             (column.Name == "ORG_THING" || column.Name == "ORG_LIBRARY");
    // The test looks at the column just written: a break still follows LAST_UPDATE, but none
    // follows ORG_THING or ORG_LIBRARY. The breaks are mere white space to the server.
    if (!oracle && !shares_line) text += kCrLf;
  }
  return text + ") ";
}

std::vector<std::string> GrantStatements(InstalledTable table, std::int32_t engine) {
  const std::string head = "GRANT SELECT, INSERT, UPDATE, DELETE ON " + Qualified(table);
  std::string to_users = head + " TO DOCS_USERS";
  if (!IsOracleEngine(engine) && table != InstalledTable::TARN_SETTINGS) to_users += kCrLf;
  return {to_users, head + " TO DOCSUSER"};
}

// Takes no engine, so it gives names for Oracle too, where IndexStatements creates no index.
std::vector<std::string> IndexNames(InstalledTable table) {
  std::vector<std::string> names;
  for (const IndexDef& index : Indexes(table)) names.push_back(index.Name);
  return names;
}

std::vector<std::string> IndexStatements(InstalledTable table, std::int32_t engine) {
  std::vector<std::string> statements;
  if (IsOracleEngine(engine)) return statements;
  for (const IndexDef& index : Indexes(table)) {
    std::string text = "CREATE INDEX " + index.Name + " ON " + Qualified(table);
    // The cases differ only in the white space around the column list. There is no default, so a
    // compiler that checks switches over enums can point out a table without a case; its statement
    // would lack the column list.
    switch (table) {
      case InstalledTable::TARN_SETTINGS:
        text += " (" + index.Columns + ")" + kCrLf;
        break;
      case InstalledTable::NEEDS_SECURING:
      case InstalledTable::STOCKADE_LINK:
        text += kCrLf + "(" + index.Columns + ")";
        break;
      case InstalledTable::TARN_SECURITY:
      case InstalledTable::TARN_PROXY:
        text += "(" + index.Columns + ")";
        break;
    }
    statements.push_back(text);
  }
  return statements;
}

// RegisterInstalledTable picks these two by position, 0 for DOCSTABLE and 1 for DOCSCOLUMN, and
// runs them at different moments, so their order must not change.
std::vector<std::string> RemoveRegistrationStatements(InstalledTable table) {
  const std::string name = SqlQuote(TableName(table));
  return {"DELETE FROM [OWNER].DOCSTABLE WHERE TABLE_NAME = '" + name + "'",
          "DELETE FROM [OWNER].DOCSCOLUMN WHERE TBNAME = '" + name + "'"};
}

// The date is written differently for the settings table: on 25 November 2024 it gets "TARNTOOLS
// created 11-25-2024", the others "STOCKADE created 2024-11-25".
std::string TableDescription(InstalledTable table, const platform::host::DateTime& today) {
  const std::string year = std::to_string(today.Year);
  std::string text;
  if (table == InstalledTable::TARN_SETTINGS) {
    text = "TARNTOOLS created " + TwoDigits(today.Month) + "-" + TwoDigits(today.Day) + "-" + year;
  } else {
    text = "STOCKADE created " + year + "-" + TwoDigits(today.Month) + "-" + TwoDigits(today.Day);
  }
  // With a four-digit year the two texts have 28 and 27 characters, so the cut takes effect only
  // if the wording grows.
  return text.substr(0, 60);
}

std::string DocsTableInsertStatement(InstalledTable table, std::int32_t key,
                                     const std::string& description) {
  return "INSERT INTO [OWNER].DOCSTABLE (SYSTEM_ID, TABLE_NAME, TBL_DESCRIPTION, "
         "USER_MODIFIABLE, VALIDATION_TABLE, IMPORT_INTO) VALUES(" +
         FormatWhole(key) + ", '" + SqlQuote(TableName(table)) + "', '" + SqlQuote(description) +
         "', 'Y', 'N', 'N')";
}

// The 19 values are put together in three pieces that must follow the column list: SYSTEM_ID and
// TBNAME first, then the 13 from FTBNAME to KEYGROUP, then COLNAME, PROMPT, CMSTYPE and
// COL_LENGTH.
std::string DocsColumnInsertStatement(InstalledTable table, const RegisteredColumn& column,
                                      std::int32_t key) {
  std::string text =
      "INSERT INTO [OWNER].DOCSCOLUMN (SYSTEM_ID, TBNAME, FTBNAME, FCOLNAME, CREATOR, PROTECTED, "
      "VISIBLEINLIST, USER_MODIFIABLE, USER_ADDED, REQUIRED, ALLUPPER, ALLOWNULLS, OBJECTTYPE, "
      "CMSKEY, KEYGROUP, COLNAME, PROMPT, CMSTYPE, COL_LENGTH) VALUES (" +
      FormatWhole(key) + ", '" + SqlQuote(TableName(table)) + "',  ";
  // The two branches differ in FTBNAME, FCOLNAME and CMSKEY, which is 'F' for a linked column and
  // 'N' otherwise. In RegisteredColumns, ORG_LIBRARY is the one column marked as linked.
  if (column.LinksToRemoteLibraries) {
    text +=
        "'REMOTE_LIBRARIES', 'SYSTEM_ID', '[OWNER]', 'N', 'Y', "
        "'Y', 'Y', 'N', 'N', 'Y', 'EDIT', 'F', '', ";
  } else {
    text += "'', '', '[OWNER]', 'N', 'Y', 'Y', 'Y', 'N', 'N', 'Y', 'EDIT', 'N', '', ";
  }
  return text + "'" + SqlQuote(column.ColName) + "', '" + SqlQuote(column.Prompt) + "', " +
         FormatWhole(column.CmsType) + ", " + FormatWhole(column.ColLength) + ")";
}

std::string TableColumnsStatement(InstalledTable table, std::int32_t engine) {
  // Oracle's catalogue keeps unquoted names in upper case, hence the UPPER around the owner; the
  // names from TableName are in upper case already.
  if (IsOracleEngine(engine)) {
    return "SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = UPPER('[OWNER]') AND "
           "TABLE_NAME = '" +
           TableName(table) + "'";
  }
  // OBJECT_ID gives NULL for a table that does not exist, so the answer then has no rows and
  // PresentRegisteredColumns returns nothing.
  return "SELECT NAME FROM SYSCOLUMNS WHERE ID = OBJECT_ID('" + Qualified(table) + "')";
}

std::string RegisteredColumnCountStatement(InstalledTable table) {
  return "SELECT COUNT(*) FROM [OWNER].DOCSCOLUMN WHERE TBNAME = '" + TableName(table) + "'";
}

// Destroys the rows of a table that exists, because the drop comes first. PrepareTable therefore
// calls it only after the existence test has answered neither Unknown nor Exists.
bool CreateInstalledTable(Session& session, InstalledTable table) {
  const std::string name = TableName(table);
  const std::int32_t engine = session.Library.DatabaseEngine;
  auto run = [&](const std::string& statement) { session.Sql.Execute(statement); };
  session.ShowStatus("Dropping existing table " + name);
  session.WriteLog(kSep);
  run(DropTableStatement(table, engine));
  session.ShowStatus("Creating new table " + name);
  session.WriteLog(kSep);
  run(CreateTableStatement(table, engine));
  // Grants and indexes name the new table, so they can only follow its creation; the drop took the
  // old ones away with the table.
  for (const std::string& grant : GrantStatements(table, engine)) run(grant);
  for (const std::string& index : IndexStatements(table, engine)) run(index);
  // Success is judged by testing for the table afresh, not by the results of the statements. An
  // Unknown answer counts as not created.
  return session.Queries.TableExistence(name) == TableAnswer::Exists;
}

std::optional<std::vector<RegisteredColumn>> PresentRegisteredColumns(Session& session,
                                                                      InstalledTable table) {
  const std::optional<QueryRows> rows =
      session.Sql.Query(TableColumnsStatement(table, session.Library.DatabaseEngine));
  // A table has at least one column, so an answer without rows is treated as a failed reading, not
  // as a table without columns.
  if (!rows || rows->empty()) return std::nullopt;
  std::set<std::string> names;
  for (const auto& row : *rows) {
    // The statement's one column: the column's name.
    if (!row.empty()) names.insert(ToUpper(Trim(row.front())));
  }
  std::vector<RegisteredColumn> present;
  // Walking the registered list, not the catalogue's answer, keeps the registration order and
  // drops columns unknown to it. A NEEDS_SECURING table without DOCSTATUS gives the other seven.
  // If no name matches, the result is an empty list, which is different from no result.
  for (const RegisteredColumn& column : RegisteredColumns(table)) {
    if (names.contains(column.ColName)) present.push_back(column);
  }
  return present;
}

// Runs in two halves, first the one DOCSTABLE row, then the DOCSCOLUMN rows, each row under a key
// of its own. Nothing is rolled back on failure; since each half deletes the old rows before it
// inserts, running it again replaces whatever a stopped run left.
bool RegisterInstalledTable(Session& session, InstalledTable table,
                            const std::vector<RegisteredColumn>& columns) {
  const std::string name = TableName(table);
  const std::string library = session.CurrentLibraryName();
  const bool settings = table == InstalledTable::TARN_SETTINGS;
  auto run = [&](const std::string& statement) { session.Sql.Execute(statement); };
  // A key of 0 means failure, whether there is no key source at all or it answers 0. The error is
  // logged here, so the callers below just return false.
  auto take_key = [&](const std::string& row_kind) -> std::int32_t {
    session.WriteLog("Obtaining a System_ID for inserting a new " + row_kind +
                     " row into library " + library);
    session.WriteLog(kSep);
    platform::dm::PcdSql* sql = session.pSQL();
    const std::int32_t key = sql != nullptr ? sql->getNextKey("SYSTEMKEY") : 0;
    if (key == 0) {
      session.WriteLog(
          std::string(settings
                          ? "Error: Unable to retrieve System ID for inserting new row - cannot "
                            "continue."
                          : "Error: Unable to determine a System_ID for this process.") +
          "\r\n(Note: If you are using Windows XP, this is a known DM vendor issue described in "
          "SD017875)");
    }
    return key;
  };
  const std::vector<std::string> removals = RemoveRegistrationStatements(table);
  const std::string description = TableDescription(table, session.Clock().LocalNow());

  session.ShowStatus("Updating DOCSTABLE for " + name);
  session.WriteLog(kSep);
  std::int32_t key = 0;
  if (settings) {
    // The settings table keeps its old registration unless a key can be had.
    if ((key = take_key("DocsTable")) == 0) return false;
    run(removals[0]);
  } else {
    // Here the old row goes first, so without a key the table has no DOCSTABLE row until the
    // set-up is run again.
    run(removals[0]);
    if ((key = take_key("DocsTable")) == 0) return false;
  }
  run(DocsTableInsertStatement(table, key, description));
  session.MonitorHeartbeat();

  session.ShowStatus("Updating DOCSCOLUMN for " + name);
  session.WriteLog(kSep);
  // The old rows go before the first new key is taken. If the key for the third column cannot be
  // had, two new rows remain, and the next run deletes them here and starts over.
  run(removals[1]);
  for (const RegisteredColumn& column : columns) {
    if ((key = take_key("DocsColumn")) == 0) return false;
    run(DocsColumnInsertStatement(table, column, key));
  }
  session.MonitorHeartbeat();
  return true;
}

namespace {

// What the set-up does with a table after its existence test.
enum class TableStep { Register, Skip, Stop };

// An existing table keeps its rows; the columns it has are registered again, unless its
// registration is complete (TARN_SETTINGS) or its columns cannot be read.
TableStep ExistingTableColumns(Session& session, InstalledTable table, const std::string& library,
                               std::vector<RegisteredColumn>& columns) {
  const std::string name = TableName(table);
  session.WriteLog(name + " already exists");
  session.WriteLog(kSep);
  // Only TARN_SETTINGS can be passed over as complete; each of the other tables is registered
  // again on every run if its columns can be read.
  if (table == InstalledTable::TARN_SETTINGS && RegistrationComplete(session, table)) {
    return TableStep::Skip;
  }
  // A registered column is one the rest of the system writes: a table from an older set-up
  // may lack some, and those are not registered.
  std::optional<std::vector<RegisteredColumn>> present = PresentRegisteredColumns(session, table);
  if (!present) {
    session.WriteLog("Warning: Unable to read the columns of table " + name + " in library " +
                     library + " - its registration is left as it is");
    session.WriteLog(kSep);
    return TableStep::Skip;
  }
  columns = std::move(*present);
  return TableStep::Register;
}

// Tests the table's existence and creates it when it is missing; columns receives the columns
// to register.
TableStep PrepareTable(Session& session, InstalledTable table, const std::string& library,
                       TableOutcome& outcome, std::vector<RegisteredColumn>& columns) {
  const std::string name = TableName(table);
  const TableAnswer answer = session.Queries.TableExistence(name);
  // This must be tested before anything else, because what follows treats every answer but Exists
  // as a missing table, and creating that starts with a drop.
  if (answer == TableAnswer::Unknown) {
    // A failed test is not "missing": the table may hold walls or queue rows.
    ReportInstallProblem(session, "Error: Unable to determine whether table " + name +
                                      " exists in library " + library + " - setup stopped");
    outcome = TableOutcome::Unknown;
    return TableStep::Stop;
  }
  // The full list is right for a table about to be created; for an existing one,
  // ExistingTableColumns replaces it with the columns actually found.
  columns = RegisteredColumns(table);
  if (answer == TableAnswer::Exists) {
    outcome = TableOutcome::AlreadyPresent;
    return ExistingTableColumns(session, table, library, columns);
  }
  if (!CreateInstalledTable(session, table)) {
    session.WriteLog(name + " not created");
    session.WriteLog(kSep);
    // The run goes on with the next table after this one, since Skip, unlike Stop, does not end
    // the loop.
    outcome = TableOutcome::NotCreated;
    return TableStep::Skip;
  }
  outcome = TableOutcome::Created;
  return TableStep::Register;
}

// The session learns of the settings and proxy tables at once.
void MarkTablePresent(Session& session, InstalledTable table, const std::string& library) {
  // The other three tables have no flag to set here, so the call does nothing for them.
  if (table == InstalledTable::TARN_SETTINGS) {
    session.MonitorHeartbeat();
    session.Library.SettingsTablePresent = true;
    session.Facts.MarkPresent(library, cell::kSettingsTable);
  } else if (table == InstalledTable::TARN_PROXY) {
    session.Library.ProxyTablePresent = true;
    session.Window.MNStockadeProxy_Visible = true;
    session.Window.Changed();
    session.Facts.MarkPresent(library, cell::kProxyTable);
    session.MonitorHeartbeat();
  }
}

}  // namespace

InstallTablesResult InstallTables(Session& session) {
  InstallTablesResult result;
  const std::string library = session.CurrentLibraryName();
  // Code 0 stands for an engine that is not known. The untouched result already says what is
  // needed: not completed, and every table NotReached.
  if (session.Library.DatabaseEngine == 0) {
    ReportInstallProblem(session, "Error: The database engine of library " + library +
                                      " is unknown - setup stopped");
    return result;
  }
  for (InstalledTable table : kInstalledTables) {
    std::vector<RegisteredColumn> columns;
    const TableStep step =
        PrepareTable(session, table, library, result.Outcomes[Position(table)], columns);
    if (step == TableStep::Stop) return result;
    // Skip passes over both the registration and MarkTablePresent.
    if (step == TableStep::Skip) continue;
    // If no key can be had for a newly created NEEDS_SECURING, the result has Created for it,
    // NotReached for the three tables after it, and Completed false.
    if (!RegisterInstalledTable(session, table, columns)) return result;
    MarkTablePresent(session, table, library);
  }
  // Tells only that the loop reached its end. A table that could not be created does not prevent
  // it, so a caller must look at Outcomes for NotCreated as well.
  result.Completed = true;
  return result;
}

}  // namespace stockade
