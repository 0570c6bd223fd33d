// Queueing the documents chosen in the DM search dialog.

#include "tools/add_query_documents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "loader_fixture.h"

namespace toolstest {
namespace {

using platform::ui::ChosenDocument;
using stockade::AddQueryDocuments;
using testing::ElementsAre;
using testing::IsEmpty;

// Of the six choices, 102 and 105 belong to LIB1 and are skipped. The other four are 101, 104, 103
// and 101 again: 104 already waits in the queue and 101 can give one row only, so two rows are
// added.
TEST(AddQueryDocumentsTest, QueuesTheChosenDocumentsOfTheChosenLibraryOnly) {
  testsupport::SessionHarness h;
  LoaderLibrary(h.fx, "LIB1");
  LoaderLibrary(h.fx, "LIB2");
  stockade::Session& s = h.StartFusion();
  // The securing engine's profile stays its own.
  auto engine_profile = s.Dm.LibObject->GetProfile(101);
  // CurrentProfile is shared by the whole session. The command must not leave one of the chosen
  // documents in it, which is checked after the click.
  s.Dm.CurrentProfile = engine_profile;
  // 104 is queued already; 101 is chosen twice; two documents are LIB1's.
  h.ui.LibraryChoices.push_back("LIB2");
  h.ui.SearchChoices.push_back(std::vector<ChosenDocument>{
      {"LIB2", 101}, {"LIB1", 102}, {"LIB2", 104}, {"LIB2", 103}, {"LIB2", 101}, {"LIB1", 105}});
  h.ui.SetStatusText("Waiting for user input");

  AddQueryDocuments(s).MNStockadeAddQueryDocs_Click();

  EXPECT_THAT(h.ui.LastSearchPrompts, ElementsAre("Select documents to add to Stockade queue:"));
  EXPECT_THAT(QueueRows(h, "LIB2"),
              ElementsAre("101|DOCSADM.PROFILE", "103|DOCSADM.PROFILE", "104|DOCSADM.PROFILE"));
  // This is the row LIB1 started with. Its chosen documents 102 and 105 are queued neither here
  // nor in LIB2, where the same numbers would mean other documents.
  EXPECT_THAT(QueueRows(h, "LIB1"), ElementsAre("104|DOCSADM.PROFILE"));
  EXPECT_THAT(Prompts(h.ui), ElementsAre("2 document(s) added to NEEDS_SECURING queue;\r\n2 "
                                         "document(s) skipped - not in library LIB2"));
  // The status line counts the choices left after the library filter, 6 - 2 = 4, before repeats
  // and queued documents drop out. The closing message gives the 2 rows really written.
  EXPECT_THAT(h.ui.StatusHistory, testing::Contains("Adding 4 documents to NEEDS_SECURING queue"));
  EXPECT_EQ(s.Dm.CurrentProfile, engine_profile);
  // The frame's closing: the library, the status line and the focus come back.
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
  EXPECT_EQ(h.ui.StatusText(), "Waiting for user input");
  EXPECT_EQ(h.ui.FocusCount, 1);
}

// Once the other library's document is filtered out no number is left, and an IN list without
// values is not valid SQL. The insert must be left out, while the message still reports the
// skipped document.
TEST(AddQueryDocumentsTest, OnlyOtherLibrariesDocumentsRunNoInsert) {
  testsupport::SessionHarness h;
  LoaderLibrary(h.fx, "LIB1");
  LoaderLibrary(h.fx, "LIB2");
  stockade::Session& s = h.StartFusion();
  h.ui.LibraryChoices.push_back("LIB1");
  h.ui.SearchChoices.push_back(std::vector<ChosenDocument>{{"LIB2", 101}});

  AddQueryDocuments(s).MNStockadeAddQueryDocs_Click();

  EXPECT_THAT(Prompts(h.ui), ElementsAre("0 document(s) added to NEEDS_SECURING queue;\r\n1 "
                                         "document(s) skipped - not in library LIB1"));
  EXPECT_THAT(QueueInserts(h), IsEmpty());
}

TEST(AddQueryDocumentsTest, NoChoiceWritesNothing) {
  // An empty optional is a dialog that was canceled, an empty vector one that was closed with
  // nothing chosen. Both must end in the same way.
  for (const auto& choice :
       {std::optional<std::vector<ChosenDocument>>(),
        std::optional<std::vector<ChosenDocument>>(std::vector<ChosenDocument>{})}) {
    testsupport::SessionHarness h;
    LoaderLibrary(h.fx, "LIB1");
    stockade::Session& s = h.StartFusion();
    h.ui.SearchChoices.push_back(choice);
    h.ui.SetStatusText("Waiting for user input");

    AddQueryDocuments(s).MNStockadeAddQueryDocs_Click();

    EXPECT_THAT(Prompts(h.ui), ElementsAre("Query Canceled"));
    EXPECT_THAT(QueueInserts(h), IsEmpty());
    // The early return has to put the status line back as well, not just the path that writes
    // rows.
    EXPECT_EQ(h.ui.StatusText(), "Waiting for user input");
  }
}

TEST(AddQueryDocumentsTest, ALongChoiceGoesInSlicesOfFiveHundred) {
  testsupport::SessionHarness h;
  testsupport::LibraryFixture& lib = LoaderLibrary(h.fx, "LIB1");
  // The recursive query yields i from 0 to 1199, so one statement creates the documents 10000 to
  // 11199.
  lib.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 1200) "
      "INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST, PD_OBJ_TYPE) "
      "SELECT 20000 + i, 10000 + i, 'Document ' || i, 18, 18, '0' FROM n");
  stockade::Session& s = h.StartFusion();
  std::vector<ChosenDocument> chosen;
  for (int i = 0; i < 1200; ++i) chosen.push_back({"LIB1", 10000 + i});
  h.ui.SearchChoices.push_back(chosen);

  AddQueryDocuments(s).MNStockadeAddQueryDocs_Click();

  const auto inserts = QueueInserts(h);
  // 1200 documents make slices of 500, 500 and 200. The size is asserted because the second
  // statement is indexed next.
  ASSERT_EQ(inserts.size(), 3u);
  // The second slice starts at 10000 + 500 and ends with 10999. The lambda builds that tail,
  // closing the list after its last number, so a number lost or repeated at a slice border would
  // show.
  EXPECT_TRUE(inserts[1].ends_with("IN (10500, 10501, " + [] {
    std::string rest;
    for (int i = 10502; i < 11000; ++i) rest += std::to_string(i) + (i < 10999 ? ", " : ")");
    return rest;
  }()));
  // The counts of the three inserts are summed, and the part about skipped documents is absent
  // when none was skipped.
  EXPECT_THAT(Prompts(h.ui), ElementsAre("1200 document(s) added to NEEDS_SECURING queue"));
  // The 1200 new rows and the one for 104 that the library starts with.
  EXPECT_EQ(h.Query("LIB1", "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"),
            std::vector<std::string>{"1201"});
}

TEST(AddQueryDocumentsTest, AnOlderQueueWithoutItsDateColumnStillTakesTheRows) {
  testsupport::SessionHarness h;
  // The insert may not name LAST_UPDATE here, since the queue table has no such column and the
  // statement would fail.
  LoaderLibrary(h.fx, "LIB1", {}, {.QueueLastUpdate = false});
  stockade::Session& s = h.StartFusion();
  h.ui.SearchChoices.push_back(std::vector<ChosenDocument>{{"LIB1", 101}});

  AddQueryDocuments(s).MNStockadeAddQueryDocs_Click();

  EXPECT_THAT(QueueRows(h), ElementsAre("101|DOCSADM.PROFILE", "104|DOCSADM.PROFILE"));
  EXPECT_THAT(Prompts(h.ui), ElementsAre("1 document(s) added to NEEDS_SECURING queue"));
}

TEST(AddQueryDocumentsStatementTest, TextWithAndWithoutTheDate) {
  // The inner SELECT compares TABLE_NAME too, so a document that waits as a file part can still be
  // queued as a profile. A row with a STATUS other than NULL or 0 does not hold it back either.
  EXPECT_EQ(AddQueryDocuments::InsertStatement({101, 102}, true),
            "INSERT INTO [OWNER].NEEDS_SECURING (SID, STATUS, LOCKED_BY, RETRY_COUNT, TABLE_NAME, "
            "LAST_UPDATE) SELECT PR.DOCNUMBER, 0, '', 0, '[OWNER].PROFILE', GETUTCDATE() FROM "
            "[OWNER].PROFILE PR WHERE NOT EXISTS (SELECT * FROM [OWNER].NEEDS_SECURING NS WHERE "
            "NS.SID = PR.DOCNUMBER AND NS.TABLE_NAME = '[OWNER].PROFILE' AND (NS.STATUS IS NULL OR "
            "NS.STATUS = 0)) AND PR.DOCNUMBER IN "
            "(101, 102)");
  // Without the date the column and GETUTCDATE() both go, and a single number stands in the list
  // without a comma.
  EXPECT_EQ(AddQueryDocuments::InsertStatement({7}, false),
            "INSERT INTO [OWNER].NEEDS_SECURING (SID, STATUS, LOCKED_BY, RETRY_COUNT, TABLE_NAME) "
            "SELECT PR.DOCNUMBER, 0, '', 0, '[OWNER].PROFILE' FROM [OWNER].PROFILE PR WHERE NOT "
            "EXISTS (SELECT * FROM [OWNER].NEEDS_SECURING NS WHERE NS.SID = PR.DOCNUMBER AND "
            "NS.TABLE_NAME = '[OWNER].PROFILE' AND (NS.STATUS IS NULL OR NS.STATUS = 0)) AND "
            "PR.DOCNUMBER IN (7)");
}

}  // namespace
}  // namespace toolstest
