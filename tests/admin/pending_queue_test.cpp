/*
 * Exercises the logic of the pending rows window against simulated libraries, with a recording
 * control in place of a real window. A test seeds profiles and rows of DOCSADM.NEEDS_SECURING,
 * opens the queue, selects list rows and calls a command as a menu click or key press would. The
 * outcome is then compared in the list, in the table read back by SQL, in the recorded messages
 * and status texts, and in the calls made on the control. Seeding comes before opening, because
 * the list shows what the table held when it was loaded.
 */
#include "admin/pending_queue.h"

#include <memory>

#include "admin_fixture.h"

namespace stockade {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr int kYes = platform::ui::kAnswerYes;
constexpr int kNo = platform::ui::kAnswerNo;
// Message styles are compared as whole values, so a question matches only when it carries both the
// Yes/No buttons and the question icon.
constexpr int kQuestion = platform::ui::kMbYesNo | platform::ui::kMbQuestion;
constexpr int kInformation = platform::ui::kMbInformation;

class PendingQueueTest : public AdminFixture {
 protected:
  // Documents 99 to 104 in LIB1: applications' documents, a record, a file part, an unknown type
  // and a document without PD_OBJ_TYPE. A queued 105 has no profile row.
  void Documents(const std::string& library = "LIB1") {
    // The profiles below refer to these two ids. 101 and 103 also name application 601, which
    // shows that the object type decides before the application does: they list as "Record" and
    // "Unknown", not as "MS WORD".
    Lib(library).App(601, "MS WORD").App(602, "ACROBAT");
    Lib(library)
        .Profile({.SystemId = 5099, .DocNumber = 99, .Application = 601, .Status = 3})
        .Profile({.SystemId = 5100, .DocNumber = 100, .Application = 602})
        .Profile({.SystemId = 5101, .DocNumber = 101, .Application = 601, .PdObjType = "1"})
        .Profile({.SystemId = 5102, .DocNumber = 102, .PdObjType = "4"})
        .Profile({.SystemId = 5103, .DocNumber = 103, .Application = 601, .PdObjType = "2"})
        .Profile({.SystemId = 5104, .DocNumber = 104, .Application = 602, .PdObjType = {}});
  }

  // Reuses the session a test has already stored, with whatever library is current there, and
  // starts one otherwise. The reference stays valid only until the next Open, which replaces the
  // queue. It is returned even when the load reports false, so callers check opened first.
  PendingQueue& Open(std::int32_t mode = PendingQueue::kByDocument) {
    Session& s = session != nullptr ? *session : Start();
    session = &s;
    queue = std::make_unique<PendingQueue>(s);
    // The control has to be set before Form_Load, since loading an empty queue already hides and
    // unloads the window through it.
    queue->SetControl(&control);
    opened = queue->Form_Load(mode);
    return *queue;
  }

  // Reads the table itself, so a test can tell a changed row from a list that merely looks
  // changed. Each row comes back as "SID|STATUS|LOCKED_BY|RETRY_COUNT". SID sorts as a number
  // here, 99 before 100, while the window's list sorts it as text.
  std::vector<std::string> QueueRows(const std::string& library = "LIB1") {
    return Lib(library).Query(
        "SELECT SID, STATUS, LOCKED_BY, RETRY_COUNT FROM DOCSADM.NEEDS_SECURING ORDER BY SID, "
        "STATUS, "
        "LOCKED_BY");
  }

  Session* session = nullptr;
  // Declared before the queue and therefore destroyed after it, so the pointer handed to
  // SetControl outlives the queue that was given it.
  RecordingControl control;
  std::unique_ptr<PendingQueue> queue;
  bool opened = false;
};

TEST_F(PendingQueueTest, ByDocumentListsEachQueueRowWithItsTypeAndSortsTheNumbersAsText) {
  Documents();
  // Eight rows for seven documents: 99 is queued twice, with different workstations and states.
  // 105 has no profile, so its type and document status stay blank, but it is still listed.
  Lib()
      .QueueRow({.Sid = 99, .LockedBy = "WS1", .RetryCount = 2})
      .QueueRow({.Sid = 99, .Status = 1, .LockedBy = "WS2"})
      .Queue(100)
      .Queue(101)
      .Queue(102)
      .Queue(103)
      .Queue(104)
      .Queue(105);
  PendingQueue& q = Open();

  ASSERT_TRUE(opened);
  EXPECT_THAT(Headers(q.List),
              ElementsAre("NUMBER", "TYPE", "RETRY_COUNT", "LOCKED_BY", "DOCSTATUS"));
  // Column 2 is RETRY_COUNT, a number, and column 3 is LOCKED_BY, a text.
  EXPECT_TRUE(q.List.Columns()[2].AlignRight);
  EXPECT_FALSE(q.List.Columns()[3].AlignRight);
  // The document held by two workstations shows twice; "100" stands before "99".
  EXPECT_THAT(Rows(q.List), ElementsAre("100|ACROBAT|0||0", "101|Record|0||0", "102|File Part|0||0",
                                        "103|Unknown|0||0", "104|ACROBAT|0||0", "105||0||",
                                        "99|MS WORD|2|WS1|3", "99|MS WORD|0|WS2|3"));
  // The total counts queue rows, not documents: two for 99 and one for each of 100 to 105 make 8.
  EXPECT_EQ(q.Caption, "Stockade Pending Rows in LIB1 (Total: 8)");
  EXPECT_EQ(q.SummaryLibrary, "LIB1");
  EXPECT_TRUE(q.RemoveEnabled && q.ResetEnabled && q.DisplayProfileEnabled);
  EXPECT_THAT(control.Calls, IsEmpty());
  EXPECT_EQ(h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
}

// Types "0" and "" both stand for an ordinary document and give back the application name passed
// in. "1" and "4" have fixed texts, and the other codes tried here fall through to "Unknown".
TEST_F(PendingQueueTest, TypeTextFollowsTheObjectType) {
  struct Case {
    const char* type;
    const char* expected;
  } cases[] = {{"0", "WORD"},      {"", "WORD"},     {"1", "Record"},
               {"4", "File Part"}, {"2", "Unknown"}, {"9", "Unknown"}};
  for (const Case& c : cases) {
    EXPECT_EQ(PendingQueue::TypeText(c.type, "WORD"), c.expected) << "type '" << c.type << "'";
  }
}

TEST_F(PendingQueueTest, ByMatterCountsWalledAndNotWalledDocumentsPerClientAndMatter) {
  Lib()
      .App(601, "MS WORD")
      .Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .Client(3002, "A12")
      .Matter(4002, "A12-01", 3002)
      .Client(3003, "C3")
      .Matter(4003, "C3-07", 3003);
  // Three documents of a walled matter, two of an unwalled one, one of a matter whose client is
  // walled, and one without a matter (in neither result).
  int doc = 200;
  // Numbers the documents 201 to 206, with SYSTEM_ID 5201 to 5206. Matter 4001 gets three of them,
  // 4002 two and 4003 one, which are the counts expected in the list.
  for (int matter : {4001, 4001, 4001, 4002, 4002, 4003}) {
    ++doc;
    Lib()
        .Profile({.SystemId = 5000 + doc, .DocNumber = doc, .Matter = matter, .Application = 601})
        .Queue(doc);
  }
  Lib().Profile({.SystemId = 5300, .DocNumber = 300, .Application = 601}).Queue(300);
  // One wall stands on a matter and one on a client. Matter 4003 has no wall of its own and has to
  // count as walled through its client 3003.
  Lib().Wall(4001, "MATTER", {{20, 255}}).Wall(3003, "CLIENT", {{20, 255}});
  // A wall row without a THING must not hide every unwalled document.
  Lib().Exec(
      "INSERT INTO DOCSADM.STOCKADE_LINK (THING, TABLE_NAME, PERSONORGROUP, ACCESSRIGHTS) "
      "VALUES (NULL, 'DOCSADM.MATTER', 20, 255)");
  PendingQueue& q = Open(PendingQueue::kByMatter);

  ASSERT_TRUE(opened);
  EXPECT_THAT(Headers(q.List), ElementsAre("CLIENT_ID", "MATTER_ID", "TYPE", "COUNT", "STATUS"));
  EXPECT_TRUE(q.List.Columns()[3].AlignRight);
  // Client codes are shown as the codes they are, and sorted as text.
  EXPECT_THAT(Rows(q.List),
              ElementsAre("00123|00123-01|MS WORD|3|WALLED", "A12|A12-01|MS WORD|2|NOT WALLED",
                          "C3|C3-07|MS WORD|1|WALLED"));
  // The 4 agrees with the two WALLED counts, 3 + 1. It is neither the number of rows listed, 3,
  // nor the number of documents counted in them, 6.
  EXPECT_EQ(q.Caption, "Matter Rows to Wall in LIB1 (Total: 4)");
  // A row here stands for a group of documents and shows no document number, so the three commands
  // that work on single documents are off. Negating the "or" demands that each of them is off.
  EXPECT_FALSE(q.RemoveEnabled || q.ResetEnabled || q.DisplayProfileEnabled);
}

TEST_F(PendingQueueTest, AnEmptyQueueSaysNothingToDisplayAndTheWindowIsNotShown) {
  PendingQueue& q = Open();
  EXPECT_FALSE(opened);
  EXPECT_FALSE(q.Loaded);
  EXPECT_THAT(Prompts(), ElementsAre("Nothing to display"));
  EXPECT_EQ(h.ui.Messages.back().Style, kInformation);
  // Order matters in this check: the window is hidden first and unloaded second.
  EXPECT_THAT(control.Calls, ElementsAre("hide", "unload"));
}

TEST_F(PendingQueueTest, RemoveDeletesEveryQueueRowOfTheSelectedDocumentsOnly) {
  Documents();
  Lib()
      .QueueRow({.Sid = 99, .LockedBy = "WS1"})
      .QueueRow({.Sid = 99, .Status = 1, .LockedBy = "WS2"})
      .Queue(100)
      .Queue(101)
      .QueueRow({.Sid = 102, .Table = "PD_FILE_PART"})
      .Queue(103);
  PendingQueue& q = Open();
  h.ui.SetStatusText("Waiting for user input");
  // Selecting "99" takes both of its rows, which with the one of 102 gives the 3 in the question.
  Select(q.List, {"99", "102"});
  h.Mark();

  q.MNRemove_Click();

  EXPECT_EQ(h.ui.Messages[0].Prompt,
            "Are you sure you want to remove 3 selected row(s) from NEEDS_SECURING?");
  EXPECT_EQ(h.ui.Messages[0].Style, kQuestion);
  EXPECT_EQ(h.ui.Messages[1].Prompt, "3 row(s) removed from NEEDS_SECURING");
  EXPECT_EQ(h.ui.Messages[1].Style, kInformation);
  // 102 was queued for another table, PD_FILE_PART, and is gone as well, so the table name does
  // not keep a row from being removed.
  EXPECT_THAT(QueueRows(), ElementsAre("100|0||0", "101|0||0", "103|0||0"));
  EXPECT_THAT(Rows(q.List), ElementsAre("100|ACROBAT|0||0", "101|Record|0||0", "103|Unknown|0||0"));
  EXPECT_EQ(q.Caption, "Stockade Pending Rows in LIB1 (Total: 3)");
  EXPECT_THAT(h.ui.StatusHistory, testing::Contains("Removing item #102 from NEEDS_SECURING"));
  EXPECT_EQ(h.ui.StatusText(), "Waiting for user input");
  const auto lines = h.LinesSinceMark();
  const auto result = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.ends_with("3 row(s) removed from NEEDS_SECURING");
  });
  ASSERT_NE(result, lines.end());
  // The line after the result is read next, so the result must not be the last line of the log.
  // ASSERT ends the test here instead of letting result[1] read past the end.
  ASSERT_NE(result + 1, lines.end());
  EXPECT_THAT(result[1], testing::EndsWith(std::string(70, '-')));
  EXPECT_EQ(h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
}

TEST_F(PendingQueueTest, RemovingEveryRowKeepsRowsQueuedAfterTheListWasLoaded) {
  Documents();
  // More documents than one statement may name.
  for (int sid = 1000; sid < 2200; ++sid) Lib().Queue(sid);
  Lib().Queue(99);
  PendingQueue& q = Open();
  q.List.SelectAll(true);
  Lib().Queue(100);  // a document edited while the list was open
  // Drops the statements of seeding and loading, so that only those issued by the click are
  // counted below.
  h.factory->Executed.clear();

  q.MNRemove_Click();

  // With the whole list selected the question says "all the row(s)" and gives no number, unlike
  // the question for a partial selection.
  EXPECT_EQ(h.ui.Messages[0].Prompt,
            "Are you sure you want to remove all the row(s) from NEEDS_SECURING?");
  EXPECT_EQ(h.ui.Messages[1].Prompt, "1201 row(s) removed from NEEDS_SECURING");
  EXPECT_THAT(QueueRows(), ElementsAre("100|0||0"));
  int deletes = 0;
  for (const auto& statement : h.factory->Executed) {
    if (statement.rfind("DELETE FROM DOCSADM.NEEDS_SECURING WHERE SID IN (", 0) != 0) continue;
    ++deletes;
    // A list of n ids holds n - 1 commas, so 499 commas allow 500 ids. The 1201 ids, 1000 to 2199
    // and 99, then need three statements, for instance 500 + 500 + 201.
    EXPECT_LE(std::count(statement.begin(), statement.end(), ','), 499) << statement.substr(0, 80);
  }
  EXPECT_EQ(deletes, 3);
  EXPECT_THAT(h.ui.StatusHistory, testing::Contains("Removing 1201 row(s) from NEEDS_SECURING"));
  EXPECT_THAT(Rows(q.List), ElementsAre("100|ACROBAT|0||0"));
}

TEST_F(PendingQueueTest, RemovingTheLastRowsReportsAndThenClosesTheWindow) {
  Documents();
  Lib().Queue(100);
  PendingQueue& q = Open();
  q.List.SelectAll(true);
  q.MNRemove_Click();
  // The report comes before the reload finds the queue empty, so the user learns the result before
  // the window closes.
  EXPECT_THAT(Prompts(),
              ElementsAre("Are you sure you want to remove all the row(s) from NEEDS_SECURING?",
                          "1 row(s) removed from NEEDS_SECURING", "Nothing to display"));
  EXPECT_THAT(control.Calls, ElementsAre("hide", "unload"));
  EXPECT_FALSE(q.Loaded);
}

TEST_F(PendingQueueTest, ResetLockClearsTheLockAndRetriesOfEveryRowOfTheDocumentButNotItsStatus) {
  Documents();
  Lib()
      .QueueRow({.Sid = 99, .LockedBy = "WS1", .RetryCount = 4})
      .QueueRow({.Sid = 99, .Status = 1, .LockedBy = "WS2", .RetryCount = 1})
      .QueueRow({.Sid = 100, .Status = 1, .LockedBy = "WS2", .RetryCount = 3});
  PendingQueue& q = Open();
  h.ui.SetStatusText("before");
  q.List.SelectAll(true);  // both rows of 99: one document, reset once

  q.MNReset_Click();

  EXPECT_EQ(h.ui.Messages[0].Prompt,
            "Are you sure you want to reset 3 selected row(s) in NEEDS_SECURING?");
  EXPECT_EQ(h.ui.Messages[1].Prompt, "3 row(s) reset in NEEDS_SECURING");
  // The table still holds three rows, for STATUS was left alone. The list has no column for it,
  // and with lock and retries cleared the two rows of 99 no longer differ in anything it shows.
  EXPECT_THAT(QueueRows(), ElementsAre("99|0||0", "99|1||0", "100|1||0"));
  EXPECT_THAT(h.ui.StatusHistory, testing::Contains("Resetting item #100 in NEEDS_SECURING"));
  EXPECT_EQ(h.ui.StatusText(), "before");
  // Reloaded before the report: the two rows of 99 are one row now.
  EXPECT_THAT(Rows(q.List), ElementsAre("100|ACROBAT|0||0", "99|MS WORD|0||3"));
}

TEST_F(PendingQueueTest, NothingSelectedOrAnswerNoChangesNothing) {
  Documents();
  Lib().QueueRow({.Sid = 99, .LockedBy = "WS1", .RetryCount = 4}).Queue(100);
  PendingQueue& q = Open();
  const auto before = QueueRows();
  // With nothing selected both commands return without asking.
  q.MNRemove_Click();
  q.MNReset_Click();
  EXPECT_THAT(h.ui.Messages, IsEmpty());

  Select(q.List, {"99"});
  h.ui.MessageAnswers = {kNo, kNo};
  q.MNRemove_Click();
  q.MNReset_Click();
  // Two messages are the two questions. A report after "No" would raise the count.
  EXPECT_EQ(h.ui.Messages.size(), 2u);
  EXPECT_EQ(QueueRows(), before);
  EXPECT_EQ(q.List.Count(), 2u);
  EXPECT_EQ(session->CurrentLibraryName(), "LIB1");
}

TEST_F(PendingQueueTest, CommandsWorkInTheLibraryTheWindowWasOpenedOnAndComeBack) {
  Documents("LIB2");
  Lib("LIB2").Queue(100).Queue(101);
  Lib("LIB1").Queue(100);
  Session& s = Start();
  session = &s;
  // The window belongs to the library that is current when it opens, so LIB2 is connected before
  // Open.
  s.ConnectLibrary("LIB2");
  PendingQueue& q = Open();
  EXPECT_EQ(q.Caption, "Stockade Pending Rows in LIB2 (Total: 2)");
  // A securing run made LIB1 current meanwhile.
  s.ConnectLibrary("LIB1");
  Select(q.List, {"100"});
  // Document 100 is queued in both libraries, so a removal in the current one, LIB1, would show in
  // the checks below. The command has to switch to LIB2 and then back.
  q.MNRemove_Click();
  EXPECT_THAT(QueueRows("LIB2"), ElementsAre("101|0||0"));
  EXPECT_THAT(QueueRows("LIB1"), ElementsAre("100|0||0"));
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
}

TEST_F(PendingQueueTest, DisplayProfileShowsExactlyOneSelectedDocumentThroughAProfileOfItsOwn) {
  Documents();
  Lib().Queue(99).Queue(100);
  PendingQueue& q = Open();
  auto engine_profile = session->Dm.LibObject->GetProfile(100);
  // Stands for a profile that other code is working with. Displaying a document must leave this
  // very object in place, which is compared at the end.
  session->Dm.CurrentProfile = engine_profile;

  q.MNDisplayProfile_Click();
  q.List.SelectAll(true);
  q.MNDisplayProfile_Click();
  EXPECT_THAT(Prompts(), ElementsAre("No item selected", "Please select only one item"));
  EXPECT_THAT(h.ui.DisplayedProfiles, IsEmpty());

  Select(q.List, {"99"});
  q.MNDisplayProfile_Click();
  EXPECT_THAT(h.ui.DisplayedProfiles, ElementsAre(std::make_pair(std::string("LIB1"), 99)));
  EXPECT_EQ(session->Dm.CurrentProfile, engine_profile);
  EXPECT_EQ(h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
}

TEST_F(PendingQueueTest, DelRemovesOnlyWhileRemoveIsEnabled) {
  Documents();
  // The matter view opens only if a queued document has a matter. 201 provides one, while 100 has
  // none and is simply left out of that view.
  Lib().Client(3001, "00123").Matter(4001, "00123-01", 3001);
  Lib().Profile({.SystemId = 5201, .DocNumber = 201, .Matter = 4001}).Queue(201).Queue(100);
  PendingQueue& q = Open(PendingQueue::kByMatter);
  q.List.SelectAll(true);
  q.DeleteKey();
  EXPECT_THAT(h.ui.Messages, IsEmpty());
  EXPECT_EQ(QueueRows().size(), 2u);

  // This replaces the queue that q refers to, so q must not be used from here on.
  PendingQueue& by_document = Open();
  Select(by_document.List, {"201"});
  by_document.DeleteKey();
  EXPECT_THAT(QueueRows(), ElementsAre("100|0||0"));
}

TEST_F(PendingQueueTest, EscAsksABusyRunToStopOnceAndLeavesItBusy) {
  Documents();
  Lib().Queue(100);
  PendingQueue& q = Open();
  ProcessState& process = session->Process;

  q.EscapeKey();  // no run
  EXPECT_FALSE(process.CancelRequested);

  process.IsBusy = true;
  q.EscapeKey();
  // The second press finds the cancel already requested and shows no further message, hence the
  // single prompt below.
  q.EscapeKey();
  EXPECT_TRUE(process.CancelRequested);
  EXPECT_TRUE(process.IsBusy);  // the run clears it when its document is done
  EXPECT_THAT(Prompts(), ElementsAre("Task Canceled"));
  EXPECT_EQ(h.ui.Messages[0].Style, kInformation);
}

}  // namespace
}  // namespace stockade
