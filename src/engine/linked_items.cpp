// What the document is linked to: the HR link trustees, or the linked profile query's one row
// compared with the wall cache, giving the document's walled items.

#include "engine/profile_link_query.h"
#include "engine/securing_context.h"
#include "engine/securing_engine.h"
#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"

namespace stockade {

namespace {

bool SameNumber(const std::string& a, const std::string& b) {
  return NumericValue(a) == NumericValue(b);
}

// The values of the document's HR upload row; empty and 0 when it has none.
struct HrUploadValues {
  std::string hrbp;
  std::string employee_id;
  std::int32_t confidential = 0;
};

// The columns of the document type query, the HR upload query and the file part's matter and
// client query, each in the order its SELECT names them.
enum DocumentTypeColumn : std::size_t { kPsSecured, kTypeId, kDocumentTypeColumns };
enum HrUploadColumn : std::size_t { kHrbp, kConfidential, kEmployeeId, kHrUploadColumns };
enum FilePartColumn : std::size_t { kMatter, kClient, kFilePartColumns };

// Nothing when the statement could not run; `read` asks it.
template <typename Read>
std::optional<HrUploadValues> ReadHrUploadValues(const Read& read, const std::string& dn) {
  const std::optional<QueryRows> upload = read(
      "SELECT HRBP, CONFIDENTIAL, EMPLOYEE_ID FROM [OWNER].PS_UPLOAD_PR WHERE SYSTEM_ID = "
      "(SELECT PS_UPLOAD_PR FROM [OWNER].PROFILE WHERE DOCNUMBER = " +
      dn + ")");
  if (!upload) return std::nullopt;
  HrUploadValues values;
  if (!upload->empty()) {
    const std::vector<std::string> row = upload->FirstRow(kHrUploadColumns);
    values.hrbp = ToUpper(Trim(row[kHrbp]));
    values.confidential = WholeValue(row[kConfidential]);
    values.employee_id = ToUpper(Trim(row[kEmployeeId]));
  }
  return values;
}

// A row of the HR link query of ReadHrLinkTrustees, by column name.
struct HrLinkRow {
  // The columns in the order the query's SELECT names them.
  enum Column : std::size_t { kPersonOrGroup, kRights, kPersonOrGroupFlag };
  explicit HrLinkRow(const std::vector<std::string>& row)
      : PersonOrGroup(row.at(kPersonOrGroup)),
        Rights(row.at(kRights)),
        PersonOrGroupFlag(row.at(kPersonOrGroupFlag)) {}
  std::string PersonOrGroup;      // the trustee's SYSTEM_ID
  std::string Rights;             // ACCESSRIGHTS
  std::string PersonOrGroupFlag;  // PORG: "G" for a group, anything else a person
};

// One item per HR link row: a group ("G") or a person. A row with a real 0 in either column names
// no one or gives nothing and is left out; a row whose trustee or rights cannot be read (NULL,
// text) keeps what it holds, so that the trustee list reports it and never takes it for no grant.
void AddHrLinkItems(const QueryRows& links, std::vector<LinkedItem>& items) {
  for (const std::vector<std::string>& values : links.Rows) {
    const HrLinkRow row(values);
    const std::optional<std::int32_t> id = StrictWholeValue(row.PersonOrGroup);
    const std::optional<std::int32_t> rights = StrictWholeValue(row.Rights);
    if (id == 0 || rights == 0) continue;
    LinkedItem item;
    (row.PersonOrGroupFlag == "G" ? item.ItemId : item.PersonId) =
        id ? FormatWhole(*id) : row.PersonOrGroup;
    item.Qualifier = rights ? FormatWhole(*rights) : row.Rights;
    item.OwnId = "0";
    items.push_back(std::move(item));
  }
}

// The wall cache row of a document value, the first in the cache's order. A qualifier row met on
// the way whose qualifier is that value pairs with every item already found for its walled item
// (`on_paired` is told of each). Nothing when the value has no wall.
template <typename OnPaired>
const WallLinkRow* FindWallRow(const std::vector<WallLinkRow>& link_rows, const std::string& value,
                               std::vector<LinkedItem>& items, const OnPaired& on_paired) {
  for (const WallLinkRow& wall : link_rows) {
    if (!wall.LINK_TABLE_NAME.empty() && SameNumber(wall.LINK_THING, value)) {
      for (LinkedItem& item : items) {
        if (SameNumber(item.ItemId, wall.THING)) {
          item.Qualifier = wall.LINK_THING;
          on_paired(item);
        }
      }
    }
    if (SameNumber(wall.THING, value)) return &wall;
  }
  return nullptr;
}

// A matched row with a qualifier pairs with the first item already found for that qualifier.
template <typename OnPaired>
void PairWithQualifierItem(const WallLinkRow& match, std::vector<LinkedItem>& items,
                           const OnPaired& on_paired) {
  if (match.LINK_TABLE_NAME.empty()) return;
  for (LinkedItem& item : items) {
    if (SameNumber(item.ItemId, match.LINK_THING)) {
      item.Qualifier = match.THING;
      on_paired(item);
      return;
    }
  }
}

// Notes the column's value in the parent-child links it takes part in; the parent table of the
// column (empty when it is in no link).
std::string NoteParentChildValue(std::vector<ParentChildLink>& links, const std::string& name,
                                 const std::string& value, std::int32_t merge_default) {
  std::string parent_table;
  for (ParentChildLink& link : links) {
    if (link.TBNAME == name) {
      parent_table = link.TBNAME;
      link.ExplicitSetting.clear();
      link.ChildValue = value;
      link.MergeSetting = FormatWhole(merge_default);
    }
  }
  for (ParentChildLink& link : links) {
    if (link.COLNAME == name) {
      parent_table = link.FTBNAME;
      link.ParentValue = value;
    }
  }
  return parent_table;
}

}  // namespace

// A rejected question says nothing about the document; it is retried rather than skipped (a skip
// would remove its queue row and leave it unsecured).
SecuringEngine::Road SecuringEngine::HrLinkUnreadable(const SecuringContext& ctx,
                                                      const std::string& what) {
  LogStep("Error: Unable to read the " + what + " for Item #" + ctx.Doc.DN);
  return Road::Failed;
}

SecuringEngine::Road SecuringEngine::ReadHrDocumentType(SecuringContext& ctx) {
  const std::optional<QueryRows> type =
      ReadInput(ctx.Reads,
                "SELECT PS_SECURED, TYPE_ID FROM [OWNER].DOCUMENTTYPES WHERE SYSTEM_ID = (SELECT "
                "DOCUMENTTYPE FROM [OWNER].PROFILE WHERE DOCNUMBER = " +
                    ctx.Doc.DN + ")");
  if (!type) return HrLinkUnreadable(ctx, "document type");
  const std::vector<std::string> type_row = type->FirstRow(kDocumentTypeColumns);
  const std::string ps_secured = ToUpper(Trim(type_row[kPsSecured]));
  const std::string type_id = Trim(type_row[kTypeId]);
  if (ps_secured == "Y") return Road::Continue;
  LogStep("Type ID '" + type_id + "' security value is set to '" + ps_secured + "' - Item #" +
          ctx.Doc.DN + " will not be secured unless the documenttype is set to 'Y'");
  return Road::Done;
}

SecuringEngine::Road SecuringEngine::ReadHrLinkTrustees(SecuringContext& ctx) {
  ctx.Walls.WallFound = false;
  ctx.Walls.LinkedItems.clear();
  if (const Road road = ReadHrDocumentType(ctx); road != Road::Continue) return road;

  const std::optional<HrUploadValues> upload =
      ReadHrUploadValues([&](const std::string& q) { return ReadInput(ctx.Reads, q); }, ctx.Doc.DN);
  if (!upload) return HrLinkUnreadable(ctx, "HR upload values");
  const auto& [hrbp, employee_id, confidential] = *upload;
  if (hrbp.empty() || confidential == 0 || employee_id.empty()) {
    Log("Required PS_UPLOAD_PR values not found in PS_UPLOAD_PR for Item #" + ctx.Doc.DN + ":");
    Log("HRBP: " + hrbp);
    Log("Employee ID: " + employee_id);
    Log("Confidential: " + FormatWhole(confidential));
    Log(kSeparatorLine);
    return Road::Done;
  }

  const std::optional<QueryRows> links =
      ReadInput(ctx.Reads,
                "SELECT PL.PERSONORGROUP, PL.ACCESSRIGHTS, PL.PORG FROM [OWNER].PS_LINK PL WHERE "
                "PL.HRBP = '" +
                    SqlQuote(hrbp) + "' AND PL.CONFIDENTIAL = '" + FormatWhole(confidential) + "'");
  if (!links) return HrLinkUnreadable(ctx, "HR link trustees");
  ctx.Walls.HrLinkKey = "HRBP '" + hrbp + "', CONFIDENTIAL " + FormatWhole(confidential);
  AddHrLinkItems(*links, ctx.Walls.LinkedItems);
  LogStep("Found " + FormatWhole(static_cast<std::int64_t>(ctx.Walls.LinkedItems.size())) +
          " trustee(s) for Item #" + ctx.Doc.DN);
  if (ctx.Walls.LinkedItems.empty()) {
    LogStep("No trustee(s) found for HRBP " + hrbp + " for Employee ID " + employee_id +
            " for Item #" + ctx.Doc.DN);
    return Road::Done;
  }
  ctx.Walls.WallFound = true;
  return Road::Continue;
}

std::optional<QueryRows> SecuringEngine::ReadFilePartMatter(SecuringContext& ctx) {
  Session& s = m_session;
  const std::string& matter_column = s.Library.FilePartMatterColumn;
  std::optional<QueryRows> result;
  if (!matter_column.empty() && ctx.Entry.Facts.PD_OBJ_TYPE == 4 &&
      IsSafeIdentifier(matter_column)) {
    s.ShowStatus("Identifying PD_FILE_PART." + matter_column + " Client and Matter (if any)");
    Log(kSeparatorLine);
    std::optional<QueryRows> file_part = ReadInput(
        ctx.Reads,
        "SELECT PD." + matter_column +
            " AS \"MATTER\", MA.CLIENT_ID AS \"CLIENT\" FROM "
            "[OWNER].PROFILE PR LEFT OUTER JOIN [OWNER].PD_FILE_PART PD ON PD.SYSTEM_ID = "
            "PR.PD_FILE_PART LEFT OUTER JOIN [OWNER].MATTER MA ON MA.SYSTEM_ID = PD." +
            matter_column + " WHERE PR.DOCNUMBER = " + ctx.Doc.DN);
    if (!file_part || file_part->empty()) {
      LogStep("No row(s) returned");
    } else if (const std::vector<std::string> row = file_part->FirstRow(kFilePartColumns);
               row[kMatter].empty() || row[kClient].empty()) {
      LogStep("No Client or Matter returned");
    } else {
      result = std::move(file_part);
    }
  }
  return result;
}

SecuringEngine::Road SecuringEngine::ReadLinkedValues(SecuringContext& ctx, QueryRows& linked) {
  Session& s = m_session;
  std::optional<QueryRows> result = ReadFilePartMatter(ctx);
  if (!result) {
    s.ShowStatus("Retrieving Linked Profile information for Item #" + ctx.Doc.DN);
    Log(kSeparatorLine);
    std::string statement = ctx.Doc.ProfileSQLStmt;
    statement += ToUpper(statement).find(" WHERE ") != std::string::npos ? " AND " : " WHERE ";
    statement += "[OWNER].PROFILE.DOCNUMBER = " + ctx.Doc.DN;
    result = ReadInput(ctx.Reads, statement, true);
    if (!result) {
      // The statement failed: the document is retried, or left alone when a retry limit is set.
      if (WholeValue(s.Options.Retry_Count) == 0) return Road::Failed;
      LogStep("Note: the Retry_Count for this document will not be updated");
      return Road::LeftAlone;
    }
  }

  if (result->empty() || result->Columns.empty()) {
    LogStep("Warning: Result from query on Profile for Item #" + ctx.Doc.DN +
            " returned no documents - will remove from NEEDS_SECURING");
    return Road::Done;
  }
  if (result->Rows.size() > 1) {
    LogStep("Error: Result from query on Profile for Item #" + ctx.Doc.DN +
            " returned too much information (" +
            FormatWhole(static_cast<std::int64_t>(result->Rows.size())) + ")");
    return Road::Failed;
  }
  linked = std::move(*result);
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::FindWalledItems(SecuringContext& ctx,
                                                     const QueryRows& linked) {
  Session& s = m_session;
  const std::vector<std::string>& values = linked.Rows.front();
  s.ShowStatus("Comparing " + FormatWhole(static_cast<std::int64_t>(linked.Columns.size())) +
               " document values with " +
               FormatWhole(static_cast<std::int64_t>(m_link_rows.size())) +
               " Stockade relationships for Item #" + ctx.Doc.DN);
  Log(kSeparatorLine);
  ctx.Walls.WallFound = false;
  ctx.Walls.LinkedItems.clear();
  std::vector<ParentChildLink>& links = m_link_query->ParentChildLinks;

  auto match_line = [&](const LinkedItem& item) {
    LogStep("Match found on qualifier " + item.PersonId + " value " + item.ItemId + " [" +
            item.ParentTable + "]");
  };

  for (std::size_t c = 0; c < linked.Columns.size() && c < values.size(); ++c) {
    const std::string& name = linked.Columns[c];
    const std::string& value = values[c];
    if (ToUpper(name).starts_with("GROUPS.")) ctx.Walls.GroupItemFound = true;
    if (m_link_rows.empty()) continue;

    const WallLinkRow* match = FindWallRow(m_link_rows, value, ctx.Walls.LinkedItems, match_line);
    if (match == nullptr) continue;
    PairWithQualifierItem(*match, ctx.Walls.LinkedItems, match_line);
    const std::string parent_table =
        NoteParentChildValue(links, name, value, ctx.Walls.MergeDefault);

    const std::string id = FormatWhole(NumericValue(value));
    std::string line = "Adding Item " + name + " Value " + id;
    if (!parent_table.empty()) line += " from Parent table " + parent_table;
    Log(line);
    ctx.Walls.LinkedItems.push_back(
        {.PersonId = {}, .ItemId = id, .Qualifier = {}, .ParentTable = parent_table, .OwnId = id});
    ctx.Walls.WallFound = true;
    Log(kSeparatorLine);
  }
  if (!ctx.Walls.LinkedItems.empty()) Log(kSeparatorLine);

  if (!ctx.Entry.IsFilePart && !ctx.Walls.GroupItemFound) {
    Road road = FindPrimaryGroupWall(ctx, ctx.Entry.Facts.People.AuthorUserId,
                                     ctx.Entry.Facts.People.AuthorPrimaryGroup, "Author");
    if (road != Road::Continue) return road;
    if (!ctx.Walls.GroupItemFound) {
      road = FindPrimaryGroupWall(ctx, ctx.Entry.Facts.People.TypistUserId,
                                  ctx.Entry.Facts.People.TypistPrimaryGroup, "Typist");
      if (road != Road::Continue) return road;
    }
  }
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::FindPrimaryGroupWall(SecuringContext& ctx,
                                                          const std::string& user_id,
                                                          const std::string& group_id,
                                                          const std::string& who) {
  if (user_id.empty()) return Road::Continue;
  for (const LinkedItem& item : ctx.Walls.LinkedItems) {
    if (SameNumber(item.ItemId, group_id)) return Road::Continue;
  }
  const std::string group = FormatWhole(NumericValue(group_id));
  LogStep("Looking for relationship for " + who + "'s Primary Group");
  const std::optional<QueryRows> count =
      ReadInput(ctx.Reads, "SELECT COUNT(*) FROM [OWNER].STOCKADE_LINK WHERE THING = " + group);
  if (!count) {
    // Without the answer a walled primary group would silently be left out.
    LogStep("Error: Unable to look up the wall of the " + who + "'s primary group for Item #" +
            ctx.Doc.DN);
    return Road::Failed;
  }
  if (NumericValue(count->FirstValue()) != 0) {
    LogStep("Found " + who + " Primary_Group Item " + group);
    ctx.Walls.LinkedItems.push_back(
        {.PersonId = {}, .ItemId = group, .Qualifier = {}, .ParentTable = {}, .OwnId = "0"});
    ctx.Walls.GroupItemFound = true;
    ctx.Walls.WallFound = true;
  }
  return Road::Continue;
}

}  // namespace stockade
