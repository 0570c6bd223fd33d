#pragma once

// Turns a SQL Server statement or batch into the steps that run it on SQLite.
//
// Works on tokens (sql_lexer.h), never on the raw text. What it does to a statement:
// - TOP n in a SELECT (also in derived tables and subqueries) becomes LIMIT n;
//   DELETE TOP(n) and DELETE <alias> FROM <joins> become a DELETE of the rowids chosen by a
//   SELECT over the same tables;
// - CAST/TRY_CAST to the integer types, DATETIME and DATE call the server-like conversion;
//   DATEDIFF/DATEADD get their date part as text; SESSION_USER and SYSTEM_USER become the login;
//   sys.indexes and sys.databases become the connection's catalogue views;
// - every string literal compares under the server's collation (an explicit COLLATE), so a
//   comparison with any text, not only with a column, ignores case and trailing blanks;
// - CREATE TABLE gets the collation on its character columns and the owner on an unqualified
//   name; CREATE INDEX moves the owner onto the index name, as SQLite wants it;
// - IF [NOT] EXISTS (...) <statement or BEGIN...END block> [ELSE ...] is run by the caller
//   with the condition evaluated first; CREATE/DROP TRIGGER, DROP TABLE, GRANT, SET options
//   and the transaction statements are steps of their own.
// - a subquery used as a value (after a comparison or arithmetic operator, SELECT, THEN, ELSE,
//   WHEN) raises the server's error 512 when it finds more than one row;
// - INSERT and UPDATE convert the values they write to INT and DATETIME columns as the server
//   does (RewriteOptions::Columns), so dates are stored in one form and text that is no number
//   is refused;
// - the right operand of / and % goes through a check that raises the server's error 8134 for a
//   zero;
// - in a trigger body (RewriteOptions::Variables), @variables become bound parameters,
//   INSERTED/DELETED name the firing statement's row tables, and + adds or joins by its
//   operands' types as the server's does.
// Anything else of T-SQL (variables outside a trigger body, MERGE, CONVERT, '+' on literal text
// outside a trigger body, TOP ... PERCENT, UPDATE ... FROM naming the updated table again, ...)
// is rejected, never passed on to run with another meaning.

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
};

// A column of a table that a statement writes, with the CAST type its values are converted to
// ("INT", "DATETIME", ...; empty for no conversion).
struct ColumnType {
  std::string Name;
  std::string CastType;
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
};

struct Batch {
  std::vector<Step> Steps;
  std::optional<RewriteError> Error;
};

Batch RewriteBatch(std::string_view statement, const RewriteOptions& options);

// SQLite SQL with the owner put before the name of every CREATE TABLE, VIEW, INDEX and TRIGGER
// that names none, so that native scripts create their objects in the library, not in the
// connection's scratch database.
std::string QualifyNativeCreates(std::string_view sql, std::string_view owner);

// The text the rewriter adds after string literals; result column names drop it again.
inline constexpr std::string_view kLiteralCollate = " COLLATE SQLSERVER_CI";

// Names of the connection's catalogue views for sys.indexes and sys.databases.
inline constexpr const char* kSysIndexesView = "DMSIM_SYS_INDEXES";
inline constexpr const char* kSysDatabasesView = "DMSIM_SYS_DATABASES";

}  // namespace dmsim::sql
