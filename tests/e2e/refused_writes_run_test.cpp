// The scheduler's run when the server refuses a write that closes a document or takes a reader
// away (here a firm's own trigger raises an error, as a lock held past the timeout would): the
// document is not counted secured, its queue row stays with its retry count raised, and the run
// exits 1 naming the document on standard error; the next run, allowed, secures it. A refused
// activity entry leaves the document secured but makes the run exit 1 as well.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_process.h"
#include "scheduled_run.h"
#include "support/dm_fixture.h"

namespace {

using testing::HasSubstr;

constexpr int kSmith = 1002, kCarol = 1004;

struct RefusedRun {
  const char* name;
  // Makes the server refuse the write; `undo` allows it again.
  std::vector<const char*> refuse;
  const char* undo;
  std::vector<std::pair<int, int>> security;  // of the public document 101
  const char* error;                          // the Error line standard error gets
  bool secured;                               // counted secured all the same
};

TEST(RefusedWritesRun, TheDocumentStaysQueuedAndTheRunExitsOneUntilTheServerAllowsIt) {
  const std::vector<RefusedRun> cases = {
      {"secured_mark",
       {"CREATE TRIGGER DOCSADM.REFUSE_MARK BEFORE UPDATE OF DEFAULT_RIGHTS ON PROFILE WHEN "
        "NEW.DEFAULT_RIGHTS = 1 BEGIN SELECT RAISE(ABORT, 'marks are refused'); END"},
       "DROP TRIGGER DOCSADM.REFUSE_MARK",
       {},
       "Error: Unable to mark as secured of Item #101",
       false},
      {"docs_users_removal",
       {"CREATE TRIGGER DOCSADM.REFUSE_REMOVAL BEFORE DELETE ON SECURITY WHEN OLD.PERSONORGROUP "
        "= 0 BEGIN SELECT RAISE(ABORT, 'removals are refused'); END"},
       "DROP TRIGGER DOCSADM.REFUSE_REMOVAL",
       {{0, 255}},
       "Error: Unable to remove the trustee DOCS_USERS of Item #101",
       false},
      // The dictionary says 80 characters; the column holds 10.
      {"activity_entry",
       {"DROP TABLE DOCSADM.ACTIVITYLOG",
        "CREATE TABLE DOCSADM.ACTIVITYLOG (SYSTEM_ID INT, DOCNUMBER INT, ACTIVITY_DESC "
        "VARCHAR(10), ACTIVITY_TYPE INT, REF_DOCUMENT INT, REF_LIBRARY INT, AUTHOR INT, TYPIST "
        "INT, START_DATE DATETIME, PAGES INT, KEYSTROKES INT)"},
       "",
       {},
       "Error: Unable to add the activity entry of Item #101",
       true},
  };
  for (const RefusedRun& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::DmFixture fx;
    testsupport::LibraryFixture& lib = e2etest::LitigationLibrary(fx);
    lib.Wall(4001, "MATTER", {{kCarol, 63}})
        .Profile({.SystemId = 5101,
                  .DocNumber = 101,
                  .Author = kSmith,
                  .Typist = kSmith,
                  .Matter = 4001})
        .Queue(101);
    for (const auto& [trustee, rights] : c.security) lib.Security(5101, trustee, rights);
    for (const char* statement : c.refuse) lib.Exec(statement);
    const auto run = [&] { return e2etest::RunScheduled(fx); };
    const auto rows = [&] {
      return lib.Query(
          "SELECT PERSONORGROUP || '=' || ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = 5101 "
          "ORDER BY PERSONORGROUP");
    };
    const std::vector<std::string> secured_rows = {"1002=255", "1004=63"};

    const e2etest::Outcome refused = run();
    EXPECT_EQ(refused.ExitCode, 1) << refused.Output;
    EXPECT_THAT(refused.Errors, HasSubstr(c.error));
    EXPECT_THAT(refused.Errors, HasSubstr("Error: exit status 1: "));
    if (c.secured) {
      EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "0");
      EXPECT_EQ(rows(), secured_rows);
      EXPECT_EQ(lib.Scalar("SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101"),
                "1");
      EXPECT_THAT(refused.Errors, HasSubstr("activity entr(y/ies) not written"));
      continue;
    }
    EXPECT_THAT(refused.Errors, HasSubstr("1 document(s) failed"));
    EXPECT_EQ(lib.Scalar("SELECT RETRY_COUNT FROM DOCSADM.NEEDS_SECURING WHERE SID = 101"), "1");

    lib.Exec(c.undo);
    const e2etest::Outcome allowed = run();
    EXPECT_EQ(allowed.ExitCode, 0) << allowed.Output;
    EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "0");
    EXPECT_EQ(rows(), secured_rows);
    EXPECT_EQ(lib.Scalar("SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101"), "1");
  }
}

}  // namespace
