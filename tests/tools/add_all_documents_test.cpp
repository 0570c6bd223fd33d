// Queueing every walled document: the roads from a wall's table to PROFILE, what is left out,
// the early ends and the statement texts.

#include "tools/add_all_documents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "loader_fixture.h"
#include "session/sql_gateway.h"

namespace toolstest {
namespace {

using stockade::AddAllDocuments;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

// The tail of the confirmation question. The tests put "You are about to add documents for N "
// before it, N being the number of walls.
constexpr const char* kAsk =
    "Stockade_Link security values to the NEEDS_SECURING table in library LIB1. Are you sure you "
    "wish to continue?";

// Runs the loader on one wall per case and checks the road three ways: by the rows left in the
// queue, by the condition in the statement sent, and by the count reported to the user.
TEST(AddAllDocumentsTest, EachWallTableFindsItsRoadToProfile) {
  struct Case {
    const char* name;
    std::string table;  // as stored in STOCKADE_LINK
    int thing;
    // Whether the library links PROFILE to CLIENT directly. The two client cases differ only in
    // this: with the link the condition is CLIENT = 7, without it the loader goes through MATTER.
    bool profile_client_link;
    std::string clause;  // as sent
    // The whole queue afterwards, including document 104, which was there before the click.
    std::vector<std::string> queued;
  };
  const std::vector<Case> cases = {
      {"people",
       "DOCSADM.PEOPLE",
       17,
       true,
       "AUTHOR = 17 OR TYPIST = 17",
       {"101|DOCSADM.PROFILE", "102|DOCSADM.PROFILE", "104|DOCSADM.PROFILE"}},
      {"groups_by_primary_group",
       "[OWNER].GROUPS",
       30,
       true,
       "TYPIST IN (SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE PRIMARY_GROUP = 30) OR AUTHOR IN "
       "(SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE PRIMARY_GROUP = 30)",
       {"101|DOCSADM.PROFILE", "102|DOCSADM.PROFILE", "104|DOCSADM.PROFILE"}},
      {"matter_direct",
       "DOCSADM.MATTER",
       42,
       true,
       "MATTER = 42",
       {"101|DOCSADM.PROFILE", "104|DOCSADM.PROFILE"}},
      {"client_direct", "DOCSADM.CLIENT", 7, true, "CLIENT = 7", {"104|DOCSADM.PROFILE"}},
      {"client_through_matter",
       "DOCSADM.CLIENT",
       7,
       false,
       "MATTER IN (SELECT SYSTEM_ID FROM DOCSADM.MATTER WHERE CLIENT_ID = 7)",
       {"101|DOCSADM.PROFILE", "104|DOCSADM.PROFILE", "105|DOCSADM.PROFILE"}},
      // Not the directory table: the dictionary's first PROFILE column that links PEOPLE.
      {"people_in_lower_case",
       "DOCSADM.people",
       17,
       true,
       "AUTHOR = 17",
       {"101|DOCSADM.PROFILE", "104|DOCSADM.PROFILE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case keeps the rows queued by one case from hiding documents in the
    // next.
    testsupport::SessionHarness h;
    LoaderLibrary(h.fx, "LIB1", {.ProfileClientLink = c.profile_client_link})
        .WallRow({.PersonOrGroup = 20, .Thing = c.thing, .Table = c.table, .AccessRights = 255});
    stockade::Session& s = h.StartFusion();

    AddAllDocuments(s).MNStockadeAddAllDocs_Click();

    // 103 is a file part and 104 was queued already; the PROFILE column CLIENT is empty
    // everywhere, so only the road through MATTER reaches the client's documents.
    EXPECT_THAT(QueueRows(h), ElementsAreArray(c.queued));
    const auto inserts = QueueInserts(h);
    // This has to stop the test on failure, since the next check reads the first element.
    ASSERT_EQ(inserts.size(), 1u);
    // The parentheses matter because a clause may contain OR. Without them AND would bind first,
    // and in AUTHOR = 17 OR TYPIST = 17 the checks that follow would apply to the typist half
    // alone.
    EXPECT_THAT(inserts[0], HasSubstr("WHERE (" + c.clause + ") AND NOT EXISTS"));
    // One is taken off for document 104: the people case ends with three rows and reports 2,
    // client_direct ends with one and reports 0. Each case must list at least 104, or the unsigned
    // subtraction would wrap round.
    EXPECT_EQ(Prompts(h.ui).back(),
              std::to_string(c.queued.size() - 1) +
                  " document(s) added to the NEEDS_SECURING table in library LIB1");
  }
}

// When the dictionary offers more than one link the loader still picks one, and the log has to
// name the link that the statement really uses.
TEST(AddAllDocumentsTest, SeveralDictionaryRowsAreNamedInTheLog) {
  testsupport::SessionHarness h;
  // PEOPLE is linked from three PROFILE columns; CLIENT, without its PROFILE column, from two
  // tables.
  LoaderLibrary(h.fx, "LIB1", {.ProfileClientLink = false})
      .Wall(17, "DOCSADM.people", {{20, 255}})
      .Wall(7, "CLIENT", {{20, 255}})
      .Exec(
          "INSERT INTO DOCSADM.DOCSCOLUMN (SYSTEM_ID, TBNAME, COLNAME, FTBNAME, CMSKEY) VALUES "
          "(600, 'DOCUMENTTYPES', 'CLIENT_ID', 'CLIENT', 'X')");
  stockade::Session& s = h.StartFusion();

  AddAllDocuments(s).MNStockadeAddAllDocs_Click();

  // Warning lines carry their time: "Warning:  (stamp) text".
  std::vector<std::string> warnings;
  for (const std::string& line : h.LogLines()) {
    // The first ") " closes the time stamp, so cutting just behind it leaves the bare message even
    // if the message has brackets of its own.
    if (line.starts_with("Warning: ")) warnings.push_back(line.substr(line.find(") ") + 2));
  }
  ASSERT_EQ(warnings.size(), 2u);
  // The intermediate table the server gave last is the one named and the one queried.
  const std::string client_prefix = "2 data dictionary rows link CLIENT in library LIB1 - using ";
  // Must hold before the prefix is cut off by length below. The CLIENT warning comes first
  // although that wall was added second, and its insert is likewise the first one sent.
  ASSERT_TRUE(warnings[0].starts_with(client_prefix)) << warnings[0];
  const std::string taken = warnings[0].substr(client_prefix.size());
  // Takes the part before the dot, so MATTER.CLIENT_ID gives MATTER.
  const std::string table = taken.substr(0, taken.find('.'));
  // Either table is accepted here, as the choice follows the order in which the server returns the
  // rows; the next check then ties the statement to the table that was named.
  EXPECT_THAT(taken, testing::AnyOf("MATTER.CLIENT_ID", "DOCUMENTTYPES.CLIENT_ID"));
  EXPECT_THAT(QueueInserts(h)[0],
              HasSubstr("IN (SELECT SYSTEM_ID FROM DOCSADM." + table + " WHERE CLIENT_ID = 7)"));
  EXPECT_EQ(warnings[1],
            "3 data dictionary rows link people in library LIB1 - using PROFILE.AUTHOR");
}

// Covers each end that comes before the first insert: nothing left to queue, no usable wall, and a
// refusal by the user.
TEST(AddAllDocumentsTest, EndsEarlyWithoutWritingAnything) {
  struct Case {
    const char* name;
    std::function<void(testsupport::LibraryFixture&)> arrange;
    // Left empty where no question is expected; the fake then answers a plain message with OK.
    std::deque<int> answers;
    std::vector<std::string> prompts;
  };
  const std::vector<Case> cases = {
      {"every_profile_queued",
       [](testsupport::LibraryFixture& lib) {
         lib.Wall(42, "MATTER", {{20, 255}});
         // With 104 queued by the fixture, these four complete the set. File part 103 is needed
         // too, because the count of unqueued profiles does not look at the object type, although
         // the insert leaves file parts out.
         for (int doc : {101, 102, 103, 105}) lib.Queue(doc);
       },
       {},
       {"There are no new documents to add to NEEDS_SECURING in library LIB1"}},
      {"no_walls",
       [](testsupport::LibraryFixture&) {},
       {},
       {"There are no Stockade_Link security values to use for adding documents to the queue - "
        "procedure canceled"}},
      {"only_walls_without_a_table",
       [](testsupport::LibraryFixture& lib) {
         // An empty table name and a NULL one are both to be passed over, so these two rows count
         // as no walls at all.
         lib.Exec(
             "INSERT INTO DOCSADM.STOCKADE_LINK (PERSONORGROUP, THING, TABLE_NAME, "
             "ACCESSRIGHTS) VALUES (20, 42, '', 255), (20, 43, NULL, 255)");
       },
       {},
       {"There are no Stockade_Link security values to use for adding documents to the queue - "
        "procedure canceled"}},
      {"answered_no",
       [](testsupport::LibraryFixture& lib) {
         // Three rows for two walls, one of them with access rights 0; the question has to say 2,
         // not 3.
         lib.Wall(42, "MATTER", {{20, 255}, {17, 0}}).Wall(43, "MATTER", {{20, 255}});
       },
       {platform::ui::kAnswerNo},
       {std::string("You are about to add documents for 2 ") + kAsk}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::SessionHarness h;
    c.arrange(LoaderLibrary(h.fx));
    stockade::Session& s = h.StartFusion();
    h.ui.MessageAnswers = c.answers;
    // Taken after the start-up, so that the comparison covers only what the click does.
    const auto before = QueueRows(h);

    AddAllDocuments(s).MNStockadeAddAllDocs_Click();

    EXPECT_THAT(Prompts(h.ui), ElementsAreArray(c.prompts));
    EXPECT_EQ(QueueRows(h), before);
    // Equal rows alone would also fit an insert that matched nothing; this shows that no insert
    // was sent.
    EXPECT_THAT(QueueInserts(h), IsEmpty());
  }
}

// Document 101 belongs to matter 42 and to person 17. The second insert must see the row the first
// one made, so the total is 2 (101 and 102) and not 3. The row with a NULL SID would make a NOT IN
// test reject every document, which NOT EXISTS does not.
TEST(AddAllDocumentsTest, ADocumentReachedByTwoWallsIsQueuedOnce) {
  testsupport::SessionHarness h;
  // A queue row without a SID must not hide every document from the loader.
  LoaderLibrary(h.fx)
      .Wall(42, "MATTER", {{20, 255}})
      .Wall(17, "PEOPLE", {{20, 255}})
      .Exec(
          "INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT) "
          "VALUES ('DOCSADM.PROFILE', NULL, 0, '', 0)");
  stockade::Session& s = h.StartFusion();

  AddAllDocuments(s).MNStockadeAddAllDocs_Click();

  EXPECT_THAT(QueueRows(h), ElementsAre("NULL|DOCSADM.PROFILE", "101|DOCSADM.PROFILE",
                                        "102|DOCSADM.PROFILE", "104|DOCSADM.PROFILE"));
  EXPECT_THAT(Prompts(h.ui),
              ElementsAre(std::string("You are about to add documents for 2 ") + kAsk,
                          "2 document(s) added to the NEEDS_SECURING table in library LIB1"));
  EXPECT_THAT(h.ui.StatusHistory, testing::Contains("Processing document(s) for PEOPLE SID 17"));
}

// An unknown table costs only its own wall: it is noted in the log, no insert is sent for it, and
// the MATTER wall is still worked through.
TEST(AddAllDocumentsTest, AWallTheDictionaryCannotPlaceAddsNothing) {
  testsupport::SessionHarness h;
  LoaderLibrary(h.fx).Wall(9, "NOWHERE", {{20, 255}}).Wall(43, "MATTER", {{20, 255}});
  stockade::Session& s = h.StartFusion();

  AddAllDocuments(s).MNStockadeAddAllDocs_Click();

  // Only 102 is new; 104 was queued from the start, which is why the message reports 1.
  EXPECT_THAT(QueueRows(h), ElementsAre("102|DOCSADM.PROFILE", "104|DOCSADM.PROFILE"));
  EXPECT_EQ(Prompts(h.ui).back(),
            "1 document(s) added to the NEEDS_SECURING table in library LIB1");
  const auto lines = h.LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Note: Unable to identify the dictionary information for NOWHERE"),
            lines.end());
  EXPECT_EQ(QueueInserts(h).size(), 1u);
}

// The second click does not end early, since documents outside matter 43 are still unqueued. The
// zero therefore comes from an insert that ran and matched nothing.
TEST(AddAllDocumentsTest, NothingNewForTheWallsReportsZero) {
  testsupport::SessionHarness h;
  LoaderLibrary(h.fx).Wall(43, "MATTER", {{20, 255}});
  stockade::Session& s = h.StartFusion();
  AddAllDocuments(s).MNStockadeAddAllDocs_Click();
  // Drops the first click's boxes so that the checks below can only see those of the second.
  h.ui.Messages.clear();

  AddAllDocuments(s).MNStockadeAddAllDocs_Click();

  EXPECT_EQ(Prompts(h.ui).back(),
            "0 document(s) added to the NEEDS_SECURING table in library LIB1");
  EXPECT_EQ(h.ui.Messages.back().Style, platform::ui::kMbInformation);
}

TEST(AddAllDocumentsTest, RejectedStatementsAreNotReportedAsNothingToAdd) {
  testsupport::SessionHarness h;
  LoaderLibrary(h.fx).Wall(42, "MATTER", {{20, 255}}).Wall(43, "MATTER", {{20, 255}});
  stockade::Session& s = h.StartFusion();
  // Set after the start-up. A number makes the server refuse the statement with that error, and
  // nullopt lets it run, so only the insert for matter 42 fails.
  h.factory->RejectWhen = [](const std::string& statement) -> std::optional<std::int32_t> {
    if (statement.find("MATTER = 42") != std::string::npos) return 208;
    return std::nullopt;
  };

  AddAllDocuments(s).MNStockadeAddAllDocs_Click();

  // Matter 43 still adds document 102 after the refusal, so one addition and one rejected
  // statement are reported together.
  EXPECT_EQ(Prompts(h.ui).back(),
            "1 document(s) added to the NEEDS_SECURING table in library LIB1;\r\nWarning: 1 "
            "statement(s) adding documents were rejected by the database");
  // The box style changes as well: a run without rejections uses the information style.
  EXPECT_EQ(h.ui.Messages.back().Style, platform::ui::kMbExclamation);
}

// The insert must name only columns that the library's queue table has, as older or smaller
// layouts may lack either one.
TEST(AddAllDocumentsTest, StatusAndDateGoInOnlyWhereTheQueueHasTheirColumns) {
  struct Case {
    const char* name;
    testsupport::SystemTablesOptions tables;
    std::string rows;  // SID|DOCSTATUS|LAST_UPDATE of document 101
  };
  const std::vector<Case> cases = {
      {"both", {}, "101|3|2024-01-05 10:00:00.000"},
      {"neither", {.QueueLastUpdate = false, .QueueDocStatus = false}, "101"},
      {"status_only", {.QueueLastUpdate = false}, "101|3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::SessionHarness h;
    LoaderLibrary(h.fx, "LIB1", {}, c.tables).Wall(42, "MATTER", {{20, 255}});
    stockade::Session& s = h.StartFusion();

    AddAllDocuments(s).MNStockadeAddAllDocs_Click();

    // The query is built from the same options as the table, because selecting a column that is
    // not there would fail.
    std::string columns = "SID";
    if (c.tables.QueueDocStatus) columns += ", DOCSTATUS";
    if (c.tables.QueueLastUpdate) columns += ", LAST_UPDATE";
    EXPECT_THAT(
        h.Query("LIB1", "SELECT " + columns + " FROM DOCSADM.NEEDS_SECURING WHERE SID = 101"),
        ElementsAre(c.rows));
  }
}

// Pins the statement texts word for word, with the owner marker still in place, so a change in
// wording or spacing shows up here.
TEST(AddAllDocumentsStatementTest, SqlServerAndOracleTexts) {
  const std::string clause = "MATTER = 42";
  // Only a queue row with status NULL or 0 counts as waiting; a document whose row has another
  // status is counted as not queued.
  EXPECT_EQ(AddAllDocuments::CountStatement(),
            "SELECT COUNT(*) FROM [OWNER].PROFILE PR WHERE NOT EXISTS (SELECT * FROM "
            "[OWNER].NEEDS_SECURING NS WHERE NS.SID = PR.DOCNUMBER AND NS.TABLE_NAME = "
            "'[OWNER].PROFILE' AND (NS.STATUS IS NULL OR NS.STATUS = 0))");
  const std::string sql_server = AddAllDocuments::InsertStatement(clause, true, true, 1);
  EXPECT_EQ(sql_server,
            "INSERT INTO [OWNER].NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT, "
            "DOCSTATUS, LAST_UPDATE) SELECT '[OWNER].PROFILE', DOCNUMBER, 0, '', 0, STATUS, "
            "GETUTCDATE() FROM [OWNER].PROFILE PR WHERE (MATTER = 42) AND NOT EXISTS (SELECT * "
            "FROM [OWNER].NEEDS_SECURING NS WHERE NS.SID = PR.DOCNUMBER AND NS.TABLE_NAME = "
            "'[OWNER].PROFILE' AND (NS.STATUS IS NULL OR NS.STATUS = 0)) AND (PD_OBJ_TYPE IN ('0', "
            "'1') OR PD_OBJ_TYPE IS NULL)");
  // Both optional columns leave the column list and the SELECT list together, which keeps the two
  // lists the same length.
  EXPECT_EQ(AddAllDocuments::InsertStatement(clause, false, false, 1),
            "INSERT INTO [OWNER].NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT) "
            "SELECT '[OWNER].PROFILE', DOCNUMBER, 0, '', 0 FROM [OWNER].PROFILE PR WHERE (MATTER "
            "= 42) AND NOT EXISTS (SELECT * FROM [OWNER].NEEDS_SECURING NS WHERE NS.SID = "
            "PR.DOCNUMBER AND NS.TABLE_NAME = '[OWNER].PROFILE' AND (NS.STATUS IS NULL OR "
            "NS.STATUS = 0)) AND (PD_OBJ_TYPE IN ('0', '1') "
            "OR PD_OBJ_TYPE IS NULL)");

  // As an Oracle library receives it: SYSDATE, and the owner in every table name and literal.
  stockade::StatementContext oracle;
  oracle.SQLOwner = "DOCSADM";
  oracle.DatabaseEngine = 2;
  EXPECT_EQ(stockade::SqlGateway::AdaptStatement(
                AddAllDocuments::InsertStatement(clause, true, true, 2), oracle),
            "INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT, "
            "DOCSTATUS, LAST_UPDATE) SELECT 'DOCSADM.PROFILE', DOCNUMBER, 0, '', 0, STATUS, "
            "SYSDATE FROM DOCSADM.PROFILE PR WHERE (MATTER = 42) AND NOT EXISTS (SELECT * FROM "
            "DOCSADM.NEEDS_SECURING NS WHERE NS.SID = PR.DOCNUMBER AND NS.TABLE_NAME = "
            "'DOCSADM.PROFILE' AND (NS.STATUS IS NULL OR NS.STATUS = 0)) AND (PD_OBJ_TYPE IN ('0', "
            "'1') OR PD_OBJ_TYPE IS NULL)");
}

// The name is what follows the last dot, with blanks trimmed: "[OWNER]. CLIENT " gives "CLIENT". A
// name without a dot comes back unchanged, so "MATTER " keeps its blank.
TEST(AddAllDocumentsStatementTest, ShortTableNames) {
  EXPECT_EQ(AddAllDocuments::ShortTableName("DOCSADM.MATTER"), "MATTER");
  EXPECT_EQ(AddAllDocuments::ShortTableName("[OWNER]. CLIENT "), "CLIENT");
  EXPECT_EQ(AddAllDocuments::ShortTableName("SRV.DOCSADM.PEOPLE"), "PEOPLE");
  EXPECT_EQ(AddAllDocuments::ShortTableName("MATTER "), "MATTER ");
}

}  // namespace
}  // namespace toolstest
