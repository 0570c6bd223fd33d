#pragma once

// The working record of one call of SecuringEngine::ReAssignRights: what the phases learn about
// the document and hand on to each other. Created at the entry, dropped when the call returns.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/document_errors.h"
#include "engine/securing_reads.h"
#include "platform/host/host_services.h"
#include "writers/security_writers.h"

namespace platform::dm {
class DmLibrary;
}

namespace stockade {

// The document's author and typist as the basic profile query read them, with what PEOPLE holds
// of each.
struct AuthorAndTypist {
  std::int32_t AUTHOR = 0;
  std::int32_t TYPIST = 0;
  std::string AuthorPrimaryGroup;
  std::string TypistPrimaryGroup;
  std::string AuthorUserId;  // empty when the author is not in PEOPLE
  std::string TypistUserId;  // empty when the typist is not in PEOPLE
};

// The values of the basic profile query's row. Numbers are read as numbers (empty or non-numeric
// text reads as 0); the texts are kept as returned.
struct ProfileFacts {
  std::int32_t SYSTEM_ID = 0;
  std::int32_t DOCSERVER_OS = 0;
  std::string DOCSERVER_LOC;
  std::string PATH;
  std::int32_t DEFAULT_RIGHTS = 0;
  std::int32_t STATUS = 0;
  std::string STORAGETYPE;  // first character, upper-cased
  std::string DOCNAME;
  std::string APPLICATION;
  std::string READONLY_DATE;  // only kept for STATUS 19
  std::int32_t PD_OBJ_TYPE = 0;
  std::string ITEM_TYPE;
  std::string RECORD;
  AuthorAndTypist People;
};

// One item of the document that has a wall (walls road), or one HR link trustee (HR road).
struct LinkedItem {
  std::string PersonId;     // HR road: the person trustee's id; empty on the walls road
  std::string ItemId;       // the walled item's SYSTEM_ID; HR road: the group trustee's id
  std::string Qualifier;    // the paired qualifier item; HR road: the rights
  std::string ParentTable;  // the parent table when the column is a child in a link
  std::string OwnId;        // the item's own id, "0" for a primary-group item
};

// The rights of a trustee-list entry that takes the trustee off the document: a wall row's or
// an HR link row's ACCESSRIGHTS of -1, or the workspace rights for rights a workspace does not
// take.
inline constexpr AccessRights kListedRemoval = -1;

// One trustee the document must get.
struct PeopleGroupsEntry {
  std::string Trustee;  // SYSTEM_ID until named, then USER_ID / GROUP_ID / "MISSING"
  AccessRights Rights = 0;
  // A person or a group once named; nothing while the entry is not identified.
  std::optional<TrusteeKind> Kind;
  std::string WallTable;
  std::string WallItem;
  // The SYSTEM_ID the trustee was found by once named (0 before, and for the entries not
  // identified): it is written by this id, and the running user, the author and the typist are
  // recognised by it with the kind, never by a name that a group may share.
  std::int32_t SystemId = 0;
  // The PROXY_SOURCE of the TARN_PROXY row that added the entry; empty for an entry the walls
  // gave. A proxy user never decides whether the walls are exclusionary or name only the author
  // and typist: those tests look at the walls' own entries.
  std::string ProxySource;
};

inline const std::string kMissingTrustee = "MISSING";
inline const std::string kDocsUsers = "DOCS_USERS";
inline const std::string kRecordsManagers = "RECORDS_MANAGERS";

// Which document is secured and where its writes go: set as the call begins, the library at the
// entry.
struct DocumentIdentity {
  std::int32_t DocNumber = 0;
  std::string DN;  // the document number written "#0"
  // The profile link query of the document's table, as the queue driver gave it.
  std::string ProfileSQLStmt;
  // The profile mode and the results-list row the queue driver gave for the document.
  DocumentWrites Writes;
  // The library the document was taken up in; kept for the whole call, whatever a yield does.
  std::shared_ptr<platform::dm::DmLibrary> Library;
  std::string LibraryName;
};

// What the entry read: the profile's facts and the main window's options at that moment. Only
// the entry phase writes it; every later phase sees it through SecuringContext::Entry, const.
struct DocumentEntry {
  ProfileFacts Facts;  // DEFAULT_RIGHTS as the profile query read it
  platform::host::DateTime StartTime{};
  bool ParentRightsMerge = false;
  bool AppendRights = false;
  std::int32_t RecordsOption = 0;
  bool IsFilePart = false;
  bool IsRecord = false;
  bool IsFolder = false;
  // The kind, status or folder of the document asks for writes by SQL only.
  bool SqlOnly = false;
};

// What the walls (or the HR links) of the document say, and the options their rows set.
struct WallFindings {
  bool WallFound = false;
  bool GroupItemFound = false;
  std::vector<LinkedItem> LinkedItems;
  // HR road: the HRBP and CONFIDENTIAL that chose the document's PS_LINK rows, as log lines
  // name them.
  std::string HrLinkKey;
  // A wall row wrote nothing (it names no one the library knows, or its rights cannot be read)
  // and might have granted access: the walls are then never taken as exclusionary.
  bool UnwrittenGrant = false;
  // The walls ("TABLE THING") whose rows wrote nothing, in the order met.
  std::vector<std::string> UnresolvedWalls;
  // No wall row names a known trustee with readable rights although the walls hold trustee
  // rows: the document is closed to all but its author and typist and the running user.
  bool WallsNameNoOne = false;
  // Parent Rights Merge and Append Rights as the window set them, or a wall's option row.
  bool MergeDefault = false;
  bool AppendOption = false;
  std::int32_t BypassSecuredOption = 0;
};

// What the document held before this securing, and how its trustees are therefore written.
struct EarlierSecurity {
  // DEFAULT_RIGHTS as the decisions take it: 0 for a document treated as unsecured.
  std::int32_t DefaultRights = 0;
  bool InNeedsIndexing = true;
  bool PreviouslySecured = false;
  // The document is marked secured but has no trustee with full control: the decisions treat it
  // as unsecured, and its walls replace every row it has. It is never made public for that.
  bool ReplaceAllRows = false;
  // The trustees are written by SQL only, not through the profile object.
  bool SqlOnly = false;
};

// The trustees the document must get, and what the list says of the author, the typist and the
// running user.
struct TrusteePlan {
  std::vector<PeopleGroupsEntry> PeopleGroups;
  std::int32_t AuthorOverrideRights = 255;
  std::int32_t TypistOverrideRights = 255;
  std::int32_t FullRightsAuthorTypistCount = 0;
  bool CloseDoc = false;
  // False when a person trustee is in a group that may not view unsecured objects.
  bool ViewUnsecured = true;
  bool RunningUserIsTrustee = false;
  AccessRights RunningUserRights = 0;
};

// What the writes have done to the document so far: the order of the writes (set out at
// SecuringEngine::CloseDocument) and the failure path read it, and only the functions that write
// change it.
struct WriteState {
  platform::host::DateTime WriteStartTime{};
  // The document was closed for its securing; a failure must leave it closed.
  bool SecurityReset = false;
  // The closing marked it secured (DEFAULT_RIGHTS 1 and its links), which then need not be
  // written again at the end. Only a document taken up public is: a failure makes it public
  // again.
  bool MarkedSecured = false;
  // Its rows other than the running user's were removed: a trustee not written since has none.
  bool RowsReplaced = false;
  // The closing of a document taken up public removed its DOCS_USERS rows before the mark:
  // DOCS_USERS has none until the trustee writes give it one.
  bool DocsUsersRemoved = false;
  // The author and typist (by SYSTEM_ID) whom that closing gave their default rights already.
  std::set<std::int32_t> DefaultsWritten;
  // This securing wrote the running user's own SECURITY row (reset or enabling step): added it,
  // or raised the rights it held to 255.
  bool RunningUserRowCreated = false;
  // The running user's row was taken back (or the take-back was refused): it is done once.
  bool RunningUserRowTakenBack = false;
  bool ReadOnlyRemoved = false;
  // The trustees that the writes actually added ("1:NAME" for a person, "2:NAME" for a group or
  // DOCS_USERS, names upper-cased): what the profile must hold at least once it is saved.
  std::set<std::string> WrittenTrustees;
};

// The working record of one securing, split by what each part holds.
struct SecuringContext {
  DocumentIdentity Doc;
  const DocumentEntry& Entry;
  WallFindings Walls;
  EarlierSecurity Earlier;
  TrusteePlan Plan;
  WriteState Written;
  DocumentErrors Errors;
  // What the securing read to decide the trustees, handed on with its outcome.
  SecuringReads Reads;
};

}  // namespace stockade
