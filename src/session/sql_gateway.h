#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "session/sql_result.h"

namespace platform::dm {
class PcdSql;
}  // namespace platform::dm

namespace stockade {

class Session;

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
// logs what happened. An SQL error is not a failure of the gateway: the caller reads the result's
// error code where it matters.
//
// Every statement runs through Run, whose result releases itself. Query, Execute, ExecuteCounting
// and ExecuteCounted are Run with the result read at once in the common ways, so they throw what
// the result's readers throw (sql_result.h): a DM call that fails after the statement ran gives a
// platform::PlatformError.
class SqlGateway {
 public:
  explicit SqlGateway(Session& session) : m_session(session) {}

  // Runs the statement on the current library and gives its result, which stays in the
  // passthrough object until the result goes out of scope or the next statement runs.
  SqlResult Run(const std::string& sql_stmt) {
    const bool ran = RunSQL(sql_stmt);
    return SqlResult(*this, ran, m_generation);
  }

  // The server accepted a statement that left this error code: 0, or 9 (which counts as
  // success).
  static bool IsAccepted(std::int32_t error_code) { return error_code == 0 || error_code == 9; }
  // The server's text when the last statement sent was refused; nothing when it was accepted or
  // the passthrough object is lost. For a caller that learns of a refusal after the statement's
  // own result is gone.
  std::optional<std::string> LastRefusal();
  // "Error: Unable to `what` of Item #`item`", with the server's text when the last statement
  // sent was refused: the line that names a document's refused write wherever it is noticed.
  std::string UnableLine(const std::string& what, const std::string& item);

  // Runs a statement and, when it was accepted, copies its rows and column names out of the
  // passthrough object before releasing the result, so that nothing which yields or runs another
  // statement can lose them. Nothing when the statement could not be run or the server rejected
  // it: a caller whose decision depends on the answer must not read that as "no rows".
  std::optional<QueryRows> Query(const std::string& sql_stmt) {
    return Run(sql_stmt).AcceptedRows();
  }
  // Runs a statement whose result is not read. True when it was accepted.
  bool Execute(const std::string& sql_stmt) { return Run(sql_stmt).Accepted(); }
  // Runs a statement that changes rows: the rows it changed when it was accepted, nothing when it
  // could not be run or the server rejected it.
  std::optional<std::int32_t> ExecuteCounting(const std::string& sql_stmt) {
    return Run(sql_stmt).ChangedRows();
  }
  // The same, with 0 for a statement that could not be run or was rejected.
  std::int32_t ExecuteCounted(const std::string& sql_stmt) {
    return ExecuteCounting(sql_stmt).value_or(0);
  }

  // The rewrites of Run, in order: owner, old DM client, engine. They change the statement's
  // own text only; the values it holds (marked by SqlQuote) come out exactly as written, unmarked.
  // The program's own quoted texts, such as '[OWNER].PROFILE' in a queue row or a trigger's text,
  // are rewritten with the rest.
  static std::string AdaptStatement(const std::string& sql_stmt, const StatementContext& context);
  // The owner step alone: "[OWNER]" becomes the owner, then "{OWNER}" the text "[OWNER]".
  static std::string SubstituteOwner(const std::string& sql_stmt, const std::string& owner);
  // The server's error text without its bracketed prefixes ("[DM][ODBC] msg" gives "msg").
  static std::string StripBracketedPrefixes(const std::string& description);
  // Whether the server's text for a refused statement says that another writer held the lock
  // past the server's lock timeout. (A column name such as LOCKED_BY in the text is no lock.)
  static bool IsLockTimeout(const std::string& description);

  // The notice written when the DM server interface cannot be loaded.
  static const std::string& ServerInterfaceNotice();

 private:
  // The result reads and releases what the passthrough object holds while no later statement ran.
  friend class SqlResult;

  // Run's step: true when the statement was empty or reached the server; false when the session
  // objects are lost or a DM call failed.
  bool RunSQL(const std::string& sql_stmt);
  // Whether no statement ran after the one of `generation`, and the passthrough object (null when
  // it is lost).
  bool IsCurrent(std::uint64_t generation) const { return generation == m_generation; }
  platform::dm::PcdSql* Passthrough();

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
  // Counts the statements RunSQL was asked to run, so that a result knows when it was replaced.
  std::uint64_t m_generation = 0;
};

}  // namespace stockade
