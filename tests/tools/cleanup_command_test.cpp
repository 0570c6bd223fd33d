// The menu's queue clean-up: the library it works on, and its refusal while a run is busy.

#include "tools/cleanup_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run/queue_cleanup.h"
#include "run/run_harness.h"
#include "session/sql_gateway.h"

namespace toolstest {
namespace {

using runtest::SecuredLibrary;
using runtest::Workstation;
using stockade::CleanupCommand;
using testing::ElementsAre;

std::vector<std::string> Rows(testsupport::SessionHarness& h, const std::string& library) {
  return h.Query(library, "SELECT SID, STATUS, LOCKED_BY FROM DOCSADM.NEEDS_SECURING ORDER BY SID");
}

TEST(CleanupCommandTest, CleansTheChosenLibraryAndComesBack) {
  testsupport::SessionHarness h;
  SecuredLibrary(h.fx, "LIB1", 1).Queue(101);
  SecuredLibrary(h.fx, "LIB2", 1).QueueRow({.Sid = 101, .Status = 1, .LockedBy = "WS1"});
  Workstation<> w(h);
  h.ui.SetStatusText("Waiting for user input");
  CleanupCommand command(w.S());

  h.ui.LibraryChoices.push_back(std::nullopt);
  command.MNStockadeCleanup_Click();
  EXPECT_EQ(h.ui.Messages.back().Prompt, "Procedure canceled");

  h.ui.LibraryChoices.push_back("LIB2");
  command.MNStockadeCleanup_Click();
  EXPECT_EQ(h.ui.Messages.back().Prompt, "0 row(s) removed from NEEDS_UPDATING");
  EXPECT_THAT(Rows(h, "LIB2"), ElementsAre("101|0|"));
  EXPECT_EQ(w.S().CurrentLibraryName(), "LIB1");
  EXPECT_EQ(h.ui.StatusText(), "Waiting for user input");
  EXPECT_EQ(h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
}

TEST(CleanupCommandTest, TheLimitClauseSuitsTheEngineOfTheChosenLibrary) {
  // The session starts in an Oracle library; the clean-up is asked for a SQL Server one.
  testsupport::SessionHarness h;
  dmsim::LibraryConfig oracle;
  oracle.Name = "ORA";
  oracle.Owner = "DOCSADM";
  oracle.EngineCode = dmsim::kEngineOracle;
  h.fx.AddLibrary(oracle).Group(20, "DOCS_SUPERVISORS", 255).Person(1001, "ADMIN", 20);
  SecuredLibrary(h.fx, "LIB1", 1).Queue(101).Queue(999);
  Workstation<> w(h);
  ASSERT_EQ(w.S().CurrentLibraryName(), "ORA");
  h.factory->Executed.clear();

  h.ui.LibraryChoices.push_back("LIB1");
  CleanupCommand(w.S()).MNStockadeCleanup_Click();

  // The steps' deletes; the lock reset's delete of the waiting rows it marked beside the rows
  // it let go of is not sliced.
  const std::string twinned = stockade::SqlGateway::SubstituteOwner(
      stockade::QueueCleanup::LockResetStatements("WS1").DeleteMarked, "DOCSADM");
  std::vector<std::string> deletes;
  for (const std::string& statement : h.factory->Executed) {
    if (statement.starts_with("DELETE ") && statement != twinned) deletes.push_back(statement);
  }
  ASSERT_FALSE(deletes.empty());
  for (const std::string& statement : deletes) {
    EXPECT_TRUE(statement.starts_with("DELETE TOP(2000) FROM ")) << statement;
  }
  EXPECT_EQ(h.ui.Messages.back().Prompt, "1 row(s) removed from NEEDS_UPDATING");
  EXPECT_EQ(w.S().CurrentLibraryName(), "ORA");
}

TEST(CleanupCommandTest, RefusedWhileASecuringRunIsBusy) {
  testsupport::SessionHarness h;
  SecuredLibrary(h.fx, "LIB1", 1).Queue(101).Queue(999);
  // This workstation's claim in LIB2 must stay its own while the run goes on.
  SecuredLibrary(h.fx, "LIB2", 1).QueueRow({.Sid = 101, .Status = 1, .LockedBy = "WS1"});
  Workstation<> w(h);
  w.Tick("LIB1");
  bool menu_used = false;
  h.ui.OnYield = [&] {
    if (menu_used || !h.ui.StatusText().ends_with("step 4 (1)")) return;
    menu_used = true;
    h.ui.LibraryChoices.push_back("LIB2");
    CleanupCommand(w.S()).MNStockadeCleanup_Click();
  };

  w.Go();

  ASSERT_TRUE(menu_used);
  ASSERT_FALSE(h.ui.Messages.empty());
  EXPECT_EQ(h.ui.Messages.front().Prompt,
            "A securing run is in progress - try again when it has finished");
  EXPECT_EQ(h.ui.Messages.front().Style, platform::ui::kMbInformation);
  EXPECT_EQ(h.ui.LibraryChoices.size(), 1u);  // no library dialog
  EXPECT_THAT(Rows(h, "LIB2"), ElementsAre("101|1|WS1"));
  EXPECT_THAT(w.engine->Docs(), ElementsAre(101));
}

}  // namespace
}  // namespace toolstest
