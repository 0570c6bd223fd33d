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
// - wherever two values meet (a comparison, arithmetic, BETWEEN, IN, CASE, COALESCE, ISNULL),
//   the one of the lower type by the server's data type precedence is converted to the higher
//   (operand_types.h), so that a date literal compares as a date and text beside a number as
//   the number, or fails as on the server;
// - the right operand of / and % goes through a check that raises the server's error 8134 for a
//   zero;
// - in a trigger body (RewriteOptions::Variables), @variables become bound parameters,
//   INSERTED/DELETED name the firing statement's row tables, and + adds or joins by its
//   operands' types as the server's does.
// Anything else of T-SQL (variables outside a trigger body, MERGE, CONVERT, '+' on literal text
// outside a trigger body, TOP ... PERCENT, UPDATE ... FROM naming the updated table again, ...)
// is rejected, never passed on to run with another meaning.

#include <string>
#include <string_view>

#include "dmsim/rewriter/rewrite_types.h"

namespace dmsim::sql {

Batch RewriteBatch(std::string_view statement, const RewriteOptions& options);

// SQLite SQL with the owner put before the name of every CREATE TABLE, VIEW, INDEX and TRIGGER
// that names none, so that native scripts create their objects in the library, not in the
// connection's scratch database.
std::string QualifyNativeCreates(std::string_view sql, std::string_view owner);

}  // namespace dmsim::sql
