/*
 * Builds the SQL text for a document's security rows, default rights, audit trail, activity log
 * and versions; nothing is run here, so the order of statements is up to the caller. Tables are
 * written under [OWNER]. Documents are named in two ways: doc_number is PROFILE.DOCNUMBER, while
 * sid is PROFILE.SYSTEM_ID, the value held in SECURITY.THING. Both are plain int32, so a mix-up
 * compiles and addresses another document. Many conditions depend on SQL's treatment of NULL,
 * where a comparison is neither true nor false and the row is left alone.
 */
#include "writers/writer_statements.h"

#include "session/session_state.h"
#include "session/text_util.h"

namespace stockade::writer_sql {

namespace {

// Turns a document number into the id SECURITY.THING holds. For an unknown document the subquery
// is NULL, so THING = NULL matches nothing and the deletes built on it do nothing.
std::string DocumentSid(std::int32_t doc_number) {
  return "(SELECT SYSTEM_ID FROM [OWNER].PROFILE WHERE DOCNUMBER = " + FormatWhole(doc_number) +
         ")";
}

// The order must match the SELECT lists in AuditPersonTrustees, AuditRemoval and AuditChange,
// which fill these columns by position. The trailing space separates the list from the SELECT that
// follows.
const char* const kAuditColumns =
    "(ITEM_TABLE, ITEM_TYPE, ITEM_ID, ITEM_LIBRARY, PERSONORGROUP, ACCESSRIGHTS, USER_SYSTEM_ID, "
    "USER_APPLICATION, AUDIT_DATE, AUDIT_STATUS, AUDIT_TYPE) ";

}  // namespace

// The name is compared as given, without the upper-casing RunningUserId applies. The text has no
// outer parentheses, so it is a whole query and needs them when used as a subquery.
std::string TrusteeId(TrusteeKind kind, const std::string& name) {
  return kind == TrusteeKind::Person
             ? "SELECT SYSTEM_ID FROM [OWNER].PEOPLE WHERE USER_ID = " + SqlLiteral(name)
             : "SELECT SYSTEM_ID FROM [OWNER].GROUPS WHERE GROUP_ID = " + SqlLiteral(name);
}

std::string RemoveTrustee(std::int32_t doc_number, std::int32_t trustee_id) {
  return "DELETE FROM [OWNER].SECURITY WHERE PERSONORGROUP = " + FormatWhole(trustee_id) +
         " AND THING = " + DocumentSid(doc_number);
}

// Selecting from PROFILE instead of using VALUES means an unknown document inserts no row, rather
// than one with a NULL THING. Existing rows are not checked, so a second run adds a duplicate.
std::string InsertTrustee(std::int32_t doc_number, std::int32_t trustee_id, std::int32_t rights) {
  return "INSERT INTO [OWNER].SECURITY (THING, PERSONORGROUP, ACCESSRIGHTS) SELECT SYSTEM_ID, " +
         FormatWhole(trustee_id) + ", " + FormatWhole(rights) +
         " FROM [OWNER].PROFILE WHERE DOCNUMBER = " + FormatWhole(doc_number);
}

// The check covers the rights too. A trustee holding 63 who is given 255 ends up with two rows;
// DeleteOtherTrusteeRights with 255 then removes the 63. In that order the trustee is not left
// without a row in between.
std::string InsertTrusteeIfAbsent(std::int32_t doc_number, std::int32_t trustee_id,
                                  std::int32_t rights) {
  const std::string id = FormatWhole(trustee_id);
  const std::string value = FormatWhole(rights);
  return "INSERT INTO [OWNER].SECURITY (THING, PERSONORGROUP, ACCESSRIGHTS) SELECT SYSTEM_ID, " +
         id + ", " + value + " FROM [OWNER].PROFILE WHERE DOCNUMBER = " + FormatWhole(doc_number) +
         " AND NOT EXISTS (SELECT PERSONORGROUP FROM [OWNER].SECURITY WHERE THING = " +
         DocumentSid(doc_number) + " AND PERSONORGROUP = " + id + " AND ACCESSRIGHTS = " + value +
         ")";
}

// The IS NULL test is needed because NULL <> 255 is not true, and a row without rights would
// otherwise survive.
std::string DeleteOtherTrusteeRights(std::int32_t doc_number, std::int32_t trustee_id,
                                     std::int32_t rights) {
  return "DELETE FROM [OWNER].SECURITY WHERE THING = " + DocumentSid(doc_number) +
         " AND PERSONORGROUP = " + FormatWhole(trustee_id) + " AND (ACCESSRIGHTS <> " +
         FormatWhole(rights) + " OR ACCESSRIGHTS IS NULL)";
}

// table_name is an identifier and goes in unquoted, so it must be a plain table name whose table
// has a SYSTEM_ID column.
std::string CountLookupItem(const std::string& table_name, std::int32_t item) {
  return "SELECT COUNT(*) FROM [OWNER]." + table_name + " WHERE SYSTEM_ID = " + FormatWhole(item);
}

// table_link goes in as SQL text, so it may be a number or a subquery in parentheses. Here item
// comes before trustee_id, but InsertLookupEntry takes them the other way round; swapped arguments
// still compile.
std::string DeleteLookupEntry(const std::string& table_link, std::int32_t item,
                              std::int32_t trustee_id) {
  return "DELETE FROM [OWNER].LOOKUP_SECURITY WHERE TBL_LINK = " + table_link +
         " AND LOOKUP_ID = " + FormatWhole(item) + " AND PEOPLE_LINK = " + FormatWhole(trustee_id);
}

// There is no check for an existing entry, so replacing one means running DeleteLookupEntry first.
std::string InsertLookupEntry(const std::string& table_link, std::int32_t trustee_id,
                              std::int32_t item, std::int32_t access_val) {
  return "INSERT INTO [OWNER].LOOKUP_SECURITY(TBL_LINK, PEOPLE_LINK, LOOKUP_ID, ACCESS_VAL) "
         "VALUES(" +
         table_link + ", " + FormatWhole(trustee_id) + ", " + FormatWhole(item) + ", " +
         FormatWhole(access_val) + ")";
}

std::string SetDefaultRights(std::int32_t doc_number, bool on, bool security_link,
                             bool sec_reason_table) {
  std::string sql = on ? "UPDATE [OWNER].PROFILE SET DEFAULT_RIGHTS = 1"
                       : "UPDATE [OWNER].PROFILE SET DEFAULT_RIGHTS = 0";
  // Off clears both links. On points SECURITY_LINK at the document's own SYSTEM_ID and sets the
  // reason only if its table is there; otherwise SEC_REASON_LINK keeps its old value. If no
  // description matches, MIN yields NULL and the link becomes NULL. Without security_link neither
  // column is named in the statement.
  if (security_link) {
    if (!on) {
      sql += ", SECURITY_LINK = 0, SEC_REASON_LINK = 0";
    } else {
      sql += ", SECURITY_LINK = SYSTEM_ID";
      // MIN: a library may hold more than one reason of that description.
      if (sec_reason_table) {
        sql +=
            ", SEC_REASON_LINK = (SELECT MIN(SYSTEM_ID) FROM [OWNER].SEC_REASON WHERE "
            "DESCRIPTION LIKE 'Stockade')";
      }
    }
  }
  return sql + " WHERE DOCNUMBER = " + FormatWhole(doc_number);
}

// The count is 0 for an unknown document as well as for one without rows.
std::string CountDocumentSecurity(std::int32_t doc_number) {
  return "SELECT COUNT(*) FROM [OWNER].SECURITY WHERE THING = " + DocumentSid(doc_number);
}

std::string InsertPublicRowByDocNumber(std::int32_t doc_number) {
  return "INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT 0, 255, "
         "SYSTEM_ID FROM [OWNER].PROFILE WHERE DOCNUMBER = " +
         FormatWhole(doc_number);
}

// Removes the running user's row at 255 if someone else also has a row on the document or
// DEFAULT_RIGHTS is 0. If it is the sole row and DEFAULT_RIGHTS is 1, it stays. A row of the user
// with other rights is not touched.
std::string TakeBackClosingRow(std::int32_t doc_number, const std::string& user_name) {
  const std::string document = DocumentSid(doc_number);
  const std::string me = RunningUserIdSubquery(user_name);
  return "DELETE FROM [OWNER].SECURITY WHERE PERSONORGROUP = " + me + " AND THING = " + document +
         " AND ACCESSRIGHTS = 255 AND (EXISTS (SELECT THING FROM [OWNER].SECURITY WHERE THING = " +
         document + " AND PERSONORGROUP <> " + me +
         ") OR EXISTS (SELECT DOCNUMBER FROM [OWNER].PROFILE WHERE DOCNUMBER = " +
         FormatWhole(doc_number) + " AND DEFAULT_RIGHTS = 0))";
}

std::string RunningUserIdSubquery(const std::string& user_name) {
  return "(" + RunningUserId(user_name) + ")";
}

// With rows (0, 255) and (42, 63) and a user id of 42, the result is 2, 1, 63. With no rows the
// count is 0, but the sum and maximum are NULL, so the reader must accept NULL there.
std::string ClosingRowCounts(std::int32_t sid, const std::string& user_name) {
  const std::string me = RunningUserIdSubquery(user_name);
  return "SELECT COUNT(*), SUM(CASE WHEN PERSONORGROUP = " + me +
         " THEN 1 ELSE 0 END), MAX(CASE WHEN PERSONORGROUP = " + me +
         " THEN ACCESSRIGHTS END) FROM [OWNER].SECURITY WHERE THING = " + FormatWhole(sid);
}

// The join pairs one PROFILE row with one PEOPLE row; if either is missing, nothing is inserted
// and no error is raised.
std::string InsertClosingRow(std::int32_t doc_number, const std::string& user_name) {
  return "INSERT INTO [OWNER].SECURITY(PERSONORGROUP, ACCESSRIGHTS, THING) SELECT PE.SYSTEM_ID, "
         "255, PR.SYSTEM_ID FROM [OWNER].PROFILE PR, [OWNER].PEOPLE PE WHERE PR.DOCNUMBER = " +
         FormatWhole(doc_number) + " AND PE.USER_ID = " + SqlLiteral(user_name);
}

// Overwrites whatever rights the user had. A caller that wants to restore them with
// LowerClosingRow must read them first, for instance from the third column of ClosingRowCounts.
std::string RaiseClosingRow(std::int32_t sid, const std::string& user_name) {
  return "UPDATE [OWNER].SECURITY SET ACCESSRIGHTS = 255 WHERE PERSONORGROUP = " +
         RunningUserIdSubquery(user_name) + " AND THING = " + FormatWhole(sid);
}

// The user's own row should be in place first. If the user is not in PEOPLE the subquery is empty,
// NOT IN is then true for each row, and the document loses them all.
std::string DeleteAllButClosingRow(std::int32_t sid, const std::string& user_name) {
  return "DELETE FROM [OWNER].SECURITY WHERE THING = " + FormatWhole(sid) +
         " AND PERSONORGROUP NOT IN " + RunningUserIdSubquery(user_name);
}

std::string LowerClosingRow(std::int32_t sid, const std::string& user_name, std::int32_t rights) {
  return "UPDATE [OWNER].SECURITY SET ACCESSRIGHTS = " + FormatWhole(rights) +
         " WHERE PERSONORGROUP = " + RunningUserIdSubquery(user_name) +
         " AND THING = " + FormatWhole(sid);
}

// The EXISTS test keeps the user's row when no other trustee has one, so this does not empty the
// document. Unlike TakeBackClosingRow, it ignores both the rights on the row and DEFAULT_RIGHTS.
std::string DeleteClosingRowBesideOthers(std::int32_t sid, const std::string& user_name) {
  const std::string me = RunningUserIdSubquery(user_name);
  const std::string thing = FormatWhole(sid);
  return "DELETE FROM [OWNER].SECURITY WHERE PERSONORGROUP = " + me + " AND THING = " + thing +
         " AND EXISTS (SELECT THING FROM [OWNER].SECURITY WHERE THING = " + thing +
         " AND PERSONORGROUP <> " + me + ")";
}

std::string DeleteDocumentSecurity(std::int32_t sid) {
  return "DELETE FROM [OWNER].SECURITY WHERE THING = " + FormatWhole(sid);
}

// Uses sid directly without consulting PROFILE or looking for an existing row, so a repeated run
// adds a second one.
std::string InsertPublicRow(std::int32_t sid) {
  return "INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES (0, 255, " +
         FormatWhole(sid) + ")";
}

std::string InsertPublicRowValues(std::int32_t sid) {
  return "INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES(0, 255, " +
         FormatWhole(sid) + ")";
}

// PROFILE supplies the single row that the NOT EXISTS condition can filter, so a repeated run adds
// nothing. A row for 0 with other rights does not count as present; DeleteAllButPublicRow removes
// it afterwards.
std::string InsertPublicRowIfAbsent(std::int32_t sid) {
  const std::string thing = FormatWhole(sid);
  return "INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT 0, 255, "
         "SYSTEM_ID FROM [OWNER].PROFILE WHERE SYSTEM_ID = " +
         thing + " AND NOT EXISTS (SELECT THING FROM [OWNER].SECURITY WHERE THING = " + thing +
         " AND PERSONORGROUP = 0 AND ACCESSRIGHTS = 255)";
}

std::string DeleteAllButPublicRow(std::int32_t sid) {
  return "DELETE FROM [OWNER].SECURITY WHERE THING = " + FormatWhole(sid) +
         " AND (PERSONORGROUP <> 0 OR ACCESSRIGHTS <> 255 OR ACCESSRIGHTS IS NULL)";
}

// Matches this exact value; a row with any other rights stays.
std::string DeleteDenies(std::int32_t sid) {
  return "DELETE FROM [OWNER].SECURITY WHERE THING = " + FormatWhole(sid) +
         " AND ACCESSRIGHTS = 16711680";
}

// kept_ids is the inside of an IN list, such as 12, 40. It must not be empty, since NOT IN () is
// not valid SQL, and a NULL in it would stop the statement from deleting anything.
std::string DeleteAllButTrustees(std::int32_t sid, const std::string& kept_ids) {
  return "DELETE FROM [OWNER].SECURITY WHERE THING = " + FormatWhole(sid) +
         " AND PERSONORGROUP NOT IN (" + kept_ids + ")";
}

// Run this for the trustees to keep before DeleteAllButCleared, which then has their rows to
// spare. As in InsertTrusteeIfAbsent, the same trustee with other rights does not block the
// insert.
std::string InsertClearedTrustee(std::int32_t doc_number, std::int32_t trustee_id,
                                 std::int32_t rights) {
  const std::string id = FormatWhole(trustee_id);
  const std::string value = FormatWhole(rights);
  return "INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT " + id + ", " +
         value + ", SYSTEM_ID FROM [OWNER].PROFILE WHERE DOCNUMBER = " + FormatWhole(doc_number) +
         " AND NOT EXISTS (SELECT THING FROM [OWNER].SECURITY WHERE THING = " +
         DocumentSid(doc_number) + " AND PERSONORGROUP = " + id + " AND ACCESSRIGHTS = " + value +
         ")";
}

// cleared is a non-empty SQL condition describing the rows to keep. A row for which it evaluates
// to unknown, for example through a NULL column, is kept too, because NOT unknown is still
// unknown.
std::string DeleteAllButCleared(std::int32_t doc_number, const std::string& cleared) {
  return "DELETE FROM [OWNER].SECURITY WHERE THING = " + DocumentSid(doc_number) + " AND NOT (" +
         cleared + ")";
}

std::string ClearDefaultRightsBySid(std::int32_t sid, bool security_link) {
  std::string sql = "UPDATE [OWNER].PROFILE SET DEFAULT_RIGHTS = 0";
  if (security_link) sql += ", SECURITY_LINK = 0, SEC_REASON_LINK = 0";
  return sql + " WHERE SYSTEM_ID = " + FormatWhole(sid);
}

// Takes the rights from UNIV_ACCESS of group 1 when the statement runs; without that group nothing
// is inserted. Run before DeleteAllButSupervisorsRow, it gives that delete a row to keep.
std::string InsertSupervisorsRow(std::int32_t sid) {
  const std::string thing = FormatWhole(sid);
  return "INSERT INTO [OWNER].SECURITY (THING, ACCESSRIGHTS, PERSONORGROUP) SELECT " + thing +
         ", G.UNIV_ACCESS, G.SYSTEM_ID FROM [OWNER].GROUPS G WHERE G.SYSTEM_ID = 1 AND NOT EXISTS "
         "(SELECT S.THING FROM [OWNER].SECURITY S WHERE S.THING = " +
         thing + " AND S.PERSONORGROUP = 1 AND S.ACCESSRIGHTS = G.UNIV_ACCESS)";
}

std::string DeleteAllButSupervisorsRow(std::int32_t sid) {
  // Without group 1 the comparison is unknown: the group's own rows are never deleted then.
  return "DELETE FROM [OWNER].SECURITY WHERE THING = " + FormatWhole(sid) +
         " AND (PERSONORGROUP <> 1 OR ACCESSRIGHTS <> (SELECT UNIV_ACCESS FROM [OWNER].GROUPS "
         "WHERE SYSTEM_ID = 1))";
}

std::string SupervisorsRights(std::int32_t sid) {
  return "SELECT ACCESSRIGHTS FROM [OWNER].SECURITY WHERE THING = " + FormatWhole(sid) +
         " AND PERSONORGROUP = 1";
}

// Copies the rows as they stand when it runs, so the before snapshot must precede the change. The
// sign tells the two apart: 255 is stored as -255 before and 255 after. Rights of 0 look the same
// in both.
std::string SecuritySnapshot(std::int32_t sid, bool before) {
  return std::string(
             "INSERT INTO [OWNER].TARN_SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING,  "
             "SOURCE_TIMESTAMP, SOURCE_APP) SELECT PERSONORGROUP, ") +
         (before ? "ACCESSRIGHTS * -1" : "ACCESSRIGHTS") +
         ", THING, GETUTCDATE(), 'STOCKADE' FROM [OWNER].SECURITY WHERE THING = " +
         FormatWhole(sid);
}

std::string DocNumberOfSid(std::int32_t sid) {
  return "SELECT DOCNUMBER FROM [OWNER].PROFILE WHERE SYSTEM_ID = " + FormatWhole(sid);
}

// Writes one audit row for each SECURITY row whose trustee is in PEOPLE, so it must run while
// those rows exist. P is the acting user, not the trustee. rights_expression is SQL text and can
// refer to S.ACCESSRIGHTS. stamp.User is compared with an upper-cased USER_ID and so should be
// upper case already; stamp.Date is an unquoted expression, such as the one ServerClock returns.
std::string AuditPersonTrustees(std::int32_t doc_number, const std::string& rights_expression,
                                const AuditStamp& stamp) {
  const std::string dn = FormatWhole(doc_number);
  return "INSERT INTO [OWNER].TARN_AUDIT_SEC " + std::string(kAuditColumns) +
         "SELECT 'PROFILE', NULL, " + dn + ", 0, S.PERSONORGROUP, " + rights_expression +
         ", P.SYSTEM_ID, " + SqlLiteral(stamp.App) + ", " + stamp.Date +
         ", 0, -1 FROM [OWNER].PEOPLE P, [OWNER].SECURITY S WHERE (S.THING IN (SELECT SYSTEM_ID "
         "FROM [OWNER].PROFILE WHERE DOCNUMBER = " +
         dn +
         " AND S.PERSONORGROUP IN (SELECT SYSTEM_ID FROM [OWNER].PEOPLE))) AND UPPER(P.USER_ID) "
         "= " +
         SqlLiteral(stamp.User);
}

// Has to be read before RemoveTrustee or an update if the old rights are to be audited. It can
// return several rows, since one trustee may have rows with different rights.
std::string TrusteeRights(std::int32_t doc_number, std::int32_t trustee_id) {
  return "SELECT ACCESSRIGHTS FROM [OWNER].SECURITY WHERE THING = " + DocumentSid(doc_number) +
         " AND PERSONORGROUP = " + FormatWhole(trustee_id);
}

// Names the trustee by id instead of joining SECURITY, so it can still run after the row is gone.
// rights is SQL text. If stamp.User is not found in PEOPLE, no audit row is written and no error
// is raised.
std::string AuditRemoval(std::int32_t doc_number, std::int32_t trustee_id,
                         const std::string& rights, const AuditStamp& stamp) {
  return "INSERT INTO [OWNER].TARN_AUDIT_SEC " + std::string(kAuditColumns) +
         "SELECT 'PROFILE', NULL, " + FormatWhole(doc_number) + ", 0, " + FormatWhole(trustee_id) +
         ", " + rights + ", P.SYSTEM_ID, " + SqlLiteral(stamp.App) + ", " + stamp.Date +
         ", 0, -1 FROM [OWNER].PEOPLE P WHERE UPPER(P.USER_ID) = " + SqlLiteral(stamp.User);
}

// Differs from AuditRemoval in taking numeric rights and letting the caller choose AUDIT_TYPE,
// which is fixed at -1 there.
std::string AuditChange(std::int32_t doc_number, std::int32_t trustee_id, std::int32_t rights,
                        std::int32_t audit_type, const AuditStamp& stamp) {
  return "INSERT INTO [OWNER].TARN_AUDIT_SEC " + std::string(kAuditColumns) +
         "SELECT 'PROFILE', NULL, " + FormatWhole(doc_number) + ", 0, " + FormatWhole(trustee_id) +
         ", " + FormatWhole(rights) + ", SYSTEM_ID, " + SqlLiteral(stamp.App) + ", " + stamp.Date +
         ", 0, " + FormatWhole(audit_type) +
         " FROM [OWNER].PEOPLE WHERE UPPER(USER_ID) = " + SqlLiteral(stamp.User);
}

std::string ServerClock(std::int32_t engine) {
  return IsOracleEngine(engine) ? "SYSDATE" : "GETUTCDATE()";
}

// Upper-cases both sides, so the user is found whatever the case of the login name.
// RunningUserIdSubquery adds the parentheses needed inside a condition.
std::string RunningUserId(const std::string& user_name) {
  return "SELECT SYSTEM_ID FROM [OWNER].PEOPLE WHERE UPPER(USER_ID) = " +
         SqlLiteral(ToUpper(user_name));
}

// InsertActivity does not shorten its description, so the caller can use this length to cut the
// text to what the column holds.
std::string ActivityDescriptionLength() {
  return "SELECT COL_LENGTH FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'ACTIVITYLOG' AND COLNAME = "
         "'ACTIVITY_DESC'";
}

// Run before InsertActivity, this leaves one entry per code, document and user for the day; run
// after, it would delete the new entry.
std::string DeleteTodaysActivity(std::int32_t engine, std::int32_t code, std::int32_t doc_number,
                                 std::int32_t user_id) {
  const std::string start =
      "DELETE FROM [OWNER].ACTIVITYLOG WHERE ACTIVITY_TYPE = " + FormatWhole(code) +
      " AND DOCNUMBER = " + FormatWhole(doc_number) + " AND TYPIST = " + FormatWhole(user_id);
  // Both forms compare calendar days, not 24 hours: an entry from 23:59 no longer matches at
  // 00:01. Each uses the same clock as ServerClock, so the day is the UTC day except on Oracle,
  // where it is the database host's.
  return IsOracleEngine(engine) ? start + " AND TRUNC(START_DATE) = TRUNC(SYSDATE)"
                                : start + " AND DATEDIFF(DAY, START_DATE, GETUTCDATE()) = 0";
}

// The user is stored as both AUTHOR and TYPIST; DeleteTodaysActivity finds the entry by TYPIST.
// row.Key becomes the SYSTEM_ID, so it must be obtained beforehand.
std::string InsertActivity(std::int32_t engine, const ActivityRow& row) {
  const std::string user = FormatWhole(row.UserId);
  return "INSERT INTO [OWNER].ACTIVITYLOG (SYSTEM_ID, DOCNUMBER, ACTIVITY_DESC, ACTIVITY_TYPE, "
         "REF_DOCUMENT, REF_LIBRARY, AUTHOR, TYPIST, START_DATE, PAGES, KEYSTROKES) VALUES (" +
         FormatWhole(row.Key) + ", " + FormatWhole(row.DocNumber) + ", " +
         SqlLiteral(row.Description) + ", " + FormatWhole(row.Code) + ", 0, 0, " + user + ", " +
         user + ", " + ServerClock(engine) + ", 0, 0)";
}

// Two result columns are called PATH: the second is the profile's and the third the component's,
// so read them by position. With DISTINCT, the ORDER BY columns must also be in the SELECT list.
std::string ActiveComponents(std::int32_t doc_number) {
  return "SELECT DISTINCT B.DOCSERVER_LOC, B.PATH, A.PATH, B.DOCSERVER_OS, C.STATUS, C.VERSION, "
         "C.SUBVERSION FROM [OWNER].COMPONENTS A, [OWNER].PROFILE B, [OWNER].VERSIONS C WHERE "
         "(A.VERSION_ID = C.VERSION_ID AND C.DOCNUMBER = B.DOCNUMBER) AND C.STATUS IN (0, 17) AND "
         "A.DOCNUMBER = " +
         FormatWhole(doc_number) + " ORDER BY B.DOCSERVER_LOC, A.PATH, B.PATH";
}

// VERSION alone may match several subversions, so both are compared to leave the others' status
// unchanged.
std::string MarkVersionUnavailable(std::int32_t doc_number, std::int64_t version,
                                   const std::string& subversion) {
  return "UPDATE [OWNER].VERSIONS SET STATUS = 4 WHERE DOCNUMBER = " + FormatWhole(doc_number) +
         " AND VERSION = " + FormatWhole(version) + " AND SUBVERSION = " + SqlLiteral(subversion);
}

}  // namespace stockade::writer_sql
