// Two workstations (two sessions with their own computer names) working one library's queue at
// the same time, each on its own thread as two programs would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "run_harness.h"

namespace runtest {
namespace {

constexpr int kDocuments = 300;
constexpr int kFirstDoc = 1001;
constexpr int kRequeued = 1150;  // edited again while it is being secured

// What both workstations did, guarded by one mutex.
struct Ledger {
  std::mutex Lock;
  std::map<std::int32_t, std::string> InHand;  // document -> workstation securing it now
  std::vector<std::string> Overlaps;
  std::map<std::string, std::vector<std::int32_t>> Secured;
  std::map<std::string, int> ClaimsBegun;  // workstation -> claims it has begun
  std::set<std::string> Finished;          // workstations whose run has ended
};

class SharedQueue {
 public:
  SharedQueue() {
    SecuredLibrary(first.fx, "LIB1", kDocuments, kFirstDoc);
    for (int i = 0; i < kDocuments; ++i) first.fx.Library("LIB1").Queue(kFirstDoc + i);
    ws1 = std::make_unique<Workstation<>>(first, "WS1");
    ws2 = std::make_unique<Workstation<>>(second, "WS2", &first.fx);
    for (Workstation<>* w : {ws1.get(), ws2.get()}) Prepare(*w);
  }

  void RunBoth() {
    std::thread other([&] { Go(*ws2, "WS2"); });
    Go(*ws1, "WS1");
    other.join();
  }

  std::vector<std::string> QueueLeft() {
    return first.Query("LIB1", "SELECT SID, STATUS, LOCKED_BY FROM DOCSADM.NEEDS_SECURING");
  }

  testsupport::SessionHarness first;
  testsupport::SessionHarness second;
  std::unique_ptr<Workstation<>> ws1;
  std::unique_ptr<Workstation<>> ws2;
  Ledger ledger;
  std::atomic<bool> requeued = false;
  // Holds WS1 at the end of its first pass until WS2 has secured a document, so that a busy
  // machine cannot let one workstation empty the queue before the other has started.
  bool ws1_waits_for_ws2 = false;

 private:
  std::atomic<bool> ws2_started = false;

  void Go(Workstation<>& w, const std::string& machine) {
    w.Go();
    std::lock_guard<std::mutex> guard(ledger.Lock);
    ledger.Finished.insert(machine);
  }

  int ClaimsBegun(const std::string& machine) {
    std::lock_guard<std::mutex> guard(ledger.Lock);
    return ledger.ClaimsBegun[machine];
  }

  // Keeps the edited document in hand until the other workstation has begun two more claims
  // (so the first of them has been claimed and its batch worked) or has ended: a claim that
  // took the document's fresh row would be working it now, at the same time.
  void HoldWhileTheOtherClaims(const std::string& other) {
    const int begun = ClaimsBegun(other);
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

  void Prepare(Workstation<>& w) {
    stockade::Session& s = w.S();
    const std::string machine = s.Process.MachineName;
    w.Tick("LIB1");
    s.Options.BatchSize = "20";
    s.Options.Loop = true;
    s.Options.Loop_Delay = "1";
    s.Options.LogMethod = false;
    // Loop until nothing this workstation may take is left (or a bug keeps it going).
    auto passes = std::make_shared<int>(0);
    auto last_status = std::make_shared<std::string>();
    w.h.ui.OnYield = [this, &w, &s, passes, last_status, machine] {
      const std::string status = w.h.ui.StatusText();
      if (status != *last_status && status.starts_with("Locking NEEDS_SECURING Rows")) {
        std::lock_guard<std::mutex> guard(ledger.Lock);
        ++ledger.ClaimsBegun[machine];
      }
      *last_status = status;
      if (!status.starts_with("Waiting 1 ")) return;
      if (machine == "WS1" && ws1_waits_for_ws2) WaitForWs2();
      const std::string command_line = s.Process.CommandLine;
      std::string count = "SELECT COUNT(*) FROM [OWNER].NEEDS_SECURING";
      if (command_line == "/ODD") count += " WHERE (SID % 2) <> 0";
      if (command_line == "/EVEN") count += " WHERE (SID % 2) = 0";
      s.RunSQL(count);
      const bool empty = s.pSQL()->ErrorCode() == 0 && s.pSQL()->ColumnValue(1) == "0";
      s.pSQL()->ReleaseResults();
      if (empty || ++*passes > 2000) s.Options.Loop = false;
    };
    w.engine->During = [this, &s, machine](std::int32_t doc) {
      if (machine == "WS2") ws2_started = true;
      {
        std::lock_guard<std::mutex> guard(ledger.Lock);
        auto [it, fresh] = ledger.InHand.emplace(doc, machine);
        if (!fresh)
          ledger.Overlaps.push_back(std::to_string(doc) + " " + it->second + "+" + machine);
        ledger.Secured[machine].push_back(doc);
      }
      if (doc == kRequeued && !requeued.exchange(true)) {
        // An edit made while the document is being secured: new edit date, and the trigger's row.
        s.RunSQL(
            "UPDATE [OWNER].PROFILE SET LAST_EDIT_DATE = '2024-01-05 09:59:00.000' WHERE "
            "DOCNUMBER = " +
            std::to_string(doc));
        s.RunSQL(
            "INSERT INTO [OWNER].NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, "
            "RETRY_COUNT) VALUES ('[OWNER].PROFILE', " +
            std::to_string(doc) + ", 0, '', 0)");
        HoldWhileTheOtherClaims(machine == "WS1" ? "WS2" : "WS1");
      }
      std::this_thread::yield();
      std::lock_guard<std::mutex> guard(ledger.Lock);
      ledger.InHand.erase(doc);
    };
  }
};

TEST(TwoWorkstationsTest, ShareOneQueueWithoutOverlapOrLoss) {
  SharedQueue q;
  q.ws1_waits_for_ws2 = true;
  q.RunBoth();

  EXPECT_THAT(q.ledger.Overlaps, testing::IsEmpty());
  std::multiset<std::int32_t> secured;
  for (const auto& [machine, docs] : q.ledger.Secured) secured.insert(docs.begin(), docs.end());
  for (int doc = kFirstDoc; doc < kFirstDoc + kDocuments; ++doc) {
    // Once each; the document edited while it was secured a second time for its fresh row.
    EXPECT_EQ(secured.count(doc), doc == kRequeued ? 2u : 1u) << doc;
  }
  EXPECT_THAT(q.QueueLeft(), testing::IsEmpty());
  // Both took part.
  EXPECT_FALSE(q.ledger.Secured["WS1"].empty());
  EXPECT_FALSE(q.ledger.Secured["WS2"].empty());
}

TEST(TwoWorkstationsTest, OddAndEvenSplitTheQueue) {
  SharedQueue q;
  q.ws1->S().Process.CommandLine = "/ODD";
  q.ws2->S().Process.CommandLine = "/EVEN";
  q.RunBoth();

  EXPECT_THAT(q.ledger.Overlaps, testing::IsEmpty());
  for (std::int32_t doc : q.ledger.Secured["WS1"]) EXPECT_EQ(doc % 2, 1) << doc;
  for (std::int32_t doc : q.ledger.Secured["WS2"]) EXPECT_EQ(doc % 2, 0) << doc;
  EXPECT_EQ(q.ledger.Secured["WS1"].size() + q.ledger.Secured["WS2"].size(),
            static_cast<std::size_t>(kDocuments + 1));
  EXPECT_THAT(q.QueueLeft(), testing::IsEmpty());
}

}  // namespace
}  // namespace runtest
