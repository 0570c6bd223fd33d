// Upgrading a library that an older version set up: its missing columns, its virtual groups.

#include "install/library_upgrade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/securing_engine.h"
#include "install/queue_trigger_texts.h"
#include "run/queue_driver.h"
#include "session/session_harness.h"
#include "writers/security_writers.h"

namespace stockade {
namespace {

using platform::ui::kAnswerYes;
using platform::ui::kMbInformation;
using platform::ui::MousePointer;
using testing::AllOf;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

const char* const kRegistered =
    "SELECT TBNAME || '.' || COLNAME || '|' || PROMPT || '|' || CMSTYPE || '|' || COL_LENGTH || "
    "'|' || FTBNAME || '|' || CMSKEY FROM DOCSADM.DOCSCOLUMN WHERE SYSTEM_ID > 100100 ORDER BY "
    "SYSTEM_ID";
const char* const kQueue =
    "SELECT SID || '|' || STATUS || '|' || LOCKED_BY || '|' || RETRY_COUNT FROM "
    "DOCSADM.NEEDS_SECURING ORDER BY SID, STATUS DESC";

// LIB1 as an older version left it: the queue without DOCSSTATUS and LAST_UPDATE, the walls
// without LINK_THING, LINK_TABLE_NAME and DESCRIPTION; two virtual groups that are trustees of
// documents 101 and 102; document 103 with a trustee row of rights 0.
class UpgradeTest : public testing::Test {
 protected:
  // With second_library, LIB2 (plain, ENHANCED_ACL 'N') is in the session as well.
  Session& Start(const std::string& enhanced_acl = "N",
                 std::int32_t engine = dmsim::kEngineSqlServer, bool second_library = false) {
    h = std::make_unique<testsupport::SessionHarness>();
    dmsim::LibraryConfig config;
    config.Name = "LIB1";
    config.EngineCode = engine;
    auto& lib = h->fx.AddLibrary(config, {.EnhancedAcl = enhanced_acl});
    lib.Group(20, "ADMINS", 255)
        .Group(60, "\u00A7VG1")
        .Group(61, "\u00A7VG2")
        .Person(1001, "ADMIN", 20)
        .Person(1002, "JOE", 20)
        .Member(1001, 20)
        .Member(1002, 60)
        .Member(1001, 61)
        .Profile({.SystemId = 5001, .DocNumber = 101})
        .Profile({.SystemId = 5002, .DocNumber = 102})
        .Profile({.SystemId = 5003, .DocNumber = 103})
        .Profile({.SystemId = 5004, .DocNumber = 104})
        .Security(5001, 60, 255)
        .Security(5002, 61, 45)
        .Security(5002, 20, 0)
        .Security(5003, 20, 0)
        .Security(5004, 1001, 255)
        .InstallSystemTablesForTests(
            {.QueueLastUpdate = false, .QueueDocStatus = false, .LinkColumns = false})
        .Exec("ALTER TABLE DOCSADM.STOCKADE_LINK DROP COLUMN DESCRIPTION")
        .Exec(
            "DELETE FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'STOCKADE_LINK' AND COLNAME = "
            "'DESCRIPTION'")
        .Wall(4001, "MATTER", {{20, 0}, {-1, 0}, {1002, 255}})
        .QueueRow({.Sid = 101, .Status = 1, .LockedBy = "WS2", .RetryCount = 3});
    if (second_library) {
      h->fx.AddLibrary("LIB2").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20).Member(1001, 20);
    }
    Session& s = h->StartFusion();
    // Registration rows written from here on have keys above this one.
    lib.Exec("UPDATE DOCSADM.SYSTEMKEY SET LASTKEY = 100100");
    h->ui.SetStatusText("Waiting for user input");
    return s;
  }

  std::vector<std::string> Query(const std::string& sql) { return h->Query("LIB1", sql); }

  std::unique_ptr<testsupport::SessionHarness> h;
};

TEST_F(UpgradeTest, AddsColumnsAndReplacesVirtualGroupsAlongBothBranches) {
  struct Case {
    const char* Name;
    std::string EnhancedAcl;
    std::string Report;
    std::vector<std::string> Queue, Security, Walls;
  };
  const std::string run_now = "Run Stockade now to re-secure the modified document(s).";
  const Case cases[] = {
      // The virtual groups' rows go: handed to DOCS_USERS they would open their documents.
      {"without_enhanced_acl",
       "N",
       "Stockade upgraded in library LIB1 with 2 document(s) added to the queue, 2 document "
       "trustee(s) changed, 2 PeopleGroup membership(s) removed, 2 Group(s) removed, and 0 "
       "Stockade_Link row(s) modified.",
       // The row WS2 holds stays: it is being secured there. The new row waits beside it.
       {"101|1|WS2|3", "101|0||0", "102|0||0"},
       {"5002|20|0", "5003|20|0", "5004|1001|255"},
       {"-1|0", "20|0", "1002|255"}},
      // Rights 0 are denies to come: their documents are queued and walls deny outright.
      {"enhanced_acl",
       "y",
       "Stockade upgraded in library LIB1 with 3 document(s) added to the queue, 2 document "
       "trustee(s) changed, 2 PeopleGroup membership(s) removed, 2 Group(s) removed, and 1 "
       "Stockade_Link row(s) modified.",
       {"101|1|WS2|3", "101|0||0", "102|0||0", "103|0||0"},
       {"5002|20|0", "5003|20|0", "5004|1001|255"},
       {"-1|0", "20|16711680", "1002|255"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Session& s = Start(c.EnhancedAcl);
    ASSERT_FALSE(s.Library.QueueHasLastUpdate);
    h->Mark();

    LibraryUpgrade(s).MNStockadeUpgrade_Click();

    ASSERT_EQ(h->ui.Messages.size(), 2u);
    EXPECT_THAT(h->ui.Messages[0].Prompt,
                HasSubstr("add the documents assigned to these virtual groups into the "
                          "NEEDS_SECURING table in library LIB1. Are you sure"));
    EXPECT_EQ(h->ui.Messages[1].Prompt, c.Report + run_now);
    EXPECT_EQ(h->ui.Messages[1].Style, kMbInformation);
    EXPECT_THAT(h->LinesSinceMark(), Contains(EndsWith(c.Report)));

    // Each missing column, added and registered under the name as its prompt.
    EXPECT_THAT(Query(kRegistered),
                ElementsAre("NEEDS_SECURING.DOCSTATUS|DOCSTATUS|4|0||N",
                            "NEEDS_SECURING.LAST_UPDATE|LAST_UPDATE|8|0||N",
                            "STOCKADE_LINK.LINK_THING|LINK_THING|4|0||N",
                            "STOCKADE_LINK.LINK_TABLE_NAME|LINK_TABLE_NAME|0|32||N",
                            "STOCKADE_LINK.DESCRIPTION|DESCRIPTION|0|128||N"));
    EXPECT_THAT(Query("SELECT COUNT(*) FROM pragma_table_info('NEEDS_SECURING', 'DOCSADM') WHERE "
                      "name IN ('DOCSTATUS', 'LAST_UPDATE')"),
                ElementsAre("2"));
    EXPECT_THAT(Query("SELECT COUNT(*) FROM pragma_table_info('STOCKADE_LINK', 'DOCSADM') WHERE "
                      "name IN ('LINK_THING', 'LINK_TABLE_NAME', 'DESCRIPTION')"),
                ElementsAre("3"));

    EXPECT_EQ(Query(kQueue), c.Queue);
    EXPECT_EQ(Query("SELECT THING || '|' || PERSONORGROUP || '|' || ACCESSRIGHTS FROM "
                    "DOCSADM.SECURITY WHERE THING > 0 ORDER BY THING, PERSONORGROUP"),
              c.Security);
    EXPECT_EQ(Query("SELECT PERSONORGROUP || '|' || ACCESSRIGHTS FROM DOCSADM.STOCKADE_LINK "
                    "ORDER BY PERSONORGROUP"),
              c.Walls);
    EXPECT_THAT(Query("SELECT GROUP_ID FROM DOCSADM.GROUPS WHERE GROUP_ID LIKE '\u00A7%'"),
                IsEmpty());
    EXPECT_THAT(Query("SELECT GROUPS_SYSTEM_ID FROM DOCSADM.PEOPLEGROUPS ORDER BY 1"),
                ElementsAre("20"));

    EXPECT_EQ(s.Library.EnhancedACL, c.EnhancedAcl == "y" ? "Y" : "N");
    EXPECT_TRUE(s.Library.QueueHasLastUpdate);
    EXPECT_TRUE(s.Library.LinkColumnsPresent);
    EXPECT_EQ(h->ui.StatusText(), "Waiting for user input");
    EXPECT_EQ(h->ui.GetMousePointer(), MousePointer::Default);
  }
}

// Without enhanced ACLs the documents of the virtual groups stay closed until the next run
// secures them from their walls, whether the walls replace or add to their rows: nobody gets
// rights through DOCS_USERS on the way.
TEST(UpgradeThenSecureTest, VirtualGroupDocumentsEndSecuredFromTheirWalls) {
  struct Case {
    const char* Name;
    bool Append;
    std::vector<std::string> Security;  // "THING|PERSONORGROUP|ACCESSRIGHTS" after the run
  };
  const Case cases[] = {
      // AL, author and typist, gets full rights by default.
      {"replace",
       false,
       {"5001|1002|63", "5001|1003|16711680", "5001|1005|255", "5002|1002|63", "5002|1003|16711680",
        "5002|1005|255"}},
      // 5001 lost its only trustee and is secured as a document that has none; ERIN's full
      // control of 5002 stays beside the walls' rows.
      {"append",
       true,
       {"5001|1002|63", "5001|1003|16711680", "5001|1005|255", "5002|1002|63", "5002|1003|16711680",
        "5002|1004|255"}},
  };
  const char* const kRows =
      "SELECT THING || '|' || PERSONORGROUP || '|' || ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE "
      "THING > 0 ORDER BY THING, PERSONORGROUP";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::SessionHarness h;
    testsupport::LibraryFixture& lib = h.fx.AddLibrary("LIB1", {.EnhancedAcl = "N"});
    lib.Group(20, "ADMINS", 255)
        .Group(60, "\u00A7VG1")
        .Group(61, "\u00A7VG2")
        .Person(1001, "ADMIN", 20)
        .Person(1002, "JOE", 20)
        .Person(1003, "ANN", 20)
        .Person(1004, "ERIN", 20)
        .Person(1005, "AL", 20)
        .Member(1001, 20)
        .Member(1003, 60)
        .Client(3001, "00123")
        .Matter(4001, "00123-01", 3001)
        .InstallSystemTablesForTests()
        .Wall(4001, "MATTER", {{-1, c.Append ? 1 : -1}, {1002, 63}, {1003, 16711680}});
    for (const std::int32_t doc : {101, 102}) {
      lib.Profile({.SystemId = 4900 + doc,
                   .DocNumber = doc,
                   .Author = 1005,
                   .Typist = 1005,
                   .Matter = 4001,
                   .DefaultRights = 1});
    }
    lib.Security(5001, 60, 255).Security(5002, 61, 45).Security(5002, 1004, 255);
    Session& s = h.StartFusion();

    LibraryUpgrade(s).MNStockadeUpgrade_Click();

    EXPECT_EQ(h.Query("LIB1", kRows), std::vector<std::string>{"5002|1004|255"});
    EXPECT_EQ(h.Query("LIB1", "SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE ORDER BY DOCNUMBER"),
              (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(h.Query("LIB1", "SELECT SID FROM DOCSADM.NEEDS_SECURING ORDER BY SID"),
              (std::vector<std::string>{"101", "102"}));

    SecurityWriters writers(s);
    SecuringEngine engine(s, writers);
    QueueDriver driver(s, engine);
    s.LibBox.Add("LIB1", true);
    driver.Button_Go_Click();

    EXPECT_THAT(h.Query("LIB1", "SELECT SID FROM DOCSADM.NEEDS_SECURING"), IsEmpty());
    EXPECT_EQ(h.Query("LIB1", kRows), c.Security);
    EXPECT_EQ(h.Query("LIB1", "SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE ORDER BY DOCNUMBER"),
              (std::vector<std::string>{"1", "1"}));
  }
}

// No key for a registration: nothing is added without its row, the upgrade ends without a box,
// and the next upgrade finishes the job, registering a column that was left without its row.
TEST_F(UpgradeTest, KeyZeroStopsAndTheNextUpgradeMendsIt) {
  Session& s = Start();
  h->fx.Library("LIB1").Exec(
      "DELETE FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'NEEDS_SECURING' AND COLNAME = 'LOCK_TIME'");
  // DOCSTATUS takes the first key, the unregistered LOCK_TIME asks for the second.
  h->sim->GetFaults().NextKeyZeroAtCall = 2;
  h->Mark();

  LibraryUpgrade(s).MNStockadeUpgrade_Click();

  ASSERT_EQ(h->ui.Messages.size(), 1u) << "only the question";
  EXPECT_THAT(Query(kRegistered), ElementsAre("NEEDS_SECURING.DOCSTATUS|DOCSTATUS|4|0||N"));
  EXPECT_THAT(Query("SELECT COUNT(*) FROM pragma_table_info('NEEDS_SECURING', 'DOCSADM') WHERE "
                    "name = 'LAST_UPDATE'"),
              ElementsAre("0"));
  const auto lines = h->LinesSinceMark();
  EXPECT_THAT(lines,
              Contains(AllOf(StartsWith("Error:"),
                             HasSubstr("Unable to determine a System_ID for this process."))));
  EXPECT_THAT(lines, Contains("(Note: If you are using Windows XP, this is a known DM vendor "
                              "issue described in SD017875)"));
  EXPECT_THAT(Query("SELECT COUNT(*) FROM DOCSADM.GROUPS WHERE GROUP_ID LIKE '\u00A7%'"),
              ElementsAre("2"))
      << "the groups wait for the next upgrade";
  EXPECT_EQ(h->ui.GetMousePointer(), MousePointer::Default);

  h->ui.Messages.clear();
  LibraryUpgrade(s).MNStockadeUpgrade_Click();

  EXPECT_THAT(Query(kRegistered),
              ElementsAre("NEEDS_SECURING.DOCSTATUS|DOCSTATUS|4|0||N",
                          "NEEDS_SECURING.LOCK_TIME|LOCK_TIME|8|0||N",
                          "NEEDS_SECURING.LAST_UPDATE|LAST_UPDATE|8|0||N",
                          "STOCKADE_LINK.LINK_THING|LINK_THING|4|0||N",
                          "STOCKADE_LINK.LINK_TABLE_NAME|LINK_TABLE_NAME|0|32||N",
                          "STOCKADE_LINK.DESCRIPTION|DESCRIPTION|0|128||N"));
  ASSERT_EQ(h->ui.Messages.size(), 2u);
  EXPECT_THAT(h->ui.Messages[1].Prompt, StartsWith("Stockade upgraded in library LIB1 with 2 "));

  // A third upgrade finds nothing to do.
  h->ui.Messages.clear();
  LibraryUpgrade(s).MNStockadeUpgrade_Click();
  ASSERT_EQ(h->ui.Messages.size(), 2u);
  EXPECT_EQ(h->ui.Messages[1].Prompt,
            "Stockade upgraded in library LIB1 with 0 document(s) added to the queue, 0 document "
            "trustee(s) changed, 0 PeopleGroup membership(s) removed, 0 Group(s) removed, and 0 "
            "Stockade_Link row(s) modified.");
  EXPECT_EQ(Query(kRegistered).size(), 6u);
}

// In a session of two libraries the command works on the chosen one; the library that was
// current is current again afterwards, with its own facts.
TEST_F(UpgradeTest, WorksOnTheChosenLibraryAndComesBack) {
  struct Case {
    const char* Name;
    std::optional<std::string> Choice;
    std::size_t Messages;
    std::string GroupsLeft;
  };
  const Case cases[] = {{"chosen", "LIB1", 2, "0"},
                        // Nothing is shown and only the closing separator is logged.
                        {"dialog_canceled", std::nullopt, 0, "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Session& s = Start("Y", dmsim::kEngineSqlServer, true);
    ASSERT_TRUE(s.ConnectLibrary("LIB2"));
    h->ui.SetStatusText("Waiting for user input");
    h->ui.LibraryChoices = {c.Choice};
    h->Mark();

    LibraryUpgrade(s).MNStockadeUpgrade_Click();

    EXPECT_EQ(h->ui.Messages.size(), c.Messages);
    EXPECT_THAT(Query("SELECT COUNT(*) FROM DOCSADM.GROUPS WHERE GROUP_ID LIKE '\u00A7%'"),
                ElementsAre(c.GroupsLeft));
    EXPECT_EQ(s.CurrentLibraryName(), "LIB2");
    EXPECT_EQ(s.Library.EnhancedACL, "N");
    EXPECT_EQ(h->ui.StatusText(), "Waiting for user input");
    EXPECT_EQ(h->ui.GetMousePointer(), MousePointer::Default);
    if (!c.Choice) {
      // (A separator right after another one is not written twice.)
      EXPECT_THAT(h->LinesSinceMark(), Each(std::string(70, '-')));
    }
  }
}

// A library whose queue trigger an earlier version installed gets this version's text, logged as
// the re-install command logs it: a DM user's edit then keeps the claim a workstation holds.
TEST_F(UpgradeTest, InstallsTheQueueTriggersAgainLast) {
  Session& s = Start();
  testsupport::LibraryFixture& lib = h->fx.Library("LIB1");
  // The earlier text replaced every queue row of the document, held or not.
  std::string earlier = ProfileTriggerText("");
  const std::string sparing =
      " AND (STATUS IS NULL OR STATUS <> 1 OR LOCKED_BY IS NULL OR "
      "LOCKED_BY = '')";
  ASSERT_NE(earlier.find(sparing), std::string::npos);
  earlier.erase(earlier.find(sparing), sparing.size());
  // That version's set-up had given the queue the columns its trigger writes.
  lib.Exec("ALTER TABLE DOCSADM.NEEDS_SECURING ADD DOCSTATUS INT NULL")
      .Exec("ALTER TABLE DOCSADM.NEEDS_SECURING ADD LAST_UPDATE DATETIME NULL");
  const dmsim::SqlOutcome created = lib.SqlAsSystem(earlier);
  ASSERT_TRUE(created.Ok()) << created.ErrDescription;
  h->Mark();

  LibraryUpgrade(s).MNStockadeUpgrade_Click();

  const std::vector<std::string> lines = h->LinesSinceMark();
  const auto report = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("Stockade upgraded in library LIB1");
  });
  ASSERT_NE(report, lines.end());
  const std::vector<std::string> after(report, lines.end());
  EXPECT_THAT(after, Contains("Preparing to re-install the Stockade triggers in library LIB1"));
  EXPECT_THAT(after, Contains("Stockade triggers re-installed in library LIB1"));
  EXPECT_EQ(h->ui.StatusText(), "Waiting for user input");

  ASSERT_TRUE(lib.Sql("UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = '2024-01-05 09:30:00.000' "
                      "WHERE DOCNUMBER = 101")
                  .Ok());
  EXPECT_THAT(Query(kQueue), ElementsAre("101|1|WS2|3", "101|0||0", "102|0||0"));
}

// A queue set up before its index on SID existed gets it, once.
TEST_F(UpgradeTest, AddsTheQueueIndexAnOlderSetUpLacked) {
  Session& s = Start();
  h->fx.Library("LIB1").Exec("DROP INDEX DOCSADM.NEEDS_SECURING_INDEX_3");
  const char* const indexes =
      "SELECT name FROM DOCSADM.sqlite_master WHERE type = 'index' AND tbl_name = "
      "'NEEDS_SECURING' AND name LIKE 'NEEDS%' ORDER BY name";
  ASSERT_THAT(Query(indexes), ElementsAre("NEEDS_SECURING_INDEX", "NEEDS_SECURING_INDEX_2"));
  h->Mark();

  LibraryUpgrade(s).MNStockadeUpgrade_Click();

  EXPECT_THAT(Query(indexes), ElementsAre("NEEDS_SECURING_INDEX", "NEEDS_SECURING_INDEX_2",
                                          "NEEDS_SECURING_INDEX_3"));
  EXPECT_THAT(h->LinesSinceMark(),
              Contains("Creating index NEEDS_SECURING_INDEX_3 on NEEDS_SECURING"));

  h->factory->Executed.clear();
  LibraryUpgrade(s).MNStockadeUpgrade_Click();
  EXPECT_THAT(h->factory->Executed, Each(Not(StartsWith("CREATE INDEX"))));
}

TEST_F(UpgradeTest, OracleAddsNoColumns) {
  Session& s = Start("N", dmsim::kEngineOracle);
  // The simulated server answers no Oracle catalogue query, so the library cannot show itself
  // set up; the upgrade's own work is what this test is about.
  s.Library.StockadeInstalled = true;
  h->Mark();

  LibraryUpgrade(s).MNStockadeUpgrade_Click();

  EXPECT_THAT(Query(kRegistered), IsEmpty());
  for (const std::string& statement : h->factory->Executed) {
    EXPECT_THAT(statement, Not(StartsWith("ALTER"))) << statement;
  }
  EXPECT_THAT(h->LinesSinceMark(), Not(Contains(HasSubstr("already exists"))));
  ASSERT_EQ(h->ui.Messages.size(), 3u);
  EXPECT_THAT(h->ui.Messages[1].Prompt, HasSubstr("2 Group(s) removed"));
  // The simulated server answers no Oracle catalogue query: the trigger step finds no queue table.
  EXPECT_EQ(h->ui.Messages[2].Prompt,
            "NEEDS_SECURING table does not exist in library LIB1 - cannot continue");
}

TEST_F(UpgradeTest, EndsWithoutWork) {
  struct Case {
    const char* Name;
    bool Busy;
    int Answer;
    std::size_t Messages;
  };
  const Case cases[] = {{"question_declined", false, platform::ui::kAnswerNo, 1},
                        {"run_busy", true, kAnswerYes, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Session& s = Start();
    s.Process.IsBusy = c.Busy;
    h->ui.MessageAnswers = {c.Answer};

    LibraryUpgrade(s).MNStockadeUpgrade_Click();

    EXPECT_EQ(h->ui.Messages.size(), c.Messages);
    EXPECT_THAT(Query(kRegistered), IsEmpty());
    EXPECT_THAT(Query("SELECT COUNT(*) FROM DOCSADM.GROUPS WHERE GROUP_ID LIKE '\u00A7%'"),
                ElementsAre("2"));
  }
}

}  // namespace
}  // namespace stockade
