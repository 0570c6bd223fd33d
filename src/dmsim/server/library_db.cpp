#include "dmsim/server/library_db.h"

#include "dmsim/server/sqlite_memory.h"

// How a library database is reached.
//
// The connection's own main database is an empty in-memory one; the library's file is attached
// under the schema owner's name (ATTACH '<file>' AS DOCSADM). So SQLite itself resolves
// DOCSADM.PROFILE and the three-part column DOCSADM.PROFILE.MATTER, an unqualified PROFILE
// finds the library's table through SQLite's search order, and any other owner ("dbo.PROFILE")
// is "no such table", reported as the server's "Invalid object name". Statements that create
// objects get the owner put before unqualified names, so nothing lands in the scratch database.
//
// The file runs in WAL mode with a busy timeout: readers never wait for a writer, and every
// write runs in BEGIN IMMEDIATE, so several processes (workstations) can share one file and
// a statement that changes rows is atomic across them. Busy or locked is the retryable error
// kSqlBusy.
//
// Each connection has the server's collation, LIKE, date-time and conversion functions
// (sql_functions.h) and its catalogue (catalogue.h).
//
// CREATE TRIGGER stores the trigger in the registry table DMSIM_TRIGGERS of the library file.

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "dmsim/rewriter/sql_rewriter.h"
#include "dmsim/server/catalogue.h"
#include "dmsim/server/server_link.h"
#include "dmsim/server/sqlite_calls.h"
#include "dmsim/sql/builtin_functions.h"
#include "dmsim/sql/server_error.h"
#include "dmsim/sql/sql_functions.h"
#include "dmsim/sql/sql_lexer.h"
#include "dmsim/sql/value_functions.h"
#include "dmsim/triggers/trigger_firing.h"

namespace dmsim {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// How long a statement waits for another process's lock before it fails as SQL Server's lock
// timeout does; DMSIM_BUSY_TIMEOUT_MS shortens it for tests.
int BusyTimeoutMs() {
  const char* text = std::getenv("DMSIM_BUSY_TIMEOUT_MS");
  if (text == nullptr || *text == '\0') return kBusyTimeoutMs;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value >= 0 && value <= kBusyTimeoutMs * 100 ? static_cast<int>(value)
                                                                     : kBusyTimeoutMs;
}
// A file name as an SQLite URI: the characters that end or escape a URI's path are escaped.
std::string FileUri(const std::string& path) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(c);
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    } else {
      uri += c;
    }
  }
  return uri;
}

constexpr const char* kDriverPrefix = "[Microsoft][ODBC SQL Server Driver][SQL Server]";
constexpr std::int64_t kFirstKey = 100000;

bool IsIdentifier(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return !std::isdigit(static_cast<unsigned char>(text[0]));
}

// Adds an error the server sent; the first one is the outcome's ErrNumber and ErrDescription.
void AddError(SqlOutcome& out, std::int32_t code, std::int32_t number, const std::string& message) {
  out.ErrorCode = code;
  out.Errors.push_back({number, kDriverPrefix + message});
  out.ErrNumber = out.Errors.front().Number;
  out.ErrDescription = out.Errors.front().Description;
}

// The statement fails with this error and returns nothing.
void SetError(SqlOutcome& out, std::int32_t code, std::int32_t number, const std::string& message) {
  AddError(out, code, number, message);
  out.HasResult = false;
  out.ColumnNames.clear();
  out.Rows.clear();
  out.RowsAffected = 0;
}

// SQLite's error as the server would report it.
void SetSqliteError(SqlOutcome& out, int rc, const std::string& message, bool dropping) {
  const ServerError error = ServerErrorFromSqlite(rc, message, dropping);
  SetError(out, error.Code, error.Number, error.Message);
}

// The result column name without what the rewriter added after literals.
std::string ColumnName(const char* name) {
  std::string text = name ? name : "";
  const std::string_view added = sql::kLiteralCollate;
  for (auto pos = text.find(added); pos != std::string::npos; pos = text.find(added, pos)) {
    text.erase(pos, added.size());
  }
  return text;
}

bool IsDateTimeType(const char* declared) {
  const std::string type = sql::ToUpperAscii(declared ? declared : "");
  return type == "DATETIME" || type == "SMALLDATETIME";
}

std::string NumberText(double value) {
  char buf[40];
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", value);
  } else {
    std::snprintf(buf, sizeof buf, "%.15g", value);
  }
  return buf;
}

// Whether a native script manages its own transaction or runs statements that cannot run in one.
bool ManagesTransactions(const std::string& sql) {
  const sql::LexResult lex = sql::Tokenize(sql);
  bool statement_start = true;
  for (const sql::Token& t : lex.tokens) {
    if (t.IsSpace()) continue;
    if (statement_start) {
      for (std::string_view w : {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE",
                                 "VACUUM", "PRAGMA", "ATTACH", "DETACH"}) {
        if (t.IsWord(w)) return true;
      }
    }
    statement_start = t.IsPunct(";");
  }
  return false;
}

// The first word of an SQLite statement.
std::string FirstWord(const char* sql) {
  const sql::LexResult lex = sql::Tokenize(sql ? sql : "");
  for (const sql::Token& t : lex.tokens) {
    if (!t.IsSpace()) return sql::ToUpperAscii(t.text);
  }
  return "";
}

// Starts the outcome's result with the statement's column names; answers, for each column,
// whether it shows a DATETIME table column.
std::vector<bool> StartResult(sqlite3_stmt* stmt, int columns, SqlOutcome& out) {
  std::vector<bool> dates;
  out.HasResult = true;
  out.ColumnNames.clear();
  out.Rows.clear();
  for (int c = 0; c < columns; ++c) {
    out.ColumnNames.push_back(ColumnName(sqlite3_column_name(stmt, c)));
    dates.push_back(IsDateTimeType(sqlite3_column_decltype(stmt, c)));
  }
  return dates;
}

// The statement's current row as the server prints it: whole numbers without ".0", dates in one
// form.
std::vector<std::optional<std::string>> ReadRow(sqlite3_stmt* stmt, int columns,
                                                const std::vector<bool>& dates) {
  std::vector<std::optional<std::string>> row;
  row.reserve(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    const int type = sqlite3_column_type(stmt, c);
    if (type == SQLITE_NULL) {
      row.emplace_back(std::nullopt);
    } else if (type == SQLITE_FLOAT) {
      row.emplace_back(NumberText(sqlite3_column_double(stmt, c)));
    } else {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
      std::string value(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
      if (dates[static_cast<std::size_t>(c)] && type == SQLITE_TEXT) {
        if (const auto stamp = sql::ParseDateTime(value)) {
          value = sql::FormatDateTime(sql::RoundToDateTime(*stamp));
        }
      }
      row.emplace_back(std::move(value));
    }
  }
  return row;
}

// Whether the statement's count of changed rows is the outcome's: sqlite3_changes() keeps the
// last count through other statements, so only a statement that changes rows reports it.
bool ReportsChanges(sqlite3_stmt* stmt, sql::Dml change, bool detect_change) {
  if (detect_change) {
    const std::string word = FirstWord(sqlite3_sql(stmt));
    return word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE";
  }
  return change == sql::Dml::Insert || change == sql::Dml::Update || change == sql::Dml::Delete;
}

sql::Stamp SystemNow() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::int64_t day = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
  return sql::Stamp{day, ms - day * 86400000};
}

// Settings of SQLite for the whole process; they hold only before SQLite's first use in the
// process and are ignored after.
void UseProcessWideSqliteSettings() {
  // SQLite's count of the memory it holds takes a lock on every allocation; nothing here reads
  // it.
  static const bool memory_count_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)memory_count_off;
  static const bool cached_memory = UseCachedSqliteMemory();
  (void)cached_memory;
}

}  // namespace

struct LibraryDb::State {
  CatalogueInfo Catalogue;
  sql::DialectClock Clock;
  sql::ValueDialect Values;
  sql::Stamp Utc;
  sql::Stamp Local;
  int TranCount = 0;  // BEGIN TRANSACTION depth opened by statements
  int Guarded = 0;    // > 0 while a statement runs inside the engine's own transaction
  // A trigger failed: the error ends the batch and rolls back the whole transaction.
  bool AbortTransaction = false;
  std::unique_ptr<TriggerFiring> Firing;
  ServerLink* Link = nullptr;  // counts the waits for another connection's lock
  int LockTimeoutMs = 0;
  std::chrono::steady_clock::time_point WaitSince;
  LockWait Wait;
  bool InWait = false;        // the wait's callback is running
  bool WaitReported = false;  // the callback was told of a wait not yet ended
  std::chrono::steady_clock::time_point LastReport;
};

// Called by SQLite while another connection holds the lock a statement needs; answers whether to
// try again. A server's lock manager hands the lock over as soon as it is let go, so the wait
// checks back often at first rather than SQLite's default steps of up to 100 ms, which would
// make a short write of a busy workstation wait many times its length.
std::string ServerDateTimeText(const platform::host::DateTime& moment) {
  return sql::FormatDateTime(sql::RoundToDateTime(sql::FromDateTime(moment)));
}

int LibraryDb::WaitForLock(void* state_pointer, int attempt) {
  using SteadyClock = std::chrono::steady_clock;
  auto* state = static_cast<State*>(state_pointer);
  const auto now = SteadyClock::now();
  if (attempt == 0) state->WaitSince = now;
  if (now - state->WaitSince >= std::chrono::milliseconds(state->LockTimeoutMs)) return 0;
  if (state->Wait && !state->InWait && now - state->WaitSince >= std::chrono::milliseconds(100) &&
      now - state->LastReport >= std::chrono::milliseconds(50)) {
    state->LastReport = now;
    state->WaitReported = true;
    state->InWait = true;
    const bool go_on = state->Wait(true);
    state->InWait = false;
    if (!go_on) return 0;
  }
  const auto pause = attempt < 40    ? std::chrono::microseconds(50)
                     : attempt < 200 ? std::chrono::microseconds(250)
                                     : std::chrono::microseconds(2000);
  std::this_thread::sleep_for(pause);
  if (state->Link != nullptr) state->Link->AddLockWait(SteadyClock::now() - now, attempt == 0);
  return 1;
}

void LibraryDb::SetServerLink(ServerLink* link) { m_state->Link = link; }

void LibraryDb::SetLockWait(LockWait wait) { m_state->Wait = std::move(wait); }

bool LibraryDb::RefusedDuringWait(SqlOutcome& out) {
  if (!m_state->InWait) return false;
  SetError(out, kSqlBusy, 1222,
           "Lock request time out period exceeded: the library is waiting for another "
           "statement's lock.");
  return true;
}

void LibraryDb::EndReportedWait() {
  if (!m_state->WaitReported) return;
  m_state->WaitReported = false;
  if (m_state->Wait) m_state->Wait(false);
}

LibraryDb::LibraryDb(LibraryConfig config, platform::host::Clock* clock, LibraryFile file)
    : m_config(std::move(config)),
      m_clock(clock),
      m_file_use(file),
      m_state(std::make_unique<State>()) {
  Open();
}

LibraryDb::~LibraryDb() {
  m_state->Firing.reset();
  if (m_db) sqlite3_close_v2(m_db);
}

void LibraryDb::Open() {
  if (!TakeOwner()) return;
  UseProcessWideSqliteSettings();
  if (!OpenConnection() || !RegisterFunctions() || !AttachLibraryFile() || !PrepareCatalogue()) {
    return;
  }
  m_state->Firing =
      std::make_unique<TriggerFiring>(m_db, m_owner, m_login, Qualified(kTriggerRegistry));
  if (!m_state->Firing->Ready()) m_open_error = "The trigger functions could not be registered.";
}

bool LibraryDb::TakeOwner() {
  m_owner = sql::TrimBlanks(m_config.Owner);
  if (m_owner.empty()) m_owner = "DOCSADM";
  m_login = m_config.Login.empty() ? m_owner : m_config.Login;
  const std::string upper = sql::ToUpperAscii(m_owner);
  if (!IsIdentifier(m_owner) || upper == "MAIN" || upper == "TEMP" || upper == "SYS") {
    m_open_error = "The schema owner '" + m_owner + "' cannot be used.";
    return false;
  }
  return true;
}

bool LibraryDb::OpenConnection() {
  // A connection serves one thread at a time (each workstation, each test thread opens its
  // own), so SQLite need not lock it on every call; a trigger's run makes thousands of them.
  // URI names let the attached library file be opened without being created.
  if (sqlite3_open_v2(
          ":memory:", &m_db,
          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
          nullptr) != SQLITE_OK) {
    m_open_error = "The library database could not be opened.";
    return false;
  }
  sqlite3_extended_result_codes(m_db, 1);
  // "x" is a name, never a string, as with QUOTED_IDENTIFIER ON.
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // The server always holds a row to its table's foreign keys.
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
  m_state->LockTimeoutMs = BusyTimeoutMs();
  sqlite3_busy_handler(m_db, WaitForLock, m_state.get());
  return true;
}

bool LibraryDb::RegisterFunctions() {
  m_state->Clock.UtcNow = [this] { return m_state->Utc; };
  m_state->Clock.LocalNow = [this] { return m_state->Local; };
  StampStatementTime();
  CatalogueInfo& info = m_state->Catalogue;
  info.Owner = m_owner;
  info.DefaultSchema = m_config.DefaultSchema;
  info.DatabaseName = m_config.DatabaseName.empty() ? m_config.Name : m_config.DatabaseName;
  info.ProductVersion = m_config.ProductVersion;
  info.CompatibilityLevel = m_config.CompatibilityLevel;
  m_state->Values.Database = info.DatabaseName;
  m_state->Values.CompatibilityLevel = info.CompatibilityLevel;
  if (!sql::RegisterDialectFunctions(m_db, &m_state->Clock) ||
      !sql::RegisterValueFunctions(m_db, &m_state->Values) ||
      !sql::RegisterBuiltinFunctions(m_db) || !RegisterCatalogueFunctions(m_db, &info)) {
    m_open_error = "The SQL functions could not be registered.";
    return false;
  }
  return true;
}

bool LibraryDb::AttachLibraryFile() {
  const std::string file = m_config.FilePath.empty() ? ":memory:" : m_config.FilePath;
  const bool existing_only = m_file_use == LibraryFile::OpenExisting && file != ":memory:";
  std::error_code ignored;
  if (existing_only && !std::filesystem::exists(file, ignored)) {
    m_open_error = "library file " + file + " not found";
    return false;
  }
  // mode=rw: a file removed after the look above is still not created in its place.
  const std::string name = existing_only ? FileUri(file) + "?mode=rw" : file;
  std::string error;
  if (RunBound(m_db, "ATTACH DATABASE ?1 AS " + m_owner, {name}, nullptr, &error) != SQLITE_OK) {
    m_open_error = existing_only && !std::filesystem::exists(file, ignored)
                       ? "library file " + file + " not found"
                       : "Cannot open database \"" + file + "\": " + error;
    return false;
  }
  Exec(m_db, "PRAGMA " + m_owner + ".journal_mode = WAL");
  Exec(m_db, "PRAGMA " + m_owner + ".synchronous = NORMAL");
  // A server keeps a library's working set in memory. SQLite's default cache of 2 MB is a tenth
  // of a library with 30,000 secured documents, so every statement grew slower as the run went
  // on; the cache is filled only as pages are read, so a small library spends no more.
  Exec(m_db, "PRAGMA " + m_owner + ".cache_size = -65536");
  // The connection's scratch tables (a trigger's INSERTED and DELETED rows, sorts) stay in
  // memory: they live only as long as the connection and need no file.
  Exec(m_db, "PRAGMA temp_store = MEMORY");
  // What a deletion frees is left as it is rather than overwritten with zeros, as the server
  // leaves it; a trigger deletes and writes a queue row for every document it sees.
  Exec(m_db, "PRAGMA " + m_owner + ".secure_delete = OFF");
  Exec(m_db, "PRAGMA temp.secure_delete = OFF");
  return true;
}

bool LibraryDb::PrepareCatalogue() {
  std::string error;
  const std::string registry = std::string("CREATE TABLE IF NOT EXISTS ") +
                               Qualified(kTriggerRegistry) + " (NAME VARCHAR(128) COLLATE " +
                               kCollation + ", TABLE_NAME VARCHAR(128) COLLATE " + kCollation +
                               ", EVENTS TEXT, BODY TEXT, DEFINITION TEXT)";
  if (Exec(m_db, registry, &error) != SQLITE_OK ||
      !CreateCatalogueViews(m_db, m_state->Catalogue, &error)) {
    m_open_error = "The library database could not be prepared: " + error;
    return false;
  }
  return true;
}

void LibraryDb::StampStatementTime() {
  if (m_clock) {
    m_state->Utc = sql::FromDateTime(m_clock->UtcNow());
    m_state->Local = sql::FromDateTime(m_clock->LocalNow());
  } else {
    m_state->Utc = m_state->Local = SystemNow();
  }
}

std::string LibraryDb::Qualified(const std::string& name) const { return m_owner + "." + name; }

SqlOutcome LibraryDb::Execute(const std::string& statement) {
  SqlOutcome out;
  if (RefusedDuringWait(out)) return out;
  SqlOutcome result = ExecuteBatch(statement);
  EndReportedWait();
  return result;
}

bool LibraryDb::RefusedUnopened(SqlOutcome& out) const {
  if (m_open_error.empty()) return false;
  SetError(out, kSqlError, 4060, m_open_error);
  return true;
}

SqlOutcome LibraryDb::ExecuteBatch(const std::string& statement) {
  SqlOutcome out;
  if (RefusedUnopened(out)) return out;
  if (sqlite3_get_autocommit(m_db)) m_state->TranCount = 0;
  StampStatementTime();
  sql::RewriteOptions options;
  options.Owner = m_owner;
  options.Login = m_login;
  options.DayFirst = sql::ToUpperAscii(sql::TrimBlanks(m_config.DateFormat)) == "DMY";
  options.Columns = m_state->Firing->Columns();
  const sql::Batch batch = sql::RewriteBatch(statement, options);
  if (batch.Error) {
    SetError(out, kSqlError, batch.Error->Number, batch.Error->Message);
    return out;
  }
  for (const sql::Step& step : batch.Steps) {
    if (!RunTopLevel(step, out)) break;
  }
  return out;
}

SqlOutcome LibraryDb::ExecuteNative(const std::string& sql_text) {
  SqlOutcome out;
  if (RefusedUnopened(out)) return out;
  StampStatementTime();
  const std::string sql = sql::QualifyNativeCreates(sql_text, m_owner);
  // A script runs as one transaction unless it manages its own.
  const bool wrap = sqlite3_get_autocommit(m_db) && !ManagesTransactions(sql);
  WriteTransaction script(m_db);
  std::string error;
  if (wrap) {
    const int rc = script.Begin(&error);
    if (rc != SQLITE_OK) {
      SetSqliteError(out, rc, error, false);
      return out;
    }
  }
  const bool ok = RunSql(sql, sql::Dml::None, true, false, out);
  m_state->Firing->ForgetColumns();  // a script may create or change tables
  if (wrap && ok) {
    const int rc = script.Commit(&error);
    if (rc != SQLITE_OK) SetSqliteError(out, rc, error, false);
  }
  return out;  // a script's transaction not committed is rolled back as the guard goes
}

SqlOutcome LibraryDb::BeginWrite(WriteTransaction& write) {
  SqlOutcome out;
  if (RefusedUnopened(out)) return out;
  std::string error;
  const int rc = write.Begin(&error);
  if (rc != SQLITE_OK) SetSqliteError(out, rc, error, false);
  return out;
}

SqlOutcome LibraryDb::CommitWrite(WriteTransaction& write) {
  SqlOutcome out;
  std::string error;
  const int rc = write.Commit(&error);
  if (rc != SQLITE_OK) SetSqliteError(out, rc, error, false);
  return out;
}

bool LibraryDb::RunTopLevel(const sql::Step& step, SqlOutcome& out) {
  switch (step.Kind) {
    case sql::StepKind::Query:
    case sql::StepKind::NoOp:
    case sql::StepKind::BeginTransaction:
    case sql::StepKind::CommitTransaction:
    case sql::StepKind::RollbackTransaction:
      return RunStep(step, out);
    default:
      break;
  }
  // A statement that writes is atomic: its own transaction, or a savepoint inside the caller's.
  WriteTransaction statement(m_db, "dmsim_statement");
  std::string error;
  int rc = statement.Begin(&error);
  if (rc != SQLITE_OK) {
    SetSqliteError(out, rc, error, false);
    return false;
  }
  // Inside the transaction the schema version costs nothing: a schema change by another
  // connection reaches the rewriter's column types from here on.
  m_state->Firing->MainSchemaVersion();
  ++m_state->Guarded;
  bool ok = RunStep(step, out);
  --m_state->Guarded;
  if (step.Kind != sql::StepKind::Write || step.Change == sql::Dml::None) {
    m_state->Firing->ForgetColumns();
  }
  if (ok) {
    rc = statement.Commit(&error);
    if (rc != SQLITE_OK) {
      SetSqliteError(out, rc, error, false);
      ok = false;
    }
  }
  if (!ok) {
    // A failed trigger takes the caller's whole transaction with it, as on the server.
    if (m_state->AbortTransaction) {
      statement.RollBackAll();
      m_state->TranCount = 0;
    } else {
      statement.RollBack();
    }
  }
  m_state->AbortTransaction = false;
  return ok;
}

bool LibraryDb::RunStep(const sql::Step& step, SqlOutcome& out) {
  switch (step.Kind) {
    case sql::StepKind::Query:
      return RunSql(step.Sql, sql::Dml::None, false, false, out);
    case sql::StepKind::Write:
      if (step.Change == sql::Dml::Insert || step.Change == sql::Dml::Update ||
          step.Change == sql::Dml::Delete) {
        return RunFiringWrite(step, out);
      }
      return RunSql(step.Sql, step.Change, false, false, out);
    case sql::StepKind::NoOp:
      return true;
    case sql::StepKind::DropTable:
      return DropTable(step, out);
    case sql::StepKind::CreateTrigger:
      return CreateTrigger(step, out);
    case sql::StepKind::DropTrigger:
      return DropTrigger(step, out);
    case sql::StepKind::If:
      return RunIf(step, out);
    case sql::StepKind::BeginTransaction:
    case sql::StepKind::CommitTransaction:
    case sql::StepKind::RollbackTransaction:
      break;
  }
  return RunTransactionStep(step, out);
}

bool LibraryDb::DropTable(const sql::Step& step, SqlOutcome& out) {
  if (!RunSql(step.Sql, sql::Dml::None, false, true, out)) return false;
  // A table's triggers go with it.
  std::string error;
  const int rc =
      RunBound(m_db, "DELETE FROM " + Qualified(kTriggerRegistry) + " WHERE TABLE_NAME = ?1",
               {step.Table}, nullptr, &error);
  if (rc != SQLITE_OK) {
    SetSqliteError(out, rc, error, false);
    return false;
  }
  return true;
}

bool LibraryDb::RunIf(const sql::Step& step, SqlOutcome& out) {
  std::vector<std::vector<std::optional<std::string>>> rows;
  std::string error;
  const int rc = RunBound(m_db, step.Sql, {}, &rows, &error);
  if (rc != SQLITE_OK) {
    SetSqliteError(out, rc, error, false);
    return false;
  }
  const bool exists = !rows.empty() && rows[0][0] && *rows[0][0] != "0";
  for (const sql::Step& inner : exists != step.Negate ? step.Then : step.Else) {
    if (!RunStep(inner, out)) return false;
  }
  return true;
}

// BEGIN, COMMIT or ROLLBACK TRANSACTION: only the outermost BEGIN and COMMIT reach SQLite, as
// the server counts nested transactions.
bool LibraryDb::RunTransactionStep(const sql::Step& step, SqlOutcome& out) {
  if (m_state->Guarded > 0) {
    SetError(out, kSqlError, sql::kErrUnsupported,
             "The simulated server does not support transaction statements inside IF or a block.");
    return false;
  }
  std::string error;
  if (step.Kind == sql::StepKind::BeginTransaction) {
    if (m_state->TranCount == 0) {
      const int rc = Exec(m_db, "BEGIN IMMEDIATE", &error);
      if (rc != SQLITE_OK) {
        SetSqliteError(out, rc, error, false);
        return false;
      }
    }
    ++m_state->TranCount;
    return true;
  }
  if (m_state->TranCount == 0) {
    const bool commit = step.Kind == sql::StepKind::CommitTransaction;
    SetError(out, kSqlError, commit ? 3902 : 3903,
             std::string("The ") + (commit ? "COMMIT" : "ROLLBACK") +
                 " TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    return false;
  }
  if (step.Kind == sql::StepKind::RollbackTransaction) {
    m_state->TranCount = 0;
    if (!sqlite3_get_autocommit(m_db)) Exec(m_db, "ROLLBACK");
    return true;
  }
  if (--m_state->TranCount == 0) {
    const int rc = Exec(m_db, "COMMIT", &error);
    if (rc != SQLITE_OK) {
      m_state->TranCount = sqlite3_get_autocommit(m_db) ? 0 : 1;  // still open: COMMIT again
      SetSqliteError(out, rc, error, false);
      return false;
    }
  }
  return true;
}

bool LibraryDb::RunSql(const std::string& sql, sql::Dml change, bool detect_change, bool dropping,
                       SqlOutcome& out) {
  const char* tail = sql.c_str();
  while (tail && *tail) {
    sqlite3_stmt* stmt = nullptr;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(m_db, tail, -1, &stmt, &next);
    if (rc != SQLITE_OK) {
      SetSqliteError(out, rc, sqlite3_errmsg(m_db), dropping);
      return false;
    }
    tail = next;
    if (!stmt) continue;  // only blanks or comments
    const int columns = sqlite3_column_count(stmt);
    const bool collect = columns > 0 && !out.HasResult;
    const std::vector<bool> dates = collect ? StartResult(stmt, columns, out) : std::vector<bool>();
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (collect) out.Rows.push_back(ReadRow(stmt, columns, dates));
    }
    if (rc != SQLITE_DONE) {
      const std::string message = sqlite3_errmsg(m_db);
      sqlite3_finalize(stmt);
      SetSqliteError(out, rc, message, dropping);
      return false;
    }
    if (ReportsChanges(stmt, change, detect_change)) out.RowsAffected = sqlite3_changes(m_db);
    sqlite3_finalize(stmt);
  }
  return true;
}

bool LibraryDb::TableExists(const std::string& name, std::string* actual_name) {
  return HasTable(m_db, m_owner, name, actual_name);
}

bool LibraryDb::TriggerExists(const std::string& name) { return HasTrigger(m_db, m_owner, name); }

bool LibraryDb::CreateTrigger(const sql::Step& step, SqlOutcome& out) {
  auto is_owner = [&](const std::string& owner) {
    return owner.empty() || sql::ToUpperAscii(owner) == sql::ToUpperAscii(m_owner);
  };
  if (!is_owner(step.Owner)) {
    SetError(out, kSqlError, 2760,
             "The specified schema name \"" + step.Owner +
                 "\" either does not exist or you do not have permission to use it.");
    return false;
  }
  const std::string table_text =
      step.TableOwner.empty() ? step.Table : step.TableOwner + "." + step.Table;
  std::string table;
  if (!is_owner(step.TableOwner) || !TableExists(step.Table, &table)) {
    SetError(out, kSqlError, 8197,
             "The object '" + table_text + "' does not exist or is invalid for this operation.");
    return false;
  }
  if (TriggerExists(step.Name) || TableExists(step.Name, nullptr)) {
    SetError(out, kSqlError, 2714,
             "There is already an object named '" + step.Name + "' in the database.");
    return false;
  }
  if (const auto refused = m_state->Firing->CheckBody(step.Name, table, step.Body)) {
    SetError(out, refused->Code, refused->Number, refused->Message);
    return false;
  }
  std::string error;
  const int rc =
      RunBound(m_db,
               "INSERT INTO " + Qualified(kTriggerRegistry) +
                   " (NAME, TABLE_NAME, EVENTS, BODY, DEFINITION) VALUES (?1, ?2, ?3, ?4, ?5)",
               {step.Name, table, step.Events, step.Body, step.Definition}, nullptr, &error);
  if (rc != SQLITE_OK) {
    SetSqliteError(out, rc, error, false);
    return false;
  }
  return true;
}

bool LibraryDb::DropTrigger(const sql::Step& step, SqlOutcome& out) {
  const std::string written = step.Owner.empty() ? step.Name : step.Owner + "." + step.Name;
  const bool own = step.Owner.empty() ? OnePartNamesReachOwner(m_owner, m_config.DefaultSchema)
                                      : sql::ToUpperAscii(step.Owner) == sql::ToUpperAscii(m_owner);
  std::string error;
  int removed = 0;
  if (own) {
    const int rc = RunBound(m_db, "DELETE FROM " + Qualified(kTriggerRegistry) + " WHERE NAME = ?1",
                            {step.Name}, nullptr, &error);
    if (rc != SQLITE_OK) {
      SetSqliteError(out, rc, error, false);
      return false;
    }
    removed = sqlite3_changes(m_db);
  }
  if (removed == 0 && !step.IfExists) {
    SetError(out, kSqlError, 3701,
             "Cannot drop the trigger '" + written +
                 "', because it does not exist or you do not have permission.");
    return false;
  }
  return true;
}

std::vector<StoredTrigger> LibraryDb::TriggersOn(const std::string& table_name) {
  std::vector<StoredTrigger> triggers;
  if (!m_db || !m_open_error.empty()) return triggers;
  std::string table(sql::TrimBlanks(table_name));
  const std::string prefix = sql::ToUpperAscii(m_owner) + ".";
  if (sql::ToUpperAscii(table).rfind(prefix, 0) == 0) table = table.substr(prefix.size());
  std::vector<std::vector<std::optional<std::string>>> rows;
  RunBound(m_db,
           "SELECT NAME, TABLE_NAME, EVENTS, BODY FROM " + Qualified(kTriggerRegistry) +
               " WHERE TABLE_NAME = ?1 ORDER BY rowid",
           {table}, &rows);
  for (const auto& row : rows) {
    triggers.push_back(
        {row[0].value_or(""), row[1].value_or(""), row[2].value_or(""), row[3].value_or("")});
  }
  return triggers;
}

// An INSERT, UPDATE or DELETE, inside its transaction, with the table's stored triggers run
// after it.
bool LibraryDb::RunFiringWrite(const sql::Step& step, SqlOutcome& out) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(m_db, step.Sql.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK || stmt == nullptr) {
    sqlite3_finalize(stmt);
    SetSqliteError(out, rc, sqlite3_errmsg(m_db), false);
    return false;
  }
  int changes = 0;
  const auto error = m_state->Firing->WriteAndFire(stmt, step.Table, step.Change,
                                                   std::max(m_state->TranCount, 1), &changes);
  sqlite3_finalize(stmt);
  for (const tsql::RunError& sent : m_state->Firing->TakeReturned()) {
    AddError(out, sent.Code, sent.Number, sent.Message);
  }
  if (error) {
    SetError(out, error->Code, error->Number, error->Message);
    // Busy is retried by the caller; anything else a trigger raised ends the transaction.
    m_state->AbortTransaction = error->Code != kSqlBusy && !error->Catchable;
    return false;
  }
  out.RowsAffected = changes;
  return true;
}

std::int32_t LibraryDb::NextKey() {
  if (!m_open_error.empty() || m_state->InWait) return 0;
  WriteTransaction count(m_db, "dmsim_key");
  if (count.Begin() != SQLITE_OK) return 0;
  const std::string table = Qualified("SYSTEMKEY");
  const std::string first_row = " WHERE rowid = (SELECT MIN(rowid) FROM " + table + ")";
  std::vector<std::vector<std::optional<std::string>>> rows;
  bool ok = Exec(m_db, "CREATE TABLE IF NOT EXISTS " + table + " (LASTKEY INTEGER)") == SQLITE_OK &&
            Exec(m_db, "INSERT INTO " + table + " (LASTKEY) SELECT " + std::to_string(kFirstKey) +
                           " WHERE NOT EXISTS (SELECT 1 FROM " + table + ")") == SQLITE_OK &&
            Exec(m_db, "UPDATE " + table + " SET LASTKEY = COALESCE(LASTKEY, " +
                           std::to_string(kFirstKey) + ") + 1" + first_row) == SQLITE_OK &&
            RunBound(m_db, "SELECT LASTKEY FROM " + table + first_row, {}, &rows) == SQLITE_OK;
  std::int64_t key = 0;
  if (ok && !rows.empty() && rows[0][0]) key = std::atoll(rows[0][0]->c_str());
  ok = ok && key > 0 && key <= INT32_MAX;
  // Inside the caller's transaction the savepoint's release cannot fail; its code is not asked.
  if (ok) ok = count.Commit() == SQLITE_OK || !count.Own();
  if (!ok) count.RollBack();
  return ok ? static_cast<std::int32_t>(key) : 0;
}

}  // namespace dmsim
