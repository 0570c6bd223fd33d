// The override column window's logic: loading the list and the stored definition, and saving the
// choice into every library that has TARN_SETTINGS.

#include "install/override_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session/session_harness.h"
#include "session/text_util.h"

namespace stockade {
namespace {

using platform::ui::kMbExclamation;
using platform::ui::MousePointer;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

// Each stored row comes back as one string such as BYPASS=BYPASS_WALLS, so a single comparison
// checks both the kind of override and its column. An empty result means that the library holds no
// definition.
const char* const kDefinition =
    "SELECT SUB_KEY || '=' || CHAR_VAL FROM DOCSADM.TARN_SETTINGS WHERE MASTER_KEY = 'STOCKADE' "
    "AND SECTION_KEY = 'OVERRIDE_DEFINITION' ORDER BY SUB_KEY";

// A further PROFILE check-box column, registered as the DM registers one.
void CheckBoxColumn(testsupport::LibraryFixture& lib, std::int32_t id, const std::string& name) {
  // Only the registration row is written; no column is added to PROFILE itself. The name goes into
  // the SQL text as it is, so it must not contain a quote.
  lib.Exec("INSERT INTO DOCSADM.DOCSCOLUMN (SYSTEM_ID, TBNAME, COLNAME, OBJECTTYPE) VALUES (" +
           std::to_string(id) + ", 'PROFILE', '" + name + "', 'CHECKBOX')");
}

// Holds the one harness for tests with a single scenario. The tests that loop over cases build a
// fresh harness per case instead, so that libraries and stored definitions of one case cannot
// reach the next.
class OverrideSettingsTest : public testing::Test {
 protected:
  testsupport::LibraryFixture& AddLibrary(const std::string& name, bool settings = true,
                                          bool bypass_column = true) {
    auto& lib = h.fx.AddLibrary(name, {.OverrideColumn = bypass_column})
                    .Group(20, "ADMINS", 255)
                    .Person(1001, "ADMIN", 20);
    // Skipping this step is what leaves a library without TARN_SETTINGS, the state that the test
    // of the disabled save needs.
    if (settings) lib.InstallSystemTablesForTests();
    return lib;
  }

  testsupport::SessionHarness h;
};

TEST_F(OverrideSettingsTest, LoadsTheListAndTheStoredDefinition) {
  struct Case {
    const char* Name;
    // Written in this order before the session starts. An empty list leaves the table present but
    // without a definition.
    std::vector<std::pair<std::string, std::string>> Stored;  // SUB_KEY, CHAR_VAL
    std::string Selected;
    bool Include;
    // Bypass and IncludeColumn are the stored names, trimmed but in their stored letter case,
    // while Selected is the list's own spelling: " keep_open " gives IncludeColumn "keep_open" and
    // Selected "KEEP_OPEN". A kind with no row reads as ***NONE***.
    std::string Bypass;
    std::string IncludeColumn;
  };
  const Case cases[] = {
      {"nothing_stored", {}, "***NONE***", false, "***NONE***", "***NONE***"},
      // The entry is selected whatever the stored letter case.
      {"include_in_other_case",
       {{"include", " keep_open "}},
       "KEEP_OPEN",
       true,
       "***NONE***",
       "keep_open"},
      // No longer a check-box column: nothing matches, the name is still what was stored.
      {"stored_column_gone", {{"BYPASS", "GONE"}}, "***NONE***", false, "GONE", "***NONE***"},
      // Both kinds: the check box follows the last row read, the list the first entry that
      // matches either.
      {"both_rows",
       {{"BYPASS", "KEEP_OPEN"}, {"INCLUDE", "BYPASS_WALLS"}},
       "BYPASS_WALLS",
       true,
       "KEEP_OPEN",
       "BYPASS_WALLS"},
      {"stored_none", {{"INCLUDE", "***NONE***"}}, "***NONE***", true, "***NONE***", "***NONE***"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::SessionHarness fresh;
    auto& lib1 = fresh.fx.AddLibrary("LIB1").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
    lib1.InstallSystemTablesForTests();
    CheckBoxColumn(lib1, 90001, "KEEP_OPEN");
    // Registered as a check box like the others, yet expected to be missing from the list, because
    // a name with spaces is not offered.
    CheckBoxColumn(lib1, 90002, "NOT A NAME");
    for (const auto& [key, value] : c.Stored) {
      lib1.Setting("STOCKADE", "OVERRIDE_DEFINITION", key, value);
    }
    Session& s = fresh.StartFusion();
    // Taken after the session has connected and before the window loads, so that a difference
    // later could only come from the window.
    const std::string bypass_before = s.Library.BypassColumn;
    const std::string include_before = s.Library.IncludeColumn;

    OverrideSettings window(s);
    window.Form_Load();

    EXPECT_THAT(window.Columns(), ElementsAre("***NONE***", "BYPASS_WALLS", "KEEP_OPEN"));
    // In both_rows the two stored names both match an entry, and BYPASS_WALLS wins because it
    // stands before KEEP_OPEN in the list, although KEEP_OPEN is the bypass column.
    EXPECT_EQ(window.Selected(), c.Selected);
    EXPECT_EQ(window.Include(), c.Include);
    EXPECT_EQ(window.BypassColumn(), c.Bypass);
    EXPECT_EQ(window.IncludeColumn(), c.IncludeColumn);
    EXPECT_TRUE(window.CanSave());
    EXPECT_THAT(fresh.ui.Messages, IsEmpty());
    // What the securing side reads stays as the library switch set it.
    EXPECT_EQ(s.Library.BypassColumn, bypass_before);
    EXPECT_EQ(s.Library.IncludeColumn, include_before);
    EXPECT_EQ(fresh.ui.GetMousePointer(), MousePointer::Default);
  }
}

TEST_F(OverrideSettingsTest, LibraryWithoutSettingsTableOffersNoSaving) {
  AddLibrary("LIB1", false);
  AddLibrary("LIB2").Setting("STOCKADE", "OVERRIDE_DEFINITION", "BYPASS", "BYPASS_WALLS");
  Session& s = h.StartFusion();

  OverrideSettings window(s);
  window.Form_Load();

  ASSERT_EQ(h.ui.Messages.size(), 1u);
  EXPECT_EQ(h.ui.Messages[0].Prompt,
            "Error: Unable to set bypass column for library LIB1 because the TARN_SETTINGS table "
            "is not found");
  EXPECT_EQ(h.ui.Messages[0].Style, kMbExclamation);
  // LIB1 does have the BYPASS_WALLS column, so the bare list shows that without the settings table
  // no columns are offered at all.
  EXPECT_THAT(window.Columns(), ElementsAre("***NONE***"));
  EXPECT_FALSE(window.CanSave());
  // Loading writes nothing: the definition in the other library is still there.
  EXPECT_THAT(h.Query("LIB2", kDefinition), ElementsAre("BYPASS=BYPASS_WALLS"));
}

TEST_F(OverrideSettingsTest, SavesIntoEveryLibraryThatHasTheSettingsTable) {
  struct Case {
    const char* Name;
    std::string Column;
    bool Include;
    // Expected definitions after the save. LIB2 has no table to query and LIB3 ends the same in
    // every case, so neither needs a field.
    std::vector<std::string> Lib1, Lib4, Lib5;
  };
  const Case cases[] = {
      // LIB4 lacks the column: its definition stays, with a warning.
      {"bypass",
       "BYPASS_WALLS",
       false,
       {"BYPASS=BYPASS_WALLS"},
       {"INCLUDE=OLD"},
       {"BYPASS=BYPASS_WALLS"}},
      {"include_any_case",
       "bypass_walls",
       true,
       {"INCLUDE=bypass_walls"},
       {"INCLUDE=OLD"},
       {"INCLUDE=bypass_walls"}},
      // No column: the definition goes from every library with the table.
      {"none", "***NONE***", false, {}, {}, {}},
      {"blank", "  ", true, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::SessionHarness fresh;
    auto add = [&](const std::string& name, bool settings, bool column) -> auto& {
      auto& lib = fresh.fx.AddLibrary(name, {.OverrideColumn = column})
                      .Group(20, "ADMINS", 255)
                      .Person(1001, "ADMIN", 20);
      if (settings) {
        // Every library with the table starts with an INCLUDE row. The bypass case expects only
        // BYPASS=BYPASS_WALLS afterwards, which proves that a save removes the row of the other
        // kind as well as writing its own.
        lib.InstallSystemTablesForTests().Setting("STOCKADE", "OVERRIDE_DEFINITION", "INCLUDE",
                                                  "OLD");
      }
      return lib;
    };
    add("LIB1", true, true);
    add("LIB2", false, true);  // no TARN_SETTINGS
    add("LIB3", true, true);   // cannot be connected
    add("LIB4", true, false);  // no BYPASS_WALLS
    add("LIB5", true, true);
    Session& s = fresh.StartFusion();
    // Set only once the session is up, so the start succeeds and the failure first shows when the
    // save tries to switch to LIB3.
    fresh.sim->GetFaults().LibrariesWithoutUserName = {"LIB3"};
    fresh.Mark();
    std::vector<std::string> statuses;

    OverrideSettings window(s);
    // Save is called without Form_Load: it takes the column and the kind from its arguments, not
    // from the loaded selection.
    window.Save(c.Column, c.Include, [&](const std::string& text) { statuses.push_back(text); });

    EXPECT_EQ(fresh.Query("LIB1", kDefinition), c.Lib1);
    // Even the cases that clear the definition leave LIB3 alone, and its failure does not keep
    // LIB4 and LIB5 from being handled.
    EXPECT_EQ(fresh.Query("LIB3", kDefinition), std::vector<std::string>{"INCLUDE=OLD"});
    EXPECT_EQ(fresh.Query("LIB4", kDefinition), c.Lib4);
    EXPECT_EQ(fresh.Query("LIB5", kDefinition), c.Lib5);
    // The status is reported for each library in turn, including LIB2 and LIB3, where nothing gets
    // saved.
    EXPECT_THAT(statuses, ElementsAre("Setting bypass column in library LIB1",
                                      "Setting bypass column in library LIB2",
                                      "Setting bypass column in library LIB3",
                                      "Setting bypass column in library LIB4",
                                      "Setting bypass column in library LIB5"));
    const auto warning = Contains(AllOf(
        StartsWith("Warning:"), HasSubstr("column " + c.Column +
                                          " is not a PROFILE check-box column in library LIB4 "
                                          "- override not changed")));
    // An empty Lib4 marks the cases without a column. They have no name to look up in PROFILE, so
    // LIB4 is cleared without a warning.
    if (c.Lib4.empty()) {
      EXPECT_THAT(fresh.LinesSinceMark(), Not(warning));
    } else {
      EXPECT_THAT(fresh.LinesSinceMark(), warning);
    }
    EXPECT_THAT(fresh.ui.Messages, IsEmpty());
    // The save moves through all the libraries and must end on the one that was current before,
    // not on LIB5.
    EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
    EXPECT_EQ(fresh.ui.GetMousePointer(), MousePointer::Default);
  }
}

// A quote in the chosen name cannot break the statement.
TEST(OverrideStatements, QuoteIsDoubled) {
  // Checks the statement text alone, with no session: O'BRIEN must appear as O''BRIEN inside the
  // literal, and [OWNER] is still unreplaced at this stage.
  EXPECT_EQ(PlainStatementText(OverrideSettings::InsertDefinitionStatement("BYPASS", "O'BRIEN")),
            "INSERT INTO [OWNER].TARN_SETTINGS (MASTER_KEY, SECTION_KEY, SUB_KEY, KEY_TYPE, "
            "CHAR_VAL) VALUES('STOCKADE', 'OVERRIDE_DEFINITION', 'BYPASS', 1, 'O''BRIEN')");
}

}  // namespace
}  // namespace stockade
