/*
 * Checks how the run options travel between the session, the per-user settings store and the
 * TARN_SETTINGS table of the primary library. The first tests drive the table class alone, the
 * later ones SettingsPersistence, which uses the table, the store and a fake view together. A test
 * usually starts the session, plants stored values or sets options, saves or restores once, and
 * then reads the other side directly through the settings map or an SQL query.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/fake_view.h"
#include "app/settings_persistence.h"
#include "app/tarn_settings.h"
#include "session/session_harness.h"

namespace stockade {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char* kProduct = "Stockade for rUDEZ";

// Gives the form in which the harness keys its settings map, such as "Stockade for
// rUDEZ|General|Loop". The same product name is the MASTER_KEY of the table rows.
std::string UserKey(const std::string& section, const std::string& key) {
  return std::string(kProduct) + "|" + section + "|" + key;
}

// LIB1 is the primary library, with TARN_SETTINGS unless a test says otherwise; LIB2 is a plain
// library without it.
class SettingsTest : public testing::Test {
 protected:
  void AddLibraries(bool primary_has_table) {
    auto& lib1 = h.fx.AddLibrary("LIB1").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
    if (primary_has_table) lib1.InstallSystemTablesForTests();
    h.fx.AddLibrary("LIB2").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
  }

  // Ticks both libraries at fixed places, LIB1 at index 0 and LIB2 at index 1, which the tests
  // rely on when they call At and SetTicked.
  Session& Start(bool primary_has_table = true) {
    AddLibraries(primary_has_table);
    Session& s = h.StartFusion();
    s.LibBox.Add("LIB1", true);
    s.LibBox.Add("LIB2", true);
    return s;
  }

  // The extra condition is pasted behind the WHERE clause, so it has to begin with " AND". A row
  // comes back as one text joined by bars, as in "General|Loop|2|NULL|1": type 2 fills the number
  // column and type 1 the text column.
  std::vector<std::string> TableRows(const std::string& where = "") {
    return h.Query("LIB1",
                   "SELECT SECTION_KEY, SUB_KEY, KEY_TYPE, CHAR_VAL, INT_VAL FROM "
                   "DOCSADM.TARN_SETTINGS WHERE MASTER_KEY = 'Stockade for rUDEZ'" +
                       where + " ORDER BY SECTION_KEY, SUB_KEY");
  }

  testsupport::SessionHarness h;
  apptest::FakeView view;
  // SettingsPersistence writes the restored lock state here through a reference, so it lives in
  // the fixture and outlasts the object under test.
  bool locked = false;
};

TEST_F(SettingsTest, TableReadsTheDefaultWhenNoRowAndReplacesRowsOnWrite) {
  Session& s = Start();
  TarnSettingsTable table(s);

  // With no row the default comes back untouched, even a text for a key of number type.
  EXPECT_EQ(table.GetTarnSetting(kProduct, "General", "Loop", 2, "text default"), "text default");

  // A number key stores the leading number of the text, 0 when there is none, and rounds 2.5 to 3.
  // The sign stays, since -1 is a stored value for "on".
  const std::vector<std::pair<std::string, std::string>> number_cases = {
      {"-1", "-1"}, {"12abc", "12"}, {"abc", "0"}, {"2.5", "3"}};
  for (const auto& [value, stored] : number_cases) {
    EXPECT_TRUE(table.SaveTarnSetting(kProduct, "General", "BatchSize", 2, value));
    // The default "x" could not come from a stored number, so a match proves that the row was
    // found.
    EXPECT_EQ(table.GetTarnSetting(kProduct, "General", "BatchSize", 2, "x"), stored) << value;
  }
  // Four saves of one key leave one row with the last value, so a write replaces and does not add.
  EXPECT_THAT(TableRows(" AND SUB_KEY = 'BatchSize'"), ElementsAre("General|BatchSize|2|NULL|3"));

  // The apostrophe has to survive the trip through the SQL text.
  EXPECT_TRUE(table.SaveTarnSetting(kProduct, "General", "PauseStart", 1, "it's 09:30"));
  EXPECT_EQ(table.GetTarnSetting(kProduct, "General", "PauseStart", 1, ""), "it's 09:30");
}

TEST_F(SettingsTest, TableRunsNothingForAnEmptyKeyAnUnknownTypeOrAMissingTable) {
  Session& s = Start();
  TarnSettingsTable table(s);
  ASSERT_TRUE(table.SaveTarnSetting(kProduct, "General", "Loop", 2, "1"));
  h.Mark();
  s.Options.LogMethod = true;

  EXPECT_FALSE(table.SaveTarnSetting(kProduct, "General", "", 2, "0"));
  EXPECT_FALSE(table.SaveTarnSetting("", "", "", 1, "0"));
  EXPECT_FALSE(table.SaveTarnSetting(kProduct, "General", "Loop", 3, "0"));
  // Loop does have a row under General; the empty section alone makes the read fall back to the
  // default.
  EXPECT_EQ(table.GetTarnSetting(kProduct, "", "Loop", 2, "dflt"), "dflt");
  EXPECT_THAT(TableRows(), ElementsAre("General|Loop|2|NULL|1"));

  // The table object works on the library the session is connected to at the time of the call.
  // After this switch the same key no longer finds the row in LIB1.
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  h.Mark();
  EXPECT_FALSE(table.SaveTarnSetting(kProduct, "General", "Loop", 2, "0"));
  EXPECT_EQ(table.GetTarnSetting(kProduct, "General", "Loop", 2, "dflt"), "dflt");
  EXPECT_THAT(h.LinesSinceMark(), IsEmpty());
}

TEST_F(SettingsTest, TableStatementsStayOutOfTheVerboseLog) {
  Session& s = Start();
  TarnSettingsTable table(s);
  s.Options.LogMethod = true;
  h.Mark();
  table.SaveTarnSetting(kProduct, "General", "Loop", 2, "1");
  table.GetTarnSetting(kProduct, "General", "Loop", 2, "0");
  EXPECT_THAT(h.LinesSinceMark(), IsEmpty());
  // The option must also come out of the calls as it went in, or the verbose log would stop after
  // the first settings access.
  EXPECT_TRUE(s.Options.LogMethod);
}

// The primary library has no table here and the store is empty, so each value checked below is a
// design value or a computed one.
TEST_F(SettingsTest, FirstStartWithNothingStoredKeepsTheDesignValuesAndCentresTheWindow) {
  Session& s = Start(/*primary_has_table=*/false);
  s.LibBox.SetTicked(1, false);
  TarnSettingsTable table(s);
  SettingsPersistence persistence(s, table, view, locked);
  const RunOptions design;

  persistence.RestoreSettings();

  EXPECT_EQ(s.Options.Loop, design.Loop);
  EXPECT_EQ(s.Options.LockComputer, true);
  EXPECT_EQ(s.Options.Process_Order, true);
  EXPECT_EQ(s.Options.Loop_Delay, "0");  // a number box in its whole-number form
  EXPECT_EQ(s.Options.PauseStart, "");
  EXPECT_EQ(s.Options.FolderOption, 0);
  EXPECT_FALSE(locked);
  // The place is worked out from the size before the restore sets the normal height: the top is
  // (16200 - 6000) / 2 = 5100, where the new height of 8760 would give 3720.
  EXPECT_EQ(view.Place.Left, (28800 - 4830) / 2);
  EXPECT_EQ(view.Place.Top, (16200 - 6000) / 2);
  EXPECT_EQ(view.Place.Width, 4830);
  EXPECT_EQ(view.Place.Height, 8760);
  EXPECT_TRUE(s.LibBox.At(0).Ticked);
  EXPECT_FALSE(s.LibBox.At(1).Ticked);
  EXPECT_EQ(h.ui.StatusText(), "Finished Retrieving configuration settings");
}

TEST_F(SettingsTest, SaveWritesEveryValueInItsFormToBothStores) {
  Session& s = Start();
  // The session starts out on LIB2 although the save has to write to LIB1, so the last check can
  // show that the save returns to the library it found.
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  s.LibBox.SetTicked(1, false);
  s.Options.Loop = true;
  // The save takes the leading number, 7, from a text that the number box rule would refuse.
  s.Options.Loop_Delay = "7 sec";
  s.Options.BatchSize = "2.5";
  s.Options.RemoveSecurity = 2;
  s.Options.PauseStart = "9:30";
  // Days are indexed with Monday at 1 and Friday at 5.
  s.Options.PauseDays[1] = true;
  view.Place = {150, 300, 4830, 8760};
  TarnSettingsTable table(s);
  SettingsPersistence persistence(s, table, view, locked);

  persistence.SaveSettings();

  auto& v = h.settings.Values;
  // Library ticks and pause days are stored as -1 and 0, while options such as Loop use 1 and 0.
  EXPECT_EQ(v[UserKey("General", "Library LIB1")], "-1");
  EXPECT_EQ(v[UserKey("General", "Library LIB2")], "0");
  EXPECT_EQ(v[UserKey("General", "Loop")], "1");
  EXPECT_EQ(v[UserKey("General", "Loop_Delay")], "7");
  EXPECT_EQ(v[UserKey("General", "BatchSize")], "3");
  EXPECT_EQ(v[UserKey("General", "RemoveSecurity")], "2");
  EXPECT_EQ(v[UserKey("General", "PauseStart")], "09:30");
  EXPECT_EQ(v[UserKey("PauseDays", "Monday")], "-1");
  EXPECT_EQ(v[UserKey("PauseDays", "Sunday")], "0");
  EXPECT_EQ(v[UserKey("General", "Screen.Left")], "150");
  EXPECT_EQ(v[UserKey("General", "Process_Order")], "1");
  // Asks with count because the index operator would add the missing key to the map.
  EXPECT_EQ(v.count(UserKey("General", "Locked")), 0u);
  EXPECT_EQ(v.count(UserKey("General", "LogFile")), 0u);

  EXPECT_THAT(TableRows(" AND SUB_KEY IN ('Loop', 'PauseStart', 'RemoveSecurity', 'Monday')"),
              ElementsAre("General|Loop|2|NULL|1", "General|PauseStart|1|09:30|NULL",
                          "General|RemoveSecurity|2|NULL|2", "PauseDays|Monday|2|NULL|-1"));
  // Library ticks, position and the per-user-only keys never go to the table.
  EXPECT_THAT(TableRows(" AND (SUB_KEY LIKE 'Library%' OR SUB_KEY LIKE 'Screen%' OR "
                        "SUB_KEY IN ('LogMethod', 'Process_Order'))"),
              IsEmpty());
  EXPECT_EQ(s.CurrentLibraryName(), "LIB2");
}

// Loop is stored as 1 in the table and 0 in the store, so the result shows which of the two was
// read. Process_Order, the lock state, library ticks and position come from the store even though
// the table is there.
TEST_F(SettingsTest, RestoreTakesSharedOptionsFromTheTableAndPersonalOnesFromTheStore) {
  Session& s = Start();
  h.fx.Library("LIB1")
      .Setting(kProduct, "General", "Loop", 1)
      .Setting(kProduct, "General", "PauseEnd", "17:45")
      .Setting(kProduct, "PauseDays", "Friday", -1)
      .Setting(kProduct, "PauseTime", "Start", "08:00");
  auto& v = h.settings.Values;
  v[UserKey("General", "Loop")] = "0";
  v[UserKey("General", "AppendRights")] = "1";  // the table has no row: the default stays
  v[UserKey("General", "Library LIB2")] = "0";
  v[UserKey("General", "Process_Order")] = "0";
  v[UserKey("General", "Locked")] = "-1";
  v[UserKey("General", "Screen.Left")] = "1200";
  TarnSettingsTable table(s);
  SettingsPersistence persistence(s, table, view, locked);

  persistence.RestoreSettings();

  EXPECT_TRUE(s.Options.Loop);
  EXPECT_FALSE(s.Options.AppendRights);
  EXPECT_EQ(s.Options.PauseEnd, "17:45");
  EXPECT_TRUE(s.Options.PauseDays[5]);
  EXPECT_FALSE(s.LibBox.At(1).Ticked);
  EXPECT_FALSE(s.Options.Process_Order);
  EXPECT_TRUE(locked);
  EXPECT_EQ(view.Place.Left, 1200);
  // The restore also deletes the rows of the PauseTime section from the table.
  EXPECT_THAT(TableRows(" AND SECTION_KEY = 'PauseTime'"), IsEmpty());
}

// Each stored value is judged alone, so one that does not fit leaves its own option as it was and
// the rest are still taken. RecordsOption accepts 2, while 7 is out of range for FolderOption.
TEST_F(SettingsTest, RestoreKeepsAControlsValueWhenTheStoredOneDoesNotFit) {
  Session& s = Start(/*primary_has_table=*/false);
  auto& v = h.settings.Values;
  v[UserKey("General", "Loop")] = "abc";
  v[UserKey("General", "DisplayErrors")] = "2";
  v[UserKey("General", "FolderOption")] = "7";
  v[UserKey("General", "RecordsOption")] = "2";
  v[UserKey("General", "Library LIB1")] = "yes";
  v[UserKey("General", "Retry_Count")] = "3.7";  // a text box takes the text as it is
  v[UserKey("General", "Screen.Top")] = "top";
  // Set to true beforehand so that a kept value can be told from "abc" read as 0.
  s.Options.Loop = true;
  TarnSettingsTable table(s);
  SettingsPersistence persistence(s, table, view, locked);

  persistence.RestoreSettings();

  EXPECT_TRUE(s.Options.Loop);
  EXPECT_FALSE(s.Options.DisplayErrors);
  EXPECT_EQ(s.Options.FolderOption, 0);
  EXPECT_EQ(s.Options.RecordsOption, 2);
  EXPECT_TRUE(s.LibBox.At(0).Ticked);
  EXPECT_EQ(s.Options.Retry_Count, "3.7");
  // An unreadable top counts as none stored, and the window is centred.
  EXPECT_EQ(view.Place.Top, (16200 - 6000) / 2);
}

TEST_F(SettingsTest, CommandLineSelectionKeepsItsTicksOverTheStoredOnes) {
  Session& s = Start(false);
  h.settings.Values[UserKey("General", "Library LIB2")] = "-1";
  s.LibBox.SetTicked(1, false);
  TarnSettingsTable table(s);
  SettingsPersistence persistence(s, table, view, locked);

  // The second restore on the same object ticks LIB2, which proves that the stored tick was there
  // the first time and was held back by the argument.
  persistence.RestoreSettings(/*keep_library_ticks=*/true);
  EXPECT_FALSE(s.LibBox.At(1).Ticked);
  persistence.RestoreSettings();
  EXPECT_TRUE(s.LibBox.At(1).Ticked);
}

// Calls AddLibraries and StartFusion itself, as the primary library's name has to change between
// the two. LIB1 still has its table, so the empty result below shows that the save did not fall
// back to it.
TEST_F(SettingsTest, WithoutAReachablePrimaryLibraryOnlyThePerUserStoreIsUsed) {
  AddLibraries(true);
  h.fx.Config().PrimaryLibrary = "GONE";
  Session& s = h.StartFusion();
  s.Options.Loop = true;
  TarnSettingsTable table(s);
  SettingsPersistence persistence(s, table, view, locked);

  persistence.SaveSettings();

  EXPECT_EQ(h.settings.Values[UserKey("General", "Loop")], "1");
  EXPECT_THAT(TableRows(), IsEmpty());
  // Just the two ends of the warning are compared; the text between them is left open.
  bool warned = false;
  for (const auto& line : h.LogLines()) {
    warned =
        warned || (line.starts_with("Warning:") &&
                   line.ends_with("the options are saved to the per-user settings store only"));
  }
  EXPECT_TRUE(warned);
}

}  // namespace
}  // namespace stockade
