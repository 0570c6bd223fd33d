/*
 * Builds and runs one INSERT ... SELECT that queues documents by way of their file part. The click
 * handler lets the command frame run its checks, with CheckFilePartLink among them, because the
 * matter column from the session's library data is pasted into the SQL as it stands. Only then
 * does InsertStatement's text go to a QueueInsertTally, whose count and report make up the closing
 * message.
 */
#include "tools/add_file_parts.h"

#include "session/library_command_frame.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"
#include "tools/queue_loading.h"

namespace stockade {

std::string AddFileParts::InsertStatement(const std::string& file_part_matter_column,
                                          bool with_doc_status, bool with_last_update) {
  std::string sql =
      "INSERT INTO [OWNER].NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, "
      "RETRY_COUNT";
  // Each optional column is added twice, here and in the SELECT list below, and both places must
  // keep the same order: LAST_UPDATE, then DOCSTATUS.
  if (with_last_update) sql += ", LAST_UPDATE";
  sql += with_doc_status ? ", DOCSTATUS) " : ") ";
  // A file-part row carries its document's number, as every queue row does.
  sql += "SELECT '[OWNER].PD_FILE_PART', PR.DOCNUMBER, 0, '', 0";
  if (with_last_update) sql += ", GETUTCDATE()";
  sql += " ";
  if (with_doc_status) sql += ", PR.STATUS";
  // The outer joins keep documents without a file part or matter, but the WHERE then drops them,
  // since a NULL matches neither IN list. The brackets around the OR matter: without them
  // NotWaiting would bind to the client test alone.
  sql +=
      " FROM [OWNER].PROFILE PR LEFT OUTER JOIN [OWNER].PD_FILE_PART PD ON PD.SYSTEM_ID = "
      "PR.PD_FILE_PART LEFT OUTER JOIN [OWNER].MATTER MA ON MA.SYSTEM_ID = PD." +
      file_part_matter_column +
      " WHERE (MA.SYSTEM_ID IN  (SELECT DISTINCT THING FROM [OWNER].STOCKADE_LINK) OR "
      "MA.CLIENT_ID IN (SELECT DISTINCT THING FROM [OWNER].STOCKADE_LINK)) AND " +
      NotWaiting("PR.DOCNUMBER", "PD_FILE_PART");
  return sql;
}

bool AddFileParts::CheckFilePartLink() {
  Session& s = m_session;
  // The column comes from the data dictionary and goes into the statement as it stands.
  if (IsSafeIdentifier(s.Library.FilePartMatterColumn)) return true;
  std::string library;
  // The name only completes the message, so it starts empty and the refusal is shown even if none
  // is assigned.
  Skipping([&] { library = s.CurrentLibraryName(); });
  s.ShowMessage("No MATTER link found in PD_FILE_PART table in " + library + ".",
                platform::ui::kMbExclamation);
  return false;
}

void AddFileParts::MNStockadeAddFileParts_Click() {
  Session& s = m_session;
  LibraryCommandFrame frame(s, {.CancelNotice = true,
                                .SetupCheck = true,
                                .RightsCheck = true,
                                .OwnChecksBeforeRights = {[this] { return CheckFilePartLink(); }},
                                .Closing = ClosingYield::EventLoop});
  if (!frame.Ready()) return;
  const std::string library = frame.LibraryName();
  s.ShowStatus("Adding PD_FILE_PART rows into NEEDS_SECURING in library " + library);
  s.WriteLog(kSeparatorLine);
  frame.BeginWork();

  QueueInsertTally tally;
  tally.Run(s, InsertStatement(s.Library.FilePartMatterColumn, s.Library.QueueHasDocStatus,
                               s.Library.QueueHasLastUpdate));

  const std::string text = FormatWhole(tally.Added) +
                           " file part(s) added to the NEEDS_SECURING table in library " + library;
  s.ShowStatus(text);
  s.WriteLog(kSeparatorLine);
  s.ShowMessage(tally.Report(text), tally.ReportStyle());
}

}  // namespace stockade
