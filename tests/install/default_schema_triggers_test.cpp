// The queue triggers of a library whose login has a default schema other than the owner ("dbo"
// while the tables belong to DOCSADM), as a firm's DM often configures it: a one-part trigger name
// resolves to dbo there and finds nothing. The set-up, Re-Install Triggers and the removal still
// find, replace and drop the owner's triggers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/library_install_commands.h"
#include "install/library_removal.h"
#include "session/session_harness.h"

namespace stockade {
namespace {

using platform::ui::kAnswerNo;
using platform::ui::kAnswerYes;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

std::vector<std::string> TriggerBodies(testsupport::LibraryFixture& lib, const char* table) {
  std::vector<std::string> bodies;
  for (const auto& trigger : lib.Db().TriggersOn(table)) {
    bodies.push_back(trigger.Name + ": " + trigger.Body);
  }
  return bodies;
}

TEST(OtherDefaultSchema, TriggersAreReplacedOnceAndRemoved) {
  testsupport::SessionHarness h;
  h.fx.SetLogin("dbo", "");
  testsupport::LibraryFixture& lib = h.fx.AddLibrary("LIB1")
                                         .Group(20, "DOCS_SUPERVISORS", 255)
                                         .Person(1001, "ADMIN", 20)
                                         .Member(1001, 20)
                                         .Client(3001, "00123")
                                         .Matter(4001, "00123-01", 3001)
                                         .FilePart(601, 4001)
                                         .Profile({.SystemId = 5101,
                                                   .DocNumber = 101,
                                                   .Author = 1001,
                                                   .Typist = 1001,
                                                   .Matter = 4001,
                                                   .FilePart = 601});
  Session& s = h.StartFusion();
  // The login really does resolve one-part names elsewhere.
  ASSERT_EQ(lib.Sql("SELECT object_id('PROFILE')").Rows.at(0).at(0), std::nullopt);

  s.Process.BuildDate = "1-Dec-2026";
  LibraryInstallCommands(s).MNStockadeSetup_Click();
  ASSERT_THAT(h.ui.Messages.back().Prompt, StartsWith("Stockade Setup complete for LIB1"));
  s.Process.BuildDate = "14-Dec-2026";
  h.ui.Messages.clear();
  LibraryInstallCommands(s).MNStockadeReInstallTriggers_Click();

  ASSERT_EQ(h.ui.Messages.size(), 2u);
  EXPECT_THAT(h.ui.Messages[1].Prompt,
              StartsWith("Stockade triggers re-installed in library LIB1"));
  EXPECT_THAT(h.ReadLog(), Not(HasSubstr("Unable to create trigger")));
  for (const char* table : {"PROFILE", "PD_FILE_PART"}) {
    SCOPED_TRACE(table);
    EXPECT_THAT(TriggerBodies(lib, table),
                ElementsAre(AllOf(StartsWith(std::string(table) + "_NEEDS_SECURING: "),
                                  HasSubstr("CREATED WITH VERSION DATED 14-DEC-2026"))));
  }

  // A profile saved and a file part saved are queued, each once.
  lib.Exec("DELETE FROM DOCSADM.NEEDS_SECURING");
  ASSERT_TRUE(lib.Sql("UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = '2024-02-01T10:00:00' "
                      "WHERE DOCNUMBER = 101")
                  .Ok());
  EXPECT_THAT(lib.Query("SELECT SID || '|' || STATUS FROM DOCSADM.NEEDS_SECURING"),
              ElementsAre("101|0"));
  lib.Exec("DELETE FROM DOCSADM.NEEDS_SECURING");
  ASSERT_TRUE(
      lib.Sql("UPDATE DOCSADM.PD_FILE_PART SET PD_PART_NAME = 'Renamed' WHERE SYSTEM_ID = 601")
          .Ok());
  EXPECT_THAT(lib.Query("SELECT SID || '|' || STATUS FROM DOCSADM.NEEDS_SECURING"),
              ElementsAre("101|0"));

  // The removal drops both triggers: none is left to write into the dropped queue.
  h.ui.Messages.clear();
  h.ui.MessageAnswers = {kAnswerYes, kAnswerNo, kAnswerYes};
  LibraryRemoval(s).MNStockadeRemove_Click();
  ASSERT_FALSE(h.ui.Messages.empty());
  EXPECT_EQ(h.ui.Messages.back().Prompt,
            "Finished removing Stockade information from selected libraries");
  EXPECT_THAT(TriggerBodies(lib, "PROFILE"), IsEmpty());
  EXPECT_THAT(TriggerBodies(lib, "PD_FILE_PART"), IsEmpty());
  EXPECT_FALSE(s.TableExists("NEEDS_SECURING"));
  const dmsim::SqlOutcome saved =
      lib.Sql("UPDATE DOCSADM.PROFILE SET DOCNAME = 'Edited' WHERE DOCNUMBER = 101");
  EXPECT_TRUE(saved.Ok()) << saved.ErrDescription;
}

}  // namespace
}  // namespace stockade
