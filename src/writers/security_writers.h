#pragma once

// The document-level security writers: where a document's trustees, default rights, history,
// audit and activity rows are actually written. The securing engine calls them with the
// document's library current.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "session/results_list_model.h"
#include "session/sql_gateway.h"
#include "writers/trustee_id_cache.h"

namespace stockade {

class Session;
namespace writer_sql {
struct AuditStamp;
}

// Access rights as the DM stores them on a SECURITY row.
using AccessRights = std::int32_t;

// Access-rights values the writers give a meaning.
inline constexpr AccessRights kRightsFull = 255;
inline constexpr AccessRights kRightsDeny = 16711680;  // explicit deny under enhanced ACLs

// Whether a trustee is given rights (or denied) or taken off the document.
enum class TrusteeChange { Post, Remove };
// Where a trustee change is written: the SECURITY rows directly, or the trustee list of the open
// profile, which is saved at once.
enum class WriteBy { Profile, Sql };

// The mode the profile is opened and saved in: errors shown (Display Errors ticked) or quiet.
enum class ProfileMode : std::int32_t { ShowErrors = 2, Quiet = 3 };
// The mode value the profile's Open (plus its flags) and Save take.
constexpr std::int32_t ProfileModeValue(ProfileMode mode) {
  return static_cast<std::int32_t>(mode);
}

// The trustee of one write on one document.
struct TrusteeRef {
  std::int32_t DocNumber;
  std::string POG;  // the trustee's USER_ID or GROUP_ID
  TrusteeKind Kind;
  // The SYSTEM_ID the caller found the trustee by: the rows are written for it without looking
  // the name up again. 0: the name is looked up.
  std::int32_t Sid = 0;
  // The mode a write through the profile saves it in: the mode the document's profile was opened
  // in. A write by SQL does not use it.
  ProfileMode Mode = ProfileMode::Quiet;
};

// A wall item as its lookup table names it: the table and the item's SYSTEM_ID as text.
struct LookupItem {
  std::string Table;
  std::string Item;
};

// The wall item a trustee comes from: its LOOKUP_SECURITY row mirrors a change saved through
// the profile.
struct WallItem {
  std::string Table;
  std::int32_t Item;
};

// The secured mark Set_Default_Rights writes, and what it does with a document an unsecured mark
// leaves without any trustee.
enum class SecuredMark { Unsecured, Secured };
enum class EmptyDocument { Leave, MakePublic };

// Whether a deleted document HideDeleted hides is behind a wall (only the log text differs).
enum class DeletedDocument { Walled, NotWalled };
// What HideDeleted made of the document: hidden; refused by the server, the document keeping its
// rows (and perhaps the supervisors' row beside them) and its mark; or left as it was, its rows
// not touched, because the library has no group 1 or the Sid is 0 or less.
enum class HideOutcome { Hidden, Refused, Unwritable };

// The copy of a document's SECURITY rows Set_Tarn_Security makes: before a rewrite (rights
// negated) or after it.
enum class SecuritySnapshot { Before, After };

// Audit rows: the kind of item audited (only a document's trustee is), and the change recorded.
enum class AuditItem : std::int32_t { DocumentTrustee = 2 };
enum class AuditAction : std::int32_t {
  Added = 1,            // one trustee added (or denied)
  Removed = -1,         // one trustee removed: the rights it holds are recorded
  PersonsRemoved = -2,  // every person trustee the document has now, recorded as removed
};

// The trustee of an audit row: by SYSTEM_ID, or by USER_ID or GROUP_ID (Name not empty), then
// looked up as a person or group. Not used for PersonsRemoved.
struct AuditTrustee {
  std::int32_t Id = 0;
  std::string_view Name;
  TrusteeKind Kind = TrusteeKind::Group;
};

// One call's audit rows.
struct AuditEntry {
  AuditAction Action;
  AuditTrustee Trustee;
  // Added: the rights recorded. PersonsRemoved: the rights recorded for every person, or nothing
  // for each person's current rights. Removed: not used.
  std::optional<AccessRights> Rights;
  // The document's DOCNUMBER, or minus its PROFILE.SYSTEM_ID.
  std::int32_t Document;
};

// What the queue driver gives the securing of each queue row, and the engine hands on to each
// of the document's writes that takes it.
struct DocumentWrites {
  ProfileMode Mode = ProfileMode::Quiet;
  // The results-list row of the queue row being processed; 0 when there is none.
  ResultRowHandle ResultRow = 0;
};

// What WriteClosingRow found and did.
struct ClosingRow {
  enum class Outcome {
    Stands,        // the running user holds full rights on the document
    RightsUnread,  // the running user's rights could not be read: nothing was written
    Refused,       // the server refused the row's INSERT or UPDATE
  };
  Outcome Result = Outcome::Stands;
  // The row was added, or its rights raised to 255: this securing wrote it.
  bool Written = false;
  // No trustee but the running user has a row on the document.
  bool Alone = false;
};

// The activity entry of a document secured through its walls.
inline constexpr std::int32_t kSecuredActivityType = 23;
inline constexpr const char* kSecuredActivityDescription = "Secured by Stockade";

// Split over several files: the trustee writes (PostPOG, AnnounceReplacement,
// AddTrusteeWithoutRows, Lookup_Security and their private steps) and Execute and Query are in
// security_writers.cpp; Set_Default_Rights, Unsecure, HideDeleted and Set_Tarn_Security in
// document_states.cpp; Set_Tarn_Audit and WriteAuditRows in audit_writer.cpp; AddActLog,
// WriteActivity, NoteActivityCleared and RunningUserId in activity_log.cpp; ComponentCheck in
// component_check.cpp; the closing row's writes (WriteClosingRow to TakeBackClosingRow) in
// document_closing.cpp; the securing's whole-document rewrites (AddPublicRow to
// RemoveAllButCleared) in document_rewrites.cpp.
//
// One object per session, created by the composition root and kept for the life of the process:
// it holds the trustee-id cache, which spans every library and every run.
class SecurityWriters {
 public:
  explicit SecurityWriters(Session& session) : m_session(session) {}
  SecurityWriters(const SecurityWriters&) = delete;
  SecurityWriters& operator=(const SecurityWriters&) = delete;

  // Adds a trustee (TrusteeChange::Post) with `rights`, removes it (TrusteeChange::Remove: the
  // rights are not used) or, where the library uses enhanced ACLs, denies it (rights 0 or
  // kRightsDeny). By SQL the SECURITY rows are written directly; by profile the change goes into
  // the trustee list of Session::Dm.CurrentProfile, which is saved at once (in the trustee's
  // Mode) and, once saved,
  // mirrored onto LOOKUP_SECURITY for the wall item, when there is one.
  // False when the arguments are refused, the trustee's id could not be read, a SECURITY
  // statement was rejected, or the profile was not changed and saved; a trustee the library does
  // not know is only warned about (true), unless the write denies it (false: a deny that cannot
  // be written must fail the document).
  bool PostPOG(const TrusteeRef& trustee, TrusteeChange change, AccessRights rights, WriteBy by,
               const std::optional<WallItem>& wall = std::nullopt);

  // The removal of a trustee that an addition of the same trustee follows, logged and audited
  // as PostPOG's removal but not written: the addition replaces the trustee's rows or entry, so
  // the trustee is never without one in between and a process stopped half-way never leaves a
  // denied trustee undenied.
  void AnnounceReplacement(const TrusteeRef& trustee, WriteBy by);

  // PostPOG's addition of a trustee that has no row on the document (its rows were removed by
  // this securing and it was not written since): one INSERT. Through the profile it is PostPOG.
  bool AddTrusteeWithoutRows(const TrusteeRef& trustee, AccessRights rights, WriteBy by,
                             const std::optional<WallItem>& wall = std::nullopt);

  // Mirrors a saved change of the trustee (POG of that kind) onto the LOOKUP_SECURITY row of a
  // wall item.
  void Lookup_Security(const LookupItem& item, const std::string& POG, TrusteeKind kind,
                       TrusteeChange change, AccessRights Rights);

  // Secured: marks the profile secured (DEFAULT_RIGHTS 1 and the security links); Unsecured:
  // marks it unsecured and, with MakePublic, gives a document left without any trustee the
  // public row. True when the server accepted the mark; a caller for whom the document must not
  // stay open looks at it.
  bool Set_Default_Rights(std::int32_t DocNumber, SecuredMark mark,
                          EmptyDocument empty = EmptyDocument::Leave);
  // Makes the document (by PROFILE.SYSTEM_ID) public: its only trustee DOCS_USERS with 255 and
  // DEFAULT_RIGHTS 0. True when every statement was accepted; false for a Sid of 0 or less.
  bool Unsecure(std::int32_t Sid);
  // Leaves a deleted document to the supervisors group (SYSTEM_ID 1) alone: their row is written
  // before the others go, and DEFAULT_RIGHTS 1 last, so that no refusal leaves the document
  // without a row. Once hidden, the document's row of the results list (`result_row`, 0 for
  // none) shows the wall code "MD".
  HideOutcome HideDeleted(std::int32_t DocNumber, std::int32_t Sid, DeletedDocument deleted,
                          ResultRowHandle result_row);

  // The securing's own writes of a document's SECURITY rows, which the engine calls in the order
  // that never leaves the document more open than it was (SecuringEngine::CloseDocument says
  // it). Each sends its statements as they are: a refused statement is the last one sent, for the
  // engine's Error line to quote, and what the gateway throws reaches the caller. `Sid` is the
  // document's PROFILE.SYSTEM_ID, `user_name` the running user's USER_ID.

  // The closing row: the running user's rights read, then their full-rights row added, or the
  // rights it holds raised to 255.
  ClosingRow WriteClosingRow(std::int32_t DocNumber, std::int32_t Sid,
                             const std::string& user_name);
  // The reset before the walls replace the document's rows: every row but the closing row goes.
  bool RemoveAllButClosingRow(std::int32_t Sid, const std::string& user_name);
  // The take-back once the trustees are written: the closing row lowered to the rights the walls
  // give the running user, or removed; never removed as the document's last row.
  bool LowerClosingRow(std::int32_t Sid, const std::string& user_name, AccessRights rights);
  bool RemoveClosingRow(std::int32_t Sid, const std::string& user_name);
  // Takes the running user's full-rights row off a document whose securing failed for the last
  // time, so that it leaves the queue as closed as it can be: where another row of the document
  // stays, or where the document is public (DEFAULT_RIGHTS 0) and the row only adds to what
  // everyone has. True when the server accepted the statement (also when it deleted nothing).
  bool TakeBackClosingRow(std::int32_t DocNumber, const std::string& user_name);

  // The public full-rights row, added beside whatever rows stand: the rows it added; nothing when
  // the server refused it.
  std::optional<std::int32_t> AddPublicRow(std::int32_t Sid);
  // Makes the public row the document's only row: the row unless it stands already, then every
  // other row, so that the document is never without one.
  bool AddPublicRowIfAbsent(std::int32_t Sid);
  bool RemoveAllButPublicRow(std::int32_t Sid);
  // The document's explicit denies.
  bool RemoveDenies(std::int32_t Sid);
  // Every row but those of the trustees (by SYSTEM_ID) the caller wrote before.
  bool RemoveAllButTrustees(std::int32_t Sid, const std::vector<std::int32_t>& kept);
  // Clearance securing: each cleared trustee's row (SYSTEM_ID and rights) unless it stands
  // already, then every row of the document that is not a cleared trustee's with its rights.
  bool AddClearedTrustee(std::int32_t DocNumber, std::int32_t trustee_id, AccessRights rights);
  bool RemoveAllButCleared(std::int32_t DocNumber,
                           const std::vector<std::pair<std::int32_t, AccessRights>>& cleared);

  // Copies the document's SECURITY rows into TARN_SECURITY.
  void Set_Tarn_Security(std::int32_t Sid, SecuritySnapshot snapshot);

  // Adds TARN_AUDIT_SEC rows for a trustee change, where the library has the table. True when
  // an INSERT was sent or a removal had nothing to record.
  bool Set_Tarn_Audit(AuditItem item, const AuditEntry& entry);

  // Adds the activity entry of a document in that library (made current for the call and the
  // former library made current again). True when the entry was written.
  bool AddActLog(const std::string& Document_Library, std::int32_t DocNumber, std::int32_t Code,
                 const std::string& Description);

  // Probes the files of the document's active versions. True when the engine is to write the
  // trustees by SQL only: no active component, or a missing or empty file left unmarked because
  // Mark Missing Versions Unavailable is not ticked.
  bool ComponentCheck(std::int32_t DocNumber);

  // Versions marked unavailable by the last ComponentCheck that found components.
  std::int32_t UnavailableVersionCount() const { return m_unavailable_versions; }

  const TrusteeIdCache& TrusteeIds() const { return m_trustee_ids; }

  // Notes that every entry of the day by that user on the document was just deleted in the
  // current library, so that the document's next activity entry need not delete its own kind
  // again; a document number of 0 notes nothing cleared.
  void NoteActivityCleared(std::int32_t doc_number, const std::string& user_name);

 private:
  // A trustee's SYSTEM_ID in the current library, from the cache or the database (and then
  // cached). Failed: the lookup itself was rejected, so the trustee may well exist.
  struct TrusteeLookup {
    enum class Outcome { Found, Missing, Failed } Result = Outcome::Missing;
    std::int32_t Id = 0;
  };
  TrusteeLookup ResolveTrusteeId(TrusteeKind kind, const std::string& name);
  // The audit rows of one call of Set_Tarn_Audit; true when they were written or there was
  // nothing to record.
  bool WriteAuditRows(const AuditEntry& entry, const writer_sql::AuditStamp& stamp);
  enum class TrusteeWrite {
    Plain,             // PostPOG
    RemovalAnnounced,  // a removal logged and audited, not written
    WithoutRows,       // an addition that needs no replacement of earlier rows
  };
  // One trustee write: the change and rights as PostPOG's, and how it is written.
  struct TrusteeCall {
    TrusteeChange Change;
    AccessRights Rights;
    WriteBy By;
    TrusteeWrite How;
  };
  bool WriteTrustee(const TrusteeRef& trustee, const TrusteeCall& call,
                    const std::optional<WallItem>& wall);
  struct TrusteeTarget;
  // What follows a change that was made (`made` holds the rights written): the audit of an
  // addition or deny and, through the profile, the wall item's lookup row.
  void RecordTrusteeChange(const TrusteeTarget& target, const TrusteeCall& made,
                           const std::optional<WallItem>& wall);
  // The trustee's id for a write by SQL: the id it was found by, else looked up by name; nothing
  // (with a warning) when the library does not know the trustee. False (logged) when the id
  // could not be read, or the write is a deny of a trustee the library does not know, so that
  // nothing may be written.
  bool FindTrusteeToWrite(const TrusteeTarget& target, bool deny,
                          std::optional<std::int32_t>& trustee_id);
  // The log line of the change; a removal is audited here, before it is made.
  void AnnounceTrusteeChange(const TrusteeTarget& target, bool removal, bool deny,
                             AccessRights rights);
  // The SECURITY rows of the change; false (logged) when the server rejected a statement.
  bool WriteTrusteeRows(const TrusteeTarget& target, std::int32_t trustee_id, bool removal,
                        std::int32_t rights, TrusteeWrite how);
  bool PostByProfile(const TrusteeTarget& target, bool removal, std::int32_t rights);
  // The body of AddActLog once the document's library is current.
  bool WriteActivity(std::int32_t doc_number, std::int32_t code, const std::string& description);

  // Runs a statement and releases its result; true when the server accepted it.
  bool Execute(const std::string& statement);
  // Runs a query and copies its rows before releasing them; nothing when it was not accepted.
  std::optional<QueryRows> Query(const std::string& statement);

  // The running user's SYSTEM_ID in a library, read once and then kept like the trustees' ids.
  std::int32_t RunningUserId(const std::string& user_name);

  Session& m_session;
  std::int32_t m_unavailable_versions = 0;
  TrusteeIdCache m_trustee_ids;
  // Found ids of the running user by library and user name (upper case); an id not found is
  // looked up again next time.
  std::map<std::pair<std::string, std::string>, std::int32_t> m_running_user_ids;
  struct ClearedActivity {
    std::string Library;  // upper case
    std::int32_t DocNumber = 0;
    std::string User;  // upper case
  };
  ClearedActivity m_cleared_activity;
};

}  // namespace stockade
