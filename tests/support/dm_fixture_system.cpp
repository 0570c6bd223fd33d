// The fixture's members that run the system's own statements: they build on the program's install
// and session rooms, so they live apart from the rest of the fixture, which the simulator's tests
// use on their own (test_support_dmsim).

#include <stdexcept>
#include <string>
#include <vector>

#include "install/installed_tables.h"
#include "session/sql_gateway.h"
#include "support/dm_fixture.h"

namespace testsupport {

using dmsim::SqlQuote;

LibraryFixture& LibraryFixture::InstallSystemTablesForTests(const SystemTablesOptions& options) {
  // The system's own statements, in the order its set-up runs them on a fresh library.
  const std::int32_t engine = dmsim::kEngineSqlServer;
  for (stockade::InstalledTable table : stockade::kInstalledTables) {
    std::vector<std::string> statements = {stockade::CreateTableStatement(table, engine)};
    for (std::string& grant : stockade::GrantStatements(table, engine)) {
      statements.push_back(std::move(grant));
    }
    for (std::string& index : stockade::IndexStatements(table, engine)) {
      statements.push_back(std::move(index));
    }
    statements.push_back(stockade::DocsTableInsertStatement(
        table, m_db->NextKey(), stockade::TableDescription(table, m_clock->LocalNow())));
    for (const stockade::RegisteredColumn& column : stockade::RegisteredColumns(table)) {
      statements.push_back(stockade::DocsColumnInsertStatement(table, column, m_db->NextKey()));
    }
    for (const std::string& statement : statements) {
      const dmsim::SqlOutcome outcome = SqlAsSystem(statement);
      if (!outcome.Ok()) {
        throw std::runtime_error("rejected (" + outcome.ErrDescription + "): " + statement);
      }
    }
  }
  auto drop = [this](const std::string& table, const std::string& column) {
    Exec("ALTER TABLE " + Table(table) + " DROP COLUMN " + column);
    Exec("DELETE FROM " + Table("DOCSCOLUMN") + " WHERE TBNAME = " + SqlQuote(table) +
         " AND COLNAME = " + SqlQuote(column));
  };
  if (!options.QueueLastUpdate) drop("NEEDS_SECURING", "LAST_UPDATE");
  if (!options.QueueDocStatus) drop("NEEDS_SECURING", "DOCSTATUS");
  if (!options.LinkColumns) {
    drop("STOCKADE_LINK", "LINK_THING");
    drop("STOCKADE_LINK", "LINK_TABLE_NAME");
  }
  return *this;
}

dmsim::SqlOutcome LibraryFixture::SqlAsSystem(const std::string& statement) {
  return Sql(stockade::SqlGateway::SubstituteOwner(statement, Owner()));
}

}  // namespace testsupport
