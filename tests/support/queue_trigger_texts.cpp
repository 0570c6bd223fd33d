/*
 * Assembles SQL Server trigger scripts as plain strings and runs nothing. Both trigger builders
 * start with Head, add a cursor loop made with Lines and close with LoopEnd. The pieces form a
 * valid script only in that order, because variables, labels and BEGIN/END pairs span them. The
 * results still hold the "[OWNER]" marker, so WithOwner has to be run on a finished text before a
 * server can use it. No state is kept between calls.
 */
#include "support/queue_trigger_texts.h"

#include <initializer_list>

namespace testsupport {

namespace {

// Ends every line with CRLF, the last one included, so pieces can be joined with a plain + and an
// empty string gives a blank line: {"", "END"} becomes "\r\nEND\r\n".
std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The head lines, an empty line and the version lines.
std::string Head(const char* table, const std::string& build_date) {
  // The first literal is wrapped in std::string because two char pointers cannot be added. For
  // PROFILE the trigger is named [OWNER].PROFILE_NEEDS_SECURING. The blanks before the line ends
  // belong to the text.
  std::string text = std::string("CREATE TRIGGER [OWNER].") + table +
                     "_NEEDS_SECURING ON [OWNER]." + table + " \r\nFOR INSERT, UPDATE AS \r\n\r\n";
  // Without a date both the version comment and the blank line after it are left out, so the body
  // follows the head directly.
  if (!build_date.empty()) {
    std::string upper = build_date;
    for (char& c : upper) {
      // Only a to z are changed, whatever the locale; digits and punctuation pass through, so "5
      // Jan 2024" becomes "5 JAN 2024".
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    text += "/* CREATED WITH VERSION DATED " + upper + " */\r\n\r\n";
  }
  return text;
}

// The end of the cursor loop, the same in both texts.
std::string LoopEnd() { return Lines({"", "END", "", "CLOSE IC", "", "END", "", "DEALLOCATE IC"}); }

}  // namespace

// The script decides row by row whether a document is queued again. An inserted row has no old
// row, so its old dates are NULL and the date comparison is jumped over. An updated row is skipped
// when both edit dates are unchanged. A non-zero status is skipped if it has just changed or the
// old one was 5, 16 or 19: 0 to 3 is skipped, while 3 to 3 with a new edit date is queued. For an
// insert that status test compares with NULL, is not true, and so lets the row through.
std::string ProfileTriggerText(const std::string& build_date) {
  // Neighbouring literals without a comma between them merge into one script line, so a comma
  // added or lost there changes the line breaks. The FROM line stands outside Lines and therefore
  // carries its own CRLFs, the second making the blank line before BEGIN.
  return Head("PROFILE", build_date) +
         Lines({
             "/* Declare Variables */",
             "DECLARE @SID INT",
             "DECLARE @DOCSTATUS INT",
             "DECLARE @PD_OBJ_TYPE VARCHAR(2)",
             "DECLARE @FULLTEXT_DATE DATETIME",
             "DECLARE @OLD_SID INT",
             "DECLARE @OLD_DOCSTATUS INT",
             "DECLARE @OLD_FULLTEXT_DATE DATETIME",
             "DECLARE @TBNAME VARCHAR(32)",
             "DECLARE @LASTNUMBER INT",
             "DECLARE @OLD_LAST_EDIT_DATE DATETIME",
             "DECLARE @NEW_LAST_EDIT_DATE DATETIME",
             "DECLARE @OLD_PRF_EDIT_DATE DATETIME",
             "DECLARE @NEW_PRF_EDIT_DATE DATETIME",
             "",
             "SET @TBNAME = '[OWNER].PROFILE'",
             "SET @LASTNUMBER = 0",
             "",
             "SET NOCOUNT ON",
             "SET XACT_ABORT ON",
             "SET LOCK_TIMEOUT 1800",
             "",
             "DECLARE IC CURSOR LOCAL FORWARD_ONLY STATIC FOR ",
             "SELECT I.DOCNUMBER, I.STATUS, I.FULLTEXT_DATE, D.DOCNUMBER, D.STATUS, "
             "D.FULLTEXT_DATE, I.PD_OBJ_TYPE,",
             "I.LAST_EDIT_DATE, D.LAST_EDIT_DATE, I.LAST_PRF_EDIT_DATE, D.LAST_PRF_EDIT_DATE ",
         }) +
         "FROM INSERTED I LEFT OUTER JOIN DELETED D ON D.SYSTEM_ID = I.SYSTEM_ID \r\n\r\n" +
         Lines({
             "BEGIN",
             "",
             "OPEN IC",
             "FETCH NEXT FROM IC ",
             "INTO @SID, @DOCSTATUS, @FULLTEXT_DATE, @OLD_SID, @OLD_DOCSTATUS, @OLD_FULLTEXT_DATE, "
             "@PD_OBJ_TYPE, ",
             "@NEW_LAST_EDIT_DATE, @OLD_LAST_EDIT_DATE, @NEW_PRF_EDIT_DATE, @OLD_PRF_EDIT_DATE ",
             "",
             "WHILE @@FETCH_STATUS = 0",
             "",
             "BEGIN",
             "",
             "/* do not process if same as last docnumber */",
             "IF @SID = @LASTNUMBER OR @SID IS NULL OR @SID = 0",
             "BEGIN",
             "GOTO SKIPLINE",
             "END",
             "",
             "/* do not process if same as last docnumber */",
             "IF @OLD_LAST_EDIT_DATE IS NULL OR @OLD_PRF_EDIT_DATE IS NULL",
             "BEGIN",
             "GOTO SKIPNEXT",
             "END",
             "",
             "/* do not process if the profile not changed due to edit or profile change*/",
             "IF @NEW_LAST_EDIT_DATE = @OLD_LAST_EDIT_DATE AND ",
             "@NEW_PRF_EDIT_DATE = @OLD_PRF_EDIT_DATE ",
             "BEGIN",
             "GOTO SKIPLINE",
             "END",
             "",
             "SKIPNEXT:",
             "",
             "SET @LASTNUMBER = @SID",
             "",
             "/* do not process if not a doc, record or file part */",
             "IF TRY_CAST(@PD_OBJ_TYPE AS INT) NOT IN (0, 1, 4) ",
             "BEGIN",
             "GOTO SKIPLINE",
             "END",
             "",
             "SET @LASTNUMBER = @SID",
             "",
             "/* Check Document Status */",
             "IF (@DOCSTATUS <> 0",
             "AND (@DOCSTATUS <> @OLD_DOCSTATUS ",
             "OR @OLD_DOCSTATUS IN (5, 16, 19))) ",
             "BEGIN",
             "GOTO SKIPLINE",
             "END",
             "",
             "/* delete any existing NEEDS_SECURING Rows */",
             "BEGIN TRANSACTION ",
             "DELETE FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = @TBNAME AND SID = @SID",
             "COMMIT TRANSACTION ",
             "",
             "STARTLINE:",
             "",
             "BEGIN TRY ",
             "",
             "/* insert rows into NEEDS_SECURING */",
             "BEGIN TRANSACTION ",
             "INSERT INTO [OWNER].NEEDS_SECURING ",
             "(TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT, DOCSTATUS, LAST_UPDATE)",
             "VALUES(@TBNAME, @SID, 0, '', 0, @DOCSTATUS, GETUTCDATE())",
             "COMMIT TRANSACTION ",
             "",
             "END TRY ",
             "",
             "BEGIN CATCH ",
             "END CATCH ",
             "",
             "SKIPLINE:",
             "",
             "FETCH NEXT FROM IC  ",
             "INTO @SID, @DOCSTATUS, @FULLTEXT_DATE, @OLD_SID, @OLD_DOCSTATUS, @OLD_FULLTEXT_DATE, "
             "@PD_OBJ_TYPE, ",
             "@NEW_LAST_EDIT_DATE, @OLD_LAST_EDIT_DATE, @NEW_PRF_EDIT_DATE, @OLD_PRF_EDIT_DATE ",
         }) +
         LoopEnd();
}

// Only the middle of the loop depends on `every_profile`. Either middle uses @SID, @LASTNUMBER and
// @TBNAME from the part before it and jumps to the SKIPLINE label in the part after it, so
// renaming one of these means changing all the parts.
std::string FilePartTriggerText(bool every_profile, const std::string& build_date) {
  const std::string before = Lines({
      "/* Declare Variables */",
      "DECLARE @SID INT ",
      "DECLARE @DOCNUMBER INT ",
      "DECLARE @LASTNUMBER INT",
      "DECLARE @TBNAME VARCHAR(32)",
      "SET @TBNAME = '[OWNER].PROFILE' ",
      "SET @LASTNUMBER = 0",
      "",
      "SET NOCOUNT ON",
      "SET XACT_ABORT ON",
      "SET LOCK_TIMEOUT 1800",
      "",
      "DECLARE IC CURSOR LOCAL FORWARD_ONLY STATIC FOR",
      "SELECT I.SYSTEM_ID FROM INSERTED I ",
      "",
      "BEGIN",
      "",
      "OPEN IC",
      "FETCH NEXT FROM IC",
      "INTO @SID ",
      "",
      "WHILE @@FETCH_STATUS = 0",
      "",
      "BEGIN",
      "",
      "/* do not process if empty system_id */",
      "IF @SID IS NULL OR @SID = 0",
      "BEGIN",
      "GOTO SKIPLINE",
      "END",
      "",
  });
  // Here @LASTNUMBER holds a document number. The subquery may yield at most one row, as SQL
  // Server raises an error when a single-value subquery finds more; no row gives NULL, which the
  // next check skips.
  const std::string single = Lines({
      "/* get the docnumber */",
      "BEGIN",
      "SELECT @DOCNUMBER = (SELECT DOCNUMBER FROM [OWNER].PROFILE ",
      "WHERE PD_FILE_PART = @SID) ",
      "END",
      "",
      "/* do not process if empty docnumber */",
      "IF @DOCNUMBER IS NULL OR @DOCNUMBER = 0 ",
      "BEGIN",
      "GOTO SKIPLINE",
      "END",
      "",
      "/* do not process if same as last docnumber */",
      "IF @DOCNUMBER = @LASTNUMBER",
      "BEGIN",
      "GOTO SKIPLINE",
      "END",
      "",
      "SET @LASTNUMBER = @DOCNUMBER",
      "",
      "/* delete any existing NEEDS_SECURING Rows */",
      "BEGIN TRANSACTION ",
      "DELETE FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = @TBNAME AND SID = @DOCNUMBER",
      "COMMIT TRANSACTION ",
      "",
      "BEGIN TRY ",
      "",
      "/* insert rows into NEEDS_SECURING */",
      "BEGIN TRANSACTION ",
      "INSERT INTO [OWNER].NEEDS_SECURING ",
      "(TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT, DOCSTATUS, LAST_UPDATE)",
      "VALUES(@TBNAME, @DOCNUMBER, 0, '', 0, 0, GETUTCDATE())",
      "COMMIT TRANSACTION ",
      "",
      "END TRY ",
      "",
      "BEGIN CATCH ",
      "END CATCH ",
  });
  // Here @LASTNUMBER holds the file part's own id, and no single document number is fetched.
  // Delete and insert work on the whole set of referring profiles: if documents 101, 102 and one
  // with a NULL number share a part, 101 and 102 are queued.
  const std::string every = Lines({
      "/* do not process if same as last file part */",
      "IF @SID = @LASTNUMBER",
      "BEGIN",
      "GOTO SKIPLINE",
      "END",
      "",
      "SET @LASTNUMBER = @SID",
      "",
      "/* delete any existing NEEDS_SECURING Rows */",
      "BEGIN TRANSACTION ",
      "DELETE FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = @TBNAME AND SID IN (SELECT DOCNUMBER "
      "FROM [OWNER].PROFILE WHERE PD_FILE_PART = @SID)",
      "COMMIT TRANSACTION ",
      "",
      "BEGIN TRY ",
      "",
      "/* insert rows into NEEDS_SECURING */",
      "BEGIN TRANSACTION ",
      "INSERT INTO [OWNER].NEEDS_SECURING ",
      "(TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT, DOCSTATUS, LAST_UPDATE)",
      "SELECT @TBNAME, DOCNUMBER, 0, '', 0, 0, GETUTCDATE() FROM [OWNER].PROFILE WHERE "
      "PD_FILE_PART = @SID AND DOCNUMBER IS NOT NULL AND DOCNUMBER <> 0",
      "COMMIT TRANSACTION ",
      "",
      "END TRY ",
      "",
      "BEGIN CATCH ",
      "END CATCH ",
  });
  // The label stands before the FETCH so that a skipped row still moves the cursor on; jumping
  // past the fetch would repeat the same row for ever.
  const std::string after = Lines({
                                "",
                                "SKIPLINE:",
                                "",
                                "FETCH NEXT FROM IC ",
                                "INTO @SID ",
                            }) +
                            LoopEnd();
  return Head("PD_FILE_PART", build_date) + before + (every_profile ? every : single) + after;
}

std::string WithOwner(std::string text, const std::string& owner) {
  const std::string placeholder = "[OWNER]";
  // The search goes on behind the inserted owner, so an owner that itself contains the marker is
  // not expanded again and the loop ends. The match is exact in case and also reaches quoted text:
  // '[OWNER].PROFILE' becomes 'DOCSADM.PROFILE'.
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + owner.size())) {
    text.replace(at, placeholder.size(), owner);
  }
  return text;
}

}  // namespace testsupport
