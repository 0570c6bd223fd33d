#include "tools/row_rewrite.h"

#include "session/session.h"
#include "session/text_util.h"

namespace stockade {

void RowRewrite::Replace(const std::string& delete_stmt, const std::string& insert_stmt,
                         const std::string& lost_line) {
  Session& s = m_session;
  const bool deleted = s.RunSQL(delete_stmt) && s.Sql.LastAccepted();
  const std::int32_t removed = deleted ? s.pSQL()->RowsAffected() : 0;
  s.Sql.ReleaseResults();
  m_removed += removed;
  if (removed <= 0) return;

  std::int32_t added = s.Sql.ExecuteCounted(insert_stmt);
  if (added < 1) added = s.Sql.ExecuteCounted(insert_stmt);
  m_added += added;
  if (added < 1) {
    s.WriteLog(lost_line);
    ++m_lost;
  }
}

std::string RowRewrite::LostNotice() const {
  if (m_lost == 0) return {};
  return "\r\nError: " + FormatWhole(m_lost) + " row(s) could not be written back - see " +
         m_session.Log.CurrentLogFile();
}

}  // namespace stockade
