// Trustee audit rows in TARN_AUDIT_SEC, a table the library may or may not have.

#include <limits>

#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"
#include "writers/security_writers.h"
#include "writers/writer_statements.h"
#include "writers/writer_util.h"

namespace stockade {

namespace {

using writer_util::kSep;
constexpr const char* kAuditTable = "TARN_AUDIT_SEC";

// The product name up to its first blank: the application named in the audit rows.
std::string AuditApplication(const std::string& product_name) {
  const std::string trimmed = Trim(product_name);
  return trimmed.substr(0, trimmed.find(' '));
}

}  // namespace

// ItemType: only 2 (a document's trustee) is audited.
// AorD: 1 one trustee added (or denied); -1 one trustee removed; -2 every person trustee the
//   document has now, recorded as removed.
// ID01: the trustee's SYSTEM_ID; when ID04 names the trustee, only its kind (-1 a person, any
//   other value a group). Not used with -2.
// ID02: the rights recorded for an addition; with -2 a negative value records each trustee's
//   current rights. A removal records the rights the trustee holds.
// ID03: the document's DOCNUMBER, or minus its PROFILE.SYSTEM_ID.
// ID04: the trustee's USER_ID or GROUP_ID, or "".
bool SecurityWriters::Set_Tarn_Audit(std::int32_t ItemType, std::int32_t AorD, std::int32_t ID01,
                                     std::int32_t ID02, std::int32_t ID03,
                                     const std::string& ID04) {
  Session& s = m_session;
  if (!s.Library.AuditSecTablePresent || ItemType != 2) return false;

  bool result = false;
  try {
    s.Process.CurrentAuditTable = kAuditTable;
    const std::string app = AuditApplication(s.Process.ProductName);
    const std::string date = writer_sql::ServerClock(s.Library.DatabaseEngine);
    if (!s.Dm.LibObject) {
      throw platform::PlatformError(platform::kErrObjectRequired, "Set_Tarn_Audit",
                                    "Object required");
    }
    const std::string user = ToUpper(s.Dm.LibObject->UserName());

    result = WriteAuditRows(AorD, ID01, ID02, ID03, ID04, app, date, user);
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
    result = false;
  }

  if (!result) {
    s.WriteLog(kSep);
    s.WriteLog("Warning: Unable to add audit item");
  }
  s.WriteLog(kSep);
  return result;
}

bool SecurityWriters::WriteAuditRows(std::int32_t AorD, std::int32_t ID01, std::int32_t ID02,
                                     std::int32_t ID03, const std::string& ID04,
                                     const std::string& app, const std::string& date,
                                     const std::string& user) {
  Session& s = m_session;
  std::int32_t trustee_id = ID01;
  if (!ID04.empty()) {
    const TrusteeLookup lookup = ResolveTrusteeId(
        ID01 == writer_util::kAuditPersonName ? TrusteeKind::Person : TrusteeKind::Group, ID04);
    if (lookup.Result != TrusteeLookup::Outcome::Found) return false;
    trustee_id = lookup.Id;
  }
  std::int32_t doc_number = ID03;
  if (ID03 < 0) {
    if (ID03 == std::numeric_limits<std::int32_t>::min()) return false;
    doc_number = writer_util::FirstWhole(Query(writer_sql::DocNumberOfSid(-ID03))).value_or(0);
    if (doc_number == 0) return false;
  }

  s.WriteLog(std::string("Adding audit information to ") + kAuditTable);
  s.WriteLog(kSep);
  if (AorD == -2) {
    const std::string rights = ID02 < 0 ? "S.ACCESSRIGHTS" : FormatWhole(ID02);
    return Execute(writer_sql::AuditPersonTrustees(doc_number, rights, app, date, user));
  }
  if (AorD == -1) {
    const auto rows = Query(writer_sql::TrusteeRights(doc_number, trustee_id));
    if (!rows) return false;
    // A trustee the document does not have: nothing to record.
    if (rows->empty() || rows->front().empty()) return true;
    const auto rights = writer_util::FirstWhole(rows);
    if (!rights) return false;
    return Execute(
        writer_sql::AuditRemoval(doc_number, trustee_id, FormatWhole(*rights), app, date, user));
  }
  return Execute(writer_sql::AuditChange(doc_number, trustee_id, ID02, AorD, app, date, user));
}

}  // namespace stockade
