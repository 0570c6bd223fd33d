// A document whose queue holds more than the row a workstation works: a file-part row beside its
// profile row in one batch, a row a loader adds while another workstation holds the document,
// and, for a document without edit dates, the rows a DM user's move or a loader after a change of
// what its trustees come from queue while it is being secured. The program installs its own queue
// triggers, and the real engine secures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "install/library_install_commands.h"
#include "run/run_statements.h"
#include "run_harness.h"
#include "session/text_util.h"
#include "tools/add_all_documents.h"
#include "tools/add_file_parts.h"

namespace runtest {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

// The real engine, counting the documents it secures, from their walls or by clearance.
class CountingEngine : public stockade::SecuringEngine {
 public:
  using SecuringEngine::SecuringEngine;
  stockade::SecuringOutcome ReAssignRights(const std::string& query, std::int32_t doc,
                                           const stockade::DocumentWrites& document) override {
    ++Secured[doc];
    return SecuringEngine::ReAssignRights(query, doc, document);
  }
  stockade::ClearanceResult SetClearance(std::int32_t doc,
                                         const stockade::DocumentWrites& document) override {
    stockade::ClearanceResult result = SecuringEngine::SetClearance(doc, document);
    if (result.Outcome != stockade::ClearanceOutcome::NotApplicable) ++Secured[doc];
    return result;
  }
  std::map<std::int32_t, int> Secured;
};

using Station = Workstation<CountingEngine>;

// LIB1 with matter 4001 walled for group 20 and matter 4002, of the same client, walled for group
// 21; matter 4003 has no wall.
testsupport::LibraryFixture& TwoWalledMatters(testsupport::DmFixture& fx,
                                              const dmsim::SchemaOptions& schema = {}) {
  return SecuredLibrary(fx, "LIB1", 0, 101, schema)
      .Group(21, "LITIGATION")
      .Person(1002, "JOE", 21)
      .Member(1002, 21)
      .Matter(4002, "00123-02", 3001)
      .Matter(4003, "00123-03", 3001)
      .Wall(4002, "MATTER", {{21, 255}});
}

// The queue triggers as Re-Install Triggers installs them.
void InstallTriggers(testsupport::SessionHarness& h, stockade::Session& s) {
  stockade::LibraryInstallCommands(s).MNStockadeReInstallTriggers_Click();
  ASSERT_EQ(h.fx.Library("LIB1").Db().TriggersOn("PROFILE").size(), 1u);
  ASSERT_EQ(h.fx.Library("LIB1").Db().TriggersOn("PD_FILE_PART").size(), 1u);
}

std::vector<std::string> TrusteesOf(testsupport::LibraryFixture& lib, int system_id) {
  return lib.Query(
      "SELECT PERSONORGROUP || '=' || ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = " +
      std::to_string(system_id) + " ORDER BY PERSONORGROUP");
}

std::vector<std::string> QueueOf(testsupport::LibraryFixture& lib, int doc) {
  return lib.Query("SELECT TABLE_NAME || '|' || STATUS FROM DOCSADM.NEEDS_SECURING WHERE SID = " +
                   std::to_string(doc));
}

// Document 101, open to everyone in matter 4003, has a file part in walled matter 4001 and the
// file-part row that Add All File Parts gives it. A user files it under matter 4001. A batch of
// 100 tops the profile claim up with the plain claim, so both rows are held in one batch; the
// order the two rows were written in decides which one the server returns first.
TEST(BothRowsInOneBatch, TheProfileRowIsWorkedWhicheverComesFirst) {
  struct Case {
    const char* name;
    bool file_part_row_first;
    const char* first;  // the TABLE_NAME the read-back gives first
  };
  for (const Case& c : {Case{"profile_first", true, "DOCSADM.PROFILE"},
                        Case{"file_part_first", false, "DOCSADM.PD_FILE_PART"}}) {
    SCOPED_TRACE(c.name);
    testsupport::SessionHarness h;
    testsupport::LibraryFixture& lib =
        TwoWalledMatters(h.fx).FilePart(601, 4001).Profile({.SystemId = 5101,
                                                            .DocNumber = 101,
                                                            .Author = 1001,
                                                            .Typist = 1001,
                                                            .Matter = 4003,
                                                            .FilePart = 601});
    Station w(h);
    InstallTriggers(h, w.S());
    auto add_file_parts = [&] { stockade::AddFileParts(w.S()).MNStockadeAddFileParts_Click(); };
    if (c.file_part_row_first) add_file_parts();
    ASSERT_TRUE(lib.Sql("UPDATE DOCSADM.PROFILE SET MATTER = 4001, LAST_EDIT_DATE = "
                        "'2024-01-05T09:30:00' WHERE DOCNUMBER = 101")
                    .Ok());
    if (!c.file_part_row_first) add_file_parts();
    ASSERT_THAT(QueueOf(lib, 101),
                testing::UnorderedElementsAre("DOCSADM.PD_FILE_PART|0", "DOCSADM.PROFILE|0"));

    std::vector<std::string> held;
    h.ui.OnYield = [&] {
      if (held.empty() && h.ui.StatusText() == "Processing item #101") {
        // The read-back as the driver sends it.
        std::string statement = stockade::PlainStatementText(
            stockade::ReadBackStatement("WS1", w.S().Options.Process_Order));
        statement.replace(statement.find("[OWNER]"), 7, "DOCSADM");
        const dmsim::SqlOutcome read_back = lib.Sql(statement);
        for (const auto& row : read_back.Rows) held.push_back(row.at(1).value_or(""));
      }
    };
    w.S().Options.BatchSize = "100";
    w.Tick("LIB1");
    w.Go();

    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held.front(), c.first);
    EXPECT_EQ(w.engine->Secured[101], 1);
    EXPECT_THAT(TrusteesOf(lib, 5101), Contains("20=255"));
    EXPECT_THAT(lib.Query("SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101"),
                ElementsAre("1"));
    EXPECT_THAT(QueueOf(lib, 101), IsEmpty());
  }
}

// Documents 101 and 102 have no edit dates, and 103 only one, so the installed trigger queues every
// write of their profile rows, the securing's own included. A script that leaves the dates empty
// moves 101 to matter 4002 while it is being secured: that row is kept and the next run secures it
// for its new matter. 102 and 103, which nobody touches, are secured once and leave no row behind.
// The dates are read with the retry count; where the server refuses that pair, on their own.
TEST(NullDatedDocuments, AMoveDuringTheSecuringIsSecuredNextAndAnUntouchedOneOnce) {
  for (const bool pair_refused : {false, true}) {
    SCOPED_TRACE(pair_refused ? "dates read on their own" : "dates read with the retry count");
    testsupport::SessionHarness h;
    testsupport::LibraryFixture& lib = TwoWalledMatters(h.fx);
    for (int doc : {101, 102, 103}) {
      testsupport::ProfileSpec profile{.SystemId = 5000 + doc,
                                       .DocNumber = doc,
                                       .Author = 1001,
                                       .Typist = 1001,
                                       .Matter = 4001,
                                       .LastEditDate = std::nullopt};
      if (doc != 103) profile.LastPrfEditDate = std::nullopt;
      lib.Profile(profile);
    }
    Station w(h);
    InstallTriggers(h, w.S());
    lib.Queue(101).Queue(102).Queue(103);
    if (pair_refused) {
      h.factory->RejectWhen = [](const std::string& statement) -> std::optional<std::int32_t> {
        if (statement.starts_with("SELECT RETRY_COUNT, (SELECT LAST_EDIT_DATE")) return 1;
        return std::nullopt;
      };
    }
    bool moved = false;
    h.ui.OnYield = [&] {
      if (!moved && h.ui.StatusText().starts_with("Assigning Security for Item #101")) {
        moved = true;
        EXPECT_TRUE(lib.Sql("UPDATE DOCSADM.PROFILE SET MATTER = 4002 WHERE DOCNUMBER = 101").Ok());
      }
    };
    w.Tick("LIB1");

    w.Go();
    ASSERT_TRUE(moved);
    EXPECT_THAT(QueueOf(lib, 101), ElementsAre("DOCSADM.PROFILE|0"));
    EXPECT_THAT(QueueOf(lib, 102), IsEmpty());
    EXPECT_THAT(QueueOf(lib, 103), IsEmpty());
    w.Go();
    w.Go();

    EXPECT_EQ(w.engine->Secured, (std::map<std::int32_t, int>{{101, 2}, {102, 1}, {103, 1}}));
    EXPECT_THAT(TrusteesOf(lib, 5101), Contains("21=255"));
    EXPECT_THAT(TrusteesOf(lib, 5101), Not(Contains("20=255")));
    EXPECT_THAT(TrusteesOf(lib, 5102), Contains("20=255"));
    EXPECT_THAT(TrusteesOf(lib, 5103), Contains("20=255"));
    EXPECT_THAT(lib.Query("SELECT SID FROM DOCSADM.NEEDS_SECURING"), IsEmpty());
  }
}

// WS1 secures document 101 while the administrator, on WS2, takes JOE off the wall of its matter
// and queues every walled document. The loader's row waits beside WS1's claim and survives WS1's
// settle; WS2's run then secures the document without JOE.
TEST(LoaderBesideAHeldDocument, ItsRowSurvivesTheSettleAndTheNextRunAppliesTheNewWall) {
  testsupport::SessionHarness first;
  testsupport::SessionHarness second;
  testsupport::LibraryFixture& lib = SecuredLibrary(first.fx, "LIB1", 1)
                                         .Person(1002, "JOE", 20)
                                         .Wall(4001, "MATTER", {{1002, 63}});
  Station ws1(first, "WS1");
  Station ws2(second, "WS2", &first.fx);
  InstallTriggers(first, ws1.S());
  lib.Queue(101);
  first.ui.OnYield = [&] {
    // The securing has written the rights of the old wall and not yet settled.
    if (first.ui.StatusText().starts_with("Clearing ActivityLog for Item #101") &&
        lib.Query("SELECT COUNT(*) FROM DOCSADM.STOCKADE_LINK WHERE PERSONORGROUP = 1002") ==
            std::vector<std::string>{"1"}) {
      lib.Exec("DELETE FROM DOCSADM.STOCKADE_LINK WHERE PERSONORGROUP = 1002");
      stockade::AddAllDocuments(ws2.S()).MNStockadeAddAllDocs_Click();
    }
  };
  ws1.Tick("LIB1");
  ws1.Go();
  EXPECT_THAT(TrusteesOf(lib, 5101), Contains("1002=63"));
  EXPECT_THAT(QueueOf(lib, 101), ElementsAre("DOCSADM.PROFILE|0"));

  ws2.Tick("LIB1");
  ws2.Go();
  EXPECT_THAT(TrusteesOf(lib, 5101), Contains("20=255"));
  EXPECT_THAT(TrusteesOf(lib, 5101), Not(Contains("1002=63")));
  EXPECT_THAT(QueueOf(lib, 101), IsEmpty());
}

// WS1 claims document 101 alone and, while it secures it, a DM user moves the document: the
// installed trigger writes a waiting row for it. WS2 claims a batch of two meanwhile. Its window
// holds only rows it may take, so it is not filled by WS1's row; the waiting row of 101 is in it,
// and the claim's own guard leaves it for after WS1 has let go. WS2 takes 102, and 101 is
// secured again for its new matter by the next run.
TEST(WindowOfRowsTheClaimMayTake, NeverHandsOverADocumentAnotherWorkstationHolds) {
  testsupport::SessionHarness first;
  testsupport::SessionHarness second;
  testsupport::LibraryFixture& lib = TwoWalledMatters(first.fx);
  for (int doc : {101, 102, 103}) {
    lib.Profile(
        {.SystemId = 5000 + doc, .DocNumber = doc, .Author = 1001, .Typist = 1001, .Matter = 4001});
  }
  Station ws1(first, "WS1");
  Station ws2(second, "WS2", &first.fx);
  InstallTriggers(first, ws1.S());
  lib.Queue(101).Queue(102).Queue(103);
  for (Station* w : {&ws1, &ws2}) w->S().Options.Process_Order = false;  // SID ascending
  ws1.S().Options.BatchSize = "1";
  ws2.S().Options.BatchSize = "2";
  ws2.Tick("LIB1");
  bool moved = false;
  first.ui.OnYield = [&] {
    if (!moved && first.ui.StatusText().starts_with("Assigning Security for Item #101")) {
      moved = true;
      ASSERT_TRUE(lib.Sql("UPDATE DOCSADM.PROFILE SET MATTER = 4002, LAST_EDIT_DATE = "
                          "'2024-01-05T09:59:00' WHERE DOCNUMBER = 101")
                      .Ok());
      ASSERT_THAT(QueueOf(lib, 101),
                  testing::UnorderedElementsAre("DOCSADM.PROFILE|1", "DOCSADM.PROFILE|0"));
      ws2.Go();
    }
  };
  ws1.Tick("LIB1");
  ws1.Go();

  ASSERT_TRUE(moved);
  EXPECT_EQ(ws1.engine->Secured, (std::map<std::int32_t, int>{{101, 1}}));
  EXPECT_EQ(ws2.engine->Secured, (std::map<std::int32_t, int>{{102, 1}}));
  EXPECT_THAT(QueueOf(lib, 101), ElementsAre("DOCSADM.PROFILE|0"));
  ws1.S().Options.BatchSize = "0";
  ws1.Go();
  EXPECT_EQ(ws1.engine->Secured, (std::map<std::int32_t, int>{{101, 2}, {103, 1}}));
  EXPECT_THAT(TrusteesOf(lib, 5101), Contains("21=255"));
  EXPECT_THAT(TrusteesOf(lib, 5101), Not(Contains("20=255")));
  EXPECT_THAT(lib.Query("SELECT SID FROM DOCSADM.NEEDS_SECURING"), IsEmpty());
}

// Runs `act` once, just before the first statement of `station` that `is_moment` picks, as
// another writer would between two statements of the station's run.
void ActOnceBefore(testsupport::SessionHarness& station,
                   std::function<bool(const std::string&)> is_moment, std::function<void()> act) {
  auto done = std::make_shared<bool>(false);
  station.factory->RejectWhen = [=](const std::string& statement) -> std::optional<std::int32_t> {
    if (!*done && is_moment(statement)) {
      *done = true;
      act();
    }
    return std::nullopt;
  };
}

bool Has(const std::string& statement, const char* part) {
  return statement.find(part) != std::string::npos;
}

// The moments of a securing of document 101 at which another writer acts.
struct Moment {
  const char* name;
  std::function<bool(const std::string&)> is;
};

const std::vector<Moment>& MomentsOfTheSecuring() {
  static const std::vector<Moment> kMoments = {
      {"before_its_link_values_hr_links_or_level_are_read",
       [](const std::string& st) {
         return st.starts_with("SELECT") &&
                (Has(st, ".PROFILE.DOCNUMBER = 101") || Has(st, ".PS_LINK PL WHERE") ||
                 Has(st, "SELECT CLASSIFICATION FROM"));
       }},
      {"before_the_first_profile_write",
       [](const std::string& st) { return st.starts_with("UPDATE") && Has(st, ".PROFILE SET"); }},
      {"before_the_settle",
       [](const std::string& st) {
         return st.starts_with("DELETE") &&
                Has(st, "NEEDS_SECURING WHERE SID = 101 AND STATUS = 0");
       }},
      {"before_the_held_row_goes",
       [](const std::string& st) {
         return st.starts_with("DELETE") &&
                Has(st,
                    "NEEDS_SECURING WHERE SID = 101 AND TABLE_NAME = 'DOCSADM.PROFILE' AND "
                    "STATUS = 1");
       }},
  };
  return kMoments;
}

// What document 101's trustees come from.
enum class TrusteesFrom { Walls, HrLinks, Clearance };

// Document 101 has no edit dates, so the installed trigger queues the securing's own writes too.
// Matter 4001's wall, or its HR link rows, give it group 20 and ANN. Classified at level 3, it
// gets by clearance ADMIN (its author and typist), ANN, group 20 and LITIGATION (21) instead.
testsupport::LibraryFixture& UndatedDocumentInWalledMatter(
    testsupport::DmFixture& fx, TrusteesFrom from = TrusteesFrom::Walls) {
  dmsim::SchemaOptions schema;
  schema.Hr = from == TrusteesFrom::HrLinks;
  schema.Classified = from == TrusteesFrom::Clearance;
  testsupport::LibraryFixture& lib = TwoWalledMatters(fx, schema).Person(1003, "ANN", 20);
  if (from == TrusteesFrom::Clearance) {
    lib.Classification(9001, 1)
        .Classification(9003, 3)
        .Exec("UPDATE DOCSADM.PEOPLE SET CLEARANCE = 9003 WHERE SYSTEM_ID IN (1001, 1003)")
        .Exec("UPDATE DOCSADM.GROUPS SET CLEARANCE = 9003 WHERE SYSTEM_ID IN (20, 21)");
    return UndatedDocument101(lib, {.Extra = {{"SEC_CLASS", "9003"}}});
  }
  if (from == TrusteesFrom::Walls) {
    lib.Wall(4001, "MATTER", {{1003, 63}});
    return UndatedDocument101(lib);
  }
  lib.DocumentType(70, "PERSONNEL", "y")
      .Exec(
          "INSERT INTO DOCSADM.PS_UPLOAD_PR (SYSTEM_ID, HRBP, CONFIDENTIAL, EMPLOYEE_ID) VALUES "
          "(80, 'HR1', 2, 'E100')")
      .Exec(
          "INSERT INTO DOCSADM.PS_LINK (SYSTEM_ID, PERSONORGROUP, PORG, HRBP, CONFIDENTIAL, "
          "ACCESSRIGHTS) VALUES (1, 20, 'G', 'HR1', 2, 255), (2, 1003, 'P', 'HR1', 2, 63)");
  return UndatedDocument101(lib, {.DocumentType = 70, .Extra = {{"PS_UPLOAD_PR", "80"}}});
}

// WS1, with the queue triggers installed, about to secure document 101 of
// UndatedDocumentInWalledMatter; WS2 is the administrator's workstation on the same installation.
// Just before the statement of WS1's run that `moment` picks, `change` is made and every walled
// document queued on WS2.
struct ChangeDuringTheSecuring {
  ChangeDuringTheSecuring(const Moment& moment,
                          std::function<void(testsupport::LibraryFixture&)> change,
                          TrusteesFrom from = TrusteesFrom::Walls)
      : lib(UndatedDocumentInWalledMatter(first.fx, from)) {
    InstallTriggers(first, ws1.S());
    lib.Queue(101);
    ActOnceBefore(first, moment.is, [this, change] {
      acted = true;
      change(lib);
      stockade::AddAllDocuments(ws2.S()).MNStockadeAddAllDocs_Click();
    });
    ws1.Tick("LIB1");
  }

  testsupport::SessionHarness first;
  testsupport::SessionHarness second;
  testsupport::LibraryFixture& lib;
  Station ws1{first, "WS1"};
  Station ws2{second, "WS2", &first.fx};
  bool acted = false;
};

// While WS1 secures document 101, whose profile has no edit dates, the administrator changes what
// its trustees come from (a wall, a proxy, its HR links, a person's or a group's clearance) and, on
// WS2, queues every walled document. Whatever the moment, the
// change is on the document once WS2 has run, and the queue then empties for good: the
// securings' own rows never bring the document back.
TEST(UndatedHeldDocument, AChangeQueuedAtAnyMomentOfItsSecuringReachesIt) {
  struct Change {
    const char* name;
    std::function<void(testsupport::LibraryFixture&)> make;
    const char* trustee;  // the trustee row the change adds or removes
    bool present;         // whether the document has it afterwards
    TrusteesFrom from = TrusteesFrom::Walls;
  };
  const Change changes[] = {
      {"a_person_taken_off_the_wall",
       [](testsupport::LibraryFixture& lib) {
         lib.Exec("DELETE FROM DOCSADM.STOCKADE_LINK WHERE PERSONORGROUP = 1003");
       },
       "1003=63", false},
      {"a_proxy_given_to_a_trustee",
       [](testsupport::LibraryFixture& lib) { lib.Proxy(1003, 1002, 45); }, "1002=45", true},
      // Not in the wall cache loaded before the batch.
      {"a_wall_put_on_its_author",
       [](testsupport::LibraryFixture& lib) {
         lib.Wall(1001, "PEOPLE", {{21, 255}});
       },
       "21=255", true},
      {"a_person_taken_off_the_hr_links",
       [](testsupport::LibraryFixture& lib) {
         lib.Exec("DELETE FROM DOCSADM.PS_LINK WHERE PERSONORGROUP = 1003");
       },
       "1003=63", false, TrusteesFrom::HrLinks},
      {"a_persons_clearance_lowered",
       [](testsupport::LibraryFixture& lib) {
         lib.Exec("UPDATE DOCSADM.PEOPLE SET CLEARANCE = 9001 WHERE SYSTEM_ID = 1003");
       },
       "1003=63", false, TrusteesFrom::Clearance},
      {"a_groups_clearance_lowered",
       [](testsupport::LibraryFixture& lib) {
         lib.Exec("UPDATE DOCSADM.GROUPS SET CLEARANCE = 9001 WHERE SYSTEM_ID = 21");
       },
       "21=63", false, TrusteesFrom::Clearance},
  };
  for (const Change& change : changes) {
    for (const Moment& moment : MomentsOfTheSecuring()) {
      SCOPED_TRACE(std::string(change.name) + " " + moment.name);
      ChangeDuringTheSecuring run(moment, change.make, change.from);
      testsupport::LibraryFixture& lib = run.lib;
      Station& ws1 = run.ws1;
      Station& ws2 = run.ws2;
      ws1.Go();
      ASSERT_TRUE(run.acted);

      ws2.Tick("LIB1");
      ws2.Go();
      EXPECT_THAT(TrusteesOf(lib, 5101), Contains("20=255"));
      if (change.present) {
        EXPECT_THAT(TrusteesOf(lib, 5101), Contains(change.trustee));
      } else {
        EXPECT_THAT(TrusteesOf(lib, 5101), Not(Contains(change.trustee)));
      }
      EXPECT_THAT(QueueOf(lib, 101), IsEmpty());
      const int securings = ws1.engine->Secured[101] + ws2.engine->Secured[101];
      EXPECT_LE(securings, 2);
      ws2.Go();
      ws1.Go();
      EXPECT_EQ(ws1.engine->Secured[101] + ws2.engine->Secured[101], securings);
    }
  }
}

// As above, a person taken off the wall of document 101 and every walled document queued on WS2
// while WS1 secures it; but the server refuses WS1's queueing it again after the settle, which has
// taken the waiting row. The document keeps its held row, which the release lets go, and is not
// counted secured: the next run secures it without the person, once.
TEST(UndatedHeldDocument, ARefusedRequeueKeepsItsHeldRowForTheNextRun) {
  const std::vector<Moment>& moments = MomentsOfTheSecuring();
  for (const Moment& moment : {moments[1], moments[2]}) {
    SCOPED_TRACE(moment.name);
    ChangeDuringTheSecuring run(moment, [](testsupport::LibraryFixture& lib) {
      lib.Exec("DELETE FROM DOCSADM.STOCKADE_LINK WHERE PERSONORGROUP = 1003");
    });
    testsupport::LibraryFixture& lib = run.lib;
    Station& ws1 = run.ws1;
    Station& ws2 = run.ws2;
    bool refused = false;
    run.first.factory->RejectWhen = [act = run.first.factory->RejectWhen, &refused](
                                        const std::string& st) -> std::optional<std::int32_t> {
      act(st);
      if (!st.starts_with("INSERT INTO DOCSADM.NEEDS_SECURING") ||
          !Has(st, "FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101 AND NOT EXISTS")) {
        return std::nullopt;
      }
      refused = true;
      return 547;
    };
    ws1.Go();
    ASSERT_TRUE(run.acted);
    ASSERT_TRUE(refused);
    EXPECT_EQ(ws1.engine->Secured[101], 1);
    EXPECT_EQ(ws1.driver->Outcome().DocumentsSecured, 0);
    EXPECT_THAT(lib.Query("SELECT TABLE_NAME || '|' || STATUS || '|' || LOCKED_BY FROM "
                          "DOCSADM.NEEDS_SECURING WHERE SID = 101"),
                ElementsAre("DOCSADM.PROFILE|0|"));

    ws2.Tick("LIB1");
    ws2.Go();
    EXPECT_EQ(ws2.engine->Secured[101], 1);
    EXPECT_THAT(TrusteesOf(lib, 5101), Contains("20=255"));
    EXPECT_THAT(TrusteesOf(lib, 5101), Not(Contains("1003=63")));
    EXPECT_THAT(QueueOf(lib, 101), IsEmpty());
    ws2.Go();
    ws1.Go();
    EXPECT_EQ(ws1.engine->Secured[101] + ws2.engine->Secured[101], 2);
  }
}

// A DM user moves document 101, which has no edit dates, to matter 4002 once WS1 has read its
// basic profile, and back to matter 4001 later in the securing: the securing worked with 4002's
// walls, so the document is queued again and ends under 4001's.
TEST(UndatedHeldDocument, AMoveAndBackDuringItsSecuringEndsUnderTheFirstMattersWalls) {
  const std::vector<Moment>& moments = MomentsOfTheSecuring();
  for (const Moment& back : {moments[1], moments[2]}) {
    SCOPED_TRACE(back.name);
    testsupport::SessionHarness h;
    testsupport::LibraryFixture& lib = UndatedDocumentInWalledMatter(h.fx);
    Station w(h);
    InstallTriggers(h, w.S());
    lib.Queue(101);
    auto move_to = [&](int matter) {
      EXPECT_TRUE(lib.Sql("UPDATE DOCSADM.PROFILE SET MATTER = " + std::to_string(matter) +
                          " WHERE DOCNUMBER = 101")
                      .Ok());
    };
    bool moved_back = false;
    h.ui.OnYield = [&] {
      if (h.ui.StatusText() == "Retrieving Basic Profile information for Item #101" &&
          w.engine->Secured[101] == 1 && !moved_back) {
        move_to(4002);
        ActOnceBefore(h, back.is, [&] {
          moved_back = true;
          move_to(4001);
        });
      }
    };
    w.Tick("LIB1");
    w.Go();
    ASSERT_TRUE(moved_back);
    EXPECT_THAT(TrusteesOf(lib, 5101), Contains("21=255"));
    EXPECT_THAT(QueueOf(lib, 101), ElementsAre("DOCSADM.PROFILE|0"));

    w.Go();
    w.Go();
    EXPECT_EQ(w.engine->Secured[101], 2);
    EXPECT_THAT(TrusteesOf(lib, 5101), Contains("20=255"));
    EXPECT_THAT(TrusteesOf(lib, 5101), Not(Contains("21=255")));
    EXPECT_THAT(QueueOf(lib, 101), IsEmpty());
  }
}

}  // namespace
}  // namespace runtest
