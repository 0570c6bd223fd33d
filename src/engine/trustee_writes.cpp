// The writes of a walled document: the rights maps and list adjustments by kind of item, the
// trustee writes with the exclusionary-wall rules, DOCS_USERS and the author and typist, and the
// closing of the write with the running user's rights, the results check and the after-snapshot.

#include "engine/engine_query.h"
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

}  // namespace

SecuringEngine::Road SecuringEngine::AdjustTrusteeList(SecuringContext& ctx) {
  Session& s = m_session;
  std::vector<PeopleGroupsEntry>& list = ctx.PeopleGroups;

  if (ctx.Facts.ITEM_TYPE == "W") {
    for (PeopleGroupsEntry& entry : list) {
      if (entry.Trustee != kMissingTrustee) entry.Rights = WorkspaceRightsMap(entry.Rights);
    }
  } else if (ctx.IsFilePart) {
    bool all_denied = true;
    bool has_records_managers = false;
    for (const PeopleGroupsEntry& entry : list) {
      if (entry.Trustee == kMissingTrustee) continue;
      if (entry.Trustee == kRecordsManagers) has_records_managers = true;
      if (all_denied && entry.Trustee != kRecordsManagers &&
          WholeValue(entry.Rights) != kRightsDeny) {
        all_denied = false;
      }
    }
    if (!has_records_managers) {
      s.ShowStatus("Adding RECORDS_MANAGERS to list of trustees with rights 511");
      Log(kSeparatorLine);
      list.push_back({kRecordsManagers, FormatWhole(kRecordsManagersRights), "0", "", ""});
    }
    if (all_denied) {
      s.ShowStatus(
          "Adding DOCS_USERS to list of trustees with rights 301 because all PeopleGroups in wall "
          "are denied");
      Log(kSeparatorLine);
      list.push_back({kDocsUsers, FormatWhole(kAllDeniedDocsUsersRights), "0", "", ""});
    }
    s.ShowStatus("Mapping FILE_PART trustee rights from PROFILE values");
    Log(kSeparatorLine);
    for (PeopleGroupsEntry& entry : list) {
      if (entry.Trustee == kMissingTrustee || entry.Trustee == kDocsUsers) continue;
      if (entry.Trustee == kRecordsManagers) {
        if (WholeValue(entry.Rights) != kRecordsManagersRights) {
          LogStep("Mapping security for " + entry.Trustee + " to 511");
          entry.Rights = FormatWhole(kRecordsManagersRights);
        }
        continue;
      }
      FilePartMapping mapped = FilePartRightsMap(entry.Trustee, entry.Rights);
      if (!mapped.LogLine.empty()) LogStep(mapped.LogLine);
      entry.Rights = std::move(mapped.Rights);
    }
  }

  ctx.ViewUnsecured = "Y";
  if (ctx.AppendOption == 1 && ctx.Facts.DEFAULT_RIGHTS == 1) {
    const PeopleGroupsEntry* docs_users = nullptr;
    for (const PeopleGroupsEntry& entry : list) {
      if (entry.Trustee == kDocsUsers) {
        docs_users = &entry;
        break;
      }
    }
    if (docs_users != nullptr && WholeValue(docs_users->Rights) == kRightsFull) {
      for (const PeopleGroupsEntry& entry : list) {
        if (entry.Trustee == kMissingTrustee || entry.Kind != "1") continue;
        const std::optional<QueryRows> count = RunQuery(
            s,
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
          ctx.ViewUnsecured = "N";
          LogStep("Notice: " + entry.Trustee +
                  " is a member of a Group that is not allowed to view Unsecured Objects");
          break;
        }
      }
    }
  }

  ctx.DoneFlag = 1;
  s.ShowStatus("Setting " + FormatWhole(static_cast<std::int64_t>(list.size())) +
               " Trustee(s) for Item #" + ctx.DN);
  Log(kSeparatorLine);
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::WriteTrustees(SecuringContext& ctx) {
  const ProfileFacts& f = ctx.Facts;
  const std::string user = RunningUser(ctx);
  const std::string me = ToUpper(user);
  const std::string author = ToUpper(f.AuthorUserId);
  const std::string typist = ToUpper(f.TypistUserId);
  ctx.CloseDoc = true;
  ctx.RunningUserIsTrustee = 0;
  bool docs_users_in_list = false;
  std::int32_t author_assigned = -1;
  std::int32_t typist_assigned = -1;
  const std::int64_t listed = static_cast<std::int64_t>(ctx.PeopleGroups.size());
  auto failed = [&] {
    if (!ctx.SqlOnly) AbandonProfileEdit();
    ctx.Result = false;
    ctx.DoneFlag = 0;
    return Road::Finish;
  };
  auto write = [&](const std::string& pog, std::int32_t kind, std::int32_t post,
                   std::int32_t rights, const std::string& table, std::int32_t item) {
    const bool addition = post != -1 && rights != -1;
    const std::string key = (kind == 1 ? "1:" : "2:") + ToUpper(pog);
    // After the closing removed the document's rows, a trustee's first addition is one INSERT;
    // the running user's closing row is always replaced.
    const bool without_rows =
        addition && ctx.RowsReplaced && ToUpper(pog) != me && !ctx.WrittenTrustees.contains(key);
    const bool written =
        without_rows ? m_writers.AddTrusteeWithoutRows(ctx.DocNumber, pog, kind, rights, table,
                                                       item, ctx.CloseDoc, ctx.SqlOnly)
                     : m_writers.PostPOG(ctx.DocNumber, pog, kind, post, rights, table, item,
                                         ctx.CloseDoc, ctx.SqlOnly);
    if (written && addition) ctx.WrittenTrustees.insert(key);
    return written;
  };
  // The removal that comes before an addition of the same trustee.
  auto announce = [&](const std::string& pog, std::int32_t kind) {
    m_writers.AnnounceReplacement(ctx.DocNumber, pog, kind, ctx.CloseDoc, ctx.SqlOnly);
  };

  // A trustee of the list: the removal and then the addition with its rights.
  PeopleGroupsEntry* own_entry = nullptr;
  auto write_entry = [&](PeopleGroupsEntry* entry) {
    if (entry == nullptr) return true;
    const std::int32_t kind = WholeValue(entry->Kind);
    announce(entry->Trustee, kind);
    return write(entry->Trustee, kind, 1, WholeValue(entry->Rights), entry->WallTable,
                 WholeValue(entry->WallItem));
  };

  // On an exclusionary wall the author or typist keeps the rights they held (or a wall gave
  // them by name) instead of lower wall rights.
  auto apply_override = [&](PeopleGroupsEntry& entry, const std::string& who,
                            std::int32_t override_rights, std::int32_t& assigned) {
    if (ctx.CloseDoc && WholeValue(entry.Rights) < 255) {
      Log(entry.Trustee + " is the " + who + " - assigning override Rights Level " +
          FormatWhole(override_rights));
      entry.Rights = FormatWhole(override_rights);
      entry.Kind = "1";
      assigned = override_rights;
    } else {
      Log(entry.Trustee + " is the " + who + " - NOT assigning override Rights");
      assigned = WholeValue(entry.Rights);
    }
    Log(kSeparatorLine);
  };

  if (!ctx.PeopleGroups.empty()) {
    for (const PeopleGroupsEntry& entry : ctx.PeopleGroups) {
      const std::int64_t rights = WholeValue(entry.Rights);
      if (entry.Trustee != kMissingTrustee && entry.Trustee != f.AuthorUserId &&
          entry.Trustee != f.TypistUserId && rights > 0 && rights <= 255) {
        ctx.CloseDoc = false;
      }
    }
    LogStep(ctx.CloseDoc ? "This IS an Exclusionary Wall (CloseDoc = True)"
                         : "This is NOT an Exclusionary Wall (CloseDoc = False)");

    // Denies are written before grants, so that a securing stopped half-way never leaves a
    // trustee with access through a group that a deny still to come would have taken away.
    // (Rights 0 deny where the library uses enhanced ACLs.)
    auto denies = [](const PeopleGroupsEntry& entry) {
      const std::int64_t rights = WholeValue(entry.Rights);
      return rights == kRightsDeny || rights == 0;
    };
    std::vector<PeopleGroupsEntry*> order;
    for (PeopleGroupsEntry& entry : ctx.PeopleGroups) {
      if (denies(entry)) order.push_back(&entry);
    }
    for (PeopleGroupsEntry& entry : ctx.PeopleGroups) {
      if (!denies(entry)) order.push_back(&entry);
    }
    // The running user's own entry is written last: until then their full-rights row keeps the
    // document closed to everyone else and lets the DM save the other trustees.
    for (PeopleGroupsEntry* listed_entry : order) {
      PeopleGroupsEntry& entry = *listed_entry;
      if (entry.Trustee == kMissingTrustee) continue;
      if (WholeValue(entry.Kind) == 0 && !ctx.IsFilePart) continue;
      if (entry.Trustee == kDocsUsers && ctx.ViewUnsecured == "N") {
        LogStep(
            "Not adding DOCS_USERS because at least one Trustee is not allowed to work with "
            "Unsecured objects");
        continue;
      }
      if (entry.Trustee == kDocsUsers && listed == ctx.FullRightsAuthorTypistCount) {
        LogStep(
            "Not adding DOCS_USERS because only the AUTHOR and/or TYPIST are identified in "
            "the Wall");
        continue;
      }
      if (WholeValue(entry.Rights) == -1) {
        if (ctx.IsFilePart || f.ITEM_TYPE == "W") {
          write(entry.Trustee, WholeValue(entry.Kind), -1, 0, "", -1);
        }
        continue;
      }

      const std::string name = ToUpper(entry.Trustee);
      if (!me.empty() && name == me) {
        LogStep(entry.Trustee + " is me! (" + user + ") and I will get rights " + entry.Rights);
        ctx.RunningUserRights = entry.Rights;
        ctx.RunningUserIsTrustee = 1;
      }
      if (!ctx.IsFilePart) {
        if (name == kDocsUsers) docs_users_in_list = true;
        if (!typist.empty() && name == typist) {
          apply_override(entry, "Typist", ctx.TypistOverrideRights, typist_assigned);
        }
        // Tested with the rights as the typist step left them: one person who is both gets the
        // author's override.
        if (!author.empty() && name == author) {
          apply_override(entry, "Author", ctx.AuthorOverrideRights, author_assigned);
        }
      }
      if (!me.empty() && name == me) {
        own_entry = &entry;
      } else if (!write_entry(&entry)) {
        return failed();
      }
    }
  }
  if (ctx.IsFilePart) return write_entry(own_entry) ? Road::Continue : failed();

  const bool default_condition =
      f.DEFAULT_RIGHTS == 0 || (f.DEFAULT_RIGHTS == 1 && ctx.AppendOption == 0);
  if (!docs_users_in_list) {
    if (listed == ctx.FullRightsAuthorTypistCount) {
      LogStep(
          "Not adding DOCS_USERS because only the AUTHOR and/or TYPIST are identified in the "
          "Wall");
    } else if (f.ITEM_TYPE == "W" || (!ctx.CloseDoc && f.DEFAULT_RIGHTS == 0)) {
      LogStep(
          "Removing DOCS_USERS because (CloseDoc is False and Default_Rights = 0) or "
          "Item_Type = 'W'");
      write(kDocsUsers, 0, -1, 0, "", -1);
    } else if (ctx.CloseDoc && default_condition) {
      LogStep(
          "Adding DOCS_USERS because CloseDoc = True and (Default_Rights = 0 or "
          "(Default_Rights = 1 and AppendOption = 0))");
      write(kDocsUsers, 0, 1, kRightsFull, "", -1);
    }
  }

  // The author and typist who are not among the trustees get their rights by default; on an
  // exclusionary wall that is full rights, whatever they held before.
  auto write_default = [&](const std::string& user_id, const std::string& who,
                           std::int32_t& override_rights, std::int32_t& assigned) {
    if (ToUpper(user_id) == me) {
      ctx.RunningUserIsTrustee = 1;
      ctx.RunningUserRights = "255";
    }
    LogStep("Processing Security for " + who + " " + user_id);
    announce(user_id, 1);
    if (override_rights < 0 || override_rights > 255) override_rights = 255;
    if (ctx.CloseDoc) {
      LogStep("This is an exclusionary wall - cannot override " + who + " Rights (" +
              FormatWhole(override_rights) + ")");
      override_rights = 255;
      assigned = 255;
    } else {
      LogStep("This is not an exclusionary wall - setting default " + who + " Rights 255 to " +
              user_id);
      assigned = 255;
    }
    return write(user_id, 1, 1, assigned, "", -1);
  };
  if (!f.TypistUserId.empty() && default_condition && typist_assigned == -1) {
    if (!write_default(f.TypistUserId, "Typist", ctx.TypistOverrideRights, typist_assigned)) {
      return failed();
    }
  }
  if (!f.AuthorUserId.empty() && default_condition && f.AuthorUserId != f.TypistUserId &&
      author_assigned == -1) {
    if (!write_default(f.AuthorUserId, "Author", ctx.AuthorOverrideRights, author_assigned)) {
      return failed();
    }
  }
  if (!write_entry(own_entry)) return failed();
  if (author_assigned != -1 && typist_assigned != -1) {
    LogStep("Notice: Both the author " + f.AuthorUserId + " and typist " + f.TypistUserId +
            " were walled from document " + ctx.DN);
  }
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::FinishWrites(SecuringContext& ctx) {
  Session& s = m_session;
  const ProfileFacts& f = ctx.Facts;
  const std::string sid = FormatWhole(f.SYSTEM_ID);
  if (!ctx.SqlOnly) SaveProfile(ctx);
  LogStep("Finalizing security for Item #" + ctx.DN);
  if (!ctx.MarkedSecured) m_writers.Set_Default_Rights(ctx.DocNumber, 1, false);
  LogStep("Finished Saving Security changes for Item #" + ctx.DN);
  if (!ctx.SqlOnly && !ctx.IsFilePart && !ctx.IsRecord && f.ITEM_TYPE != "W") {
    if (VerifyTrusteeCount(ctx) != Road::Continue) return Road::Finish;
  }

  const std::string user = RunningUser(ctx);
  const std::string running_user_row =
      "PERSONORGROUP = (SELECT SYSTEM_ID FROM [OWNER].PEOPLE WHERE UPPER(USER_ID) = '" +
      SqlQuote(ToUpper(user)) + "') AND THING = " + sid;
  if (ctx.RunningUserIsTrustee == 0) {
    // Only a row this securing gave the running user for its own sake is taken back; a row the
    // user holds as a trustee of the document (kept in Append mode) stays.
    if (ctx.RunningUserRowCreated) {
      LogStep("Removing " + user + " from trustee list for this document");
      RunStatement(s, "DELETE FROM [OWNER].SECURITY WHERE " + running_user_row);
    } else if (ctx.RunningUserPriorRights >= 0) {
      LogStep("Updating rights for " + user + " for this document");
      RunStatement(s, "UPDATE [OWNER].SECURITY SET ACCESSRIGHTS = " +
                          FormatWhole(ctx.RunningUserPriorRights) + " WHERE " + running_user_row);
    }
  } else if (NumericValue(ctx.RunningUserRights) < 255) {
    LogStep("Updating rights for " + user + " for this document");
    RunStatement(s, "UPDATE [OWNER].SECURITY SET ACCESSRIGHTS = " +
                        FormatWhole(WholeValue(ctx.RunningUserRights)) + " WHERE " +
                        running_user_row);
  }

  LogStep("Checking security results");
  // Without a row count the document's rows are left as written: a guessed 0 would add the
  // public row.
  if (const std::optional<QueryRows> rows =
          RunQuery(s, "SELECT COUNT(*) FROM [OWNER].SECURITY WHERE THING = " + sid)) {
    double count = rows->Count();
    if (count == 0) {
      s.RunSQL("INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES(0, 255, " +
               sid + ")");
      count = s.pSQL() != nullptr ? s.pSQL()->RowsAffected() : 0;
      s.Sql.ReleaseResults();
    }
    if (count == 1) {
      const std::optional<QueryRows> public_rows = RunQuery(
          s,
          "SELECT COUNT(*) FROM [OWNER].SECURITY WHERE PERSONORGROUP = 0 AND ACCESSRIGHTS = "
          "255 AND THING = " +
              sid);
      if (public_rows && public_rows->Count() == 1) {
        m_writers.Set_Default_Rights(ctx.DocNumber, 0, false);
      }
    }
  }
  m_writers.Set_Tarn_Security(ctx.Facts.SYSTEM_ID, "A");
  return Road::Continue;
}

}  // namespace stockade
