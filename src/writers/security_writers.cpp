// The trustee writer and the lookup-table mirror, with the statement helpers of every writer.

#include "writers/security_writers.h"

#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"
#include "writers/writer_statements.h"
#include "writers/writer_util.h"

namespace stockade {

using writer_util::kSep;

// --- statement helpers --------------------------------------------------------------------------

bool SecurityWriters::Execute(const std::string& statement) {
  const SqlResult result = m_session.Sql.Run(statement);
  try {
    // A PlatformError raised while the outcome is read counts as a refusal, so the writers test
    // one bool for both.
    return result.Accepted();
  } catch (const platform::PlatformError&) {
    return false;
  }
}

// A failed query gives nothing, while one that found no rows gives an empty list. ResolveTrusteeId
// and HideDeleted depend on that difference, so the two must not be merged.
std::optional<QueryRows> SecurityWriters::Query(const std::string& statement) {
  try {
    return m_session.Sql.Query(statement);
  } catch (const platform::PlatformError&) {
    return std::nullopt;
  }
}

SecurityWriters::TrusteeLookup SecurityWriters::ResolveTrusteeId(TrusteeKind kind,
                                                                 const std::string& name) {
  using Outcome = TrusteeLookup::Outcome;
  const std::string library = m_session.CurrentLibraryName();
  // The library is part of the key because the same name can have a different SYSTEM_ID in each
  // library.
  if (auto cached = m_trustee_ids.Find(library, kind, name)) return {Outcome::Found, *cached};
  const auto rows = Query(writer_sql::TrusteeId(kind, name));
  // Only a found id is cached. After Failed or Missing the next call asks the database again, so a
  // trustee created in the meantime is picked up.
  if (!rows) return {Outcome::Failed, 0};
  const std::optional<std::int32_t> id = writer_util::FirstWhole(rows);
  if (!id) return {Outcome::Missing, 0};
  m_trustee_ids.Add(library, kind, name, *id);
  return {Outcome::Found, *id};
}

// --- PostPOG ------------------------------------------------------------------------------------

bool SecurityWriters::PostPOG(const TrusteeRef& trustee, TrusteeChange change, AccessRights rights,
                              WriteBy by, const std::optional<WallItem>& wall) {
  return WriteTrustee(trustee, {change, rights, by, TrusteeWrite::Plain}, wall);
}

void SecurityWriters::AnnounceReplacement(const TrusteeRef& trustee, WriteBy by) {
  // The 0 is only a filler: WriteTrustee tests for a deny just when the change is not a removal,
  // so it is not taken as one.
  WriteTrustee(trustee, {TrusteeChange::Remove, 0, by, TrusteeWrite::RemovalAnnounced},
               std::nullopt);
}

bool SecurityWriters::AddTrusteeWithoutRows(const TrusteeRef& trustee, AccessRights rights,
                                            WriteBy by, const std::optional<WallItem>& wall) {
  return WriteTrustee(trustee, {TrusteeChange::Post, rights, by, TrusteeWrite::WithoutRows}, wall);
}

// The trustee and document one call of WriteTrustee writes for, with the texts its log lines use.
struct SecurityWriters::TrusteeTarget {
  std::int32_t DocNumber;
  std::string POG;
  TrusteeKind Kind;
  bool Person;
  std::string Doc;          // the document number as text
  std::string TrusteeText;  // "User name" or "Group name"
  std::int32_t SystemId;    // the id the caller found the trustee by; 0 when it did not say
  ProfileMode Mode;         // the mode a write through the profile saves it in
};

// Runs in a fixed order: find the id or check the open profile, announce, write, record. The
// checks come first because announcing a removal already audits it, and the recording comes last
// because an addition may be audited only after it was accepted.
bool SecurityWriters::WriteTrustee(const TrusteeRef& trustee, const TrusteeCall& call,
                                   const std::optional<WallItem>& wall) {
  // Refused without a log line. The name is needed even when the caller gives a SYSTEM_ID, since
  // the log texts and the audit use it.
  if (trustee.POG.empty() || trustee.DocNumber == 0) return false;
  Session& s = m_session;
  const bool person = trustee.Kind == TrusteeKind::Person;
  const TrusteeTarget target{trustee.DocNumber,
                             trustee.POG,
                             trustee.Kind,
                             person,
                             FormatWhole(trustee.DocNumber),
                             (person ? "User " : "Group ") + trustee.POG,
                             trustee.Sid,
                             trustee.Mode};
  const bool by_sql = call.By == WriteBy::Sql;
  const bool removal = call.Change == TrusteeChange::Remove;
  // This asks whether the caller means a deny, whatever the library supports; whether it is
  // written as an explicit one is settled further down. FindTrusteeToWrite gets this wider answer,
  // so rights 0 for an unknown trustee fail the write in a library without enhanced ACLs too.
  const bool denies = !removal && (call.Rights == 0 || call.Rights == kRightsDeny);
  std::optional<std::int32_t> trustee_id;
  if (by_sql) {
    if (!FindTrusteeToWrite(target, denies, trustee_id)) return false;
  } else if (!s.Dm.CurrentProfile) {
    s.WriteLog("Error: Profile object not open for item #" + target.Doc);
    s.WriteLog(kSep);
    return false;
  }

  // Rights 0 become 16711680 where EnhancedACL is "Y"; elsewhere they stay 0 and are written as a
  // row with rights 0. From here on `rights` replaces call.Rights, so that log, row, audit and
  // lookup entry agree.
  const bool deny = denies && s.Library.EnhancedACL == "Y";
  const AccessRights rights = deny ? kRightsDeny : call.Rights;
  AnnounceTrusteeChange(target, removal, deny, rights);

  const bool deferred = removal && call.How == TrusteeWrite::RemovalAnnounced;
  bool written = true;
  if (deferred) {
    // The addition of the same trustee that follows at once replaces its rows or entry.
  } else if (!by_sql) {
    written = PostByProfile(target, removal, rights);
  } else if (trustee_id) {
    written = WriteTrusteeRows(target, *trustee_id, removal, rights, call.How);
  }
  // Leaving here keeps a rejected addition out of the audit and a rejected profile change out of
  // the lookup mirror.
  if (!written) return false;
  RecordTrusteeChange(target, {call.Change, rights, call.By, call.How}, wall);
  return true;
}

void SecurityWriters::RecordTrusteeChange(const TrusteeTarget& target, const TrusteeCall& made,
                                          const std::optional<WallItem>& wall) {
  Session& s = m_session;
  const bool removal = made.Change == TrusteeChange::Remove;
  // A removal was audited before the change; an addition or deny once it is made.
  if (!removal) {
    Set_Tarn_Audit(AuditItem::DocumentTrustee, {AuditAction::Added,
                                                {.Name = target.POG, .Kind = target.Kind},
                                                made.Rights,
                                                target.DocNumber});
  }
  s.WriteLog(kSep);
  const bool deferred = removal && made.How == TrusteeWrite::RemovalAnnounced;
  // An announced removal is not mirrored, because the addition that follows deletes the old lookup
  // entry itself before it inserts the new one. Writes by SQL leave LOOKUP_SECURITY alone here.
  if (made.By == WriteBy::Profile && !deferred) {
    // The wall item's lookup row follows the saved change.
    if (wall) {
      Lookup_Security({wall->Table, FormatWhole(wall->Item)}, target.POG, target.Kind, made.Change,
                      made.Rights);
    }
    s.WriteLog(kSep);
  }
}

void SecurityWriters::AnnounceTrusteeChange(const TrusteeTarget& target, bool removal, bool deny,
                                            AccessRights rights) {
  Session& s = m_session;
  const std::string& doc = target.Doc;
  const std::string& pog = target.POG;
  if (removal) {
    s.WriteLog(target.Person
                   ? "Removing any existing Security for item #" + doc + " User " + pog
                   : "Removing any existing Security for Document #" + doc + " Group " + pog);
    s.WriteLog(kSep);
    // Audited while the trustee's row is still there, so the audit holds the rights removed.
    Set_Tarn_Audit(
        AuditItem::DocumentTrustee,
        {AuditAction::Removed, {.Name = pog, .Kind = target.Kind}, std::nullopt, target.DocNumber});
  } else if (deny) {
    s.WriteLog("Enhanced ACL enabled - Denying access to " + target.TrusteeText);
    s.WriteLog(kSep);
  } else {
    // Rights 0 in a library without enhanced ACLs also end up here and are logged as an addition
    // with Rights 0.
    s.WriteLog("Adding Security for item #" + doc + (target.Person ? " to User " : " to Group ") +
               pog + " with Rights " + FormatWhole(rights));
    s.WriteLog(kSep);
  }
}

// There are three ways out: true with an id, true with no id (go on, but write no rows), and
// false, after which the caller must stop. The id is therefore to be tested even when the result
// is true.
bool SecurityWriters::FindTrusteeToWrite(const TrusteeTarget& target, bool deny,
                                         std::optional<std::int32_t>& trustee_id) {
  Session& s = m_session;
  if (target.SystemId > 0) {
    // Looked up again by its name, a trustee whose name the library holds with blanks around it,
    // or shares with a trustee of the other kind, could be missed or mistaken.
    trustee_id = target.SystemId;
    return true;
  }
  const std::string library = s.CurrentLibraryName();
  // Asked before ResolveTrusteeId, which would look in the cache as well, so that the "Preparing"
  // lines are logged just when the database is about to be queried.
  trustee_id = m_trustee_ids.Find(library, target.Kind, target.POG);
  if (trustee_id) return true;
  s.WriteLog("Preparing to secure item #" + target.Doc +
             (target.Person ? " for user " : " for group ") + target.POG);
  s.WriteLog(kSep);
  const TrusteeLookup lookup = ResolveTrusteeId(target.Kind, target.POG);
  if (lookup.Result == TrusteeLookup::Outcome::Failed) {
    // Nothing can be written for a trustee whose id could not be read; the run retries.
    s.WriteLog("Error: Unable to look up " + target.TrusteeText + " in library " + library +
               " - no security written for item #" + target.Doc);
    s.WriteLog(kSep);
    return false;
  }
  if (lookup.Result == TrusteeLookup::Outcome::Found) {
    trustee_id = lookup.Id;
  } else if (deny) {
    // A deny left unwritten would leave the trustee reading the document.
    s.WriteLog("Error: " + target.TrusteeText + " does not exist in library " + library +
               " - unable to deny access to item #" + target.Doc);
    s.WriteLog(kSep);
    return false;
  } else {
    // Falls through to true with the id still empty: a missing trustee gains no access by being
    // skipped, so the document need not fail for it.
    s.WriteLog("Warning: " + target.TrusteeText + " does not exist in library " + library +
               " - no security written for item #" + target.Doc);
    s.WriteLog(kSep);
  }
  return true;
}

// To replace a trustee's rights of 63 with 255, the row with 255 is added first and the trustee's
// rows with other rights are deleted after it. If that DELETE is refused, both rows stand and the
// result is false. WithoutRows skips the DELETE, so it is right only for a trustee without a row
// on the document.
bool SecurityWriters::WriteTrusteeRows(const TrusteeTarget& target, std::int32_t trustee_id,
                                       bool removal, std::int32_t rights, TrusteeWrite how) {
  Session& s = m_session;
  const std::int32_t doc_number = target.DocNumber;
  bool written;
  if (removal) {
    written = Execute(writer_sql::RemoveTrustee(doc_number, trustee_id));
  } else if (how == TrusteeWrite::WithoutRows) {
    written = Execute(writer_sql::InsertTrustee(doc_number, trustee_id, rights));
  } else {
    // The new row first, then the old ones: when the INSERT is rejected the old rows stay.
    written = Execute(writer_sql::InsertTrusteeIfAbsent(doc_number, trustee_id, rights)) &&
              Execute(writer_sql::DeleteOtherTrusteeRights(doc_number, trustee_id, rights));
  }
  s.WriteLog(kSep);
  if (!written) {
    s.WriteLog("Error: The server rejected the security change for item #" + target.Doc + " " +
               target.TrusteeText);
    s.WriteLog(kSep);
  }
  return written;
}

// Works in two stages: the trustee list of the open profile is changed, then the profile is saved.
// A failure in the first stage returns before Save. WriteTrustee has already checked that a
// profile is open, which the unguarded use of the pointer relies on.
bool SecurityWriters::PostByProfile(const TrusteeTarget& target, bool removal,
                                    std::int32_t rights) {
  Session& s = m_session;
  // A copy of the shared pointer keeps the profile alive through the save and the error calls,
  // even if the session's own pointer changes.
  const std::shared_ptr<platform::dm::DmProfile> profile = s.Dm.CurrentProfile;
  const std::int32_t doc_number = target.DocNumber;
  const std::string& pog = target.POG;
  const bool person = target.Person;
  try {
    const std::shared_ptr<platform::dm::DmTrustees> trustees = profile->Trustees();
    // A removal without a trustee list still goes on to Save, while an addition without one fails,
    // having nowhere to put the trustee.
    if (removal) {
      // A profile without a trustee list has nothing to remove.
      if (trustees) person ? trustees->RemovePerson(pog) : trustees->RemoveGroup(pog);
    } else if (!trustees) {
      s.WriteLog("Error: The profile of item #" + FormatWhole(doc_number) +
                 " has no trustee list - unable to add " + (person ? "User " : "Group ") + pog);
      s.WriteLog(kSep);
      return false;
    } else {
      person ? trustees->SetPerson(pog, rights) : trustees->SetGroup(pog, rights);
    }
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
    s.WriteLog(kSep);
    return false;
  }

  s.WriteLog(kSep);
  bool saved = false;
  // Save can fail by returning false or by throwing. Both leave `saved` false and share one error
  // path; the exception is kept for when the profile itself reports no error.
  std::optional<platform::PlatformError> raised;
  try {
    saved = profile->Save(ProfileModeValue(target.Mode));
  } catch (const platform::PlatformError& error) {
    raised = error;
  }
  if (!saved) {
    platform::dm::DmErrorInfo info;
    std::int32_t profile_doc = doc_number;
    // Asking the profile for its error can itself throw. The defaults then stand: error number 0
    // and the document number the caller gave.
    try {
      info = profile->ErrorInfo();
      profile_doc = profile->DocNumber();
    } catch (const platform::PlatformError&) {
    }
    // The profile's own error comes first, and the exception's number and text fill in only when
    // that number is 0.
    if (info.ErrNumber == 0 && raised) info = {raised->Number(), raised->Description()};
    s.WriteLog("Error: " + FormatWhole(info.ErrNumber) +
               (info.ErrDescription.empty() ? "" : " [" + info.ErrDescription + "]") +
               " - Saving changes to profile for Document #" + FormatWhole(profile_doc));
    s.WriteLog(kSep);
    return false;
  }
  return true;
}

// --- Lookup_Security ----------------------------------------------------------------------------

namespace {

// The current library's validation table of that name, when it is one whose lookup rows can be
// written; else nothing, with a warning logged.
const ValidationTableEntry* LookupTable(Session& s, const std::string& table_name) {
  const std::string library = s.CurrentLibraryName();
  const ValidationTableEntry* table = nullptr;
  // Matched on library and name together, since the list can hold tables of several libraries. The
  // result points into Facts.ValidationTables, so it is valid only while that list is unchanged.
  for (const ValidationTableEntry& entry : s.Facts.ValidationTables) {
    if (entry.Library == library && entry.TableName == table_name) {
      table = &entry;
      break;
    }
  }
  if (table == nullptr) {
    s.WriteLog("Warning: Table " + table_name + " not found in DOCSTABLES");
    return nullptr;
  }
  // The name goes into the count statement as a table name, not as a value, and SystemId is text
  // that goes into the lookup statements. Both are therefore checked before any of these is built.
  if (!IsSafeIdentifier(table_name) || !writer_util::ParseWhole(table->SystemId)) {
    s.WriteLog("Warning: Table " + table_name + " is not a valid table name");
    return nullptr;
  }
  return table;
}

}  // namespace

// Reports nothing back: a problem here is at most logged and does not undo or fail the saved
// profile change. The early returns all come before the DELETE, so they leave an existing entry as
// it was.
void SecurityWriters::Lookup_Security(const LookupItem& wall_item, const std::string& POG,
                                      TrusteeKind kind, TrusteeChange change, AccessRights Rights) {
  Session& s = m_session;
  const std::string& Table_Name = wall_item.Table;
  const std::string& Table_Item = wall_item.Item;
  if (!s.Library.LookupSecurityPresent || Table_Name.empty() || POG.empty()) return;
  const std::string about = "Table " + Table_Name + " PersonOrGroup " + POG + " Item " + Table_Item;
  s.ShowStatus("Processing Lookup_Security for " + about);
  s.WriteLog(kSep);
  if (s.Facts.ValidationTables.empty()) {
    s.WriteLog("Warning: No data dictionary information available to proceed");
    return;
  }

  // The mirror asks the database every time rather than the trustee-id cache.
  const std::optional<std::int32_t> trustee_id =
      writer_util::FirstWhole(Query(writer_sql::TrusteeId(kind, POG)));
  // A failed query and an unknown name both give nothing here and end in the same warning.
  if (!trustee_id) {
    s.WriteLog("Warning: User or Group " + POG + " does not exist");
    return;
  }

  const ValidationTableEntry* table = LookupTable(s, Table_Name);
  if (table == nullptr) return;

  const std::optional<std::int32_t> item = writer_util::ParseWhole(Table_Item);
  // Text that is not a whole number counts as 0 without a query, and so does a failed query. Past
  // the check below, `item` is therefore known to hold a value, which the later *item needs.
  const std::int32_t count =
      item ? writer_util::FirstWhole(Query(writer_sql::CountLookupItem(Table_Name, *item)))
                 .value_or(0)
           : 0;
  if (count == 0) {
    s.WriteLog("Warning: Item with System_ID " + Table_Item + " does not exist in table " +
               Table_Name);
    return;
  }

  s.ShowStatus("Removing Lookup_Security Entry for " + about);
  s.WriteLog(kSep);
  // Sent for additions as well as removals: for a removal it is the whole job, for an addition it
  // clears the earlier entry so that the trustee does not get a second one for the same item.
  Execute(writer_sql::DeleteLookupEntry(table->SystemId, *item, *trustee_id));
  if (change == TrusteeChange::Post) {
    // Ordinary rights allow; 0, a deny and the file-part levels above 255 deny.
    const std::int32_t access_val = Rights != 0 && Rights <= kRightsFull ? 1 : 0;
    s.ShowStatus("Adding Lookup_Security Entry for " + about);
    s.WriteLog(kSep);
    // Rights of 63 or 255 are stored as 1; rights of 0, 256 or 16711680 are stored as 0.
    Execute(writer_sql::InsertLookupEntry(table->SystemId, *trustee_id, *item, access_val));
  }
}

}  // namespace stockade
