// The maintenance commands as the menu starts them: the frame options each one takes, and the
// refusal while a securing run is busy.

#include <functional>

#include "tools/duplicate_security.h"
#include "tools/duplicate_walls.h"
#include "tools/security_repair.h"
#include "tools/wall_conversion.h"
#include "tools_world.h"

namespace stockade::tools_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using Command = std::function<void(Session&)>;
// Each command builds its tool for one call and starts it through the menu handler, so the frame's
// library dialog, checks and clean-up are part of what is tested.
const Command kConvert = [](Session& s) { WallConversion(s).MNStockadeConvertVeldrun_Click(); };
const Command kFix = [](Session& s) { SecurityRepair(s).MNStockadeFix_Click(); };
const Command kDupSecurity = [](Session& s) {
  DuplicateSecurityRemoval(s).MNStockadeRemoveDupSecurity_Click();
};
const Command kDupWalls = [](Session& s) {
  DuplicateWallRemoval(s).MNStockadeRemoveDupWalls_Click();
};

// LIB2, chosen in the library dialog, as the case needs it.
struct Lib2 {
  // The defaults let all four commands run to the end; a case changes just the field whose check
  // it is about.
  bool Installed = true;
  bool SecureValues = true;
  // The admin's only group in LIB2 carries this value. At 254 the repair and the wall clean-up
  // already refuse, so they need the full 255, while the conversion and the security clean-up run
  // even at 0.
  int UnivAccess = 255;
};

// LIB1 is current and set up; LIB2 has a trustee-less profile, a duplicate SECURITY pair, a
// duplicate wall row and a SECURE_VALUES row when it has the tables for them.
class MaintenanceMenuWorld {
 public:
  // Gives each command something to change in LIB2, so that an unchanged library means the command
  // did stop. The libraries must be complete before w.Start(), and rows go only into tables that
  // the chosen options create.
  explicit MaintenanceMenuWorld(const Lib2& lib2) : m_installed(lib2.Installed) {
    w.AddLibrary("LIB1").InstallSystemTablesForTests();
    dmsim::SchemaOptions schema;
    schema.SecureValues = lib2.SecureValues;
    // The two equal SECURITY rows are one pair of duplicates, hence the 1 entry in the removal
    // question. Document 101 has no trustee of its own, which accounts for the 1 item the repair
    // reports.
    testsupport::LibraryFixture& lib = w.h.fx.AddLibrary("LIB2", schema)
                                           .Group(30, "LIB2_ADMINS", lib2.UnivAccess)
                                           .Person(kAdmin, "ADMIN", 30)
                                           .Client(5, "00005")
                                           .Profile({.SystemId = 5001, .DocNumber = 101})
                                           .Security(700, 12, 45)
                                           .Security(700, 12, 45);
    if (lib2.SecureValues) {
      // Client 5 with matter 0 is the single row to convert; it yields the 1 item for 1 wall in
      // the conversion's message.
      lib.Exec(
          "INSERT INTO DOCSADM.SECURE_VALUES (CLIENT_ID, MATTER_ID, GROUP_ID, "
          "SECURITY_RIGHTS) VALUES (5, 0, 100, 'Full Access')");
    }
    if (lib2.Installed) {
      // The same trustee twice on one wall leaves one row to remove.
      lib.InstallSystemTablesForTests().Wall(7, "MATTER", {{12, 63}, {12, 63}});
    }
    w.Start();
  }
  // What the commands may change in LIB2; the public row that the first visit of the library
  // puts in place is left out.
  std::vector<std::string> Lib2Rows() {
    // SECURITY and wall rows are put in one list, so a change in either shows up in a single
    // comparison.
    std::vector<std::string> rows;
    for (const std::string& row : w.Security("LIB2")) {
      if (row != "0|0|255") rows.push_back(row);
    }
    // A library that is not set up has no wall table to query.
    if (m_installed) {
      for (const std::string& row : w.Walls("LIB2")) rows.push_back(row);
    }
    return rows;
  }

  ToolsWorld w;

 private:
  bool m_installed;
};

TEST(MaintenanceMenuTest, EachCommandOpensThroughTheFrameWithItsOptions) {
  const std::string yes_no_fix = SecurityRepair::Confirmation();
  const std::string first_question =
      "Are you sure you want to remove duplicate security entries in library LIB2?";
  const std::string not_set_up = "Stockade is not setup in LIB2.";
  const std::string no_rights = "You do not have the necessary rights to process library LIB2.";
  struct Case {
    const char* name;
    Command command;
    Lib2 lib2;
    // No value stands for the library dialog being cancelled.
    std::optional<std::string> choice;
    // Questions without a scripted answer are accepted, so an empty list lets the command run
    // through.
    std::vector<int> answers;
    std::vector<std::string> messages;
    bool changed;  // LIB2's rows changed
  };
  // Cancelling is silent except for the conversion, which reports it. The cases also pin which
  // checks a command leaves out: the repair and the security clean-up work in a library that is
  // not set up, and the conversion asks for no rights. The security clean-up asks twice, the
  // second time with the number of entries found.
  const Case cases[] = {
      {"convert_canceled_with_notice",
       kConvert,
       {},
       std::nullopt,
       {},
       {"Procedure canceled"},
       false},
      {"convert_not_set_up", kConvert, {.Installed = false}, "LIB2", {}, {not_set_up}, false},
      {"convert_without_secure_values",
       kConvert,
       {.SecureValues = false},
       "LIB2",
       {},
       {"SECURE_VALUES table does not exist in library LIB2 - procedure canceled"},
       false},
      {"convert_needs_no_rights",
       kConvert,
       {.UnivAccess = 0},
       "LIB2",
       {},
       {"1 items added for 1 walls with 0 documents in library LIB2"},
       true},
      {"fix_canceled_silently", kFix, {}, std::nullopt, {}, {}, false},
      {"fix_needs_rights", kFix, {.UnivAccess = 254}, "LIB2", {}, {no_rights}, false},
      {"fix_answered_no", kFix, {}, "LIB2", {platform::ui::kAnswerNo}, {yes_no_fix}, false},
      {"fix_needs_no_set_up",
       kFix,
       {.Installed = false},
       "LIB2",
       {},
       {yes_no_fix, "1 item(s) updated"},
       true},
      {"dup_security_canceled_silently", kDupSecurity, {}, std::nullopt, {}, {}, false},
      {"dup_security_answered_no",
       kDupSecurity,
       {},
       "LIB2",
       {platform::ui::kAnswerNo},
       {first_question},
       false},
      {"dup_security_needs_no_set_up_or_rights",
       kDupSecurity,
       {.Installed = false, .UnivAccess = 0},
       "LIB2",
       {},
       {first_question,
        "You are about to remove 1 security entries from library LIB2 - do you want to continue?",
        "A total of 1 duplicate security items were processed"},
       true},
      {"dup_walls_canceled_silently", kDupWalls, {}, std::nullopt, {}, {}, false},
      {"dup_walls_not_set_up", kDupWalls, {.Installed = false}, "LIB2", {}, {not_set_up}, false},
      {"dup_walls_needs_rights", kDupWalls, {.UnivAccess = 254}, "LIB2", {}, {no_rights}, false},
      {"dup_walls_runs",
       kDupWalls,
       {},
       "LIB2",
       {},
       {"1 duplicate item(s) removed and 0 item(s) added to the STOCKADE_LINK table in library "
        "LIB2"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaintenanceMenuWorld m(c.lib2);
    // Taken after the session has started and before the command, so the comparison shows the
    // command's work alone.
    const std::vector<std::string> before = m.Lib2Rows();
    m.w.h.ui.LibraryChoices = {c.choice};
    m.w.h.ui.MessageAnswers.assign(c.answers.begin(), c.answers.end());

    c.command(m.w.S());

    EXPECT_EQ(m.w.TakeMessages(), c.messages);
    // Compared with the flag in both directions: a refused command must leave the rows alone, and
    // an accepted one must really alter them.
    EXPECT_EQ(m.Lib2Rows() != before, c.changed);
    // Whatever the outcome, the command has to give back the library that was current, the status
    // text and the pointer, and close the work it opened. A depth above 0 would mean that an early
    // return skipped this.
    EXPECT_EQ(m.w.S().CurrentLibraryName(), "LIB1");
    EXPECT_EQ(m.w.h.ui.StatusText(), kWaiting);
    EXPECT_EQ(m.w.h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
    EXPECT_EQ(m.w.S().Work.Depth(), 0);
  }
}

TEST(MaintenanceMenuTest, BulkRewritesAreRefusedWhileASecuringRunIsBusy) {
  // All four commands rewrite rows in bulk, so each must be refused.
  for (const Command& command : {kConvert, kFix, kDupSecurity, kDupWalls}) {
    MaintenanceMenuWorld m({});
    const std::vector<std::string> before = m.Lib2Rows();
    // A choice is kept ready although it must not be used: if the dialog opened, the choice would
    // be taken and the list would shrink.
    m.w.h.ui.LibraryChoices = {"LIB2"};
    // The flag alone is enough for the refusal; no securing run is started.
    m.w.S().Process.IsBusy = true;

    command(m.w.S());

    // Stops the test here if there is no message, since the next checks read the first one.
    ASSERT_EQ(m.w.h.ui.Messages.size(), 1u);
    EXPECT_EQ(m.w.h.ui.Messages[0].Prompt,
              "A securing run is in progress - try again when it has finished");
    EXPECT_EQ(m.w.h.ui.Messages[0].Style, platform::ui::kMbInformation);
    EXPECT_EQ(m.w.h.ui.LibraryChoices.size(), 1u);  // no library dialog
    EXPECT_EQ(m.Lib2Rows(), before);
  }
}

}  // namespace
}  // namespace stockade::tools_test
