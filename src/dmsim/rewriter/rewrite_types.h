#pragma once

// What a rewrite takes and gives: the options it runs with, the steps that run a statement or
// batch on SQLite, and the error that rejects one (sql_rewriter.h does the rewriting).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dmsim::sql {

inline constexpr int kErrSyntax = 102;
inline constexpr int kErrInvalidObject = 208;
// A statement form that the simulated server does not run.
inline constexpr int kErrUnsupported = 50001;

enum class StepKind {
  Query,          // Sql returns rows
  Write,          // Sql changes data or schema
  NoOp,           // accepted without effect (GRANT, SET NOCOUNT ON, ...)
  DropTable,      // Sql drops Table; the table's stored triggers go with it
  CreateTrigger,  // store Name on Table
  DropTrigger,    // remove Name
  If,             // run Then when Sql (SELECT EXISTS(...)) gives 1 (0 with Negate), else Else
  BeginTransaction,
  CommitTransaction,
  RollbackTransaction,
};

enum class Dml { None, Insert, Update, Delete };

struct Step {
  StepKind Kind = StepKind::NoOp;
  std::string Sql;         // SQLite text
  Dml Change = Dml::None;  // INSERT, UPDATE or DELETE: RowsAffected is reported
  std::string Table;       // bare name of the table written, dropped or triggered on
  std::string TableOwner;  // owner written before Table; empty when none
  std::string Name;        // trigger name, bare
  std::string Owner;       // owner written before Name; empty when none
  std::string Events;      // trigger events, e.g. "INSERT, UPDATE"
  std::string Body;        // trigger body: the text after AS, as sent
  std::string Definition;  // the whole CREATE TRIGGER text, as sent
  bool IfExists = false;   // DROP ... IF EXISTS
  bool Negate = false;     // IF NOT EXISTS
  std::vector<Step> Then;
  std::vector<Step> Else;
};

struct RewriteError {
  int Number = 0;
  std::string Message;  // the server-like message, without the driver prefix
};

// How a trigger body's variables reach SQLite: every reference becomes a parameter, so no value
// is ever written into a statement's text.
class VariableBinder {
 public:
  virtual ~VariableBinder() = default;
  // The SQLite text that stands for the variable (name in capitals, with its @), e.g. "?2";
  // nothing when the variable is not declared.
  virtual std::optional<std::string> Reference(const std::string& name) = 0;
  // The variable's declared type as a column would declare it ("INT", "VARCHAR(20)"); empty
  // when it is not known.
  virtual std::string TypeOf(const std::string& name) const {
    (void)name;
    return {};
  }
};

// A column of a table that a statement writes, with the CAST type its values are converted to
// ("INT", "DATETIME", ...; a character type as declared, "VARCHAR(32)", whose length the values
// are held to; empty for no conversion).
struct ColumnType {
  std::string Name;
  std::string CastType;
  std::string Declared = {};  // the type as the table declares it; empty when not known
};
// The columns of a table of the library (bare name, any case), in table order; nothing when the
// table is unknown.
using ColumnLookup = std::function<std::optional<std::vector<ColumnType>>(const std::string&)>;

struct RewriteOptions {
  std::string Owner;                    // the library's schema owner
  std::string Login;                    // what SESSION_USER returns
  ColumnLookup Columns;                 // none: values are written unconverted
  VariableBinder* Variables = nullptr;  // set only for the statements of a trigger body
  std::string InsertedTable;            // what INSERTED and DELETED stand for in a body
  std::string DeletedTable;
  std::string TriggerTable;  // the table whose rows INSERTED and DELETED hold, bare
  // The login reads dates day first (DATEFORMAT dmy): date-time literals are read so.
  bool DayFirst = false;
};

struct Batch {
  std::vector<Step> Steps;
  std::optional<RewriteError> Error;
};

// The text the rewriter adds after string literals; result column names drop it again.
inline constexpr std::string_view kLiteralCollate = " COLLATE SQLSERVER_CI";

// Names of the connection's catalogue views for sys.indexes and sys.databases.
inline constexpr const char* kSysIndexesView = "DMSIM_SYS_INDEXES";
inline constexpr const char* kSysDatabasesView = "DMSIM_SYS_DATABASES";

}  // namespace dmsim::sql
