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
  switch (m_writers.HideDeleted(ctx.Doc.DocNumber, ctx.Entry.Facts.SYSTEM_ID, deleted,
                                ctx.Doc.Writes.ResultRow)) {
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
                    : option == 2 ? SecureToAuthorAndTypist(ctx)
                                  : RemoveAllSecurity(ctx);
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
  const std::int32_t sid = ctx.Entry.Facts.SYSTEM_ID;
  if (count == 0) {
    const std::optional<std::int32_t> added = m_writers.AddPublicRow(sid);
    if (!added) return FailWithoutWalls(ctx, "write the public row");
    count += *added;
  }
  if (!m_writers.RemoveDenies(sid)) return FailWithoutWalls(ctx, "remove the deny rights");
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

SecuringEngine::Road SecuringEngine::SecureToAuthorAndTypist(SecuringContext& ctx) {
  const ProfileFacts& f = ctx.Entry.Facts;
  // Only people the library knows get a row; the typist first.
  std::vector<TrusteeRef> people;
  if (!f.People.TypistUserId.empty()) {
    people.push_back(
        {ctx.Doc.DocNumber, f.People.TypistUserId, TrusteeKind::Person, f.People.TYPIST});
  }
  if (f.People.AUTHOR != f.People.TYPIST && !f.People.AuthorUserId.empty()) {
    people.push_back(
        {ctx.Doc.DocNumber, f.People.AuthorUserId, TrusteeKind::Person, f.People.AUTHOR});
  }
  if (people.empty()) {
    return KeepRowsWithoutWalls(ctx,
                                "neither its author nor its typist is a person the library knows");
  }
  // Their rows first, then every other row goes: a refusal never leaves the document without one.
  std::vector<std::int32_t> written;
  for (const TrusteeRef& person : people) {
    if (!m_writers.PostPOG(person, TrusteeChange::Post, kRightsFull, WriteBy::Sql)) {
      return FailWithoutWalls(ctx, "write the trustee " + person.POG);
    }
    written.push_back(person.Sid);
  }
  if (!m_writers.RemoveAllButTrustees(f.SYSTEM_ID, written)) {
    return FailWithoutWalls(ctx, "remove the other trustees");
  }
  if (!m_writers.Set_Default_Rights(ctx.Doc.DocNumber, SecuredMark::Secured)) {
    return FailWithoutWalls(ctx, "mark as secured");
  }
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::RemoveAllSecurity(SecuringContext& ctx) {
  const std::int32_t sid = ctx.Entry.Facts.SYSTEM_ID;
  // The public row first, then every other row goes, then the mark: the document is never
  // without a row, and the mark need not count the rows left to add the public row.
  if (!m_writers.AddPublicRowIfAbsent(sid)) return FailWithoutWalls(ctx, "write the public row");
  if (!m_writers.RemoveAllButPublicRow(sid)) {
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

// The order of a walled document's writes. Each step leaves the document no more open than it
// was, wherever the process ends, and a refused statement stops the writes where they are:
//  1. The closing row: the running user's full rights, so that the document is never without a
//     trustee while the others are replaced, and the DM lets the running user edit its profile.
//  2. A document taken up public (DEFAULT_RIGHTS 0) is read by everyone whatever its rows say, so
//     what is written before its mark changes no reader. Its DOCS_USERS rows go first, so that no
//     interruption leaves everyone reading beside the mark (the trustee writes give DOCS_USERS
//     back where the walls do). Under Append Rights its default author and typist get their
//     rights next: a secured document is appended to and never given them, so a securing stopped
//     once it is marked would leave them out for good. Then the mark (DEFAULT_RIGHTS 1 and its
//     links). While any of that is refused nothing else is written, the document stays public,
//     and the closing row goes again where another row stays.
//  3. Where the walls replace the document's rows, every row but the closing row goes.
//  4. The trustees (WriteTrustees).
//  5. The mark with its links, unless step 2 wrote it (FinishWrites).
//  6. The take-back of the closing row (TakeBackRunningUserRow): lowered to the rights the walls
//     give the running user, or removed; never as the document's last row.
// A failure after step 1 puts the document's mark back and takes back the closing row this
// securing wrote (RestoreClosedState).
bool SecuringEngine::CloseDocument(SecuringContext& ctx, bool replace) {
  const ProfileFacts& f = ctx.Entry.Facts;
  const std::string user = RunningUser(ctx);
  auto failed = [&](const std::string& what) {
    NoteRefusal(ctx, what, ctx.Errors.RefusedWrites);
    return false;
  };

  const ClosingRow closing = m_writers.WriteClosingRow(ctx.Doc.DocNumber, f.SYSTEM_ID, user);
  if (closing.Result == ClosingRow::Outcome::RightsUnread) {
    return failed("read the running user's rights");
  }
  if (closing.Result == ClosingRow::Outcome::Refused) {
    return failed("give the running user the rights to secure");
  }
  // Rows that the walls replace all go, and raised rights are this securing's: the running
  // user's row is then this securing's own.
  if (closing.Written || replace) ctx.Written.RunningUserRowCreated = true;
  // Nobody else has a row yet: a trustee's first addition needs to replace nothing.
  if (closing.Alone) ctx.Written.RowsReplaced = true;

  if (f.DEFAULT_RIGHTS == 0) {
    if (const std::string refused = MarkPublicDocumentSecured(ctx); !refused.empty()) {
      failed(refused);
      TakeBackRunningUserRow(ctx, true);
      return false;
    }
  }
  ctx.Written.SecurityReset = true;

  if (replace) {
    LogStep("Removing existing security in preparation for replacing security with Wall");
    if (!m_writers.RemoveAllButClosingRow(f.SYSTEM_ID, user)) {
      return failed("remove the existing security");
    }
    ctx.Written.RowsReplaced = true;
  }
  return true;
}

std::string SecuringEngine::MarkPublicDocumentSecured(SecuringContext& ctx) {
  const ProfileFacts& f = ctx.Entry.Facts;
  // Step 2 of the order of the writes (CloseDocument): DOCS_USERS, the defaults, the mark.
  LogStep("Removing DOCS_USERS from Item #" + ctx.Doc.DN + " before marking it secured");
  if (!m_writers.PostPOG({ctx.Doc.DocNumber, kDocsUsers, TrusteeKind::Group}, TrusteeChange::Remove,
                         0, WriteBy::Sql)) {
    return "remove the trustee " + kDocsUsers;
  }
  ctx.Written.DocsUsersRemoved = true;

  // The trustee writes then pass them over.
  if (ctx.Walls.AppendOption && !ctx.Entry.IsFilePart) {
    const std::pair<const std::string*, std::int32_t> defaults[] = {
        {&f.People.TypistUserId, f.People.TYPIST},
        {f.People.AuthorUserId != f.People.TypistUserId ? &f.People.AuthorUserId : nullptr,
         f.People.AUTHOR}};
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
