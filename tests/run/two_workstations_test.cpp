// Two workstations (two sessions with their own computer names) working one library's queue at
// the same time, each on its own thread as two programs would, with the real engine and the
// library's installed queue trigger. DM users move documents to another matter while they are
// being secured.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "install/queue_trigger_texts.h"
#include "run_harness.h"
#include "support/process_switches.h"

namespace runtest {
namespace {

constexpr int kDocuments = 300;
constexpr int kFirstDoc = 1001;
// Moved from matter 4001 to 4002 while a workstation secures them: with a new edit date, and,
// for the documents without edit dates, by a script that leaves the dates empty.
const std::set<std::int32_t> kMoved = {1050, 1075, 1101, 1150, 1175, 1201, 1250};
const std::set<std::int32_t> kWithoutDates = {1075, 1175};
// In matter 4002 from the start: the trustees the moved documents must end with.
constexpr int kInOtherMatter = 1300;

// The real engine, watched: the ledger hears when a document is taken up and let go.
class WatchedEngine : public stockade::SecuringEngine {
 public:
  using SecuringEngine::SecuringEngine;
  stockade::SecuringOutcome ReAssignRights(const std::string& query, std::int32_t doc,
                                           const stockade::DocumentWrites& document) override {
    if (Taken) Taken(doc);
    stockade::SecuringOutcome outcome = SecuringEngine::ReAssignRights(query, doc, document);
    if (LetGo) LetGo(doc);
    return outcome;
  }
  std::function<void(std::int32_t)> Taken;
  std::function<void(std::int32_t)> LetGo;
};

using Station = Workstation<WatchedEngine>;

// What both workstations did, guarded by one mutex.
struct Ledger {
  std::mutex Lock;
  std::map<std::int32_t, std::string> InHand;  // document -> workstation securing it now
  std::vector<std::string> Overlaps;
  std::map<std::string, std::vector<std::int32_t>> Secured;
  std::map<std::string, int> ClaimsBegun;  // workstation -> claims it has begun
  std::set<std::string> Finished;          // workstations whose run has ended
  std::set<std::int32_t> Moved;            // documents moved so far
  std::vector<std::string> TwoWaiting;     // documents seen with two waiting rows
};

class SharedQueue {
 public:
  SharedQueue() {
    testsupport::LibraryFixture& lib = SecuredLibrary(first.fx, "LIB1", kDocuments, kFirstDoc);
    lib.Group(21, "LITIGATION")
        .Person(1002, "JOE", 21)
        .Member(1002, 21)
        .Matter(4002, "00123-02", 3001)
        .Wall(4002, "MATTER", {{21, 255}, {1002, 63}})
        .Exec("UPDATE DOCSADM.PROFILE SET MATTER = 4002 WHERE DOCNUMBER = " +
              std::to_string(kInOtherMatter));
    EXPECT_TRUE(lib.SqlAsSystem(stockade::ProfileTriggerText("")).Ok());
    // The queue as DM users' edits fill it.
    EXPECT_TRUE(
        lib.Sql("UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = '2024-01-05 09:00:00.000'").Ok());
    for (std::int32_t doc : kWithoutDates) {
      EXPECT_TRUE(lib.Sql("UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = NULL, LAST_PRF_EDIT_DATE = "
                          "NULL WHERE DOCNUMBER = " +
                          std::to_string(doc))
                      .Ok());
    }
    ws1 = std::make_unique<Station>(first, "WS1");
    ws2 = std::make_unique<Station>(second, "WS2", &first.fx);
    for (Station* w : {ws1.get(), ws2.get()}) Prepare(*w);
  }

  void RunBoth() {
    std::thread other([&] { Go(*ws2, "WS2"); });
    Go(*ws1, "WS1");
    other.join();
  }

  std::vector<std::string> QueueLeft() {
    return first.Query("LIB1", "SELECT SID, STATUS, LOCKED_BY FROM DOCSADM.NEEDS_SECURING");
  }
  std::vector<std::string> TrusteesOf(int doc) {
    return first.Query("LIB1",
                       "SELECT PERSONORGROUP || '=' || ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE "
                       "THING = " +
                           std::to_string(5000 + doc) + " ORDER BY PERSONORGROUP");
  }

  testsupport::SessionHarness first;
  testsupport::SessionHarness second;
  std::unique_ptr<Station> ws1;
  std::unique_ptr<Station> ws2;
  Ledger ledger;
  // Holds WS1 at the end of its first pass until WS2 has secured a document, so that a busy
  // machine cannot let one workstation empty the queue before the other has started.
  bool ws1_waits_for_ws2 = false;

 private:
  std::atomic<bool> ws2_started = false;

  void Go(Station& w, const std::string& machine) {
    w.Go();
    std::lock_guard<std::mutex> guard(ledger.Lock);
    ledger.Finished.insert(machine);
  }

  // Keeps the moved document in hand until the other workstation has begun two more claims (so
  // the first of them has been claimed and its batch worked) or has ended: a claim that took the
  // document's fresh row would be working it now, at the same time.
  void HoldWhileTheOtherClaims(const std::string& other) {
    int begun = 0;
    {
      std::lock_guard<std::mutex> guard(ledger.Lock);
      begun = ledger.ClaimsBegun[other];
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
      {
        std::lock_guard<std::mutex> guard(ledger.Lock);
        if (ledger.Finished.contains(other) || ledger.ClaimsBegun[other] >= begun + 2) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void WaitForWs2() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ws2_started && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // A DM user's save, on a connection of its own; a busy database is tried again.
  static void Save(dmsim::LibraryDb& db, const std::string& statement) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const dmsim::SqlOutcome outcome = db.Execute(statement);
      if (outcome.ErrorCode != dmsim::kSqlBusy) {
        EXPECT_TRUE(outcome.Ok()) << outcome.ErrDescription;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "busy: " << statement;
  }

  void Prepare(Station& w) {
    stockade::Session& s = w.S();
    const std::string machine = s.Process.MachineName;
    const std::string other = machine == "WS1" ? "WS2" : "WS1";
    // The DM user's and the checks' own connection, used on this workstation's thread only.
    auto db =
        std::make_shared<dmsim::LibraryDb>(first.fx.Library("LIB1").Config(), &first.fx.Clock());
    w.Tick("LIB1");
    s.Options.BatchSize = "20";
    s.Options.Loop = true;
    s.Options.Loop_Delay = "1";
    s.Options.LogMethod = false;
    // Loop until nothing this workstation may take is left (or a bug keeps it going).
    auto passes = std::make_shared<int>(0);
    auto last_status = std::make_shared<std::string>();
    w.h.ui.OnYield = [this, &w, &s, db, passes, last_status, machine, other] {
      const std::string status = w.h.ui.StatusText();
      const dmsim::SqlOutcome two_waiting = db->Execute(
          "SELECT SID FROM DOCSADM.NEEDS_SECURING WHERE STATUS = 0 OR STATUS IS NULL GROUP BY "
          "SID, TABLE_NAME HAVING COUNT(*) > 1");
      {
        std::lock_guard<std::mutex> guard(ledger.Lock);
        for (const auto& row : two_waiting.Rows) ledger.TwoWaiting.push_back(row[0].value_or(""));
        if (status != *last_status && status.starts_with("Locking NEEDS_SECURING Rows")) {
          ++ledger.ClaimsBegun[machine];
        }
      }
      *last_status = status;
      // The trustees are being worked out from the document's walls: a DM user moves it to the
      // other matter now.
      const std::string assigning = "Assigning Security for Item #";
      if (status.starts_with(assigning)) {
        const std::int32_t doc = std::stoi(status.substr(assigning.size()));
        bool move = false;
        if (kMoved.contains(doc)) {
          std::lock_guard<std::mutex> guard(ledger.Lock);
          move = ledger.Moved.insert(doc).second;
        }
        if (move) {
          const std::string date =
              kWithoutDates.contains(doc) ? "" : ", LAST_EDIT_DATE = '2024-01-05 09:59:00.000'";
          Save(*db, "UPDATE DOCSADM.PROFILE SET MATTER = 4002" + date +
                        " WHERE DOCNUMBER = " + std::to_string(doc));
          HoldWhileTheOtherClaims(other);
        }
      }
      if (!status.starts_with("Waiting 1 ")) return;
      if (machine == "WS1" && ws1_waits_for_ws2) WaitForWs2();
      const stockade::ProcessSwitches& switches = s.Process.Switches;
      std::string count = "SELECT COUNT(*) FROM [OWNER].NEEDS_SECURING";
      if (switches.Odd) count += " WHERE (SID % 2) <> 0";
      if (switches.Even) count += " WHERE (SID % 2) = 0";
      const stockade::SqlResult counted = s.Sql.Run(count);
      const bool empty = counted.ErrorCode() == 0 && counted.CopyRows().FirstValue() == "0";
      if (empty || ++*passes > 2000) s.Options.Loop = false;
    };
    w.engine->Taken = [this, machine](std::int32_t doc) {
      if (machine == "WS2") ws2_started = true;
      std::lock_guard<std::mutex> guard(ledger.Lock);
      auto [it, fresh] = ledger.InHand.emplace(doc, machine);
      if (!fresh) ledger.Overlaps.push_back(std::to_string(doc) + " " + it->second + "+" + machine);
      ledger.Secured[machine].push_back(doc);
    };
    w.engine->LetGo = [this, machine](std::int32_t doc) {
      std::lock_guard<std::mutex> guard(ledger.Lock);
      if (auto it = ledger.InHand.find(doc); it != ledger.InHand.end() && it->second == machine) {
        ledger.InHand.erase(it);
      }
    };
  }
};

// Every document secured once, a moved one a second time for its fresh row; each moved document
// ends with the trustees of its new matter's walls.
void ExpectEverythingSecuredOnce(SharedQueue& q) {
  EXPECT_THAT(q.ledger.Overlaps, testing::IsEmpty());
  EXPECT_THAT(q.ledger.TwoWaiting, testing::IsEmpty());
  EXPECT_EQ(q.ledger.Moved, kMoved);
  std::multiset<std::int32_t> secured;
  for (const auto& [machine, docs] : q.ledger.Secured) secured.insert(docs.begin(), docs.end());
  for (int doc = kFirstDoc; doc < kFirstDoc + kDocuments; ++doc) {
    EXPECT_EQ(secured.count(doc), kMoved.contains(doc) ? 2u : 1u) << doc;
  }
  const std::vector<std::string> other_matter = q.TrusteesOf(kInOtherMatter);
  ASSERT_THAT(other_matter, testing::Contains("21=255"));
  ASSERT_NE(other_matter, q.TrusteesOf(kFirstDoc));
  for (std::int32_t doc : kMoved) EXPECT_EQ(q.TrusteesOf(doc), other_matter) << doc;
  EXPECT_THAT(q.QueueLeft(), testing::IsEmpty());
}

TEST(TwoWorkstationsTest, ShareOneQueueWithoutOverlapOrLoss) {
  SharedQueue q;
  q.ws1_waits_for_ws2 = true;
  q.RunBoth();

  ExpectEverythingSecuredOnce(q);
  // Both took part.
  EXPECT_FALSE(q.ledger.Secured["WS1"].empty());
  EXPECT_FALSE(q.ledger.Secured["WS2"].empty());
}

TEST(TwoWorkstationsTest, OddAndEvenSplitTheQueue) {
  SharedQueue q;
  q.ws1->S().Process.Switches = testsupport::Switches("/ODD");
  q.ws2->S().Process.Switches = testsupport::Switches("/EVEN");
  q.RunBoth();

  ExpectEverythingSecuredOnce(q);
  for (std::int32_t doc : q.ledger.Secured["WS1"]) EXPECT_EQ(doc % 2, 1) << doc;
  for (std::int32_t doc : q.ledger.Secured["WS2"]) EXPECT_EQ(doc % 2, 0) << doc;
}

}  // namespace
}  // namespace runtest
