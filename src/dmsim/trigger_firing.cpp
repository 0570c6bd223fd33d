/*
 * Runs stored trigger bodies after INSERT and UPDATE statements on SQLite tables. RunWrite looks
 * up the bodies for the table, has TEMP tables and native TEMP triggers ready to record the
 * changed rows, performs the write with recording switched on, then runs each body. m_firing is
 * the stack of tables whose bodies are running or being checked; its top decides which recorded
 * rows a body sees, and a table on it does not fire again. CheckBody prepares a body the same way
 * without running it. Statements, columns and parsed bodies are cached between calls.
 */
#include "dmsim/trigger_firing.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "dmsim/library_db.h"
#include "dmsim/sql_lexer.h"

namespace dmsim {

namespace {

// The generated triggers call this function in their WHEN clause, so recording is switched by
// setting m_capturing, without creating or dropping triggers for each write.
constexpr const char* kCapturingFunction = "DMSIM_CAPTURING";

// EnsureCapture pastes names into SQL text, so it accepts only letters, digits and underscores,
// with no digit in front. Such a name cannot end the quotes around it.
bool IsIdentifier(const std::string& text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// Adds the quotes without doubling any inside, so the name must not contain a double quote.
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The CAST type of a column's declared type; empty for types written unconverted.
std::string CastTypeFor(const std::string& declared) {
  // Cutting at the parenthesis drops the precision: DATETIME2(7) becomes DATETIME2, which maps to
  // DATETIME below.
  std::string type = sql::ToUpperAscii(declared.substr(0, declared.find('(')));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  if (type == "INT" || type == "INTEGER") return "INT";
  if (type == "BIGINT" || type == "SMALLINT" || type == "TINYINT") return type;
  if (type == "DATETIME" || type == "SMALLDATETIME" || type == "DATETIME2") return "DATETIME";
  if (type == "DATE") return "DATE";
  return {};
}

// A search inside the name finds VARCHAR(20), NCHAR(5) and NTEXT alike. EnsureCapture uses the
// answer to give those columns the collation in the capture tables.
bool IsCharacterType(const std::string& declared) {
  const std::string type = sql::ToUpperAscii(declared);
  return type.find("CHAR") != std::string::npos || type.find("TEXT") != std::string::npos;
}

// The message is that of the latest call on the connection, so this must run before another SQLite
// call replaces it.
tsql::RunError ErrorOf(int rc, sqlite3* db) {
  const ServerError error = ServerErrorFromSqlite(rc, sqlite3_errmsg(db), false);
  return tsql::RunError{error.Code, error.Number, error.Message, false};
}

// DMSIM_CAPTURING(table): whether the capture triggers copy rows of that table now.
void CapturingFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* firing = static_cast<const TriggerFiring*>(sqlite3_user_data(ctx));
  const auto* table = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  // The comparison is exact. It works because the generated trigger passes the same upper-case key
  // that RunWrite puts in m_capturing.
  sqlite3_result_int(ctx, table != nullptr && firing->Capturing() == table ? 1 : 0);
}

// Type is the declared type as SQLite reports it, not yet reduced by CastTypeFor, so that
// EnsureCapture can repeat it in a CREATE TABLE.
struct ColumnInfo {
  std::string Name;
  std::string Type;
};

// Expects a name in column 0 and a type in column 1. The reset lets the cached statement be bound
// again and ends its read.
bool Step(sqlite3_stmt* stmt, std::vector<ColumnInfo>* out) {
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    out->push_back({name ? name : "", type ? type : ""});
  }
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE;
}

}  // namespace

// Held by pointer in m_captures, so the address given out by EnsureCapture stays valid when other
// tables are added. The entry can outlive the TEMP tables it names, which is why the schema
// versions are kept with it.
struct TriggerFiring::Capture {
  std::string Inserted;  // TEMP table names
  std::string Deleted;
  std::int64_t MainSchema = -1;  // the schema versions at which the tables were last checked
  std::int64_t TempSchema = -1;
};

// Body is the text the program was parsed from. Program compares it with the stored text to notice
// a trigger that was redefined under the same name.
struct TriggerFiring::Compiled {
  std::string Body;
  std::unique_ptr<tsql::PreparedProgram> Program;
};

TriggerFiring::TriggerFiring(sqlite3* db, std::string owner, std::string login,
                             std::string registry)
    : m_db(db),
      m_owner(std::move(owner)),
      m_login(std::move(login)),
      m_registry(std::move(registry)) {
  // The function receives `this`, so the object must stay at its address for as long as SQL on
  // this connection may call it.
  m_ready = sqlite3_create_function_v2(m_db, kCapturingFunction, 1, SQLITE_UTF8, this, CapturingFn,
                                       nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Statements must be finalized before the connection is closed, because sqlite3_close refuses
// while any remain. This object must therefore be destroyed first.
TriggerFiring::~TriggerFiring() {
  m_compiled.clear();
  for (auto& [sql, stmt] : m_statements) sqlite3_finalize(stmt);
}

// The SQL text is the key. The map owns the statement: callers reset it after use and never
// finalize it. A failed prepare gives null and is not remembered, so the next call tries again,
// and the reason can be read from m_db.
sqlite3_stmt* TriggerFiring::Cached(const std::string& sql) {
  auto found = m_statements.find(sql);
  if (found != m_statements.end()) return found->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  m_statements.emplace(sql, stmt);
  return stmt;
}

// SQLite changes this number whenever the schema changes, so an equal number means that cached
// column lists still hold. -1 means that it could not be read.
std::int64_t TriggerFiring::SchemaVersion() {
  sqlite3_stmt* stmt = Cached("PRAGMA " + m_owner + ".schema_version");
  if (stmt == nullptr) return -1;
  const std::int64_t version =
      sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
  sqlite3_reset(stmt);
  return version;
}

std::optional<std::vector<sql::ColumnType>> TriggerFiring::TableColumns(const std::string& table) {
  const std::int64_t schema = SchemaVersion();
  // One changed version discards the columns of all tables, since the number does not tell which
  // table was altered.
  if (schema != m_columns_schema) {
    m_columns.clear();
    m_columns_schema = schema;
  }
  const std::string key = sql::ToUpperAscii(table);
  const auto found = m_columns.find(key);
  if (found != m_columns.end()) return found->second;
  sqlite3_stmt* stmt = Cached("SELECT name, type FROM pragma_table_info(?1, ?2)");
  std::vector<ColumnInfo> info;
  if (stmt != nullptr) {
    sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, m_owner.c_str(), -1, SQLITE_TRANSIENT);
    Step(stmt, &info);
  }
  std::optional<std::vector<sql::ColumnType>> columns;
  // No columns means no such table. That answer is cached as well, and lasts until the schema
  // version changes.
  if (!info.empty()) {
    columns.emplace();
    for (const ColumnInfo& column : info)
      columns->push_back({column.Name, CastTypeFor(column.Type)});
  }
  m_columns[key] = columns;
  return columns;
}

sql::ColumnLookup TriggerFiring::Columns() {
  // The returned lookup holds `this` and must not outlive the object.
  return [this](const std::string& table) { return TableColumns(table); };
}

sql::RewriteOptions TriggerFiring::StatementOptions() {
  sql::RewriteOptions options;
  options.Owner = m_owner;
  options.Login = m_login;
  options.Columns = Columns();
  if (!m_firing.empty()) {
    // The top of the stack is the innermost body, so its own rows are the ones it sees. at()
    // throws when there is no entry, so EnsureCapture must have run before a table is pushed;
    // RunWrite and CheckBody both keep that order.
    const Capture& capture = *m_captures.at(m_firing.back());
    options.InsertedTable = capture.Inserted;
    options.DeletedTable = capture.Deleted;
  }
  return options;
}

std::optional<tsql::RunError> TriggerFiring::EnsureCapture(const std::string& table,
                                                           Capture** out) {
  const std::string key = sql::ToUpperAscii(table);
  std::unique_ptr<Capture>& capture = m_captures[key];
  if (!capture) {
    capture = std::make_unique<Capture>();
    capture->Inserted = "DMSIM_INSERTED_" + key;
    capture->Deleted = "DMSIM_DELETED_" + key;
  }
  *out = capture.get();
  const std::int64_t main_schema = SchemaVersion();
  // The capture tables live in the TEMP schema, which has a version of its own. The main version
  // reveals a changed table, this one changed or lost capture tables.
  sqlite3_stmt* temp_version = Cached("PRAGMA temp.schema_version");
  std::int64_t temp_schema = -1;
  if (temp_version != nullptr && sqlite3_step(temp_version) == SQLITE_ROW) {
    temp_schema = sqlite3_column_int64(temp_version, 0);
  }
  if (temp_version != nullptr) sqlite3_reset(temp_version);
  // With both versions unchanged nothing can have moved, so repeated writes skip the column
  // comparison.
  if (capture->MainSchema == main_schema && capture->TempSchema == temp_schema) return std::nullopt;

  // The table's columns and the capture tables' columns: rebuilt when they differ (the table
  // was altered, or a rolled-back transaction took the capture tables with it).
  sqlite3_stmt* info = Cached("SELECT name, type FROM pragma_table_info(?1, ?2)");
  if (info == nullptr) return ErrorOf(sqlite3_errcode(m_db), m_db);
  std::vector<ColumnInfo> columns, inserted, deleted;
  auto read = [&](const std::string& name, const std::string& schema, std::vector<ColumnInfo>* to) {
    sqlite3_bind_text(info, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(info, 2, schema.c_str(), -1, SQLITE_TRANSIENT);
    Step(info, to);
  };
  read(table, m_owner, &columns);
  if (columns.empty()) {
    return tsql::RunError{kSqlError, 208, "Invalid object name '" + table + "'.", false};
  }
  read(capture->Inserted, "temp", &inserted);
  read(capture->Deleted, "temp", &deleted);
  // The order of the columns counts as well as names and types, because the capture triggers
  // insert their values by position.
  auto same = [&columns](const std::vector<ColumnInfo>& other) {
    return other.size() == columns.size() &&
           std::equal(columns.begin(), columns.end(), other.begin(),
                      [](const ColumnInfo& a, const ColumnInfo& b) {
                        return a.Name == b.Name && a.Type == b.Type;
                      });
  };
  // Matching tables are not enough: dropping and creating the table again with the same columns
  // removes its triggers but leaves the TEMP tables in place.
  sqlite3_stmt* triggers =
      Cached("SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'trigger' AND name IN (?1, ?2)");
  const std::string insert_trigger = "DMSIM_CAPTURE_INSERT_" + key;
  const std::string update_trigger = "DMSIM_CAPTURE_UPDATE_" + key;
  int trigger_count = 0;
  if (triggers != nullptr) {
    sqlite3_bind_text(triggers, 1, insert_trigger.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(triggers, 2, update_trigger.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(triggers) == SQLITE_ROW) trigger_count = sqlite3_column_int(triggers, 0);
    sqlite3_reset(triggers);
  }
  if (!(same(inserted) && same(deleted) && trigger_count == 2)) {
    if (!IsIdentifier(key)) {
      return tsql::RunError{kSqlError, 50001,
                            "The simulated server cannot fire triggers on '" + table + "'.", false};
    }
    std::string definition, new_values, old_values;
    for (const ColumnInfo& column : columns) {
      if (!IsIdentifier(column.Name)) {
        return tsql::RunError{kSqlError, 50001,
                              "The simulated server cannot fire triggers on a table with the "
                              "column '" +
                                  column.Name + "'.",
                              false};
      }
      // An empty definition marks the first column. Columns ID and NAME give the values NEW."ID",
      // NEW."NAME" and the same list with OLD.
      const bool first = definition.empty();
      definition += (first ? "" : ", ") + Quoted(column.Name) + " " + column.Type;
      if (IsCharacterType(column.Type)) definition += std::string(" COLLATE ") + kCollation;
      new_values += (first ? "NEW." : ", NEW.") + Quoted(column.Name);
      old_values += (first ? "OLD." : ", OLD.") + Quoted(column.Name);
    }
    // The WHEN clause is tested for each row, so the triggers may stay in place and record nothing
    // during writes that fire no bodies.
    const std::string on = " ON " + Quoted(m_owner) + "." + Quoted(key) + " WHEN " +
                           kCapturingFunction + "('" + key + "') BEGIN ";
    // A TEMP trigger names its tables unqualified; the TEMP tables are found first.
    const std::string into_inserted = "INSERT INTO " + Quoted(capture->Inserted) + " VALUES (";
    // The old set is dropped with IF EXISTS, so a partly missing set is rebuilt too. An insert
    // fills only the inserted table. An update that turns (1, 'a') into (1, 'b') puts (1, 'b') in
    // inserted and (1, 'a') in deleted.
    const std::string script =
        "DROP TRIGGER IF EXISTS temp." + Quoted(insert_trigger) + ";" +
        "DROP TRIGGER IF EXISTS temp." + Quoted(update_trigger) + ";" +
        "DROP TABLE IF EXISTS temp." + Quoted(capture->Inserted) + ";" +
        "DROP TABLE IF EXISTS temp." + Quoted(capture->Deleted) + ";" + "CREATE TEMP TABLE " +
        Quoted(capture->Inserted) + " (" + definition + ");" + "CREATE TEMP TABLE " +
        Quoted(capture->Deleted) + " (" + definition + ");" + "CREATE TEMP TRIGGER " +
        Quoted(insert_trigger) + " AFTER INSERT" + on + into_inserted + new_values + "); END;" +
        "CREATE TEMP TRIGGER " + Quoted(update_trigger) + " AFTER UPDATE" + on + into_inserted +
        new_values + "); INSERT INTO " + Quoted(capture->Deleted) + " VALUES (" + old_values +
        "); END;";
    const int rc = sqlite3_exec(m_db, script.c_str(), nullptr, nullptr, nullptr);
    // Returning before the versions are stored makes the next call check everything again.
    if (rc != SQLITE_OK) return ErrorOf(rc, m_db);
    // The script has itself changed the TEMP schema, so its version is read again. Storing the
    // earlier one would make the next call repeat the comparison for nothing.
    if (temp_version != nullptr && sqlite3_step(temp_version) == SQLITE_ROW) {
      temp_schema = sqlite3_column_int64(temp_version, 0);
    }
    if (temp_version != nullptr) sqlite3_reset(temp_version);
  }
  capture->MainSchema = main_schema;
  capture->TempSchema = temp_schema;
  return std::nullopt;
}

std::optional<tsql::RunError> TriggerFiring::TriggersOf(const std::string& table, sql::Dml change,
                                                        std::vector<StoredBody>* triggers) {
  // Ordering by rowid makes the firing order fixed: it is the order of the rows in the registry.
  sqlite3_stmt* stmt = Cached("SELECT NAME, EVENTS, BODY FROM " + m_registry +
                              " WHERE TABLE_NAME = ?1 ORDER BY rowid");
  if (stmt == nullptr) return ErrorOf(sqlite3_errcode(m_db), m_db);
  sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  // Every change other than an insert is taken as an update, so callers must pass only these two;
  // RunWrite checks this first.
  const std::string event = change == sql::Dml::Insert ? "INSERT" : "UPDATE";
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    auto text = [stmt](int column) {
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return std::string(value ? value : "");
    };
    // Reading EVENTS as tokens matches whole words in any case: "Insert, Update" fires for both
    // events, while INSERTED fires for neither.
    const sql::LexResult events = sql::Tokenize(text(1));
    const bool fires = std::any_of(events.tokens.begin(), events.tokens.end(),
                                   [&event](const sql::Token& t) { return t.IsWord(event); });
    if (fires) triggers->push_back({text(0), text(2)});
  }
  // The names and bodies have been copied out, so the registry is no longer being read when the
  // bodies run.
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) return ErrorOf(rc, m_db);
  return std::nullopt;
}

std::variant<tsql::PreparedProgram*, tsql::RunError> TriggerFiring::Program(
    const StoredBody& trigger) {
  // The reference creates an empty entry for a new name. m_compiled owns the program, so the
  // returned pointer is good only until the body changes or the entry is erased.
  std::unique_ptr<Compiled>& compiled = m_compiled[sql::ToUpperAscii(trigger.Name)];
  if (compiled && compiled->Body == trigger.Body) return compiled->Program.get();
  auto parsed = tsql::ParseBatch(trigger.Body);
  if (auto* failure = std::get_if<tsql::ParseFailure>(&parsed)) {
    return tsql::RunError{kSqlError, failure->Number, failure->Message, false};
  }
  compiled = std::make_unique<Compiled>();
  compiled->Body = trigger.Body;
  compiled->Program =
      std::make_unique<tsql::PreparedProgram>(std::get<tsql::Program>(std::move(parsed)), m_db);
  return compiled->Program.get();
}

std::optional<ServerError> TriggerFiring::CheckBody(const std::string& trigger,
                                                    const std::string& table,
                                                    const std::string& body) {
  auto program = Program({trigger, body});
  if (auto* error = std::get_if<tsql::RunError>(&program)) {
    // Removes the entry that Program made for this name, so a rejected body leaves nothing in the
    // cache.
    m_compiled.erase(sql::ToUpperAscii(trigger));
    return ServerError{kSqlError, error->Number, error->Message};
  }
  Capture* capture = nullptr;
  if (auto error = EnsureCapture(table, &capture)) {
    return ServerError{error->Code, error->Number, error->Message};
  }
  // While the table is on the stack, StatementOptions supplies its capture tables, so the body
  // compiles as it would when fired. The pop comes before the error check, so the stack is
  // restored either way.
  m_firing.push_back(sql::ToUpperAscii(table));
  auto error = std::get<tsql::PreparedProgram*>(program)->Compile(*this);
  m_firing.pop_back();
  if (error) {
    m_compiled.erase(sql::ToUpperAscii(trigger));
    return ServerError{error->Code, error->Number, error->Message};
  }
  return std::nullopt;
}

std::optional<tsql::RunError> TriggerFiring::RunWrite(sqlite3_stmt* statement,
                                                      const std::string& table, sql::Dml change,
                                                      int tran_count, int* changes) {
  const std::string key = sql::ToUpperAscii(table);
  std::vector<StoredBody> triggers;
  const bool may_fire = change == sql::Dml::Insert || change == sql::Dml::Update;
  // The whole stack is searched, not just its top. If a body on A writes to B and a body on B
  // writes to A, that second write to A fires nothing, and the rows that the first body is using
  // are not cleared.
  if (may_fire && std::find(m_firing.begin(), m_firing.end(), key) == m_firing.end()) {
    if (auto error = TriggersOf(table, change, &triggers)) return error;
  }
  Capture* capture = nullptr;
  if (!triggers.empty()) {
    if (auto error = EnsureCapture(table, &capture)) return error;
    // Rows left by the previous write are removed first, so the bodies see only what this
    // statement changed.
    for (const std::string* name : {&capture->Inserted, &capture->Deleted}) {
      sqlite3_stmt* clear = Cached("DELETE FROM temp." + Quoted(*name));
      if (clear == nullptr || sqlite3_step(clear) != SQLITE_DONE) {
        if (clear != nullptr) sqlite3_reset(clear);
        return ErrorOf(sqlite3_errcode(m_db), m_db);
      }
      sqlite3_reset(clear);
    }
  }
  // Recording is on only while the statement steps. The previous value is put back before the
  // bodies run, and also when the write fails, so a body's own writes to the table are not added
  // to the rows it is reading.
  const std::string outer = m_capturing;
  if (capture != nullptr) m_capturing = key;
  int rc;
  // Rows that the statement returns are dropped; stepping to the end is what completes the write.
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  m_capturing = outer;
  if (rc != SQLITE_DONE) {
    tsql::RunError error = ErrorOf(rc, m_db);
    // A busy database and a name that cannot be resolved are not catchable; other failures of the
    // write itself are.
    error.Catchable = error.Code != kSqlBusy && !IsNameResolutionError(sqlite3_errmsg(m_db));
    return error;
  }
  *changes = sqlite3_changes(m_db);

  // The change count is taken before this loop, because writes made by a body would replace it. It
  // leaves out the rows the capture triggers added, since sqlite3_changes counts only direct
  // changes. The bodies run once per statement, even when it touched no row and the capture tables
  // are empty.
  for (const StoredBody& trigger : triggers) {
    auto program = Program(trigger);
    if (auto* error = std::get_if<tsql::RunError>(&program)) return *error;
    m_firing.push_back(key);
    // A body sees at least one open transaction: a count of 0 is passed as 1, while 2 stays 2.
    auto error = std::get<tsql::PreparedProgram*>(program)->Run(*this, std::max(tran_count, 1));
    m_firing.pop_back();
    if (error) {
      // A failure in a body is marked not catchable whatever its cause, and the remaining triggers
      // are not run.
      error->Catchable = false;
      return error;
    }
  }
  return std::nullopt;
}

}  // namespace dmsim
