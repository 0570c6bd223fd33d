/*
 * Checks the yes-or-no and counting queries of a session against simulated libraries: whether a
 * table exists, and how many link or queue rows match optional filters. The fixture builds two
 * libraries, starts the session and marks the log, so a test reads just the lines its own calls
 * add. Fault switches on the simulator make chosen statements fail, which separates a table that
 * is missing from a question that got no answer.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/error.h"
#include "session/session_harness.h"
#include "session/text_util.h"

namespace stockade {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

class ExistenceQueriesTest : public testing::Test {
 protected:
  ExistenceQueriesTest() {
    // The two entries of wall 4001 and the one of wall 3001 become the three link rows counted
    // below.
    h.fx.AddLibrary("LIB1")
        .Group(20, "DOCS_SUPERVISORS", 255)
        .Person(1001, "ADMIN", 20)
        .InstallSystemTablesForTests()
        .Wall(4001, "MATTER", {{20, 255}, {-2, 255}})
        .Wall(3001, "CLIENT", {{20, 63}})
        .Queue(101)
        .Queue(102)
        .QueueRow({.Sid = 103, .Status = 1, .LockedBy = "WS2"})
        .QueueRow({.Sid = 104, .Table = "PD_FILE_PART"});
    // LIB2 gets no system tables, and that is what makes it the library that is not set up.
    h.fx.AddLibrary("LIB2").Group(20, "G", 0).Person(1001, "ADMIN", 20);
    h.StartFusion();
    h.Mark();
  }

  Session& S() { return *h.session; }
  testsupport::SessionHarness h;
};

TEST_F(ExistenceQueriesTest, TablesAreFoundWithoutLoggingTheQuery) {
  EXPECT_TRUE(S().TableExists("STOCKADE_LINK"));
  EXPECT_TRUE(S().TableExists("needs_securing"));
  EXPECT_FALSE(S().TableExists("TARN_AUDIT_SEC"));
  EXPECT_EQ(S().Queries.TableExistence("TARN_AUDIT_SEC"), TableAnswer::Missing);
  EXPECT_THAT(h.LinesSinceMark(), IsEmpty());
  // The option is still on and the next line is still written, so the silence above belongs to the
  // queries and not to logging left switched off.
  EXPECT_TRUE(S().Options.LogMethod);
  S().WriteLog("after");
  EXPECT_THAT(h.LinesSinceMark(), ElementsAre("after"));
}

TEST_F(ExistenceQueriesTest, FailedTestIsNoAnswer) {
  h.sim->GetFaults().ExecuteServerInterface = true;
  // Narrows the fault to statements containing this text; with no text set, as in the last test,
  // it is not narrowed.
  h.sim->GetFaults().ExecuteFailsContaining = "sysobjects";
  // TableExistence keeps a failed question apart from a missing table, while TableExists answers
  // false for both. Code that acts on a missing table needs the first.
  EXPECT_EQ(S().Queries.TableExistence("STOCKADE_LINK"), TableAnswer::Unknown);
  EXPECT_FALSE(S().TableExists("STOCKADE_LINK"));
}

TEST_F(ExistenceQueriesTest, CountsWallAndQueueRows) {
  EXPECT_EQ(S().Queries.CountLinkRows(), 3);
  EXPECT_EQ(S().Queries.CountLinkRows("DOCSADM.MATTER"), 2);
  EXPECT_EQ(S().Queries.CountLinkRows(std::nullopt, 3001), 1);
  // The two filters are joined with AND: the MATTER rows belong to 4001 and the 3001 row is a
  // CLIENT row, so nothing matches both.
  EXPECT_EQ(S().Queries.CountLinkRows("DOCSADM.MATTER", 3001), 0);
  EXPECT_EQ(S().Queries.CountQueueRows(), 3);  // the file-part row is not counted
  EXPECT_EQ(S().Queries.CountQueueRows(1), 1);
  // The two rows added by Queue count under status 0 and Sid 103 under status 1, which makes the
  // total of 3.
  EXPECT_EQ(S().Queries.CountQueueRows(0), 2);
  // Only the status texts of the link counts are left in the log; the queries are not.
  for (const auto& line : h.LinesSinceMark()) {
    EXPECT_TRUE(line.starts_with("Counting STOCKADE_LINK rows at 10:00:00 AM") ||
                line == std::string(70, '-'))
        << line;
  }
  EXPECT_THAT(h.ui.StatusHistory, Contains("Counting STOCKADE_LINK rows at 10:00:00 AM"));

  S().Options.DisplayErrors = true;
  h.Mark();
  EXPECT_EQ(S().Queries.CountLinkRows(std::nullopt, 4001), 2);
  EXPECT_THAT(h.LinesSinceMark(),
              Contains("SELECT COUNT(*) FROM DOCSADM.STOCKADE_LINK WHERE  THING = 4001"));
}

// A count the server could not run is 0, and with errors shown the log names the DM's error
// number and the statement as the program wrote it.
TEST_F(ExistenceQueriesTest, CountThatFailsLogsTheErrorNumberAndCountsNothing) {
  S().Options.DisplayErrors = true;
  h.sim->GetFaults().ExecuteServerInterface = true;
  h.sim->GetFaults().ExecuteFailsContaining = "COUNT(*) FROM DOCSADM.STOCKADE_LINK";
  h.Mark();
  EXPECT_EQ(S().Queries.CountLinkRows(std::nullopt, 4001), 0);
  EXPECT_THAT(
      h.LinesSinceMark(),
      Contains("Error: (2024-01-05 10:00:00 AM) (" + FormatWhole(platform::kErrServerInterface) +
               ") Executing SQL Statement SELECT COUNT(*) FROM [OWNER].STOCKADE_LINK "
               "WHERE  THING = 4001"));

  h.sim->GetFaults().ExecuteServerInterface = false;
  h.Mark();
  EXPECT_EQ(S().Queries.CountLinkRows(std::nullopt, 4001), 2);
  for (const auto& line : h.LinesSinceMark()) {
    // The same count now runs and gives 2, so the statement line belongs to the failure alone.
    EXPECT_EQ(line.find("Executing SQL Statement"), std::string::npos) << line;
  }
}

TEST_F(ExistenceQueriesTest, CountsInALibraryThatIsNotSetUp) {
  ASSERT_TRUE(S().ConnectLibrary("LIB2"));
  h.Mark();
  h.sim->GetFaults().ExecuteServerInterface = true;  // any statement would be noticed
  EXPECT_EQ(S().Queries.CountQueueRows(), 0);
  // The queue count gives 0 without a statement or a log line, whereas the link count below logs
  // why it could not run.
  EXPECT_THAT(h.LinesSinceMark(), IsEmpty());
  h.sim->GetFaults().ExecuteServerInterface = false;
  EXPECT_EQ(S().Queries.CountLinkRows(), 0);
  EXPECT_THAT(h.LinesSinceMark(),
              ElementsAre("Error: (2024-01-05 10:00:00 AM) Stockade_Link count could not execute "
                          "because Stockade not installed in library LIB2"));
}

}  // namespace
}  // namespace stockade
