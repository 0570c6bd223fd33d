// The scheduler's run of a library whose queue it cannot claim, because another writer holds the
// library's lock for the whole run or the server refuses the claim: the end line says why the rows
// were left, naming the library, and the exit status line names it as passed over.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "host/scoped_env.h"
#include "program_process.h"
#include "scheduled_run.h"
#include "support/dm_fixture.h"

namespace {

using testing::HasSubstr;

TEST(UnclaimedLibraryRun, TheEndLineNamesTheLibraryAndWhyItWasNotClaimed) {
  // Each write waits 200 ms for another writer's lock instead of seconds.
  const hosttest::ScopedEnv short_lock_timeout("DMSIM_BUSY_TIMEOUT_MS", "200");
  const struct {
    const char* name;
    bool locked;  // else a firm's own trigger refuses the claim
    const char* end_line;
    const char* passed_over;  // the end of the library's reason
  } cases[] = {
      {"locked_by_another_writer", true,
       "Security generation ended: 0 secured, 0 failed, 2 still queued (not claimed: LIB1 locked "
       "by another writer).\n",
       "(passed over: LIB1 (locked by another writer))"},
      {"claim_refused", false,
       "Security generation ended: 0 secured, 0 failed, 2 still queued (not claimed: the server "
       "refused the claim in LIB1).\n",
       "claims are refused))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::DmFixture fx;
    testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
    lib.Group(20, "DOCS_SUPERVISORS", 255)
        .Person(1001, "ADMIN", 20)
        .Member(1001, 20)
        .Group(30, "LITIGATION")
        .Client(3001, "00123")
        .Matter(4001, "00123-01", 3001)
        .InstallSystemTablesForTests()
        .Wall(4001, "MATTER", {{30, 255}});
    for (int doc = 101; doc <= 102; ++doc) {
      lib.Profile({.SystemId = 5000 + doc, .DocNumber = doc, .Author = 1001, .Matter = 4001})
          .Queue(doc);
    }
    const QProcessEnvironment env = e2etest::ScheduledEnvironment(fx);
    sqlite3* other = nullptr;
    if (c.locked) {
      ASSERT_EQ(sqlite3_open(lib.Config().FilePath.c_str(), &other), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
      lib.Exec(
          "CREATE TRIGGER DOCSADM.REFUSE_CLAIM BEFORE UPDATE OF STATUS ON NEEDS_SECURING WHEN "
          "NEW.STATUS = 1 BEGIN SELECT RAISE(ABORT, 'claims are refused'); END");
    }

    const e2etest::Outcome outcome =
        e2etest::RunProgram(e2etest::Binary("stockade"), {"/G", "/X", "/L=LIB1"}, env);
    if (other != nullptr) {
      sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(other);
    }

    EXPECT_EQ(outcome.ExitCode, 2) << outcome.Output;
    EXPECT_THAT(outcome.Errors, HasSubstr(c.end_line));
    EXPECT_THAT(outcome.Errors, testing::Not(HasSubstr("queued after its claim")));
    EXPECT_THAT(outcome.Errors, HasSubstr("Error: exit status 2: no ticked library could be "
                                          "worked (passed over: LIB1 ("));
    EXPECT_THAT(outcome.Errors, HasSubstr(std::string(c.passed_over) + "\n"));
    EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE STATUS = 0"), "2");
  }
}

}  // namespace
