/*
 * Runs the QueueClearance form against test libraries and a scripted ui, comparing the list it
 * shows, the statements it sends and the rows left in NEEDS_SECURING. Tests fill the queue first,
 * then call Open, since loading the form is what fills the list. Commands act on the selected list
 * rows. A confirmed command leaves two entries in h.ui.Messages, the question at index 0 and the
 * result count at index 1. List and table are checked separately because they may differ after a
 * command.
 */
#include "admin/queue_clearance.h"

#include <memory>

#include "admin_fixture.h"

namespace stockade {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr int kNo = platform::ui::kAnswerNo;
constexpr int kQuestion = platform::ui::kMbYesNo | platform::ui::kMbQuestion;

class QueueClearanceTest : public AdminFixture {
 protected:
  // Queue rows must be in place before this call: Form_Load fills the list, and a later change of
  // the table does not show there until a reload.
  QueueClearance& Open() {
    session = &Start();
    clearance = std::make_unique<QueueClearance>(*session);
    clearance->Form_Load();
    return *clearance;
  }

  // Columns come back joined with '|', an empty LOCKED_BY leaving nothing between its bars.
  // Sorting by LOCKED_BY as well gives rows with the same SID and table a fixed order.
  std::vector<std::string> QueueRows(const std::string& library = "LIB1") {
    return Lib(library).Query(
        "SELECT SID, TABLE_NAME, LOCKED_BY, RETRY_COUNT FROM DOCSADM.NEEDS_SECURING ORDER BY SID, "
        "TABLE_NAME, LOCKED_BY");
  }

  Session* session = nullptr;
  // Being a member of the derived fixture, the form is destroyed before the members of
  // AdminFixture.
  std::unique_ptr<QueueClearance> clearance;
};

TEST_F(QueueClearanceTest, ListsEveryQueueRowOfTheCurrentLibraryInQueueOrder) {
  Lib()
      .QueueRow({.Sid = 205, .LockedBy = "WS1", .RetryCount = 3})
      .QueueRow({.Sid = 101, .Table = "PD_FILE_PART"})
      .QueueRow({.Sid = 101, .Status = 1, .LockedBy = "WS2"})
      .Queue(99);
  // A NULL retry count has to show as 0 in the list.
  Lib().Exec("UPDATE DOCSADM.NEEDS_SECURING SET RETRY_COUNT = NULL WHERE SID = 99");
  Lib("LIB2").Queue(7);
  QueueClearance& c = Open();

  EXPECT_THAT(Headers(c.List), ElementsAre("#", "Library", "Retry Count", "Locked By"));
  EXPECT_TRUE(c.List.Columns()[2].AlignRight);
  EXPECT_EQ(c.List.Columns()[1].WidthTwips, 1400);
  ASSERT_EQ(c.List.Count(), 4u);
  // SID 99 was queued last but comes first, so the order is numeric; as text, 99 would follow 205.
  EXPECT_EQ(c.List.At(0).Cells, (std::vector<std::string>{"99", "LIB1", "0", ""}));
  EXPECT_EQ(c.List.At(3).Cells, (std::vector<std::string>{"205", "LIB1", "3", "WS1"}));
  EXPECT_FALSE(c.List.Sorted());
  EXPECT_EQ(h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
}

TEST_F(QueueClearanceTest, ReloadAfterASortShowsTheQueueOrderAndKeepsTheHeaderMemory) {
  // These numbers tell the two orders apart: the queue order is 2, 9, 10, while ascending text is
  // 10, 2, 9.
  Lib().Queue(9).Queue(10).Queue(2);
  QueueClearance& c = Open();
  c.List.ColumnClick(0);
  c.List.ColumnClick(0);  // descending as text: 9, 2, 10
  EXPECT_THAT(Rows(c.List), ElementsAre("9|LIB1|0|", "2|LIB1|0|", "10|LIB1|0|"));
  c.RefreshMe();
  EXPECT_THAT(Rows(c.List), ElementsAre("2|LIB1|0|", "9|LIB1|0|", "10|LIB1|0|"));
  c.List.ColumnClick(0);  // the opposite of the order before the reload
  EXPECT_THAT(Rows(c.List), ElementsAre("10|LIB1|0|", "2|LIB1|0|", "9|LIB1|0|"));
}

TEST_F(QueueClearanceTest, RemoveDeletesProfileRowsPerLibraryAndTakesTheSelectedRowsOutOfTheList) {
  Lib().Queue(101).Queue(150).Queue(205).QueueRow({.Sid = 150, .Table = "PD_FILE_PART"});
  Lib("LIB2").Queue(101).Queue(300);
  QueueClearance& c = Open();
  // Rows naming another library of the session, and one naming no library of it.
  c.List.AddRow({"300", "lib2", "0", ""});
  // The row above spells the library in lower case, yet 300 and 101 end up in the same LIB2
  // statement, so the names must match regardless of case.
  c.List.AddRow({"101", "LIB2", "0", ""});
  c.List.AddRow({"5", "NOWHERE", "0", ""});
  c.List.SelectAll(true);
  c.List.SetSelected(3, false);  // the profile row 205 stays
  h.factory->Executed.clear();

  c.MNRemove_Click();

  EXPECT_EQ(h.ui.Messages[0].Prompt,
            "Are you sure you want to remove 6 selected row(s) from NEEDS_SECURING?");
  EXPECT_EQ(h.ui.Messages[0].Style, kQuestion);
  std::vector<std::string> deletes;
  for (const auto& statement : h.factory->Executed)
    if (statement.rfind("DELETE", 0) == 0) deletes.push_back(statement);
  // One statement per library, numbers from the bottom of the list upward; the file-part row's
  // number is sent once and its row stays in the queue.
  EXPECT_THAT(deletes, ElementsAre("DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID IN (150, 101) AND "
                                   "TABLE_NAME = 'DOCSADM.PROFILE'",
                                   "DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID IN (101, 300) AND "
                                   "TABLE_NAME = 'DOCSADM.PROFILE'"));
  // Counts deleted table rows, not selected ones: 101 and 150 in LIB1 plus 101 and 300 in LIB2.
  EXPECT_EQ(h.ui.Messages[1].Prompt, "4 row(s) removed from NEEDS_SECURING");
  EXPECT_THAT(QueueRows("LIB1"),
              ElementsAre("150|DOCSADM.PD_FILE_PART||0", "205|DOCSADM.PROFILE||0"));
  EXPECT_THAT(QueueRows("LIB2"), IsEmpty());
  // The list loses five rows for four deletes, because the file-part row of 150 goes too. The
  // NOWHERE row stays, as no library of the session could handle it.
  EXPECT_THAT(Rows(c.List), ElementsAre("205|LIB1|0|", "5|NOWHERE|0|"));
  // The command also worked on LIB2, so it has to return to the library it started from.
  EXPECT_EQ(session->CurrentLibraryName(), "LIB1");
  EXPECT_EQ(h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
}

TEST_F(QueueClearanceTest, RemoveSendsLongSelectionsInChunks) {
  for (int sid = 1; sid <= 1100; ++sid) Lib().Queue(sid);
  QueueClearance& c = Open();
  c.List.SelectAll(true);
  h.factory->Executed.clear();
  c.MNRemove_Click();
  int deletes = 0;
  for (const auto& statement : h.factory->Executed) {
    if (statement.rfind("DELETE", 0) != 0) continue;
    ++deletes;
    // 499 commas separate 500 numbers, the most one statement may carry.
    EXPECT_LE(std::count(statement.begin(), statement.end(), ','), 499);
  }
  // At 500 numbers each, 1100 need at least three statements.
  EXPECT_EQ(deletes, 3);
  EXPECT_EQ(h.ui.Messages[1].Prompt, "1100 row(s) removed from NEEDS_SECURING");
  EXPECT_TRUE(c.List.Empty());
}

TEST_F(QueueClearanceTest, ResetLockClearsTheRowsThatAreStillQueued) {
  Lib()
      .QueueRow({.Sid = 101, .LockedBy = "WS1", .RetryCount = 2})
      .QueueRow({.Sid = 101, .Status = 1, .LockedBy = "WS2", .RetryCount = 5})
      .QueueRow({.Sid = 102, .Status = 1, .LockedBy = "WS2", .RetryCount = 1})
      .QueueRow({.Sid = 103, .LockedBy = "WS3", .RetryCount = 1});
  QueueClearance& c = Open();
  c.List.SelectAll(true);
  // Index 3 is SID 103, which must keep its lock and retry count.
  c.List.SetSelected(3, false);
  Lib().Exec("DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID = 102");  // secured meanwhile

  c.MNReset_Click();

  EXPECT_EQ(h.ui.Messages[0].Prompt,
            "Are you sure you want to reset 3 selected row(s) in NEEDS_SECURING?");
  // Three rows were confirmed, but 102 has left the table, so only the two rows of 101 count.
  EXPECT_EQ(h.ui.Messages[1].Prompt, "2 row(s) reset in NEEDS_SECURING");
  EXPECT_THAT(QueueRows(), ElementsAre("101|DOCSADM.PROFILE||0", "101|DOCSADM.PROFILE||0",
                                       "103|DOCSADM.PROFILE|WS3|1"));
  // The remaining row with status 1 is the 101 that WS2 had locked: a reset clears lock and retry
  // count but leaves STATUS alone.
  EXPECT_EQ(Lib().Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE STATUS = 1"), "1");
  // Row 102 keeps its old values in the list, since the reset neither touched it nor reloaded the
  // queue.
  EXPECT_THAT(Rows(c.List),
              ElementsAre("101|LIB1|0|", "101|LIB1|0|", "102|LIB1|1|WS2", "103|LIB1|1|WS3"));
}

TEST_F(QueueClearanceTest, AnswerNoOrNothingSelectedChangesNothing) {
  Lib().QueueRow({.Sid = 101, .LockedBy = "WS1", .RetryCount = 2});
  QueueClearance& c = Open();
  // Without a selection both commands end before asking anything.
  c.MNRemove_Click();
  c.MNReset_Click();
  EXPECT_THAT(h.ui.Messages, IsEmpty());
  c.List.SelectAll(true);
  h.ui.MessageAnswers = {kNo, kNo};
  c.MNRemove_Click();
  c.MNReset_Click();
  // One question per command and no result message after a No.
  EXPECT_EQ(h.ui.Messages.size(), 2u);
  EXPECT_THAT(QueueRows(), ElementsAre("101|DOCSADM.PROFILE|WS1|2"));
  EXPECT_THAT(Rows(c.List), ElementsAre("101|LIB1|2|WS1"));
}

TEST_F(QueueClearanceTest, DisplayProfileShowsTheFirstSelectedRowFromTheTop) {
  Lib().Profile({.SystemId = 5101, .DocNumber = 101}).Profile({.SystemId = 5102, .DocNumber = 102});
  Lib().Queue(101).Queue(102);
  QueueClearance& c = Open();
  c.MNDisplayProfile_Click();
  EXPECT_THAT(h.ui.DisplayedProfiles, IsEmpty());
  c.List.SelectAll(true);
  c.MNDisplayProfile_Click();
  // The document is found by the queue's SID, which is the document number 101 and not the system
  // id 5101.
  EXPECT_THAT(h.ui.DisplayedProfiles, ElementsAre(std::make_pair(std::string("LIB1"), 101)));
  EXPECT_EQ(session->Dm.CurrentProfile, nullptr);
  EXPECT_EQ(session->CurrentLibraryName(), "LIB1");
}

TEST_F(QueueClearanceTest, PopupEnablesRemoveWithASelectionAndDisplayProfileWithExactlyOne) {
  Lib().Queue(101).Queue(102);
  QueueClearance& c = Open();
  struct Case {
    std::vector<std::string> selected;
    bool remove;
    bool display_profile;
  } cases[] = {{{}, false, false}, {{"101", "102"}, true, false}, {{"102"}, true, true}};
  for (const Case& k : cases) {
    // The last case follows a two-row selection, so Select has to replace the earlier selection
    // rather than add to it.
    Select(c.List, k.selected);
    c.PopupOpening();
    EXPECT_EQ(c.RemoveEnabled, k.remove) << k.selected.size();
    EXPECT_EQ(c.DisplayProfileEnabled, k.display_profile) << k.selected.size();
  }
}

}  // namespace
}  // namespace stockade
