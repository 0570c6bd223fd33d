// The proxy users window and the DM settings viewer, opened from the real main window.

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "admin/admin_windows.h"
#include "admin/stockade_proxy_window.h"
#include "admin/tarn_options_window.h"
#include "admin_windows_fixture.h"

namespace stockade {
namespace {

using platform::ui::kMbCritical;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Runs the real Qt windows. They are modal, so the call that opens one does not return until it
// closes; the steps to perform inside are therefore handed to WhileOpen before the menu item or
// key is triggered. Checks placed after that call see the state the closed window left behind.
class ProxyWindowTest : public AdminWindowsTest {
 protected:
  // Seeds the names that the proxy rows refer to by id. The rows themselves are left to each test,
  // because some need an empty list.
  ProxyWindowTest() {
    Lib().Person(2001, "WHITFIELD").Person(2002, "OKAFOR").Group(30, "PARTNERS");
  }

  // The main window with the log kept where the harness reads it, verbose.
  void StartLogged() {
    // Start comes first, because the options and the log belong to the session it creates.
    Start();
    h.session->Options.LogMethod = true;
    h.session->Log.LogFileName = (h.fx.Home() / "Stockade.LOG").string();
  }

  template <typename T>
  static T* Child(QWidget& w, const char* name) {
    // Searches the whole widget tree and yields null when the name is missing or belongs to
    // another type. Text relies on this to find out what kind of widget it has.
    return w.findChild<T*>(name);
  }
  // Tries one widget type after another and returns what the user would read. An unknown name
  // gives "?", so a comparison fails with a readable value instead of a crash on a null pointer.
  static std::string Text(QWidget& w, const char* name) {
    if (auto* edit = Child<QLineEdit>(w, name)) return edit->text().toStdString();
    if (auto* label = Child<QLabel>(w, name)) return label->text().toStdString();
    if (auto* combo = Child<QComboBox>(w, name)) return combo->currentText().toStdString();
    if (auto* box = Child<QGroupBox>(w, name)) return box->title().toStdString();
    return "?";
  }
  // Takes the focus into a name box, types, and leaves it, as the user does with Tab.
  static void TypeAndLeave(QWidget& w, const char* box, const QString& text) {
    QLineEdit* edit = Child<QLineEdit>(w, box);
    // The focus events are sent directly and handled before sendEvent returns, so the name is
    // resolved by the time this helper ends, whether or not the desktop gives the window real
    // focus.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &in);
    edit->selectAll();
    // Typing an empty string sends no key and would leave the selected text in place; Backspace
    // erases it.
    if (text.isEmpty()) {
      QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
      QTest::keyClicks(edit, text);
    }
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
  }
  // The steps are registered first, as the key press blocks while the window is open. Qt fires a
  // shortcut only for an active window, so the main window is shown and activated before F11 is
  // sent.
  void OpenWithF11(std::function<void(StockadeProxyWindow&)> steps) {
    WhileOpen<StockadeProxyWindow>("Stockade_Proxy", std::move(steps));
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_F11);
  }
  // Every label and button of a window reads in full.
  static void ExpectCaptionsInFull(QWidget& w) {
    for (QLabel* label : w.findChildren<QLabel*>()) {
      // A wrapped label may be narrower than its size hint and still show everything, so it is
      // left out, as are empty and hidden ones.
      if (label->wordWrap() || label->text().isEmpty() || !label->isVisibleTo(&w)) continue;
      EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
    }
    for (QAbstractButton* button : w.findChildren<QAbstractButton*>()) {
      if (!button->isVisibleTo(&w)) continue;
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    EXPECT_GT(w.width(), w.fontMetrics().horizontalAdvance(w.windowTitle()));
  }
};

TEST_F(ProxyWindowTest, F11OpensTheWindowOnTheChosenLibraryWithItsHelpPages) {
  // One person and one group as source, the latter with rights 999, so the first row covers the
  // group option and the "Match Source" entry together.
  Lib().Proxy(2001, 2002, 63).Proxy(30, 2001, 999);
  Start();
  ASSERT_TRUE(Item("MNStockadeProxy")->isVisible());
  ASSERT_TRUE(Item("MNStockadeProxy")->isEnabled());
  EXPECT_EQ(Item("MNStockadeProxy")->shortcut(), QKeySequence(Qt::Key_F11));
  h.ui.SetStatusText("Waiting for user input");
  h.ui.LibraryChoices = {std::string("LIB1")};
  // Guards against a window that never opens: the steps would then not run and their checks could
  // not fail.
  bool seen = false;
  OpenWithF11([&](StockadeProxyWindow& w) {
    seen = true;
    EXPECT_EQ(w.windowTitle(), "Review/Set Proxy Users");
    EXPECT_TRUE(w.isModal());
    EXPECT_THAT(Headers(w), ElementsAre("Proxy Source", "Proxy Target", "Rights"));
    // The group stands first although it was added second: the list is ordered by user name, and a
    // group source has none.
    EXPECT_THAT(Column(w, 0), ElementsAre("PARTNERS", "WHITFIELD"));
    EXPECT_THAT(Column(w, 2), ElementsAre("999", "63"));
    EXPECT_EQ(List(w)->toolTip(), "Ins to add a new item; Right-Mouse for menu");
    // The first row shows, locked.
    EXPECT_EQ(Text(w, "TextSource"), "PARTNERS");
    EXPECT_TRUE(Child<QRadioButton>(w, "OptionSource_Group")->isChecked());
    EXPECT_EQ(Text(w, "TextTarget"), "WHITFIELD");
    EXPECT_EQ(Text(w, "ComboAccessRights"), "999 - Match Source");
    // Source and target of a stored relationship are locked while it is shown; they open up only
    // when a new one is started.
    EXPECT_FALSE(Child<QWidget>(w, "FrameSource")->isEnabled());
    EXPECT_FALSE(Child<QWidget>(w, "FrameTarget")->isEnabled());
    // Help pages: PgDn and PgUp on the list; with Shift held nothing happens.
    EXPECT_EQ(Text(w, "FrameInfo"), "1/2");
    EXPECT_THAT(Text(w, "LabelInfo"), testing::StartsWith("The term 'Proxy Source'"));
    Key(List(w), Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(Text(w, "FrameInfo"), "1/2");
    Key(List(w), Qt::Key_PageDown);
    EXPECT_EQ(Text(w, "FrameInfo"), "2/2");
    EXPECT_THAT(Text(w, "LabelInfo"), testing::StartsWith("Rights = 'Match Source'"));
    Key(List(w), Qt::Key_PageUp);
    EXPECT_EQ(Text(w, "FrameInfo"), "1/2");
    ExpectCaptionsInFull(w);
    // The list grows with the window; the panel keeps its width.
    const int list_before = List(w)->width();
    const int panel_before = Child<QWidget>(w, "FrameEdit")->width();
    w.resize(w.width() + 200, w.height() + 100);
    // Lets the layout handle the resize before the widths are read.
    QApplication::processEvents();
    // All 200 added pixels go to the list, none to the panel.
    EXPECT_EQ(List(w)->width(), list_before + 200);
    EXPECT_EQ(Child<QWidget>(w, "FrameEdit")->width(), panel_before);
    Child<QPushButton>(w, "ButtonExit")->click();
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_TRUE(seen);
  EXPECT_EQ(h.session->CurrentLibraryName(), "LIB1");
  // The status text set before opening has to be back once the window is closed.
  EXPECT_EQ(h.ui.StatusText(), "Waiting for user input");
  EXPECT_EQ(h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
}

TEST_F(ProxyWindowTest, NoWindowWithoutTheProxyTableOrAfterACanceledChoice) {
  // Only LIB2 loses the table, so choosing it meets the missing table while LIB1 still has one.
  Lib("LIB2").Exec("DROP TABLE DOCSADM.TARN_PROXY");
  Start();
  Choose("MNStockadeProxy", "LIB2");
  h.ui.LibraryChoices = {std::nullopt};
  Item("MNStockadeProxy")->trigger();
  EXPECT_EQ(window.findChild<StockadeProxyWindow*>("Stockade_Proxy"), nullptr);
  EXPECT_THAT(h.ui.Messages, IsEmpty());
  // LIB2 was chosen in the first attempt, so this also shows that the opening library is current
  // again although no window appeared.
  EXPECT_EQ(h.session->CurrentLibraryName(), "LIB1");
}

TEST_F(ProxyWindowTest, InsDelAndThePopupMenuOnTheList) {
  Start();
  WhileOpen<StockadeProxyWindow>("Stockade_Proxy", [&](StockadeProxyWindow& w) {
    EXPECT_THAT(MenuTexts(w), ElementsAre("Add New", "Delete", "-", "Select All", "Deselect All"));
    // Over an empty list the menu pops up: "Add New" enabled, "Delete" disabled.
    RightClick(w);
    EXPECT_TRUE(Menu(w)->isVisible());
    EXPECT_TRUE(MenuItem(w, "MNProxyAdd")->isEnabled());
    EXPECT_FALSE(MenuItem(w, "MNProxyDelete")->isEnabled());
    // The popup is hidden before going on, so the keys that follow reach the list.
    Menu(w)->hide();
    EXPECT_FALSE(Child<QWidget>(w, "FrameSource")->isEnabled());

    // Ins starts a new relationship; two are typed and saved.
    for (const auto& [source, target] : {std::pair{"WHIT", "OKA"}, std::pair{"OKA", "WHIT"}}) {
      Key(List(w), Qt::Key_Insert);
      EXPECT_TRUE(Child<QWidget>(w, "FrameSource")->isEnabled());
      EXPECT_TRUE(Child<QWidget>(w, "FrameTarget")->isEnabled());
      EXPECT_EQ(Text(w, "TextSource"), "");
      TypeAndLeave(w, "TextSource", source);
      TypeAndLeave(w, "TextTarget", target);
      Child<QPushButton>(w, "ButtonSave")->click();
    }
    // New rows are appended in the order they were saved. Loading the list afresh would sort
    // OKAFOR before WHITFIELD.
    EXPECT_THAT(Column(w, 0), ElementsAre("WHITFIELD", "OKAFOR"));
    EXPECT_FALSE(Child<QWidget>(w, "FrameSource")->isEnabled());

    // Two rows selected: "Add New" disabled, "Delete" enabled; Ins still adds.
    SelectRows(w, {0, 1});
    RightClick(w);
    EXPECT_FALSE(MenuItem(w, "MNProxyAdd")->isEnabled());
    EXPECT_TRUE(MenuItem(w, "MNProxyDelete")->isEnabled());
    Menu(w)->hide();
    // The menu item is disabled for two selected rows, but the key does not depend on that state.
    Key(List(w), Qt::Key_Insert);
    EXPECT_TRUE(Child<QWidget>(w, "FrameSource")->isEnabled());

    // Ctrl+Del does nothing; Del asks once and deletes both.
    Key(List(w), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_THAT(h.ui.Messages, IsEmpty());
    SelectRows(w, {0, 1});
    Key(List(w), Qt::Key_Delete);
    EXPECT_THAT(Prompts(), ElementsAre("Are you sure you want to delete the selected row(s)?"));
    EXPECT_EQ(List(w)->model()->rowCount(), 0);
    EXPECT_FALSE(Child<QWidget>(w, "FrameSource")->isEnabled());
  });
  // The steps above run inside this call, so the table is read only after the window has closed.
  Choose("MNStockadeProxy");
  EXPECT_THAT(Lib().Query("SELECT COUNT(*) FROM DOCSADM.TARN_PROXY"), ElementsAre("0"));
}

TEST_F(ProxyWindowTest, NamesResolveOnLeavingTheirBoxAndSpringBackWhenUnknown) {
  Start();
  WhileOpen<StockadeProxyWindow>("Stockade_Proxy", [&](StockadeProxyWindow& w) {
    Key(List(w), Qt::Key_Insert);
    TypeAndLeave(w, "TextSource", "whit");  // by prefix, shown as stored
    EXPECT_EQ(Text(w, "TextSource"), "WHITFIELD");
    TypeAndLeave(w, "TextSource", "zzz");  // unknown: back to the name before
    EXPECT_EQ(Text(w, "TextSource"), "WHITFIELD");
    TypeAndLeave(w, "TextSource", "");  // emptied: back as well
    EXPECT_EQ(Text(w, "TextSource"), "WHITFIELD");
    // "Group" looks the target up among the groups.
    Child<QRadioButton>(w, "OptionTarget_Group")->click();
    TypeAndLeave(w, "TextTarget", "partners");
    EXPECT_EQ(Text(w, "TextTarget"), "PARTNERS");
    Child<QComboBox>(w, "ComboAccessRights")->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user, so
    // the signal is raised by hand. Index 2 is the template "45 - Read Only", stored below as 45.
    Child<QComboBox>(w, "ComboAccessRights")->activated(2);
    Child<QPushButton>(w, "ButtonSave")->click();
    EXPECT_THAT(Column(w, 1), ElementsAre("PARTNERS"));
  });
  Choose("MNStockadeProxy");
  EXPECT_THAT(Lib().Query("SELECT PROXY_SOURCE, PROXY_TARGET, ACCESSRIGHTS, PROXY_TYPE FROM "
                          "DOCSADM.TARN_PROXY"),
              ElementsAre("2001|30|45|1"));
}

// Rights that match no template show as they are stored, as the drop-down's last entry, and a
// Save that touches nothing keeps them.
TEST_F(ProxyWindowTest, RightsThatMatchNoTemplateShowAsStoredAndAreKept) {
  Lib().Proxy(2001, 2002, 10).Proxy(30, 2001, 63);
  Start();
  WhileOpen<StockadeProxyWindow>("Stockade_Proxy", [&](StockadeProxyWindow& w) {
    auto* rights = Child<QComboBox>(w, "ComboAccessRights");
    // Clicks on the viewport, because an item view receives mouse input there and visualRect gives
    // coordinates relative to it.
    const auto click_row = [&](int row) {
      QTreeView* view = List(w);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                        view->visualRect(view->model()->index(row, 0)).center());
    };
    EXPECT_THAT(Column(w, 0), ElementsAre("PARTNERS", "WHITFIELD"));
    EXPECT_EQ(rights->currentText(), "63 - Normal Access");
    // Seven entries are the templates alone. Rights of 10 match none of them, so row 1 adds an
    // eighth entry, which has to disappear again when row 0 is shown.
    EXPECT_EQ(rights->count(), 7);
    click_row(1);
    EXPECT_EQ(Text(w, "TextSource"), "WHITFIELD");
    EXPECT_EQ(rights->currentText(), "10");
    EXPECT_EQ(rights->count(), 8);
    Child<QPushButton>(w, "ButtonSave")->click();
    EXPECT_THAT(Column(w, 2), ElementsAre("63", "10"));
    click_row(0);
    EXPECT_EQ(rights->currentText(), "63 - Normal Access");
    EXPECT_EQ(rights->count(), 7);
  });
  Choose("MNStockadeProxy");
  EXPECT_THAT(Lib().Query("SELECT PROXY_SOURCE, ACCESSRIGHTS FROM DOCSADM.TARN_PROXY ORDER BY 1"),
              ElementsAre("30|63", "2001|10"));
}

TEST_F(ProxyWindowTest, TheClosingTriesTheOpeningLibraryThreeTimesThenLogs) {
  StartLogged();
  h.Mark();
  WhileOpen<StockadeProxyWindow>("Stockade_Proxy", [&](StockadeProxyWindow&) {
    // The fault is set while the window is open, so the opening succeeds and only the way back to
    // LIB1 fails.
    h.sim->GetFaults().LibrariesWithoutUserName = {"LIB1"};
  });
  Choose("MNStockadeProxy", "LIB2");
  h.sim->GetFaults().LibrariesWithoutUserName.clear();
  // One message for each of the three attempts, after which the session stays in LIB2, the library
  // the window was using.
  EXPECT_THAT(Prompts(), ElementsAre("Error: Unable to connect to library LIB1",
                                     "Error: Unable to connect to library LIB1",
                                     "Error: Unable to connect to library LIB1"));
  for (const auto& message : h.ui.Messages) EXPECT_EQ(message.Style, kMbCritical);
  EXPECT_THAT(h.LinesSinceMark(), Contains(HasSubstr("Unable to connect to library LIB1")));
  EXPECT_EQ(h.session->CurrentLibraryName(), "LIB2");
}

class SettingsViewerTest : public ProxyWindowTest {
 protected:
  // Gives the two libraries different answers to the same questions: EnhancedACL is Y in LIB1 and
  // N in LIB2, Alpha.Number exists in LIB1 only, and user 1001 has another primary group in LIB2.
  // A value left over from the other library therefore shows at once.
  SettingsViewerTest() {
    auto& libraries = h.fx.Config().Libraries;
    libraries[0].Parameters.emplace_back("Alpha.Number", "42");
    libraries[0].Parameters.emplace_back("DOCSParms.EnhancedACL", "Y");
    libraries[1].Parameters.emplace_back("DOCSParms.EnhancedACL", "N");
    Lib("LIB2")
        .Group(21, "LIB2_STAFF")
        .Exec("UPDATE DOCSADM.PEOPLE SET PRIMARY_GROUP = 21 WHERE SYSTEM_ID = 1001");
  }
  static std::vector<std::string> Entries(QWidget& w, const char* combo) {
    std::vector<std::string> entries;
    auto* box = Child<QComboBox>(w, combo);
    for (int i = 0; i < box->count(); ++i) entries.push_back(box->itemText(i).toStdString());
    return entries;
  }
  static void Pick(QWidget& w, const char* combo, const char* entry) {
    auto* box = Child<QComboBox>(w, combo);
    const int index = box->findText(entry);
    // A missing entry leaves only this helper, not the calling test, so the selection stays as it
    // was and the checks after it fail too.
    ASSERT_GE(index, 0) << entry;
    box->setCurrentIndex(index);
    box->activated(index);
  }
  // Joins each panel's text with its tooltip, as in "LIB1 (Your primary library)", so one
  // comparison covers both.
  std::vector<std::string> Panels(QWidget& w) {
    std::vector<std::string> panels;
    for (int i = 1; i <= 3; ++i) {
      auto* label = w.findChild<QLabel*>(QString("StatusBarInfoPanel%1").arg(i));
      panels.push_back(label->text().toStdString() + " (" + label->toolTip().toStdString() + ")");
    }
    return panels;
  }
  int SwitchesTo(const std::string& library) {
    int n = 0;
    // Counts whole lines equal to the connect message since the last Mark; each comparison adds 0
    // or 1.
    for (const auto& line : h.LinesSinceMark()) n += line == "Connecting to library " + library;
    return n;
  }
};

TEST_F(SettingsViewerTest, ListsLibrariesAndParametersAndSwitchesBackOnceOnClosing) {
  StartLogged();
  ASSERT_TRUE(Item("MNTarnOptions")->isEnabled());
  // Close, Esc and the close box each make the opening library current again, once.
  const std::function<void(QWidget&)> closings[] = {
      [](QWidget& w) { Child<QPushButton>(w, "ButtonExit")->click(); },
      [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); },
      [](QWidget& w) { w.close(); },
  };
  // Each way of closing gets a newly opened window, which also proves that the window starts on
  // LIB1 again after the round before.
  for (const auto& closing : closings) {
    h.Mark();
    bool seen = false;
    WhileOpen<TarnOptionsWindow>("TarnOptions", [&](TarnOptionsWindow& w) {
      seen = true;
      EXPECT_EQ(w.windowTitle(), "rUDEZ Local Settings");
      EXPECT_THAT(Entries(w, "ComboLibList"), ElementsAre("LIB1", "LIB2"));
      EXPECT_EQ(Text(w, "ComboLibList"), "LIB1");
      EXPECT_THAT(
          Entries(w, "ComboPropertyItem"),
          ElementsAre("Alpha.Number", "DOCSParms.EnhancedACL", "DOCSParms.ProfileLevelSecurity"));
      EXPECT_EQ(Text(w, "ComboPropertyItem"), "Alpha.Number");
      EXPECT_EQ(Text(w, "LabelPropertyResult"), "42");
      EXPECT_THAT(Panels(w), ElementsAre("LIB1 (Your primary library)", "ADMIN (Your User ID)",
                                         "ADMINS (Your primary group)"));
      ExpectCaptionsInFull(w);
      Pick(w, "ComboPropertyItem", "DOCSParms.EnhancedACL");
      EXPECT_EQ(Text(w, "LabelPropertyResult"), "Y");

      // Another library: its user facts and its value of the chosen name; the names stay.
      Pick(w, "ComboLibList", "LIB2");
      EXPECT_EQ(h.session->CurrentLibraryName(), "LIB2");
      // Only the group follows the chosen library. The primary library stays LIB1, since it
      // describes the user and not the current choice.
      EXPECT_THAT(Panels(w), ElementsAre("LIB1 (Your primary library)", "ADMIN (Your User ID)",
                                         "LIB2_STAFF (Your primary group)"));
      EXPECT_EQ(Text(w, "LabelPropertyResult"), "N");
      Pick(w, "ComboPropertyItem", "Alpha.Number");  // LIB2 lacks it
      EXPECT_EQ(Text(w, "LabelPropertyResult"), "");
      // The names still come from LIB1, three of them, even though LIB2 has no Alpha.Number and
      // shows an empty value for it.
      EXPECT_EQ(Entries(w, "ComboPropertyItem").size(), 3u);
      // Marks again so that the count below covers the closing alone, without the switches made
      // while the window was opened and used.
      h.Mark();
      closing(w);
      EXPECT_FALSE(w.isVisible());
    });
    Item("MNTarnOptions")->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(h.session->CurrentLibraryName(), "LIB1");
    // Exactly one: none would leave LIB2 current, and two would mean that closing ran its switch
    // back twice.
    EXPECT_EQ(SwitchesTo("LIB1"), 1);
    EXPECT_EQ(h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
  }
}

TEST_F(SettingsViewerTest, TheLibraryListWaitsWhileASecuringRunIsBusy) {
  Start();
  // Set after Start, which creates the session, and before the window opens, so the list is
  // already disabled when it appears.
  h.session->Process.IsBusy = true;
  WhileOpen<TarnOptionsWindow>("TarnOptions", [&](TarnOptionsWindow& w) {
    auto* libraries = Child<QComboBox>(w, "ComboLibList");
    EXPECT_FALSE(libraries->isEnabled());
    EXPECT_EQ(libraries->toolTip(), "Not available while a securing run is in progress");
    // Calls the logic directly, past the disabled box, with the index of LIB2. The logic has to
    // refuse by itself, and both the session and the box stay on LIB1.
    w.Logic().ComboLibList_Click(1);
    EXPECT_EQ(h.session->CurrentLibraryName(), "LIB1");
    EXPECT_EQ(Text(w, "ComboLibList"), "LIB1");
    EXPECT_EQ(Text(w, "LabelPropertyResult"), "42");  // the parameters still show
  });
  Item("MNTarnOptions")->trigger();
  // No real run is under way that would clear the flag, so the test does it.
  h.session->Process.IsBusy = false;
}

}  // namespace
}  // namespace stockade
