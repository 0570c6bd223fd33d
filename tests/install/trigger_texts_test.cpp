// The queue triggers' texts, byte for byte, and the statements around their installation.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "install/install_checks.h"
#include "install/queue_trigger_texts.h"
#include "install/queue_triggers.h"
#include "install/sql_login_check.h"
#include "session/sql_gateway.h"
#include "session/text_util.h"

namespace stockade {
namespace {

// A golden file holds the text with plain line ends; the trigger puts CR LF after every line.
std::string Golden(const std::string& name) {
  // __FILE__ may be relative to the build folder, which is the parent of the folder ctest runs
  // the tests in.
  std::filesystem::path folder = std::filesystem::path(__FILE__).parent_path() / "golden";
  // A relative folder is tried from the working directory first, then from its parent. An absolute
  // one passes through the second step unchanged, because joining an absolute path replaces the
  // left side.
  if (!std::filesystem::exists(folder)) {
    folder = std::filesystem::current_path().parent_path() / folder;
  }
  // Binary mode keeps the stream from translating line ends, so the loop below sees the same bytes
  // on every platform. A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(folder / name, std::ios::binary);
  std::stringstream plain;
  plain << in.rdbuf();
  std::string text;
  for (char c : plain.str()) {
    // "A\nB" becomes "A\r\nB". The golden files must therefore be kept with bare LF: one saved
    // with CR LF would come out as CR CR LF and match nothing.
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

// The golden text with the version lines after its third, empty line.
std::string WithVersionLines(const std::string& text, const std::string& version_line) {
  // Each pass steps over one line end, so after three passes the offset is the start of the fourth
  // line. For "a\r\nb\r\n\r\nc" it goes 0, 3, 6, 8, and the version line with an empty line after
  // it goes in before "c". The text must have at least three line ends.
  std::size_t at = 0;
  for (int line = 0; line < 3; ++line) at = text.find("\r\n", at) + 2;
  return text.substr(0, at) + version_line + "\r\n\r\n" + text.substr(at);
}

TEST(QueueTriggerTexts, CursorTriggersByteForByteWithAndWithoutBuildDate) {
  const std::string profile = Golden("profile_trigger.sql");
  const std::string file_part = Golden("file_part_trigger.sql");
  // The golden files were found.
  ASSERT_GT(profile.size(), 2500u);
  // The sizes are lower bounds, not exact lengths. Asserting them stops the test on an empty
  // golden text before it is compared.
  ASSERT_GT(file_part.size(), 1000u);

  EXPECT_EQ(ProfileTriggerText(""), profile);
  EXPECT_EQ(FilePartTriggerText(""), file_part);
  // The date is given in mixed case and expected in capitals. With an empty date, as above, both
  // version lines are left out.
  EXPECT_EQ(ProfileTriggerText("Dec 5, 2026"),
            WithVersionLines(profile, "/* CREATED WITH VERSION DATED DEC 5, 2026 */"));
  EXPECT_EQ(FilePartTriggerText("Jan 12, 2027"),
            WithVersionLines(file_part, "/* CREATED WITH VERSION DATED JAN 12, 2027 */"));
}

TEST(QueueTriggerTexts, TryCastBecomesCastOnAnOldServer) {
  const StatementContext old_server{.SQLOwner = "DOCSADM",
                                    .DatabaseEngine = 1,
                                    .DatabaseVersion = "10.50.6000.34",
                                    .CompatibilityLevel = "100",
                                    .DMVersion = "16",
                                    .CurrentAuditTable = ""};
  // Version and compatibility level change together, so the test does not tell which of the two
  // decides about TRY_CAST.
  StatementContext new_server = old_server;
  new_server.DatabaseVersion = "13.0.5026.0";
  new_server.CompatibilityLevel = "130";
  const std::string text = ProfileTriggerText("");

  const std::string on_old = SqlGateway::AdaptStatement(text, old_server);
  EXPECT_THAT(on_old, testing::HasSubstr("\r\nIF CAST(@PD_OBJ_TYPE AS INT) NOT IN (0, 1, 4) \r\n"));
  EXPECT_THAT(on_old, testing::Not(testing::HasSubstr("TRY_CAST")));
  EXPECT_THAT(on_old, testing::StartsWith("CREATE TRIGGER DOCSADM.PROFILE_NEEDS_SECURING ON "
                                          "DOCSADM.PROFILE \r\n"));
  // The owner has to be filled in inside quoted literals too, not only in object names: queue rows
  // carry the table name together with its owner.
  EXPECT_THAT(on_old, testing::HasSubstr("SET @TBNAME = 'DOCSADM.PROFILE'\r\n"));
  EXPECT_THAT(SqlGateway::AdaptStatement(text, new_server),
              testing::HasSubstr("\r\nIF TRY_CAST(@PD_OBJ_TYPE AS INT) NOT IN (0, 1, 4) \r\n"));
}

// The WHEN condition must hold for a row to be queued. A change from status 19 to 0 with both
// dates unchanged is left out; with a new LAST_EDIT_DATE it is queued. On an insert the OLD values
// are null, so the test for a null status lets it through. NVL makes a date going from null to a
// value count as a change, which a plain comparison with null would not.
TEST(QueueTriggerTexts, OracleRowTriggerWithItsOverrideClause) {
  const std::string head =
      "CREATE OR REPLACE TRIGGER [OWNER].PROFILE_NEEDS_SECURING\r\nAFTER INSERT OR UPDATE OF "
      "STATUS ON [OWNER].PROFILE FOR EACH ROW WHEN (NEW.STATUS = 0";
  // The securing's own taking a read-only document out of that state is not queued.
  const std::string own_writes =
      " AND (OLD.STATUS IS NULL OR OLD.STATUS <> 19 OR NVL(NEW.LAST_EDIT_DATE, DATE '1900-01-01') "
      "<> NVL(OLD.LAST_EDIT_DATE, DATE '1900-01-01') OR NVL(NEW.LAST_PRF_EDIT_DATE, DATE "
      "'1900-01-01') <> NVL(OLD.LAST_PRF_EDIT_DATE, DATE '1900-01-01'))";
  // Deleting before inserting keeps repeated saves from piling up rows. For document 101, a
  // waiting row with status 0 is replaced, while a row with status 1 and a LOCKED_BY stays beside
  // the new one. STATUS IS NULL is tested on its own because null <> 1 is not true in SQL.
  const std::string tail =
      own_writes +
      ") BEGIN DELETE FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = '[OWNER].PROFILE' AND SID = "
      ":NEW.DOCNUMBER AND (STATUS IS NULL OR STATUS <> 1 OR LOCKED_BY IS NULL); INSERT INTO "
      "[OWNER].NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, "
      "RETRY_COUNT, LAST_UPDATE) VALUES('[OWNER].PROFILE', :NEW.DOCNUMBER, 0, '', 0, SYSDATE); "
      "END; ";
  EXPECT_EQ(OracleProfileTriggerText(""), head + tail);
  // The clause goes between the status test and the date tests, joined by AND, so it can only
  // narrow what is queued. False gives NOT IN and true gives IN, and the column name keeps its
  // case.
  EXPECT_EQ(OracleProfileTriggerText(OverrideClause("BYPASS_WALLS", false)),
            head + " AND (NEW.BYPASS_WALLS NOT IN ('1', 'Y'))" + tail);
  EXPECT_EQ(OverrideClause("Include_Me", true), " AND (NEW.Include_Me IN ('1', 'Y'))");
}

TEST(QueueTriggerTexts, InstallationStatements) {
  // Names with an apostrophe check that it is doubled, O'WNER becoming 'O''WNER', since a single
  // one would end the literal early. The guarded drop looks in sysobjects first, so a missing
  // trigger is no error there, while the plain drop needs the trigger to exist. Where names are
  // compared through UPPER, only the column side is wrapped, and the cases pass the value in
  // capitals.
  const std::pair<std::string, std::string> cases[] = {
      // Every name carries its owner, as the trigger is created.
      {PlainDropTriggerStatement(TriggerName("PROFILE")),
       "drop trigger [OWNER].PROFILE_NEEDS_SECURING"},
      {GuardedDropTriggerStatement(TriggerName("PD_FILE_PART")),
       "if exists (select * from sysobjects \r\nwhere id = "
       "object_id('[OWNER].PD_FILE_PART_NEEDS_SECURING') \r\nand sysstat & 0xf = 8) \r\ndrop "
       "trigger [OWNER].PD_FILE_PART_NEEDS_SECURING"},
      {TriggerCountStatement(StandInTriggerName("PROFILE")),
       "select Count(*) from sysobjects where id = object_id('[OWNER].PROFILE_NEEDS_SECURING_2') "
       "and sysstat & 0xf = 8"},
      {OracleTriggerStatusStatement("O'WNER"),
       "SELECT STATUS FROM ALL_OBJECTS WHERE OWNER = 'O''WNER' AND OBJECT_NAME = "
       "'PROFILE_NEEDS_SECURING' AND OBJECT_TYPE = 'TRIGGER'"},
      {QueueColumnCountStatement(QueueColumn::DOCSTATUS),
       "SELECT COUNT(*) FROM SYSCOLUMNS A, SYSOBJECTS B WHERE B.ID = A.ID AND B.TYPE = 'U' AND "
       "B.NAME = 'NEEDS_SECURING' AND A.NAME = 'DOCSTATUS'"},
      {AddQueueColumnStatement(QueueColumn::LAST_UPDATE),
       "ALTER TABLE [OWNER].NEEDS_SECURING ADD LAST_UPDATE DATETIME NULL"},
      {AddQueueColumnStatement(QueueColumn::DOCSTATUS),
       "ALTER TABLE [OWNER].NEEDS_SECURING ADD DOCSTATUS INT NULL"},
      {RemoveQueueColumnRegistrationStatement(QueueColumn::LAST_UPDATE),
       "DELETE FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'NEEDS_SECURING' AND COLNAME = "
       "'LAST_UPDATE'"},
      {RegisterQueueColumnStatement(QueueColumn::LAST_UPDATE, 100234),
       "INSERT INTO [OWNER].DOCSCOLUMN (SYSTEM_ID, TBNAME, FTBNAME, FCOLNAME, CREATOR, PROTECTED, "
       "VISIBLEINLIST, USER_MODIFIABLE, USER_ADDED, REQUIRED, ALLUPPER, ALLOWNULLS, OBJECTTYPE, "
       "CMSKEY, KEYGROUP, COLNAME, PROMPT, CMSTYPE, COL_LENGTH) VALUES (100234, 'NEEDS_SECURING',  "
       "'', '', '[OWNER]', 'N', 'Y', 'Y', 'Y', 'N', 'N', 'Y', 'EDIT', 'N', '', 'LAST_UPDATE', "
       "'Last Update', 2, 0)"},
      {RegisterQueueColumnStatement(QueueColumn::DOCSTATUS, 7),
       "INSERT INTO [OWNER].DOCSCOLUMN (SYSTEM_ID, TBNAME, FTBNAME, FCOLNAME, CREATOR, PROTECTED, "
       "VISIBLEINLIST, USER_MODIFIABLE, USER_ADDED, REQUIRED, ALLUPPER, ALLOWNULLS, OBJECTTYPE, "
       "CMSKEY, KEYGROUP, COLNAME, PROMPT, CMSTYPE, COL_LENGTH) VALUES (7, 'NEEDS_SECURING',  '', "
       "'', '[OWNER]', 'N', 'Y', 'Y', 'Y', 'N', 'N', 'Y', 'EDIT', 'N', '', 'DOCSTATUS', "
       "'DocStatus', 4, 0)"},
      {AdministratorCountStatement("O'BRIEN"),
       "SELECT COUNT(*) FROM [OWNER].PEOPLEGROUPS WHERE PEOPLE_SYSTEM_ID = (SELECT SYSTEM_ID FROM "
       "[OWNER].PEOPLE WHERE UPPER(USER_ID) = 'O''BRIEN') AND GROUPS_SYSTEM_ID IN (SELECT "
       "SYSTEM_ID FROM [OWNER].GROUPS WHERE UNIV_ACCESS = 255)"},
      {RaiseGroupStatement("DM_SUPERVISORS"),
       "UPDATE [OWNER].GROUPS SET UNIV_ACCESS = 255 WHERE UPPER(GROUP_ID) = 'DM_SUPERVISORS'"},
      {RemoteLoginStatement("LIB'2"),
       "SELECT LIB_LOGIN_UNAME, DATABASE_ENGINE FROM [OWNER].REMOTE_LIBRARIES WHERE LIBRARY_NAME "
       "= 'LIB''2'"},
  };
  // Both sides are compared as plain text, down to the double space after 'NEEDS_SECURING', in the
  // registrations. EXPECT lets one run report every statement that differs.
  for (const auto& [built, expected] : cases) EXPECT_EQ(PlainStatementText(built), expected);
}

}  // namespace
}  // namespace stockade
