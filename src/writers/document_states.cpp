// The fixed whole-document states (secured and unsecured marks, public, hidden deleted) and the
// history snapshots that bracket every rewrite of a document's trustees.

#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"
#include "writers/security_writers.h"
#include "writers/writer_statements.h"
#include "writers/writer_util.h"

namespace stockade {

using writer_util::kAuditDocumentTrustee;
using writer_util::kDocsUsersId;
using writer_util::kSep;
using writer_util::kSupervisorsId;

bool SecurityWriters::Set_Default_Rights(std::int32_t DocNumber, std::int32_t OnOff, bool CheckDU) {
  const CurrentLibraryState& lib = m_session.Library;
  Execute(writer_sql::SetDefaultRights(DocNumber, OnOff != 0, lib.SecurityLinkPresent,
                                       lib.SecReasonTablePresent));
  if (CheckDU && OnOff == 0) {
    // Only a count the server gave counts: a failed query must not make a secured document
    // public.
    const std::optional<std::int32_t> count =
        writer_util::FirstWhole(Query(writer_sql::CountDocumentSecurity(DocNumber)));
    if (count && *count == 0) Execute(writer_sql::InsertPublicRowByDocNumber(DocNumber));
  }
  return false;
}

bool SecurityWriters::Unsecure(std::int32_t Sid) {
  Session& s = m_session;
  if (Sid <= 0) {
    s.WriteLog("Error: Unable to make a document public - invalid System_ID " + FormatWhole(Sid));
    s.WriteLog(kSep);
    return false;
  }
  s.WriteLog("Document is not secure - setting Profile and Security values");
  s.WriteLog(kSep);
  Set_Tarn_Audit(kAuditDocumentTrustee, -2, 0, -1, -Sid, "");
  Set_Tarn_Security(Sid, "B");
  bool written = Execute(writer_sql::DeleteDocumentSecurity(Sid));
  written = written && Execute(writer_sql::InsertPublicRow(Sid));
  if (written) Set_Tarn_Audit(kAuditDocumentTrustee, 1, kDocsUsersId, kRightsFull, -Sid, "");
  written =
      Execute(writer_sql::ClearDefaultRightsBySid(Sid, s.Library.SecurityLinkPresent)) && written;
  Set_Tarn_Security(Sid, "A");
  return written;
}

bool SecurityWriters::HideDeleted(std::int32_t DocNumber, std::int32_t Sid, std::int32_t DelType) {
  Session& s = m_session;
  const std::string item = "Item #" + FormatWhole(DocNumber);
  if (Sid <= 0) {
    s.WriteLog("Error: Unable to remove user access from deleted " + item +
               " - invalid System_ID " + FormatWhole(Sid));
    s.WriteLog(kSep);
    return false;
  }
  s.WriteLog(item + (DelType == 1
                         ? " is a Deleted Document that is not behind a wall - removing user access"
                         : " is a Deleted Document that is behind a wall - removing user access"));
  s.WriteLog(kSep);
  Set_Tarn_Audit(kAuditDocumentTrustee, -2, -1, -1, -Sid, "");
  Set_Tarn_Security(Sid, "B");
  Execute(writer_sql::DeleteDocumentSecurity(Sid));
  Execute(writer_sql::InsertSupervisorsRow(Sid));
  Set_Tarn_Security(Sid, "A");
  Set_Default_Rights(DocNumber, 1, false);

  // The audit records what was written: the supervisors' universal access, or nothing when the
  // library has no group 1.
  if (const auto rights = writer_util::FirstWhole(Query(writer_sql::SupervisorsRights(Sid)))) {
    Set_Tarn_Audit(kAuditDocumentTrustee, 1, kSupervisorsId, *rights, -Sid, "");
  }
  if (CurrentResultItem != 0) {
    s.ListResults.Set(CurrentResultItem, ResultsListModel::Column::Wall, "MD");
  }
  return false;
}

bool SecurityWriters::Set_Tarn_Security(std::int32_t Sid, const std::string& BorA) {
  if (!m_session.Library.TarnSecurityPresent) return false;
  const bool before = !BorA.empty() && (BorA[0] == 'B' || BorA[0] == 'b');
  Execute(writer_sql::SecuritySnapshot(Sid, before));
  return false;
}

}  // namespace stockade
