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

// The wall of a trustee that no wall row names (DOCS_USERS, the author and typist, a removal).
const std::string kNoWallTable;
const WallItem kNoWall{kNoWallTable, -1};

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
  std::vector<PeopleGroupsEntry>& list = ctx.PeopleGroups;
  if (ctx.Facts.ITEM_TYPE == "W") {
    for (PeopleGroupsEntry& entry : list) {
      if (entry.Trustee != kMissingTrustee) {
        entry.Rights = WholeValue(WorkspaceRightsMap(FormatWhole(entry.Rights)));
      }
    }
  } else if (ctx.IsFilePart) {
    AddFilePartTrustees(ctx);
    MapFilePartRights(ctx);
  }

  ctx.ViewUnsecured = true;
  if (ctx.AppendOption == 1 && ctx.Facts.DEFAULT_RIGHTS == 1) {
    const PeopleGroupsEntry* docs_users = FindTrustee(list, kDocsUsers);
    if (docs_users != nullptr && docs_users->Rights == kRightsFull &&
        CheckViewUnsecured(ctx) != Road::Continue) {
      return Road::Finish;
    }
  }

  ctx.DoneFlag = 1;
  m_session.ShowStatus("Setting " + FormatWhole(static_cast<std::int64_t>(list.size())) +
                       " Trustee(s) for Item #" + ctx.DN);
  Log(kSeparatorLine);
  return Road::Continue;
}

void SecuringEngine::AddFilePartTrustees(SecuringContext& ctx) {
  std::vector<PeopleGroupsEntry>& list = ctx.PeopleGroups;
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
  if (ctx.UnwrittenGrant || ctx.WallsNameNoOne) all_denied = false;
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
  std::vector<PeopleGroupsEntry>& list = ctx.PeopleGroups;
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
  for (const PeopleGroupsEntry& entry : ctx.PeopleGroups) {
    if (entry.Trustee == kMissingTrustee || entry.Kind != TrusteeKind::Person) continue;
    const std::optional<QueryRows> count = m_session.Sql.Query(
        "SELECT COUNT(*) FROM [OWNER].GROUPS G LEFT OUTER JOIN [OWNER].PEOPLEGROUPS PG ON "
        "PG.GROUPS_SYSTEM_ID = G.SYSTEM_ID LEFT OUTER JOIN [OWNER].PEOPLE P ON "
        "P.SYSTEM_ID = PG.PEOPLE_SYSTEM_ID WHERE G.VIEW_UNSECURED = 'N' AND P.USER_ID = '" +
        SqlQuote(entry.Trustee) + "'");
    if (!count) {
      // Everyone would be added beside a person who may not see unsecured objects.
      LogStep("Error: Unable to check whether " + entry.Trustee +
              " may view unsecured objects for Item #" + ctx.DN);
      ctx.DoneFlag = 0;
      return Road::Finish;
    }
    if (count->Count() != 0) {
      ctx.ViewUnsecured = false;
      LogStep("Notice: " + entry.Trustee +
              " is a member of a Group that is not allowed to view Unsecured Objects");
      break;
    }
  }
  return Road::Continue;
}

// The trustee writes of one document: the state that their steps share, and the steps.
struct SecuringEngine::TrusteeWriter {
  TrusteeWriter(SecuringEngine& engine, SecuringContext& ctx)
      : Engine(engine),
        Ctx(ctx),
        Facts(ctx.Facts),
        User(engine.RunningUser(ctx)),
        Me(ToUpper(User)),
        Listed(WallGiven(ctx.PeopleGroups)) {}

  // After a refused write: the profile edit is abandoned and the document finishes as failed.
  Road Failed();
  // The trustee `pog` of this document; `sid` is the SYSTEM_ID it was found by (0: looked up by
  // name).
  TrusteeRef Trustee(const std::string& pog, TrusteeKind kind, std::int32_t sid = 0) const {
    return {Ctx.DocNumber, pog, kind, sid};
  }
  // One trustee row: an addition (Post with rights other than kRightsRemove) or a removal. False,
  // with its Error line and Refused set, when the write was refused.
  bool Write(const TrusteeRef& trustee, TrusteeChange change, AccessRights rights,
             const WallItem& wall = kNoWall);
  // The removal that comes before an addition of the same trustee.
  void Announce(const TrusteeRef& trustee);
  // The running user, the author and the typist are people: a group of the same name is a group.
  bool IsMe(const std::string& pog, TrusteeKind kind) const;
  bool IsPerson(const PeopleGroupsEntry& entry, std::int32_t system_id) const;
  // A trustee of the list: the removal and then the addition with its rights.
  bool WriteEntry(PeopleGroupsEntry* entry);
  // CloseDoc stays true (an exclusionary wall) unless the walls give someone other than the
  // author and typist rights from 1 to 255, or a wall row that wrote nothing might have. Proxy
  // users are written with their rights but do not count.
  void DecideExclusionaryWall();
  // Every trustee of the list but the running user's own entry, which is kept for last.
  bool WriteListedTrustees();
  // Whether a listed trustee gets no rights here (a removal is written on the way).
  bool PassesOver(const PeopleGroupsEntry& entry);
  bool WriteListedTrustee(PeopleGroupsEntry& entry);
  void ApplyOverride(PeopleGroupsEntry& entry, const std::string& who, std::int32_t override_rights,
                     std::int32_t& assigned);
  // DOCS_USERS when the list does not name it.
  void SettleDocsUsers(bool default_condition);
  // The author and typist whom the list does not name.
  bool WriteAuthorTypistDefaults(bool default_condition);
  bool WriteDefault(const std::string& user_id, std::int32_t sid, const std::string& who,
                    std::int32_t& override_rights, std::int32_t& assigned);

  SecuringEngine& Engine;
  SecuringContext& Ctx;
  const ProfileFacts& Facts;
  const std::string User;
  const std::string Me;       // the running user, upper-cased
  const std::int64_t Listed;  // the trustees of the list that the walls gave
  bool DocsUsersInList = false;
  // A write was refused: the document fails.
  bool Refused = false;
  std::int32_t AuthorAssigned = -1;
  std::int32_t TypistAssigned = -1;
  PeopleGroupsEntry* OwnEntry = nullptr;
};

SecuringEngine::Road SecuringEngine::WriteTrustees(SecuringContext& ctx) {
  const ProfileFacts& f = ctx.Facts;
  TrusteeWriter w(*this, ctx);
  ctx.CloseDoc = true;
  ctx.RunningUserIsTrustee = 0;
  if (!ctx.PeopleGroups.empty() || !ctx.UnresolvedWalls.empty()) {
    w.DecideExclusionaryWall();
    if (!w.WriteListedTrustees()) return w.Failed();
  }
  if (ctx.IsFilePart) return w.WriteEntry(w.OwnEntry) ? Road::Continue : w.Failed();

  const bool default_condition =
      f.DEFAULT_RIGHTS == 0 || (f.DEFAULT_RIGHTS == 1 && ctx.AppendOption == 0);
  if (!w.DocsUsersInList) w.SettleDocsUsers(default_condition);
  if (w.Refused) return w.Failed();
  if (!w.WriteAuthorTypistDefaults(default_condition)) return w.Failed();
  if (!w.WriteEntry(w.OwnEntry)) return w.Failed();
  if (w.AuthorAssigned != -1 && w.TypistAssigned != -1) {
    LogStep("Notice: Both the author " + f.AuthorUserId + " and typist " + f.TypistUserId +
            " were walled from document " + ctx.DN);
  }
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::TrusteeWriter::Failed() {
  if (!Ctx.SqlOnly) Engine.AbandonProfileEdit();
  Ctx.Result = false;
  Ctx.DoneFlag = 0;
  return Road::Finish;
}

bool SecuringEngine::TrusteeWriter::Write(const TrusteeRef& trustee, TrusteeChange change,
                                          AccessRights rights, const WallItem& wall) {
  const bool addition = change == TrusteeChange::Post && rights != kRightsRemove;
  const std::string key =
      (trustee.Kind == TrusteeKind::Person ? "1:" : "2:") + ToUpper(trustee.POG);
  // After the closing removed the document's rows, a trustee's first addition is one INSERT;
  // the running user's closing row is always replaced.
  const bool without_rows = addition && Ctx.RowsReplaced && !IsMe(trustee.POG, trustee.Kind) &&
                            !Ctx.WrittenTrustees.contains(key);
  const WriteBy by = Ctx.SqlOnly ? WriteBy::Sql : WriteBy::Profile;
  const bool written = without_rows
                           ? Engine.m_writers.AddTrusteeWithoutRows(trustee, rights, by, wall)
                           : Engine.m_writers.PostPOG(trustee, change, rights, by, wall);
  if (written && addition) Ctx.WrittenTrustees.insert(key);
  if (!written) {
    // Whatever the write was (an addition, a deny, a removal), the document fails, and nothing
    // more is written for it.
    Refused = true;
    Engine.NoteRefusal(Ctx, (addition ? "write the trustee " : "remove the trustee ") + trustee.POG,
                       Ctx.RefusedWrites);
  }
  return written;
}

void SecuringEngine::TrusteeWriter::Announce(const TrusteeRef& trustee) {
  Engine.m_writers.AnnounceReplacement(trustee, Ctx.SqlOnly ? WriteBy::Sql : WriteBy::Profile);
}

bool SecuringEngine::TrusteeWriter::IsMe(const std::string& pog, TrusteeKind kind) const {
  // The DM compares user names without regard to case or trailing blanks.
  std::string name = ToUpper(pog);
  name.erase(name.find_last_not_of(' ') + 1);
  return kind == TrusteeKind::Person && !Me.empty() && name == Me;
}

bool SecuringEngine::TrusteeWriter::IsPerson(const PeopleGroupsEntry& entry,
                                             std::int32_t system_id) const {
  return entry.Kind == TrusteeKind::Person && system_id > 0 && entry.SystemId == system_id;
}

bool SecuringEngine::TrusteeWriter::WriteEntry(PeopleGroupsEntry* entry) {
  if (entry == nullptr) return true;
  const TrusteeRef trustee = Trustee(entry->Trustee, WrittenKind(*entry), entry->SystemId);
  Announce(trustee);
  return Write(trustee, TrusteeChange::Post, entry->Rights,
               {entry->WallTable, WholeValue(entry->WallItem)});
}

void SecuringEngine::TrusteeWriter::DecideExclusionaryWall() {
  if (Ctx.UnwrittenGrant) Ctx.CloseDoc = false;
  for (const PeopleGroupsEntry& entry : Ctx.PeopleGroups) {
    const AccessRights rights = entry.Rights;
    if (entry.ProxySource.empty() && entry.Trustee != kMissingTrustee &&
        !IsPerson(entry, Facts.AUTHOR) && !IsPerson(entry, Facts.TYPIST) && rights > 0 &&
        rights <= 255) {
      Ctx.CloseDoc = false;
    }
  }
  Engine.LogStep(Ctx.CloseDoc ? "This IS an Exclusionary Wall (CloseDoc = True)"
                              : "This is NOT an Exclusionary Wall (CloseDoc = False)");
}

bool SecuringEngine::TrusteeWriter::WriteListedTrustees() {
  // The running user's own entry is written last: until then their full-rights row keeps the
  // document closed to everyone else and lets the DM save the other trustees.
  for (PeopleGroupsEntry* listed_entry : DeniesFirst(Ctx.PeopleGroups)) {
    PeopleGroupsEntry& entry = *listed_entry;
    if (PassesOver(entry)) {
      if (Refused) return false;
      continue;
    }
    if (!WriteListedTrustee(entry)) return false;
  }
  return true;
}

bool SecuringEngine::TrusteeWriter::PassesOver(const PeopleGroupsEntry& entry) {
  if (entry.Trustee == kMissingTrustee) return true;
  if (!entry.Kind && !Ctx.IsFilePart) return true;
  if (entry.Trustee == kDocsUsers && !Ctx.ViewUnsecured) {
    Engine.LogStep(
        "Not adding DOCS_USERS because at least one Trustee is not allowed to work with "
        "Unsecured objects");
    return true;
  }
  if (entry.Trustee == kDocsUsers && Listed == Ctx.FullRightsAuthorTypistCount) {
    Engine.LogStep(kOnlyAuthorTypistWalled);
    return true;
  }
  if (entry.Rights == kRightsRemove) {
    if (Ctx.IsFilePart || Facts.ITEM_TYPE == "W") {
      Write(Trustee(entry.Trustee, WrittenKind(entry)), TrusteeChange::Remove, 0);
    }
    return true;
  }
  return false;
}

bool SecuringEngine::TrusteeWriter::WriteListedTrustee(PeopleGroupsEntry& entry) {
  const bool me = IsMe(entry.Trustee, WrittenKind(entry));
  if (me) {
    Engine.LogStep(entry.Trustee + " is me! (" + User + ") and I will get rights " +
                   FormatWhole(entry.Rights));
    Ctx.RunningUserRights = entry.Rights;
    Ctx.RunningUserIsTrustee = 1;
  }
  if (!Ctx.IsFilePart) {
    if (ToUpper(entry.Trustee) == kDocsUsers) DocsUsersInList = true;
    if (!Facts.TypistUserId.empty() && IsPerson(entry, Facts.TYPIST)) {
      ApplyOverride(entry, "Typist", Ctx.TypistOverrideRights, TypistAssigned);
    }
    // Tested with the rights as the typist step left them: one person who is both gets the
    // author's override.
    if (!Facts.AuthorUserId.empty() && IsPerson(entry, Facts.AUTHOR)) {
      ApplyOverride(entry, "Author", Ctx.AuthorOverrideRights, AuthorAssigned);
    }
  }
  if (me) {
    OwnEntry = &entry;
    return true;
  }
  return WriteEntry(&entry);
}

// On an exclusionary wall the author or typist keeps the rights they held (or a wall gave them by
// name) instead of lower wall rights.
void SecuringEngine::TrusteeWriter::ApplyOverride(PeopleGroupsEntry& entry, const std::string& who,
                                                  std::int32_t override_rights,
                                                  std::int32_t& assigned) {
  if (Ctx.CloseDoc && entry.Rights < kRightsFull) {
    Engine.Log(entry.Trustee + " is the " + who + " - assigning override Rights Level " +
               FormatWhole(override_rights));
    entry.Rights = override_rights;
    entry.Kind = TrusteeKind::Person;
    assigned = override_rights;
  } else {
    Engine.Log(entry.Trustee + " is the " + who + " - NOT assigning override Rights");
    assigned = entry.Rights;
  }
  Engine.Log(kSeparatorLine);
}

void SecuringEngine::TrusteeWriter::SettleDocsUsers(bool default_condition) {
  if (Ctx.WallsNameNoOne) {
    Engine.LogStep("Removing DOCS_USERS because the walls of Item #" + Ctx.DN +
                   " name no person or group the library knows");
    Write(Trustee(kDocsUsers, TrusteeKind::Group), TrusteeChange::Remove, 0);
  } else if (Listed == Ctx.FullRightsAuthorTypistCount) {
    Engine.LogStep(kOnlyAuthorTypistWalled);
    // A public document keeps its rows under the walls: its everyone row must go.
    if (Facts.DEFAULT_RIGHTS == 0) {
      Engine.LogStep(
          "Removing DOCS_USERS because only the AUTHOR and/or TYPIST are identified in the Wall "
          "and Default_Rights = 0");
      Write(Trustee(kDocsUsers, TrusteeKind::Group), TrusteeChange::Remove, 0);
    }
  } else if (Facts.ITEM_TYPE == "W" || (!Ctx.CloseDoc && Facts.DEFAULT_RIGHTS == 0)) {
    Engine.LogStep(
        "Removing DOCS_USERS because (CloseDoc is False and Default_Rights = 0) or "
        "Item_Type = 'W'");
    Write(Trustee(kDocsUsers, TrusteeKind::Group), TrusteeChange::Remove, 0);
  } else if (Ctx.CloseDoc && default_condition) {
    Engine.LogStep(
        "Adding DOCS_USERS because CloseDoc = True and (Default_Rights = 0 or "
        "(Default_Rights = 1 and AppendOption = 0))");
    Write(Trustee(kDocsUsers, TrusteeKind::Group), TrusteeChange::Post, kRightsFull);
  }
}

bool SecuringEngine::TrusteeWriter::WriteAuthorTypistDefaults(bool default_condition) {
  if (!Facts.TypistUserId.empty() && default_condition && TypistAssigned == -1) {
    if (!WriteDefault(Facts.TypistUserId, Facts.TYPIST, "Typist", Ctx.TypistOverrideRights,
                      TypistAssigned)) {
      return false;
    }
  }
  if (!Facts.AuthorUserId.empty() && default_condition &&
      Facts.AuthorUserId != Facts.TypistUserId && AuthorAssigned == -1) {
    if (!WriteDefault(Facts.AuthorUserId, Facts.AUTHOR, "Author", Ctx.AuthorOverrideRights,
                      AuthorAssigned)) {
      return false;
    }
  }
  return true;
}

// The author and typist who are not among the trustees get their rights by default; on an
// exclusionary wall that is full rights, whatever they held before.
bool SecuringEngine::TrusteeWriter::WriteDefault(const std::string& user_id, std::int32_t sid,
                                                 const std::string& who,
                                                 std::int32_t& override_rights,
                                                 std::int32_t& assigned) {
  if (IsMe(user_id, TrusteeKind::Person)) {
    Ctx.RunningUserIsTrustee = 1;
    Ctx.RunningUserRights = kRightsFull;
  }
  Engine.LogStep("Processing Security for " + who + " " + user_id);
  const TrusteeRef trustee = Trustee(user_id, TrusteeKind::Person, sid);
  Announce(trustee);
  if (override_rights < 0 || override_rights > 255) override_rights = 255;
  if (Ctx.CloseDoc) {
    Engine.LogStep("This is an exclusionary wall - cannot override " + who + " Rights (" +
                   FormatWhole(override_rights) + ")");
    override_rights = 255;
    assigned = 255;
  } else {
    Engine.LogStep("This is not an exclusionary wall - setting default " + who + " Rights 255 to " +
                   user_id);
    assigned = 255;
  }
  return Write(trustee, TrusteeChange::Post, assigned);
}

SecuringEngine::Road SecuringEngine::FinishWrites(SecuringContext& ctx) {
  Session& s = m_session;
  const ProfileFacts& f = ctx.Facts;
  const std::string sid = FormatWhole(f.SYSTEM_ID);
  if (!ctx.SqlOnly) SaveProfile(ctx);
  LogStep("Finalizing security for Item #" + ctx.DN);
  if (!ctx.MarkedSecured && !m_writers.Set_Default_Rights(ctx.DocNumber, SecuredMark::Secured)) {
    NoteRefusal(ctx, "mark as secured", ctx.RefusedWrites);
    ctx.DoneFlag = 0;
    return Road::Finish;
  }
  LogStep("Finished Saving Security changes for Item #" + ctx.DN);
  if (!ctx.SqlOnly && !ctx.IsFilePart && !ctx.IsRecord && f.ITEM_TYPE != "W") {
    if (VerifyTrusteeCount(ctx) != Road::Continue) return Road::Finish;
  }

  // A refused take-back leaves the running user reading: the document fails, and nothing that
  // could open it (the results check's public row) is sent.
  if (!TakeBackRunningUserRow(ctx, false)) {
    ctx.DoneFlag = 0;
    return Road::Finish;
  }

  LogStep("Checking security results");
  // Without a row count the document's rows are left as written: a guessed 0 would add the
  // public row. A document whose walls name no one stays closed, whatever is left of its rows.
  const std::optional<QueryRows> rows =
      s.Sql.Query("SELECT COUNT(*) FROM [OWNER].SECURITY WHERE THING = " + sid);
  if (rows && !ctx.WallsNameNoOne) {
    std::int32_t count = WholeValue(rows->First());
    if (count == 0) {
      count = s.Sql
                  .Run(
                      "INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) "
                      "VALUES(0, 255, " +
                      sid + ")")
                  .RowsAffected();
    }
    if (count == 1) {
      const std::optional<QueryRows> public_rows = s.Sql.Query(
          "SELECT COUNT(*) FROM [OWNER].SECURITY WHERE PERSONORGROUP = 0 AND ACCESSRIGHTS = "
          "255 AND THING = " +
          sid);
      if (public_rows && public_rows->Count() == 1) {
        m_writers.Set_Default_Rights(ctx.DocNumber, SecuredMark::Unsecured);
      }
    }
  }
  m_writers.Set_Tarn_Security(ctx.Facts.SYSTEM_ID, SecuritySnapshot::After);
  return Road::Continue;
}

}  // namespace stockade
