// Documents without walls (hidden when deleted, or treated by the remove-security option), and
// the before-snapshot and reset of a walled document's security before its trustees are written.

#include <algorithm>
#include <utility>

#include "engine/securing_context.h"
#include "engine/securing_engine.h"
#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "writers/security_writers.h"

namespace stockade {

namespace {

// Adds the public full-rights row to a document whose every row is a deny; the rows it added, or
// nothing when the server refused it.
std::optional<std::int32_t> AddPublicRow(Session& s, const std::string& sid_text) {
  return s.Sql.ExecuteCounting(
      "INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES(0, 255, " +
      sid_text + ")");
}

// True when the document's public full-rights row is there once; nothing when the server refused
// the question.
std::optional<bool> HasOnlyPublicRow(Session& s, const std::string& sid_text) {
  const std::optional<QueryRows> public_row =
      s.Sql.Query("SELECT PERSONORGROUP FROM [OWNER].SECURITY WHERE THING = " + sid_text +
                  " AND PERSONORGROUP = 0 AND ACCESSRIGHTS = 255");
  if (!public_row) return std::nullopt;
  return public_row->Rows.size() == 1;
}

// Whether the list gives the person (by SYSTEM_ID) rights of their own, which the trustee writes
// then write instead of the default rights.
bool ListGivesRights(const std::vector<PeopleGroupsEntry>& list, std::int32_t sid) {
  return sid > 0 && std::ranges::any_of(list, [sid](const PeopleGroupsEntry& entry) {
           return entry.Kind == TrusteeKind::Person && entry.SystemId == sid &&
                  entry.Trustee != kMissingTrustee && entry.Rights != kListedRemoval;
         });
}

// The running user on one document, as the closing's statements name them.
struct RunningUserOnDocument {
  std::string User;  // the running user's USER_ID
  std::string MyId;  // a subquery that selects the running user's SYSTEM_ID
  std::string Sid;   // the document's PROFILE.SYSTEM_ID
};

// The columns of the running user's rights query, in the order its SELECT names them.
enum RunningUserColumn : std::size_t { kAllRows, kMyRows, kMyRights, kRunningUserColumns };

// Gives the running user full rights on the document, and notes in `ctx` how the row is to be
// taken back. Nothing when it is done; what could not be done when a statement was refused.
const char* GiveRunningUserFullRights(Session& s, SecuringContext& ctx, bool replace,
                                      const RunningUserOnDocument& on) {
  const std::string& user = on.User;
  const std::string& my_id = on.MyId;
  const std::string& sid = on.Sid;
  // The document's rows, the running user's among them, and the running user's rights.
  const std::optional<QueryRows> counts =
      s.Sql.Query("SELECT COUNT(*), SUM(CASE WHEN PERSONORGROUP = " + my_id +
                  " THEN 1 ELSE 0 END), MAX(CASE WHEN PERSONORGROUP = " + my_id +
                  " THEN ACCESSRIGHTS END) FROM [OWNER].SECURITY WHERE THING = " + sid);
  if (!counts || counts->empty() || counts->front().size() < kRunningUserColumns) {
    return "read the running user's rights";
  }
  const std::vector<std::string>& row = counts->front();
  const std::int32_t all_rows = WholeValue(row[kAllRows]);
  const std::int32_t my_rows = WholeValue(row[kMyRows]);
  const std::int32_t my_rights = WholeValue(row[kMyRights]);  // 0 when the user has no row (NULL)
  if (my_rows == 0) {
    if (!s.Sql.Execute("INSERT INTO [OWNER].SECURITY(PERSONORGROUP, ACCESSRIGHTS, THING) SELECT "
                       "PE.SYSTEM_ID, 255, PR.SYSTEM_ID FROM [OWNER].PROFILE PR, [OWNER].PEOPLE PE "
                       "WHERE PR.DOCNUMBER = " +
                       ctx.Doc.DN + " AND PE.USER_ID = '" + SqlQuote(user) + "'")) {
      return "give the running user the rights to secure";
    }
    ctx.Written.RunningUserRowCreated = true;
  } else {
    if (my_rights != kRightsFull &&
        !s.Sql.Execute("UPDATE [OWNER].SECURITY SET ACCESSRIGHTS = 255 WHERE PERSONORGROUP = " +
                       my_id + " AND THING = " + sid)) {
      return "give the running user the rights to secure";
    }
    // Rows that the walls replace all go, and raised rights are this securing's: the running
    // user's row is then this securing's own.
    if (replace || my_rights != kRightsFull) ctx.Written.RunningUserRowCreated = true;
  }
  // Nobody else has a row yet: a trustee's first addition needs to replace nothing.
  if (all_rows == my_rows) ctx.Written.RowsReplaced = true;
  return nullptr;
}

}  // namespace

SecuringEngine::Road SecuringEngine::HandleDocumentWithoutWalls(SecuringContext& ctx, Road entry) {
  Session& s = m_session;
  const ProfileFacts& f = ctx.Entry.Facts;
  if (entry == Road::NoWalls) {
    LogStep("No Stockade relationships exist for Item #" + ctx.Doc.DN);
  } else if (entry == Road::NoPeopleGroups) {
    LogStep("No People or Group wall relationships exist for Item #" + ctx.Doc.DN);
    SetWall(ctx.Doc.Writes.ResultRow, "N");
  }

  if (f.STORAGETYPE == "D") {
    if (s.Options.HideDeletedDocs) return HideDeletedDocument(ctx, DeletedDocument::NotWalled);
    if (s.Options.HideDeletedWalledDocs && ctx.Earlier.PreviouslySecured) {
      return HideDeletedDocument(ctx, DeletedDocument::Walled);
    }
  }
  SetWall(ctx.Doc.Writes.ResultRow, "N");
  if (!ctx.Earlier.PreviouslySecured) {
    LogStep("This document was not secured by Stockade");
    return Road::Done;
  }

  const Road road = ApplyRemoveSecurityOption(ctx);
  if (road != Road::Continue) return road;
  AddActivityEntry(ctx);
  return Road::Done;
}

SecuringEngine::Road SecuringEngine::FailWithoutWalls(SecuringContext& ctx,
                                                      const std::string& what) {
  NoteRefusal(ctx, what, ctx.Errors.RefusedWrites);
  return Road::Failed;
}

SecuringEngine::Road SecuringEngine::KeepRowsWithoutWalls(SecuringContext& ctx,
                                                          const std::string& why) {
  // Kept with the refused writes: standard error names the document, and the run exits 1.
  const std::string line =
      "Error: The security of Item #" + ctx.Doc.DN + " is left as it is - " + why;
  LogStep(line);
  ctx.Errors.RefusedWrites.push_back(line);
  return Road::Failed;
}

std::optional<std::string> SecuringEngine::WithoutWallsSid(SecuringContext& ctx) {
  const std::int32_t sid = ctx.Entry.Facts.SYSTEM_ID;
  if (sid > 0) return FormatWhole(sid);
  KeepRowsWithoutWalls(ctx, "invalid System_ID " + FormatWhole(sid));
  return std::nullopt;
}

SecuringEngine::Road SecuringEngine::HideDeletedDocument(SecuringContext& ctx,
                                                         DeletedDocument deleted) {
  if (!WithoutWallsSid(ctx)) return Road::Failed;
  switch (m_writers.HideDeleted(ctx.Doc.DocNumber, ctx.Entry.Facts.SYSTEM_ID, deleted)) {
    case HideOutcome::Hidden:
      return Road::Done;
    case HideOutcome::Refused:
      return FailWithoutWalls(ctx, "hide the deleted document");
    case HideOutcome::Unwritable:
      break;
  }
  return KeepRowsWithoutWalls(
      ctx, "the library has no group with SYSTEM_ID 1 to leave the deleted document to");
}

SecuringEngine::Road SecuringEngine::ApplyRemoveSecurityOption(SecuringContext& ctx) {
  const std::int32_t option = m_session.Options.RemoveSecurity;
  switch (option) {
    case 0:
      LogStep("Not changing security for Item #" + ctx.Doc.DN);
      return Road::Continue;
    case 1:
      LogStep("Removing deny rights for users and groups from Item #" + ctx.Doc.DN);
      break;
    case 2:
      LogStep("Securing Item #" + ctx.Doc.DN + " to Author and Typist");
      break;
    case 3:
      LogStep("Unsecuring Item #" + ctx.Doc.DN);
      break;
    default:
      return Road::Continue;
  }
  const std::optional<std::string> sid_text = WithoutWallsSid(ctx);
  if (!sid_text) return Road::Failed;
  const std::int32_t sid = ctx.Entry.Facts.SYSTEM_ID;
  m_writers.Set_Tarn_Security(sid, SecuritySnapshot::Before);
  const Road road = option == 1   ? RemoveDenyRights(ctx, *sid_text)
                    : option == 2 ? SecureToAuthorAndTypist(ctx, *sid_text)
                                  : RemoveAllSecurity(ctx, *sid_text);
  if (road == Road::Continue) m_writers.Set_Tarn_Security(sid, SecuritySnapshot::After);
  return road;
}

SecuringEngine::Road SecuringEngine::RemoveDenyRights(SecuringContext& ctx,
                                                      const std::string& sid_text) {
  Session& s = m_session;
  // The rows that stay: when there is none, the public row is written before the denies go, so
  // that the document is never without a row.
  const std::optional<QueryRows> rows =
      s.Sql.Query("SELECT COUNT(*) FROM [OWNER].SECURITY WHERE THING = " + sid_text +
                  " AND (ACCESSRIGHTS <> 16711680 OR ACCESSRIGHTS IS NULL)");
  // A count guessed as 0 would add the public row beside the trustees that remain and clear
  // DEFAULT_RIGHTS: the document would be open to everyone.
  if (!rows) return FailWithoutWalls(ctx, "count the remaining trustees");
  std::int32_t count = WholeValue(rows->FirstValue());
  if (count == 0) {
    const std::optional<std::int32_t> added = AddPublicRow(s, sid_text);
    if (!added) return FailWithoutWalls(ctx, "write the public row");
    count += *added;
  }
  if (!s.Sql.Execute("DELETE FROM [OWNER].SECURITY WHERE THING = " + sid_text +
                     " AND ACCESSRIGHTS = 16711680")) {
    return FailWithoutWalls(ctx, "remove the deny rights");
  }
  if (count > 1) return Road::Continue;  // DEFAULT_RIGHTS stays as it is
  // Asked whatever the count, so that the same statements run.
  const std::optional<bool> public_row_alone = HasOnlyPublicRow(s, sid_text);
  if (!public_row_alone) return FailWithoutWalls(ctx, "read the remaining trustees");
  const bool only_public = count == 1 && *public_row_alone;
  if (!m_writers.Set_Default_Rights(ctx.Doc.DocNumber,
                                    only_public ? SecuredMark::Unsecured : SecuredMark::Secured)) {
    return FailWithoutWalls(ctx, only_public ? "mark as unsecured" : "mark as secured");
  }
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::SecureToAuthorAndTypist(SecuringContext& ctx,
                                                             const std::string& sid_text) {
  const ProfileFacts& f = ctx.Entry.Facts;
  // Only people the library knows get a row; the typist first.
  std::vector<TrusteeRef> people;
  if (!f.TypistUserId.empty()) {
    people.push_back({ctx.Doc.DocNumber, f.TypistUserId, TrusteeKind::Person, f.TYPIST});
  }
  if (f.AUTHOR != f.TYPIST && !f.AuthorUserId.empty()) {
    people.push_back({ctx.Doc.DocNumber, f.AuthorUserId, TrusteeKind::Person, f.AUTHOR});
  }
  if (people.empty()) {
    return KeepRowsWithoutWalls(ctx,
                                "neither its author nor its typist is a person the library knows");
  }
  // Their rows first, then every other row goes: a refusal never leaves the document without one.
  std::string written;
  for (const TrusteeRef& person : people) {
    if (!m_writers.PostPOG(person, TrusteeChange::Post, kRightsFull, WriteBy::Sql)) {
      return FailWithoutWalls(ctx, "write the trustee " + person.POG);
    }
    written += (written.empty() ? "" : ", ") + FormatWhole(person.Sid);
  }
  if (!m_session.Sql.Execute("DELETE FROM [OWNER].SECURITY WHERE THING = " + sid_text +
                             " AND PERSONORGROUP NOT IN (" + written + ")")) {
    return FailWithoutWalls(ctx, "remove the other trustees");
  }
  if (!m_writers.Set_Default_Rights(ctx.Doc.DocNumber, SecuredMark::Secured)) {
    return FailWithoutWalls(ctx, "mark as secured");
  }
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::RemoveAllSecurity(SecuringContext& ctx,
                                                       const std::string& sid_text) {
  Session& s = m_session;
  // The public row first, then every other row goes, then the mark: the document is never
  // without a row, and the mark need not count the rows left to add the public row.
  if (!s.Sql.Execute("INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) SELECT 0, "
                     "255, SYSTEM_ID FROM [OWNER].PROFILE WHERE SYSTEM_ID = " +
                     sid_text +
                     " AND NOT EXISTS (SELECT THING FROM [OWNER].SECURITY WHERE THING = " +
                     sid_text + " AND PERSONORGROUP = 0 AND ACCESSRIGHTS = 255)")) {
    return FailWithoutWalls(ctx, "write the public row");
  }
  if (!s.Sql.Execute("DELETE FROM [OWNER].SECURITY WHERE THING = " + sid_text +
                     " AND (PERSONORGROUP <> 0 OR ACCESSRIGHTS <> 255 OR ACCESSRIGHTS IS NULL)")) {
    return FailWithoutWalls(ctx, "remove the other trustees");
  }
  if (!m_writers.Set_Default_Rights(ctx.Doc.DocNumber, SecuredMark::Unsecured)) {
    return FailWithoutWalls(ctx, "mark as unsecured");
  }
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::PrepareForWriting(SecuringContext& ctx) {
  Session& s = m_session;
  const ProfileFacts& f = ctx.Entry.Facts;
  ctx.Written.WriteStartTime = s.Clock().LocalNow();
  SetWall(ctx.Doc.Writes.ResultRow, "Y");
  m_writers.Set_Tarn_Security(f.SYSTEM_ID, SecuritySnapshot::Before);

  // The walls replace the document's rows when it is secured and Append Rights is off, and
  // always when it only claims to be secured.
  const bool replace =
      ctx.Earlier.ReplaceAllRows || (!ctx.Walls.AppendOption && ctx.Earlier.DefaultRights != 0);
  // The profile road always needs the running user's full-rights row: the DM lets only a trustee
  // who may control access edit the profile, also when the walls only add to a secured document.
  const bool close = replace || ctx.Entry.Facts.DEFAULT_RIGHTS == 0 || !ctx.Earlier.SqlOnly;
  if (close && !CloseDocument(ctx, replace)) return Road::Failed;
  if (ctx.Earlier.SqlOnly) {
    LogStep("This item will not be secured via the API (status " + FormatWhole(f.STATUS) +
            ") - not opening Profile object");
    return Road::Continue;
  }
  if (f.STATUS == 19) {
    LogStep("Removing Read-Only Attribute for Item #" + ctx.Doc.DN);
    s.Sql.Execute("UPDATE [OWNER].PROFILE SET READONLY_DATE = NULL, STATUS = 0 WHERE DOCNUMBER = " +
                  ctx.Doc.DN);
    ctx.Written.ReadOnlyRemoved = true;
  }
  Log(kSeparatorLine);
  return OpenProfile(ctx);
}

bool SecuringEngine::CloseDocument(SecuringContext& ctx, bool replace) {
  Session& s = m_session;
  const ProfileFacts& f = ctx.Entry.Facts;
  RunningUserOnDocument on;
  on.Sid = FormatWhole(f.SYSTEM_ID);
  on.User = RunningUser(ctx);
  on.MyId = "(SELECT SYSTEM_ID FROM [OWNER].PEOPLE WHERE UPPER(USER_ID) = '" +
            SqlQuote(ToUpper(on.User)) + "')";
  auto failed = [&](const std::string& what) {
    NoteRefusal(ctx, what, ctx.Errors.RefusedWrites);
    return false;
  };

  // The running user's full rights are the closing row: the document is never without a trustee
  // while the others are replaced, and the DM lets the running user edit its profile. The row is
  // taken back (dropped or lowered) once the trustees are written.
  if (const char* refused = GiveRunningUserFullRights(s, ctx, replace, on)) {
    return failed(refused);
  }

  // A public document is made private before any trustee is written; while that is refused
  // nothing else is written, the document stays public, and the running user's row goes again
  // where another row stays.
  if (ctx.Entry.Facts.DEFAULT_RIGHTS == 0) {
    if (const std::string refused = MarkPublicDocumentSecured(ctx); !refused.empty()) {
      failed(refused);
      TakeBackRunningUserRow(ctx, true);
      return false;
    }
  }
  ctx.Written.SecurityReset = true;

  if (replace) {
    LogStep("Removing existing security in preparation for replacing security with Wall");
    if (!s.Sql.Execute("DELETE FROM [OWNER].SECURITY WHERE THING = " + on.Sid +
                       " AND PERSONORGROUP NOT IN " + on.MyId)) {
      return failed("remove the existing security");
    }
    ctx.Written.RowsReplaced = true;
  }
  return true;
}

std::string SecuringEngine::MarkPublicDocumentSecured(SecuringContext& ctx) {
  const ProfileFacts& f = ctx.Entry.Facts;
  // While DEFAULT_RIGHTS is 0 everyone reads whatever the rows say, so what is written before the
  // mark changes no reader. DOCS_USERS goes first: no interruption can leave everyone reading
  // beside the mark, and the trustee writes give DOCS_USERS back where the walls do.
  LogStep("Removing DOCS_USERS from Item #" + ctx.Doc.DN + " before marking it secured");
  if (!m_writers.PostPOG({ctx.Doc.DocNumber, kDocsUsers, TrusteeKind::Group}, TrusteeChange::Remove,
                         0, WriteBy::Sql)) {
    return "remove the trustee " + kDocsUsers;
  }
  ctx.Written.DocsUsersRemoved = true;

  // Under Append Rights a secured document is appended to, and never given the default author
  // and typist: a securing stopped once the document is marked would leave them out for good.
  // They get their default rights here instead of after the walls.
  if (ctx.Walls.AppendOption && !ctx.Entry.IsFilePart) {
    const std::pair<const std::string*, std::int32_t> defaults[] = {
        {&f.TypistUserId, f.TYPIST},
        {f.AuthorUserId != f.TypistUserId ? &f.AuthorUserId : nullptr, f.AUTHOR}};
    for (const auto& [user_id, sid] : defaults) {
      if (user_id == nullptr || user_id->empty() || ListGivesRights(ctx.Plan.PeopleGroups, sid)) {
        continue;
      }
      LogStep("Giving " + *user_id + " default rights before marking Item #" + ctx.Doc.DN +
              " secured");
      const TrusteeRef person{ctx.Doc.DocNumber, *user_id, TrusteeKind::Person, sid};
      m_writers.AnnounceReplacement(person, WriteBy::Sql);
      if (!m_writers.PostPOG(person, TrusteeChange::Post, kRightsFull, WriteBy::Sql)) {
        return "write the trustee " + *user_id;
      }
      ctx.Written.DefaultsWritten.insert(sid);
    }
  }

  if (!m_writers.Set_Default_Rights(ctx.Doc.DocNumber, SecuredMark::Secured))
    return "mark as secured";
  ctx.Written.MarkedSecured = true;
  return {};
}

}  // namespace stockade
