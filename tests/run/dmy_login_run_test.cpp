// A securing run through a login that reads dates day first (a British or French language) leaves
// the same rows as through one that reads them month first. The dates the program sends back (a
// read-only date it restores, the edit dates the settle compares to tell its own queued write from
// a user's) carry a day at or below 12, where the two readings differ.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "install/library_install_commands.h"
#include "run_harness.h"

namespace runtest {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

constexpr const char* kReadOnlyDate = "2024-01-05 09:00:00.000";

// Documents 101-105, written through their profiles, each in walled matter 4001:
//   101 dated; 102 without edit dates, moved to matter 4002 by a user while it is secured;
//   103 read-only; 104 with only its edit date, so the trigger queues the securing's own writes
//   and the settle deletes that row by its date; 105 read-only with only its edit date, whose
//   profile will not save and whose retries are spent: its read-only state goes back after the
//   failure and the document leaves the queue.
testsupport::LibraryFixture& Documents(testsupport::SessionHarness& h,
                                       const std::string& date_format) {
  h.fx.SetLogin("", date_format);
  testsupport::LibraryFixture& lib = h.fx.AddLibrary("LIB1", {.NetworkSecurity = "Y"});
  lib.Group(1, "DOCS_SUPERVISORS", 255)
      .Person(1001, "ADMIN", 1)
      .Member(1001, 1)
      .Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .Matter(4002, "00123-02", 3001);
  for (int doc = 101; doc <= 105; ++doc) {
    testsupport::ProfileSpec profile{.SystemId = 5000 + doc,
                                     .DocNumber = doc,
                                     .Author = 1001,
                                     .Typist = 1001,
                                     .Matter = 4001,
                                     .DocServerOs = 1};
    if (doc == 102) profile.LastEditDate = std::nullopt;
    if (doc == 102 || doc == 104 || doc == 105) profile.LastPrfEditDate = std::nullopt;
    if (doc == 104 || doc == 105) profile.LastEditDate = "2024-02-03 09:30:00.000";
    if (doc == 103 || doc == 105) {
      profile.Status = 19;
      profile.ReadOnlyDate = kReadOnlyDate;
    }
    NearlineProfile(lib, profile);
  }
  return lib;
}

// Sets the library up with the program's own triggers, secures the queue and gives the rows the
// run leaves in PROFILE, SECURITY and NEEDS_SECURING.
std::vector<std::string> RowsAfterRun(const std::string& date_format) {
  testsupport::SessionHarness h;
  testsupport::LibraryFixture& lib = Documents(h, date_format);
  Workstation<stockade::SecuringEngine> w(h);
  stockade::LibraryInstallCommands(w.S()).MNStockadeSetup_Click();
  EXPECT_EQ(h.ui.Messages.back().Prompt.rfind("Stockade Setup complete for LIB1", 0), 0u);
  lib.Wall(4001, "MATTER", {{1, 255}}).Wall(4002, "MATTER", {{1, 63}});
  lib.Exec("DELETE FROM DOCSADM.NEEDS_SECURING");
  lib.Queue(101).Queue(102).Queue(103).Queue(104).QueueRow({.Sid = 105, .RetryCount = 5});
  // Read-only documents come with the batch's top-up.
  w.S().Options.BatchSize = "100";
  w.S().Options.Retry_Count = "5";
  h.sim->GetFaults().ProfilesNotSaving = {105};

  bool moved = false;
  h.ui.OnYield = [&] {
    if (!moved && h.ui.StatusText().starts_with("Assigning Security for Item #102")) {
      moved = true;
      EXPECT_TRUE(lib.Sql("UPDATE DOCSADM.PROFILE SET MATTER = 4002 WHERE DOCNUMBER = 102").Ok());
    }
  };
  w.Tick("LIB1");
  w.Go();
  EXPECT_TRUE(moved);

  std::vector<std::string> rows = lib.Query(
      "SELECT DOCNUMBER, MATTER, STATUS, READONLY_DATE, LAST_EDIT_DATE, LAST_PRF_EDIT_DATE, "
      "DEFAULT_RIGHTS FROM DOCSADM.PROFILE ORDER BY DOCNUMBER");
  for (const std::string& row :
       lib.Query("SELECT THING, PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.SECURITY ORDER BY THING, "
                 "PERSONORGROUP")) {
    rows.push_back("SECURITY " + row);
  }
  for (const std::string& row : lib.Query("SELECT SID, STATUS, LOCKED_BY, RETRY_COUNT FROM "
                                          "DOCSADM.NEEDS_SECURING ORDER BY SID")) {
    rows.push_back("NEEDS_SECURING " + row);
  }
  return rows;
}

TEST(DayFirstLogin, ASecuringRunLeavesTheSameRows) {
  const std::vector<std::string> month_first = RowsAfterRun("");
  // What the run does under the usual login: the read-only documents keep their date, and only
  // the moved document waits for the next run.
  EXPECT_THAT(std::vector<std::string>(month_first.begin(), month_first.begin() + 5),
              ElementsAre("101|4001|0|NULL|2024-01-01 09:00:00.000|2024-01-01 09:00:00.000|1",
                          "102|4002|0|NULL|NULL|NULL|1",
                          "103|4001|19|2024-01-05 09:00:00.000|2024-01-01 09:00:00.000|2024-01-01 "
                          "09:00:00.000|1",
                          "104|4001|0|NULL|2024-02-03 09:30:00.000|NULL|1",
                          StartsWith("105|4001|19|2024-01-05 09:00:00.000|")));
  std::vector<std::string> queue;
  std::copy_if(month_first.begin(), month_first.end(), std::back_inserter(queue),
               [](const std::string& row) { return row.starts_with("NEEDS_SECURING "); });
  EXPECT_THAT(queue, ElementsAre("NEEDS_SECURING 102|0||0"));

  EXPECT_EQ(RowsAfterRun("dmy"), month_first);
}

}  // namespace
}  // namespace runtest
