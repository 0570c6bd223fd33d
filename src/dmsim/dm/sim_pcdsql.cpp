/*
 * Runs SQL statements and key requests against one bound library and keeps the last result for the
 * caller to read. Execute replaces m_result and puts the cursor on the first row; SetRow and
 * NextRow move it, and ColumnName and ColumnValue read the copy. Rejected statements are reported
 * through the codes in m_result. The shared faults can make statements, column names or keys fail
 * on demand.
 */
#include "dmsim/dm/sim_pcdsql.h"

#include <utility>

#include "dmsim/dm/sim_errors.h"
#include "platform/error.h"

namespace dmsim {

namespace {

constexpr const char* kPcdSqlSource = "PCDClient.PCDSQL";

}  // namespace

SimPcdSql::SimPcdSql(std::shared_ptr<SimCore> core) : m_core(std::move(core)) {
  if (const LibraryConfig* primary =
          m_core->FindLibrary(m_core->GetInstallation().Config().PrimaryLibrary)) {
    m_library = primary->Name;
  }
}

std::int32_t SimPcdSql::SetDST(const std::string& security_token) {
  m_core->Events().SecurityTokensSet.push_back(security_token);
  return 0;
}

std::int32_t SimPcdSql::SetLibrary(const std::string& library_name) {
  // Old rows go even if the name proves unknown, so they cannot be taken for rows of the new
  // library.
  ReleaseResults();
  if (const LibraryConfig* config = m_core->FindLibrary(library_name)) {
    m_library = config->Name;
    m_unknown_library.clear();
    return 0;
  }
  m_library.clear();
  m_unknown_library = library_name;
  return kSqlError;
}

LibraryDb* SimPcdSql::Database() const {
  return m_library.empty() ? nullptr : m_core->Database(m_library);
}

std::int32_t SimPcdSql::DatabaseVendor() const {
  const LibraryConfig* config = m_library.empty() ? nullptr : m_core->FindLibrary(m_library);
  return config != nullptr ? config->EngineCode : kEngineUnknown;
}

// Call this once per statement, since it counts. With ExecuteSucceedsFirst at 2, two matching
// statements run and the later ones fail; statements that do not match are not counted.
bool SimPcdSql::ServerInterfaceFaultApplies(const std::string& statement) {
  Faults& faults = m_core->GetFaults();
  if (!faults.ExecuteServerInterface) return false;
  if (!faults.ExecuteFailsContaining.empty() &&
      !simtext::ContainsNoCase(statement, faults.ExecuteFailsContaining)) {
    return false;
  }
  if (faults.ExecuteSucceedsFirst > 0) {
    --faults.ExecuteSucceedsFirst;
    return false;
  }
  return true;
}

void SimPcdSql::ArmColumnNameFault(const std::string& statement) {
  std::string& text = m_core->GetFaults().ColumnNameRaisesContaining;
  m_column_name_raises = !text.empty() && simtext::ContainsNoCase(statement, text);
  // Emptying the shared text makes the fault strike one statement only.
  if (m_column_name_raises) text.clear();
}

std::int32_t SimPcdSql::Execute(const std::string& statement) {
  m_result = SqlOutcome{};
  m_row = 0;
  ArmColumnNameFault(statement);
  if (ServerInterfaceFaultApplies(statement) || m_core->GetFaults().ServerGone()) {
    m_result.ErrorCode = platform::kErrServerInterface;
    m_result.ErrNumber = platform::kErrServerInterface;
    m_result.ErrDescription = "The server interface cannot be loaded";
    return m_result.ErrorCode;
  }
  LibraryDb* db = Database();
  if (db == nullptr) {
    m_result.ErrorCode = kSqlError;
    m_result.ErrNumber = kDmErrUnknownLibrary;
    m_result.ErrDescription = m_unknown_library.empty()
                                  ? "No library is selected"
                                  : "Library " + m_unknown_library + " is not available";
    return m_result.ErrorCode;
  }
  // Statements refused above never reach a database, so they do not cross the link.
  m_core->Link().Cross(Request::Statement);
  m_result = db->Execute(statement);
  if (!m_result.Ok()) {
    // A rejected statement leaves no result behind.
    m_result.ColumnNames.clear();
    m_result.Rows.clear();
    m_result.HasResult = false;
    m_result.RowsAffected = 0;
    // A failure that carries a success code gets kSqlError, so callers testing only the return
    // value notice it.
    if (m_result.ErrorCode == kSqlOk) m_result.ErrorCode = kSqlError;
  }
  return m_result.ErrorCode;
}

std::string SimPcdSql::ColumnName(std::int32_t column) const {
  if (m_column_name_raises) {
    // Disarmed before the throw, so a retry can read the name. The raise precedes the range check
    // and hits any column number.
    m_column_name_raises = false;
    throw platform::PlatformError(kErrServerUnavailable, kPcdSqlSource,
                                  "The remote server machine does not exist or is unavailable");
  }
  if (column < 1 || column > ColumnCount()) return {};
  return m_result.ColumnNames[static_cast<std::size_t>(column - 1)];
}

std::string SimPcdSql::ColumnValue(std::int32_t column) const {
  if (m_row < 0 || m_row >= RowCount()) return {};
  const auto& row = m_result.Rows[static_cast<std::size_t>(m_row)];
  if (column < 1 || static_cast<std::size_t>(column) > row.size()) return {};
  return row[static_cast<std::size_t>(column - 1)].value_or(std::string());
}

std::int32_t SimPcdSql::SetRow(std::int32_t row) {
  if (row < 1 || row > RowCount()) {
    m_row = RowCount();
    return kSqlError;
  }
  m_row = row - 1;
  return kSqlOk;
}

// The cursor already stands on the first row after Execute, so with three rows successive calls
// return 1, 1 and 0. Further calls leave it at RowCount.
std::int32_t SimPcdSql::NextRow() {
  if (m_row < RowCount()) ++m_row;
  return m_row < RowCount() ? 1 : 0;
}

void SimPcdSql::ReleaseResults() {
  m_result.ColumnNames.clear();
  m_result.Rows.clear();
  m_result.HasResult = false;
  m_row = 0;
}

std::int32_t SimPcdSql::getNextKey(const std::string& key_name) {
  Faults& faults = m_core->GetFaults();
  // With NextKeyZeroAtCall at 3, two calls go on and the third returns 0, which also leaves the
  // counter off. Calls for any key name count, as this comes before the name check.
  if (faults.NextKeyZeroAtCall > 0 && --faults.NextKeyZeroAtCall == 0) return 0;
  if (faults.NextKeyZero) return 0;
  if (!simtext::SameName(key_name, "SYSTEMKEY")) return 0;
  LibraryDb* db = Database();
  if (db == nullptr) return 0;
  m_core->Link().Cross(Request::KeyFetch);
  return db->NextKey();
}

}  // namespace dmsim
