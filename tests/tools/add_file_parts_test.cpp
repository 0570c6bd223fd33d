// Queueing the documents of walled file parts.

#include "tools/add_file_parts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "loader_fixture.h"

namespace toolstest {
namespace {

using stockade::AddFileParts;
using testing::ElementsAre;
using testing::IsEmpty;

// File parts: 601 on matter 42 (client 7), 602 on matter 43 (client 8), 603 on matter 44
// (client 7), 604 without a matter. Documents 201 to 204 are filed in them in that order; 205 is
// filed in no file part.
testsupport::LibraryFixture& FilePartLibrary(testsupport::SessionHarness& h,
                                             const dmsim::SchemaOptions& schema = {}) {
  // LoaderLibrary already leaves document 104 queued as a profile. No test here queues it, but it
  // shows up in the queue rows they expect.
  testsupport::LibraryFixture& lib = LoaderLibrary(h.fx, "LIB1", schema);
  lib.FilePart(601, 42).FilePart(602, 43).FilePart(603, 44).FilePart(604, std::nullopt);
  const int parts[] = {601, 602, 603, 604};
  // With i = 2 this files document 203, SYSTEM_ID 5203, in file part 603. The two numbers differ,
  // so a row queued by SYSTEM_ID instead of DOCNUMBER would show in the expected lists.
  for (int i = 0; i < 4; ++i) {
    lib.Profile({.SystemId = 5201 + i,
                 .DocNumber = 201 + i,
                 .Author = 18,
                 .Typist = 18,
                 .FilePart = parts[i],
                 .Status = 2});
  }
  // Without a file part the outer joins of the insert find no matter, so neither half of its wall
  // condition can hold and 205 stays out of the queue.
  lib.Profile({.SystemId = 5205, .DocNumber = 205, .Author = 18, .Typist = 18});
  return lib;
}

// Traced through the joins: 201 goes 601, matter 42, walled itself; 202 goes 602, matter 43,
// matched by the PEOPLE wall's THING; 203 goes 603, matter 44, whose client 7 is walled. That
// makes three new rows.
TEST(AddFilePartsTest, QueuesTheDocumentsOfWalledMattersAndClients) {
  testsupport::SessionHarness h;
  // Matter 42 by its own wall; matter 44 through client 7. A person whose SYSTEM_ID is 43 makes
  // matter 43 count as walled too: every wall's THING counts, whatever its table.
  FilePartLibrary(h)
      .Wall(42, "MATTER", {{20, 255}})
      .Wall(7, "CLIENT", {{20, 255}})
      .Wall(43, "PEOPLE", {{20, 255}})
      .Queue(203);
  stockade::Session& s = h.StartFusion();
  AddFileParts command(s);

  command.MNStockadeAddFileParts_Click();

  // 203, queued as a profile, is queued once more as a file part; 204's file part has no
  // matter and 205 has no file part.
  EXPECT_THAT(QueueRows(h), ElementsAre("104|DOCSADM.PROFILE", "201|DOCSADM.PD_FILE_PART",
                                        "202|DOCSADM.PD_FILE_PART", "203|DOCSADM.PD_FILE_PART",
                                        "203|DOCSADM.PROFILE"));
  // The count covers the rows this run wrote. The two profile rows for 104 and 203 were there
  // before and are left out of it.
  EXPECT_THAT(Prompts(h.ui),
              ElementsAre("3 file part(s) added to the NEEDS_SECURING table in library LIB1"));
  EXPECT_THAT(
      h.ui.StatusHistory,
      testing::Contains("3 file part(s) added to the NEEDS_SECURING table in library LIB1"));

  // A second run finds them queued.
  command.MNStockadeAddFileParts_Click();
  // The insert skips a document that has a waiting row, STATUS NULL or 0, under the same
  // TABLE_NAME. The three rows of the first run still wait, so nothing is added.
  EXPECT_EQ(Prompts(h.ui).back(),
            "0 file part(s) added to the NEEDS_SECURING table in library LIB1");
  // Two profile rows, 104 and 203, and three file part rows.
  EXPECT_EQ(QueueRows(h).size(), 5u);
}

TEST(AddFilePartsTest, WithoutAMatterLinkTheCommandStops) {
  testsupport::SessionHarness h;
  // Matter 42 is walled all the same, so an empty queue can be put down to the missing link column
  // and not to a lack of walls.
  FilePartLibrary(h, {.FilePartMatterLink = false}).Wall(42, "MATTER", {{20, 255}});
  stockade::Session& s = h.StartFusion();

  AddFileParts(s).MNStockadeAddFileParts_Click();

  // Stops the test here when there is no message, because the next lines index the first one.
  ASSERT_EQ(h.ui.Messages.size(), 1u);
  EXPECT_EQ(h.ui.Messages[0].Prompt, "No MATTER link found in PD_FILE_PART table in LIB1.");
  EXPECT_EQ(h.ui.Messages[0].Style, platform::ui::kMbExclamation);
  // The command also switches off its own menu entry, which is session state that outlives the
  // AddFileParts object.
  EXPECT_FALSE(s.Window.MNStockadeAddFileParts_Enabled);
  EXPECT_THAT(QueueInserts(h), IsEmpty());
}

TEST(AddFilePartsTest, StatusAndDateGoInOnlyWhereTheQueueHasTheirColumns) {
  // The harness is built anew in each pass, since the queue's columns are fixed when the library
  // is created.
  for (const bool older_queue : {false, true}) {
    SCOPED_TRACE(older_queue ? "older queue" : "queue with both columns");
    testsupport::SessionHarness h;
    testsupport::LibraryFixture& lib = LoaderLibrary(
        h.fx, "LIB1", {}, {.QueueLastUpdate = !older_queue, .QueueDocStatus = !older_queue});
    lib.FilePart(601, 42)
        .Profile({.SystemId = 5201, .DocNumber = 201, .FilePart = 601, .Status = 2})
        .Wall(42, "MATTER", {{20, 255}});
    stockade::Session& s = h.StartFusion();

    AddFileParts(s).MNStockadeAddFileParts_Click();

    // The older queue lacks both columns, so selecting them there would fail. Where they exist,
    // "201|2|1" reads as document 201, STATUS 2 copied from its profile, and a date that is set;
    // the time itself cannot be predicted, so the query tests it for NULL.
    EXPECT_THAT(h.Query("LIB1", older_queue ? "SELECT SID FROM DOCSADM.NEEDS_SECURING WHERE "
                                              "TABLE_NAME = 'DOCSADM.PD_FILE_PART'"
                                            : "SELECT SID, DOCSTATUS, LAST_UPDATE IS NOT NULL "
                                              "FROM DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = "
                                              "'DOCSADM.PD_FILE_PART'"),
                ElementsAre(older_queue ? "201" : "201|2|1"));
  }
}

TEST(AddFilePartsTest, ACanceledLibraryChoiceIsReported) {
  testsupport::SessionHarness h;
  FilePartLibrary(h).Wall(42, "MATTER", {{20, 255}});
  // The second library gives the command something to choose between; the empty choice queued
  // below stands for a canceled dialog.
  LoaderLibrary(h.fx, "LIB2");
  stockade::Session& s = h.StartFusion();
  h.ui.LibraryChoices.push_back(std::nullopt);

  AddFileParts(s).MNStockadeAddFileParts_Click();

  EXPECT_THAT(Prompts(h.ui), ElementsAre("Procedure canceled"));
  // The walled matter 42 would have given a row for 201, so this shows that the cancel came before
  // any write.
  EXPECT_THAT(QueueInserts(h), IsEmpty());
}

TEST(AddFilePartsStatementTest, TextWithAndWithoutTheOptionalColumns) {
  // The texts are compared letter by letter, double blanks included. [OWNER] is still a
  // placeholder here, to be replaced by the library's owner before the statement runs. The first
  // argument is the PD_FILE_PART column that holds the matter, and it ends up in the last join as
  // PD.MATTER.
  EXPECT_EQ(AddFileParts::InsertStatement("MATTER", true, true),
            "INSERT INTO [OWNER].NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT, "
            "LAST_UPDATE, DOCSTATUS) SELECT '[OWNER].PD_FILE_PART', PR.DOCNUMBER, 0, '', 0, "
            "GETUTCDATE() , PR.STATUS FROM [OWNER].PROFILE PR LEFT OUTER JOIN "
            "[OWNER].PD_FILE_PART PD ON PD.SYSTEM_ID = PR.PD_FILE_PART LEFT OUTER JOIN "
            "[OWNER].MATTER MA ON MA.SYSTEM_ID = PD.MATTER WHERE (MA.SYSTEM_ID IN  (SELECT "
            "DISTINCT THING FROM [OWNER].STOCKADE_LINK) OR MA.CLIENT_ID IN (SELECT DISTINCT THING "
            "FROM [OWNER].STOCKADE_LINK)) AND NOT EXISTS (SELECT * FROM [OWNER].NEEDS_SECURING NS "
            "WHERE NS.SID = PR.DOCNUMBER AND NS.TABLE_NAME = '[OWNER].PD_FILE_PART' AND (NS.STATUS "
            "IS NULL OR NS.STATUS = 0))");
  // Another link column changes the join to PD.MATTER_ID. An optional column has to leave the
  // column list and the SELECT list together, or the two would no longer match in number.
  EXPECT_EQ(AddFileParts::InsertStatement("MATTER_ID", false, false),
            "INSERT INTO [OWNER].NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT) "
            "SELECT '[OWNER].PD_FILE_PART', PR.DOCNUMBER, 0, '', 0  FROM [OWNER].PROFILE PR LEFT "
            "OUTER JOIN [OWNER].PD_FILE_PART PD ON PD.SYSTEM_ID = PR.PD_FILE_PART LEFT OUTER JOIN "
            "[OWNER].MATTER MA ON MA.SYSTEM_ID = PD.MATTER_ID WHERE (MA.SYSTEM_ID IN  (SELECT "
            "DISTINCT THING FROM [OWNER].STOCKADE_LINK) OR MA.CLIENT_ID IN (SELECT DISTINCT THING "
            "FROM [OWNER].STOCKADE_LINK)) AND NOT EXISTS (SELECT * FROM [OWNER].NEEDS_SECURING NS "
            "WHERE NS.SID = PR.DOCNUMBER AND NS.TABLE_NAME = '[OWNER].PD_FILE_PART' AND (NS.STATUS "
            "IS NULL OR NS.STATUS = 0))");
}

}  // namespace
}  // namespace toolstest
