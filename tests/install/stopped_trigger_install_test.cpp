// Set-up and Re-Install Triggers on an installed library, stopped after each of their statements
// in turn (the process killed, the server gone). A DM user saves a document then, and the command,
// run again later by a new process, goes to its end: the save is queued, and the library keeps
// one trigger on each table.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

#include "install/library_install_commands.h"
#include "session/session_harness.h"

namespace stockade {
namespace {

using testing::ElementsAre;

using Command = void (LibraryInstallCommands::*)();

testsupport::LibraryFixture& Library(testsupport::DmFixture& fx) {
  return fx.AddLibrary("LIB1")
      .Group(20, "DOCS_SUPERVISORS", 255)
      .Person(1001, "ADMIN", 20)
      .Member(1001, 20)
      .Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .FilePart(601, 4001)
      .Profile({.SystemId = 5101, .DocNumber = 101, .Matter = 4001, .FilePart = 601});
}

bool NamesATrigger(std::string statement) {
  for (char& c : statement) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return statement.find("TRIGGER") != std::string::npos;
}

std::vector<std::string> TriggerNames(testsupport::LibraryFixture& lib, const char* table) {
  std::vector<std::string> names;
  for (const auto& trigger : lib.Db().TriggersOn(table)) names.push_back(trigger.Name);
  return names;
}

// The statements of the command on a library set up before, from the first that names a
// trigger on: where a stop can fall between a drop and a create.
std::pair<std::size_t, std::size_t> TriggerStatements(Command command) {
  testsupport::SessionHarness h;
  Library(h.fx);
  Session& s = h.StartFusion();
  LibraryInstallCommands(s).MNStockadeSetup_Click();
  const std::size_t before = h.factory->Executed.size();
  (LibraryInstallCommands(s).*command)();
  const std::vector<std::string>& run = h.factory->Executed;
  std::size_t first = run.size();
  for (std::size_t i = before; i < run.size() && first == run.size(); ++i) {
    if (NamesATrigger(run[i])) first = i;
  }
  EXPECT_LT(first, run.size());
  return {first - before, run.size() - before};
}

TEST(StoppedTriggerInstall, ASaveWhileTheTriggerIsReplacedIsQueued) {
  struct Case {
    const char* name;
    Command command;
  };
  for (const Case& c :
       {Case{"setup", &LibraryInstallCommands::MNStockadeSetup_Click},
        Case{"reinstall", &LibraryInstallCommands::MNStockadeReInstallTriggers_Click}}) {
    const auto [first, count] = TriggerStatements(c.command);
    for (std::size_t steps = first + 1; steps <= count; ++steps) {
      SCOPED_TRACE(std::string(c.name) + " stopped after " + std::to_string(steps) +
                   " statement(s)");
      testsupport::SessionHarness h;
      testsupport::LibraryFixture& lib = Library(h.fx);
      Session& s = h.StartFusion();
      LibraryInstallCommands(s).MNStockadeSetup_Click();
      h.sim->GetFaults().ServerStopsAfter = static_cast<std::int32_t>(steps);
      (LibraryInstallCommands(s).*c.command)();
      h.sim->GetFaults().ServerStopsAfter = -1;

      lib.Exec("DELETE FROM DOCSADM.NEEDS_SECURING");
      ASSERT_TRUE(lib.Sql("UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = '2024-02-01T10:00:00' "
                          "WHERE DOCNUMBER = 101")
                      .Ok());

      testsupport::SessionHarness next;
      Session& again = next.StartFusionOn(h.fx.GetInstallation());
      (LibraryInstallCommands(again).*c.command)();
      EXPECT_THAT(lib.Query("SELECT SID || '|' || STATUS FROM DOCSADM.NEEDS_SECURING"),
                  ElementsAre("101|0"));
      EXPECT_THAT(TriggerNames(lib, "PROFILE"), ElementsAre("PROFILE_NEEDS_SECURING"));
      EXPECT_THAT(TriggerNames(lib, "PD_FILE_PART"), ElementsAre("PD_FILE_PART_NEEDS_SECURING"));
    }
  }
}

}  // namespace
}  // namespace stockade
