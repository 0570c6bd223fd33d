#pragma once

// The document securing engine: decides and writes the security of one queued document from its
// walls, the proxy users and the main window's options, by clearance level, or (a file part)
// through the walls of its matter and client. The queue driver calls it with the document's
// library current.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/document_errors.h"
#include "engine/securing_reads.h"
#include "session/results_list_model.h"

namespace stockade {

class Session;
class SecurityWriters;
struct DocumentWrites;
class ProfileLinkQuery;
struct SecuringContext;
struct DocumentEntry;
struct PeopleGroupsEntry;
struct QueryRows;
enum class DeletedDocument;

// One cached STOCKADE_LINK row of the current library (the wall cache).
struct WallLinkRow {
  std::string THING;            // the walled item's SYSTEM_ID, never "0"
  std::string TABLE_NAME;       // the walled item's table
  std::string LINK_THING;       // the qualifier item's SYSTEM_ID, "0" when the row has none
  std::string LINK_TABLE_NAME;  // the qualifier item's table, empty when the row has none
};

// What clearance securing made of a document.
enum class ClearanceOutcome {
  Secured,        // trustees replaced by clearance level; the driver settles the queue row
  NotApplicable,  // no classification (or none in this library): secure it from its walls
  Failed,         // a write was rejected: the queue row stays and a retry is counted
};

struct ClearanceResult {
  ClearanceOutcome Outcome = ClearanceOutcome::NotApplicable;
  // What the securing read to decide who reads the document.
  SecuringReads Reads;
  // The Error lines of what failed the document (a statement the server refused, a read that
  // could not be had, classification columns that cannot be used), as logged, among its refused
  // writes, for the run's exit status.
  DocumentErrors Errors;
};

// What the securing of one queued document made of it, for the queue driver to settle its row.
enum class SecuringResult {
  Done,       // secured, bypassed or no longer found: the queue row is removed
  Failed,     // the queue row stays and a retry is counted
  LeftAlone,  // the queue row is left as it is (released at the end of the batch), no retry counted
};

struct SecuringOutcome {
  SecuringResult Result = SecuringResult::Failed;
  // What the securing read to decide the document's trustees: the queue driver asks it again
  // when it settles a document whose own writes the queue trigger queues.
  SecuringReads Reads;
  // The Error lines the securing logged, by kind, that the run's exit status reports.
  DocumentErrors Errors;
};

// Split over several files: the public calls are in securing_engine.cpp, but SetClearance
// (clearance.cpp) and ReassignFilePart (file_part.cpp); the private members are grouped below
// under the file that holds them.
// The methods are virtual so that tests of the queue driver can stand in for the engine.
class SecuringEngine {
 public:
  SecuringEngine(Session& session, SecurityWriters& writers);
  virtual ~SecuringEngine();
  SecuringEngine(const SecuringEngine&) = delete;
  SecuringEngine& operator=(const SecuringEngine&) = delete;

  // The profile link query of TableName in the current library, built once per table and library
  // and kept for the life of the process; empty when none could be built.
  virtual std::string BuildSQLStmt(const std::string& TableName);

  // Each call below secures one document: `document` holds what its writes take (the profile
  // mode and the results-list row), handed to each write that takes it.

  // Secures one document of the current library (by DOCNUMBER): Done when it is secured, bypassed
  // or no longer found.
  virtual SecuringOutcome ReAssignRights(const std::string& ProfileSQLStmt, std::int32_t DocNumber,
                                         const DocumentWrites& document);

  virtual ClearanceResult SetClearance(std::int32_t DocNumber, const DocumentWrites& document);

  // Works one PD_FILE_PART queue row (its SID is the document number).
  virtual SecuringOutcome ReassignFilePart(std::int32_t Sid, const DocumentWrites& document);

  // The wall cache of the current library, loaded by the queue driver before a batch (emptied,
  // then filled a row at a time) and read by ReAssignRights.
  void ClearLinkRows(std::size_t expected_rows);
  // Adds one row to the wall cache; the number of rows it then holds.
  std::size_t AddLinkRow(WallLinkRow row);
  const std::vector<WallLinkRow>& LinkRows() const { return m_link_rows; }

  // The writers the securing writes through, for the queue driver's writes on a document it
  // settles.
  SecurityWriters& Writers() { return m_writers; }

 private:
  // Where a phase sends the document next, or how its securing ends: each phase returns one.
  enum class Road {
    Continue,        // the next phase
    NoWalls,         // nothing walled: the no-wall handling from its start
    DeletedWalled,   // walled but deleted: the no-wall handling at its deleted-document test
    NoPeopleGroups,  // the walls name nobody
    // The securing ends, through the finish, which puts back what it closed unless it is Done.
    Done,       // secured, skipped, or nothing to write: the queue row is removed
    Failed,     // the queue row stays and a retry is counted
    LeftAlone,  // failed, but the queue row is left as it is and no retry is counted
    // The securing ends at the entry, before anything was written or held: no finish.
    DoneAtEntry,    // bypassed by the override column, or no longer in PROFILE
    FailedAtEntry,  // no profile link query, or the include column could not be read
  };

  // The phases, then the finish or the error exit: how the securing ended.
  Road SecureInContext(SecuringContext& ctx, DocumentEntry& entry);
  // securing_engine.cpp
  Road RunPhases(SecuringContext& ctx, DocumentEntry& entry);
  // Entry, override column, basic profile query and the skip rules: the only phase that fills
  // `entry` (which the context shows the later phases as const).
  Road EnterDocument(SecuringContext& ctx, DocumentEntry& entry);
  Road ApplyOverrideColumn(SecuringContext& ctx, const std::string& column, bool include_mode);
  Road ReadProfileFacts(SecuringContext& ctx, DocumentEntry& entry);
  Road ApplyKindRules(SecuringContext& ctx, DocumentEntry& entry);
  // The steps of the skip rules; `item_no` is "Item #" and the document number.
  Road ApplyObjectType(SecuringContext& ctx, DocumentEntry& entry, const std::string& item_no);
  void ApplyStatus(SecuringContext& ctx, DocumentEntry& entry, const std::string& item_no);
  Road ApplyFolderOption(SecuringContext& ctx, DocumentEntry& entry, const std::string& item_no);
  // Marks the document as skipped with that wall code: Done.
  Road SkipItem(SecuringContext& ctx, const std::string& wall);
  // linked_items.cpp
  // The linked profile query, the HR link path and the document's walled items.
  Road ReadHrLinkTrustees(SecuringContext& ctx);
  // Whether the document's type is secured by its HR links: Continue, or Done when it is not.
  Road ReadHrDocumentType(SecuringContext& ctx);
  // A question of the HR link path the server refused (`what` it asked for): Failed.
  Road HrLinkUnreadable(const SecuringContext& ctx, const std::string& what);
  Road ReadLinkedValues(SecuringContext& ctx, QueryRows& linked);
  // A file part's matter and client, read in place of the linked profile query; nothing when it
  // is no file part or they cannot be had.
  std::optional<QueryRows> ReadFilePartMatter(SecuringContext& ctx);
  Road FindWalledItems(SecuringContext& ctx, const QueryRows& linked);
  Road FindPrimaryGroupWall(SecuringContext& ctx, const std::string& user_id,
                            const std::string& group_id, const std::string& who);
  // previous_security.cpp
  // Previous security and write mode.
  Road CheckPreviousSecurity(SecuringContext& ctx);
  // Whether the document was secured here before and waits in NEEDS_INDEXING.
  void ReadEarlierRequests(SecuringContext& ctx);
  // Whether the document's own rows stand, so that its author's and typist's rights are read;
  // nothing when its security could not be read.
  std::optional<bool> CheckSecuredMark(SecuringContext& ctx);
  bool ReadAuthorTypistRights(SecuringContext& ctx);
  Road SecurityUnreadable(SecuringContext& ctx);
  // Writing by SQL only, or through the profile object after the component check.
  void ChooseWriteMode(SecuringContext& ctx);
  // trustee_list.cpp
  // The trustee list from the walls, the proxies and the naming.
  Road BuildTrusteeList(SecuringContext& ctx);
  // The HR link path: the list is a copy of the document's PS_LINK trustees.
  void CopyHrLinkTrustees(SecuringContext& ctx);
  struct WallRow;  // a row of the walls query, by column name
  Road ApplyWallRows(SecuringContext& ctx, const QueryRows& rows);
  // The merge setting of every child item, from the Merge box and the child's -7 row.
  void SettleMergeSettings(SecuringContext& ctx, const std::vector<WallRow>& rows,
                           const std::string& thing_column);
  void ReadMergeOption(SecuringContext& ctx, const std::string& thing,
                       const std::string& value_text);
  // An option row's value -1 (Off, 0) or 1 (On, 1), logged as such; nothing for any other
  // value, which leaves the option to its default.
  std::optional<std::int32_t> ReadOptionSwitch(const char* option, const std::string& thing,
                                               std::int32_t value);
  // One wall row of an item whose wall is merged: an option, or a trustee and its rights.
  void ApplyWallRow(SecuringContext& ctx, const WallRow& row);
  // The trustee that a pseudo trustee row (code below 0) stands for; nothing when the row is an
  // option (which is read here) or names nobody.
  std::optional<std::int64_t> ApplyPseudoTrustee(SecuringContext& ctx, const WallRow& row,
                                                 std::int64_t code, std::int32_t rights);
  void ReadAppendOption(SecuringContext& ctx, const std::string& thing, std::int32_t rights);
  void ReadBypassOption(SecuringContext& ctx, const std::string& thing, std::int32_t rights);
  // A wall row that writes nothing: its Error line names THING, TABLE_NAME and PERSONORGROUP.
  void PassOverWallRow(SecuringContext& ctx, const WallRow& row, const std::string& problem,
                       bool might_grant);
  // Logs and keeps the Error line of a trustee row that writes nothing (of the wall "TABLE
  // THING"); when the row might have granted access the walls are not exclusionary.
  void NoteUnwrittenRow(SecuringContext& ctx, const std::string& line, const std::string& wall,
                        bool might_grant);
  // A trustee no person or group has: logged, and named MISSING so that nothing is written for
  // it; a wall's or an HR link row's counts among the wall errors, a proxy user's does not.
  void NoteUnknownTrustee(SecuringContext& ctx, PeopleGroupsEntry& entry);
  // Marks a document whose walls hold trustee rows but name no known trustee.
  void CheckWallsNameSomeone(SecuringContext& ctx);
  void AddWallTrustee(SecuringContext& ctx, const WallRow& row, std::int64_t trustee,
                      std::int32_t rights);
  Road AddProxyTrustees(SecuringContext& ctx);
  // One TARN_PROXY row: its target joins the list with its rights (its source's for 999), unless
  // it is a trustee already or the row's ids are no numbers.
  void AddProxyRow(SecuringContext& ctx, const std::vector<std::string>& values);
  // The ACCESSRIGHTS of a wall or proxy row (named by `row` in the warning); a value that is no
  // number is read as 0 (no access, or the default on an option row) with a warning.
  std::int32_t ReadRights(const std::string& value, const std::string& row,
                          const SecuringContext& ctx);
  Road NameTrustees(SecuringContext& ctx);
  // One column of one row by SYSTEM_ID, as the library holds it: empty when there is no such
  // row, nothing when the question could not be asked.
  std::optional<std::string> GetKey(const std::string& SourceTableName, const std::string& KeyField,
                                    std::int32_t Sid);
  // The names a SYSTEM_ID has in PEOPLE and in GROUPS, as GetKey gives each. Where the server
  // takes a SELECT without FROM both are asked in one round trip (one by one when that pair was
  // refused); elsewhere the group's name only when the person's is blank.
  struct TrusteeNames {
    std::optional<std::string> User;
    std::optional<std::string> Group;  // not asked (nothing) when User is a name
  };
  TrusteeNames LookUpTrustee(std::int32_t Sid);
  // securing_reset.cpp
  // The no-wall handling, and the before-snapshot and reset of a walled document.
  // Every write of the no-wall handling is looked at, and the rows a setting gives are written
  // before the others go: a refusal fails the document and never leaves it without a row.
  Road HandleDocumentWithoutWalls(SecuringContext& ctx, Road entry);
  // A refused statement of the no-wall handling: the document fails, with the Error line of the
  // refused writes.
  Road FailWithoutWalls(SecuringContext& ctx, const std::string& what);
  // A document whose setting cannot write its rows though nothing was refused (`why`): its rows
  // stay, and it fails with an Error line kept among the refused writes.
  Road KeepRowsWithoutWalls(SecuringContext& ctx, const std::string& why);
  // The document's SYSTEM_ID as text; nothing, the document failed, when it is not above 0.
  std::optional<std::string> WithoutWallsSid(SecuringContext& ctx);
  Road HideDeletedDocument(SecuringContext& ctx, DeletedDocument deleted);
  // What the remove-security option does to a document that lost its walls, between the history
  // copies: Continue when it was done, Failed when the document is to be retried.
  Road ApplyRemoveSecurityOption(SecuringContext& ctx);
  // The option's settings. Remove deny rights (`sid_text` is the document's SYSTEM_ID): the
  // denies go, and a document left without a trustee gets the public row.
  Road RemoveDenyRights(SecuringContext& ctx, const std::string& sid_text);
  Road SecureToAuthorAndTypist(SecuringContext& ctx);
  Road RemoveAllSecurity(SecuringContext& ctx);
  Road PrepareForWriting(SecuringContext& ctx);
  // Closes the document before any of its trustees is written and, with `replace`, removes its
  // other rows: the first steps of the order of a walled document's writes, which the definition
  // sets out. False, with an Error line, when a statement was refused; the document is then
  // closed or as it was.
  bool CloseDocument(SecuringContext& ctx, bool replace);
  // The closing's part for a document taken up public, before and with its mark. What could not
  // be done (the server refused it), or empty.
  std::string MarkPublicDocumentSecured(SecuringContext& ctx);
  // profile_object.cpp
  // The profile object: opened after the reset, enabled and put into trustee edit after the
  // rights maps, saved and its trustee count checked after the writes.
  Road OpenProfile(SecuringContext& ctx);
  Road EnableProfileEditing(SecuringContext& ctx);
  // Whether the running user may control access to CurrentProfile (Item #`doc_text`): true when
  // it has no trustee list; false, logged, when the user has no entry or too few rights.
  bool MayEditTrustees(const std::string& user, const std::string& doc_text);
  void SaveProfile(SecuringContext& ctx);
  // How the document ends as far as its saved trustees tell: Done, LeftAlone when fewer arrived
  // than were written (the writes are closed all the same), Failed when the profile is gone.
  Road VerifyTrusteeCount(SecuringContext& ctx);
  // Closes and drops CurrentProfile (and CurrentProject) when one is held; errors are ignored.
  void CloseCurrentProfile();
  // Ends the trustee edit of CurrentProfile and closes it, after a failed write.
  void AbandonProfileEdit();
  // trustee_writes.cpp
  // Rights maps, trustee writes, and the save with the after-snapshot.
  Road AdjustTrusteeList(SecuringContext& ctx);
  // A file part: RECORDS_MANAGERS, and DOCS_USERS when the walls deny everyone; then the rights
  // mapped from the profile's values.
  void AddFilePartTrustees(SecuringContext& ctx);
  void MapFilePartRights(SecuringContext& ctx);
  // Clears ViewUnsecured when a person trustee may not see unsecured objects.
  Road CheckViewUnsecured(SecuringContext& ctx);
  Road WriteTrustees(SecuringContext& ctx);
  class TrusteeWriter;  // the steps of WriteTrustees and the state they share
  // The end of the writes (the take-back of the running user's row, the results check, the
  // after-snapshot and the activity entry): how the document ends, never Continue.
  Road FinishWrites(SecuringContext& ctx);
  // The save, the secured mark and, on the profile road, the trustee count: Done, LeftAlone when
  // fewer trustees arrived than were written, or Failed.
  Road CloseWrites(SecuringContext& ctx);
  // securing_finish.cpp
  // Activity entry, finish and the error exit.
  void AddActivityEntry(SecuringContext& ctx);
  // Puts back what the securing took away for its own sake and, unless the document is Done, what
  // it closed; `ending` is how the phases ended it, and what the finish returns.
  Road Finish(SecuringContext& ctx, Road ending);
  // After a run-time error: logged, and the document Failed.
  Road ErrorExit(SecuringContext& ctx, std::int32_t number, const std::string& source,
                 const std::string& description);
  // After a failure: a document closed for its securing is marked secured again, or, taken up
  // public, made public again with the rows written so far.
  void RestoreClosedState(SecuringContext& ctx);
  // Takes back the running user's row, once: at the end of the writes a running user among the
  // trustees keeps the rights written for them, and any other running user's row goes, whoever
  // wrote it; after a failure (`failed`) only the row this securing wrote goes, and only while
  // the document's other rows were not replaced. The row never goes when it is the document's
  // last: a closed document always keeps one. False (with its Error line) when the server
  // refused the statement.
  bool TakeBackRunningUserRow(SecuringContext& ctx, bool failed);
  void ReleaseProfileObjects();

  // securing_engine.cpp
  // Helpers.
  // Asks a question whose answer decides the trustees, keeping the answer in `reads` (the
  // securing's own).
  std::optional<QueryRows> ReadInput(SecuringReads& reads, const std::string& statement,
                                     bool link_values = false);
  void Log(const std::string& text);
  void LogStep(const std::string& text);  // the line and a separator
  // Logs "Error: Unable to `what` of Item #N", with the server's text when the last statement was
  // refused, and keeps the line in `lines` (the context's refused writes or activity errors).
  void NoteRefusal(const SecuringContext& ctx, const std::string& what,
                   std::vector<std::string>& lines);
  // The same for document `dn` (its number).
  void NoteRefusal(const std::string& dn, const std::string& what, std::vector<std::string>& lines);
  // Shows the wall code in the document's row of the results list.
  void SetWall(ResultRowHandle row, const std::string& code);
  std::string RunningUser(const SecuringContext& ctx) const;
  // Whether PROFILE of the current library has the RECORD column: asked once per library and
  // then kept, like the profile link query; a question the server refused is asked again.
  bool HasRecordColumn();

  // clearance.cpp
  // Clearance securing, once the level of the document is known: Secured, or Failed with the
  // Error lines of what the server refused in `refused`.
  ClearanceOutcome WriteClearances(std::int32_t DocNumber,
                                   const std::vector<std::pair<std::int32_t, std::int32_t>>& list,
                                   std::vector<std::string>& refused);
  // Closes the document before its trustees change: false when the server refused the mark or
  // it does not read back.
  bool MarkClearedDocument(std::int32_t DocNumber, const std::string& marks_statement);
  // Adds the cleared trustees (by person or group SYSTEM_ID, with their rights) to the document,
  // then removes every other row. False, logged and its Error line kept in `refused`, when the
  // server refused a statement.
  bool ReplaceTrusteesByClearance(std::int32_t DocNumber,
                                  const std::vector<std::pair<std::int32_t, std::int32_t>>& list,
                                  std::vector<std::string>& refused);

  Session& m_session;
  SecurityWriters& m_writers;
  std::unique_ptr<ProfileLinkQuery> m_link_query;
  std::vector<WallLinkRow> m_link_rows;
  // HasRecordColumn's answers by library name (upper case).
  std::map<std::string, bool> m_record_column;
};

}  // namespace stockade
