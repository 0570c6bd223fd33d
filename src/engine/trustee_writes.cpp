// The writes of a walled document: the rights maps and list adjustments by kind of item, the
// trustee writes with the exclusionary-wall rules, DOCS_USERS and the author and typist, and the
// closing of the write with the running user's rights, the results check and the after-snapshot.

#include <algorithm>

#include "engine/rights_maps.h"
#include "engine/securing_context.h"
#include "engine/securing_engine.h"
#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "writers/security_writers.h"

namespace stockade {

namespace {

constexpr std::int32_t kRecordsManagersRights = 511;
constexpr std::int32_t kAllDeniedDocsUsersRights = 301;

// The entry of `trustee` in the list, or none.
const PeopleGroupsEntry* FindTrustee(const std::vector<PeopleGroupsEntry>& list,
                                     const std::string& trustee) {
  for (const PeopleGroupsEntry& entry : list) {
    if (entry.Trustee == trustee) return &entry;
  }
  return nullptr;
}

// DOCS_USERS as the trustees written are kept (a group).
const std::string kDocsUsersKey = "2:" + kDocsUsers;

const std::string kOnlyAuthorTypistWalled =
    "Not adding DOCS_USERS because only the AUTHOR and/or TYPIST are identified in the Wall";

// Denies are written before grants, so that a securing stopped half-way never leaves a trustee
// with access through a group that a deny still to come would have taken away. (Rights 0 deny
// where the library uses enhanced ACLs.)
bool Denies(const PeopleGroupsEntry& entry) {
  return entry.Rights == kRightsDeny || entry.Rights == 0;
}

// The kind a trustee of the list is written as: an entry not identified (RECORDS_MANAGERS,
// DOCS_USERS, a file part's trustee) as a group.
TrusteeKind WrittenKind(const PeopleGroupsEntry& entry) {
  return entry.Kind.value_or(TrusteeKind::Group);
}

// What writing an entry of the list does: its rights, or its removal.
TrusteeChange ListedChange(const PeopleGroupsEntry& entry) {
  return entry.Rights == kListedRemoval ? TrusteeChange::Remove : TrusteeChange::Post;
}

// The wall item an entry of the list comes from; none for an entry no wall row names (DOCS_USERS,
// RECORDS_MANAGERS, the author and typist).
std::optional<WallItem> WallOf(const PeopleGroupsEntry& entry) {
  if (entry.WallTable.empty()) return std::nullopt;
  return WallItem{entry.WallTable, WholeValue(entry.WallItem)};
}

// The entries of the list, the denies first, each group in the list's order.
std::vector<PeopleGroupsEntry*> DeniesFirst(std::vector<PeopleGroupsEntry>& list) {
  std::vector<PeopleGroupsEntry*> order;
  for (PeopleGroupsEntry& entry : list) {
    if (Denies(entry)) order.push_back(&entry);
  }
  for (PeopleGroupsEntry& entry : list) {
    if (!Denies(entry)) order.push_back(&entry);
  }
  return order;
}

// The entries of the list that the walls gave (with those the rights maps added): every entry but
// the proxy users.
std::int64_t WallGiven(const std::vector<PeopleGroupsEntry>& list) {
  return std::ranges::count_if(
      list, [](const PeopleGroupsEntry& entry) { return entry.ProxySource.empty(); });
}

}  // namespace

SecuringEngine::Road SecuringEngine::AdjustTrusteeList(SecuringContext& ctx) {
  std::vector<PeopleGroupsEntry>& list = ctx.Plan.PeopleGroups;
  if (ctx.Entry.Facts.ITEM_TYPE == "W") {
    for (PeopleGroupsEntry& entry : list) {
      if (entry.Trustee != kMissingTrustee) {
        entry.Rights = WholeValue(WorkspaceRightsMap(FormatWhole(entry.Rights)));
      }
    }
  } else if (ctx.Entry.IsFilePart) {
    AddFilePartTrustees(ctx);
    MapFilePartRights(ctx);
  }

  ctx.Plan.ViewUnsecured = true;
  if (ctx.Walls.AppendOption && ctx.Earlier.DefaultRights == 1) {
    const PeopleGroupsEntry* docs_users = FindTrustee(list, kDocsUsers);
    if (docs_users != nullptr && docs_users->Rights == kRightsFull) {
      if (const Road road = CheckViewUnsecured(ctx); road != Road::Continue) return road;
    }
  }

  m_session.ShowStatus("Setting " + FormatWhole(static_cast<std::int64_t>(list.size())) +
                       " Trustee(s) for Item #" + ctx.Doc.DN);
  Log(kSeparatorLine);
  return Road::Continue;
}

void SecuringEngine::AddFilePartTrustees(SecuringContext& ctx) {
  std::vector<PeopleGroupsEntry>& list = ctx.Plan.PeopleGroups;
  bool all_denied = true;
  bool has_records_managers = false;
  for (const PeopleGroupsEntry& entry : list) {
    if (entry.Trustee == kMissingTrustee) continue;
    if (entry.Trustee == kRecordsManagers) has_records_managers = true;
    if (all_denied && entry.Trustee != kRecordsManagers && entry.Rights != kRightsDeny) {
      all_denied = false;
    }
  }
  // A wall row that wrote nothing may have been a grant, and walls that name no one deny no one:
  // neither opens the file part to everyone.
  if (ctx.Walls.UnwrittenGrant || ctx.Walls.WallsNameNoOne) all_denied = false;
  if (!has_records_managers) {
    m_session.ShowStatus("Adding RECORDS_MANAGERS to list of trustees with rights 511");
    Log(kSeparatorLine);
    list.push_back({kRecordsManagers, kRecordsManagersRights, std::nullopt, "", "", 0});
  }
  if (all_denied) {
    m_session.ShowStatus(
        "Adding DOCS_USERS to list of trustees with rights 301 because all PeopleGroups in wall "
        "are denied");
    Log(kSeparatorLine);
    list.push_back({kDocsUsers, kAllDeniedDocsUsersRights, std::nullopt, "", "", 0});
  }
}

void SecuringEngine::MapFilePartRights(SecuringContext& ctx) {
  std::vector<PeopleGroupsEntry>& list = ctx.Plan.PeopleGroups;
  m_session.ShowStatus("Mapping FILE_PART trustee rights from PROFILE values");
  Log(kSeparatorLine);
  for (PeopleGroupsEntry& entry : list) {
    if (entry.Trustee == kMissingTrustee || entry.Trustee == kDocsUsers) continue;
    if (entry.Trustee == kRecordsManagers) {
      if (entry.Rights != kRecordsManagersRights) {
        LogStep("Mapping security for " + entry.Trustee + " to 511");
        entry.Rights = kRecordsManagersRights;
      }
      continue;
    }
    const FilePartMapping mapped = FilePartRightsMap(entry.Trustee, FormatWhole(entry.Rights));
    if (!mapped.LogLine.empty()) LogStep(mapped.LogLine);
    entry.Rights = WholeValue(mapped.Rights);
  }
}

SecuringEngine::Road SecuringEngine::CheckViewUnsecured(SecuringContext& ctx) {
  for (const PeopleGroupsEntry& entry : ctx.Plan.PeopleGroups) {
    if (entry.Trustee == kMissingTrustee || entry.Kind != TrusteeKind::Person) continue;
    const std::optional<QueryRows> count = m_session.Sql.Query(
        "SELECT COUNT(*) FROM [OWNER].GROUPS G LEFT OUTER JOIN [OWNER].PEOPLEGROUPS PG ON "
        "PG.GROUPS_SYSTEM_ID = G.SYSTEM_ID LEFT OUTER JOIN [OWNER].PEOPLE P ON "
        "P.SYSTEM_ID = PG.PEOPLE_SYSTEM_ID WHERE G.VIEW_UNSECURED = 'N' AND P.USER_ID = '" +
        SqlQuote(entry.Trustee) + "'");
    if (!count) {
      // Everyone would be added beside a person who may not see unsecured objects.
      LogStep("Error: Unable to check whether " + entry.Trustee +
              " may view unsecured objects for Item #" + ctx.Doc.DN);
      return Road::Failed;
    }
    if (NumericValue(count->FirstValue()) != 0) {
      ctx.Plan.ViewUnsecured = false;
      LogStep("Notice: " + entry.Trustee +
              " is a member of a Group that is not allowed to view Unsecured Objects");
      break;
    }
  }
  return Road::Continue;
}

// The trustee writes of one document: the state that their steps share, and the steps.
class SecuringEngine::TrusteeWriter {
 public:
  TrusteeWriter(SecuringEngine& engine, SecuringContext& ctx)
      : m_engine(engine),
        m_ctx(ctx),
        m_facts(ctx.Entry.Facts),
        m_user(engine.RunningUser(ctx)),
        m_me(ToUpper(m_user)),
        m_listed(WallGiven(ctx.Plan.PeopleGroups)) {}

  // The writes: Continue, or Failed after a refused write, the profile edit then abandoned.
  Road Run();

 private:
  // The writes in their order: the listed trustees, DOCS_USERS, the author and typist by
  // default, and the running user's own entry last. A refused write fails the document, and
  // nothing more is written for it.
  Road WriteAll();
  // The trustee `pog` of this document; `sid` is the SYSTEM_ID it was found by (0: looked up by
  // name).
  TrusteeRef Trustee(const std::string& pog, TrusteeKind kind, std::int32_t sid = 0) const {
    return {m_ctx.Doc.DocNumber, pog, kind, sid, m_ctx.Doc.Writes.Mode};
  }
  // One trustee row: an addition (Post) or a removal. Continue, or Failed with its Error line
  // when the write was refused.
  Road Write(const TrusteeRef& trustee, TrusteeChange change, AccessRights rights,
             const std::optional<WallItem>& wall = std::nullopt);
  // The removal that comes before an addition of the same trustee.
  void Announce(const TrusteeRef& trustee);
  // The running user, the author and the typist are people: a group of the same name is a group.
  bool IsMe(const std::string& pog, TrusteeKind kind) const;
  bool IsPerson(const PeopleGroupsEntry& entry, std::int32_t system_id) const;
  // A trustee of the list: the removal and then the addition with its rights (or, with the
  // rights that remove it, the removal again, written).
  Road WriteEntry(PeopleGroupsEntry* entry);
  // CloseDoc stays true (an exclusionary wall) unless the walls give someone other than the
  // author and typist rights from 1 to 255, or a wall row that wrote nothing might have. Proxy
  // users are written with their rights but do not count.
  void DecideExclusionaryWall();
  // Every trustee of the list but the running user's own entry, which is kept for last.
  Road WriteListedTrustees();
  // A listed trustee: passed over when it gets no rights here (a file part's or a workspace's
  // removal is written on the way), else written.
  Road WriteListed(PeopleGroupsEntry& entry);
  Road WriteListedTrustee(PeopleGroupsEntry& entry);
  // The rights the author or typist (`who`) keeps; nothing when they are to be removed.
  std::optional<AccessRights> ApplyOverride(PeopleGroupsEntry& entry, const std::string& who,
                                            std::int32_t override_rights);
  // DOCS_USERS when the list does not name it.
  Road SettleDocsUsers(bool default_condition);
  // The removal of DOCS_USERS, unless the closing already removed its rows.
  Road RemoveDocsUsers();
  // The author and typist who get no rights from the list.
  Road WriteAuthorTypistDefaults(bool default_condition);
  // Full rights for the author or typist (`who`); `override_rights` are those they held.
  Road WriteDefault(const std::string& user_id, std::int32_t sid, const std::string& who,
                    std::int32_t override_rights);

  SecuringEngine& m_engine;
  SecuringContext& m_ctx;
  const ProfileFacts& m_facts;
  const std::string m_user;
  const std::string m_me;       // the running user, upper-cased
  const std::int64_t m_listed;  // the trustees of the list that the walls gave
  bool m_docs_users_in_list = false;
  // The rights the author and the typist got, from the list or by default; nothing until then.
  std::optional<AccessRights> m_author_rights;
  std::optional<AccessRights> m_typist_rights;
  PeopleGroupsEntry* m_own_entry = nullptr;
};

SecuringEngine::Road SecuringEngine::WriteTrustees(SecuringContext& ctx) {
  return TrusteeWriter(*this, ctx).Run();
}

SecuringEngine::Road SecuringEngine::TrusteeWriter::Run() {
  const Road road = WriteAll();
  if (road == Road::Failed && !m_ctx.Earlier.SqlOnly) m_engine.AbandonProfileEdit();
  return road;
}

SecuringEngine::Road SecuringEngine::TrusteeWriter::WriteAll() {
  m_ctx.Plan.CloseDoc = true;
  m_ctx.Plan.RunningUserIsTrustee = false;
  if (!m_ctx.Plan.PeopleGroups.empty() || !m_ctx.Walls.UnresolvedWalls.empty()) {
    DecideExclusionaryWall();
    if (const Road road = WriteListedTrustees(); road != Road::Continue) return road;
  }
  if (m_ctx.Entry.IsFilePart) return WriteEntry(m_own_entry);

  const bool default_condition = m_ctx.Earlier.DefaultRights == 0 ||
                                 (m_ctx.Earlier.DefaultRights == 1 && !m_ctx.Walls.AppendOption);
  if (!m_docs_users_in_list) {
    if (const Road road = SettleDocsUsers(default_condition); road != Road::Continue) return road;
  }
  if (const Road road = WriteAuthorTypistDefaults(default_condition); road != Road::Continue) {
    return road;
  }
  if (const Road road = WriteEntry(m_own_entry); road != Road::Continue) return road;
  if (m_author_rights && m_typist_rights) {
    m_engine.LogStep("Notice: Both the author " + m_facts.People.AuthorUserId + " and typist " +
                     m_facts.People.TypistUserId + " were walled from document " + m_ctx.Doc.DN);
  }
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::TrusteeWriter::Write(const TrusteeRef& trustee,
                                                          TrusteeChange change, AccessRights rights,
                                                          const std::optional<WallItem>& wall) {
  const bool addition = change == TrusteeChange::Post;
  const std::string key =
      (trustee.Kind == TrusteeKind::Person ? "1:" : "2:") + ToUpper(trustee.POG);
  // After the closing removed the document's rows (a public document's DOCS_USERS rows), a
  // trustee's first addition is one INSERT; the running user's closing row is always replaced.
  const bool removed =
      m_ctx.Written.RowsReplaced || (m_ctx.Written.DocsUsersRemoved && key == kDocsUsersKey);
  const bool without_rows = addition && removed && !IsMe(trustee.POG, trustee.Kind) &&
                            !m_ctx.Written.WrittenTrustees.contains(key);
  const WriteBy by = m_ctx.Earlier.SqlOnly ? WriteBy::Sql : WriteBy::Profile;
  SecurityWriters& writers = m_engine.m_writers;
  const bool written = without_rows ? writers.AddTrusteeWithoutRows(trustee, rights, by, wall)
                                    : writers.PostPOG(trustee, change, rights, by, wall);
  if (written && addition) m_ctx.Written.WrittenTrustees.insert(key);
  if (written) return Road::Continue;
  // Whatever the write was (an addition, a deny, a removal), the document fails, and nothing
  // more is written for it.
  m_engine.NoteRefusal(m_ctx,
                       (addition ? "write the trustee " : "remove the trustee ") + trustee.POG,
                       m_ctx.Errors.RefusedWrites);
  return Road::Failed;
}

void SecuringEngine::TrusteeWriter::Announce(const TrusteeRef& trustee) {
  m_engine.m_writers.AnnounceReplacement(trustee,
                                         m_ctx.Earlier.SqlOnly ? WriteBy::Sql : WriteBy::Profile);
}

bool SecuringEngine::TrusteeWriter::IsMe(const std::string& pog, TrusteeKind kind) const {
  // The DM compares user names without regard to case or trailing blanks.
  std::string name = ToUpper(pog);
  name.erase(name.find_last_not_of(' ') + 1);
  return kind == TrusteeKind::Person && !m_me.empty() && name == m_me;
}

bool SecuringEngine::TrusteeWriter::IsPerson(const PeopleGroupsEntry& entry,
                                             std::int32_t system_id) const {
  return entry.Kind == TrusteeKind::Person && system_id > 0 && entry.SystemId == system_id;
}

SecuringEngine::Road SecuringEngine::TrusteeWriter::WriteEntry(PeopleGroupsEntry* entry) {
  if (entry == nullptr) return Road::Continue;
  const TrusteeRef trustee = Trustee(entry->Trustee, WrittenKind(*entry), entry->SystemId);
  Announce(trustee);
  return Write(trustee, ListedChange(*entry), entry->Rights, WallOf(*entry));
}

void SecuringEngine::TrusteeWriter::DecideExclusionaryWall() {
  if (m_ctx.Walls.UnwrittenGrant) m_ctx.Plan.CloseDoc = false;
  for (const PeopleGroupsEntry& entry : m_ctx.Plan.PeopleGroups) {
    const AccessRights rights = entry.Rights;
    if (entry.ProxySource.empty() && entry.Trustee != kMissingTrustee &&
        !IsPerson(entry, m_facts.People.AUTHOR) && !IsPerson(entry, m_facts.People.TYPIST) &&
        rights > 0 && rights <= 255) {
      m_ctx.Plan.CloseDoc = false;
    }
  }
  m_engine.LogStep(m_ctx.Plan.CloseDoc ? "This IS an Exclusionary Wall (CloseDoc = True)"
                                       : "This is NOT an Exclusionary Wall (CloseDoc = False)");
}

SecuringEngine::Road SecuringEngine::TrusteeWriter::WriteListedTrustees() {
  // The running user's own entry is written last: until then their full-rights row keeps the
  // document closed to everyone else and lets the DM save the other trustees.
  for (PeopleGroupsEntry* entry : DeniesFirst(m_ctx.Plan.PeopleGroups)) {
    if (const Road road = WriteListed(*entry); road != Road::Continue) return road;
  }
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::TrusteeWriter::WriteListed(PeopleGroupsEntry& entry) {
  if (entry.Trustee == kMissingTrustee) return Road::Continue;
  if (!entry.Kind && !m_ctx.Entry.IsFilePart) return Road::Continue;
  if (entry.Trustee == kDocsUsers && !m_ctx.Plan.ViewUnsecured) {
    m_engine.LogStep(
        "Not adding DOCS_USERS because at least one Trustee is not allowed to work with "
        "Unsecured objects");
    return Road::Continue;
  }
  if (entry.Trustee == kDocsUsers && m_listed == m_ctx.Plan.FullRightsAuthorTypistCount) {
    m_engine.LogStep(kOnlyAuthorTypistWalled);
    return Road::Continue;
  }
  if (ListedChange(entry) == TrusteeChange::Remove) {
    if (m_ctx.Entry.IsFilePart || m_facts.ITEM_TYPE == "W") {
      return Write(Trustee(entry.Trustee, WrittenKind(entry)), TrusteeChange::Remove, 0);
    }
    return Road::Continue;
  }
  return WriteListedTrustee(entry);
}

SecuringEngine::Road SecuringEngine::TrusteeWriter::WriteListedTrustee(PeopleGroupsEntry& entry) {
  const bool me = IsMe(entry.Trustee, WrittenKind(entry));
  if (me) {
    m_engine.LogStep(entry.Trustee + " is me! (" + m_user + ") and I will get rights " +
                     FormatWhole(entry.Rights));
    m_ctx.Plan.RunningUserRights = entry.Rights;
    m_ctx.Plan.RunningUserIsTrustee = true;
  }
  if (!m_ctx.Entry.IsFilePart) {
    if (ToUpper(entry.Trustee) == kDocsUsers) m_docs_users_in_list = true;
    if (!m_facts.People.TypistUserId.empty() && IsPerson(entry, m_facts.People.TYPIST)) {
      m_typist_rights = ApplyOverride(entry, "Typist", m_ctx.Plan.TypistOverrideRights);
    }
    // Tested with the rights as the typist step left them: one person who is both gets the
    // author's override.
    if (!m_facts.People.AuthorUserId.empty() && IsPerson(entry, m_facts.People.AUTHOR)) {
      m_author_rights = ApplyOverride(entry, "Author", m_ctx.Plan.AuthorOverrideRights);
    }
  }
  if (me) {
    m_own_entry = &entry;
    return Road::Continue;
  }
  return WriteEntry(&entry);
}

// On an exclusionary wall the author or typist keeps the rights they held (or a wall gave them by
// name) instead of lower wall rights. Rights that remove them give them none: they then get
// their default rights.
std::optional<AccessRights> SecuringEngine::TrusteeWriter::ApplyOverride(
    PeopleGroupsEntry& entry, const std::string& who, std::int32_t override_rights) {
  if (m_ctx.Plan.CloseDoc && entry.Rights < kRightsFull) {
    m_engine.Log(entry.Trustee + " is the " + who + " - assigning override Rights Level " +
                 FormatWhole(override_rights));
    entry.Rights = override_rights;
    entry.Kind = TrusteeKind::Person;
  } else {
    m_engine.Log(entry.Trustee + " is the " + who + " - NOT assigning override Rights");
  }
  m_engine.Log(kSeparatorLine);
  if (entry.Rights == kListedRemoval) return std::nullopt;
  return entry.Rights;
}

SecuringEngine::Road SecuringEngine::TrusteeWriter::RemoveDocsUsers() {
  if (m_ctx.Written.DocsUsersRemoved) return Road::Continue;
  return Write(Trustee(kDocsUsers, TrusteeKind::Group), TrusteeChange::Remove, 0);
}

SecuringEngine::Road SecuringEngine::TrusteeWriter::SettleDocsUsers(bool default_condition) {
  if (m_ctx.Walls.WallsNameNoOne) {
    m_engine.LogStep("Removing DOCS_USERS because the walls of Item #" + m_ctx.Doc.DN +
                     " name no person or group the library knows");
    return RemoveDocsUsers();
  } else if (m_listed == m_ctx.Plan.FullRightsAuthorTypistCount) {
    m_engine.LogStep(kOnlyAuthorTypistWalled);
    // A public document keeps its rows under the walls: its everyone row must go.
    if (m_ctx.Earlier.DefaultRights == 0) {
      m_engine.LogStep(
          "Removing DOCS_USERS because only the AUTHOR and/or TYPIST are identified in the Wall "
          "and Default_Rights = 0");
      return RemoveDocsUsers();
    }
  } else if (m_facts.ITEM_TYPE == "W" || (!m_ctx.Plan.CloseDoc && m_facts.DEFAULT_RIGHTS == 0)) {
    m_engine.LogStep(
        "Removing DOCS_USERS because (CloseDoc is False and Default_Rights = 0) or "
        "Item_Type = 'W'");
    return RemoveDocsUsers();
  } else if (m_ctx.Plan.CloseDoc && default_condition) {
    m_engine.LogStep(
        "Adding DOCS_USERS because CloseDoc = True and (Default_Rights = 0 or "
        "(Default_Rights = 1 and AppendOption = 0))");
    return Write(Trustee(kDocsUsers, TrusteeKind::Group), TrusteeChange::Post, kRightsFull);
  }
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::TrusteeWriter::WriteAuthorTypistDefaults(
    bool default_condition) {
  if (!default_condition) return Road::Continue;
  if (!m_facts.People.TypistUserId.empty() && !m_typist_rights) {
    const Road road = WriteDefault(m_facts.People.TypistUserId, m_facts.People.TYPIST, "Typist",
                                   m_ctx.Plan.TypistOverrideRights);
    if (road != Road::Continue) return road;
    m_typist_rights = kRightsFull;
  }
  if (!m_facts.People.AuthorUserId.empty() &&
      m_facts.People.AuthorUserId != m_facts.People.TypistUserId && !m_author_rights) {
    const Road road = WriteDefault(m_facts.People.AuthorUserId, m_facts.People.AUTHOR, "Author",
                                   m_ctx.Plan.AuthorOverrideRights);
    if (road != Road::Continue) return road;
    m_author_rights = kRightsFull;
  }
  return Road::Continue;
}

// The author and typist who get no rights from the list get full rights by default, on an
// exclusionary wall whatever they held before.
SecuringEngine::Road SecuringEngine::TrusteeWriter::WriteDefault(const std::string& user_id,
                                                                 std::int32_t sid,
                                                                 const std::string& who,
                                                                 std::int32_t override_rights) {
  if (IsMe(user_id, TrusteeKind::Person)) {
    m_ctx.Plan.RunningUserIsTrustee = true;
    m_ctx.Plan.RunningUserRights = kRightsFull;
  }
  // The closing of a public document wrote them already.
  if (m_ctx.Written.DefaultsWritten.contains(sid)) return Road::Continue;
  m_engine.LogStep("Processing Security for " + who + " " + user_id);
  const TrusteeRef trustee = Trustee(user_id, TrusteeKind::Person, sid);
  Announce(trustee);
  if (m_ctx.Plan.CloseDoc) {
    const std::int32_t held =
        override_rights < 0 || override_rights > kRightsFull ? kRightsFull : override_rights;
    m_engine.LogStep("This is an exclusionary wall - cannot override " + who + " Rights (" +
                     FormatWhole(held) + ")");
  } else {
    m_engine.LogStep("This is not an exclusionary wall - setting default " + who +
                     " Rights 255 to " + user_id);
  }
  return Write(trustee, TrusteeChange::Post, kRightsFull);
}

SecuringEngine::Road SecuringEngine::CloseWrites(SecuringContext& ctx) {
  const ProfileFacts& f = ctx.Entry.Facts;
  if (!ctx.Earlier.SqlOnly) SaveProfile(ctx);
  LogStep("Finalizing security for Item #" + ctx.Doc.DN);
  if (!ctx.Written.MarkedSecured &&
      !m_writers.Set_Default_Rights(ctx.Doc.DocNumber, SecuredMark::Secured)) {
    NoteRefusal(ctx, "mark as secured", ctx.Errors.RefusedWrites);
    return Road::Failed;
  }
  LogStep("Finished Saving Security changes for Item #" + ctx.Doc.DN);
  if (ctx.Earlier.SqlOnly || ctx.Entry.IsFilePart || ctx.Entry.IsRecord || f.ITEM_TYPE == "W") {
    return Road::Done;
  }
  return VerifyTrusteeCount(ctx);
}

SecuringEngine::Road SecuringEngine::FinishWrites(SecuringContext& ctx) {
  Session& s = m_session;
  const std::string sid = FormatWhole(ctx.Entry.Facts.SYSTEM_ID);
  const Road ending = CloseWrites(ctx);
  if (ending == Road::Failed) return ending;

  // A refused take-back leaves the running user reading: the document fails (one left alone
  // stays so), and nothing that could open it (the results check's public row) is sent.
  if (!TakeBackRunningUserRow(ctx, false)) return ending == Road::Done ? Road::Failed : ending;

  LogStep("Checking security results");
  // Without a row count the document's rows are left as written: a guessed 0 would add the
  // public row. A document whose walls name no one stays closed, whatever is left of its rows.
  const std::optional<QueryRows> rows =
      s.Sql.Query("SELECT COUNT(*) FROM [OWNER].SECURITY WHERE THING = " + sid);
  if (rows && !ctx.Walls.WallsNameNoOne) {
    std::int32_t count = WholeValue(rows->FirstValue());
    if (count == 0) count = m_writers.AddPublicRow(ctx.Entry.Facts.SYSTEM_ID).value_or(0);
    if (count == 1) {
      const std::optional<QueryRows> public_rows = s.Sql.Query(
          "SELECT COUNT(*) FROM [OWNER].SECURITY WHERE PERSONORGROUP = 0 AND ACCESSRIGHTS = "
          "255 AND THING = " +
          sid);
      if (public_rows && NumericValue(public_rows->FirstValue()) == 1) {
        m_writers.Set_Default_Rights(ctx.Doc.DocNumber, SecuredMark::Unsecured);
      }
    }
  }
  m_writers.Set_Tarn_Security(ctx.Entry.Facts.SYSTEM_ID, SecuritySnapshot::After);
  AddActivityEntry(ctx);
  return ending;
}

}  // namespace stockade
