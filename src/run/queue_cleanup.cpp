/*
 * Deletes unwanted rows from a library's queue in numbered steps, after freeing rows left claimed.
 * Cleanup saves the current library, status text, pointer and log option, runs Work under a guard
 * and then puts them back. Work fixes the values the statements need, then runs steps 1 to 5, the
 * index creation and steps 9 to 11, counting the queue in between to skip what is no longer
 * needed. StepStatement supplies the SQL, and RunStep repeats it and adds to the total that Work
 * reports. A refused DELETE ends only its own step.
 */
#include "run/queue_cleanup.h"

#include "platform/error.h"
#include "run/run_statements.h"
#include "session/session.h"
#include "session/session_log.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

namespace {

using platform::ui::MousePointer;

// Begins with AND, so a condition must stand before it; a condition containing OR needs its own
// parentheses, or this test would bind to its last part only.
constexpr const char* kOwnerProfile = " AND TABLE_NAME = '[OWNER].PROFILE'";

}  // namespace

LetGoStatements QueueCleanup::LockResetStatements(const std::string& machine) {
  // Every row this workstation holds, whatever its table, and of the held-by-nobody rows only
  // the profile rows.
  const std::string me = SqlQuote(machine);
  return LetGoOf(
      [&me](const std::string& q) {
        // AND binds tighter than OR, so the table test narrows only the rows held by nobody. Rows
        // under this machine's name match whatever their table. The text in q goes before each
        // column name.
        return q + "STATUS <> 0 AND (" + q + "LOCKED_BY = '" + me + "' OR (" + q +
               "LOCKED_BY = '' OR " + q + "LOCKED_BY IS NULL) AND " + q +
               "TABLE_NAME = '[OWNER].PROFILE')";
      },
      machine);
}

// The existence test and the CREATE INDEX travel in one statement, so a later clean-up that finds
// the index by name on PROFILE leaves it alone.
std::string QueueCleanup::IndexStatement() {
  return "IF NOT EXISTS (SELECT * FROM sys.indexes WHERE NAME = 'PROFILE_NUMBER_MATTER_INDEX' AND "
         "object_id = OBJECT_ID('[OWNER].PROFILE')) \r\nBEGIN\r\nCREATE INDEX "
         "PROFILE_NUMBER_MATTER_INDEX ON [OWNER].PROFILE (DOCNUMBER, MATTER)\r\nEND";
}

std::string QueueCleanup::StepStatement(int step, const std::string& limit_clause,
                                        const std::string& retry_limit, const std::string& machine,
                                        const std::string& file_part_matter_column) {
  const std::string head = "DELETE " + limit_clause + "FROM [OWNER].NEEDS_SECURING WHERE ";
  switch (step) {
    case 1:
      // Rows claimed by another workstation are left alone even past the limit. The comparison is
      // strict: with a limit of 5, a row at 5 stays and one at 6 goes.
      return head + "RETRY_COUNT > " + retry_limit + " AND (LOCKED_BY = '" + SqlQuote(machine) +
             "' OR LOCKED_BY = '' OR LOCKED_BY IS NULL)" + kOwnerProfile;
    case 2:
      return head + "SID IN (SELECT DOCNUMBER FROM [OWNER].PROFILE WHERE PD_OBJ_TYPE = 1)" +
             kOwnerProfile;
    case 3:
      return head + "SID IN (SELECT DOCNUMBER FROM [OWNER].PROFILE WHERE PD_OBJ_TYPE = 4)" +
             kOwnerProfile;
    case 4:
      return head + "SID NOT IN (SELECT DOCNUMBER FROM [OWNER].PROFILE)" + kOwnerProfile;
    case 5:
      // Limited to this machine's rows, since a row with this status under another name belongs to
      // that workstation.
      return head + "STATUS = 8 AND LOCKED_BY = '" + SqlQuote(machine) + "'" + kOwnerProfile;
    case 9:
      return head +
             "SID IN (SELECT DISTINCT DOCNUMBER FROM [OWNER].PROFILE WHERE APPLICATION = (SELECT "
             "SYSTEM_ID FROM [OWNER].APPS WHERE APPLICATION = 'FOLDER'))" +
             kOwnerProfile;
    case 10:
      return head +
             "SID IN (SELECT DISTINCT DOCNUMBER FROM [OWNER].FOLDER WHERE PATH LIKE "
             "'DMFOLDERS%')" +
             kOwnerProfile;
    // A row stays only if a wall in STOCKADE_LINK names its file part's matter or that matter's
    // client. A part without a matter joins to nulls, matches no wall and is deleted. The column
    // name goes into the SQL unquoted, so it has to be checked before this step is asked for.
    case 11:
      // A file-part row's SID is its document's number: the file part is the document's
      // PROFILE.PD_FILE_PART.
      return head +
             "SID NOT IN (SELECT DISTINCT P.DOCNUMBER FROM [OWNER].PROFILE P INNER JOIN "
             "[OWNER].PD_FILE_PART PD ON PD.SYSTEM_ID = P.PD_FILE_PART LEFT OUTER JOIN "
             "[OWNER].MATTER MA ON MA.SYSTEM_ID = PD." +
             file_part_matter_column +
             " WHERE EXISTS (SELECT * FROM [OWNER].STOCKADE_LINK WM WHERE WM.THING = "
             "MA.SYSTEM_ID) OR EXISTS (SELECT * FROM [OWNER].STOCKADE_LINK WC WHERE WC.THING = "
             "MA.CLIENT_ID)) AND TABLE_NAME = '[OWNER].PD_FILE_PART'";
    // Numbers without a step, such as 6 to 8, give an empty text.
    default:
      return {};
  }
}

bool QueueCleanup::Cleanup(const std::string& CleanupLibrary) {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  std::string saved_library;
  std::string saved_status;
  const bool saved_log_method = s.Options.LogMethod;
  MousePointer saved_pointer = MousePointer::Default;
  // Each value is read under its own guard, so failing to get one does not lose the others. The
  // restoring below is split up for the same reason.
  Skipping([&] { saved_library = s.CurrentLibraryName(); });
  Skipping([&] { saved_status = ui.StatusText(); });
  Skipping([&] { saved_pointer = ui.GetMousePointer(); });

  // Each action guards itself; this is the backstop that keeps a DM error from skipping the
  // close or ending the securing run that called the clean-up.
  Skipping([&] { Work(CleanupLibrary.empty()); });

  s.Options.LogMethod = saved_log_method;
  Skipping([&] { s.ConnectLibrary(saved_library); });
  Skipping([&] { ui.SetStatusText(saved_status); });
  Skipping([&] { ui.SetMousePointer(saved_pointer); });
  return false;
}

bool QueueCleanup::QueueIsEmpty() {
  // Starting at 1 makes a failed count read as "not empty", so the steps still run rather than
  // being skipped on a guess.
  std::int32_t count = 1;
  Skipping([&] { count = m_session.Queries.CountQueueRows(); });
  return count == 0;
}

std::string QueueCleanup::StepStatements::operator()(int step) const {
  return StepStatement(step, LimitClause, RetryLimit, Machine, FilePartMatterColumn);
}

void QueueCleanup::Work(bool interactive) {
  Session& s = m_session;
  platform::ui::UiPort& ui = s.Ui();
  std::int64_t removed = 0;
  // Set before the limit clause, which is built from it: a size of 2000 gives "DELETE TOP(2000)
  // FROM ...".
  CleanupBatchSize = CleanupBatchSizeFor(s.Options.BatchSize);

  // The limit clause suits the engine of the library worked on: Oracle rejects a TOP clause.
  const std::string limit_clause =
      IsOracleEngine(s.Library.DatabaseEngine) ? "" : "TOP(" + FormatWhole(CleanupBatchSize) + ") ";
  std::string library;
  Skipping([&] { library = s.CurrentLibraryName(); });
  if (QueueIsEmpty()) {
    s.ShowMessage("Nothing to cleanup in library " + library, platform::ui::kMbInformation);
    return;
  }
  s.ShowStatus("Cleaning up NEEDS_UPDATING in library " + library);
  s.WriteLog(kSeparatorLine);
  ui.SetMousePointer(MousePointer::Hourglass);

  const std::string machine = s.Process.MachineName;
  s.ShowStatus("Resetting lock status for " + machine + " in NEEDS_SECURING");
  s.WriteLog(kSeparatorLine);
  // A refused reset does not hold up the deletes: step 1 also accepts rows still under this
  // machine's name.
  Skipping([&] { RunLetGo(s, LockResetStatements(machine)); });

  const double retry_value = NumericValue(s.Options.Retry_Count);
  // A setting that reads as zero or less becomes 999, so step 1 then removes only rows with 1000
  // or more retries.
  const std::string retry_limit = retry_value > 0 ? FormatWhole(retry_value) : "999";
  // The values are copied once, so every step uses the same ones even if the options or the
  // current library change during the clean-up.
  const StepStatements statement{limit_clause, retry_limit, machine,
                                 s.Library.FilePartMatterColumn};

  // The steps; a count check that finds no profile row left skips the rest.
  if (RunQueueSteps(removed, statement)) {
    CreateIndexIfUseful();
    if (!QueueIsEmpty()) RunFolderSteps(removed, statement);
  }

  const std::string text = FormatWhole(removed) + " row(s) removed from NEEDS_UPDATING";
  s.ShowStatus(text);
  s.WriteLog(kSeparatorLine);
  if (interactive) s.ShowMessage(text, platform::ui::kMbInformation);
}

bool QueueCleanup::RunQueueSteps(std::int64_t& removed, const StepStatements& statement) {
  Session& s = m_session;
  const RunOptions& options = s.Options;
  // Step 1 counts on its own so that the warning below gives its rows alone; they join the total
  // afterwards.
  std::int64_t given_up = 0;
  RunStep(given_up, "Removing items that exceeded the retry count from NEEDS_SECURING step 1 (",
          statement(1));
  removed += given_up;
  // Documents that leave the queue unsecured are said even without Verbose Logging.
  if (given_up > 0) {
    std::string library;
    Skipping([&] { library = s.CurrentLibraryName(); });
    s.WriteLog("Warning: " + FormatWhole(given_up) + " document(s) retried more than " +
               statement.RetryLimit + " times removed from NEEDS_SECURING in library " + library +
               ": they are not tried again until they are queued anew");
  }
  if (QueueIsEmpty()) return false;
  // Option 2 runs both this step and step 3, option 1 runs step 3 alone, and other values run
  // neither.
  if (options.RecordsOption == 2) {
    RunStep(removed, "Removing records from NEEDS_SECURING step 2 (", statement(2));
  }
  if (options.RecordsOption == 1 || options.RecordsOption == 2) {
    RunStep(removed, "Removing file parts from NEEDS_SECURING step 3 (", statement(3));
  }
  RunStep(removed, "Removing non-profiled items from NEEDS_SECURING step 4 (", statement(4));
  // Counted again because the steps since the last count may have taken the remaining rows; false
  // makes Work skip the index and the folder steps.
  if (QueueIsEmpty()) return false;
  RunStep(
      removed,
      "Removing NEEDS_SECURING row(s) with unknown status for " + statement.Machine + " step 5 (",
      statement(5));
  return !QueueIsEmpty();
}

void QueueCleanup::CreateIndexIfUseful() {
  Session& s = m_session;
  // The index is written for SQL Server; Oracle and Sybase would only reject it.
  if (WallsWantIndex() && !IsOracleEngine(s.Library.DatabaseEngine) &&
      s.Library.DatabaseEngine != 6) {
    s.ShowStatus("Creating PROFILE_NUMBER_MATTER_INDEX on PROFILE table (if necessary)");
    s.WriteLog(kSeparatorLine);
    // The index only helps speed, so a refusal is passed over and the clean-up goes on.
    Skipping([&] { s.Sql.Execute(IndexStatement()); });
  }
}

void QueueCleanup::RunFolderSteps(std::int64_t& removed, const StepStatements& statement) {
  const RunOptions& options = m_session.Options;
  // Option 2 takes every document of the FOLDER application, option 1 only those whose folder path
  // starts with DMFOLDERS. Other values leave folders queued.
  if (options.FolderOption == 2) {
    RunStep(removed, "Removing Folders row(s) from NEEDS_SECURING step 9 (", statement(9));
  } else if (options.FolderOption == 1) {
    RunStep(removed, "Removing DMFolders row(s) from NEEDS_SECURING step 10 (", statement(10));
  }
  // The column name comes from the data dictionary; only a plain name goes into a statement.
  const std::string& column = statement.FilePartMatterColumn;
  // Without a usable column name the step is left out and the file-part rows stay in the queue.
  if (!column.empty() && IsSafeIdentifier(column)) {
    RunStep(removed, "Removing PD_FILE_PART rows from NEEDS_SECURING step 11 (", statement(11));
  }
}

void QueueCleanup::RunStep(std::int64_t& removed_total, const std::string& status_text,
                           const std::string& statement) {
  Session& s = m_session;
  // With slices of 2000 and 4500 matching rows, the passes remove 2000, 2000 and 500, and a fourth
  // removes nothing and ends the step. Without a limit clause the first pass takes everything and
  // the second ends it.
  for (int pass = 1;; ++pass) {
    s.ShowStatus(status_text + FormatWhole(pass) + ")");
    s.WriteLog(kSeparatorLine);
    // Set to true only after a slice removed rows, so an error inside the guard also ends the step
    // instead of repeating it forever.
    bool more = false;
    Skipping([&] {
      // A rejected statement would be rejected again: the step ends.
      const std::optional<std::int32_t> removed = s.Sql.ExecuteCounting(statement);
      if (!removed || *removed <= 0) return;
      removed_total += *removed;
      more = true;
    });
    if (!more) return;
  }
}

bool QueueCleanup::WallsWantIndex() {
  Session& s = m_session;
  std::vector<std::string> tables;
  Skipping([&] {
    // A lost passthrough object reads as error code 0 with no rows: no tables.
    const SqlResult result = s.Sql.Run("SELECT DISTINCT TABLE_NAME FROM [OWNER].STOCKADE_LINK");
    // A refused query leaves the list empty; neither size test below then holds, and no index is
    // asked for.
    if (!SqlGateway::IsAccepted(result.ErrorCode())) return;
    // The statement's one column, TABLE_NAME.
    for (const std::vector<std::string>& row : result.CopyRows())
      tables.push_back(Trim(row.front()));
  });
  auto only_endings = [&](std::initializer_list<const char*> endings) {
    for (const std::string& table : tables) {
      if (table.empty()) break;  // reading stops at an empty value
      // Each ending looked for is seven characters long with its dot, so the owner prefix falls
      // away: "[OWNER].Client" is compared as ".CLIENT". A shorter name is compared whole and
      // cannot match.
      const std::string upper =
          ToUpper(Trim(table.size() > 7 ? table.substr(table.size() - 7) : table));
      bool matched = false;
      for (const char* ending : endings) matched = matched || upper == ending;
      if (!matched) return false;
    }
    return true;
  };
  // The size is tested first because a wall on one further kind of table rules the index out. The
  // query returns distinct names, so the size is the number of different tables, and their order
  // does not matter.
  if (tables.size() == 2 && only_endings({".CLIENT", ".MATTER"})) return true;
  if (tables.size() == 3 && only_endings({".CLIENT", ".MATTER", ".PEOPLE"})) return true;
  return false;
}

}  // namespace stockade
