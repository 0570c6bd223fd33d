#include "install/queue_trigger_texts.h"

#include "session/text_util.h"

namespace stockade {

namespace {

constexpr const char* kCrLf = "\r\n";

// One entry per line; the text puts CR LF after each.
constexpr const char* kProfileTriggerBody[] = {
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
    "SELECT I.DOCNUMBER, I.STATUS, I.FULLTEXT_DATE, D.DOCNUMBER, D.STATUS, D.FULLTEXT_DATE, "
    "I.PD_OBJ_TYPE,",
    "I.LAST_EDIT_DATE, D.LAST_EDIT_DATE, I.LAST_PRF_EDIT_DATE, D.LAST_PRF_EDIT_DATE ",
    "FROM INSERTED I LEFT OUTER JOIN DELETED D ON D.SYSTEM_ID = I.SYSTEM_ID ",
    "",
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
    "DELETE FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = @TBNAME AND SID = @SID AND (STATUS IS "
    "NULL OR STATUS <> 1 OR LOCKED_BY IS NULL OR LOCKED_BY = '')",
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
    "",
    "END",
    "",
    "CLOSE IC",
    "",
    "END",
    "",
    "DEALLOCATE IC",
};

// One entry per line; the text puts CR LF after each.
constexpr const char* kFilePartTriggerBody[] = {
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
    "FROM [OWNER].PROFILE WHERE PD_FILE_PART = @SID) AND (STATUS IS NULL OR STATUS <> 1 OR "
    "LOCKED_BY IS NULL OR LOCKED_BY = '')",
    "COMMIT TRANSACTION ",
    "",
    "BEGIN TRY ",
    "",
    "/* insert rows into NEEDS_SECURING */",
    "BEGIN TRANSACTION ",
    "INSERT INTO [OWNER].NEEDS_SECURING ",
    "(TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT, DOCSTATUS, LAST_UPDATE)",
    "SELECT @TBNAME, DOCNUMBER, 0, '', 0, 0, GETUTCDATE() FROM [OWNER].PROFILE WHERE PD_FILE_PART "
    "= @SID AND DOCNUMBER IS NOT NULL AND DOCNUMBER <> 0",
    "COMMIT TRANSACTION ",
    "",
    "END TRY ",
    "",
    "BEGIN CATCH ",
    "END CATCH ",
    "",
    "SKIPLINE:",
    "",
    "FETCH NEXT FROM IC ",
    "INTO @SID ",
    "",
    "END",
    "",
    "CLOSE IC",
    "",
    "END",
    "",
    "DEALLOCATE IC",
};

// The two opening lines, the empty third line and, with a build date, the version lines.
template <std::size_t N>
std::string CursorTriggerText(const std::string& table, const std::string& name,
                              const std::string& build_date, const char* const (&body)[N]) {
  std::string text = "CREATE TRIGGER [OWNER]." + name + " ON [OWNER]." + table + " " + kCrLf +
                     "FOR INSERT, UPDATE AS " + kCrLf + kCrLf;
  if (!build_date.empty()) {
    text += "/* CREATED WITH VERSION DATED " + ToUpper(build_date) + " */" + kCrLf + kCrLf;
  }
  // N comes from the array itself, so added lines need no count. Adjacent literals without a comma
  // form one line: a comma left out between entries would join two SQL lines.
  for (const char* line : body) {
    text += line;
    text += kCrLf;
  }
  return text;
}

}  // namespace

// The Oracle create and status texts spell out PROFILE_NEEDS_SECURING, while the drop uses this
// function, so the suffix cannot change here alone.
std::string TriggerName(const std::string& table) { return table + "_NEEDS_SECURING"; }

std::string StandInTriggerName(const std::string& table) { return TriggerName(table) + "_2"; }

// An insert has no DELETED row, so its old dates are NULL and it jumps past the date test; an
// update with both dates unchanged is skipped. With changed dates and type 0, 1 or 4, status 3 to
// 3 is queued, 0 to 3 is skipped as a change to non-zero, and 19 to 19 is skipped because the old
// status is in (5, 16, 19). An insert with status 3 is queued: comparing with a NULL old status is
// unknown, so the skip is not taken.
std::string ProfileTriggerText(const std::string& build_date) {
  return CursorTriggerText(kProfileTable, TriggerName(kProfileTable), build_date,
                           kProfileTriggerBody);
}

// @SID is the file part's SYSTEM_ID here, and DELETE and INSERT both go through
// PROFILE.PD_FILE_PART to reach document numbers: a part named by profiles 101, 102 and 103 queues
// three rows. Neither dates nor status are tested. The inner transactions, as in the PROFILE
// trigger, nest in that of the save, so rolling the save back removes its queue rows too.
std::string FilePartTriggerText(const std::string& build_date) {
  return CursorTriggerText(kFilePartTable, TriggerName(kFilePartTable), build_date,
                           kFilePartTriggerBody);
}

std::string StandInTriggerText(const std::string& table, const std::string& build_date) {
  const std::string name = StandInTriggerName(table);
  return table == kProfileTable
             ? CursorTriggerText(kProfileTable, name, build_date, kProfileTriggerBody)
             : CursorTriggerText(kFilePartTable, name, build_date, kFilePartTriggerBody);
}

// An insert with status 0 passes the OLD test because OLD.STATUS is NULL; 19 to 0 passes just when
// an edit date differs. NVL puts the same early date for a NULL on both sides: two NULL dates
// count as equal, and a date set for the first time counts as changed, where a bare comparison
// with NULL would be unknown. The semicolon after END closes the PL/SQL block and has to stay.
std::string OracleProfileTriggerText(const std::string& override_clause) {
  return std::string("CREATE OR REPLACE TRIGGER [OWNER].PROFILE_NEEDS_SECURING") + kCrLf +
         "AFTER INSERT OR UPDATE OF STATUS ON [OWNER].PROFILE FOR EACH ROW WHEN (NEW.STATUS = 0" +
         override_clause +
         " AND (OLD.STATUS IS NULL OR OLD.STATUS <> 19 OR NVL(NEW.LAST_EDIT_DATE, DATE "
         "'1900-01-01') <> NVL(OLD.LAST_EDIT_DATE, DATE '1900-01-01') OR "
         "NVL(NEW.LAST_PRF_EDIT_DATE, DATE '1900-01-01') <> NVL(OLD.LAST_PRF_EDIT_DATE, DATE "
         "'1900-01-01'))) BEGIN DELETE FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = "
         "'[OWNER].PROFILE' AND "
         "SID = :NEW.DOCNUMBER AND (STATUS IS NULL OR STATUS <> 1 OR LOCKED_BY IS NULL); INSERT "
         "INTO [OWNER].NEEDS_SECURING (TABLE_NAME, SID, STATUS, "
         "LOCKED_BY, RETRY_COUNT, LAST_UPDATE) VALUES('[OWNER].PROFILE', :NEW.DOCNUMBER, 0, '', "
         "0, SYSDATE); END; ";
}

// The clause starts with a space because it is joined straight onto NEW.STATUS = 0. NEW takes no
// colon in a WHEN condition, unlike :NEW in the trigger body. The column goes in unquoted, so the
// caller must have checked it as an identifier.
std::string OverrideClause(const std::string& column, bool include) {
  return " AND (NEW." + column + (include ? " IN ('1', 'Y'))" : " NOT IN ('1', 'Y'))");
}

std::string PlainDropTriggerStatement(const std::string& name) {
  return "drop trigger [OWNER]." + name;
}

// For a missing name object_id gives NULL, which equals no id, so the drop is passed over. Keep
// the test in step with TriggerCountStatement, or drop and lookup would disagree.
std::string GuardedDropTriggerStatement(const std::string& name) {
  return std::string("if exists (select * from sysobjects ") + kCrLf +
         "where id = object_id('[OWNER]." + name + "') " + kCrLf + "and sysstat & 0xf = 8) " +
         kCrLf + "drop trigger [OWNER]." + name;
}

std::string TriggerCountStatement(const std::string& name) {
  return "select Count(*) from sysobjects where id = object_id('[OWNER]." + name +
         "') and sysstat & 0xf = 8";
}

// Oracle keeps unquoted names in capitals and compares this text exactly, so the owner must come
// in capitals. No row means no trigger, which InstallOracleTrigger tells apart from a status such
// as INVALID.
std::string OracleTriggerStatusStatement(const std::string& owner) {
  return "SELECT STATUS FROM ALL_OBJECTS WHERE OWNER = '" + SqlQuote(owner) +
         "' AND OBJECT_NAME = 'PROFILE_NEEDS_SECURING' AND OBJECT_TYPE = 'TRIGGER'";
}

}  // namespace stockade
