#pragma once

// One simulated DM library database: an SQLite file that runs the SQL Server dialect the system
// writes. Every result is copied out of SQLite when the statement runs, so nothing holds a
// database lock while a caller reads it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dmsim/sql/server_codes.h"
#include "platform/host/host_services.h"

struct sqlite3;

namespace dmsim {

class ServerLink;
class WriteTransaction;

namespace sql {
struct Step;
enum class Dml;
}  // namespace sql

// Engine codes as the passthrough's DatabaseVendor reports them.
inline constexpr std::int32_t kEngineUnknown = 0;
inline constexpr std::int32_t kEngineOracle = 2;
inline constexpr std::int32_t kEngineSybase = 6;
inline constexpr std::int32_t kEngineSqlServer = 3;

struct LibraryConfig {
  std::string Name;  // as the DM reports it, e.g. "LIB1"
  std::int32_t EngineCode = kEngineSqlServer;
  std::string Owner = "DOCSADM";               // schema owner that qualifies table names
  std::string DatabaseName;                    // the name in sys.databases
  std::string Login;                           // SESSION_USER; the owner when empty
  std::string ProductVersion = "15.0.2000.5";  // serverproperty('ProductVersion')
  std::int32_t CompatibilityLevel = 150;
  std::string FilePath;  // the SQLite file
  // DM library parameters, by name (e.g. "DOCSParms.ProfileLevelSecurity").
  std::vector<std::pair<std::string, std::string>> Parameters;
  // The login's default schema, through which one-part object names resolve; the owner when
  // empty.
  std::string DefaultSchema;
  // The login's date format ("dmy" for a language that reads dates day first); month first when
  // empty.
  std::string DateFormat;
};

struct SqlError {
  std::int32_t Number = 0;
  std::string Description;
};

struct SqlOutcome {
  std::int32_t ErrorCode = kSqlOk;  // 0 accepted; kSqlBusy; other nonzero = rejected
  std::int32_t ErrNumber = 0;       // SQL Server-like message number (208, 102, ...)
  std::string ErrDescription;       // bracketed, SQL Server-like text
  bool HasResult = false;           // the statement returned rows (possibly none)
  std::vector<std::string> ColumnNames;
  std::vector<std::vector<std::optional<std::string>>> Rows;
  std::int32_t RowsAffected = 0;  // rows changed by INSERT, UPDATE or DELETE only
  // Every error the server sent, in order: a trigger's error may let the batch go on (the
  // statement's work stays) before another one ends it. ErrNumber and ErrDescription are the
  // first's, as a client reading the first diagnostic record sees.
  std::vector<SqlError> Errors;

  bool Ok() const { return ErrorCode == kSqlOk; }
};

// A trigger stored by CREATE TRIGGER. Its body is kept as sent, for the T-SQL interpreter.
struct StoredTrigger {
  std::string Name;       // without the owner
  std::string TableName;  // without the owner
  std::string Events;     // e.g. "INSERT, UPDATE"
  std::string Body;       // the text after AS
};

// A moment as the server holds a DATETIME, 'yyyy-mm-dd hh:mi:ss.fff' on its 1/300-second tick:
// the text a row written natively must hold, so that it reads back and compares as written.
std::string ServerDateTimeText(const platform::host::DateTime& moment);

// Whether opening a library may make its file. Only the creation of a library (an installation's
// set-up, a test's fixture) makes one; a file that has gone missing is an error, so that the real
// file put back later finds no stranger's journal beside it.
enum class LibraryFile { OpenExisting, Create };

class LibraryDb {
 public:
  // Opens the library's file, or creates it when `file` says so. The clock drives GETUTCDATE().
  LibraryDb(LibraryConfig config, platform::host::Clock* clock,
            LibraryFile file = LibraryFile::OpenExisting);
  ~LibraryDb();
  LibraryDb(const LibraryDb&) = delete;
  LibraryDb& operator=(const LibraryDb&) = delete;

  const LibraryConfig& Config() const { return m_config; }

  // Runs one SQL Server statement or batch as the server would, or rejects it with an error.
  SqlOutcome Execute(const std::string& statement);

  // Runs SQLite's own SQL on the library (schema set-up and fixtures). Table names may be
  // qualified by the owner.
  SqlOutcome ExecuteNative(const std::string& sql);

  // Opens and commits a write of the caller's that must be atomic, on this library's connection
  // (a WriteTransaction on Handle()); the error as the server reports it.
  SqlOutcome BeginWrite(WriteTransaction& write);
  SqlOutcome CommitWrite(WriteTransaction& write);

  // The next value of the SYSTEMKEY counter; 0 when none could be had.
  std::int32_t NextKey();

  // The triggers stored on a table (name with or without the owner, any case), oldest first.
  std::vector<StoredTrigger> TriggersOn(const std::string& table_name);

  sqlite3* Handle() const { return m_db; }

  // Where the waits for another connection's write lock are counted; none by default.
  void SetServerLink(ServerLink* link);

  // Called about every 50 ms while a statement has waited over 100 ms for another connection's
  // lock, with true; false from it ends the wait, and the statement fails as a lock timeout.
  // Called once with false when a statement it was called for has ended. While it runs, a
  // statement sent to this library (from whatever the call lets happen) is refused at once as
  // busy, so the waiting statement keeps its place in the order.
  using LockWait = std::function<bool(bool waiting)>;
  void SetLockWait(LockWait wait);

 private:
  struct State;

  static int WaitForLock(void* state, int attempt);
  SqlOutcome ExecuteBatch(const std::string& statement);
  // The library could not be opened: the outcome says so.
  bool RefusedUnopened(SqlOutcome& out) const;
  bool RefusedDuringWait(SqlOutcome& out);
  void EndReportedWait();

  void Open();
  bool TakeOwner();
  bool OpenConnection();
  bool RegisterFunctions();
  bool AttachLibraryFile();
  bool PrepareCatalogue();
  void StampStatementTime();
  bool RunTopLevel(const sql::Step& step, SqlOutcome& out);
  bool RunStep(const sql::Step& step, SqlOutcome& out);
  bool DropTable(const sql::Step& step, SqlOutcome& out);
  bool RunIf(const sql::Step& step, SqlOutcome& out);
  bool RunTransactionStep(const sql::Step& step, SqlOutcome& out);
  bool RunSql(const std::string& sql, sql::Dml change, bool detect_change, bool dropping,
              SqlOutcome& out);
  bool CreateTrigger(const sql::Step& step, SqlOutcome& out);
  bool DropTrigger(const sql::Step& step, SqlOutcome& out);
  bool TableExists(const std::string& name, std::string* actual_name);
  bool TriggerExists(const std::string& name);
  bool RunFiringWrite(const sql::Step& step, SqlOutcome& out);
  std::string Qualified(const std::string& name) const;

  LibraryConfig m_config;
  platform::host::Clock* m_clock;
  LibraryFile m_file_use;
  sqlite3* m_db = nullptr;
  std::string m_owner;       // the attached schema's name
  std::string m_login;       // SESSION_USER
  std::string m_open_error;  // why the library could not be opened; empty when it was
  std::unique_ptr<State> m_state;
};

}  // namespace dmsim
