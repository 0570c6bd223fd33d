// "Remove Duplicate Walls": owner prefixes rewritten, equal wall rows collapsed, names read from
// the table never bent by the gateway's owner substitution.

#include "tools/duplicate_walls.h"

#include <set>

#include "tools_world.h"

namespace stockade::tools_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(DuplicateWallNamesTest, StatementFormsOfStoredNames) {
  struct Case {
    const char* name;
    bool rewritten;
    const char* normal;
  };
  // The prefix needs no rewrite when it is [OWNER] in capitals, blanks around it or not, nor when
  // there is no dot at all. A real owner or another case does. The normal name drops the blanks,
  // so "dbo . MATTER" becomes "{OWNER}.MATTER". The last row has the placeholder as the table's
  // own name, and it is put in braces there too.
  const Case cases[] = {
      {"DOCSADM.MATTER", true, "{OWNER}.MATTER"},     {"[OWNER].MATTER", false, "{OWNER}.MATTER"},
      {"[owner].MATTER", true, "{OWNER}.MATTER"},     {"dbo . MATTER", true, "{OWNER}.MATTER"},
      {" [OWNER] . CLIENT", false, "{OWNER}.CLIENT"}, {"MATTER", false, "MATTER"},
      {"x.[Owner]", true, "{OWNER}.{OWNER}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DuplicateWallRemoval::NeedsOwnerRewrite(c.name), c.rewritten) << c.name;
    EXPECT_EQ(DuplicateWallRemoval::NormalName(c.name), c.normal) << c.name;
  }
  // Unlike NormalName this keeps the blanks and replaces each placeholder where it stands, so the
  // result still tells one odd spelling from another.
  EXPECT_EQ(DuplicateWallRemoval::OwnerEscaped(" [owner] .A[OWNER]"), " {OWNER} .A{OWNER}");
}

// Two wall rows whose TABLE_NAME names no owner (the fixture would qualify it).
const char* const kTwoUnqualifiedRows =
    "INSERT INTO DOCSADM.STOCKADE_LINK (PERSONORGROUP, THING, TABLE_NAME, ACCESSRIGHTS) VALUES "
    "(16, 10, 'MATTER', 63), (16, 10, 'MATTER', 63)";

class DuplicateWallsTest : public testing::Test {
 protected:
  // The table options decide whether STOCKADE_LINK has its two link columns. The session is not
  // started yet, so tests can go on adding rows.
  testsupport::LibraryFixture& Build(const testsupport::SystemTablesOptions& tables = {}) {
    return w.AddLibrary("LIB1").InstallSystemTablesForTests(tables);
  }
  // All rows get ACCESSRIGHTS 63, so in these tests two rows differ by trustee, thing, table name
  // or link alone.
  static testsupport::WallRowSpec Row(std::int32_t trustee, std::int32_t thing,
                                      const std::string& table,
                                      std::optional<std::int32_t> link_thing = std::nullopt) {
    testsupport::WallRowSpec row{
        .PersonOrGroup = trustee, .Thing = thing, .Table = table, .AccessRights = 63};
    // The two link columns are set together or both left NULL.
    if (link_thing) {
      row.LinkThing = link_thing;
      row.LinkTable = "[OWNER].CLIENT";
    }
    return row;
  }
  void Run() { DuplicateWallRemoval(w.S()).MNStockadeRemoveDupWalls_Click(); }

  ToolsWorld w;
};

// Before the run there are 14 rows. 12 on 7 loses one, 15 on 9 two, the unqualified MATTER pair
// one and the repeated link to 3001 one, which makes the 5 of the message and leaves 9.
TEST_F(DuplicateWallsTest, OwnerFormsOddNamesAndLinkColumns) {
  Build()
      // The owner's name and the placeholder: one row after both phases.
      .WallRow(Row(12, 7, "DOCSADM.MATTER"))
      .WallRow(Row(12, 7, "[OWNER].MATTER"))
      // Rewritten where they stand alone.
      .WallRow(Row(13, 8, "dbo . MATTER"))
      .WallRow(Row(14, 5, "[owner].CLIENT"))
      // An odd name that the first phase leaves: its rows and the row in the stored form
      // become one.
      .WallRow(Row(15, 9, " [OWNER] .MATTER"))
      .WallRow(Row(15, 9, " [OWNER] .MATTER"))
      .WallRow(Row(15, 9, "[OWNER].MATTER"))
      // No owner at all.
      .Exec(kTwoUnqualifiedRows)
      // Rows that differ in their link are different walls; the link's name is kept literally.
      .WallRow(Row(12, 7, "[OWNER].MATTER", 3001))
      .WallRow(Row(12, 7, "[OWNER].MATTER", 3001))
      .WallRow(Row(12, 7, "[OWNER].MATTER", 3002))
      // A NULL trustee is never read as DOCS_USERS.
      .Exec(
          "INSERT INTO DOCSADM.STOCKADE_LINK (PERSONORGROUP, THING, TABLE_NAME, ACCESSRIGHTS) "
          "VALUES (NULL, 11, '[OWNER].MATTER', 63), (NULL, 11, '[OWNER].MATTER', 63)");
  w.Start();

  Run();

  // The columns are TABLE_NAME, THING, PERSONORGROUP, ACCESSRIGHTS, LINK_THING and
  // LINK_TABLE_NAME. Thing 11 keeps both of its rows because its trustee is NULL.
  const std::vector<std::string> walls = {
      "[OWNER].CLIENT|5|14|63|NULL|NULL",
      "[OWNER].MATTER|7|12|63|NULL|NULL",
      "[OWNER].MATTER|7|12|63|3001|[OWNER].CLIENT",
      "[OWNER].MATTER|7|12|63|3002|[OWNER].CLIENT",
      "[OWNER].MATTER|8|13|63|NULL|NULL",
      "[OWNER].MATTER|9|15|63|NULL|NULL",
      "[OWNER].MATTER|11|NULL|63|NULL|NULL",
      "[OWNER].MATTER|11|NULL|63|NULL|NULL",
      "MATTER|10|16|63|NULL|NULL",
  };
  EXPECT_EQ(w.Walls(), walls);
  // Nothing counts as added: 15 on 9 already had a row in the stored form, so its two odd rows
  // could go without a new one being written.
  EXPECT_THAT(w.TakeMessages(), ElementsAre("5 duplicate item(s) removed and 0 item(s) added to "
                                            "the STOCKADE_LINK table in library LIB1"));
  EXPECT_THAT(w.Problems(), ElementsAre(Warn("duplicate STOCKADE_LINK rows of TABLE_NAME "
                                             "'[OWNER].MATTER' with an empty PERSONORGROUP, "
                                             "ACCESSRIGHTS or THING skipped")));

  Run();

  EXPECT_EQ(w.Walls(), walls);
  // The two NULL rows are still equal, yet they do not count as duplicates found.
  EXPECT_THAT(w.TakeMessages(), ElementsAre("No duplicate items found"));
}

TEST_F(DuplicateWallsTest, WithoutLinkColumnsTheFourColumnsDecide) {
  // Without link columns the statements may not name them. The first two rows become equal once
  // the owner prefix is rewritten; the CLIENT row differs in its table name and stays.
  Build({.LinkColumns = false})
      .WallRow(Row(12, 7, "DOCSADM.MATTER"))
      .WallRow(Row(12, 7, "[OWNER].MATTER"))
      .WallRow(Row(12, 7, "[OWNER].CLIENT"));
  w.Start();

  Run();

  // Selects four columns itself, as LINK_THING and LINK_TABLE_NAME do not exist in this table.
  EXPECT_THAT(w.h.Query("LIB1",
                        "SELECT TABLE_NAME, THING, PERSONORGROUP, ACCESSRIGHTS FROM "
                        "DOCSADM.STOCKADE_LINK ORDER BY TABLE_NAME"),
              ElementsAre("[OWNER].CLIENT|7|12|63", "[OWNER].MATTER|7|12|63"));
  EXPECT_THAT(w.TakeMessages(), ElementsAre("1 duplicate item(s) removed and 0 item(s) added to "
                                            "the STOCKADE_LINK table in library LIB1"));
}

TEST_F(DuplicateWallsTest, ARowThatCannotBeWrittenKeepsItsRowsUnderTheOtherName) {
  // With the rewrite refused, both rows keep the name DOCSADM.MATTER, and collapsing them would
  // need a new row under [OWNER].MATTER. The unqualified rows already have their final name, so
  // for them a delete is enough.
  Build()
      .WallRow(Row(12, 7, "DOCSADM.MATTER"))
      .WallRow(Row(12, 7, "DOCSADM.MATTER"))
      .Exec(kTwoUnqualifiedRows);
  w.Start();
  // The owner prefix cannot be rewritten, nor the row written in the stored form.
  w.h.factory->RejectWhen = [](const std::string& sql) -> std::optional<std::int32_t> {
    // Deletes are let through. That the two DOCSADM.MATTER rows remain is thus the command's
    // doing: it must not delete them before their replacement stands, or the wall would be gone.
    if (sql.starts_with("UPDATE DOCSADM.STOCKADE_LINK") ||
        sql.starts_with("INSERT INTO DOCSADM.STOCKADE_LINK")) {
      return 2627;
    }
    return std::nullopt;
  };

  Run();

  EXPECT_THAT(w.Walls(),
              ElementsAre("DOCSADM.MATTER|7|12|63|NULL|NULL", "DOCSADM.MATTER|7|12|63|NULL|NULL",
                          "MATTER|10|16|63|NULL|NULL"));
  EXPECT_THAT(w.Problems(),
              ElementsAre(Err("STOCKADE_LINK row PERSONORGROUP 12 ACCESSRIGHTS 63 THING 7 "
                              "TABLE_NAME [OWNER].MATTER LINK_THING NULL LINK_TABLE_NAME NULL "
                              "could not be written - its rows under TABLE_NAME 'DOCSADM.MATTER' "
                              "were kept")));
  // The 1 removed is the spare unqualified row. The wall that could not be written is counted in
  // the error part, and its rows are not counted as removed.
  EXPECT_THAT(w.TakeMessages(),
              ElementsAre("1 duplicate item(s) removed and 0 item(s) added to the STOCKADE_LINK "
                          "table in library LIB1\r\nError: 1 row(s) could not be written back - "
                          "see " +
                          w.S().Log.CurrentLogFile()));
}

// The distinct wall rows, each name in the "[OWNER]." form it is collapsed to.
std::set<std::string> WallRowsByNormalName(ToolsWorld& w) {
  std::set<std::string> rows;
  // TABLE_NAME is selected last, so the last bar separates it from the rest of the row.
  for (const std::string& row : w.h.Query(
           "LIB1",
           "SELECT PERSONORGROUP, ACCESSRIGHTS, THING, LINK_THING, LINK_TABLE_NAME, TABLE_NAME "
           "FROM DOCSADM.STOCKADE_LINK")) {
    const std::size_t cut = row.rfind('|');
    // A row under DOCSADM.MATTER and its twin under [OWNER].MATTER give the same entry. Neither
    // the rewrite nor the removal of a spare copy therefore changes the set; losing the last copy
    // does.
    rows.insert(row.substr(0, cut + 1) + DuplicateWallRemoval::NormalName(row.substr(cut + 1)));
  }
  return rows;
}

TEST(DuplicateWallsStopTest, NoWallRowIsLostAndTheNextRunFinishes) {
  auto build = [](ToolsWorld& w) {
    testsupport::LibraryFixture& lib = w.AddLibrary("LIB1").InstallSystemTablesForTests();
    // Two copies of three walls and one more row for the first two make 8 rows. 15 on 9 gets no
    // row in the stored form, so it is the wall for which one has to be inserted before the old
    // rows go.
    for (int copy = 0; copy < 2; ++copy) {
      lib.WallRow({.PersonOrGroup = 12, .Thing = 7, .Table = "DOCSADM.MATTER", .AccessRights = 63})
          .WallRow({.PersonOrGroup = 13,
                    .Thing = 8,
                    .Table = "[OWNER].MATTER",
                    .AccessRights = 16711680})
          // A name the owner rewrite leaves: written in the stored form, then its rows go.
          .WallRow({.PersonOrGroup = 15,
                    .Thing = 9,
                    .Table = " [OWNER] .MATTER",
                    .AccessRights = 16711680});
    }
    lib.WallRow({.PersonOrGroup = 12, .Thing = 7, .Table = "[OWNER].MATTER", .AccessRights = 63})
        .WallRow(
            {.PersonOrGroup = 13, .Thing = 8, .Table = "[OWNER].MATTER", .AccessRights = 16711680});
    w.Start();
  };
  const std::vector<std::string> collapsed = {
      "[OWNER].MATTER|7|12|63|NULL|NULL",
      "[OWNER].MATTER|8|13|16711680|NULL|NULL",
      "[OWNER].MATTER|9|15|16711680|NULL|NULL",
  };
  std::set<std::string> before;
  InterruptAtEachStatement(
      [&](ToolsWorld& w) {
        build(w);
        // Taken anew for each world, before the command starts.
        before = WallRowsByNormalName(w);
      },
      [](ToolsWorld& w) { DuplicateWallRemoval(w.S()).MNStockadeRemoveDupWalls_Click(); },
      [&](ToolsWorld& w) {
        // Equality works both ways: no wall may be missing after an interruption, and none may
        // appear that was not there.
        EXPECT_EQ(WallRowsByNormalName(w), before);
        DuplicateWallRemoval(w.S()).MNStockadeRemoveDupWalls_Click();
        // Here copies count again: the second run must bring each wall down to one row, whatever
        // the first had finished.
        EXPECT_EQ(w.Walls(), collapsed);
      });
}

TEST_F(DuplicateWallsTest, ProgressAtEveryHundredthGroup) {
  testsupport::LibraryFixture& lib = Build();
  // Things 1000 to 1249 give 250 groups of two equal rows, 500 rows in all.
  for (int thing = 1000; thing < 1250; ++thing) {
    lib.WallRow(Row(12, thing, "[OWNER].MATTER")).WallRow(Row(12, thing, "[OWNER].MATTER"));
  }
  w.Start();
  w.RecordYields();

  Run();

  EXPECT_EQ(w.Walls().size(), 250u);
  // The yields within the loop fall on groups 100 and 200, and the 50 groups after that pass
  // without one. The waiting text at the end shows that the status line was put back before the
  // last yield.
  EXPECT_THAT(w.StatusAtYields, ElementsAre(kWaiting, "Processing 250 duplicate item(s)",
                                            "Processing duplicate item 100 of 250",
                                            "Processing duplicate item 200 of 250", kWaiting));
}

}  // namespace
}  // namespace stockade::tools_test
