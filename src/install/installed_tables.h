#pragma once

// The five tables the system installs in each library: their columns per engine, indexes, grants,
// the statements that drop and create them, and their registration in the library's data
// dictionary (DOCSTABLE and DOCSCOLUMN). Statements name tables as "[OWNER].TABLE" for the SQL
// gateway; the Oracle forms serve engine codes 2 and 5, the SQL Server forms every other code.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_services.h"

namespace stockade {

class Session;

// In the order the set-up creates them.
enum class InstalledTable {
  TARN_SETTINGS,
  NEEDS_SECURING,
  STOCKADE_LINK,
  TARN_SECURITY,
  TARN_PROXY
};
inline constexpr std::array<InstalledTable, 5> kInstalledTables = {
    InstalledTable::TARN_SETTINGS, InstalledTable::NEEDS_SECURING, InstalledTable::STOCKADE_LINK,
    InstalledTable::TARN_SECURITY, InstalledTable::TARN_PROXY};

std::string TableName(InstalledTable table);

// One column as the CREATE statement spells it.
struct InstalledColumn {
  std::string Name;
  std::string OracleType;
  std::string SqlServerType;
};

// One DOCSCOLUMN row of a table.
struct RegisteredColumn {
  std::string ColName;
  std::string Prompt;
  std::int32_t CmsType = 0;  // 0 text, 4 number, 2 or 8 date
  std::int32_t ColLength = 0;
  bool LinksToRemoteLibraries = false;  // FTBNAME 'REMOTE_LIBRARIES', FCOLNAME 'SYSTEM_ID'
};

// Columns in creation order; registration rows in registration order (the order of their keys).
const std::vector<InstalledColumn>& TableColumns(InstalledTable table);
const std::vector<RegisteredColumn>& RegisteredColumns(InstalledTable table);

// Statement texts. Multi-line statements are joined with CR LF.
std::string DropTableStatement(InstalledTable table, std::int32_t engine);
// The drop of a table named as written ("[OWNER]." and the name): plain, or guarded by the
// catalogue so that a missing table is no error.
std::string DropTableText(const std::string& qualified_name, bool plain);
std::string CreateTableStatement(InstalledTable table, std::int32_t engine);
// The grant to DOCS_USERS, then the one to DOCSUSER.
std::vector<std::string> GrantStatements(InstalledTable table, std::int32_t engine);
// None on Oracle.
std::vector<std::string> IndexStatements(InstalledTable table, std::int32_t engine);
// The names of the table's indexes, in the order IndexStatements creates them.
std::vector<std::string> IndexNames(InstalledTable table);
// The DOCSTABLE row's delete, then the DOCSCOLUMN rows' delete.
std::vector<std::string> RemoveRegistrationStatements(InstalledTable table);
// TBL_DESCRIPTION, at most 60 characters.
std::string TableDescription(InstalledTable table, const platform::host::DateTime& today);
std::string DocsTableInsertStatement(InstalledTable table, std::int32_t key,
                                     const std::string& description);
std::string DocsColumnInsertStatement(InstalledTable table, const RegisteredColumn& column,
                                      std::int32_t key);

// The names of the columns a table has, from the engine's catalogue.
std::string TableColumnsStatement(InstalledTable table, std::int32_t engine);
// The number of the table's DOCSCOLUMN rows.
std::string RegisteredColumnCountStatement(InstalledTable table);

// Through the SQL gateway on the current library, with status texts and log lines:
// drops and creates the table with its grants and indexes; true when the table exists afterwards.
bool CreateInstalledTable(Session& session, InstalledTable table);
// The registration rows, in registration order, of the columns the existing table has; nothing
// when its columns cannot be read.
std::optional<std::vector<RegisteredColumn>> PresentRegisteredColumns(Session& session,
                                                                      InstalledTable table);
// Replaces the table's registration under new keys, with a DOCSCOLUMN row for each of the given
// columns; false when no key could be had (the registration is then left as far as it got).
bool RegisterInstalledTable(Session& session, InstalledTable table,
                            const std::vector<RegisteredColumn>& columns);

enum class TableOutcome { Created, AlreadyPresent, NotCreated, Unknown, NotReached };

struct InstallTablesResult {
  // False when the run stopped: no key for a registration row, a table whose existence could not
  // be told, or an engine that is not known.
  bool Completed = false;
  std::array<TableOutcome, 5> Outcomes{TableOutcome::NotReached, TableOutcome::NotReached,
                                       TableOutcome::NotReached, TableOutcome::NotReached,
                                       TableOutcome::NotReached};
};

// Creates the missing tables and registers them, in order. A table that exists keeps its rows
// and is registered again with the columns it has (TARN_SETTINGS only when it has fewer
// DOCSCOLUMN rows than its columns, as a set-up stopped half-way leaves it), so that a set-up run
// again after a stop completes what the stopped one began. A table whose existence cannot be told
// stops the run before it is touched. Marks TARN_SETTINGS and TARN_PROXY present for the
// current library. A library whose engine is not known is refused: its existence test reads the
// data dictionary, so an unregistered table would be taken as missing and dropped. Both stops are
// logged and shown.
InstallTablesResult InstallTables(Session& session);

}  // namespace stockade
