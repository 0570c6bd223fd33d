#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::dm {
class PcdSql;
}  // namespace platform::dm

namespace stockade {

class Session;

// The rows of a result as text, column 1 first.
using SqlRows = std::vector<std::vector<std::string>>;

// Column 1 of the first row as a number (as NumericValue reads it); 0 when there is none.
double FirstNumber(const SqlRows& rows);

// What the statement rewrites depend on: the current library's owner and engine and the DM
// client version.
struct StatementContext {
  std::string SQLOwner;
  std::int32_t DatabaseEngine = 0;
  std::string DatabaseVersion;
  std::string CompatibilityLevel;
  std::string DMVersion;
  std::string CurrentAuditTable;
};

// The one road to a library's database. Statements name tables as "[OWNER].TABLE" and are written
// in the SQL Server dialect; the gateway puts in the owner, adapts the text to the engine, leaving
// every value quoted by SqlQuote as it was written, runs it on the shared passthrough object and
// logs what happened. An SQL error is not a failure of the
// gateway: the caller reads pSQL's ErrorCode where it matters. The result stays in pSQL until the
// caller releases it or the next statement runs.
class SqlGateway {
 public:
  explicit SqlGateway(Session& session) : m_session(session) {}

  // True when the statement was empty or reached the server; false when the session objects are
  // lost or a DM call failed.
  bool RunSQL(const std::string& sql_stmt);

  // Helpers for readers of the result of the last statement. FirstValue is column 1 of the
  // current row, empty when there is no row; CopyRows copies every row from the current one on.
  std::string FirstValue();
  SqlRows CopyRows();
  void ReleaseResults();

  // The server accepted a statement that left this error code: 0, or 9 (which counts as
  // success).
  static bool IsAccepted(std::int32_t error_code) { return error_code == 0 || error_code == 9; }
  // True when the passthrough object is there and its last statement was accepted.
  bool LastAccepted();

  // Runs a statement and, when it was accepted, copies its rows (and, given column_names, the
  // names the passthrough reports) out of the passthrough object before releasing the result, so
  // that nothing which yields or runs another statement can lose them. Nothing when the statement
  // could not be run or the server rejected it; the result is released then too.
  std::optional<SqlRows> Query(const std::string& sql_stmt,
                               std::vector<std::string>* column_names = nullptr);
  // Runs a statement whose result is not read, and releases it. True when it was accepted.
  bool Execute(const std::string& sql_stmt);
  // Runs a statement that changes rows and releases it: the rows it changed when it was accepted,
  // nothing when it could not be run or the server rejected it.
  std::optional<std::int32_t> ExecuteCounting(const std::string& sql_stmt);
  // The same, with 0 for a statement that could not be run or was rejected.
  std::int32_t ExecuteCounted(const std::string& sql_stmt) {
    return ExecuteCounting(sql_stmt).value_or(0);
  }

  // The rewrites of RunSQL, in order: owner, old DM client, engine. They change the statement's
  // own text only; the values it holds (marked by SqlQuote) come out exactly as written, unmarked.
  // The program's own quoted texts, such as '[OWNER].PROFILE' in a queue row or a trigger's text,
  // are rewritten with the rest.
  static std::string AdaptStatement(const std::string& sql_stmt, const StatementContext& context);
  // The owner step alone: "[OWNER]" becomes the owner, then "{OWNER}" the text "[OWNER]".
  static std::string SubstituteOwner(const std::string& sql_stmt, const std::string& owner);
  // The server's error text without its bracketed prefixes ("[DM][ODBC] msg" gives "msg").
  static std::string StripBracketedPrefixes(const std::string& description);

  // The notice written when the DM server interface cannot be loaded.
  static const std::string& ServerInterfaceNotice();

 private:
  // RunSQL's steps. The error of a lost session object, logged and shown; always false.
  bool ReportLostObject(const std::string& text);
  StatementContext CurrentStatementContext() const;
  // The log of a statement that Execute did not report as run: accepted after all, the server
  // interface missing, or an SQL error.
  void LogFailedExecution(platform::dm::PcdSql& sql, std::int32_t result,
                          const std::string& library, const std::string& success);
  // The log of a statement that ran: the rows it touched and, for a count or a single row, its
  // values. Puts a result with rows on its first row.
  void LogExecution(platform::dm::PcdSql& sql, const std::string& stmt, const std::string& success);

  Session& m_session;
};

}  // namespace stockade
