// The scheduler's run when the server refuses a write of a clearance securing (here a firm's own
// trigger raises an error, as a lock held past the timeout would): the document is not counted
// secured, its queue row stays, and the run exits 1 naming the refusal on standard error and in
// its exit status; the next run, allowed, secures it by clearance.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program_process.h"
#include "refused_run_library.h"
#include "scheduled_run.h"
#include "support/dm_fixture.h"

namespace {

// Whether `text` has a line that starts with `start` and ends with `end`.
bool HasLine(const std::string& text, const std::string& start, const std::string& end) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(start) && line.ends_with(end)) return true;
  }
  return false;
}

struct RefusedClearance {
  const char* name;
  const char* refuse;   // makes the server refuse the write
  const char* undo;     // allows it again
  const char* error;    // the Error line standard error gets, without the server's text
  const char* refusal;  // the server's text
};

TEST(ClearanceRefusalRun, TheRefusalIsNamedOnStandardErrorAndTheNextRunSecuresByClearance) {
  const RefusedClearance cases[] = {
      {"cleared_trustee",
       "CREATE TRIGGER DOCSADM.REFUSE_CAROL BEFORE INSERT ON SECURITY WHEN NEW.PERSONORGROUP = "
       "1004 BEGIN SELECT RAISE(ABORT, 'trustees are refused'); END",
       "DROP TRIGGER DOCSADM.REFUSE_CAROL",
       "Error: Unable to write the trustee 1004 of Item #101 (", "trustees are refused)"},
      {"closing_mark",
       "CREATE TRIGGER DOCSADM.REFUSE_MARK BEFORE UPDATE OF DEFAULT_RIGHTS ON PROFILE WHEN "
       "NEW.DEFAULT_RIGHTS = 1 BEGIN SELECT RAISE(ABORT, 'marks are refused'); END",
       "DROP TRIGGER DOCSADM.REFUSE_MARK", "Error: Unable to mark as secured of Item #101 (",
       "marks are refused)"},
  };
  for (const RefusedClearance& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::DmFixture fx;
    dmsim::SchemaOptions schema;
    schema.Classified = true;
    testsupport::LibraryFixture& lib = e2etest::RefusedRunLibrary(fx, schema);
    // Document 101, public, is classified at level 3; SMITH (its author and typist), CAROL and
    // the supervisors are cleared.
    lib.Classification(9003, 3)
        .Exec("UPDATE DOCSADM.PEOPLE SET CLEARANCE = 9003 WHERE SYSTEM_ID IN (1002, 1004)")
        .Exec("UPDATE DOCSADM.GROUPS SET CLEARANCE = 9003 WHERE SYSTEM_ID = 20")
        .InstallSystemTablesForTests()
        .Profile({.SystemId = 5101,
                  .DocNumber = 101,
                  .Author = e2etest::kSmith,
                  .Typist = e2etest::kSmith,
                  .Extra = {{"SEC_CLASS", "9003"}}})
        .Security(5101, 0, 255)
        .Queue(101)
        .Exec(c.refuse);
    const auto run = [&] { return e2etest::RunScheduled(fx); };
    const auto rows = [&] {
      return lib.Query(
          "SELECT PERSONORGROUP || '=' || ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = 5101 "
          "ORDER BY PERSONORGROUP");
    };

    const e2etest::Outcome refused = run();
    EXPECT_EQ(refused.ExitCode, 1) << refused.Output;
    EXPECT_TRUE(HasLine(refused.Errors, c.error, c.refusal)) << refused.Errors;
    // The exit status names the refusal too.
    EXPECT_TRUE(HasLine(refused.Errors,
                        "Error: exit status 1: 1 document(s) failed (the server refused a write "
                        "in library LIB1: ",
                        c.refusal))
        << refused.Errors;
    EXPECT_EQ(lib.Scalar("SELECT RETRY_COUNT FROM DOCSADM.NEEDS_SECURING WHERE SID = 101"), "1");
    // Never more open than it was: public as it was, or closed.
    if (lib.Scalar("SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101") != "1") {
      EXPECT_EQ(rows(), std::vector<std::string>{"0=255"});
    }

    lib.Exec(c.undo);
    const e2etest::Outcome allowed = run();
    EXPECT_EQ(allowed.ExitCode, 0) << allowed.Output;
    EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "0");
    EXPECT_EQ(rows(), (std::vector<std::string>{"20=255", "1002=255", "1004=63"}));
    EXPECT_EQ(lib.Scalar("SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101"), "1");
  }
}

}  // namespace
