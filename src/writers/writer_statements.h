#pragma once

// The statements of the security writers, in the neutral form the SQL gateway takes (tables as
// "[OWNER].TABLE", SQL Server dialect). Every text value is quoted with SqlQuote; the few
// statements whose wording differs by engine take the engine code.

#include <cstdint>
#include <string>
#include <string_view>

#include "writers/trustee_id_cache.h"

namespace stockade::writer_sql {

// SYSTEM_ID of a person by USER_ID, or of a group by GROUP_ID.
std::string TrusteeId(TrusteeKind kind, const std::string& name);

// SECURITY rows of one trustee on one document (the document by DOCNUMBER).
std::string RemoveTrustee(std::int32_t doc_number, std::int32_t trustee_id);
// An addition or deny: the trustee's row with the new rights unless it stands already, then the
// trustee's rows with any other rights. In that order the trustee is never without a row, so a
// deny is never lost in between, and repeated writes cannot pile up.
std::string InsertTrusteeIfAbsent(std::int32_t doc_number, std::int32_t trustee_id,
                                  std::int32_t rights);
std::string DeleteOtherTrusteeRights(std::int32_t doc_number, std::int32_t trustee_id,
                                     std::int32_t rights);
// A row of a trustee that has none on the document.
std::string InsertTrustee(std::int32_t doc_number, std::int32_t trustee_id, std::int32_t rights);

// LOOKUP_SECURITY of one validation-table item. The table name must be a safe identifier.
std::string CountLookupItem(const std::string& table_name, std::int32_t item);
std::string DeleteLookupEntry(const std::string& table_link, std::int32_t item,
                              std::int32_t trustee_id);
std::string InsertLookupEntry(const std::string& table_link, std::int32_t trustee_id,
                              std::int32_t item, std::int32_t access_val);

// PROFILE.DEFAULT_RIGHTS and, where the library registers SECURITY_LINK, the link columns; the
// security reason is linked only when the library has SEC_REASON.
std::string SetDefaultRights(std::int32_t doc_number, bool on, bool security_link,
                             bool sec_reason_table);
std::string CountDocumentSecurity(std::int32_t doc_number);
std::string InsertPublicRowByDocNumber(std::int32_t doc_number);
// The running user's full-rights row on the document (by DOCNUMBER), deleted where another row
// of the document stays, or where the document is public (DEFAULT_RIGHTS 0) and so is open to
// everyone with or without it. Never the last row of a private document: a document without any
// row is opened to everyone by a security repair.
std::string TakeBackClosingRow(std::int32_t doc_number, const std::string& user_name);

// The securing's closing row: the running user's full-rights row that keeps a walled document
// closed while its trustees are rewritten, the document by PROFILE.SYSTEM_ID unless named by
// DOCNUMBER. `user_name` is the running user's USER_ID.
// The running user's SYSTEM_ID as a subquery, "(SELECT ...)".
std::string RunningUserIdSubquery(const std::string& user_name);
// The document's rows, the running user's among them, and the running user's rights (NULL when
// the user has no row), in that order.
std::string ClosingRowCounts(std::int32_t sid, const std::string& user_name);
std::string InsertClosingRow(std::int32_t doc_number, const std::string& user_name);
std::string RaiseClosingRow(std::int32_t sid, const std::string& user_name);
// Every row of the document but the running user's.
std::string DeleteAllButClosingRow(std::int32_t sid, const std::string& user_name);
// The take-back once the trustees are written: the running user's row lowered to the rights the
// walls give them, or deleted where another row of the document stays.
std::string LowerClosingRow(std::int32_t sid, const std::string& user_name, std::int32_t rights);
std::string DeleteClosingRowBesideOthers(std::int32_t sid, const std::string& user_name);

// Whole-document rewrites, the document by PROFILE.SYSTEM_ID.
std::string DeleteDocumentSecurity(std::int32_t sid);
std::string InsertPublicRow(std::int32_t sid);
// The same public row as the securing's own writes spell it.
std::string InsertPublicRowValues(std::int32_t sid);
// The public row unless it stands already; then every other row of the document.
std::string InsertPublicRowIfAbsent(std::int32_t sid);
std::string DeleteAllButPublicRow(std::int32_t sid);
// The document's explicit denies.
std::string DeleteDenies(std::int32_t sid);
// Every row of the document but those of the trustees `kept_ids` names (SYSTEM_IDs separated by
// ", ").
std::string DeleteAllButTrustees(std::int32_t sid, const std::string& kept_ids);
// Clearance securing, the document by DOCNUMBER: a cleared trustee's row unless it stands
// already; then every row that `cleared` (a condition on PERSONORGROUP and ACCESSRIGHTS) does not
// keep.
std::string InsertClearedTrustee(std::int32_t doc_number, std::int32_t trustee_id,
                                 std::int32_t rights);
std::string DeleteAllButCleared(std::int32_t doc_number, const std::string& cleared);
std::string ClearDefaultRightsBySid(std::int32_t sid, bool security_link);
// The supervisors' row (group 1 with its UNIV_ACCESS) unless it stands already; then every other
// row of the document.
std::string InsertSupervisorsRow(std::int32_t sid);
std::string DeleteAllButSupervisorsRow(std::int32_t sid);
std::string SupervisorsRights(std::int32_t sid);

// A copy of the document's SECURITY rows into TARN_SECURITY; a before copy negates the rights.
std::string SecuritySnapshot(std::int32_t sid, bool before);

// TARN_AUDIT_SEC. `date` is the server's clock function, `user` the upper-cased DM user name.
std::string DocNumberOfSid(std::int32_t sid);
// What every audit row records of the change's origin: the application, the server's clock (an
// expression) and the running user's USER_ID.
struct AuditStamp {
  std::string App;
  std::string Date;
  std::string User;
};
std::string AuditPersonTrustees(std::int32_t doc_number, const std::string& rights_expression,
                                const AuditStamp& stamp);
std::string TrusteeRights(std::int32_t doc_number, std::int32_t trustee_id);
std::string AuditRemoval(std::int32_t doc_number, std::int32_t trustee_id,
                         const std::string& rights, const AuditStamp& stamp);
std::string AuditChange(std::int32_t doc_number, std::int32_t trustee_id, std::int32_t rights,
                        std::int32_t audit_type, const AuditStamp& stamp);
// The server's current time as the engine names it.
std::string ServerClock(std::int32_t engine);

// ACTIVITYLOG. `user_id` is the running user's PEOPLE.SYSTEM_ID.
std::string RunningUserId(const std::string& user_name);
std::string ActivityDescriptionLength();
std::string DeleteTodaysActivity(std::int32_t engine, std::int32_t code, std::int32_t doc_number,
                                 std::int32_t user_id);
// One ACTIVITYLOG row: its key, document, type (code) and text, by the running user.
struct ActivityRow {
  std::int32_t Key;
  std::int32_t DocNumber;
  std::string_view Description;
  std::int32_t Code;
  std::int32_t UserId;  // PEOPLE.SYSTEM_ID
};
std::string InsertActivity(std::int32_t engine, const ActivityRow& row);

// The document's active and nearline components with their versions, and the marking of a
// version whose file is missing or empty.
std::string ActiveComponents(std::int32_t doc_number);
std::string MarkVersionUnavailable(std::int32_t doc_number, std::int64_t version,
                                   const std::string& subversion);

}  // namespace stockade::writer_sql
