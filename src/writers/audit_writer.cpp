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
// Records changes to a document's trustees in the audit table. Set_Tarn_Audit is the way in: it
// turns away libraries without the table, builds the stamp the statements share and turns platform
// errors into a false result. WriteAuditRows then settles the trustee and document numbers and
// picks the statement for the action.
constexpr const char* kAuditTable = "TARN_AUDIT_SEC";

// The product name up to its first blank: the application named in the audit rows.
std::string AuditApplication(const std::string& product_name) {
  const std::string trimmed = Trim(product_name);
  // Without a blank, find gives npos and substr keeps the whole name.
  return trimmed.substr(0, trimmed.find(' '));
}

}  // namespace

bool SecurityWriters::Set_Tarn_Audit(AuditItem item, const AuditEntry& entry) {
  Session& s = m_session;
  // This false logs no warning, so the result alone does not tell a skipped audit from a failed
  // one.
  if (!s.Library.AuditSecTablePresent || item != AuditItem::DocumentTrustee) return false;

  bool result = false;
  try {
    s.Process.CurrentAuditTable = kAuditTable;
    writer_sql::AuditStamp stamp{.App = AuditApplication(s.Process.ProductName),
                                 .Date = writer_sql::ServerClock(s.Library.DatabaseEngine)};
    if (!s.Dm.LibObject) {
      throw platform::PlatformError(platform::kErrObjectRequired, "Set_Tarn_Audit",
                                    "Object required");
    }
    stamp.User = ToUpper(s.Dm.LibObject->UserName());

    result = WriteAuditRows(entry, stamp);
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

bool SecurityWriters::WriteAuditRows(const AuditEntry& entry, const writer_sql::AuditStamp& stamp) {
  Session& s = m_session;
  std::int32_t trustee_id = entry.Trustee.Id;
  // A name takes precedence over the id in the entry.
  if (!entry.Trustee.Name.empty()) {
    const TrusteeLookup lookup =
        ResolveTrusteeId(entry.Trustee.Kind, std::string(entry.Trustee.Name));
    if (lookup.Result != TrusteeLookup::Outcome::Found) return false;
    trustee_id = lookup.Id;
  }
  std::int32_t doc_number = entry.Document;
  if (entry.Document < 0) {
    // A negative value is looked up by its positive counterpart, so -4711 asks for 4711; the
    // smallest int32 has none and negating it would overflow.
    if (entry.Document == std::numeric_limits<std::int32_t>::min()) return false;
    doc_number =
        writer_util::FirstWhole(Query(writer_sql::DocNumberOfSid(-entry.Document))).value_or(0);
    if (doc_number == 0) return false;
  }

  s.WriteLog(std::string("Adding audit information to ") + kAuditTable);
  s.WriteLog(kSep);
  if (entry.Action == AuditAction::PersonsRemoved) {
    // Without given rights the statement gets a column reference in place of a number.
    const std::string rights = entry.Rights ? FormatWhole(*entry.Rights) : "S.ACCESSRIGHTS";
    return Execute(writer_sql::AuditPersonTrustees(doc_number, rights, stamp));
  }
  if (entry.Action == AuditAction::Removed) {
    // The rights come from the document as it stands, so call this before the trustee is removed;
    // afterwards nothing is recorded, yet the result is true.
    const auto rows = Query(writer_sql::TrusteeRights(doc_number, trustee_id));
    if (!rows) return false;
    // A trustee the document does not have: nothing to record.
    if (rows->empty() || rows->front().empty()) return true;
    const auto rights = writer_util::FirstWhole(rows);
    if (!rights) return false;
    return Execute(writer_sql::AuditRemoval(doc_number, trustee_id, FormatWhole(*rights), stamp));
  }
  // Missing rights are recorded as 0, and the action's enum value goes into the statement as a
  // number.
  return Execute(writer_sql::AuditChange(doc_number, trustee_id, entry.Rights.value_or(0),
                                         static_cast<std::int32_t>(entry.Action), stamp));
}

}  // namespace stockade
