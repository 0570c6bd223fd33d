// "Convert Security_Values": the walls and queue rows written from the older wall table.

#include "tools/wall_conversion.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "tools_world.h"

namespace stockade::tools_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// RightsValue gives "Exclude" precedence over the rights text, so "Full Access" with "Exclude" is
// 16711680 and not 255, and an empty rights text still yields the deny. Otherwise the text must
// match exactly, and an unmatched one gives nullopt. An access text other than "Exclude" changes
// nothing, which is why "exclude" in lower case leaves "Full Access" at 255.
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
    // Both texts are printed on a failure, since neither alone identifies the row of the table.
    EXPECT_EQ(WallConversion::RightsValue(c.rights, c.access), c.value)
        << c.rights << " / " << c.access;
  }
}

// Clients 2 and 5; matters 7 and 8 of client 5, matter 9 of client 2; documents 101 (matter 7),
// 102 (matter 8), 103 (matter 9) and 104 (no matter).
testsupport::LibraryFixture& BuildLibrary(ToolsWorld& w,
                                          const testsupport::SystemTablesOptions& tables = {}) {
  // The rows that AddValues inserts need the SECURE_VALUES table, so this option must be set
  // before the library is created.
  dmsim::SchemaOptions schema;
  schema.SecureValues = true;
  // AddLibrary also brings group 20 and the running user 1001. The fixture is returned so that a
  // test can add its own rows before it calls Start().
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

// SECURE_VALUES rows: client, matter and group as SQL literals, then the two texts.
void AddValues(testsupport::LibraryFixture& lib,
               std::initializer_list<
                   std::tuple<std::string, std::string, std::string, const char*, const char*>>
                   rows) {
  // The three ids go into the statement unquoted, so a caller can pass "5", "NULL" or "'7x'" and
  // get a number, a null or a text. The two last fields are plain texts and are quoted here.
  for (const auto& [client, matter, group, rights, access] : rows) {
    lib.Exec(
        "INSERT INTO DOCSADM.SECURE_VALUES (CLIENT_ID, MATTER_ID, GROUP_ID, "
        "SECURITY_RIGHTS, SECURITY_ACCESS) VALUES (" +
        client + ", " + matter + ", " + group + ", " + dmsim::SqlQuote(rights) + ", " +
        dmsim::SqlQuote(access) + ")");
  }
}

// A free function, so that InterruptAtEachStatement can take it as its `run` step. Each call makes
// a new WallConversion, so a second run can build only on what the tables and the session hold.
void Convert(ToolsWorld& w) { WallConversion(w.S()).MNStockadeConvertVeldrun_Click(); }

// Holds one world for each test. The tests that need a fresh world for each case or each
// interruption use TEST and call BuildLibrary on their own worlds instead.
class WallConversionTest : public testing::Test {
 protected:
  testsupport::LibraryFixture& Build(const testsupport::SystemTablesOptions& tables = {}) {
    return BuildLibrary(w, tables);
  }
  // Takes whole numbers only. A null or text id has to go through AddValues, which accepts SQL
  // literals.
  void Values(testsupport::LibraryFixture& lib,
              std::initializer_list<std::tuple<int, int, int, const char*, const char*>> rows) {
    for (const auto& [client, matter, group, rights, access] : rows) {
      AddValues(lib, {{std::to_string(client), std::to_string(matter), std::to_string(group),
                       rights, access}});
    }
  }
  void Run() { Convert(w); }

  ToolsWorld w;
};

// Five trustee rows make three walls: client 2 gets 201 and 202, client 5 gets 100 and 101, matter
// 7 gets 102. A matter id of 0 puts the row on the client's wall, any other on the matter's.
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
      // A row that a workstation holds stays beside the waiting row; a file-part row stays.
      .QueueRow({.Sid = 101, .Status = 1, .LockedBy = "WS2", .RetryCount = 2})
      .QueueRow({.Sid = 102, .Table = "PD_FILE_PART"});
  w.Start();

  Run();

  // Besides its trustees each converted wall has four rows with the negative ids -7, -5, -3 and
  // -1. They are not counted in the message, which says 5 items although 17 rows were written.
  // Rows 300 and 301 are gone, whichever owner their TABLE_NAME carried. Group 202 has the 557 of
  // group 201.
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
  // The rows the conversion queues carry the server's time in LAST_UPDATE, while those put in by
  // the setup have NULL there, which tells the two apart. Document 101 has a new waiting row next
  // to the one held by WS2. Document 104 has no matter, so no wall reaches it.
  const std::vector<std::string> queue = {
      "DOCSADM.PD_FILE_PART|102|0||0|NULL",
      "DOCSADM.PROFILE|101|0||0|2024-01-05 10:00:00.000",
      "DOCSADM.PROFILE|101|1|WS2|2|NULL",
      "DOCSADM.PROFILE|102|0||0|2024-01-05 10:00:00.000",
      "DOCSADM.PROFILE|103|0||0|2024-01-05 10:00:00.000",
  };
  EXPECT_EQ(w.Walls(), walls);
  // The message counts documents for each wall, the queue does not: client 2 brings 103, client 5
  // brings 101 and 102, matter 7 brings 101 again, which makes 4 in the message but three waiting
  // PROFILE rows here.
  EXPECT_EQ(w.Queue(), queue);
  // Document 101 is queued by its client's wall and again by its matter's.
  EXPECT_THAT(w.TakeMessages(), ElementsAre("5 items added for 3 walls with 4 documents in library "
                                            "LIB1"));
  // Only group 200 is reported. Group 202 also has an unknown text, but it takes over the rights
  // before it without a warning.
  EXPECT_THAT(w.Problems(), ElementsAre(Warn("unknown SECURITY_RIGHTS 'Whatever' for client 2 "
                                             "matter 0 group 200 - row skipped")));

  // The log is not marked again between the runs, so Problems() would still return the first run's
  // warning. That is why only the tables and the message are compared after this run.
  Run();

  // Nothing is missing any more; the documents are queued again all the same.
  EXPECT_EQ(w.Walls(), walls);
  // A document that is already waiting must not get a second waiting row, so the queue has the
  // same five rows as before.
  EXPECT_EQ(w.Queue(), queue);
  EXPECT_THAT(w.TakeMessages(), ElementsAre("0 items added for 3 walls with 4 documents in library "
                                            "LIB1"));
}

// Each case starts with an older wall on client 5 (group 300, rights 255) and document 102 waiting
// in the queue. What remains of those two shows how far the conversion got before it gave up on
// the wall.
TEST(WallConversionCasesTest, UnusableIdsAndRefusedStatementsLoseNothing) {
  using Row = std::tuple<std::string, std::string, std::string, const char*, const char*>;
  const std::vector<std::string> client5_options = {
      "[OWNER].CLIENT|5|-7|-1|NULL|NULL", "[OWNER].CLIENT|5|-5|1|NULL|NULL",
      "[OWNER].CLIENT|5|-3|0|NULL|NULL", "[OWNER].CLIENT|5|-1|-1|NULL|NULL"};
  // Puts the four option rows in front of the given ones. That is the order Walls() returns,
  // because negative ids sort before the trustees and the [OWNER] rows before the DOCSADM ones.
  auto with_options = [&](std::vector<std::string> rows) {
    rows.insert(rows.begin(), client5_options.begin(), client5_options.end());
    return rows;
  };
  const std::string old_row = "DOCSADM.CLIENT|5|300|255|NULL|NULL";
  // NULL in LAST_UPDATE shows that this is still the row from the setup. Had the conversion queued
  // the document, the row would carry a date as in the list below.
  const std::vector<std::string> waiting_102 = {"DOCSADM.PROFILE|102|0||0|NULL"};
  const std::vector<std::string> queued_101_102 = {
      "DOCSADM.PROFILE|101|0||0|2024-01-05 10:00:00.000",
      "DOCSADM.PROFILE|102|0||0|2024-01-05 10:00:00.000"};
  // The second line of the message box. The name of the log file is known only once the session
  // runs, so {log} is filled in by the loop.
  const std::string unwritten = "\r\nError: 1 row(s) could not be written back - see {log}";
  struct Case {
    const char* name;
    std::vector<Row> values;
    const char* refused;  // statements containing this text are refused
    std::vector<std::string> walls;
    std::vector<std::string> queue;
    std::vector<std::string> problems;
    std::string message;
  };
  // An unusable id drops its whole row. Group 102 with matter '7x' is not put on the wall of
  // client 5 instead, which would give it rights on every matter of that client. In the refused
  // deny case ", 16711680, " matches the rights value inside the insert, so the grant for group
  // 100 could be written but must not be. When the delete is refused, new and old rows stand side
  // by side and nothing is queued.
  const Case cases[] = {
      {"null_group_id_names_no_one",
       {{"5", "0", "NULL", "Full Access", ""}, {"5", "0", "100", "Read Only", ""}},
       "",
       with_options({"[OWNER].CLIENT|5|100|45|NULL|NULL"}),
       queued_101_102,
       {Warn("SECURE_VALUES row CLIENT_ID '5' MATTER_ID '0' GROUP_ID '' passed over - an id "
             "that is empty or not a number names no one")},
       "1 items added for 1 walls with 2 documents in library LIB1"},
      {"text_ids_name_no_item",
       {{"5", "'7x'", "102", "Full Access", ""},
        {"'five'", "0", "103", "Full Access", ""},
        {"5", "0", "100", "Read Only", ""}},
       "",
       with_options({"[OWNER].CLIENT|5|100|45|NULL|NULL"}),
       queued_101_102,
       {Warn("SECURE_VALUES row CLIENT_ID '5' MATTER_ID '7x' GROUP_ID '102' passed over - an id "
             "that is empty or not a number names no one"),
        Warn("SECURE_VALUES row CLIENT_ID 'five' MATTER_ID '0' GROUP_ID '103' passed over - an "
             "id that is empty or not a number names no one")},
       "1 items added for 1 walls with 2 documents in library LIB1"},
      // Denies are written first: the refused one keeps everything else out, and the old wall
      // and the queue stay as they were.
      {"refused_deny",
       {{"5", "0", "100", "Full Access", ""}, {"5", "0", "101", "", "Exclude"}},
       ", 16711680, ",
       {old_row},
       waiting_102,
       {Err("STOCKADE_LINK row TABLE_NAME [OWNER].CLIENT THING 5 PERSONORGROUP 101 "
            "ACCESSRIGHTS 16711680 could not be written - the earlier rows of its wall were "
            "kept")},
       "0 items added for 1 walls with 0 documents in library LIB1" + unwritten},
      {"refused_old_row_delete",
       {{"5", "0", "100", "Full Access", ""}},
       "DELETE FROM DOCSADM.STOCKADE_LINK",
       with_options({"[OWNER].CLIENT|5|100|255|NULL|NULL", old_row}),
       waiting_102,
       {Err("Unable to remove the earlier rows of the CLIENT wall on 5 in library LIB1 - its "
            "earlier rows were kept and its documents not queued")},
       "1 items added for 1 walls with 0 documents in library LIB1"},
      {"refused_queue_insert",
       {{"5", "0", "100", "Full Access", ""}},
       "INSERT INTO DOCSADM.NEEDS_SECURING",
       with_options({"[OWNER].CLIENT|5|100|255|NULL|NULL"}),
       {},
       {Err("NEEDS_SECURING rows of the documents of client 5 in the CLIENT wall on 5 could not "
            "be written - run the conversion again to queue them")},
       "1 items added for 1 walls with 0 documents in library LIB1" + unwritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolsWorld w;
    testsupport::LibraryFixture& lib = BuildLibrary(w);
    for (const Row& row : c.values) AddValues(lib, {row});
    lib.Wall(5, "CLIENT", {{300, 255}}).Queue(102);
    // The refusal is set only after the session has opened, so it cannot hit a statement of the
    // logon.
    w.Start();
    const std::string refused = c.refused;
    // Refuses each statement that contains the text, not just the first, so trying the same
    // statement again would fail as well. An empty text has to be tested for, because find("")
    // matches everything.
    w.h.factory->RejectWhen = [&](const std::string& sql) -> std::optional<std::int32_t> {
      if (!refused.empty() && sql.find(refused) != std::string::npos) return 2627;
      return std::nullopt;
    };

    Convert(w);

    EXPECT_EQ(w.Walls(), c.walls);
    EXPECT_EQ(w.Queue(), c.queue);
    EXPECT_EQ(w.Problems(), c.problems);
    std::string message = c.message;
    if (const auto at = message.find("{log}"); at != std::string::npos) {
      // The 5 is the length of "{log}".
      message.replace(at, 5, w.S().Log.CurrentLogFile());
    }
    EXPECT_THAT(w.TakeMessages(), ElementsAre(message));
  }
}

// The wall rows grouped by wall ("CLIENT|5"), whatever owner their TABLE_NAME names.
std::map<std::string, std::set<std::string>> RowsByWall(ToolsWorld& w) {
  std::map<std::string, std::set<std::string>> walls;
  for (const std::string& row : w.Walls()) {
    // For "[OWNER].CLIENT|5|-7|-1|NULL|NULL" the dot is at 7 and the second bar at 16, so the key
    // is the 8 characters from position 8, "CLIENT|5". The set keeps the full row with its owner,
    // so an older and a converted row of the same wall stay distinct.
    const std::size_t dot = row.find('.');
    const std::size_t thing_end = row.find('|', row.find('|') + 1);
    walls[row.substr(dot + 1, thing_end - dot - 1)].insert(row);
  }
  return walls;
}

// Runs the conversion with an interruption at each of its statements in turn and compares what is
// left with the state before and after an undisturbed run.
TEST(WallConversionStopTest, AWallIsWholeOrAsItWasAndTheNextRunFinishes) {
  // Client 5's wall turns 101's grant into a deny and drops 300; matter 7 gets a wall.
  auto build = [](ToolsWorld& w) {
    testsupport::LibraryFixture& lib = BuildLibrary(w);
    AddValues(lib, {{"5", "0", "100", "Full Access", ""},
                    {"5", "0", "101", "Read Only", "Exclude"},
                    {"5", "7", "102", "Normal Access", ""}});
    // The older -1 row holds 1 where the conversion writes -1, so an option row has to be replaced
    // here as well as trustees.
    lib.Wall(5, "CLIENT", {{300, 63}, {101, 45}, {-1, 1}})
        .QueueRow({.Sid = 101, .Status = 1, .LockedBy = "WS2", .RetryCount = 2})
        .Queue(102);
    w.Start();
  };
  ToolsWorld clean;
  build(clean);
  // Must be read before Convert, which replaces these rows.
  const std::map<std::string, std::set<std::string>> old_walls = RowsByWall(clean);
  Convert(clean);
  const std::map<std::string, std::set<std::string>> new_walls = RowsByWall(clean);
  const std::vector<std::string> converted = clean.Walls();
  const std::vector<std::string> queued = clean.Queue();

  InterruptAtEachStatement(build, Convert, [&](ToolsWorld& w) {
    for (const auto& [wall, rows] : RowsByWall(w)) {
      SCOPED_TRACE(wall);
      // Matter 7 has no earlier wall, so it gets an empty set. One branch is a temporary, so the
      // whole expression is a copy, which the const reference keeps alive to the end of the loop
      // body.
      const std::set<std::string>& old_rows =
          old_walls.contains(wall) ? old_walls.at(wall) : std::set<std::string>{};
      // at() throws for a wall that the undisturbed run did not write, which fails the test.
      const std::set<std::string>& new_rows = new_walls.at(wall);
      // An earlier row goes only once every new row stands, and no other row is written.
      if (!std::includes(rows.begin(), rows.end(), old_rows.begin(), old_rows.end())) {
        EXPECT_THAT(new_rows, testing::IsSubsetOf(rows));
      }
      std::set<std::string> either = old_rows;
      either.insert(new_rows.begin(), new_rows.end());
      EXPECT_THAT(rows, testing::IsSubsetOf(either));
    }
    // The row held by WS2 has to survive an interruption at any point.
    EXPECT_THAT(w.Queue(), testing::Contains("DOCSADM.PROFILE|101|1|WS2|2|NULL"));

    // InterruptAtEachStatement has already lifted the fault, so this run is undisturbed. It has to
    // reach the same rows from whatever the broken one left.
    Convert(w);

    EXPECT_EQ(w.Walls(), converted);
    EXPECT_EQ(w.Queue(), queued);
  });
}

TEST_F(WallConversionTest, AQueueWithoutLastUpdateStillGetsItsRows) {
  testsupport::LibraryFixture& lib = Build({.QueueLastUpdate = false});
  // A wall on matter 8 reaches document 102 alone, although matter 7 belongs to the same client.
  Values(lib, {{5, 8, 100, "Full Access", ""}});
  w.Start();

  Run();

  // Queue() selects LAST_UPDATE, which this library lacks, so the table is read with a query of
  // its own.
  EXPECT_THAT(w.h.Query("LIB1", "SELECT TABLE_NAME, SID, STATUS FROM DOCSADM.NEEDS_SECURING"),
              ElementsAre("DOCSADM.PROFILE|102|0"));
  EXPECT_THAT(w.TakeMessages(), ElementsAre("1 items added for 1 walls with 1 documents in library "
                                            "LIB1"));
}

// A row whose CLIENT_ID is NULL counts as not returned at all, unlike one with a null GROUP_ID,
// which is passed over with a warning. With nothing to convert, the existing wall stays as it is.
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
  // The messages are read directly because TakeMessages() returns the prompts without the style.
  // The ASSERT keeps the index below from reading an empty list.
  ASSERT_EQ(w.h.ui.Messages.size(), 1u);
  EXPECT_EQ(w.h.ui.Messages[0].Prompt, "No rows returned from SECURE_VALUES table");
  EXPECT_EQ(w.h.ui.Messages[0].Style, 48);
}

TEST_F(WallConversionTest, ProgressAtEveryTenthRow) {
  testsupport::LibraryFixture& lib = Build();
  // Groups 100 to 124 make 25 rows on a single wall, so the count ends between two multiples of
  // ten.
  for (int group = 100; group < 125; ++group) Values(lib, {{5, 0, group, "Read Only", ""}});
  w.Start();
  // Set after Start(), so that only yields of the conversion are recorded.
  w.RecordYields();

  Run();

  // Rows 10 and 20 are reported, while row 25 gets no line of its own and is followed by the
  // result. The last entry shows that the status text from before the command is put back.
  EXPECT_THAT(w.StatusAtYields,
              ElementsAre("Reading SECURE_VALUES table", "Writing SECURE_VALUES into STOCKADE_LINK",
                          "Writing SECURE_VALUES into STOCKADE_LINK item 10 of 25",
                          "Writing SECURE_VALUES into STOCKADE_LINK item 20 of 25",
                          "25 items added for 1 walls with 2 documents in library LIB1", kWaiting));
}

}  // namespace
}  // namespace stockade::tools_test
