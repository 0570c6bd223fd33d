// The fixed whole-document states (secured and unsecured marks, public, hidden deleted) and the
// history snapshots that bracket every rewrite of a document's trustees.

#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"
#include "writers/security_writers.h"
#include "writers/writer_statements.h"
#include "writers/writer_util.h"

namespace stockade {

using writer_util::kDocsUsersId;
using writer_util::kSep;
using writer_util::kSupervisorsId;

// The result is that of the mark alone: what the count or the public row's INSERT comes to is not
// part of it. Combined with Secured, MakePublic has no effect.
bool SecurityWriters::Set_Default_Rights(std::int32_t DocNumber, SecuredMark mark,
                                         EmptyDocument empty) {
  const CurrentLibraryState& lib = m_session.Library;
  const bool secured = mark == SecuredMark::Secured;
  const bool marked = Execute(writer_sql::SetDefaultRights(
      DocNumber, secured, lib.SecurityLinkPresent, lib.SecReasonTablePresent));
  if (empty == EmptyDocument::MakePublic && !secured) {
    // Only a count the server gave counts: a failed query must not make a secured document
    // public.
    const std::optional<std::int32_t> count =
        writer_util::FirstWhole(Query(writer_sql::CountDocumentSecurity(DocNumber)));
    if (count && *count == 0) Execute(writer_sql::InsertPublicRowByDocNumber(DocNumber));
  }
  return marked;
}

bool SecurityWriters::Unsecure(std::int32_t Sid) {
  Session& s = m_session;
  // The audit entries below pass -Sid, because a negative document there stands for a SYSTEM_ID
  // and a positive one for a DOCNUMBER: Sid 512 goes in as -512. A Sid of 0 or less would break
  // that distinction.
  if (Sid <= 0) {
    s.WriteLog("Error: Unable to make a document public - invalid System_ID " + FormatWhole(Sid));
    s.WriteLog(kSep);
    return false;
  }
  s.WriteLog("Document is not secure - setting Profile and Security values");
  s.WriteLog(kSep);
  // Given no rights, this entry records each person's current rights, so it and the Before
  // snapshot must come before the DELETE takes the rows away.
  Set_Tarn_Audit(AuditItem::DocumentTrustee, {AuditAction::PersonsRemoved, {}, std::nullopt, -Sid});
  Set_Tarn_Security(Sid, SecuritySnapshot::Before);
  bool written = Execute(writer_sql::DeleteDocumentSecurity(Sid));
  written = written && Execute(writer_sql::InsertPublicRow(Sid));
  if (written) {
    Set_Tarn_Audit(AuditItem::DocumentTrustee,
                   {AuditAction::Added, {.Id = kDocsUsersId}, kRightsFull, -Sid});
  }
  // Execute stands left of the && so that this statement is sent even after a refused one, while
  // the earlier failure still reaches the result.
  written =
      Execute(writer_sql::ClearDefaultRightsBySid(Sid, s.Library.SecurityLinkPresent)) && written;
  Set_Tarn_Security(Sid, SecuritySnapshot::After);
  return written;
}

HideOutcome SecurityWriters::HideDeleted(std::int32_t DocNumber, std::int32_t Sid,
                                         DeletedDocument deleted, ResultRowHandle result_row) {
  Session& s = m_session;
  const std::string item = "Item #" + FormatWhole(DocNumber);
  if (Sid <= 0) {
    s.WriteLog("Error: Unable to remove user access from deleted " + item +
               " - invalid System_ID " + FormatWhole(Sid));
    s.WriteLog(kSep);
    return HideOutcome::Unwritable;
  }
  s.WriteLog(item + (deleted == DeletedDocument::NotWalled
                         ? " is a Deleted Document that is not behind a wall - removing user access"
                         : " is a Deleted Document that is behind a wall - removing user access"));
  s.WriteLog(kSep);
  Set_Tarn_Security(Sid, SecuritySnapshot::Before);
  if (!Execute(writer_sql::InsertSupervisorsRow(Sid))) return HideOutcome::Refused;
  // The supervisors' universal access as written; no row when the library has no group 1, and
  // then nothing else may go.
  const std::optional<QueryRows> supervisors = Query(writer_sql::SupervisorsRights(Sid));
  // Nothing means the query failed; an empty result means the server answered and found no
  // supervisors' row. The two end in different outcomes.
  if (!supervisors) return HideOutcome::Refused;
  if (supervisors->empty()) return HideOutcome::Unwritable;
  // Held back until the supervisors' row is known to stand, so that a library without group 1 gets
  // no removals in its audit, yet still ahead of the DELETE, whose rows it reads.
  Set_Tarn_Audit(AuditItem::DocumentTrustee, {AuditAction::PersonsRemoved, {}, std::nullopt, -Sid});
  if (!Execute(writer_sql::DeleteAllButSupervisorsRow(Sid))) return HideOutcome::Refused;
  Set_Tarn_Security(Sid, SecuritySnapshot::After);
  if (!Set_Default_Rights(DocNumber, SecuredMark::Secured)) return HideOutcome::Refused;

  // The addition is audited last, with the rights read back from the row instead of an assumed
  // value, and only once the mark was accepted too.
  if (const auto rights = writer_util::FirstWhole(supervisors)) {
    Set_Tarn_Audit(AuditItem::DocumentTrustee,
                   {AuditAction::Added, {.Id = kSupervisorsId}, *rights, -Sid});
  }
  if (result_row != 0) s.ListResults.Set(result_row, ResultsListModel::Column::Wall, "MD");
  return HideOutcome::Hidden;
}

void SecurityWriters::Set_Tarn_Security(std::int32_t Sid, SecuritySnapshot snapshot) {
  // Without the table there is nothing to copy into. A refused copy is not reported to the caller,
  // whose rewrite goes on.
  if (!m_session.Library.TarnSecurityPresent) return;
  Execute(writer_sql::SecuritySnapshot(Sid, snapshot == SecuritySnapshot::Before));
}

}  // namespace stockade
