#pragma once

// The firing hook: runs a library's stored triggers after the INSERT, UPDATE and DELETE
// statements on their tables, as the server does.
//
// A trigger fires once per statement, also when the statement touched no row. INSERTED and
// DELETED are two TEMP virtual tables per triggered table (trigger_rows.h) that show the new and
// old rows SQLite's pre-update hook handed over while the statement ran (only the columns that
// the table's triggers name, and only while this hook waits for that table's rows). The body
// itself is never turned into an SQLite trigger: it is parsed once (tsql_program.h), run by the
// T-SQL runner (tsql_runner.h) and kept with its prepared statements until its text changes.
//
// Triggers nest as on the server with its defaults: a trigger's writes fire the triggers of the
// table written, up to 32 levels (error 217 beyond), also a trigger that is already running when
// another one's writes reach its table again; only a trigger's own writes never fire it again.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dmsim/rewriter/sql_rewriter.h"
#include "dmsim/sql/server_error.h"
#include "dmsim/triggers/trigger_rows.h"
#include "dmsim/tsql/tsql_runner.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dmsim {

class TriggerFiring : public RowsSource {
 public:
  // `registry` is the owner-qualified table in which CREATE TRIGGER stores triggers.
  TriggerFiring(sqlite3* db, std::string owner, std::string login, std::string registry);
  ~TriggerFiring() override;
  TriggerFiring(const TriggerFiring&) = delete;
  TriggerFiring& operator=(const TriggerFiring&) = delete;

  // Whether the connection could be prepared for firing triggers.
  bool Ready() const { return m_ready; }

  // CREATE TRIGGER: the body must parse and name only columns that its tables have; a table
  // that does not exist yet is accepted.
  std::optional<ServerError> CheckBody(const std::string& trigger, const std::string& table,
                                       const std::string& body);

  // The columns of a library table with the CAST types their values are converted to.
  sql::ColumnLookup Columns();

  // Runs an INSERT, UPDATE or DELETE and fires the table's triggers for it after it. An error of
  // a trigger comes back not catchable: it ends the batch and the transaction.
  std::optional<tsql::RunError> WriteAndFire(sqlite3_stmt* statement, const std::string& table,
                                             sql::Dml change, int tran_count, int* changes);

  // What the T-SQL runner asks while it runs a trigger body (through its tsql::Host, which this
  // firing hands it):
  sqlite3* Db() { return m_db; }
  sql::RewriteOptions BodyRewriteOptions();
  std::int64_t MainSchemaVersion();
  // The column types read so far are read again at their next use (after a schema change).
  void ForgetColumns();
  bool IsCapturedRowsTable(const char* database, const char* table);
  void KeepReturned(const tsql::RunError& error) { m_returned.push_back(error); }
  std::optional<tsql::RunError> EndFiringTransaction(bool commit);
  std::optional<tsql::RunError> BeginNewTransaction();
  // UPDATE(column) in the innermost trigger that runs.
  bool FiringStatementSets(const std::string& column);

  // The errors the triggers sent while their batch went on, oldest first; they are forgotten.
  std::vector<tsql::RunError> TakeReturned() { return std::exchange(m_returned, {}); }

  // RowsSource: the rows of a capture's INSERTED or DELETED table, by the table's name.
  CapturedRows* RowsFor(std::string_view table) override;

 private:
  struct Capture;
  struct Compiled;
  struct Events {
    bool Insert = false;
    bool Update = false;
    bool Delete = false;
  };
  struct StoredBody {
    std::string Name;
    std::string Body;
    Events On;
  };
  class StatementScope;
  class SetAside;
  // The statement that fired a trigger.
  struct Fired {
    sqlite3_stmt* Statement = nullptr;
    sql::Dml Change = sql::Dml::None;
  };
  // A write whose triggers fire: its table (in capitals), the transaction count it runs at, the
  // rows it changed, and the statement.
  struct FiringWrite {
    std::string Table;
    int TranCount;
    int Changes;
    Fired By;
  };
  struct Firing {
    std::string Table;    // in capitals
    std::string Trigger;  // as stored
    Fired By;
    std::optional<std::vector<std::string>> Sets;  // the UPDATE's SET columns, once asked
  };

  std::optional<std::vector<sql::ColumnType>> TableColumns(const std::string& table);
  std::optional<tsql::RunError> EnsureCapture(const std::string& table,
                                              const std::vector<const Compiled*>& triggers,
                                              Capture** capture);
  std::optional<tsql::RunError> TriggersOf(const std::string& table,
                                           const std::vector<StoredBody>** triggers);
  // The table's triggers that fire on the change (into `triggers`), and every trigger of the
  // table that compiles (into `all`), whose columns the capture copies.
  std::optional<tsql::RunError> TriggersToFire(const std::string& table, sql::Dml change,
                                               std::vector<const StoredBody*>* triggers,
                                               std::vector<const Compiled*>* all);
  // Runs a write to its end; while it runs, its rows go into `capture` when it is not null.
  std::optional<tsql::RunError> StepCapturing(sqlite3_stmt* statement, Capture* capture,
                                              bool deleting);
  // Runs the triggers one after the other after the write; the first error ends them, not
  // catchable.
  std::optional<tsql::RunError> FireTriggers(const std::vector<const StoredBody*>& triggers,
                                             const FiringWrite& write);
  // Runs a trigger's program, or a copy of it when the trigger runs already further out.
  std::optional<tsql::RunError> Fire(Compiled& compiled, const std::string& trigger,
                                     const FiringWrite& write);
  std::variant<Compiled*, tsql::RunError> Program(const StoredBody& trigger);
  // The events a trigger's events text names.
  const Events& EventsOf(const std::string& events);
  // SQLite's pre-update hook: takes the old and new values of a row of the captured table.
  static void PreUpdate(void* self, sqlite3* db, int op, const char* database, const char* table,
                        long long old_key, long long new_key);
  sqlite3_stmt* Cached(const std::string& sql);
  // The version of the connection's TEMP schema, which holds the capture tables.
  std::int64_t TempSchemaVersion();
  // Makes a capture's INSERTED and DELETED tables with its Definition, in place of any others.
  std::optional<tsql::RunError> MakeRowsTables(Capture& capture);

  sqlite3* m_db;
  std::unique_ptr<tsql::Host> m_host;  // this firing as the runner sees it
  std::string m_owner;
  std::string m_login;
  std::string m_registry;
  bool m_ready = false;
  Capture* m_active = nullptr;   // the table whose rows are taken while a statement runs
  std::vector<Firing> m_firing;  // the triggers that run, outermost first
  std::map<std::string, std::unique_ptr<Capture>> m_captures;  // by table in capitals
  std::map<std::string, CapturedRows*> m_rows;  // by INSERTED or DELETED table name, capitals
  std::map<std::string, std::unique_ptr<Compiled>> m_compiled;  // by trigger name in capitals
  std::uint64_t m_compilations = 0;
  std::map<std::string, sqlite3_stmt*> m_statements;  // the hook's own statements
  std::int64_t m_columns_schema = -1;
  std::map<std::string, std::optional<std::vector<sql::ColumnType>>> m_columns;
  // While one user statement and the triggers it fires run, the schema cannot change (a body
  // runs no DDL) and neither can the trigger registry, so both are read once per statement.
  int m_statement_depth = 0;
  std::optional<std::int64_t> m_statement_schema;
  std::map<std::string, std::vector<StoredBody>> m_statement_triggers;  // by table in capitals
  bool m_statement_registry_read = false;
  bool m_rolled_back = false;  // a trigger rolled back: the rest of the statement fires none
  std::map<std::string, Events> m_events;  // by events text
  std::vector<tsql::RunError> m_returned;
};

}  // namespace dmsim
