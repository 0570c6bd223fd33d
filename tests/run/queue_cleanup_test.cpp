// The queue clean-up, interactive (menu) and unattended (securing run).

#include "run/queue_cleanup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_harness.h"
#include "session/text_util.h"
#include "support/process_switches.h"

namespace runtest {
namespace {

using stockade::QueueCleanup;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(CleanupStatementTest, StepsAsSent) {
  EXPECT_EQ(QueueCleanup::StepStatement(4, "TOP(2500) ", "3", "WS1", "MATTER"),
            "DELETE TOP(2500) FROM [OWNER].NEEDS_SECURING WHERE SID NOT IN (SELECT DOCNUMBER FROM "
            "[OWNER].PROFILE) AND TABLE_NAME = '[OWNER].PROFILE'");
  // An empty slice text gives a delete without a row limit, and the statement closes up without a
  // double space.
  EXPECT_EQ(QueueCleanup::StepStatement(4, "", "3", "WS1", "MATTER"),
            "DELETE FROM [OWNER].NEEDS_SECURING WHERE SID NOT IN (SELECT DOCNUMBER FROM "
            "[OWNER].PROFILE) AND TABLE_NAME = '[OWNER].PROFILE'");
  // The quote in the workstation's name is doubled, so the name stays one literal. The comparison
  // is "more than": a row at exactly the limit stays, as does one locked by another workstation.
  EXPECT_EQ(stockade::PlainStatementText(
                QueueCleanup::StepStatement(1, "TOP(2000) ", "999", "O'NEIL", "")),
            "DELETE TOP(2000) FROM [OWNER].NEEDS_SECURING WHERE RETRY_COUNT > 999 AND (LOCKED_BY "
            "= 'O''NEIL' OR LOCKED_BY = '' OR LOCKED_BY IS NULL) AND TABLE_NAME = "
            "'[OWNER].PROFILE'");
}

class QueueCleanupTest : public testing::Test {
 protected:
  // Built only when a test asks for it, so that the test can set up its libraries before the
  // workstation starts.
  Workstation<>& Start() {
    ws = std::make_unique<Workstation<>>(h);
    return *ws;
  }
  // The step status texts shown, without the pass counter's text before the number.
  std::vector<std::string> Steps() const {
    // " step " is six characters long, so a text ending in " step 4 (2)" yields "4 (2)": step 4,
    // second pass.
    std::vector<std::string> out;
    for (const std::string& text : h.ui.StatusHistory) {
      const std::size_t at = text.find(" step ");
      if (at != std::string::npos) out.push_back(text.substr(at + 6));
    }
    return out;
  }
  // Each row comes back as its columns joined by "|", as in "102|1|WS2|0|DOCSADM.PROFILE". Where a
  // SID has two rows, the PD_FILE_PART row sorts before the PROFILE row.
  std::vector<std::string> Rows(const std::string& library = "LIB1") {
    return h.Query(library,
                   "SELECT SID, STATUS, LOCKED_BY, RETRY_COUNT, TABLE_NAME FROM "
                   "DOCSADM.NEEDS_SECURING ORDER BY SID, TABLE_NAME");
  }

  testsupport::SessionHarness h;
  // Declared after h, so it is destroyed first, while the harness it was built on still exists.
  std::unique_ptr<Workstation<>> ws;
};

TEST_F(QueueCleanupTest, ResetsLocksAndRemovesWhatNoRunShouldWork) {
  testsupport::LibraryFixture& lib = SecuredLibrary(h.fx, "LIB1", 5);
  lib.FilePart(601, 4001)
      .Profile({.SystemId = 5110, .DocNumber = 110, .FilePart = 601})
      .QueueRow({.Sid = 110, .Status = 1, .LockedBy = "WS1", .Table = "PD_FILE_PART"})
      .QueueRow({.Sid = 102, .Status = 1, .LockedBy = "WS2"})
      .QueueRow({.Sid = 103, .Status = 1, .LockedBy = ""})
      .QueueRow({.Sid = 104, .RetryCount = 4})
      .QueueRow({.Sid = 105, .Status = 1, .LockedBy = "WS2", .RetryCount = 4})
      .QueueRow({.Sid = 999})
      .QueueRow({.Sid = 104, .RetryCount = 3, .Table = "PD_FILE_PART"});
  Workstation<>& w = Start();
  // With a limit of 3, row 104 with 4 retries goes in step 1. Its file-part row has 3 and is not a
  // PROFILE row, so it is left for step 11.
  w.S().Options.Retry_Count = "3";
  w.S().Options.LogMethod = true;
  h.ui.SetStatusText("Waiting for user input");
  // A change of Verbose Logging during the clean-up does not outlast it.
  h.ui.OnYield = [&] { w.S().Options.LogMethod = false; };

  w.driver->Cleanup("");

  // 104 exceeded its retries; 999 has no profile. 105 exceeded too but another workstation holds
  // it. This workstation's file-part row is freed; 104 has no file part (step 11).
  EXPECT_THAT(Rows(), ElementsAre("102|1|WS2|0|DOCSADM.PROFILE", "103|0||0|DOCSADM.PROFILE",
                                  "105|1|WS2|4|DOCSADM.PROFILE", "110|0||0|DOCSADM.PD_FILE_PART"));
  // A step that removed rows is sent again until a pass removes none. Steps 1, 4 and 11 each
  // remove one row and therefore show a second pass; step 5 finds nothing and shows one.
  EXPECT_THAT(Steps(),
              ElementsAre("1 (1)", "1 (2)", "4 (1)", "4 (2)", "5 (1)", "11 (1)", "11 (2)"));
  ASSERT_EQ(h.ui.Messages.size(), 1u);
  EXPECT_EQ(h.ui.Messages[0].Prompt, "3 row(s) removed from NEEDS_UPDATING");
  EXPECT_TRUE(w.S().Options.LogMethod);
  EXPECT_EQ(h.ui.StatusText(), "Waiting for user input");
}

// Each limit is replaced by 999 and compared with "more than", so 999 retries stay and 1000 go.
// Taken literally, a limit of 0 would remove row 101 as well.
TEST_F(QueueCleanupTest, RetryLimitZeroEmptyOrNegativeMeans999) {
  for (const char* limit : {"0", "", "-2"}) {
    testsupport::SessionHarness harness;
    SecuredLibrary(harness.fx, "LIB1", 2)
        .QueueRow({.Sid = 101, .RetryCount = 999})
        .QueueRow({.Sid = 102, .RetryCount = 1000});
    Workstation<> w(harness);
    w.S().Options.Retry_Count = limit;
    w.driver->Cleanup("");
    EXPECT_THAT(harness.Query("LIB1", "SELECT SID FROM DOCSADM.NEEDS_SECURING"), ElementsAre("101"))
        << limit;
  }
}

// The documents step 1 removes are given up: nobody secures them until they are queued anew. The
// log says how many, with Verbose Logging off as well.
TEST_F(QueueCleanupTest, StepOneLogsHowManyDocumentsItGaveUp) {
  struct Case {
    const char* limit;
    // The position in the list gives the document: {4, 5, 3} under a limit of 3 removes 101 and
    // 102 and keeps 103, hence "2 document(s)" in the line.
    std::vector<int> retries;  // of documents 101, 102, ...
    const char* line;          // none when nothing was removed
  };
  const Case cases[] = {
      {"3",
       {4, 5, 3},
       "2 document(s) retried more than 3 times removed from NEEDS_SECURING in library LIB1: they "
       "are not tried again until they are queued anew"},
      {"0",
       {999, 1000},
       "1 document(s) retried more than 999 times removed from NEEDS_SECURING in library LIB1: "
       "they are not tried again until they are queued anew"},
      {"3", {3}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    testsupport::SessionHarness harness;
    testsupport::LibraryFixture& lib =
        SecuredLibrary(harness.fx, "LIB1", static_cast<int>(c.retries.size()));
    for (std::size_t i = 0; i < c.retries.size(); ++i) {
      lib.QueueRow({.Sid = 101 + static_cast<int>(i), .RetryCount = c.retries[i]});
    }
    Workstation<> w(harness);
    w.S().Options.Retry_Count = c.limit;
    w.S().Options.LogMethod = false;
    w.driver->Cleanup("LIB1");
    const std::vector<std::string> log = harness.LogLines();
    // Looks for the line by its kind and a fixed part of its text, so that a wrong count or limit
    // fails in the comparison below with the line printed, and does not look like a missing line.
    const auto said = std::find_if(log.begin(), log.end(), [](const std::string& line) {
      return line.starts_with("Warning: ") && line.find("document(s) retried") != std::string::npos;
    });
    if (c.line == nullptr) {
      EXPECT_EQ(said, log.end());
    } else {
      // Stops the test before the iterator is used, since the end of the log cannot be
      // dereferenced.
      ASSERT_NE(said, log.end());
      EXPECT_TRUE(said->ends_with(c.line)) << *said;
    }
  }
}

TEST_F(QueueCleanupTest, AQueueEmptiedByStepOneEndsThere) {
  SecuredLibrary(h.fx, "LIB1", 1).QueueRow({.Sid = 101, .RetryCount = 9});
  Workstation<>& w = Start();
  w.S().Options.Retry_Count = "2";
  // This option would add steps 2 and 3. Their absence below, like that of steps 4, 5 and 11,
  // shows that the clean-up ended once step 1 had emptied the queue.
  w.S().Options.RecordsOption = 2;
  w.driver->Cleanup("");
  EXPECT_THAT(Steps(), ElementsAre("1 (1)", "1 (2)"));
  EXPECT_EQ(h.ui.Messages.back().Prompt, "1 row(s) removed from NEEDS_UPDATING");
}

TEST_F(QueueCleanupTest, RecordsAndFolderOptionsChooseTheirSteps) {
  struct Case {
    int records;
    int folders;
    // Steps 1, 4, 5 and 11 run in each case. Records option 1 adds step 3 and option 2 adds steps
    // 2 and 3; folder option 1 adds step 10 and option 2 adds step 9.
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {0, 0, {"1", "4", "5", "11"}},           {1, 0, {"1", "3", "4", "5", "11"}},
      {2, 0, {"1", "2", "3", "4", "5", "11"}}, {0, 1, {"1", "4", "5", "10", "11"}},
      {0, 2, {"1", "4", "5", "9", "11"}},
  };
  for (const Case& c : cases) {
    testsupport::SessionHarness harness;
    SecuredLibrary(harness.fx, "LIB1", 1).Queue(101);
    Workstation<> w(harness);
    w.S().Options.RecordsOption = c.records;
    w.S().Options.FolderOption = c.folders;
    w.driver->Cleanup("");
    std::vector<std::string> steps;
    for (const std::string& text : harness.ui.StatusHistory) {
      const std::size_t at = text.find(" step ");
      // Only a step's first pass is taken, so a step that repeats is still listed once.
      if (at != std::string::npos && text.ends_with("(1)")) {
        // Cuts off the six characters of " step " in front and the four of " (1)" behind, so "
        // step 11 (1)" leaves "11".
        steps.push_back(text.substr(at + 6, text.size() - at - 6 - 4));
      }
    }
    EXPECT_EQ(steps, c.steps) << c.records << "/" << c.folders;
  }
}

TEST_F(QueueCleanupTest, LargeQueuesGoInSlicesOfTenBatches) {
  testsupport::LibraryFixture& lib = SecuredLibrary(h.fx, "LIB1", 1);
  // Adds 4500 rows, SIDs 100000 to 104499, none with a profile, so all of them fall to step 4.
  // Document 101 has a profile and is the one row that stays.
  lib.Queue(101).Exec(
      "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 4499) INSERT "
      "INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT) SELECT "
      "'DOCSADM.PROFILE', 100000 + x, 0, '', 0 FROM n");
  Workstation<>& w = Start();
  w.S().Options.BatchSize = "50";

  w.driver->Cleanup("");

  // Four passes mean a slice larger than ten batches of 50. At 500 rows the 4500 would take nine
  // passes and an empty tenth; a slice of 2000 takes 2000, 2000 and 500 and ends with an empty
  // pass.
  EXPECT_THAT(Steps(), ElementsAre("1 (1)", "4 (1)", "4 (2)", "4 (3)", "4 (4)", "5 (1)", "11 (1)"));
  EXPECT_EQ(h.ui.Messages.back().Prompt, "4500 row(s) removed from NEEDS_UPDATING");
  EXPECT_THAT(Rows(), ElementsAre("101|0||0|DOCSADM.PROFILE"));
}

TEST_F(QueueCleanupTest, ARejectedDeleteEndsItsStep) {
  SecuredLibrary(h.fx, "LIB1", 1).Queue(101);
  Workstation<>& w = Start();
  h.factory->RejectWhen = [](const std::string& statement) -> std::optional<std::int32_t> {
    // Only the delete of step 4 is refused. The step must neither be sent again, which would never
    // come to an end here, nor keep steps 5 and 11 from running.
    if (statement.find("SID NOT IN (SELECT DOCNUMBER") != std::string::npos) return 5;
    return std::nullopt;
  };
  w.driver->Cleanup("");
  EXPECT_THAT(Steps(), ElementsAre("1 (1)", "4 (1)", "5 (1)", "11 (1)"));
}

TEST_F(QueueCleanupTest, FilePartRowsStayOnlyWhereTheirMatterOrClientIsWalled) {
  testsupport::LibraryFixture& lib = SecuredLibrary(h.fx, "LIB1");
  lib.Client(3002, "00456")
      .Matter(4002, "00456-01", 3002)
      .Matter(4003, "00789-01", 3002)
      .Client(3003, "00999")
      .Matter(4004, "00999-01", 3003)
      .Wall(3002, "CLIENT", {{20, 255}})
      .FilePart(601, 4001)  // walled matter
      .FilePart(602, 4003)  // its client is walled
      .FilePart(603, 4004)  // nothing walled
      .Profile({.SystemId = 5201, .DocNumber = 201, .FilePart = 601})
      .Profile({.SystemId = 5202, .DocNumber = 202, .FilePart = 602})
      .Profile({.SystemId = 5203, .DocNumber = 203, .FilePart = 603})
      .Profile({.SystemId = 5204, .DocNumber = 204})
      .Queue(201);
  // Document 204 has a profile but no file part, so its row goes together with that of 203, whose
  // matter and client have no wall. The PROFILE row of 201 is needed too: a queue of nothing but
  // file-part rows counts as nothing to clean up.
  for (int sid : {201, 202, 203, 204}) lib.QueueRow({.Sid = sid, .Table = "PD_FILE_PART"});
  Workstation<>& w = Start();

  w.driver->Cleanup("");

  EXPECT_THAT(Rows(), ElementsAre("201|0||0|DOCSADM.PD_FILE_PART", "201|0||0|DOCSADM.PROFILE",
                                  "202|0||0|DOCSADM.PD_FILE_PART"));
}

TEST_F(QueueCleanupTest, WithoutAFilePartMatterColumnStepElevenNeverRuns) {
  SecuredLibrary(h.fx, "LIB1", 1).Queue(101).QueueRow({.Sid = 102, .Table = "PD_FILE_PART"});
  Workstation<>& w = Start();
  w.S().Library.FilePartMatterColumn = "";
  w.driver->Cleanup("");
  EXPECT_THAT(Steps(), ElementsAre("1 (1)", "4 (1)", "5 (1)"));
  // The file-part row of 102 stays although 102 has no profile, because step 4 looks at PROFILE
  // rows only and step 11 is left out without the column.
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(QueueCleanupTest, TheIndexFollowsTheWallTablesOnSqlServerOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> extra_wall_tables;  // besides MATTER
    // The case names give the meaning: 1 is SQL Server, 2 Oracle and 6 Sybase. Only this number
    // changes; the simulated database behind it is the same.
    std::int32_t engine;
    // CLIENT must be walled beside MATTER, and PEOPLE may join them. As soon as GROUPS has a wall,
    // or MATTER stands alone, no index is created.
    bool index;
  };
  const Case cases[] = {
      {"matter_only", {}, 1, false},
      {"client_and_matter", {"CLIENT"}, 1, true},
      {"client_matter_people", {"CLIENT", "PEOPLE"}, 1, true},
      {"client_matter_groups", {"CLIENT", "GROUPS"}, 1, false},
      {"four_tables", {"CLIENT", "PEOPLE", "GROUPS"}, 1, false},
      {"client_and_matter_on_sybase", {"CLIENT"}, 6, false},
      {"client_and_matter_on_oracle", {"CLIENT"}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::SessionHarness harness;
    testsupport::LibraryFixture& lib = SecuredLibrary(harness.fx, "LIB1", 1);
    for (const std::string& table : c.extra_wall_tables) lib.Wall(3001, table, {{20, 255}});
    lib.Queue(101);
    Workstation<> w(harness);
    w.S().Library.DatabaseEngine = c.engine;
    w.driver->Cleanup("");
    // Looks at the statements sent, so the result does not depend on what the simulated database
    // makes of the index.
    const bool sent = std::any_of(
        harness.factory->Executed.begin(), harness.factory->Executed.end(),
        [](const std::string& s) { return s.find("CREATE INDEX") != std::string::npos; });
    EXPECT_EQ(sent, c.index);
  }
}

TEST_F(QueueCleanupTest, NothingToCleanupInBothForms) {
  SecuredLibrary(h.fx, "LIB1", 1)
      .QueueRow({.Sid = 101, .Status = 1, .LockedBy = "WS1", .Table = "PD_FILE_PART"});
  Workstation<>& w = Start();
  w.driver->Cleanup("LIB1");
  // The first call, without switches, tells the user in a box. The second runs with these switches
  // and must add none, which is why exactly one message is expected.
  w.S().Process.Switches = testsupport::Switches("/G /X");
  w.driver->Cleanup("LIB1");
  ASSERT_EQ(h.ui.Messages.size(), 1u);
  EXPECT_EQ(h.ui.Messages[0].Prompt, "Nothing to cleanup in library LIB1");
  // Neither the lock reset nor step 11 ran.
  EXPECT_THAT(Rows(), ElementsAre("101|1|WS1|0|DOCSADM.PD_FILE_PART"));
}

TEST_F(QueueCleanupTest, TheUnattendedFormShowsNoResultBox) {
  SecuredLibrary(h.fx, "LIB1", 1).Queue(101).Queue(999);
  Workstation<>& w = Start();
  // Naming the library selects the unattended form, while the empty name used in other tests ends
  // with a result box. The count of the one row removed, 999, appears only as a status text here.
  w.driver->Cleanup("LIB1");
  EXPECT_TRUE(h.ui.Messages.empty());
  EXPECT_TRUE(Contains(h.ui.StatusHistory, "1 row(s) removed from NEEDS_UPDATING"));
}

}  // namespace
}  // namespace runtest
