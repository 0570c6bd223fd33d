/*
 * Drives the real main window through its menu and keys, and checks the pending-rows and clearance
 * windows it opens. Start loads the application and drops the messages of start-up, so the prompts
 * checked later come from the test's own steps. A modal window blocks the call that opens it, so
 * WhileOpen must come before the menu item is triggered: its zero timer fires in the window's
 * event loop, runs the steps and closes the window. Answers to dialogs are likewise queued in the
 * scripted ui beforehand, and the same ui records the prompts.
 */
#include "admin/admin_windows.h"

#include "admin/stockade_clearance_window.h"
#include "admin/stockade_summary_window.h"
#include "admin_windows_fixture.h"

namespace stockade {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST_F(AdminWindowsTest, F7OpensThePendingDocumentsOfTheChosenLibrary) {
  Lib("LIB2").QueueRow({.Sid = 7, .LockedBy = "WS9", .RetryCount = 1});
  Start();
  ASSERT_TRUE(Item("MNStockadeDisplayRows")->isEnabled());
  EXPECT_EQ(Item("MNStockadeDisplayRows")->shortcut(), QKeySequence(Qt::Key_F7));
  h.ui.SetStatusText("Waiting for user input");
  h.ui.LibraryChoices = {std::string("LIB2")};
  // The steps run from a timer, so if F7 opened nothing they might not run at all and their checks
  // would pass unnoticed. This flag proves they ran.
  bool seen = false;
  WhileOpen<StockadeSummaryWindow>("Stockade_Summary", [&](StockadeSummaryWindow& w) {
    seen = true;
    EXPECT_EQ(w.windowTitle(), "Stockade Pending Rows in LIB2 (Total: 1)");
    EXPECT_THAT(Headers(w), ElementsAre("NUMBER", "TYPE", "RETRY_COUNT", "LOCKED_BY", "DOCSTATUS"));
    EXPECT_THAT(Column(w, 3), ElementsAre("WS9"));
    EXPECT_EQ(List(w)->toolTip(), "Press F5 to refresh the list");
    EXPECT_TRUE(w.isModal());
    EXPECT_EQ(h.ui.StatusText(), "Waiting for user input");
    // Every header reads in full, and the caption fits the window's width.
    QHeaderView* header = List(w)->header();
    for (int c = 0; c < header->count(); ++c)
      EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
    EXPECT_GT(w.width(), w.fontMetrics().horizontalAdvance(w.windowTitle()));
    // The list grows with its window.
    const int before = List(w)->width();
    w.resize(w.width() + 200, w.height() + 100);
    // Layout changes can wait in the event queue after a resize, so they are delivered before the
    // list's new width is read.
    QApplication::processEvents();
    EXPECT_EQ(List(w)->width(), before + 200);
  });
  // Qt matches shortcuts against the active window, so the main window must be shown and activated
  // before the key press can reach the F7 action.
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  QTest::keyClick(&window, Qt::Key_F7);
  EXPECT_TRUE(seen);
  // Choosing LIB2 counts only for the window: once it closes, the session is back on LIB1, the
  // status text is as it was and no nested work is left open.
  EXPECT_EQ(h.session->CurrentLibraryName(), "LIB1");
  EXPECT_EQ(h.ui.StatusText(), "Waiting for user input");
  EXPECT_EQ(h.session->Work.Depth(), 0);
}

TEST_F(AdminWindowsTest, TheOpenerEndsQuietlyOnACanceledChoiceAndTellsAFailedCheck) {
  // LIB2 has no walls table and the user no full access there: the set-up message alone.
  Lib("LIB2").Exec("DROP TABLE DOCSADM.STOCKADE_LINK");
  // 254 is one less than the 255 the fixture grants, so the lowest right is missing. Both
  // conditions now stand against the opening, and the single prompt expected below shows that the
  // set-up check ends it first.
  Lib("LIB2").Exec("UPDATE DOCSADM.GROUPS SET UNIV_ACCESS = 254 WHERE SYSTEM_ID = 20");
  Start();
  // An empty choice stands for a canceled library dialog.
  h.ui.LibraryChoices = {std::nullopt};
  Item("MNStockadeDisplayRows")->trigger();
  EXPECT_THAT(h.ui.Messages, IsEmpty());
  Choose("MNStockadeDisplayMatterRows", "LIB2");
  EXPECT_THAT(Prompts(), ElementsAre("Stockade is not setup in LIB2."));
  EXPECT_EQ(h.ui.Messages[0].Style, platform::ui::kMbExclamation);
  EXPECT_EQ(window.findChild<StockadeSummaryWindow*>("Stockade_Summary"), nullptr);
  EXPECT_EQ(h.session->CurrentLibraryName(), "LIB1");
}

TEST_F(AdminWindowsTest, HeadersSortAsTextAndToggleAndTheMemoryOutlivesTheWindow) {
  Start();
  WhileOpen<StockadeSummaryWindow>("Stockade_Summary", [&](StockadeSummaryWindow& w) {
    // The clicks build on each other, so their order matters: the same header toggles and another
    // one starts ascending. Retry counts are 1 for document 9, 3 for 10 and 20 for 2; as text "1"
    // < "20" < "3", which gives 9, 2, 10. The last click finds only equal values, so it also
    // checks that the sort is stable.
    const struct {
      int column;
      std::vector<std::string> numbers;
    } clicks[] = {
        {0, {"10", "2", "9"}},  // first click ascending, as text (as every load sorts)
        {0, {"9", "2", "10"}},  // second click descending
        {0, {"10", "2", "9"}}, {2, {"9", "2", "10"}},  // RETRY_COUNT as text: "1", "20", "3"
        {2, {"10", "2", "9"}}, {3, {"10", "9", "2"}},  // LOCKED_BY: "", "WS1", "WS2"
        {1, {"2", "9", "10"}},                         // TYPE: "File Part", "MS WORD", "Record"
        {4, {"2", "9", "10"}},                         // DOCSTATUS all equal: the order stays
    };
    for (const auto& click : clicks) {
      ClickHeader(w, click.column);
      EXPECT_EQ(Column(w, 0), click.numbers) << "column " << click.column;
      EXPECT_EQ(List(w)->header()->sortIndicatorSection(), click.column);
    }
    EXPECT_EQ(h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
    // Descending by RETRY_COUNT, then closed.
    ClickHeader(w, 2);
    ClickHeader(w, 2);
    EXPECT_EQ(Column(w, 0), (std::vector<std::string>{"10", "2", "9"}));
  });
  Choose("MNStockadeDisplayRows");
  WhileOpen<StockadeSummaryWindow>("Stockade_Summary", [&](StockadeSummaryWindow& w) {
    // Two orders coincide here: descending by retry count ("3", "20", "1") and ascending by number
    // as text ("10", "2", "9") both give 10, 2, 9. The new window shows the second, from its own
    // load, not a sort carried over.
    EXPECT_EQ(Column(w, 0), (std::vector<std::string>{"10", "2", "9"}));  // a fresh control
    ClickHeader(w, 2);  // toggles from the order last used: ascending
    EXPECT_EQ(Column(w, 0), (std::vector<std::string>{"9", "2", "10"}));
  });
  Choose("MNStockadeDisplayRows");
}

TEST_F(AdminWindowsTest, PopupMenuDelF5AndEscInThePendingWindow) {
  Start();
  WhileOpen<StockadeSummaryWindow>("Stockade_Summary", [&](StockadeSummaryWindow& w) {
    EXPECT_THAT(MenuTexts(w), ElementsAre("Remove", "Reset Lock", "-", "Display Profile", "-",
                                          "&Select All", "&De-Select All", "-", "Refresh"));
    RightClick(w);
    EXPECT_TRUE(Menu(w)->isVisible());
    Menu(w)->hide();

    MenuItem(w, "MNSelectAll")->trigger();
    EXPECT_EQ(List(w)->selectionModel()->selectedRows().size(), 3);
    MenuItem(w, "MNDeselectAll")->trigger();
    EXPECT_TRUE(List(w)->selectionModel()->selectedRows().isEmpty());

    // Del with nothing selected, and Shift+Del, do nothing; Del on a selected row asks.
    Key(List(w), Qt::Key_Delete);
    // The list is in text order 10, 2, 9, so row 1 is document 2. It stays selected through
    // Shift+Del, which shows that the modifier, not an empty selection, stops that removal.
    SelectRows(w, {1});
    Key(List(w), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_THAT(h.ui.Messages, IsEmpty());
    h.ui.MessageAnswers = {platform::ui::kAnswerYes};
    Key(List(w), Qt::Key_Delete);
    EXPECT_THAT(Prompts(), ElementsAre("Are you sure you want to remove 1 selected row(s) from "
                                       "NEEDS_SECURING?",
                                       "1 row(s) removed from NEEDS_SECURING"));
    EXPECT_THAT(Column(w, 0), ElementsAre("10", "9"));

    // F5, with or without Shift, wherever the focus is.
    Lib().Queue(2);
    // Document 2 was queued again behind the window's back, so the refresh has a change to pick
    // up. The key goes to the window here rather than to the list.
    Key(&w, Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_THAT(Column(w, 0), ElementsAre("10", "2", "9"));
    EXPECT_EQ(w.windowTitle(), "Stockade Pending Rows in LIB1 (Total: 3)");

    // Esc during a run only asks it to stop, once; the window stays.
    h.ui.Messages.clear();
    // No run is really going on; the flag is raised by hand to put the window in that state. The
    // second Esc finds the cancel already requested and adds no prompt, and the busy flag stays up
    // because Esc only asks.
    h.session->Process.IsBusy = true;
    Key(List(w), Qt::Key_Escape);
    Key(&w, Qt::Key_Escape);
    EXPECT_THAT(Prompts(), ElementsAre("Task Canceled"));
    EXPECT_TRUE(h.session->Process.CancelRequested);
    EXPECT_TRUE(h.session->Process.IsBusy);
    EXPECT_TRUE(w.isVisible());

    // Display Profile from the menu shows the selected document.
    SelectRows(w, {2});
    MenuItem(w, "MNDisplayProfile")->trigger();
    EXPECT_THAT(h.ui.DisplayedProfiles, ElementsAre(std::make_pair(std::string("LIB1"), 9)));
  });
  Choose("MNStockadeDisplayRows");
  // Lowered by hand, as it was raised, once the window has closed.
  h.session->Process.IsBusy = false;
}

TEST_F(AdminWindowsTest, ByMatterTheDocumentCommandsAreDisabledAndDelDoesNothing) {
  Lib().Client(3001, "00123").Matter(4001, "00123-01", 3001);
  // Of the queued documents only 201 has a matter, so the by-matter view shows one row, for client
  // 00123, and none for the fixture's three.
  Lib()
      .Profile({.SystemId = 5201, .DocNumber = 201, .Matter = 4001, .Application = 601})
      .Queue(201);
  Start();
  ASSERT_TRUE(Item("MNStockadeDisplayMatterRows")->isEnabled());
  WhileOpen<StockadeSummaryWindow>("Stockade_Summary", [&](StockadeSummaryWindow& w) {
    EXPECT_EQ(w.windowTitle(), "Matter Rows to Wall in LIB1 (Total: 0)");
    EXPECT_THAT(Headers(w), ElementsAre("CLIENT_ID", "MATTER_ID", "TYPE", "COUNT", "STATUS"));
    EXPECT_THAT(Column(w, 0), ElementsAre("00123"));
    EXPECT_FALSE(MenuItem(w, "MNRemove")->isEnabled());
    EXPECT_FALSE(MenuItem(w, "MNReset")->isEnabled());
    EXPECT_FALSE(MenuItem(w, "MNDisplayProfile")->isEnabled());
    EXPECT_TRUE(MenuItem(w, "MNRefresh")->isEnabled());
    // A row is selected first, so that Del does nothing because of the view and not for want of a
    // selection.
    SelectRows(w, {0});
    Key(List(w), Qt::Key_Delete);
    EXPECT_THAT(h.ui.Messages, IsEmpty());
  });
  Choose("MNStockadeDisplayMatterRows");
  // The next opening by document starts with every item enabled.
  WhileOpen<StockadeSummaryWindow>("Stockade_Summary", [&](StockadeSummaryWindow& w) {
    // Both views use the same window type and object name, so items disabled for the by-matter
    // view must not stay disabled in the next one.
    EXPECT_TRUE(MenuItem(w, "MNRemove")->isEnabled());
  });
  Choose("MNStockadeDisplayRows");
}

TEST_F(AdminWindowsTest, AnEmptyQueueShowsOnlyNothingToDisplay) {
  Lib().Exec("DELETE FROM DOCSADM.NEEDS_SECURING");
  Start();
  Choose("MNStockadeDisplayRows");
  EXPECT_THAT(Prompts(), ElementsAre("Nothing to display"));
  // Either outcome is accepted: no window was created, or one exists but was never left showing.
  auto* w = window.findChild<StockadeSummaryWindow*>("Stockade_Summary");
  EXPECT_TRUE(w == nullptr || !w->isVisible());
}

TEST_F(AdminWindowsTest, ClearanceNeedsClassificationColumns) {
  Start();
  // The item is triggered directly, without Choose, because this command works on the current
  // library and asks for none.
  Item("MNStockadeClearance")->trigger();
  EXPECT_THAT(Prompts(), ElementsAre("Clearance values not set in library LIB1"));
  EXPECT_EQ(h.ui.Messages[0].Style, platform::ui::kMbInformation);
  EXPECT_EQ(window.findChild<StockadeClearanceWindow*>("Stockade_Clearance"), nullptr);
}

TEST_F(AdminWindowsTest, ClearanceWindowListsTheQueueAndSetsItsItemsAtEveryPopup) {
  Start();
  // Set on the running session after Start. With columns named, the command opens its window
  // instead of giving the message of the test above.
  h.session->Library.ClassificationColumns = "SEC_CLASS:CLEARANCE,CLEARANCE";
  WhileOpen<StockadeClearanceWindow>("Stockade_Clearance", [&](StockadeClearanceWindow& w) {
    EXPECT_EQ(w.windowTitle(), "Stockade Clearance Settings");
    EXPECT_THAT(Headers(w), ElementsAre("#", "Library", "Retry Count", "Locked By"));
    EXPECT_THAT(Column(w, 0), ElementsAre("2", "9", "10"));  // the queue's order
    EXPECT_THAT(MenuTexts(w), ElementsAre("Remove", "Reset Lock", "-", "Display Profile", "-",
                                          "&Select All", "&De-Select All"));
    // Remove needs at least one selected row and Display Profile exactly one: with two rows the
    // first is enabled and the second is not. Reset Lock stays enabled in all three cases.
    const struct {
      std::initializer_list<int> rows;
      bool remove;
      bool display_profile;
    } cases[] = {{{}, false, false}, {{0, 2}, true, false}, {{1}, true, true}};
    for (const auto& c : cases) {
      SelectRows(w, c.rows);
      RightClick(w);
      EXPECT_TRUE(Menu(w)->isVisible());
      EXPECT_EQ(MenuItem(w, "MNRemove")->isEnabled(), c.remove);
      EXPECT_EQ(MenuItem(w, "MNDisplayProfile")->isEnabled(), c.display_profile);
      EXPECT_TRUE(MenuItem(w, "MNReset")->isEnabled());
      // Hidden before the next case, because the items are set when the menu pops up and each case
      // needs a new popup.
      Menu(w)->hide();
    }
    // Del runs Remove whatever the item's state.
    h.ui.MessageAnswers = {platform::ui::kAnswerNo};
    // The last case left one row selected, hence the count of 1. The answer No keeps all three
    // rows for the sort check that follows.
    Key(List(w), Qt::Key_Delete);
    EXPECT_THAT(Prompts(), ElementsAre("Are you sure you want to remove 1 selected row(s) from "
                                       "NEEDS_SECURING?"));
    // A sort lasts until the next load.
    ClickHeader(w, 0);
    EXPECT_THAT(Column(w, 0), ElementsAre("10", "2", "9"));
    Key(&w, Qt::Key_F5);
    EXPECT_THAT(Column(w, 0), ElementsAre("2", "9", "10"));
    // Over an empty list the right button shows nothing.
    Lib().Exec("DELETE FROM DOCSADM.NEEDS_SECURING");
    // Reloads the emptied queue. Unlike an opening of the pending window on an empty queue, an
    // open clearance window stays up with no rows.
    Key(List(w), Qt::Key_F5);
    RightClick(w);
    EXPECT_FALSE(Menu(w)->isVisible());
    EXPECT_TRUE(w.isVisible());
  });
  Item("MNStockadeClearance")->trigger();
}

}  // namespace
}  // namespace stockade
