// A library set up by the program queues its edited documents through the installed triggers, and
// a securing run leaves the queue empty: the document's own writes do not queue it again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/library_install_commands.h"
#include "run_harness.h"

namespace runtest {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(InstalledTriggerRun, EditsAreQueuedAndTheRunLeavesTheQueueEmpty) {
  testsupport::SessionHarness h;
  auto& lib = h.fx.AddLibrary("LIB1");
  lib.Group(1, "DOCS_SUPERVISORS", 255)
      .Person(1001, "ADMIN", 1)
      .Member(1001, 1)
      .Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .FilePart(601, 4001);
  for (int doc : {101, 103, 104, 105}) {
    lib.Profile(
        {.SystemId = 5000 + doc,
         .DocNumber = doc,
         .Author = 1001,
         .Typist = 1001,
         .Matter = 4001,
         .FilePart = doc == 103 || doc == 104 ? std::optional<std::int32_t>(601) : std::nullopt});
  }
  // A profile whose edit dates are NULL: every write of its row passes the trigger's date test.
  lib.Profile({.SystemId = 5102,
               .DocNumber = 102,
               .Author = 1001,
               .Typist = 1001,
               .Matter = 4001,
               .LastEditDate = std::nullopt,
               .LastPrfEditDate = std::nullopt});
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
  EXPECT_THAT(h.Query("LIB1", "SELECT PERSONORGROUP FROM DOCSADM.SECURITY WHERE THING = 5101"),
              testing::Contains("1"));
}

}  // namespace
}  // namespace runtest
