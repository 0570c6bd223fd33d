// The securing of one queued document: the order of the phases and the entry (override column,
// basic profile query, skip rules by kind, status and folder).

#include "engine/securing_engine.h"

#include "engine/profile_link_query.h"
#include "engine/securing_context.h"
#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "writers/security_writers.h"

namespace stockade {

SecuringEngine::SecuringEngine(Session& session, SecurityWriters& writers)
    : m_session(session),
      m_writers(writers),
      m_link_query(std::make_unique<ProfileLinkQuery>(session)) {}

SecuringEngine::~SecuringEngine() = default;

std::string SecuringEngine::BuildSQLStmt(const std::string& TableName) {
  return m_link_query->BuildSQLStmt(TableName);
}

void SecuringEngine::Log(const std::string& text) { m_session.WriteLog(text); }

void SecuringEngine::LogStep(const std::string& text) {
  m_session.WriteLog(text);
  m_session.WriteLog(kSeparatorLine);
}

void SecuringEngine::NoteRefusal(const SecuringContext& ctx, const std::string& what,
                                 std::vector<std::string>& lines) {
  NoteRefusal(ctx.DN, what, lines);
}

void SecuringEngine::NoteRefusal(const std::string& dn, const std::string& what,
                                 std::vector<std::string>& lines) {
  const std::string line = m_session.Sql.UnableLine(what, dn);
  LogStep(line);
  lines.push_back(line);
}

void SecuringEngine::SetWall(ResultRowHandle row, const std::string& code) {
  m_session.ListResults.Set(row, ResultsListModel::Column::Wall, code);
}

std::optional<QueryRows> SecuringEngine::ReadInput(const std::string& statement, bool link_values) {
  std::optional<QueryRows> rows = m_session.Sql.Query(statement);
  if (rows) m_reads.Keep(statement, *rows, link_values);
  return rows;
}

std::string SecuringEngine::RunningUser(const SecuringContext& ctx) const {
  return ctx.Library ? ctx.Library->UserName() : std::string();
}

void SecuringEngine::ClearLinkRows(std::size_t expected_rows) {
  m_link_rows.clear();
  m_link_rows.reserve(expected_rows);
}

std::size_t SecuringEngine::AddLinkRow(WallLinkRow row) {
  m_link_rows.push_back(std::move(row));
  return m_link_rows.size();
}

SecuringOutcome SecuringEngine::ReAssignRights(const std::string& ProfileSQLStmt,
                                               std::int32_t DocNumber,
                                               const DocumentWrites& document) {
  m_writers.StartDocument(document);
  m_reads = {};
  SecuringContext ctx;
  ctx.DocNumber = DocNumber;
  ctx.DN = FormatWhole(DocNumber);
  ctx.ProfileSQLStmt = ProfileSQLStmt;
  ctx.Writes = document;
  const bool done = SecureInContext(ctx);
  SecuringOutcome outcome;
  if (ctx.LeaveRow) {
    outcome.Result = SecuringResult::LeaveRow;
  } else {
    outcome.Result = done ? SecuringResult::Done : SecuringResult::Failed;
  }
  outcome.WallErrors = std::move(ctx.WallErrors);
  outcome.RefusedWrites = std::move(ctx.RefusedWrites);
  outcome.ActivityErrors = std::move(ctx.ActivityErrors);
  return outcome;
}

bool SecuringEngine::SecureInContext(SecuringContext& ctx) {
  try {
    const Road road = RunPhases(ctx);
    if (road == Road::Return) return ctx.Result;
    if (road == Road::Activity) AddActivityEntry(ctx);
    return Finish(ctx);
  } catch (const platform::PlatformError& error) {
    return ErrorExit(ctx, error.Number(), error.Source(), error.Description());
  } catch (const std::exception& error) {
    return ErrorExit(ctx, platform::kErrInvalidCall, "ReAssignRights", error.what());
  }
}

SecuringEngine::Road SecuringEngine::RunPhases(SecuringContext& ctx) {
  Road road = EnterDocument(ctx);
  if (road != Road::Continue) return road;

  if (m_session.Library.PSLinkMode) {
    road = ReadHrLinkTrustees(ctx);
  } else {
    QueryRows linked;
    road = ReadLinkedValues(ctx, linked);
    if (road == Road::Continue) road = FindWalledItems(ctx, linked);
  }
  if (road == Road::Continue) road = CheckPreviousSecurity(ctx);
  if (road == Road::Continue) road = BuildTrusteeList(ctx);
  if (road == Road::Continue) road = AddProxyTrustees(ctx);
  if (road == Road::Continue) road = NameTrustees(ctx);
  if (road == Road::NoWalls || road == Road::DeletedWalled || road == Road::NoPeopleGroups) {
    return HandleDocumentWithoutWalls(ctx, road);
  }
  if (road == Road::Continue) road = PrepareForWriting(ctx);
  if (road == Road::Continue) road = AdjustTrusteeList(ctx);
  if (road == Road::Continue && !ctx.SqlOnly) road = EnableProfileEditing(ctx);
  if (road == Road::Continue) road = WriteTrustees(ctx);
  if (road == Road::Continue) road = FinishWrites(ctx);
  return road == Road::Continue ? Road::Activity : road;
}

// --- entry --------------------------------------------------------------------------------------

SecuringEngine::Road SecuringEngine::EnterDocument(SecuringContext& ctx) {
  Session& s = m_session;
  ctx.RecordsOption = s.Options.RecordsOption;
  ctx.MergeDefault = s.Options.ParentRightsMerge ? 1 : 0;
  ctx.AppendOption = s.Options.AppendRights ? 1 : 0;
  ctx.Library = s.Dm.LibObject;
  ctx.LibraryName = ctx.Library ? ctx.Library->Name() : std::string();
  for (ParentChildLink& link : m_link_query->ParentChildLinks) link.ClearDocumentFields();

  if (!s.Library.PSLinkMode && ctx.ProfileSQLStmt.empty()) {
    Log("Error: Profile SQL Statement is Blank - cannot secure this document");
    ctx.Result = false;
    return Road::Return;
  }

  auto usable = [](const std::string& column) {
    return !column.empty() && column != kNoOverrideColumn;
  };
  if (usable(s.Library.BypassColumn)) {
    const Road road = ApplyOverrideColumn(ctx, s.Library.BypassColumn, false);
    if (road != Road::Continue) return road;
  } else if (usable(s.Library.IncludeColumn)) {
    const Road road = ApplyOverrideColumn(ctx, s.Library.IncludeColumn, true);
    if (road != Road::Continue) return road;
  }

  const Road road = ReadProfileFacts(ctx);
  if (road != Road::Continue) return road;
  return ApplyKindRules(ctx);
}

SecuringEngine::Road SecuringEngine::ApplyOverrideColumn(SecuringContext& ctx,
                                                         const std::string& column,
                                                         bool include_mode) {
  LogStep("Determining whether to bypass Item #" + ctx.DN + " based upon column " + column);
  // The column name comes from the library's settings table; it is put into the statement only
  // when it is a plain identifier.
  std::optional<QueryRows> answer;
  if (IsSafeIdentifier(column)) {
    answer = m_session.Sql.Query("SELECT " + column +
                                 " FROM [OWNER].PROFILE WHERE DOCNUMBER = " + ctx.DN);
  }
  if (!answer) {
    if (include_mode) {
      // Without an answer the include column cannot say the document is included; securing it
      // anyway or bypassing it would both be guesses, so the document is retried.
      Log("Error: Unable to read the override column " + column + " for Item #" + ctx.DN);
      ctx.Result = false;
      return Road::Return;
    }
    return Road::Continue;  // bypass mode: no answer means no bypass, the document is secured
  }
  const std::string value = ToUpper(answer->FirstValue());
  const bool flagged = value == "Y" || value == "1";
  if (flagged != include_mode) {
    LogStep("Bypassing Item #" + ctx.DN + " because column " + column + " has value of " + value);
    ctx.Result = true;
    return Road::Return;
  }
  return Road::Continue;
}

bool SecuringEngine::HasRecordColumn() {
  const std::string library = ToUpper(m_session.CurrentLibraryName());
  if (const auto known = m_record_column.find(library); known != m_record_column.end()) {
    return known->second;
  }
  const std::optional<QueryRows> count = m_session.Sql.Query(
      "SELECT COUNT(*) FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'PROFILE' AND COLNAME = 'RECORD'");
  if (!count) return false;
  return m_record_column[library] = NumericValue(count->FirstValue()) != 0;
}

namespace {

// The columns of the profile query of ReadProfileFacts, in the order its SELECT names them.
enum ProfileColumn : std::size_t {
  kSystemId,
  kDocServerOs,
  kDocServerLoc,
  kPath,
  kAuthor,
  kTypist,
  kDefaultRights,
  kStatus,
  kStorageType,
  kDocName,
  kAuthorPrimaryGroup,
  kTypistPrimaryGroup,
  kAuthorPrimaryGroupId,  // D.GROUP_ID, not read
  kTypistPrimaryGroupId,  // E.GROUP_ID, not read
  kAuthorUserId,
  kTypistUserId,
  kApplication,
  kReadOnlyDate,
  kPdObjType,
  kItemType,
  kRecord,
  kProfileColumns
};

// The author, the typist and their primary groups as the profile query read them, kept as the
// answer of a question that reads only those: the rest of its row changes with the securing.
void KeepAuthorAndTypist(SecuringReads& reads, const std::string& dn,
                         const std::vector<std::string>& row) {
  reads.Keep(
      "SELECT A.AUTHOR, A.TYPIST, B.PRIMARY_GROUP, C.PRIMARY_GROUP FROM [OWNER].PROFILE A LEFT "
      "OUTER JOIN [OWNER].PEOPLE B ON B.SYSTEM_ID = A.AUTHOR LEFT OUTER JOIN [OWNER].PEOPLE C ON "
      "C.SYSTEM_ID = A.TYPIST WHERE A.DOCNUMBER = " +
          dn,
      {.Columns = {"AUTHOR", "TYPIST", "PRIMARY_GROUP", "PRIMARY_GROUP"},
       .Rows = {{row[kAuthor], row[kTypist], row[kAuthorPrimaryGroup], row[kTypistPrimaryGroup]}}});
}

}  // namespace

SecuringEngine::Road SecuringEngine::ReadProfileFacts(SecuringContext& ctx) {
  Session& s = m_session;
  ctx.StartTime = s.Clock().LocalNow();
  s.ShowStatus("Retrieving Basic Profile information for Item #" + ctx.DN);
  Log(kSeparatorLine);

  const std::string record_column = HasRecordColumn() ? "A.RECORD" : "'N'";

  const std::optional<QueryRows> profile = s.Sql.Query(
      "SELECT A.SYSTEM_ID, A.DOCSERVER_OS, A.DOCSERVER_LOC, A.PATH, A.AUTHOR, A.TYPIST, "
      "A.DEFAULT_RIGHTS, A.STATUS, A.STORAGETYPE, A.DOCNAME, B.PRIMARY_GROUP, C.PRIMARY_GROUP, "
      "D.GROUP_ID, E.GROUP_ID, B.USER_ID, C.USER_ID, F.APPLICATION, A.READONLY_DATE, "
      "A.PD_OBJ_TYPE, A.ITEM_TYPE, " +
      record_column +
      " FROM [OWNER].PROFILE A LEFT OUTER JOIN [OWNER].PEOPLE B ON B.SYSTEM_ID = A.AUTHOR "
      "LEFT OUTER JOIN [OWNER].PEOPLE C ON C.SYSTEM_ID = A.TYPIST LEFT OUTER JOIN "
      "[OWNER].GROUPS D ON D.SYSTEM_ID = B.PRIMARY_GROUP LEFT OUTER JOIN [OWNER].GROUPS E ON "
      "E.SYSTEM_ID = C.PRIMARY_GROUP LEFT OUTER JOIN [OWNER].APPS F ON F.SYSTEM_ID = "
      "A.APPLICATION WHERE A.DOCNUMBER = " +
      ctx.DN);
  if (!profile) {
    // A rejected query says nothing about the document; it is not gone, so it is retried.
    LogStep("Error: Unable to read the profile of Item #" + ctx.DN);
    ctx.DoneFlag = 0;
    return Road::Finish;
  }
  if (profile->empty() || profile->Rows.front().size() < kProfileColumns) {
    LogStep("Document Number " + ctx.DN +
            " is no longer found in Profile table - removing from Needs_Securing table");
    ctx.LeaveRow = false;
    ctx.Result = true;
    return Road::Return;
  }
  const std::vector<std::string>& row = profile->Rows.front();
  ProfileFacts& f = ctx.Facts;
  f.SYSTEM_ID = WholeValue(row[kSystemId]);
  f.DOCSERVER_OS = WholeValue(row[kDocServerOs]);
  f.DOCSERVER_LOC = row[kDocServerLoc];
  f.PATH = row[kPath];
  f.AUTHOR = WholeValue(row[kAuthor]);
  f.TYPIST = WholeValue(row[kTypist]);
  f.DEFAULT_RIGHTS = WholeValue(row[kDefaultRights]);
  ctx.StoredDefaultRights = f.DEFAULT_RIGHTS;
  f.STATUS = WholeValue(row[kStatus]);
  f.STORAGETYPE = ToUpper(row[kStorageType].substr(0, 1));
  f.DOCNAME = row[kDocName];
  f.AuthorPrimaryGroup = row[kAuthorPrimaryGroup];
  f.TypistPrimaryGroup = row[kTypistPrimaryGroup];
  f.AuthorUserId = row[kAuthorUserId];
  f.TypistUserId = row[kTypistUserId];
  f.APPLICATION = row[kApplication];
  f.READONLY_DATE = f.STATUS == 19 ? row[kReadOnlyDate] : std::string();
  f.PD_OBJ_TYPE = WholeValue(row[kPdObjType]);
  f.ITEM_TYPE = row[kItemType];
  f.RECORD = row[kRecord];
  KeepAuthorAndTypist(m_reads, ctx.DN, row);
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::ApplyKindRules(SecuringContext& ctx) {
  const ProfileFacts& f = ctx.Facts;
  const std::string item_no = "Item #" + ctx.DN;
  const Road road = ApplyObjectType(ctx, item_no);
  if (road != Road::Continue) return road;
  ApplyStatus(ctx, item_no);
  ctx.IsFolder = ToUpper(f.APPLICATION) == "FOLDER" && f.ITEM_TYPE != "W";
  if (!ctx.IsFolder) return Road::Continue;
  return ApplyFolderOption(ctx, item_no);
}

SecuringEngine::Road SecuringEngine::SkipItem(SecuringContext& ctx, const std::string& wall) {
  SetWall(ctx.Writes.ResultRow, wall);
  ctx.DoneFlag = 1;
  return Road::Finish;
}

SecuringEngine::Road SecuringEngine::ApplyObjectType(SecuringContext& ctx,
                                                     const std::string& item_no) {
  const ProfileFacts& f = ctx.Facts;
  const ResultRowHandle item = ctx.Writes.ResultRow;
  auto item_type = [&](const std::string& text) {
    m_session.ListResults.Set(item, ResultsListModel::Column::ItemType, text);
  };

  if (f.ITEM_TYPE == "W") {
    item_type("Workspace");
    LogStep(item_no + " is a Workspace");
    ctx.IsFilePart = false;
    ctx.SqlOnly = true;
  } else if (f.PD_OBJ_TYPE == 1) {
    item_type("Record");
    ctx.IsRecord = f.RECORD == "Y";
    if (ctx.IsRecord && ctx.RecordsOption == 2) {
      LogStep(item_no + " is a Record - skipping");
      return SkipItem(ctx, "X");
    }
    LogStep(item_no + " is a Record");
    ctx.IsFilePart = false;
    ctx.SqlOnly = true;
  } else if (f.PD_OBJ_TYPE == 4) {
    item_type("File Part");
    if (ctx.RecordsOption != 0) {
      LogStep(item_no + " is a File Part - skipping");
      return SkipItem(ctx, "X");
    }
    LogStep(item_no + " is a File Part");
    ctx.IsRecord = false;
    ctx.IsFilePart = true;
    ctx.SqlOnly = true;
  } else if (f.PD_OBJ_TYPE == 0) {
    item_type(f.APPLICATION);
    LogStep(item_no + " is a Document or eMail (Application " + f.APPLICATION + ")");
    ctx.IsRecord = ctx.IsFilePart = ctx.SqlOnly = false;
  } else {
    item_type(f.APPLICATION);
    LogStep(item_no + " is of an unsupported object type");
    return SkipItem(ctx, "U");
  }
  return Road::Continue;
}

void SecuringEngine::ApplyStatus(SecuringContext& ctx, const std::string& item_no) {
  const ProfileFacts& f = ctx.Facts;
  const std::string status = FormatWhole(f.STATUS);
  switch (f.STATUS) {
    case 0:
    case 19:
      break;
    case 4:
      Log(item_no + " was transferred");
      SetWall(ctx.Writes.ResultRow, "T");
      ctx.SqlOnly = true;
      break;
    case 6:
    case 16:
      Log(item_no + " was archived");
      SetWall(ctx.Writes.ResultRow, "A");
      ctx.SqlOnly = true;
      break;
    case 18:
      Log(item_no + " was deleted");
      SetWall(ctx.Writes.ResultRow, "D");
      ctx.SqlOnly = true;
      break;
    default:
      LogStep(item_no +
              (f.STATUS == 3 ? " is not available (status is " : " is unavailable (status is ") +
              status + ")");
      SetWall(ctx.Writes.ResultRow, f.STATUS == 3 ? "X" : "U");
      m_session.ListResults.Set(ctx.Writes.ResultRow, ResultsListModel::Column::Results,
                                "Checked out");
      ctx.SqlOnly = true;
      break;
  }
}

SecuringEngine::Road SecuringEngine::ApplyFolderOption(SecuringContext& ctx,
                                                       const std::string& item_no) {
  Session& s = m_session;
  const int folder_option = s.Options.FolderOption;
  if (folder_option == 1) {
    const std::optional<QueryRows> folder =
        s.Sql.Query("SELECT PATH FROM [OWNER].FOLDER WHERE DOCNUMBER = " + ctx.DN);
    const std::string path = folder ? ToUpper(folder->FirstValue()) : std::string();
    if (path.starts_with("DMFOLDERS")) {
      LogStep(item_no + " is a DMFolder - Skipping");
      return SkipItem(ctx, "F");
    }
  } else if (folder_option == 2) {
    LogStep(item_no + " is a Folder - Skipping");
    return SkipItem(ctx, "F");
  }
  LogStep(item_no + " is a Folder");
  ctx.SqlOnly = true;
  return Road::Continue;
}

}  // namespace stockade
