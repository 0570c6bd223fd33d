// The trustee writer and the lookup-table mirror, with the statement helpers of every writer.

#include "writers/security_writers.h"

#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"
#include "writers/writer_statements.h"
#include "writers/writer_util.h"

namespace stockade {

namespace {

const std::string& kSep = kSeparatorLine;

std::string N(std::int64_t value) { return std::to_string(value); }

// The audit item kind of a document's trustee, and the audit writer's trustee-kind codes.
constexpr std::int32_t kAuditDocumentTrustee = 2;
constexpr std::int32_t kAuditPersonName = -1;
constexpr std::int32_t kAuditGroupName = -2;

}  // namespace

// --- statement helpers --------------------------------------------------------------------------

bool SecurityWriters::LastStatementAccepted() {
  platform::dm::PcdSql* sql = m_session.pSQL();
  if (sql == nullptr) return false;
  try {
    const std::int32_t code = sql->ErrorCode();
    return code == 0 || code == 9;
  } catch (const platform::PlatformError&) {
    return false;
  }
}

bool SecurityWriters::Execute(const std::string& statement) {
  const bool accepted = m_session.RunSQL(statement) && LastStatementAccepted();
  try {
    m_session.Sql.ReleaseResults();
  } catch (const platform::PlatformError&) {
  }
  return accepted;
}

std::optional<std::vector<std::vector<std::string>>> SecurityWriters::Query(
    const std::string& statement) {
  std::optional<std::vector<std::vector<std::string>>> rows;
  try {
    if (m_session.RunSQL(statement) && LastStatementAccepted()) rows = m_session.Sql.CopyRows();
    m_session.Sql.ReleaseResults();
  } catch (const platform::PlatformError&) {
    rows.reset();
  }
  return rows;
}

std::optional<std::int32_t> SecurityWriters::ResolveTrusteeId(TrusteeKind kind,
                                                              const std::string& name) {
  const std::string library = m_session.CurrentLibraryName();
  if (auto cached = m_trustee_ids.Find(library, kind, name)) return cached;
  const auto rows = Query(writer_sql::TrusteeId(kind, name));
  if (!rows || rows->empty() || rows->front().empty()) return std::nullopt;
  const std::optional<std::int32_t> id = writer_util::ParseWhole(rows->front().front());
  if (!id) return std::nullopt;
  m_trustee_ids.Add(library, kind, name, *id);
  return id;
}

// --- PostPOG ------------------------------------------------------------------------------------

bool SecurityWriters::PostPOG(std::int32_t DocNumber, const std::string& POG,
                              std::int32_t PogFlag, std::int32_t PostFlag, std::int32_t Rights,
                              const std::string& Table_Name, std::int32_t Table_Item,
                              bool CloseDoc, bool UseSQL) {
  if (POG.empty() || DocNumber == 0) return false;
  Session& s = m_session;
  const TrusteeKind kind = TrusteeKindOf(PogFlag);
  const bool person = kind == TrusteeKind::Person;
  const std::string doc = N(DocNumber);

  std::optional<std::int32_t> trustee_id;
  if (UseSQL) {
    const std::string library = s.CurrentLibraryName();
    trustee_id = m_trustee_ids.Find(library, kind, POG);
    if (!trustee_id) {
      s.WriteLog("Preparing to secure item #" + doc + (person ? " for user " : " for group ") +
                 POG);
      s.WriteLog(kSep);
      trustee_id = ResolveTrusteeId(kind, POG);
      if (!trustee_id) {
        s.WriteLog("Warning: " + std::string(person ? "User " : "Group ") + POG +
                   " does not exist in library " + library + " - no security written for item #" +
                   doc);
        s.WriteLog(kSep);
      }
    }
  } else if (!s.Dm.CurrentProfile) {
    s.WriteLog("Error: Profile object not open for item #" + doc);
    s.WriteLog(kSep);
    return false;
  }

  const bool removal = PostFlag == -1 || Rights == kRightsRemove;
  const bool deny =
      !removal && s.Library.EnhancedACL == "Y" && (Rights == 0 || Rights == kRightsDeny);
  if (deny) Rights = kRightsDeny;
  const std::int32_t audit_kind = person ? kAuditPersonName : kAuditGroupName;

  if (removal) {
    s.WriteLog(person ? "Removing any existing Security for item #" + doc + " User " + POG
                      : "Removing any existing Security for Document #" + doc + " Group " + POG);
    s.WriteLog(kSep);
    // Audited while the rows are still there, so the audit holds the rights being removed.
    Set_Tarn_Audit(kAuditDocumentTrustee, -1, audit_kind, 0, DocNumber, POG);
  } else if (deny) {
    s.WriteLog(std::string("Enhanced ACL enabled - Denying access to ") +
               (person ? "User " : "Group ") + POG);
    s.WriteLog(kSep);
  } else {
    s.WriteLog("Adding Security for item #" + doc + (person ? " to User " : " to Group ") + POG +
               " with Rights " + N(Rights));
    s.WriteLog(kSep);
  }

  if (!UseSQL) {
    if (!PostByProfile(DocNumber, POG, kind, removal, Rights)) return false;
    // The wall item's lookup row follows the saved change; a removal stays a removal there.
    Lookup_Security(Table_Name, N(Table_Item), POG, removal ? -1 : PostFlag, Rights, PogFlag);
    return true;
  }

  bool written = true;
  if (trustee_id) {
    if (removal) {
      written = Execute(writer_sql::RemoveTrustee(DocNumber, *trustee_id));
    } else {
      // The trustee's old rows go first, so that repeated writes and an allow beside a deny
      // cannot pile up; without that DELETE the INSERT must not run either.
      written = Execute(writer_sql::ClearTrustee(DocNumber, *trustee_id)) &&
                Execute(writer_sql::InsertTrustee(DocNumber, *trustee_id, Rights));
    }
  }
  s.WriteLog(kSep);
  if (!written) {
    s.WriteLog("Error: The server rejected the security change for item #" + doc +
               (person ? " User " : " Group ") + POG);
    s.WriteLog(kSep);
    return false;
  }
  if (!removal) Set_Tarn_Audit(kAuditDocumentTrustee, 1, audit_kind, Rights, DocNumber, POG);
  s.WriteLog(kSep);
  return true;
}

bool SecurityWriters::PostByProfile(std::int32_t doc_number, const std::string& pog,
                                    TrusteeKind kind, bool removal, std::int32_t rights) {
  Session& s = m_session;
  const std::shared_ptr<platform::dm::DmProfile> profile = s.Dm.CurrentProfile;
  const bool person = kind == TrusteeKind::Person;
  try {
    const std::shared_ptr<platform::dm::DmTrustees> trustees = profile->Trustees();
    if (removal) {
      // A profile without a trustee list has nothing to remove.
      if (trustees) person ? trustees->RemovePerson(pog) : trustees->RemoveGroup(pog);
    } else if (!trustees) {
      s.WriteLog("Error: The profile of item #" + N(doc_number) +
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
  std::optional<platform::PlatformError> raised;
  try {
    saved = profile->Save(ProfileOpenMode);
  } catch (const platform::PlatformError& error) {
    raised = error;
  }
  if (!saved) {
    platform::dm::DmErrorInfo info;
    std::int32_t profile_doc = doc_number;
    try {
      info = profile->ErrorInfo();
      profile_doc = profile->DocNumber();
    } catch (const platform::PlatformError&) {
    }
    if (info.ErrNumber == 0 && raised) info = {raised->Number(), raised->Description()};
    s.WriteLog("Error: " + N(info.ErrNumber) +
               (info.ErrDescription.empty() ? "" : " [" + info.ErrDescription + "]") +
               " - Saving changes to profile for Document #" + N(profile_doc));
    s.WriteLog(kSep);
    return false;
  }
  // An addition is audited once it is saved; a removal was audited before the change.
  if (!removal) {
    Set_Tarn_Audit(kAuditDocumentTrustee, 1, person ? kAuditPersonName : kAuditGroupName, rights,
                   doc_number, pog);
  }
  s.WriteLog(kSep);
  return true;
}

// --- Lookup_Security ----------------------------------------------------------------------------

bool SecurityWriters::Lookup_Security(const std::string& Table_Name, const std::string& Table_Item,
                                      const std::string& POG, std::int32_t PostFlag,
                                      std::int32_t Rights, std::int32_t PogFlag) {
  Session& s = m_session;
  if (!s.Library.LookupSecurityPresent || Table_Name.empty() || POG.empty()) return true;
  const std::string about = "Table " + Table_Name + " PersonOrGroup " + POG + " Item " + Table_Item;
  s.ShowStatus("Processing Lookup_Security for " + about);
  s.WriteLog(kSep);
  if (s.Facts.ValidationTables.empty()) {
    s.WriteLog("Warning: No data dictionary information available to proceed");
    return true;
  }

  const auto trustee = Query(writer_sql::TrusteeId(TrusteeKindOf(PogFlag), POG));
  const std::optional<std::int32_t> trustee_id =
      trustee && !trustee->empty() && !trustee->front().empty()
          ? writer_util::ParseWhole(trustee->front().front())
          : std::nullopt;
  if (!trustee_id) {
    s.WriteLog("Warning: User or Group " + POG + " does not exist");
    return true;
  }

  const std::string library = s.CurrentLibraryName();
  const ValidationTableEntry* table = nullptr;
  for (const ValidationTableEntry& entry : s.Facts.ValidationTables) {
    if (entry.Library == library && entry.TableName == Table_Name) {
      table = &entry;
      break;
    }
  }
  if (table == nullptr) {
    s.WriteLog("Warning: Table " + Table_Name + " not found in DOCSTABLES");
    return true;
  }
  if (!IsSafeIdentifier(Table_Name) || !writer_util::ParseWhole(table->SystemId)) {
    s.WriteLog("Warning: Table " + Table_Name + " is not a valid table name");
    return true;
  }

  const std::optional<std::int32_t> item = writer_util::ParseWhole(Table_Item);
  std::int32_t count = 0;
  if (item) {
    const auto rows = Query(writer_sql::CountLookupItem(Table_Name, *item));
    if (rows && !rows->empty() && !rows->front().empty()) {
      count = writer_util::ParseWhole(rows->front().front()).value_or(0);
    }
  }
  if (count == 0) {
    s.WriteLog("Warning: Item with System_ID " + Table_Item + " does not exist in table " +
               Table_Name);
    return true;
  }

  s.ShowStatus("Removing Lookup_Security Entry for " + about);
  s.WriteLog(kSep);
  Execute(writer_sql::DeleteLookupEntry(table->SystemId, *item, *trustee_id));
  if (PostFlag != -1) {
    // Ordinary rights allow; 0, a deny and the file-part levels above 255 deny.
    const std::int32_t access_val = Rights != 0 && Rights <= kRightsFull ? 1 : 0;
    s.ShowStatus("Adding Lookup_Security Entry for " + about);
    s.WriteLog(kSep);
    Execute(writer_sql::InsertLookupEntry(table->SystemId, *trustee_id, *item, access_val));
  }
  return true;
}

}  // namespace stockade
