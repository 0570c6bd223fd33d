// The running user's closing row on a document whose securing is given up.

#include "session/session.h"
#include "session/text_util.h"
#include "writers/security_writers.h"
#include "writers/writer_statements.h"
#include "writers/writer_util.h"

namespace stockade {

bool SecurityWriters::TakeBackClosingRow(std::int32_t DocNumber, const std::string& user_name) {
  Session& s = m_session;
  s.WriteLog("Removing " + user_name + " from trustee list for Item #" + FormatWhole(DocNumber));
  s.WriteLog(writer_util::kSep);
  return Execute(writer_sql::TakeBackClosingRow(DocNumber, user_name));
}

}  // namespace stockade
