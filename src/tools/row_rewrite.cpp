/*
 * Runs the inserts and deletes of a repair through the gateway and keeps running totals of rows
 * added, removed and left unwritten. Callers insert first and delete only after success; the
 * notice built from the totals goes below their summary.
 */
#include "tools/row_rewrite.h"

#include "session/session.h"
#include "session/session_state.h"
#include "session/text_util.h"

namespace stockade {

namespace {

constexpr std::int32_t kSybaseEngine = 6;

}  // namespace

std::optional<std::int32_t> RowRewrite::Insert(const std::string& insert_stmt,
                                               const std::string& unwritten_line,
                                               std::int32_t at_least) {
  Session& s = m_session;
  std::optional<std::int32_t> added = s.Sql.ExecuteCounting(insert_stmt);
  // With at_least 1, an accepted insert of 0 rows is tried again; with at_least 0, any accepted
  // count passes the first time.
  if (!added || *added < at_least) added = s.Sql.ExecuteCounting(insert_stmt);
  if (added && *added >= at_least) {
    m_added += *added;
    return added;
  }
  s.WriteLog(unwritten_line);
  ++m_unwritten;
  return std::nullopt;
}

// Removing no rows is still a success; only a statement without a count gives false.
bool RowRewrite::Delete(const std::string& delete_stmt) {
  const std::optional<std::int32_t> removed = m_session.Sql.ExecuteCounting(delete_stmt);
  if (removed && *removed > 0) m_removed += *removed;
  return removed.has_value();
}

bool RowRewrite::ReduceToOne(const std::string& table, const std::string& condition,
                             std::int64_t copies) {
  if (copies < 2) return true;
  return Delete(ReduceToOneStatement(table, condition, copies, m_session.Library.DatabaseEngine));
}

std::string RowRewrite::ReduceToOneStatement(const std::string& table, const std::string& condition,
                                             std::int64_t copies, std::int32_t engine) {
  // For 3 copies the surplus is 2, deleted only while at least 3 rows still match. If another
  // writer has removed one, the test fails and both remaining rows stay.
  const std::string surplus = FormatWhole(copies - 1);
  const std::string still_there =
      " AND (SELECT COUNT(*) FROM " + table + " WHERE " + condition + ") >= " + FormatWhole(copies);
  if (IsOracleEngine(engine)) {
    return "DELETE FROM " + table + " WHERE " + condition + " AND ROWNUM <= " + surplus +
           still_there;
  }
  if (engine == kSybaseEngine) {
    // The limit belongs to the connection and outlasts the statement, so it is set back to 0 in
    // the same batch.
    return "SET ROWCOUNT " + surplus + " DELETE FROM " + table + " WHERE " + condition +
           still_there + " SET ROWCOUNT 0";
  }
  return "DELETE TOP (" + surplus + ") FROM " + table + " WHERE " + condition + still_there;
}

std::string RowRewrite::UnwrittenNotice() const {
  if (m_unwritten == 0) return {};
  return "\r\nError: " + FormatWhole(m_unwritten) + " row(s) could not be written back - see " +
         m_session.Log.CurrentLogFile();
}

}  // namespace stockade
