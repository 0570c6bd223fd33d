#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
// in the SQL Server dialect; the gateway puts in the owner, adapts the text to the engine, runs it
// on the shared passthrough object and logs what happened. An SQL error is not a failure of the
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
  std::vector<std::vector<std::string>> CopyRows();
  void ReleaseResults();

  // The rewrites of RunSQL, in order: owner, old DM client, engine.
  static std::string AdaptStatement(const std::string& sql_stmt, const StatementContext& context);
  static std::string SubstituteOwner(const std::string& sql_stmt, const std::string& owner);
  static std::string RewriteItemType(const std::string& sql_stmt,
                                     const std::string& current_audit_table);
  static std::string RewriteForEngine(const std::string& sql_stmt, const StatementContext& context);
  // The server's error text without its bracketed prefixes ("[DM][ODBC] msg" gives "msg").
  static std::string StripBracketedPrefixes(const std::string& description);

  // The notice written when the DM server interface cannot be loaded.
  static const std::string& ServerInterfaceNotice();

 private:
  Session& m_session;
};

}  // namespace stockade
