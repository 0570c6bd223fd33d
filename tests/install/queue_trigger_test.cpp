// The installed queue triggers run on the simulated server: which edits queue a document, what
// the queue row holds, and how a failing trigger fails the user's statement.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/queue_trigger_texts.h"
#include "session/sql_gateway.h"
#include "support/dm_fixture.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Sorting by STATUS DESC puts a claimed row (1) ahead of the waiting row (0) of the same document,
// so ElementsAre can compare the whole queue in a fixed order. TABLE_NAME and LOCK_TIME are not
// read, so no expectation here covers them.
constexpr const char* kQueueRows =
    "SELECT SID, STATUS, LOCKED_BY, RETRY_COUNT, DOCSTATUS, LAST_UPDATE FROM "
    "DOCSADM.NEEDS_SECURING ORDER BY SID, STATUS DESC";
// The fixture clock's time, which GETUTCDATE() gives.
constexpr const char* kNow = "2024-01-05 10:00:00.000";

// Gives the tests a library with system tables and two file parts but no triggers. A test seeds
// its profiles first and then calls InstallTriggers, because a profile inserted under a live
// trigger would queue a row of its own.
class QueueTriggerTest : public testing::Test {
 protected:
  QueueTriggerTest() : lib(fx.AddLibrary("LIB1")) {
    lib.InstallSystemTablesForTests();
    // Tests link profiles to these parts through FilePart. The parts exist before the triggers do,
    // so adding them queues nothing.
    lib.FilePart(4501, std::nullopt).FilePart(4502, std::nullopt);
  }

  // The triggers as the system's set-up writes them.
  void InstallTriggers() {
    Accepted(WithOwner(stockade::ProfileTriggerText("")));
    Accepted(WithOwner(stockade::FilePartTriggerText("")));
  }

  // DOCSADM is also the owner named in kQueueRows and the tests' statements, so the triggers write
  // to the same tables that the tests read.
  static std::string WithOwner(const std::string& text) {
    return stockade::SqlGateway::SubstituteOwner(text, "DOCSADM");
  }

  // Reports a rejection without ending the test, and hands back the outcome either way, so callers
  // can go on to check RowsAffected or HasResult.
  dmsim::SqlOutcome Accepted(const std::string& statement) {
    dmsim::SqlOutcome outcome = lib.Sql(statement);
    EXPECT_TRUE(outcome.Ok()) << outcome.ErrNumber << " " << outcome.ErrDescription << "\n"
                              << statement;
    return outcome;
  }

  std::vector<std::string> Queue() { return lib.Query(kQueueRows); }

  // Must stay declared before lib: members are initialised in declaration order, and the
  // constructor calls fx.AddLibrary to bind lib.
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib;
};

// A queue row as the triggers write it: waiting, DOCSTATUS as given, queued now.
std::string Queued(int sid, int doc_status) {
  // The fields follow the column order of kQueueRows. Queued(101, 3) gives "101|0||0|3|2024-01-05
  // 10:00:00.000": LOCKED_BY is an empty string, not NULL, and RETRY_COUNT starts at 0.
  return std::to_string(sid) + "|0||0|" + std::to_string(doc_status) + "|" + kNow;
}

struct ProfileCase {
  const char* name;
  // The inserted_profile case seeds document 109 instead, because its statement creates 101
  // itself.
  testsupport::ProfileSpec profile;  // document 101, before the statement
  std::string statement;
  // The complete queue expected afterwards, not a subset; an empty list means the statement must
  // queue nothing.
  std::vector<std::string> queue;
};

class ProfileTriggerCases : public QueueTriggerTest,
                            public testing::WithParamInterface<ProfileCase> {};

TEST_P(ProfileTriggerCases, QueuesWhatTheTextSays) {
  const ProfileCase& c = GetParam();
  // Comes before InstallTriggers so that the seeding is not queued; otherwise the cases that
  // expect an empty queue would fail.
  lib.Profile(c.profile);
  InstallTriggers();
  Accepted(c.statement);
  EXPECT_THAT(Queue(), ElementsAreArray(c.queue));
}

// Leaves both edit dates at the fixture's default of 2024-01-01 09:00. The clock stands at
// 2024-01-05 10:00, so a statement that sets a date to GETUTCDATE() really changes it.
testsupport::ProfileSpec Doc(int status = 0) {
  return {.SystemId = 5101, .DocNumber = 101, .Status = status};
}

testsupport::ProfileSpec DocOfType(std::optional<std::string> type) {
  testsupport::ProfileSpec profile = Doc();
  profile.PdObjType = std::move(type);
  return profile;
}

// Clears only LAST_PRF_EDIT_DATE. The case that uses it touches neither date and still expects a
// queue row, so a NULL old date has to count as changed.
testsupport::ProfileSpec DocWithoutEditDate() {
  testsupport::ProfileSpec profile = Doc();
  profile.LastPrfEditDate = std::nullopt;
  return profile;
}

// Moves LAST_EDIT_DATE alone and leaves STATUS as stored, so the DOCSTATUS of the queued row shows
// the profile's existing status.
const std::string kEdit =
    "UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = GETUTCDATE() WHERE DOCNUMBER = 101";

// Moves the other date, LAST_PRF_EDIT_DATE. Setting the status already stored is therefore still
// an edit: SetStatus(3) on Doc(3) queues 101 with DOCSTATUS 3.
std::string SetStatus(int status) {
  return "UPDATE DOCSADM.PROFILE SET STATUS = " + std::to_string(status) +
         ", LAST_PRF_EDIT_DATE = GETUTCDATE() WHERE DOCNUMBER = 101";
}

// Together the cases pin down the filter: one of the two dates must differ, object type 2 is left
// out, and new statuses 16, 18 and 19 are not queued. The new status decides, not the old one, so
// 19 to 0 queues while 0 to 18 does not. Dates are compared as moments: '2024-01-01T09:00:00' and
// 'Jan  1 2024  9:00AM' both equal the stored value and queue nothing.
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileTriggerCases,
    testing::Values(
        ProfileCase{"inserted_profile",
                    {.SystemId = 5109, .DocNumber = 109},
                    "INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, STATUS, PD_OBJ_TYPE, "
                    "LAST_EDIT_DATE, LAST_PRF_EDIT_DATE) VALUES (5101, 101, 3, '0', GETUTCDATE(), "
                    "GETUTCDATE())",
                    {Queued(101, 3)}},
        ProfileCase{"edit_date_changed", Doc(3), kEdit, {Queued(101, 3)}},
        ProfileCase{"profile_date_changed_with_new_status", Doc(5), SetStatus(0), {Queued(101, 0)}},
        ProfileCase{"no_edit_date_changed",
                    Doc(),
                    "UPDATE DOCSADM.PROFILE SET DOCNAME = 'renamed', STATUS = 0 WHERE DOCNUMBER = "
                    "101",
                    {}},
        ProfileCase{"same_moment_in_other_forms",
                    Doc(),
                    "UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = '2024-01-01T09:00:00', "
                    "LAST_PRF_EDIT_DATE = 'Jan  1 2024  9:00AM' WHERE DOCNUMBER = 101",
                    {}},
        ProfileCase{"old_edit_date_null",
                    DocWithoutEditDate(),
                    "UPDATE DOCSADM.PROFILE SET DOCNAME = 'renamed' WHERE DOCNUMBER = 101",
                    {Queued(101, 0)}},
        ProfileCase{"object_type_2", DocOfType("2"), kEdit, {}},
        ProfileCase{"object_type_4", DocOfType("4"), kEdit, {Queued(101, 0)}},
        ProfileCase{"object_type_null", DocOfType(std::nullopt), kEdit, {Queued(101, 0)}},
        ProfileCase{"object_type_not_a_number", DocOfType("X"), kEdit, {Queued(101, 0)}},
        ProfileCase{"status_3_unchanged", Doc(3), SetStatus(3), {Queued(101, 3)}},
        ProfileCase{"status_0_to_18", Doc(0), SetStatus(18), {}},
        ProfileCase{"status_19_unchanged", Doc(19), SetStatus(19), {}},
        ProfileCase{"status_16_unchanged", Doc(16), SetStatus(16), {}},
        ProfileCase{"status_19_to_0", Doc(19), SetStatus(0), {Queued(101, 0)}},
        ProfileCase{
            "update_of_no_row",
            Doc(),
            "UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = GETUTCDATE() WHERE DOCNUMBER = 999",
            {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A row that a workstation holds survives the edit beside one waiting row: the document is being
// secured there, and the claim keeps other workstations off it. Rows nobody holds (a claim whose
// holder was reset, a row of unknown status, a waiting row) are replaced. Both triggers do so.
TEST_F(QueueTriggerTest, AClaimedRowIsKeptBesideOneWaitingRow) {
  lib.Profile({.SystemId = 5101, .DocNumber = 101, .FilePart = 4501});
  lib.Profile({.SystemId = 5102, .DocNumber = 102, .FilePart = 4502});
  // The held rows must come back unchanged, retry count and time included, so they are written out
  // here rather than built with Queued.
  const std::string held_101 = "101|1|WS2|2|0|2024-01-04 08:00:00.000";
  const std::string held_102 = "102|1|WS1|1|NULL|NULL";
  lib.QueueRow({.Sid = 101,
                .Status = 1,
                .LockedBy = "WS2",
                .RetryCount = 2,
                .DocStatus = 0,
                .LastUpdate = "2024-01-04 08:00:00.000"});
  lib.QueueRow({.Sid = 101, .Status = 0, .LockedBy = ""});
  lib.QueueRow({.Sid = 101, .Status = 1, .LockedBy = ""});
  // Comparing NULL in SQL gives unknown, not false. A delete that merely negated "STATUS = 1 and
  // LOCKED_BY is not empty" would skip this row and the one with a NULL STATUS, and they would
  // pile up beside the new waiting row.
  lib.QueueRow({.Sid = 101, .Status = 1, .LockedBy = std::nullopt});
  lib.QueueRow({.Sid = 101, .Status = std::nullopt, .LockedBy = "WS2"});
  lib.QueueRow({.Sid = 101, .Status = 8, .LockedBy = "WS2"});
  lib.QueueRow({.Sid = 102, .Status = 1, .LockedBy = "WS1", .RetryCount = 1});
  lib.QueueRow({.Sid = 102, .RetryCount = 4});
  InstallTriggers();

  Accepted(kEdit);
  // The edit touches 101 only: its five unheld rows shrink to one fresh row, while 102's waiting
  // row keeps its retry count of 4.
  EXPECT_THAT(Queue(), ElementsAre(held_101, Queued(101, 0), held_102, "102|0||4|NULL|NULL"));

  Accepted(
      "UPDATE DOCSADM.PD_FILE_PART SET PD_PART_NAME = 'renamed' WHERE SYSTEM_ID IN (4501, "
      "4502)");
  // Now 102's waiting row is replaced too, so its retry count falls from 4 to 0. 101 still has a
  // single waiting row, not a second one from the second trigger.
  EXPECT_THAT(Queue(), ElementsAre(held_101, Queued(101, 0), held_102, Queued(102, 0)));
}

TEST_F(QueueTriggerTest, OneUpdateOfSeveralProfilesComparesEachWithItsOwnOldRow) {
  lib.Profile(Doc());
  // The edit date differs from 101's default on purpose; with equal dates, a comparison against
  // the wrong old row would go unnoticed.
  lib.Profile(
      {.SystemId = 5102, .DocNumber = 102, .Status = 3, .LastEditDate = "2023-06-01 12:00:00.000"});
  lib.Profile({.SystemId = 5103, .DocNumber = 103, .Status = 19});
  InstallTriggers();
  // Only 101's dates change; paired with another profile's old row, 102 would look edited.
  const dmsim::SqlOutcome outcome = Accepted(
      "UPDATE DOCSADM.PROFILE SET DOCNAME = 'renamed', LAST_EDIT_DATE = CASE WHEN DOCNUMBER = "
      "101 THEN GETUTCDATE() ELSE LAST_EDIT_DATE END WHERE DOCNUMBER IN (101, 102, 103)");
  // Three profiles were updated although only one was queued: the filter limits the queue, not the
  // user's statement.
  EXPECT_EQ(outcome.RowsAffected, 3);
  EXPECT_THAT(Queue(), ElementsAre(Queued(101, 0)));

  // Every profile of one statement is queued, each with its own new status.
  Accepted(
      "UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = GETUTCDATE(), LAST_PRF_EDIT_DATE = "
      "GETUTCDATE() WHERE DOCNUMBER IN (101, 102)");
  // 101 already carries the fixture time in LAST_EDIT_DATE, so this time LAST_PRF_EDIT_DATE is
  // what changes. Its earlier waiting row does not become a duplicate.
  EXPECT_THAT(Queue(), ElementsAre(Queued(101, 0), Queued(102, 3)));
}

TEST_F(QueueTriggerTest, TheUsersRowsAffectedAreTheStatementsOwn) {
  lib.Profile(Doc()).Profile({.SystemId = 5102, .DocNumber = 102});
  InstallTriggers();
  const dmsim::SqlOutcome outcome = Accepted(
      "UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = GETUTCDATE() WHERE DOCNUMBER IN (101, 102)");
  // The trigger's own deletes and inserts on the queue must not be added to the 2 updated
  // profiles, and its queries must not reach the client as a result set.
  EXPECT_EQ(outcome.RowsAffected, 2);
  EXPECT_FALSE(outcome.HasResult);
  EXPECT_EQ(Queue().size(), 2u);
}

struct FailureCase {
  const char* name;
  std::string breakage;  // native SQL run after the triggers are installed
  // The error number the user's UPDATE must report, which need not be that of the first error
  // inside the trigger.
  int error;
};

class ProfileTriggerFailures : public QueueTriggerTest,
                               public testing::WithParamInterface<FailureCase> {};

TEST_P(ProfileTriggerFailures, FailTheUsersUpdateAndLeaveTheProfileAsItWas) {
  const FailureCase& c = GetParam();
  lib.Profile(Doc());
  // The retry count of 2 marks this row. If the trigger's delete outlived the failure the row
  // would be gone, and a freshly queued one would show 0.
  lib.QueueRow({.Sid = 101, .RetryCount = 2});
  InstallTriggers();
  // Runs after InstallTriggers so that the triggers are created against an intact table and fail
  // only when the user's update fires them.
  lib.Exec(c.breakage);

  const dmsim::SqlOutcome outcome = lib.Sql(
      "UPDATE DOCSADM.PROFILE SET DOCNAME = 'renamed', LAST_EDIT_DATE = GETUTCDATE() WHERE "
      "DOCNUMBER = 101");
  EXPECT_FALSE(outcome.Ok());
  EXPECT_EQ(outcome.ErrNumber, c.error) << outcome.ErrDescription;
  EXPECT_EQ(outcome.RowsAffected, 0);
  EXPECT_THAT(lib.Query("SELECT DOCNAME, LAST_EDIT_DATE FROM DOCSADM.PROFILE"),
              ElementsAre("Document 101|2024-01-01 09:00:00.000"));
  // With error 208 the queue table itself has been dropped, so there is nothing to query.
  if (c.error != 208) {
    // The trigger's delete of the waiting row went back with the statement.
    EXPECT_THAT(lib.Query("SELECT SID, RETRY_COUNT FROM DOCSADM.NEEDS_SECURING"),
                ElementsAre("101|2"));
  }
}

// The REFUSE trigger blocks inserts only, so the queue trigger's delete still goes through and the
// test can see it undone.
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileTriggerFailures,
    testing::Values(
        // Outside TRY: the delete names a table that is gone.
        FailureCase{"queue_table_missing", "DROP TABLE DOCSADM.NEEDS_SECURING", 208},
        // Inside TRY: the insert fails, CATCH is empty, the transaction cannot be committed.
        FailureCase{"error_inside_try",
                    "CREATE TRIGGER DOCSADM.REFUSE BEFORE INSERT ON NEEDS_SECURING BEGIN SELECT "
                    "RAISE(ABORT, 'refused'); END",
                    3616},
        // A column dropped since the trigger was made is not caught by the CATCH around it.
        FailureCase{"column_dropped_since",
                    "ALTER TABLE DOCSADM.NEEDS_SECURING DROP COLUMN DOCSTATUS", 207}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueTriggerTest, AFailingTriggerRollsBackTheWholeTransaction) {
  lib.Profile(Doc());
  InstallTriggers();
  lib.Exec("DROP TABLE DOCSADM.NEEDS_SECURING");
  Accepted("BEGIN TRANSACTION");
  // Changes no edit date, so the trigger never reaches the dropped table and the update succeeds.
  // That leaves earlier work in the transaction for the next failure to undo.
  Accepted("UPDATE DOCSADM.PROFILE SET DOCNAME = 'first' WHERE DOCNUMBER = 101");  // not queued
  EXPECT_EQ(lib.Sql(kEdit).ErrNumber, 208);
  // Error 3902 says that COMMIT has no open transaction: the failing trigger already ended it, so
  // 'first' is lost along with the edit that failed.
  EXPECT_EQ(lib.Sql("COMMIT TRANSACTION").ErrNumber, 3902);
  EXPECT_THAT(lib.Query("SELECT DOCNAME FROM DOCSADM.PROFILE"), ElementsAre("Document 101"));
}

// This trigger looks at neither dates nor status. 101 has status 3 yet is queued with DOCSTATUS 0,
// and 102 is queued despite its NULL edit date; 103 refers to another part and stays out.
TEST_F(QueueTriggerTest, FilePartTriggerQueuesEveryReferringProfile) {
  lib.Profile({.SystemId = 5101, .DocNumber = 101, .FilePart = 4501, .Status = 3});
  lib.Profile({.SystemId = 5102, .DocNumber = 102, .FilePart = 4501, .LastEditDate = std::nullopt});
  lib.Profile({.SystemId = 5103, .DocNumber = 103, .FilePart = 4502});
  InstallTriggers();

  const dmsim::SqlOutcome outcome =
      Accepted("UPDATE DOCSADM.PD_FILE_PART SET PD_PART_NAME = 'renamed' WHERE SYSTEM_ID = 4501");
  EXPECT_EQ(outcome.RowsAffected, 1);
  EXPECT_THAT(Queue(), ElementsAre(Queued(101, 0), Queued(102, 0)));

  // A new file part that no profile refers to queues nothing.
  Accepted("INSERT INTO DOCSADM.PD_FILE_PART (SYSTEM_ID, PD_PART_NAME) VALUES (4509, 'new')");
  // Still the two rows from the update above; the insert added none.
  EXPECT_EQ(Queue().size(), 2u);
}

// A trigger whose single-value subquery finds two rows raises error 512, which fails the user's
// own save of the file part; one row is fine.
TEST_F(QueueTriggerTest, ASingleValueSubqueryOfManyRowsFailsTheUsersSave) {
  // Two profiles share part 4501, so the subquery below finds both 101 and 102, while part 4502
  // leads to 103 alone. InstallTriggers is not called, which leaves the trigger created here as
  // the only one on the table.
  lib.Profile({.SystemId = 5101, .DocNumber = 101, .FilePart = 4501});
  lib.Profile({.SystemId = 5102, .DocNumber = 102, .FilePart = 4501});
  lib.Profile({.SystemId = 5103, .DocNumber = 103, .FilePart = 4502});
  Accepted(
      "CREATE TRIGGER DOCSADM.PD_FILE_PART_NEEDS_SECURING ON DOCSADM.PD_FILE_PART \r\n"
      "FOR INSERT, UPDATE AS \r\n"
      "DECLARE @DOCNUMBER INT\r\n"
      "SELECT @DOCNUMBER = (SELECT DOCNUMBER FROM DOCSADM.PROFILE WHERE PD_FILE_PART IN "
      "(SELECT SYSTEM_ID FROM INSERTED))\r\n"
      "INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT, "
      "DOCSTATUS, LAST_UPDATE) VALUES ('DOCSADM.PROFILE', @DOCNUMBER, 0, '', 0, 0, "
      "GETUTCDATE())\r\n");

  const dmsim::SqlOutcome failed =
      lib.Sql("UPDATE DOCSADM.PD_FILE_PART SET PD_PART_NAME = 'renamed' WHERE SYSTEM_ID = 4501");
  EXPECT_EQ(failed.ErrNumber, 512) << failed.ErrDescription;
  EXPECT_THAT(failed.ErrDescription, testing::HasSubstr("Subquery returned more than 1 value"));
  // The part keeps its old name, since the error undoes the user's update together with the
  // trigger's work.
  EXPECT_THAT(lib.Query("SELECT PD_PART_NAME FROM DOCSADM.PD_FILE_PART WHERE SYSTEM_ID = 4501"),
              ElementsAre("File part 4501"));
  EXPECT_THAT(Queue(), IsEmpty());

  Accepted("UPDATE DOCSADM.PD_FILE_PART SET PD_PART_NAME = 'renamed' WHERE SYSTEM_ID = 4502");
  EXPECT_THAT(Queue(), ElementsAre(Queued(103, 0)));
}

struct RefusedCase {
  const char* name;
  std::string replace;  // a text of the PROFILE trigger ...
  std::string with;     // ... replaced by this
  int error;
};

class RefusedTriggers : public QueueTriggerTest, public testing::WithParamInterface<RefusedCase> {};

// Spoils one piece of the real trigger text and checks that the server refuses it when it is
// created, not later when a user saves a profile.
TEST_P(RefusedTriggers, LeaveNothingInSysobjects) {
  const RefusedCase& c = GetParam();
  std::string text = WithOwner(stockade::ProfileTriggerText(""));
  const auto at = text.find(c.replace);
  // Without a match the text would stay valid and the case would test nothing, so a reworded
  // trigger has to stop the test here. Only the first occurrence is replaced.
  ASSERT_NE(at, std::string::npos);
  text.replace(at, c.replace.size(), c.with);

  const dmsim::SqlOutcome outcome = lib.Sql(text);
  EXPECT_EQ(outcome.ErrNumber, c.error) << outcome.ErrDescription;
  EXPECT_THAT(lib.Query("SELECT name FROM sysobjects WHERE name = 'PROFILE_NEEDS_SECURING'"),
              IsEmpty());
  // Looks the trigger up by object id as well as by name. object_id gives NULL for an unknown
  // object, which matches no row, so the count is 0.
  EXPECT_EQ(lib.Sql("select Count(*) from sysobjects where id = "
                    "object_id('PROFILE_NEEDS_SECURING') and sysstat & 0xf = 8")
                .Rows[0][0],
            "0");
}

// The numbers are SQL Server's own: 102 for a syntax error, 207 for an unknown column, 137 for an
// undeclared variable and 133 for a GOTO without its label. The column is refused at creation
// because its table already exists; a table that does not exist yet is let through, as the next
// test shows.
INSTANTIATE_TEST_SUITE_P(
    Create, RefusedTriggers,
    testing::Values(RefusedCase{"unparseable", "BEGIN TRY", "BEGIN TRYING", 102},
                    RefusedCase{"unknown_column", "I.PD_OBJ_TYPE", "I.PD_OBJECT_TYPE", 207},
                    RefusedCase{"undeclared_variable", "SET @LASTNUMBER = 0", "SET @LAST = 0", 137},
                    RefusedCase{"unknown_label", "GOTO SKIPNEXT", "GOTO SKIP_NEXT", 133}),
    [](const auto& info) { return std::string(info.param.name); });

// SQL Server resolves table names in a trigger body when it runs, so set-up may create the trigger
// before the queue table. The table must exist by the first edit that queues, or that edit fails
// with 208 as in the failure cases above.
TEST_F(QueueTriggerTest, ABodyNamingATableMadeLaterIsAcceptedAndRunsOnceItExists) {
  lib.Profile(Doc());
  lib.Exec("DROP TABLE DOCSADM.NEEDS_SECURING");
  Accepted(WithOwner(stockade::ProfileTriggerText("")));
  EXPECT_THAT(lib.Query("SELECT name FROM sysobjects WHERE type = 'TR'"),
              ElementsAre("PROFILE_NEEDS_SECURING"));
  Accepted(
      "CREATE TABLE DOCSADM.NEEDS_SECURING (TABLE_NAME VARCHAR(32) NULL, LOCKED_BY VARCHAR(32) "
      "NULL, SID INT NULL, RETRY_COUNT INT NULL, STATUS INT NULL, DOCSTATUS INT NULL, LOCK_TIME "
      "DATETIME NULL, LAST_UPDATE DATETIME NULL)");
  Accepted(kEdit);
  EXPECT_THAT(Queue(), ElementsAre(Queued(101, 0)));
}

}  // namespace
