// A library set up by the program queues its edited documents through the installed triggers, and
// a securing run leaves the queue empty: the document's own writes do not queue it again. Both
// roads of the writers are taken: SQL statements, and the DM profile's trustee list, whose save
// writes PROFILE and fires the trigger as a user's save would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/library_install_commands.h"
#include "install/queue_trigger_texts.h"
#include "run_harness.h"

namespace runtest {
namespace {

using testing::Contains;
using testing::ElementsAre;

struct RoadCase {
  const char* name;
  bool profile_road;
};

class InstalledTriggerRun : public testing::TestWithParam<RoadCase> {};

TEST_P(InstalledTriggerRun, EditsAreQueuedAndTheRunLeavesTheQueueEmpty) {
  const bool profile_road = GetParam().profile_road;
  testsupport::SessionHarness h;
  // With network security on, a document on a document server whose version is nearline (its
  // file is not probed) is written through its profile; with it off, by SQL.
  auto& lib = h.fx.AddLibrary("LIB1", {.NetworkSecurity = profile_road ? "Y" : "N"});
  lib.Group(1, "DOCS_SUPERVISORS", 255)
      .Person(1001, "ADMIN", 1)
      .Member(1001, 1)
      .Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .FilePart(601, 4001);
  for (int doc : {101, 102, 103, 104, 105}) {
    testsupport::ProfileSpec profile{
        .SystemId = 5000 + doc,
        .DocNumber = doc,
        .Author = 1001,
        .Typist = 1001,
        .Matter = 4001,
        .FilePart = doc == 103 || doc == 104 ? std::optional<std::int32_t>(601) : std::nullopt,
        .DocServerOs = 1};
    if (doc == 102) {
      // Edit dates NULL: every write of its row passes the trigger's date test.
      profile.LastEditDate = std::nullopt;
      profile.LastPrfEditDate = std::nullopt;
    }
    NearlineProfile(lib, profile);
  }
  Workstation<stockade::SecuringEngine> w(h);
  stockade::LibraryInstallCommands(w.S()).MNStockadeSetup_Click();
  ASSERT_EQ(h.ui.Messages.back().Prompt.rfind("Stockade Setup complete for LIB1", 0), 0u);
  lib.Wall(4001, "MATTER", {{1, 255}});

  const auto queue = [&] {
    return h.Query("LIB1", "SELECT SID FROM DOCSADM.NEEDS_SECURING ORDER BY SID");
  };
  ASSERT_TRUE(lib.Sql("UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = '2024-01-05 09:30:00.000' "
                      "WHERE DOCNUMBER IN (101, 105)")
                  .Ok());
  ASSERT_TRUE(lib.Sql("UPDATE DOCSADM.PROFILE SET DOCNAME = 'Renamed' WHERE DOCNUMBER = 102").Ok());
  // A file part two profiles refer to can be saved, and queues both.
  ASSERT_TRUE(lib.Sql("UPDATE DOCSADM.PD_FILE_PART SET MATTER = 4001 WHERE SYSTEM_ID = 601").Ok());
  ASSERT_THAT(queue(), ElementsAre("101", "102", "103", "104", "105"));

  // Document 105 is edited by a user while it is being secured: its fresh row stays.
  h.ui.OnYield = [&] {
    if (h.ui.StatusText() == "Checking retry count for item #105") {
      lib.Sql(
          "UPDATE DOCSADM.PROFILE SET LAST_PRF_EDIT_DATE = '2024-01-05 09:45:00.000' WHERE "
          "DOCNUMBER = 105");
    }
  };
  w.Tick("LIB1");
  w.Go();

  EXPECT_THAT(queue(), ElementsAre("105"));
  const std::string log = h.ReadLog();
  for (int doc : {101, 102, 103, 104}) {
    SCOPED_TRACE(doc);
    const std::string sid = std::to_string(5000 + doc);
    EXPECT_EQ(log.find("Commencing edit of trustees for Item #" + std::to_string(doc)) !=
                  std::string::npos,
              profile_road);
    EXPECT_THAT(h.Query("LIB1",
                        "SELECT PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE "
                        "THING = " +
                            sid),
                Contains("1|255"));
    EXPECT_THAT(
        h.Query("LIB1", "SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE SYSTEM_ID = " + sid),
        ElementsAre("1"));
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, InstalledTriggerRun,
                         testing::Values(RoadCase{"sql", false}, RoadCase{"profile", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace runtest

namespace runtest {
namespace {

// Document 101 of a set-up library, its edit dates NULL: every write of its profile row queues
// it again through the installed trigger, the securing's own writes included.
testsupport::LibraryFixture& NullDatedDocument(testsupport::DmFixture& fx) {
  testsupport::LibraryFixture& lib = SecuredLibrary(fx, "LIB1");
  UndatedDocument101(lib);
  EXPECT_TRUE(lib.SqlAsSystem(stockade::ProfileTriggerText("")).Ok());
  EXPECT_TRUE(lib.Sql("UPDATE DOCSADM.PROFILE SET DOCNAME = 'Renamed' WHERE DOCNUMBER = 101").Ok());
  return lib;
}

// Runs the workstation three times and gives the queue rows after each run; fails the test when
// a yield finds the document with two waiting rows.
template <typename Engine>
std::vector<std::vector<std::string>> QueueAfterThreeRuns(testsupport::SessionHarness& h,
                                                          testsupport::LibraryFixture& lib,
                                                          Workstation<Engine>& w) {
  w.Tick("LIB1");
  w.S().Options.Retry_Count = "5";
  h.ui.OnYield = [&] {
    EXPECT_THAT(lib.Query("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID = 101 AND "
                          "STATUS = 0"),
                ElementsAre(testing::AnyOf("0", "1")));
  };
  std::vector<std::vector<std::string>> after;
  for (int run = 0; run < 3; ++run) {
    w.Go();
    after.push_back(
        lib.Query("SELECT SID, STATUS, LOCKED_BY, RETRY_COUNT FROM DOCSADM.NEEDS_SECURING"));
  }
  return after;
}

const std::vector<std::vector<std::string>> kRetriesRising = {
    {"101|0||1"}, {"101|0||2"}, {"101|0||3"}};

// The securing writes the profile row and then fails: the failure is counted on the row it
// holds, and the release hands the count to the row its own write queued.
TEST(NullDatedDocument, FailingAfterItsOwnWriteCountsEveryRetryOnOneRow) {
  testsupport::SessionHarness h;
  testsupport::LibraryFixture& lib = NullDatedDocument(h.fx);
  Workstation<> w(h);
  h.sim->GetFaults().ExecuteServerInterface = true;
  h.sim->GetFaults().ExecuteFailsContaining = "INSERT INTO DOCSADM.SECURITY";
  bool written = false;
  w.engine->During = [&](std::int32_t doc) {
    const std::string document = " WHERE DOCNUMBER = " + std::to_string(doc);
    w.S().Sql.Execute("UPDATE [OWNER].PROFILE SET DEFAULT_RIGHTS = 1" + document);
    written = w.S()
                  .Sql
                  .Run(
                      "INSERT INTO [OWNER].SECURITY (THING, PERSONORGROUP, ACCESSRIGHTS) SELECT "
                      "SYSTEM_ID, 20, 255 FROM [OWNER].PROFILE" +
                      document)
                  .ErrorCode() == 0;
  };
  w.engine->Answer = [&](std::int32_t) { return written; };

  EXPECT_EQ(QueueAfterThreeRuns(h, lib, w), kRetriesRising);
  EXPECT_EQ(w.engine->Docs(), (std::vector<std::int32_t>{101, 101, 101}));
}

// The same with the engine itself, its trustee write failing on the server.
TEST(NullDatedDocument, TheEnginesFailureCountsEveryRetryOnOneRow) {
  testsupport::SessionHarness h;
  testsupport::LibraryFixture& lib = NullDatedDocument(h.fx);
  Workstation<stockade::SecuringEngine> w(h);
  h.sim->GetFaults().ExecuteServerInterface = true;
  h.sim->GetFaults().ExecuteFailsContaining = "INSERT INTO DOCSADM.SECURITY";

  EXPECT_EQ(QueueAfterThreeRuns(h, lib, w), kRetriesRising);
  EXPECT_EQ(w.S().ListResults.At(0).Results, "Error");
}

}  // namespace
}  // namespace runtest
