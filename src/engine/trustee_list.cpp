// The document's trustee list: the wall rows of its walled items (or its HR link trustees), the
// wall options, the pseudo trustees, the parent merge, then the proxy users and the naming of
// every trustee.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "engine/profile_link_query.h"
#include "engine/securing_context.h"
#include "engine/securing_engine.h"
#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "writers/security_writers.h"

namespace stockade {

namespace {

bool SameNumber(const std::string& a, const std::string& b) {
  return NumericValue(a) == NumericValue(b);
}

// The table name without its owner qualifier.
std::string AfterFirstDot(const std::string& table) {
  const std::size_t dot = table.find('.');
  return dot == std::string::npos ? table : table.substr(dot + 1);
}

// The entry of `trustee` (a SYSTEM_ID written "#0") in the list, or none.
PeopleGroupsEntry* EntryOf(std::vector<PeopleGroupsEntry>& list, const std::string& trustee) {
  for (PeopleGroupsEntry& entry : list) {
    if (entry.Trustee == trustee) return &entry;
  }
  return nullptr;
}

// Whether a trustee's rights from a further wall replace those it already has. A deny replaces
// any other value and nothing replaces it: whichever wall is read first, a trustee that one row
// denies stays out, as the repair of duplicate SECURITY rows leaves it. Otherwise a level above
// 255 (a file-part level) and one of 255 or less never replace each other.
bool Replaces(std::int64_t new_rights, std::int64_t old_rights, bool highest_wins) {
  if (old_rights == kRightsDeny) return false;
  if (new_rights == kRightsDeny) return true;
  if (highest_wins) return new_rights > old_rights && !(new_rights > 255 && old_rights <= 255);
  return new_rights < old_rights && !(new_rights <= 255 && old_rights > 255);
}

std::string OnOff(bool on) { return on ? "On" : "Off"; }

// What is wrong with a value of a row that is not a number (the passthrough gives NULL as an
// empty text).
std::string NotANumberProblem(const std::string& column, const std::string& value) {
  return value.empty() ? column + " is empty (NULL)" : column + " '" + value + "' is not a number";
}

// The warning for a value of a proxy or option row that is not a number, with what is done
// instead.
std::string NotANumber(const std::string& row, const std::string& dn, const std::string& column,
                       const std::string& value, const std::string& outcome) {
  return "Warning: " + row + " for Item #" + dn + ": " + NotANumberProblem(column, value) + " - " +
         outcome;
}

// A value of a row as a log line names it: NULL, the number, or the text in quotes.
std::string Shown(const std::string& value) {
  if (value.empty()) return "NULL";
  if (StrictWholeValue(value)) return Trim(value);
  return "'" + value + "'";
}

// The Error line of a trustee row that writes nothing.
std::string UnwrittenRowLine(const std::string& row, const std::string& dn,
                             const std::string& problem) {
  return "Error: " + row + " of Item #" + dn + ": " + problem + " - no security written for it";
}

// Whether a row with these rights (nothing when they cannot be read) might have granted access.
bool MightGrant(std::optional<std::int32_t> rights) {
  return !rights || (*rights >= 1 && *rights <= 255);
}

// Whether a wall row's PERSONORGROUP stands for a trustee (an id, or the author, typist or their
// primary groups) rather than an option or nothing.
bool NamesATrustee(std::int64_t code) {
  return code >= 0 || code == -2 || code == -4 || code == -8 || code == -16;
}

// The columns of the query that asks a SYSTEM_ID's names in PEOPLE and in GROUPS together.
enum TrusteeNameColumn : std::size_t { kUserName, kGroupName, kTrusteeNameColumns };

// The link whose child item is `thing`, or none.
ParentChildLink* ChildLink(std::vector<ParentChildLink>& links, const std::string& thing) {
  for (ParentChildLink& link : links) {
    if (SameNumber(link.ChildValue, thing)) return &link;
  }
  return nullptr;
}

// The link whose parent item is `thing` when its child does not allow merging, or none.
const ParentChildLink* ExcludedParent(const std::vector<ParentChildLink>& links,
                                      const std::string& thing) {
  for (const ParentChildLink& link : links) {
    if (SameNumber(link.ParentValue, thing) && link.ExplicitSetting == "1" &&
        NumericValue(link.MergeSetting) == 0) {
      return &link;
    }
  }
  return nullptr;
}

// The child's merge setting, settled explicitly.
void SetMerge(ParentChildLink& link, std::int32_t merge) {
  link.MergeSetting = FormatWhole(merge);
  link.ExplicitSetting = "1";
}

}  // namespace

// A row of the walls query below, by column name.
struct SecuringEngine::WallRow {
  // The columns in the order the query's SELECT names them.
  enum Column : std::size_t { kPersonOrGroup, kRights, kThing, kTableName };
  explicit WallRow(const std::vector<std::string>& row)
      : PersonOrGroup(row.at(kPersonOrGroup)),
        Rights(row.at(kRights)),
        Thing(row.at(kThing)),
        TableName(row.at(kTableName)) {}
  // A wall row's PERSONORGROUP, or nothing when it holds no number: read as 0 it would be
  // everyone, and read as the number it begins with, someone the row does not name.
  std::optional<std::int32_t> TrusteeCode() const { return StrictWholeValue(PersonOrGroup); }

  std::string PersonOrGroup;  // a SYSTEM_ID, a pseudo trustee or an option (below 0)
  std::string Rights;         // ACCESSRIGHTS: the rights, or an option's value
  std::string Thing;          // the walled item's SYSTEM_ID
  std::string TableName;      // the walled item's table, with its owner
};

SecuringEngine::Road SecuringEngine::BuildTrusteeList(SecuringContext& ctx) {
  Session& s = m_session;
  s.ShowStatus("Assigning Security for Item #" + ctx.Doc.DN);
  Log(kSeparatorLine);
  std::string item_list;
  for (const LinkedItem& item : ctx.Walls.LinkedItems) {
    if (!item_list.empty()) item_list += ", ";
    item_list += item.ItemId;
  }
  ctx.Plan.PeopleGroups.clear();
  LogStep("Preparing PeopleGroups Array for Item #" + ctx.Doc.DN);

  if (s.Library.PSLinkMode) {
    CopyHrLinkTrustees(ctx);
  } else {
    LogStep("Looking for PeopleGroups Relationships for Item #" + ctx.Doc.DN);
    const std::optional<QueryRows> rows =
        ReadInput(ctx.Reads,
                  "SELECT DISTINCT PERSONORGROUP, ACCESSRIGHTS, THING, TABLE_NAME FROM "
                  "[OWNER].STOCKADE_LINK WHERE THING IN (" +
                      item_list + ") ORDER BY THING ASC, PERSONORGROUP, ACCESSRIGHTS");
    if (!rows) {
      LogStep("Error: Unable to read the walls of Item #" + ctx.Doc.DN);
      return Road::Failed;
    }
    if (!rows->empty()) {
      const Road road = ApplyWallRows(ctx, *rows);
      if (road != Road::Continue) return road;
    }
  }

  if (ctx.Earlier.DefaultRights == 1 && ctx.Walls.BypassSecuredOption == 1) {
    Log("Item #" + ctx.Doc.DN +
        " is already secure and Bypass Secured Documents is checked - removing from "
        "NEEDS_SECURING");
    SetWall(ctx.Doc.Writes.ResultRow, "B");
    return Road::Done;
  }
  // Walls whose trustee rows all wrote nothing are not walls without trustees: the naming
  // finds the document closed.
  if (ctx.Plan.PeopleGroups.empty() && ctx.Walls.UnresolvedWalls.empty())
    return Road::NoPeopleGroups;
  LogStep("There are " + FormatWhole(static_cast<std::int64_t>(ctx.Plan.PeopleGroups.size())) +
          " PeopleGroups relationship(s) for Item #" + ctx.Doc.DN);
  return Road::Continue;
}

void SecuringEngine::CopyHrLinkTrustees(SecuringContext& ctx) {
  const std::string wall = "PS_LINK " + ctx.Walls.HrLinkKey;
  for (const LinkedItem& item : ctx.Walls.LinkedItems) {
    // A group's id is in ItemId, a person's in PersonId.
    const std::string& id = item.ItemId.empty() ? item.PersonId : item.ItemId;
    const std::optional<std::int32_t> trustee = StrictWholeValue(id);
    const std::optional<std::int32_t> rights = StrictWholeValue(item.Qualifier);
    // Trustee 0 is everyone: an id that reads 0, or cannot be read, must never become a trustee.
    const bool no_one = !trustee || *trustee <= 0;
    if (no_one || !rights) {
      const std::string row = "PS_LINK row " + ctx.Walls.HrLinkKey + ", PERSONORGROUP " + Shown(id);
      NoteUnwrittenRow(ctx,
                       UnwrittenRowLine(row, ctx.Doc.DN,
                                        no_one ? "names no person or group"
                                               : NotANumberProblem("ACCESSRIGHTS", item.Qualifier)),
                       wall, !no_one || MightGrant(rights));
      continue;
    }
    const std::string name = FormatWhole(*trustee);
    // One entry per trustee, so that no write of a row undoes another's: the later row's rights
    // stand, but never over a deny, and a deny always stands.
    if (PeopleGroupsEntry* entry = EntryOf(ctx.Plan.PeopleGroups, name)) {
      if (entry->Rights != kRightsDeny) entry->Rights = *rights;
      continue;
    }
    ctx.Plan.PeopleGroups.push_back({.Trustee = name,
                                     .Rights = *rights,
                                     .WallTable = AfterFirstDot(item.ParentTable),
                                     .WallItem = FormatWhole(WholeValue(item.OwnId))});
  }
}

SecuringEngine::Road SecuringEngine::ApplyWallRows(SecuringContext& ctx, const QueryRows& rows) {
  const std::vector<ParentChildLink>& links = m_link_query->ParentChildLinks;
  const std::string thing_column =
      rows.Columns.size() > WallRow::kThing ? rows.Columns[WallRow::kThing] : "THING";
  const std::vector<WallRow> wall_rows(rows.begin(), rows.end());
  // First pass: settle each child item's merge setting (the Merge box, then the child's own -7
  // row), so that the exclusion of a parent's wall below does not depend on whether the parent's
  // rows come before or after the child's.
  SettleMergeSettings(ctx, wall_rows, thing_column);

  // Second pass: the trustees and the other options, leaving out the walls of parents whose
  // child does not allow merging.
  std::optional<std::int64_t> previous = 0;
  for (const WallRow& row : wall_rows) {
    const std::string& thing = row.Thing;
    if (thing.empty()) continue;
    const std::optional<std::int64_t> item = IdValue(thing);
    const bool first_of_item = item != previous;
    previous = item;
    if (const ParentChildLink* excluded = ExcludedParent(links, thing)) {
      if (first_of_item) {
        LogStep("Parent item " + excluded->COLNAME + " value " + excluded->ParentValue +
                " will not merge into the wall because child item " + excluded->TBNAME + " value " +
                excluded->ChildValue + " does not allow merging");
      }
      continue;
    }
    ApplyWallRow(ctx, row);
  }
  return Road::Continue;
}

void SecuringEngine::SettleMergeSettings(SecuringContext& ctx, const std::vector<WallRow>& rows,
                                         const std::string& thing_column) {
  std::vector<ParentChildLink>& links = m_link_query->ParentChildLinks;
  std::optional<std::int64_t> previous = 0;
  for (const WallRow& row : rows) {
    const std::string& thing = row.Thing;
    if (thing.empty()) continue;
    const std::optional<std::int64_t> item = IdValue(thing);
    if (item != previous && !links.empty()) {
      ctx.Walls.MergeDefault = m_session.Options.ParentRightsMerge;
      if (ParentChildLink* link = ChildLink(links, thing)) {
        SetMerge(*link, ctx.Walls.MergeDefault);
        LogStep("Default for " + link->TBNAME + " " + link->ChildValue + " merge value is " +
                link->MergeSetting);
      }
    }
    previous = item;
    if (row.TrusteeCode() != -7) continue;
    ParentChildLink* link = ChildLink(links, thing);
    if (!links.empty() && link == nullptr) continue;
    ReadMergeOption(ctx, thing, row.Rights);
    if (link != nullptr) {
      SetMerge(*link, ctx.Walls.MergeDefault);
      if (!link->COLNAME.empty() && !link->ParentValue.empty()) {
        LogStep("Merge option value is explicitly set to " +
                FormatWhole(ctx.Walls.MergeDefault ? 1 : 0) + " for child " + thing_column +
                " value " + thing + " (parent is " + link->COLNAME + " value " + link->ParentValue +
                ")");
      }
    }
  }
}

void SecuringEngine::ReadMergeOption(SecuringContext& ctx, const std::string& thing,
                                     const std::string& value_text) {
  const std::int32_t value = StrictWholeValue(value_text).value_or(0);
  if (const std::optional<std::int32_t> setting =
          ReadOptionSwitch("Allow Parent Merge", thing, value)) {
    ctx.Walls.MergeDefault = *setting != 0;
  } else {
    ctx.Walls.MergeDefault = m_session.Options.ParentRightsMerge;
    Log("Allow Parent Merge value is set to Default (" +
        FormatWhole(ctx.Walls.MergeDefault ? 1 : 0) + ") for item #" + thing);
  }
  Log(kSeparatorLine);
}

std::optional<std::int32_t> SecuringEngine::ReadOptionSwitch(const char* option,
                                                             const std::string& thing,
                                                             std::int32_t value) {
  if (value != -1 && value != 1) return std::nullopt;
  const std::string_view state =
      value == 1 ? " value is On for item #" : " value is Off for item #";
  std::string line;
  line.reserve(std::strlen(option) + state.size() + thing.size());
  line.append(option).append(state).append(thing);
  Log(line);
  return value == 1 ? 1 : 0;
}

void SecuringEngine::ApplyWallRow(SecuringContext& ctx, const WallRow& row) {
  const ProfileFacts& f = ctx.Entry.Facts;
  const std::string& thing = row.Thing;
  const std::optional<std::int32_t> code = row.TrusteeCode();
  const std::optional<std::int32_t> read_rights = StrictWholeValue(row.Rights);
  if (!code) {
    PassOverWallRow(ctx, row, NotANumberProblem("PERSONORGROUP", row.PersonOrGroup),
                    MightGrant(read_rights));
    return;
  }
  std::int64_t trustee = *code;
  if (!read_rights && NamesATrustee(trustee)) {
    // Read as 0 it would deny nobody known and make the wall exclusionary: everyone but ...
    PassOverWallRow(ctx, row, NotANumberProblem("ACCESSRIGHTS", row.Rights), true);
    return;
  }
  // An option row without a readable value takes its default.
  const std::int32_t rights =
      read_rights
          ? *read_rights
          : ReadRights(row.Rights,
                       "STOCKADE_LINK row of THING " + thing + ", TABLE_NAME " + row.TableName,
                       ctx);
  if (trustee == f.People.AUTHOR) {
    LogStep("Author identified in wall - override rights will not be assigned");
    ctx.Plan.AuthorOverrideRights = rights;
  }
  if (trustee == f.People.TYPIST) {
    LogStep("Typist identified in wall - override rights will not be assigned");
    ctx.Plan.TypistOverrideRights = rights;
  }
  if (trustee < 0) {
    const std::optional<std::int64_t> target = ApplyPseudoTrustee(ctx, row, trustee, rights);
    if (!target) return;
    trustee = *target;
  }
  AddWallTrustee(ctx, row, trustee, rights);
}

std::optional<std::int64_t> SecuringEngine::ApplyPseudoTrustee(SecuringContext& ctx,
                                                               const WallRow& row,
                                                               std::int64_t code,
                                                               std::int32_t rights) {
  const ProfileFacts& f = ctx.Entry.Facts;
  const std::string& thing = row.Thing;
  std::string pseudo_target;  // the author, typist or their primary group
  switch (code) {
    case -1:
      ReadAppendOption(ctx, thing, rights);
      return std::nullopt;
    case -5:
      ReadBypassOption(ctx, thing, rights);
      return std::nullopt;
    case -2:
      pseudo_target = FormatWhole(f.People.AUTHOR);
      break;
    case -4:
      pseudo_target = FormatWhole(f.People.TYPIST);
      break;
    case -8:
      pseudo_target = f.People.AuthorPrimaryGroup;
      break;
    case -16:
      pseudo_target = f.People.TypistPrimaryGroup;
      break;
    default:  // -3, -7 (settled in the first pass) and every other code
      return std::nullopt;
  }
  const std::int64_t trustee = WholeValue(pseudo_target);
  if (trustee <= 0) {
    // Trustee 0 is everyone; an author, typist or primary group that is not known must not open
    // the document.
    PassOverWallRow(ctx, row, "names nobody the document has", MightGrant(rights));
    return std::nullopt;
  }
  Log(kSeparatorLine);
  return trustee;
}

void SecuringEngine::ReadAppendOption(SecuringContext& ctx, const std::string& thing,
                                      std::int32_t rights) {
  const RunOptions& options = m_session.Options;
  if (const std::optional<std::int32_t> setting =
          ReadOptionSwitch("Append Rights", thing, rights)) {
    ctx.Walls.AppendOption = *setting != 0;
  } else {
    Log("Append Rights value is set to use the Default (" + OnOff(options.AppendRights) +
        ") for item #" + thing);
    ctx.Walls.AppendOption = options.AppendRights;
  }
  Log(kSeparatorLine);
}

void SecuringEngine::ReadBypassOption(SecuringContext& ctx, const std::string& thing,
                                      std::int32_t rights) {
  if (const std::optional<std::int32_t> setting =
          ReadOptionSwitch("Bypass Secured Documents", thing, rights)) {
    ctx.Walls.BypassSecuredOption = *setting;
  } else {
    Log("Bypass Secured Documents value is set to Default and will be turned Off for item #" +
        thing);
    ctx.Walls.BypassSecuredOption = 0;
  }
  Log(kSeparatorLine);
}

void SecuringEngine::PassOverWallRow(SecuringContext& ctx, const WallRow& row,
                                     const std::string& problem, bool might_grant) {
  const std::string wall = AfterFirstDot(row.TableName);
  const std::string name = "STOCKADE_LINK row THING " + row.Thing + ", TABLE_NAME " + wall +
                           ", PERSONORGROUP " + Shown(row.PersonOrGroup);
  NoteUnwrittenRow(ctx, UnwrittenRowLine(name, ctx.Doc.DN, problem), wall + " " + row.Thing,
                   might_grant);
}

void SecuringEngine::NoteUnwrittenRow(SecuringContext& ctx, const std::string& line,
                                      const std::string& wall, bool might_grant) {
  LogStep(line);
  ctx.Errors.WallErrors.push_back(line);
  if (might_grant) ctx.Walls.UnwrittenGrant = true;
  if (std::ranges::find(ctx.Walls.UnresolvedWalls, wall) == ctx.Walls.UnresolvedWalls.end()) {
    ctx.Walls.UnresolvedWalls.push_back(wall);
  }
}

// A trustee of a wall row: a new entry, or new rights for one that a further wall names again.
void SecuringEngine::AddWallTrustee(SecuringContext& ctx, const WallRow& row, std::int64_t trustee,
                                    std::int32_t rights) {
  const ProfileFacts& f = ctx.Entry.Facts;
  const std::string name = FormatWhole(trustee);
  if (PeopleGroupsEntry* existing = EntryOf(ctx.Plan.PeopleGroups, name)) {
    if (Replaces(rights, existing->Rights, m_session.Options.InheritanceOption)) {
      existing->Rights = rights;
    }
    return;
  }
  ctx.Plan.PeopleGroups.push_back({.Trustee = name,
                                   .Rights = rights,
                                   .WallTable = AfterFirstDot(row.TableName),
                                   .WallItem = FormatWhole(WholeValue(row.Thing))});
  if (rights == 255 && trustee == f.People.AUTHOR) ++ctx.Plan.FullRightsAuthorTypistCount;
  if (rights == 255 && trustee == f.People.TYPIST && f.People.TYPIST != f.People.AUTHOR) {
    ++ctx.Plan.FullRightsAuthorTypistCount;
  }
}

namespace {

// A row of the proxy query below, by column name.
struct ProxyRow {
  // The columns in the order the query's SELECT names them.
  enum Column : std::size_t { kTarget, kRights, kSource };
  explicit ProxyRow(const std::vector<std::string>& row)
      : Target(row.at(kTarget)), Rights(row.at(kRights)), Source(row.at(kSource)) {}
  std::string Target;  // PROXY_TARGET: the proxy's SYSTEM_ID
  std::string Rights;  // ACCESSRIGHTS: its rights, 999 for those of its source
  std::string Source;  // PROXY_SOURCE: the trustee it stands in for
};

}  // namespace

SecuringEngine::Road SecuringEngine::AddProxyTrustees(SecuringContext& ctx) {
  if (!m_session.Library.ProxyTablePresent) return Road::Continue;
  LogStep("Identifying any proxy relationships that exist");
  std::string sources;
  for (const PeopleGroupsEntry& entry : ctx.Plan.PeopleGroups) {
    if (!sources.empty()) sources += ", ";
    sources += entry.Trustee;
  }
  if (sources.empty()) return Road::Continue;

  const std::optional<QueryRows> rows =
      ReadInput(ctx.Reads,
                "SELECT PROXY_TARGET, ACCESSRIGHTS, PROXY_SOURCE FROM [OWNER].TARN_PROXY WHERE "
                "PROXY_SOURCE IN(" +
                    sources + ") AND PROXY_TYPE = 1");
  if (!rows) {
    LogStep("Error: Unable to read the proxy users of the trustees of Item #" + ctx.Doc.DN);
    return Road::Failed;
  }
  for (const std::vector<std::string>& values : rows->Rows) AddProxyRow(ctx, values);
  return Road::Continue;
}

void SecuringEngine::AddProxyRow(SecuringContext& ctx, const std::vector<std::string>& values) {
  const ProxyRow row(values);
  const std::string proxy_row =
      "TARN_PROXY row PROXY_SOURCE '" + row.Source + "', PROXY_TARGET '" + row.Target + "'";
  const std::optional<std::int32_t> target_id = StrictWholeValue(row.Target);
  const std::optional<std::int32_t> source_id = StrictWholeValue(row.Source);
  if (!target_id || !source_id) {
    LogStep(NotANumber(proxy_row, ctx.Doc.DN, target_id ? "PROXY_SOURCE" : "PROXY_TARGET",
                       target_id ? row.Source : row.Target, "passed over"));
    return;
  }
  const std::string target = FormatWhole(*target_id);
  bool known = false;
  for (const PeopleGroupsEntry& entry : ctx.Plan.PeopleGroups)
    known |= SameNumber(entry.Trustee, target);
  if (known) return;  // an existing trustee keeps its own rights

  std::int64_t rights = ReadRights(row.Rights, proxy_row, ctx);
  std::string wall_table;
  std::int64_t wall_item = 0;
  if (rights == 999) {
    rights = 0;
    for (const PeopleGroupsEntry& entry : ctx.Plan.PeopleGroups) {
      if (SameNumber(entry.Trustee, row.Source)) {
        rights = entry.Rights;
        wall_table = entry.WallTable;
        wall_item = WholeValue(entry.WallItem);
        break;
      }
    }
  }
  ctx.Plan.PeopleGroups.push_back({.Trustee = target,
                                   .Rights = static_cast<AccessRights>(rights),
                                   .WallTable = wall_table,
                                   .WallItem = FormatWhole(wall_item),
                                   .ProxySource = FormatWhole(*source_id)});
}

std::int32_t SecuringEngine::ReadRights(const std::string& value, const std::string& row,
                                        const SecuringContext& ctx) {
  const std::optional<std::int32_t> rights = StrictWholeValue(value);
  if (rights) return *rights;
  LogStep(NotANumber(row, ctx.Doc.DN, "ACCESSRIGHTS", value, "read as 0"));
  return 0;
}

SecuringEngine::Road SecuringEngine::NameTrustees(SecuringContext& ctx) {
  auto could_not_ask = [&](const std::string& id) {
    LogStep("Error: Unable to look up PersonOrGroup " + id + " for Item #" + ctx.Doc.DN);
    return Road::Failed;
  };
  // A trustee keeps its name exactly as the library holds it (blanks and all), so that the
  // profile finds it by that name; a name that is nothing but blanks is no name.
  for (PeopleGroupsEntry& entry : ctx.Plan.PeopleGroups) {
    if (NumericValue(entry.Trustee) < 0) continue;
    const std::string id = entry.Trustee;
    const std::int32_t sid = WholeValue(id);
    LogStep("Looking for a User with SYSTEM_ID " + id);
    const TrusteeNames names = LookUpTrustee(sid);
    const std::optional<std::string>& user = names.User;
    if (!user) return could_not_ask(id);
    if (!Trim(*user).empty()) {
      Log("PEOPLE Relationship " + *user + " found for " + id);
      entry.Trustee = *user;
      entry.Kind = TrusteeKind::Person;
      entry.SystemId = sid;
    } else {
      LogStep("Looking for a Group with SYSTEM_ID " + id);
      const std::optional<std::string>& group = names.Group;
      if (!group) return could_not_ask(id);
      if (!Trim(*group).empty()) {
        Log("GROUPS Relationship " + *group + " found for " + id);
        entry.Trustee = *group;
        entry.Kind = TrusteeKind::Group;
        entry.SystemId = sid;
      } else {
        NoteUnknownTrustee(ctx, entry);
      }
    }
    Log(kSeparatorLine);
  }
  CheckWallsNameSomeone(ctx);
  return Road::Continue;
}

void SecuringEngine::NoteUnknownTrustee(SecuringContext& ctx, PeopleGroupsEntry& entry) {
  const bool proxy = !entry.ProxySource.empty();
  const bool hr_link = !ctx.Walls.HrLinkKey.empty();
  std::string origin;
  if (proxy) {
    origin = "TARN_PROXY row PROXY_SOURCE " + entry.ProxySource + ", PROXY_TARGET " + entry.Trustee;
  } else if (hr_link) {
    origin = "PS_LINK row " + ctx.Walls.HrLinkKey;
  } else {
    origin = "STOCKADE_LINK row THING " + entry.WallItem + ", TABLE_NAME " + entry.WallTable;
  }
  const std::string line = "Error: Unable to identify a valid User or Group ID for PersonOrGroup " +
                           entry.Trustee + " (" + origin + ") of Item #" + ctx.Doc.DN +
                           " - no security written for it";
  entry.Trustee = kMissingTrustee;
  if (proxy) {
    // A proxy user nobody has is a fault of the proxy table, not of the walls: it neither counts
    // among the run's wall errors nor keeps the walls from being exclusionary.
    LogStep(line);
    return;
  }
  const std::string wall =
      hr_link ? "PS_LINK " + ctx.Walls.HrLinkKey : entry.WallTable + " " + entry.WallItem;
  NoteUnwrittenRow(ctx, line, wall, MightGrant(entry.Rights));
}

void SecuringEngine::CheckWallsNameSomeone(SecuringContext& ctx) {
  if (ctx.Walls.UnresolvedWalls.empty()) return;
  for (const PeopleGroupsEntry& entry : ctx.Plan.PeopleGroups) {
    if (entry.Trustee != kMissingTrustee) return;
  }
  // The road of a document without walls would open it: it is closed instead, and a retry
  // cannot change that until the walls are mended.
  ctx.Walls.WallsNameNoOne = true;
  std::string walls;
  for (const std::string& wall : ctx.Walls.UnresolvedWalls)
    walls += (walls.empty() ? "" : ", ") + wall;
  const std::string line = "Error: The walls of Item #" + ctx.Doc.DN + " (" + walls +
                           ") name no person or group the library knows - the document is left "
                           "closed";
  LogStep(line);
  ctx.Errors.WallErrors.push_back(line);
}

SecuringEngine::TrusteeNames SecuringEngine::LookUpTrustee(std::int32_t Sid) {
  TrusteeNames names;
  const std::string id = FormatWhole(Sid);
  if (!IsOracleEngine(m_session.Library.DatabaseEngine)) {
    // A SYSTEM_ID held by two rows of one table makes the server refuse the pair.
    std::optional<QueryRows> both;
    try {
      both = m_session.Sql.Query(
          "SELECT (SELECT USER_ID FROM [OWNER].PEOPLE WHERE SYSTEM_ID = " + id +
          "), (SELECT GROUP_ID FROM [OWNER].GROUPS WHERE SYSTEM_ID = " + id + ")");
    } catch (const platform::PlatformError&) {
      both.reset();  // asked one by one, which reports what failed
    }
    if (both && both->Rows.size() == 1 && both->front().size() >= kTrusteeNameColumns) {
      const std::vector<std::string>& row = both->front();
      names.User = row[kUserName];
      if (Trim(*names.User).empty()) names.Group = row[kGroupName];
      return names;
    }
  }
  names.User = GetKey("PEOPLE", "USER_ID", Sid);
  if (names.User && Trim(*names.User).empty()) names.Group = GetKey("GROUPS", "GROUP_ID", Sid);
  return names;
}

std::optional<std::string> SecuringEngine::GetKey(const std::string& SourceTableName,
                                                  const std::string& KeyField, std::int32_t Sid) {
  try {
    const std::optional<QueryRows> rows =
        m_session.Sql.Query("SELECT " + KeyField + " FROM [OWNER]." + SourceTableName +
                            " WHERE SYSTEM_ID = " + FormatWhole(Sid));
    if (!rows) return std::nullopt;
    return rows->Rows.size() == 1 ? rows->FirstValue() : std::string();
  } catch (const platform::PlatformError& error) {
    try {
      m_session.LogError(error);
    } catch (...) {
    }
    return std::nullopt;
  }
}

}  // namespace stockade
