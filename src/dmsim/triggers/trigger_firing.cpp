#include "dmsim/triggers/trigger_firing.h"

// The pre-update hook's declarations; the system's SQLite library is built with the hook.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "dmsim/sql/server_codes.h"
#include "dmsim/sql/sql_lexer.h"

namespace dmsim {

namespace {

// The levels of triggers that may run one inside another.
constexpr std::size_t kMaxNesting = 32;

bool IsIdentifier(const std::string& text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// "DECIMAL(p,s)" of a declared DECIMAL or NUMERIC type; p is 18 and s 0 when not given.
std::string DecimalCastType(const std::string& declared) {
  int precision = 18, scale = 0;
  const std::size_t open = declared.find('(');
  if (open != std::string::npos) {
    std::sscanf(declared.c_str() + open + 1, " %d , %d", &precision, &scale);
  }
  return "DECIMAL(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
}

// The CAST type of a column's declared type; empty for types written unconverted.
std::string CastTypeFor(const std::string& declared) {
  std::string type = sql::ToUpperAscii(declared.substr(0, declared.find('(')));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  if (type == "INT" || type == "INTEGER") return "INT";
  if (type == "BIGINT" || type == "SMALLINT" || type == "TINYINT") return type;
  if (type == "DATETIME" || type == "SMALLDATETIME") return "DATETIME";
  if (type == "DATETIME2") return type;  // held as a DATETIME, read with seven fraction digits
  if (type == "DATE") return "DATE";
  // A decimal type with its precision and scale, to which the values written are rounded.
  if (type == "DECIMAL" || type == "NUMERIC") return DecimalCastType(declared);
  // A character type with its length, which the values written are held to.
  if (type == "VARCHAR" || type == "NVARCHAR" || type == "CHAR" || type == "NCHAR") {
    std::string declared_type = sql::ToUpperAscii(declared);
    declared_type.erase(std::remove(declared_type.begin(), declared_type.end(), ' '),
                        declared_type.end());
    return declared_type;
  }
  return {};
}

bool IsCharacterType(const std::string& declared) {
  const std::string type = sql::ToUpperAscii(declared);
  return type.find("CHAR") != std::string::npos || type.find("TEXT") != std::string::npos;
}

tsql::RunError ErrorOf(int rc, sqlite3* db) {
  const ServerError error = ServerErrorFromSqlite(rc, sqlite3_errmsg(db), false);
  return tsql::RunError{error.Code, error.Number, error.Message, false};
}

// The columns an UPDATE's SET list names, in capitals, from SQLite's text of it.
std::vector<std::string> SetColumns(const char* update) {
  std::vector<std::string> columns;
  const sql::LexResult lex = sql::Tokenize(update != nullptr ? update : "");
  int parens = 0;
  bool in_set = false;
  bool expecting = false;  // the next name is a column: after SET and after a comma
  const sql::Token* last_name = nullptr;
  for (const sql::Token& t : lex.tokens) {
    if (t.IsSpace()) continue;
    if (t.IsPunct("(")) ++parens;
    if (t.IsPunct(")")) --parens;
    if (parens > 0) continue;
    if (!in_set) {
      in_set = expecting = t.IsWord("SET");
      continue;
    }
    if (t.IsWord("FROM") || t.IsWord("WHERE")) break;
    if (expecting && t.IsName()) last_name = &t;
    if (expecting && t.IsPunct("=") && last_name != nullptr) {
      columns.push_back(sql::ToUpperAscii(sql::NameOf(*last_name)));
      expecting = false;
    }
    if (t.IsPunct(",")) expecting = true;
  }
  return columns;
}

struct ColumnInfo {
  std::string Name;
  std::string Type;
  int Position = 0;
};

bool Step(sqlite3_stmt* stmt, std::vector<ColumnInfo>* out) {
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    out->push_back({name ? name : "", type ? type : "", static_cast<int>(out->size())});
  }
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE;
}

// The columns of a table of a schema (`schema`.`table`), read with the statement
// "SELECT name, type FROM pragma_table_info(?1, ?2)".
void ReadColumns(sqlite3_stmt* info, const std::string& table, const std::string& schema,
                 std::vector<ColumnInfo>* out) {
  sqlite3_bind_text(info, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(info, 2, schema.c_str(), -1, SQLITE_TRANSIENT);
  Step(info, out);
}

bool SameColumns(const std::vector<ColumnInfo>& a, const std::vector<ColumnInfo>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const ColumnInfo& x, const ColumnInfo& y) {
           return x.Name == y.Name && x.Type == y.Type;
         });
}

// The firing as the T-SQL runner sees it while it runs a trigger body: the runner's own
// interface, answered by the firing.
class FiringHost final : public tsql::Host {
 public:
  explicit FiringHost(TriggerFiring& firing) : m_firing(firing) {}

  sqlite3* Connection() override { return m_firing.Db(); }
  sql::RewriteOptions StatementOptions() override { return m_firing.BodyRewriteOptions(); }
  std::int64_t SchemaVersion() override { return m_firing.MainSchemaVersion(); }
  std::optional<tsql::RunError> RunWrite(sqlite3_stmt* statement, const std::string& table,
                                         sql::Dml change, int tran_count, int* changes) override {
    return m_firing.WriteAndFire(statement, table, change, tran_count, changes);
  }
  bool RowsFixedDuringRun(const char* database, const char* table) override {
    return m_firing.IsCapturedRowsTable(database, table);
  }
  void Returned(const tsql::RunError& error) override { m_firing.KeepReturned(error); }
  std::optional<tsql::RunError> EndTransaction(bool commit) override {
    return m_firing.EndFiringTransaction(commit);
  }
  std::optional<tsql::RunError> BeginTransaction() override {
    return m_firing.BeginNewTransaction();
  }
  bool StatementSets(const std::string& column) override {
    return m_firing.FiringStatementSets(column);
  }

 private:
  TriggerFiring& m_firing;
};

}  // namespace

struct TriggerFiring::Capture {
  std::string Table;     // in capitals
  std::string Inserted;  // names of the virtual tables
  std::string Deleted;
  std::int64_t MainSchema = -1;  // the schema versions at which the tables were last checked
  std::int64_t TempSchema = -1;
  std::vector<std::uint64_t> Wanted;  // the compiled triggers that chose the captured columns
  std::vector<int> Columns;           // positions of the captured columns in the table
  std::string Definition;             // the columns of the capture tables, as CREATE names them
  CapturedRows New;                   // the statement's rows, as INSERTED and DELETED show them
  CapturedRows Old;
  // SQLite's own strings of the table's and database's names once the hook matched them; they
  // stay put while one statement runs, so later rows are told by the pointers alone.
  const char* MatchedTable = nullptr;
  const char* MatchedDatabase = nullptr;
  bool Deleting = false;  // the statement deletes: its rows are DELETED's

  void Clear() {
    New.Clear();
    Old.Clear();
  }

  // The columns of the table that the triggers name; the first one when they name none, since
  // a table needs a column.
  static std::vector<ColumnInfo> NamedColumns(std::vector<ColumnInfo> columns,
                                              const std::vector<const Compiled*>& triggers);
  // Copies these columns of the table, and Definition declares them; an error when a column's
  // name is no identifier.
  std::optional<tsql::RunError> Define(const std::vector<ColumnInfo>& columns);
};

struct TriggerFiring::Compiled {
  std::string Body;
  std::unique_ptr<tsql::PreparedProgram> Program;
  // A trigger fired again while it runs (by a nested trigger's write) runs a copy of its
  // program, one for each run under way, so that its statements and cursors are its own.
  std::vector<std::unique_ptr<tsql::PreparedProgram>> Copies;
  std::size_t Running = 0;
  // The names the body uses, in capitals and sorted, or every column when it has a '*'. Only
  // the columns named are copied into INSERTED and DELETED: SQLite compiles the copying into
  // every statement that writes the table, at a cost that grows with the columns copied.
  std::vector<std::string> Names;
  bool AllColumns = false;
  std::uint64_t Serial = 0;  // tells this compilation from any other
};

class TriggerFiring::StatementScope {
 public:
  explicit StatementScope(TriggerFiring& firing) : m_firing(firing) {
    if (m_firing.m_statement_depth++ == 0) Forget();
  }
  ~StatementScope() {
    if (--m_firing.m_statement_depth == 0) Forget();
  }
  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;

 private:
  void Forget() {
    m_firing.m_statement_schema.reset();
    m_firing.m_statement_triggers.clear();
    m_firing.m_statement_registry_read = false;
    m_firing.m_rolled_back = false;
  }
  TriggerFiring& m_firing;
};

// While a nested trigger's statement writes a table whose triggers already run further out,
// the rows those read as INSERTED and DELETED are put aside, and back once its triggers ran.
class TriggerFiring::SetAside {
 public:
  explicit SetAside(Capture* capture) : m_capture(capture) {
    if (m_capture == nullptr) return;
    m_new = std::move(m_capture->New);
    m_old = std::move(m_capture->Old);
    m_capture->New.SetWidth(m_new.Width());
    m_capture->Old.SetWidth(m_old.Width());
  }
  ~SetAside() {
    if (m_capture == nullptr) return;
    m_capture->New = std::move(m_new);
    m_capture->Old = std::move(m_old);
  }
  SetAside(const SetAside&) = delete;
  SetAside& operator=(const SetAside&) = delete;

 private:
  Capture* m_capture;
  CapturedRows m_new;
  CapturedRows m_old;
};

TriggerFiring::TriggerFiring(sqlite3* db, std::string owner, std::string login,
                             std::string registry)
    : m_db(db),
      m_host(std::make_unique<FiringHost>(*this)),
      m_owner(std::move(owner)),
      m_login(std::move(login)),
      m_registry(std::move(registry)) {
  m_ready = RegisterRowsModule(m_db, this);
}

TriggerFiring::~TriggerFiring() {
  sqlite3_preupdate_hook(m_db, nullptr, nullptr);
  m_captures.clear();
  m_compiled.clear();
  for (auto& [sql, stmt] : m_statements) sqlite3_finalize(stmt);
}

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

CapturedRows* TriggerFiring::RowsFor(std::string_view table) {
  const auto found = m_rows.find(sql::ToUpperAscii(table));
  return found != m_rows.end() ? found->second : nullptr;
}

// A capture's rows are taken again only while its table's statement runs, never while that
// table's triggers run, which is when the statements reading them run; a nested trigger writing
// the table again finds them set aside and puts them back before those triggers go on.
bool TriggerFiring::IsCapturedRowsTable(const char* database, const char* table) {
  return sqlite3_stricmp(database, "temp") == 0 && RowsFor(table) != nullptr;
}

std::int64_t TriggerFiring::MainSchemaVersion() {
  if (m_statement_depth > 0 && m_statement_schema) return *m_statement_schema;
  sqlite3_stmt* stmt = Cached("PRAGMA " + m_owner + ".schema_version");
  if (stmt == nullptr) return -1;
  const std::int64_t version =
      sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
  sqlite3_reset(stmt);
  if (m_statement_depth > 0) m_statement_schema = version;
  if (version != m_columns_schema) {
    m_columns.clear();
    m_columns_schema = version;
  }
  return version;
}

void TriggerFiring::ForgetColumns() {
  m_columns.clear();
  m_columns_schema = -1;
}

// Inside a transaction the schema version is read at no cost. Outside one, reading it takes a
// read transaction of its own (a round of file locks) for every statement the rewriter types, so
// there the version last read serves: every write and every schema change of this connection
// reads it again (LibraryDb), so a change by another connection is seen from this connection's
// next write on.
std::optional<std::vector<sql::ColumnType>> TriggerFiring::TableColumns(const std::string& table) {
  if (m_columns_schema == -1 || !sqlite3_get_autocommit(m_db)) MainSchemaVersion();
  const std::string key = sql::ToUpperAscii(table);
  const auto found = m_columns.find(key);
  if (found != m_columns.end()) return found->second;
  sqlite3_stmt* stmt = Cached("SELECT name, type FROM pragma_table_info(?1, ?2)");
  std::vector<ColumnInfo> info;
  if (stmt != nullptr) ReadColumns(stmt, table, m_owner, &info);
  std::optional<std::vector<sql::ColumnType>> columns;
  if (!info.empty()) {
    columns.emplace();
    for (const ColumnInfo& column : info)
      columns->push_back({column.Name, CastTypeFor(column.Type), column.Type});
  }
  m_columns[key] = columns;
  return columns;
}

sql::ColumnLookup TriggerFiring::Columns() {
  return [this](const std::string& table) { return TableColumns(table); };
}

sql::RewriteOptions TriggerFiring::BodyRewriteOptions() {
  sql::RewriteOptions options;
  options.Owner = m_owner;
  options.Login = m_login;
  options.Columns = Columns();
  if (!m_firing.empty()) {
    const Capture& capture = *m_captures.at(m_firing.back().Table);
    options.InsertedTable = capture.Inserted;
    options.DeletedTable = capture.Deleted;
    options.TriggerTable = capture.Table;
  }
  return options;
}

std::optional<tsql::RunError> TriggerFiring::EnsureCapture(
    const std::string& table, const std::vector<const Compiled*>& triggers, Capture** out) {
  const std::string key = sql::ToUpperAscii(table);
  std::unique_ptr<Capture>& capture = m_captures[key];
  if (!capture) {
    capture = std::make_unique<Capture>();
    capture->Table = key;
    capture->Inserted = "DMSIM_INSERTED_" + key;
    capture->Deleted = "DMSIM_DELETED_" + key;
    m_rows[capture->Inserted] = &capture->New;
    m_rows[capture->Deleted] = &capture->Old;
  }
  *out = capture.get();
  const std::int64_t main_schema = MainSchemaVersion();
  const std::int64_t temp_schema = TempSchemaVersion();
  // Which columns the triggers name; "*" stands for all of them.
  std::vector<std::uint64_t> wanted;
  bool all_columns = false;
  for (const Compiled* trigger : triggers) {
    all_columns = all_columns || trigger->AllColumns;
    wanted.push_back(trigger->Serial);
  }
  if (capture->MainSchema == main_schema && capture->TempSchema == temp_schema &&
      capture->Wanted == wanted) {
    return std::nullopt;
  }

  // The table's columns and the capture tables' columns: rebuilt when they differ (the table
  // was altered, or a rolled-back transaction took the capture tables with it).
  sqlite3_stmt* info = Cached("SELECT name, type FROM pragma_table_info(?1, ?2)");
  if (info == nullptr) return ErrorOf(sqlite3_errcode(m_db), m_db);
  std::vector<ColumnInfo> columns, inserted, deleted;
  ReadColumns(info, table, m_owner, &columns);
  if (columns.empty()) {
    return tsql::RunError{kSqlError, 208, "Invalid object name '" + table + "'.", false};
  }
  if (!all_columns) columns = Capture::NamedColumns(std::move(columns), triggers);
  ReadColumns(info, capture->Inserted, "temp", &inserted);
  ReadColumns(info, capture->Deleted, "temp", &deleted);
  if (!IsIdentifier(key)) {
    return tsql::RunError{kSqlError, 50001,
                          "The simulated server cannot fire triggers on '" + table + "'.", false};
  }
  if (auto error = capture->Define(columns)) return error;
  if (!(SameColumns(columns, inserted) && SameColumns(columns, deleted))) {
    if (auto error = MakeRowsTables(*capture)) return error;
  } else {
    capture->TempSchema = temp_schema;
  }
  capture->MainSchema = main_schema;
  capture->Wanted = wanted;
  return std::nullopt;
}

std::vector<ColumnInfo> TriggerFiring::Capture::NamedColumns(
    std::vector<ColumnInfo> columns, const std::vector<const Compiled*>& triggers) {
  auto named = [&triggers](const ColumnInfo& column) {
    const std::string name = sql::ToUpperAscii(column.Name);
    return std::any_of(triggers.begin(), triggers.end(), [&name](const Compiled* trigger) {
      return std::binary_search(trigger->Names.begin(), trigger->Names.end(), name);
    });
  };
  std::vector<ColumnInfo> kept;
  for (const ColumnInfo& column : columns) {
    if (named(column)) kept.push_back(column);
  }
  if (kept.empty()) kept.push_back(columns.front());
  return kept;
}

std::optional<tsql::RunError> TriggerFiring::Capture::Define(
    const std::vector<ColumnInfo>& columns) {
  std::string definition;
  for (const ColumnInfo& column : columns) {
    if (!IsIdentifier(column.Name)) {
      return tsql::RunError{kSqlError, 50001,
                            "The simulated server cannot fire triggers on a table with the "
                            "column '" +
                                column.Name + "'.",
                            false};
    }
    definition += (definition.empty() ? "" : ", ") + Quoted(column.Name) + " " + column.Type;
    if (IsCharacterType(column.Type)) definition += std::string(" COLLATE ") + kCollation;
  }
  Columns.clear();
  for (const ColumnInfo& column : columns) Columns.push_back(column.Position);
  New.SetWidth(columns.size());
  Old.SetWidth(columns.size());
  Definition = definition;
  return std::nullopt;
}

std::int64_t TriggerFiring::TempSchemaVersion() {
  sqlite3_stmt* stmt = Cached("PRAGMA temp.schema_version");
  if (stmt == nullptr) return -1;
  const std::int64_t version =
      sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
  sqlite3_reset(stmt);
  return version;
}

std::optional<tsql::RunError> TriggerFiring::MakeRowsTables(Capture& capture) {
  std::string script;
  for (const std::string* table : {&capture.Inserted, &capture.Deleted}) {
    script += "DROP TABLE IF EXISTS temp." + Quoted(*table) + "; CREATE VIRTUAL TABLE temp." +
              Quoted(*table) + " USING " + kRowsModule + "(" + capture.Definition + ");";
  }
  const int rc = sqlite3_exec(m_db, script.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return ErrorOf(rc, m_db);
  capture.TempSchema = TempSchemaVersion();
  return std::nullopt;
}

void TriggerFiring::PreUpdate(void* self, sqlite3* db, int op, const char* database,
                              const char* table, long long, long long) {
  auto* firing = static_cast<TriggerFiring*>(self);
  Capture* capture = firing->m_active;
  // A REPLACE's deletion of a conflicting row is no row of the statement's own; a DELETE's rows
  // are all it has.
  if (capture == nullptr || (op == SQLITE_DELETE) != capture->Deleting || table == nullptr ||
      database == nullptr) {
    return;
  }
  if (table != capture->MatchedTable || database != capture->MatchedDatabase) {
    if (sqlite3_stricmp(table, capture->Table.c_str()) != 0 ||
        sqlite3_stricmp(database, firing->m_owner.c_str()) != 0) {
      return;
    }
    capture->MatchedTable = table;
    capture->MatchedDatabase = database;
  }
  for (int column : capture->Columns) {
    sqlite3_value* value = nullptr;
    if (op == SQLITE_DELETE) {
      sqlite3_preupdate_old(db, column, &value);
      capture->Old.Take(value);
      continue;
    }
    if (op == SQLITE_UPDATE) {
      sqlite3_preupdate_old(db, column, &value);
      capture->Old.Take(value);
    }
    value = nullptr;
    sqlite3_preupdate_new(db, column, &value);
    capture->New.Take(value);
  }
}

std::optional<tsql::RunError> TriggerFiring::TriggersOf(const std::string& table,
                                                        const std::vector<StoredBody>** triggers) {
  // The whole registry is read once for the user's statement: the triggers it fires write
  // other tables, whose triggers are then known too. Outside a statement it is read each time.
  if (m_statement_depth == 0 || !m_statement_registry_read) {
    sqlite3_stmt* stmt =
        Cached("SELECT TABLE_NAME, NAME, EVENTS, BODY FROM " + m_registry + " ORDER BY rowid");
    if (stmt == nullptr) return ErrorOf(sqlite3_errcode(m_db), m_db);
    std::map<std::string, std::vector<StoredBody>> registry;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      auto text = [stmt](int column) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return std::string(value ? value : "");
      };
      registry[sql::ToUpperAscii(text(0))].push_back({text(1), text(3), EventsOf(text(2))});
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) return ErrorOf(rc, m_db);
    m_statement_triggers = std::move(registry);
    m_statement_registry_read = m_statement_depth > 0;
  }
  // A table without triggers gets its empty list, which stays put while the statement runs.
  *triggers = &m_statement_triggers[sql::ToUpperAscii(table)];
  return std::nullopt;
}

const TriggerFiring::Events& TriggerFiring::EventsOf(const std::string& events) {
  const auto found = m_events.find(events);
  if (found != m_events.end()) return found->second;
  const sql::LexResult lex = sql::Tokenize(events);
  auto on = [&lex](std::string_view event) {
    return std::any_of(lex.tokens.begin(), lex.tokens.end(),
                       [event](const sql::Token& t) { return t.IsWord(event); });
  };
  return m_events[events] = {on("INSERT"), on("UPDATE"), on("DELETE")};
}

std::variant<TriggerFiring::Compiled*, tsql::RunError> TriggerFiring::Program(
    const StoredBody& trigger) {
  std::unique_ptr<Compiled>& compiled = m_compiled[sql::ToUpperAscii(trigger.Name)];
  if (compiled && compiled->Body == trigger.Body) return compiled.get();
  auto parsed = tsql::ParseBatch(trigger.Body);
  if (auto* failure = std::get_if<tsql::ParseFailure>(&parsed)) {
    return tsql::RunError{kSqlError, failure->Number, failure->Message, false};
  }
  compiled = std::make_unique<Compiled>();
  compiled->Serial = ++m_compilations;
  compiled->Body = trigger.Body;
  compiled->Program =
      std::make_unique<tsql::PreparedProgram>(std::get<tsql::Program>(std::move(parsed)), m_db);
  for (const sql::Token& t : sql::Tokenize(trigger.Body).tokens) {
    if (t.IsPunct("*")) compiled->AllColumns = true;
    if (t.IsName()) compiled->Names.push_back(sql::ToUpperAscii(sql::NameOf(t)));
  }
  std::sort(compiled->Names.begin(), compiled->Names.end());
  compiled->Names.erase(std::unique(compiled->Names.begin(), compiled->Names.end()),
                        compiled->Names.end());
  return compiled.get();
}

std::optional<ServerError> TriggerFiring::CheckBody(const std::string& trigger,
                                                    const std::string& table,
                                                    const std::string& body) {
  StatementScope scope(*this);
  auto program = Program({trigger, body});
  if (auto* error = std::get_if<tsql::RunError>(&program)) {
    m_compiled.erase(sql::ToUpperAscii(trigger));
    return ServerError{kSqlError, error->Number, error->Message};
  }
  Compiled* compiled = std::get<Compiled*>(program);
  // The capture tables serve the table's other triggers too.
  std::vector<const Compiled*> all{compiled};
  const std::vector<StoredBody>* stored = nullptr;
  if (!TriggersOf(table, &stored)) {
    for (const StoredBody& other : *stored) {
      auto other_program = Program(other);
      if (auto* other_compiled = std::get_if<Compiled*>(&other_program)) {
        all.push_back(*other_compiled);
      }
    }
  }
  Capture* capture = nullptr;
  if (auto error = EnsureCapture(table, all, &capture)) {
    m_compiled.erase(sql::ToUpperAscii(trigger));
    return ServerError{error->Code, error->Number, error->Message};
  }
  m_firing.push_back({sql::ToUpperAscii(table), trigger, Fired{}, std::nullopt});
  auto error = compiled->Program->Compile(*m_host);
  m_firing.pop_back();
  if (error) {
    m_compiled.erase(sql::ToUpperAscii(trigger));
    return ServerError{error->Code, error->Number, error->Message};
  }
  return std::nullopt;
}

std::optional<tsql::RunError> TriggerFiring::WriteAndFire(sqlite3_stmt* statement,
                                                          const std::string& table, sql::Dml change,
                                                          int tran_count, int* changes) {
  StatementScope scope(*this);
  std::string key = sql::ToUpperAscii(table);
  std::vector<const StoredBody*> triggers;  // those that fire
  std::vector<const Compiled*> all;         // every trigger of the table, for the capture
  if (change != sql::Dml::None && !m_rolled_back) {
    if (auto error = TriggersToFire(table, change, &triggers, &all)) return error;
  }
  Capture* capture = nullptr;
  if (!triggers.empty()) {
    if (auto error = EnsureCapture(table, all, &capture)) return error;
  }
  auto of_table = [&key](const Firing& firing) { return firing.Table == key; };
  const bool read_further_out =
      capture != nullptr && std::any_of(m_firing.begin(), m_firing.end(), of_table);
  const SetAside set_aside(read_further_out ? capture : nullptr);
  if (auto error = StepCapturing(statement, capture, change == sql::Dml::Delete)) return error;
  *changes = sqlite3_changes(m_db);
  std::optional<tsql::RunError> failure =
      FireTriggers(triggers, {std::move(key), tran_count, *changes, Fired{statement, change}});
  if (capture != nullptr) capture->Clear();
  return failure;
}

std::optional<tsql::RunError> TriggerFiring::TriggersToFire(
    const std::string& table, sql::Dml change, std::vector<const StoredBody*>* triggers,
    std::vector<const Compiled*>* all) {
  const std::vector<StoredBody>* stored = nullptr;
  if (auto error = TriggersOf(table, &stored)) return error;
  for (const StoredBody& trigger : *stored) {
    // Direct recursion is off, as the server's RECURSIVE_TRIGGERS is by default.
    const bool own = !m_firing.empty() &&
                     sqlite3_stricmp(trigger.Name.c_str(), m_firing.back().Trigger.c_str()) == 0;
    const bool fires = change == sql::Dml::Insert   ? trigger.On.Insert
                       : change == sql::Dml::Update ? trigger.On.Update
                                                    : trigger.On.Delete;
    if (!own && fires) {
      triggers->push_back(&trigger);
    }
    // A body that does not parse fails when it fires.
    auto program = Program(trigger);
    if (auto* compiled = std::get_if<Compiled*>(&program)) all->push_back(*compiled);
  }
  return std::nullopt;
}

std::optional<tsql::RunError> TriggerFiring::StepCapturing(sqlite3_stmt* statement,
                                                           Capture* capture, bool deleting) {
  if (capture != nullptr) {
    capture->Clear();
    capture->MatchedTable = capture->MatchedDatabase = nullptr;
    capture->Deleting = deleting;
  }
  // The old and new rows are taken as SQLite writes them. Unlike a TEMP trigger, which SQLite
  // compiles into every statement that writes its table, the hook is there only while a
  // statement whose rows a trigger waits for runs.
  Capture* const outer = m_active;
  m_active = capture;
  if (capture != nullptr) sqlite3_preupdate_hook(m_db, &TriggerFiring::PreUpdate, this);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (capture != nullptr && outer == nullptr) sqlite3_preupdate_hook(m_db, nullptr, nullptr);
  m_active = outer;
  if (rc == SQLITE_DONE) return std::nullopt;
  tsql::RunError error = ErrorOf(rc, m_db);
  error.Catchable = error.Code != kSqlBusy && !IsNameResolutionError(sqlite3_errmsg(m_db));
  if (capture != nullptr) capture->Clear();
  return error;
}

std::optional<tsql::RunError> TriggerFiring::FireTriggers(
    const std::vector<const StoredBody*>& triggers, const FiringWrite& write) {
  for (const StoredBody* trigger : triggers) {
    auto program = Program(*trigger);
    if (auto* error = std::get_if<tsql::RunError>(&program)) return *error;
    if (m_firing.size() >= kMaxNesting) {
      return tsql::RunError{kSqlError, 217,
                            "Maximum stored procedure, function, trigger, or view nesting level "
                            "exceeded (limit 32).",
                            false};
    }
    auto failure = Fire(*std::get<Compiled*>(program), trigger->Name, write);
    if (failure) {
      failure->Catchable = false;
      return failure;
    }
  }
  return std::nullopt;
}

std::optional<tsql::RunError> TriggerFiring::Fire(Compiled& compiled, const std::string& trigger,
                                                  const FiringWrite& write) {
  if (compiled.Running > 0 && compiled.Copies.size() < compiled.Running) {
    compiled.Copies.push_back(
        std::make_unique<tsql::PreparedProgram>(compiled.Program->Code(), m_db));
  }
  tsql::PreparedProgram& run =
      compiled.Running == 0 ? *compiled.Program : *compiled.Copies[compiled.Running - 1];
  ++compiled.Running;
  m_firing.push_back({write.Table, trigger, write.By, std::nullopt});
  auto failure = run.Run(*m_host, std::max(write.TranCount, 1), write.Changes);
  m_firing.pop_back();
  --compiled.Running;
  return failure;
}

std::optional<tsql::RunError> TriggerFiring::EndFiringTransaction(bool commit) {
  // Only a rollback keeps the rest of the statement from firing triggers (the server documents
  // it of ROLLBACK alone); after a commit they fire as before.
  m_rolled_back = m_rolled_back || !commit;
  if (sqlite3_get_autocommit(m_db)) return std::nullopt;
  const int rc = sqlite3_exec(m_db, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return ErrorOf(rc, m_db);
  if (commit) return std::nullopt;
  // Capture tables made or changed inside the transaction went back with it; the running
  // triggers still read their INSERTED and DELETED.
  for (const Firing& firing : m_firing) {
    Capture& capture = *m_captures.at(firing.Table);
    if (capture.TempSchema == TempSchemaVersion()) continue;
    if (auto error = MakeRowsTables(capture)) return error;
  }
  return std::nullopt;
}

bool TriggerFiring::FiringStatementSets(const std::string& column) {
  if (m_firing.empty()) return false;
  Firing& firing = m_firing.back();
  if (firing.By.Change != sql::Dml::Update) return firing.By.Change == sql::Dml::Insert;
  if (!firing.Sets) firing.Sets = SetColumns(sqlite3_sql(firing.By.Statement));
  return std::find(firing.Sets->begin(), firing.Sets->end(), column) != firing.Sets->end();
}

std::optional<tsql::RunError> TriggerFiring::BeginNewTransaction() {
  if (!sqlite3_get_autocommit(m_db)) return std::nullopt;
  const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return ErrorOf(rc, m_db);
  return std::nullopt;
}

}  // namespace dmsim
