#pragma once

// The document-level security writers: where a document's trustees, default rights, history,
// audit and activity rows are actually written. The securing engine calls them with the
// document's library current.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/results_list_model.h"
#include "session/sql_gateway.h"
#include "writers/trustee_id_cache.h"

namespace stockade {

class Session;

// Access-rights values the writers give a meaning.
inline constexpr std::int32_t kRightsRemove = -1;  // as a rights argument: remove the trustee
inline constexpr std::int32_t kRightsFull = 255;
inline constexpr std::int32_t kRightsDeny = 16711680;  // explicit deny under enhanced ACLs

// The activity entry of a document secured through its walls.
inline constexpr std::int32_t kSecuredActivityType = 23;
inline constexpr const char* kSecuredActivityDescription = "Secured by Stockade";

// Split over several files: the trustee writes (PostPOG, AnnounceReplacement,
// AddTrusteeWithoutRows, Lookup_Security and their private steps) and Execute, Query and
// LastStatementAccepted are in security_writers.cpp; Set_Default_Rights, Unsecure, HideDeleted
// and Set_Tarn_Security in document_states.cpp; Set_Tarn_Audit and WriteAuditRows in
// audit_writer.cpp; AddActLog, WriteActivity, NoteActivityCleared and RunningUserId in
// activity_log.cpp; ComponentCheck in component_check.cpp.
//
// One object per session, created by the composition root and kept for the life of the process:
// it holds the trustee-id cache, which spans every library and every run.
class SecurityWriters {
 public:
  explicit SecurityWriters(Session& session) : m_session(session) {}
  SecurityWriters(const SecurityWriters&) = delete;
  SecurityWriters& operator=(const SecurityWriters&) = delete;

  // Set by the queue driver for each queue row before the engine runs.
  // The mode of the profile saves in profile mode: 2 with Display Errors ticked, else 3.
  std::int32_t ProfileOpenMode = 3;
  // The results-list row of the queue row being processed; 0 when there is none.
  ResultRowHandle CurrentResultItem = 0;

  // Adds (pog_flag 1: person, else group) a trustee with `rights`, removes it (post_flag or
  // rights -1) or, where the library uses enhanced ACLs, denies it (rights 0 or 16711680).
  // With use_sql the SECURITY rows are written directly; otherwise the change goes into the
  // trustee list of Session::Dm.CurrentProfile, which is saved at once and, once saved, mirrored
  // onto LOOKUP_SECURITY for the wall item (table_name, table_item). close_doc is not used.
  // False when the arguments are refused, the trustee's id could not be read, a SECURITY
  // statement was rejected, or the profile was not changed and saved; a trustee the library does
  // not know is only warned about (true), unless the write denies it (false: a deny that cannot
  // be written must fail the document). A trustee_sid above 0 is the SYSTEM_ID the caller found
  // the trustee by: the rows are written for it, without looking the name up again.
  bool PostPOG(std::int32_t DocNumber, const std::string& POG, std::int32_t PogFlag,
               std::int32_t PostFlag, std::int32_t Rights, const std::string& Table_Name,
               std::int32_t Table_Item, bool CloseDoc, bool UseSQL, std::int32_t trustee_sid = 0);

  // The removal of a trustee that an addition of the same trustee follows, logged and audited
  // as PostPOG's removal but not written: the addition replaces the trustee's rows or entry, so
  // the trustee is never without one in between and a process stopped half-way never leaves a
  // denied trustee undenied.
  void AnnounceReplacement(std::int32_t DocNumber, const std::string& POG, std::int32_t PogFlag,
                           bool CloseDoc, bool UseSQL, std::int32_t trustee_sid = 0);

  // PostPOG's addition of a trustee that has no row on the document (its rows were removed by
  // this securing and it was not written since): one INSERT. Through the profile it is PostPOG.
  bool AddTrusteeWithoutRows(std::int32_t DocNumber, const std::string& POG, std::int32_t PogFlag,
                             std::int32_t Rights, const std::string& Table_Name,
                             std::int32_t Table_Item, bool CloseDoc, bool UseSQL,
                             std::int32_t trustee_sid = 0);

  // Mirrors a saved trustee change onto the LOOKUP_SECURITY row of a wall item. Always true.
  bool Lookup_Security(const std::string& Table_Name, const std::string& Table_Item,
                       const std::string& POG, std::int32_t PostFlag, std::int32_t Rights,
                       std::int32_t PogFlag);

  // OnOff not 0: marks the profile secured (DEFAULT_RIGHTS 1 and the security links); 0: marks
  // it unsecured and, with CheckDU, gives a document left without any trustee the public row.
  // Callers do not act on the result; it is always false.
  bool Set_Default_Rights(std::int32_t DocNumber, std::int32_t OnOff, bool CheckDU);
  // Makes the document (by PROFILE.SYSTEM_ID) public: its only trustee DOCS_USERS with 255 and
  // DEFAULT_RIGHTS 0. True when every statement was accepted; false for a Sid of 0 or less.
  bool Unsecure(std::int32_t Sid);
  // Leaves a deleted document to the supervisors group (SYSTEM_ID 1) alone. DelType 1: the
  // document is not behind a wall (only the log text differs). Always false.
  bool HideDeleted(std::int32_t DocNumber, std::int32_t Sid, std::int32_t DelType);

  // Copies the document's SECURITY rows into TARN_SECURITY; BorA beginning with b or B makes a
  // before copy (rights negated), anything else an after copy. Always false.
  bool Set_Tarn_Security(std::int32_t Sid, const std::string& BorA);

  // Adds TARN_AUDIT_SEC rows for a trustee change; see the .cpp for the arguments. True when an
  // INSERT was sent or a removal had nothing to record.
  bool Set_Tarn_Audit(std::int32_t ItemType, std::int32_t AorD, std::int32_t ID01,
                      std::int32_t ID02, std::int32_t ID03, const std::string& ID04);

  // Adds the activity entry of a document in that library (made current for the call and the
  // former library made current again). True when the entry was written.
  bool AddActLog(const std::string& Document_Library, std::int32_t DocNumber, std::int32_t Code,
                 const std::string& Description);

  // Probes the files of the document's active versions. True when the engine is to write the
  // trustees by SQL only: no active component, or a missing or empty file left unmarked because
  // Mark Missing Versions Unavailable is not ticked.
  bool ComponentCheck(std::int32_t DocNumber);

  // Versions marked unavailable by the last ComponentCheck that found components.
  std::int32_t UnavailableVersionCount = 0;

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
  bool WriteAuditRows(std::int32_t AorD, std::int32_t ID01, std::int32_t ID02, std::int32_t ID03,
                      const std::string& ID04, const std::string& app, const std::string& date,
                      const std::string& user);
  enum class TrusteeWrite {
    Plain,             // PostPOG
    RemovalAnnounced,  // a removal logged and audited, not written
    WithoutRows,       // an addition that needs no replacement of earlier rows
  };
  // One trustee write: its arguments as PostPOG's, how it is written, and the SYSTEM_ID the
  // caller found the trustee by (0: the name is looked up).
  struct TrusteeCall {
    std::int32_t DocNumber;
    const std::string& POG;
    std::int32_t PogFlag;
    std::int32_t PostFlag;
    std::int32_t Rights;
    const std::string& Table_Name;
    std::int32_t Table_Item;
    bool UseSQL;
    TrusteeWrite How;
    std::int32_t TrusteeSid;
  };
  bool WriteTrustee(const TrusteeCall& call);
  struct TrusteeTarget;
  // The trustee's id for a write by SQL: the id it was found by, else looked up by name; nothing
  // (with a warning) when the library does not know the trustee. False (logged) when the id
  // could not be read, or the write is a deny of a trustee the library does not know, so that
  // nothing may be written.
  bool FindTrusteeToWrite(const TrusteeTarget& target, bool deny,
                          std::optional<std::int32_t>& trustee_id);
  // The log line of the change; a removal is audited here, before it is made.
  void AnnounceTrusteeChange(const TrusteeTarget& target, bool removal, bool deny,
                             std::int32_t rights, std::int32_t audit_kind);
  // The SECURITY rows of the change; false (logged) when the server rejected a statement.
  bool WriteTrusteeRows(const TrusteeTarget& target, std::int32_t trustee_id, bool removal,
                        std::int32_t rights, TrusteeWrite how);
  bool PostByProfile(std::int32_t doc_number, const std::string& pog, TrusteeKind kind,
                     bool removal, std::int32_t rights);
  // The body of AddActLog once the document's library is current.
  bool WriteActivity(std::int32_t doc_number, std::int32_t code, const std::string& description);

  // Runs a statement and releases its result; true when the server accepted it.
  bool Execute(const std::string& statement);
  // Runs a query and copies its rows before releasing them; nothing when it was not accepted.
  std::optional<SqlRows> Query(const std::string& statement);
  bool LastStatementAccepted();

  // The running user's SYSTEM_ID in a library, read once and then kept like the trustees' ids.
  std::int32_t RunningUserId(const std::string& user_name);

  Session& m_session;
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
