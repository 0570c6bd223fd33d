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

// Defaulted here, where profile_link_query.h is included, because deleting the ProfileLinkQuery
// needs its complete type.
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
  NoteRefusal(ctx.Doc.DN, what, lines);
}

// The same text goes to the log and to the caller's list, so what is reported later matches what
// was logged when the refusal happened.
void SecuringEngine::NoteRefusal(const std::string& dn, const std::string& what,
                                 std::vector<std::string>& lines) {
  const std::string line = m_session.Sql.UnableLine(what, dn);
  LogStep(line);
  lines.push_back(line);
}

void SecuringEngine::SetWall(ResultRowHandle row, const std::string& code) {
  m_session.ListResults.Set(row, ResultsListModel::Column::Wall, code);
}

// Only an answered query is kept in the reads. A rejected one returns nothing and leaves no trace
// there, so the caller has to tell "no answer" from "an answer without rows".
std::optional<QueryRows> SecuringEngine::ReadInput(SecuringReads& reads,
                                                   const std::string& statement, bool link_values) {
  std::optional<QueryRows> rows = m_session.Sql.Query(statement);
  if (rows) reads.Keep(statement, *rows, link_values);
  return rows;
}

// Asks the library the document was taken up in, not the session's present one, which may have
// changed since the entry. Without a library the name is empty.
std::string SecuringEngine::RunningUser(const SecuringContext& ctx) const {
  return ctx.Doc.Library ? ctx.Doc.Library->UserName() : std::string();
}

void SecuringEngine::ClearLinkRows(std::size_t expected_rows) {
  m_link_rows.clear();
  m_link_rows.reserve(expected_rows);
}

// Returns the size after the append, which is the row's number counted from 1: the first row added
// after ClearLinkRows gives 1, not 0. Subtract one to index m_link_rows with it.
std::size_t SecuringEngine::AddLinkRow(WallLinkRow row) {
  m_link_rows.push_back(std::move(row));
  return m_link_rows.size();
}

SecuringOutcome SecuringEngine::ReAssignRights(const std::string& ProfileSQLStmt,
                                               std::int32_t DocNumber,
                                               const DocumentWrites& document) {
  // The context holds only a const reference to this local, so it must be declared before ctx and
  // outlive it. The entry phase gets the writable object as a separate argument, while the later
  // phases can only read it through ctx.Entry.
  DocumentEntry entry;
  SecuringContext ctx{.Doc = {.DocNumber = DocNumber,
                              .DN = FormatWhole(DocNumber),
                              .ProfileSQLStmt = ProfileSQLStmt,
                              .Writes = document},
                      .Entry = entry};
  const Road ending = SecureInContext(ctx, entry);
  // Failed is the default, so an ending that is not named below, FailedAtEntry for instance,
  // counts as a failure and never as a secured document.
  SecuringResult result = SecuringResult::Failed;
  if (ending == Road::Done || ending == Road::DoneAtEntry) result = SecuringResult::Done;
  if (ending == Road::LeftAlone) result = SecuringResult::LeftAlone;
  // The reads and errors are handed over whatever the result, so a failed securing still reports
  // what it read and what was refused. They are moved out, so ctx must not be used after this.
  return {result, std::move(ctx.Reads), std::move(ctx.Errors)};
}

// Turns every ending into a Road. Finish is inside the try block as well, so an exception thrown
// while finishing also ends in ErrorExit.
SecuringEngine::Road SecuringEngine::SecureInContext(SecuringContext& ctx, DocumentEntry& entry) {
  try {
    const Road ending = RunPhases(ctx, entry);
    // The two entry endings skip Finish. Failed and Done do go through it, even when the entry
    // phase returned them, as for an unreadable profile or a skipped item.
    if (ending == Road::DoneAtEntry || ending == Road::FailedAtEntry) return ending;
    return Finish(ctx, ending);
  } catch (const platform::PlatformError& error) {
    return ErrorExit(ctx, error.Number(), error.Source(), error.Description());
  } catch (const std::exception& error) {
    // A standard exception carries no number or source, so a fixed error number and the method
    // name take their place.
    return ErrorExit(ctx, platform::kErrInvalidCall, "ReAssignRights", error.what());
  }
}

// Each phase runs only while the road is Continue; the first other value falls through the
// remaining tests and becomes the ending. The order matters because the phases pass their findings
// on through ctx: the trustees are listed and named before anything is prepared for writing.
SecuringEngine::Road SecuringEngine::RunPhases(SecuringContext& ctx, DocumentEntry& entry) {
  Road road = EnterDocument(ctx, entry);
  if (road != Road::Continue) return road;
  // What the walls and the earlier security decide starts from what the entry read.
  ctx.Walls.MergeDefault = ctx.Entry.ParentRightsMerge;
  ctx.Walls.AppendOption = ctx.Entry.AppendRights;
  ctx.Earlier.DefaultRights = ctx.Entry.Facts.DEFAULT_RIGHTS;
  ctx.Earlier.SqlOnly = ctx.Entry.SqlOnly;

  // The two modes find the trustees' sources differently, from HR links or from linked values
  // matched to walls, and share every phase after that.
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
  // These three roads mean there is no trustee list to write. The other handler then decides the
  // ending, and the write phases below are not reached.
  if (road == Road::NoWalls || road == Road::DeletedWalled || road == Road::NoPeopleGroups) {
    return HandleDocumentWithoutWalls(ctx, road);
  }
  if (road == Road::Continue) road = PrepareForWriting(ctx);
  if (road == Road::Continue) road = AdjustTrusteeList(ctx);
  // Tests the copy in Earlier, which starts from the entry's value but which later phases can
  // change, unlike the const Entry.
  if (road == Road::Continue && !ctx.Earlier.SqlOnly) road = EnableProfileEditing(ctx);
  if (road == Road::Continue) road = WriteTrustees(ctx);
  if (road == Road::Continue) road = FinishWrites(ctx);
  return road;
}

// --- entry --------------------------------------------------------------------------------------

SecuringEngine::Road SecuringEngine::EnterDocument(SecuringContext& ctx, DocumentEntry& entry) {
  Session& s = m_session;
  // The options are copied once, so a change in the window during the call does not alter the
  // values kept for this document.
  entry.RecordsOption = s.Options.RecordsOption;
  entry.ParentRightsMerge = s.Options.ParentRightsMerge;
  entry.AppendRights = s.Options.AppendRights;
  ctx.Doc.Library = s.Dm.LibObject;
  ctx.Doc.LibraryName = ctx.Doc.Library ? ctx.Doc.Library->Name() : std::string();
  // The link query lives as long as the engine, so its links may still hold the previous
  // document's values. They are cleared before any return below can leave them behind.
  for (ParentChildLink& link : m_link_query->ParentChildLinks) link.ClearDocumentFields();

  // Only the walls road needs the profile statement; in HR link mode a blank one is accepted.
  if (!s.Library.PSLinkMode && ctx.Doc.ProfileSQLStmt.empty()) {
    Log("Error: Profile SQL Statement is Blank - cannot secure this document");
    return Road::FailedAtEntry;
  }

  auto usable = [](const std::string& column) {
    return !column.empty() && column != kNoOverrideColumn;
  };
  // The bypass column takes precedence: the include column is looked at only when no usable bypass
  // column is set, so the two are never combined.
  if (usable(s.Library.BypassColumn)) {
    const Road road = ApplyOverrideColumn(ctx, s.Library.BypassColumn, false);
    if (road != Road::Continue) return road;
  } else if (usable(s.Library.IncludeColumn)) {
    const Road road = ApplyOverrideColumn(ctx, s.Library.IncludeColumn, true);
    if (road != Road::Continue) return road;
  }

  const Road road = ReadProfileFacts(ctx, entry);
  if (road != Road::Continue) return road;
  return ApplyKindRules(ctx, entry);
}

SecuringEngine::Road SecuringEngine::ApplyOverrideColumn(SecuringContext& ctx,
                                                         const std::string& column,
                                                         bool include_mode) {
  LogStep("Determining whether to bypass Item #" + ctx.Doc.DN + " based upon column " + column);
  // The column name comes from the library's settings table; it is put into the statement only
  // when it is a plain identifier.
  std::optional<QueryRows> answer;
  if (IsSafeIdentifier(column)) {
    answer = m_session.Sql.Query("SELECT " + column +
                                 " FROM [OWNER].PROFILE WHERE DOCNUMBER = " + ctx.Doc.DN);
  }
  // There is no answer when the query was rejected and also when the column name was not a plain
  // identifier, as no statement was sent then.
  if (!answer) {
    if (include_mode) {
      // Without an answer the include column cannot say the document is included; securing it
      // anyway or bypassing it would both be guesses, so the document is retried.
      Log("Error: Unable to read the override column " + column + " for Item #" + ctx.Doc.DN);
      return Road::FailedAtEntry;
    }
    return Road::Continue;  // bypass mode: no answer means no bypass, the document is secured
  }
  const std::string value = ToUpper(answer->FirstValue());
  const bool flagged = value == "Y" || value == "1";
  // One test serves both modes. In bypass mode (false) a "Y" is flagged, the two differ and the
  // item is bypassed. In include mode (true) a "Y" matches and securing goes on, while "N" or an
  // empty value differs and bypasses the item.
  if (flagged != include_mode) {
    LogStep("Bypassing Item #" + ctx.Doc.DN + " because column " + column + " has value of " +
            value);
    return Road::DoneAtEntry;
  }
  return Road::Continue;
}

// The answer is remembered for each library under its upper-cased name, so the catalogue is asked
// once per library and not for each document.
bool SecuringEngine::HasRecordColumn() {
  const std::string library = ToUpper(m_session.CurrentLibraryName());
  if (const auto known = m_record_column.find(library); known != m_record_column.end()) {
    return known->second;
  }
  const std::optional<QueryRows> count = m_session.Sql.Query(
      "SELECT COUNT(*) FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'PROFILE' AND COLNAME = 'RECORD'");
  // A rejected query counts as "no column" for this document only. It is not stored, so the next
  // document asks again.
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
  // One past the last index, so 21: the number of values a row must have before the functions
  // below index it. A column added to the SELECT needs its enumerator at the same position, or the
  // later values shift.
  kProfileColumns
};

// The author, the typist and their primary groups as the profile query read them, kept as the
// answer of a question that reads only those: the rest of its row changes with the securing.
void KeepAuthorAndTypist(SecuringReads& reads, const std::string& dn,
                         const std::vector<std::string>& row) {
  // This statement is not run here. Its answer is put together from the row already read, so the
  // columns and values must stay in the order of its SELECT: B is the author's PEOPLE row and C
  // the typist's.
  reads.Keep(
      "SELECT A.AUTHOR, A.TYPIST, B.PRIMARY_GROUP, C.PRIMARY_GROUP FROM [OWNER].PROFILE A LEFT "
      "OUTER JOIN [OWNER].PEOPLE B ON B.SYSTEM_ID = A.AUTHOR LEFT OUTER JOIN [OWNER].PEOPLE C ON "
      "C.SYSTEM_ID = A.TYPIST WHERE A.DOCNUMBER = " +
          dn,
      {.Columns = {"AUTHOR", "TYPIST", "PRIMARY_GROUP", "PRIMARY_GROUP"},
       .Rows = {{row[kAuthor], row[kTypist], row[kAuthorPrimaryGroup], row[kTypistPrimaryGroup]}}});
}

// The facts of the profile query's row.
ProfileFacts FactsOf(const std::vector<std::string>& row) {
  // Indexes the row without checking, so the caller must first make sure that it holds
  // kProfileColumns values.
  ProfileFacts f;
  f.SYSTEM_ID = WholeValue(row[kSystemId]);
  f.DOCSERVER_OS = WholeValue(row[kDocServerOs]);
  f.DOCSERVER_LOC = row[kDocServerLoc];
  f.PATH = row[kPath];
  f.People.AUTHOR = WholeValue(row[kAuthor]);
  f.People.TYPIST = WholeValue(row[kTypist]);
  f.DEFAULT_RIGHTS = WholeValue(row[kDefaultRights]);
  f.STATUS = WholeValue(row[kStatus]);
  // An empty value is fine here: substr(0, 1) of an empty string is empty, not an error.
  f.STORAGETYPE = ToUpper(row[kStorageType].substr(0, 1));
  f.DOCNAME = row[kDocName];
  f.People.AuthorPrimaryGroup = row[kAuthorPrimaryGroup];
  f.People.TypistPrimaryGroup = row[kTypistPrimaryGroup];
  f.People.AuthorUserId = row[kAuthorUserId];
  f.People.TypistUserId = row[kTypistUserId];
  f.APPLICATION = row[kApplication];
  f.READONLY_DATE = f.STATUS == 19 ? row[kReadOnlyDate] : std::string();
  f.PD_OBJ_TYPE = WholeValue(row[kPdObjType]);
  f.ITEM_TYPE = row[kItemType];
  f.RECORD = row[kRecord];
  return f;
}

}  // namespace

SecuringEngine::Road SecuringEngine::ReadProfileFacts(SecuringContext& ctx, DocumentEntry& entry) {
  Session& s = m_session;
  entry.StartTime = s.Clock().LocalNow();
  s.ShowStatus("Retrieving Basic Profile information for Item #" + ctx.Doc.DN);
  Log(kSeparatorLine);

  // Where the library has no RECORD column, the literal 'N' fills its place. The row keeps its 21
  // values, and the item is not taken for a record, which needs a "Y".
  const std::string record_column = HasRecordColumn() ? "A.RECORD" : "'N'";

  // The outer joins keep the document's row when its author, typist, group or application is not
  // found. Inner joins would return nothing for it, and the document would be taken as gone.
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
      ctx.Doc.DN);
  if (!profile) {
    // A rejected query says nothing about the document; it is not gone, so it is retried.
    LogStep("Error: Unable to read the profile of Item #" + ctx.Doc.DN);
    return Road::Failed;
  }
  // The size test also protects FactsOf and KeepAuthorAndTypist, which index up to the last
  // column.
  if (profile->empty() || profile->Rows.front().size() < kProfileColumns) {
    LogStep("Document Number " + ctx.Doc.DN +
            " is no longer found in Profile table - removing from Needs_Securing table");
    return Road::DoneAtEntry;
  }
  const std::vector<std::string>& row = profile->Rows.front();
  entry.Facts = FactsOf(row);
  KeepAuthorAndTypist(ctx.Reads, ctx.Doc.DN, row);
  return Road::Continue;
}

SecuringEngine::Road SecuringEngine::ApplyKindRules(SecuringContext& ctx, DocumentEntry& entry) {
  const ProfileFacts& f = entry.Facts;
  const std::string item_no = "Item #" + ctx.Doc.DN;
  // The object type must come before the status, because a plain document sets SqlOnly to false.
  // For a document of type 0 with status 18 the flag goes to false here and to true in
  // ApplyStatus; the other way round it would be lost.
  const Road road = ApplyObjectType(ctx, entry, item_no);
  if (road != Road::Continue) return road;
  ApplyStatus(ctx, entry, item_no);
  // An item of type "W" stays a workspace even if its application is FOLDER, so the folder option
  // cannot skip it.
  entry.IsFolder = ToUpper(f.APPLICATION) == "FOLDER" && f.ITEM_TYPE != "W";
  if (!entry.IsFolder) return Road::Continue;
  return ApplyFolderOption(ctx, entry, item_no);
}

// Skipping counts as Done, not as a failure: the mark goes to the results list, no securing phase
// runs, and the call still passes through Finish.
SecuringEngine::Road SecuringEngine::SkipItem(SecuringContext& ctx, const std::string& wall) {
  SetWall(ctx.Doc.Writes.ResultRow, wall);
  return Road::Done;
}

SecuringEngine::Road SecuringEngine::ApplyObjectType(SecuringContext& ctx, DocumentEntry& entry,
                                                     const std::string& item_no) {
  const ProfileFacts& f = entry.Facts;
  const ResultRowHandle item = ctx.Doc.Writes.ResultRow;
  auto item_type = [&](const std::string& text) {
    m_session.ListResults.Set(item, ResultsListModel::Column::ItemType, text);
  };

  // Tested before PD_OBJ_TYPE, so a workspace is handled as one whatever its object type says.
  if (f.ITEM_TYPE == "W") {
    item_type("Workspace");
    LogStep(item_no + " is a Workspace");
    entry.IsFilePart = false;
    entry.SqlOnly = true;
  } else if (f.PD_OBJ_TYPE == 1) {
    item_type("Record");
    entry.IsRecord = f.RECORD == "Y";
    // Option 2 skips only items whose RECORD is "Y". An object of type 1 without it goes on, with
    // IsRecord false.
    if (entry.IsRecord && entry.RecordsOption == 2) {
      LogStep(item_no + " is a Record - skipping");
      return SkipItem(ctx, "X");
    }
    LogStep(item_no + " is a Record");
    entry.IsFilePart = false;
    entry.SqlOnly = true;
  } else if (f.PD_OBJ_TYPE == 4) {
    item_type("File Part");
    // Stricter than the test for records: any option but 0 skips a file part. With option 1 a
    // record is still secured and a file part is not; with option 2 both are skipped.
    if (entry.RecordsOption != 0) {
      LogStep(item_no + " is a File Part - skipping");
      return SkipItem(ctx, "X");
    }
    LogStep(item_no + " is a File Part");
    entry.IsRecord = false;
    entry.IsFilePart = true;
    entry.SqlOnly = true;
  } else if (f.PD_OBJ_TYPE == 0) {
    item_type(f.APPLICATION);
    LogStep(item_no + " is a Document or eMail (Application " + f.APPLICATION + ")");
    entry.IsRecord = entry.IsFilePart = entry.SqlOnly = false;
  } else {
    item_type(f.APPLICATION);
    LogStep(item_no + " is of an unsupported object type");
    return SkipItem(ctx, "U");
  }
  return Road::Continue;
}

// No status stops the securing. A status other than 0 and 19 marks the row in the results list and
// limits the writes to SQL.
void SecuringEngine::ApplyStatus(SecuringContext& ctx, DocumentEntry& entry,
                                 const std::string& item_no) {
  const ProfileFacts& f = entry.Facts;
  const std::string status = FormatWhole(f.STATUS);
  switch (f.STATUS) {
    // These two leave SqlOnly as the object type set it, so a workspace with status 0 is still
    // written by SQL only.
    case 0:
    case 19:
      break;
    case 4:
      Log(item_no + " was transferred");
      SetWall(ctx.Doc.Writes.ResultRow, "T");
      entry.SqlOnly = true;
      break;
    case 6:
    case 16:
      Log(item_no + " was archived");
      SetWall(ctx.Doc.Writes.ResultRow, "A");
      entry.SqlOnly = true;
      break;
    case 18:
      Log(item_no + " was deleted");
      SetWall(ctx.Doc.Writes.ResultRow, "D");
      entry.SqlOnly = true;
      break;
    default:
      LogStep(item_no +
              (f.STATUS == 3 ? " is not available (status is " : " is unavailable (status is ") +
              status + ")");
      SetWall(ctx.Doc.Writes.ResultRow, f.STATUS == 3 ? "X" : "U");
      m_session.ListResults.Set(ctx.Doc.Writes.ResultRow, ResultsListModel::Column::Results,
                                "Checked out");
      entry.SqlOnly = true;
      break;
  }
}

// Option 1 skips only folders whose path starts with DMFOLDERS, option 2 skips every folder, and
// any other value secures them all.
SecuringEngine::Road SecuringEngine::ApplyFolderOption(SecuringContext& ctx, DocumentEntry& entry,
                                                       const std::string& item_no) {
  Session& s = m_session;
  const int folder_option = s.Options.FolderOption;
  if (folder_option == 1) {
    const std::optional<QueryRows> folder =
        s.Sql.Query("SELECT PATH FROM [OWNER].FOLDER WHERE DOCNUMBER = " + ctx.Doc.DN);
    // If the query is rejected the path is empty, does not match the prefix, and the folder is
    // secured like any other.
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
  // Needed for folders of object type 0, for which ApplyObjectType has set the flag to false.
  entry.SqlOnly = true;
  return Road::Continue;
}

}  // namespace stockade
