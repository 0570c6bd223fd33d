// "Convert Security_Values": the walls and queue rows written from the older wall table.

#include "tools/wall_conversion.h"

#include "tools_world.h"

namespace stockade::tools_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(WallConversionRightsTest, EachTextAndExclude) {
  struct Case {
    const char* rights;
    const char* access;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"View Profile:", "", 1},         {"Read Only", "", 45},
      {"Normal Access", "", 63},        {"Full Access", "", 255},
      {"View Published Only", "", 559}, {"View Published - RW", "", 559},
      {"View Published - RO", "", 557}, {"Full Access", "Exclude", 16711680},
      {"", "Exclude", 16711680},        {"View Profile", "", std::nullopt},  // without the colon
      {"read only", "", std::nullopt},                                       // case matters
      {"Full Access", "exclude", 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WallConversion::RightsValue(c.rights, c.access), c.value)
        << c.rights << " / " << c.access;
  }
}

class WallConversionTest : public testing::Test {
 protected:
  // Clients 2 and 5; matters 7 and 8 of client 5, matter 9 of client 2; documents 101 (matter
  // 7), 102 (matter 8), 103 (matter 9) and 104 (no matter).
  testsupport::LibraryFixture& Build(const testsupport::SystemTablesOptions& tables = {}) {
    dmsim::SchemaOptions schema;
    schema.SecureValues = true;
    return w.AddLibrary("LIB1", schema)
        .Client(2, "00002")
        .Client(5, "00005")
        .Matter(7, "00005-07", 5)
        .Matter(8, "00005-08", 5)
        .Matter(9, "00002-09", 2)
        .Profile({.SystemId = 5001, .DocNumber = 101, .Matter = 7})
        .Profile({.SystemId = 5002, .DocNumber = 102, .Matter = 8})
        .Profile({.SystemId = 5003, .DocNumber = 103, .Matter = 9})
        .Profile({.SystemId = 5004, .DocNumber = 104})
        .InstallSystemTablesForTests(tables);
  }
  void Values(testsupport::LibraryFixture& lib,
              std::initializer_list<std::tuple<int, int, int, const char*, const char*>> rows) {
    for (const auto& [client, matter, group, rights, access] : rows) {
      lib.Exec(
          "INSERT INTO DOCSADM.SECURE_VALUES (CLIENT_ID, MATTER_ID, GROUP_ID, "
          "SECURITY_RIGHTS, SECURITY_ACCESS) VALUES (" +
          std::to_string(client) + ", " + std::to_string(matter) + ", " + std::to_string(group) +
          ", " + dmsim::SqlQuote(rights) + ", " + dmsim::SqlQuote(access) + ")");
    }
  }
  void Run() { WallConversion(w.S()).MNStockadeConvertVeldrun_Click(); }

  ToolsWorld w;
};

TEST_F(WallConversionTest, WallsReplaceOlderOnesAndASecondRunWritesTheSameRows) {
  testsupport::LibraryFixture& lib = Build();
  Values(lib, {
                  // An unknown text before any known one writes no trustee row; a later one
                  // takes the rights of the row before it.
                  {2, 0, 200, "Whatever", ""},
                  {2, 0, 201, "View Published - RO", ""},
                  {2, 0, 202, "read only", ""},
                  // The rows of the example: a client wall and a matter wall.
                  {5, 0, 100, "Full Access", ""},
                  {5, 0, 101, "Read Only", "Exclude"},
                  {5, 7, 102, "Normal Access", ""},
              });
  // An earlier conversion of client 5 in both stored forms goes; the PEOPLE wall on person 5 and
  // the wall on matter 8 stay.
  lib.WallRow({.PersonOrGroup = 300, .Thing = 5, .Table = "DOCSADM.CLIENT", .AccessRights = 63})
      .WallRow({.PersonOrGroup = 301, .Thing = 5, .Table = "[OWNER].CLIENT", .AccessRights = 63})
      .WallRow({.PersonOrGroup = 20, .Thing = 5, .Table = "PEOPLE", .AccessRights = 255})
      .WallRow({.PersonOrGroup = 20, .Thing = 8, .Table = "MATTER", .AccessRights = 255})
      // A walled document that a workstation holds keeps its claimed row beside the new waiting
      // row; a file-part row stays.
      .QueueRow({.Sid = 101, .Status = 1, .LockedBy = "WS2", .RetryCount = 2})
      .QueueRow({.Sid = 102, .Table = "PD_FILE_PART"});
  w.Start();

  Run();

  const std::vector<std::string> walls = {
      "[OWNER].CLIENT|2|-7|-1|NULL|NULL",   "[OWNER].CLIENT|2|-5|1|NULL|NULL",
      "[OWNER].CLIENT|2|-3|0|NULL|NULL",    "[OWNER].CLIENT|2|-1|-1|NULL|NULL",
      "[OWNER].CLIENT|2|201|557|NULL|NULL", "[OWNER].CLIENT|2|202|557|NULL|NULL",
      "[OWNER].CLIENT|5|-7|-1|NULL|NULL",   "[OWNER].CLIENT|5|-5|1|NULL|NULL",
      "[OWNER].CLIENT|5|-3|0|NULL|NULL",    "[OWNER].CLIENT|5|-1|-1|NULL|NULL",
      "[OWNER].CLIENT|5|100|255|NULL|NULL", "[OWNER].CLIENT|5|101|16711680|NULL|NULL",
      "[OWNER].MATTER|7|-7|-1|NULL|NULL",   "[OWNER].MATTER|7|-5|1|NULL|NULL",
      "[OWNER].MATTER|7|-3|0|NULL|NULL",    "[OWNER].MATTER|7|-1|-1|NULL|NULL",
      "[OWNER].MATTER|7|102|63|NULL|NULL",  "DOCSADM.MATTER|8|20|255|NULL|NULL",
      "DOCSADM.PEOPLE|5|20|255|NULL|NULL",
  };
  const std::vector<std::string> queue = {
      "DOCSADM.PD_FILE_PART|102|0||0|NULL",
      "DOCSADM.PROFILE|101|1|WS2|2|NULL",
      "DOCSADM.PROFILE|101|0||0|2024-01-05 10:00:00.000",
      "DOCSADM.PROFILE|102|0||0|2024-01-05 10:00:00.000",
      "DOCSADM.PROFILE|103|0||0|2024-01-05 10:00:00.000",
  };
  EXPECT_EQ(w.Walls(), walls);
  EXPECT_EQ(w.Queue(), queue);
  // Document 101 is queued by its client's wall and again by its matter's.
  EXPECT_THAT(w.TakeMessages(), ElementsAre("5 items added for 3 walls with 4 documents in library "
                                            "LIB1"));
  EXPECT_THAT(w.Problems(), ElementsAre(Warn("unknown SECURITY_RIGHTS 'Whatever' for client 2 "
                                             "matter 0 group 200 - row skipped")));

  Run();

  EXPECT_EQ(w.Walls(), walls);
  EXPECT_EQ(w.Queue(), queue);
  EXPECT_THAT(w.TakeMessages(), ElementsAre("5 items added for 3 walls with 4 documents in library "
                                            "LIB1"));
}

TEST_F(WallConversionTest, AWallWhoseOldRowsCannotBeDeletedIsLeftAsItWas) {
  testsupport::LibraryFixture& lib = Build();
  Values(lib, {{5, 0, 100, "Read Only", ""}, {5, 7, 102, "Normal Access", ""}});
  lib.Wall(5, "CLIENT", {{300, 255}});
  w.Start();
  w.h.factory->RejectWhen = [](const std::string& sql) -> std::optional<std::int32_t> {
    if (sql.starts_with("DELETE FROM DOCSADM.STOCKADE_LINK WHERE THING = 5 ")) return 1205;
    return std::nullopt;
  };

  Run();

  EXPECT_THAT(
      w.Walls(),
      ElementsAre("[OWNER].MATTER|7|-7|-1|NULL|NULL", "[OWNER].MATTER|7|-5|1|NULL|NULL",
                  "[OWNER].MATTER|7|-3|0|NULL|NULL", "[OWNER].MATTER|7|-1|-1|NULL|NULL",
                  "[OWNER].MATTER|7|102|63|NULL|NULL", "DOCSADM.CLIENT|5|300|255|NULL|NULL"));
  EXPECT_THAT(w.Problems(), ElementsAre(Err("Unable to remove the earlier rows of the CLIENT wall "
                                            "on 5 in library LIB1 - the wall was left unchanged")));
  EXPECT_THAT(w.TakeMessages(), ElementsAre("1 items added for 1 walls with 1 documents in library "
                                            "LIB1"));
}

TEST_F(WallConversionTest, AQueueWithoutLastUpdateStillGetsItsRows) {
  testsupport::LibraryFixture& lib = Build({.QueueLastUpdate = false});
  Values(lib, {{5, 8, 100, "Full Access", ""}});
  w.Start();

  Run();

  EXPECT_THAT(w.h.Query("LIB1", "SELECT TABLE_NAME, SID, STATUS FROM DOCSADM.NEEDS_SECURING"),
              ElementsAre("DOCSADM.PROFILE|102|0"));
  EXPECT_THAT(w.TakeMessages(), ElementsAre("1 items added for 1 walls with 1 documents in library "
                                            "LIB1"));
}

TEST_F(WallConversionTest, NoUsableRowsWritesNothing) {
  testsupport::LibraryFixture& lib = Build();
  lib.Exec(
         "INSERT INTO DOCSADM.SECURE_VALUES (CLIENT_ID, MATTER_ID, GROUP_ID, SECURITY_RIGHTS) "
         "VALUES (NULL, 7, 100, 'Full Access')")
      .Wall(5, "CLIENT", {{100, 63}});
  w.Start();

  Run();

  EXPECT_THAT(w.Walls(), ElementsAre("DOCSADM.CLIENT|5|100|63|NULL|NULL"));
  EXPECT_THAT(w.Queue(), IsEmpty());
  ASSERT_EQ(w.h.ui.Messages.size(), 1u);
  EXPECT_EQ(w.h.ui.Messages[0].Prompt, "No rows returned from SECURE_VALUES table");
  EXPECT_EQ(w.h.ui.Messages[0].Style, 48);
}

TEST_F(WallConversionTest, ProgressAtEveryTenthRow) {
  testsupport::LibraryFixture& lib = Build();
  for (int group = 100; group < 125; ++group) Values(lib, {{5, 0, group, "Read Only", ""}});
  w.Start();
  w.RecordYields();

  Run();

  EXPECT_THAT(w.StatusAtYields,
              ElementsAre("Reading SECURE_VALUES table", "Writing SECURE_VALUES into STOCKADE_LINK",
                          "Writing SECURE_VALUES into STOCKADE_LINK item 10 of 25",
                          "Writing SECURE_VALUES into STOCKADE_LINK item 20 of 25",
                          "25 items added for 1 walls with 2 documents in library LIB1", kWaiting));
}

}  // namespace
}  // namespace stockade::tools_test
