// The running user's closing row: written before a walled document's trustees are rewritten, so
// that the document is never without a trustee, and taken back once they are (or once its
// securing is given up).

#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "writers/security_writers.h"
#include "writers/writer_statements.h"
#include "writers/writer_util.h"

namespace stockade {

namespace {

// The columns of ClosingRowCounts, in the order its SELECT names them.
enum ClosingRowColumn : std::size_t { kAllRows, kMyRows, kMyRights, kClosingRowColumns };

}  // namespace

ClosingRow SecurityWriters::WriteClosingRow(std::int32_t DocNumber, std::int32_t Sid,
                                            const std::string& user_name) {
  SqlGateway& sql = m_session.Sql;
  const std::optional<QueryRows> counts = sql.Query(writer_sql::ClosingRowCounts(Sid, user_name));
  if (!counts || counts->empty() || counts->front().size() < kClosingRowColumns) {
    return {.Result = ClosingRow::Outcome::RightsUnread};
  }
  const std::vector<std::string>& row = counts->front();
  const std::int32_t all_rows = WholeValue(row[kAllRows]);
  const std::int32_t my_rows = WholeValue(row[kMyRows]);
  const std::int32_t my_rights = WholeValue(row[kMyRights]);  // 0 when the user has no row (NULL)
  ClosingRow closing{.Alone = all_rows == my_rows};
  if (my_rows == 0) {
    if (!sql.Execute(writer_sql::InsertClosingRow(DocNumber, user_name))) {
      return {.Result = ClosingRow::Outcome::Refused};
    }
    closing.Written = true;
  } else if (my_rights != kRightsFull) {
    if (!sql.Execute(writer_sql::RaiseClosingRow(Sid, user_name))) {
      return {.Result = ClosingRow::Outcome::Refused};
    }
    closing.Written = true;
  }
  return closing;
}

bool SecurityWriters::RemoveAllButClosingRow(std::int32_t Sid, const std::string& user_name) {
  return m_session.Sql.Execute(writer_sql::DeleteAllButClosingRow(Sid, user_name));
}

bool SecurityWriters::LowerClosingRow(std::int32_t Sid, const std::string& user_name,
                                      AccessRights rights) {
  return m_session.Sql.Execute(writer_sql::LowerClosingRow(Sid, user_name, rights));
}

bool SecurityWriters::RemoveClosingRow(std::int32_t Sid, const std::string& user_name) {
  return m_session.Sql.Execute(writer_sql::DeleteClosingRowBesideOthers(Sid, user_name));
}

bool SecurityWriters::TakeBackClosingRow(std::int32_t DocNumber, const std::string& user_name) {
  Session& s = m_session;
  s.WriteLog("Removing " + user_name + " from trustee list for Item #" + FormatWhole(DocNumber));
  s.WriteLog(writer_util::kSep);
  return Execute(writer_sql::TakeBackClosingRow(DocNumber, user_name));
}

}  // namespace stockade
