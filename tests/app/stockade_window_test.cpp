#include "app/stockade_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/stockade_app.h"
#include "app/tarn_splash.h"
#include "session/session_harness.h"

namespace stockade {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: a QApplication torn down among the other statics at exit crashes.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
}

// The real window as the start-up's view, on a simulated DM with three libraries; message boxes
// and dialogs go to the harness's scripted ui.
class StockadeWindowTest : public testing::Test {
 protected:
  StockadeWindowTest() {
    h.fx.AddLibrary("Main").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
    h.fx.AddLibrary("MAIN2").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
    h.fx.AddLibrary("ARCHIVE").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
    h.settings.Values["Stockade for rUDEZ|Messages|Check parameters"] = "1";
    Session& s = h.Start();
    app = std::make_unique<StockadeApp>(s, window, "");
    window.Attach(s, *app);
    app->Form_Load();
  }

  template <typename T>
  T* Child(const char* name) {
    T* child = window.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QAction* Item(const char* name) { return Child<QAction>(name); }

  QApplication& qt_app = App();  // before any widget
  testsupport::SessionHarness h;
  StockadeWindow window;
  std::unique_ptr<StockadeApp> app;
};

TEST_F(StockadeWindowTest, OpensOnTheGeneralTabWithTheDesignOptionsAndTheLibraries) {
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Stockade\xE2\x84\xA2 for rUDEZ"));
  EXPECT_EQ(Child<QLabel>("LabelStatus")->text(), "");  // the harness's ui holds the status
  auto* tabs = Child<QTabWidget>("TabStrip");
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(2), "Libraries");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_TRUE(Child<QCheckBox>("CheckLockComputer")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>("CheckProcessOrder")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>("CheckLoop")->isChecked());
  auto* libbox = Child<QTreeWidget>("LibBox");
  ASSERT_EQ(libbox->topLevelItemCount(), 3);
  EXPECT_EQ(libbox->topLevelItem(0)->text(0), "MAIN");
  EXPECT_EQ(libbox->topLevelItem(0)->checkState(0), Qt::Checked);
  EXPECT_EQ(Child<QLabel>("LabelLibraryName")->text(), "Main");
  EXPECT_TRUE(window.isVisible());
}

TEST_F(StockadeWindowTest, LockDisablesTheOptionsButNotTheButtonsAndShiftInsertToggles) {
  Child<QPushButton>("ButtonLock")->click();
  EXPECT_TRUE(app->IsLocked());
  EXPECT_FALSE(Child<QWidget>("FrameOptions")->isEnabled());
  EXPECT_FALSE(Child<QWidget>("LibBox")->isEnabled());
  EXPECT_FALSE(Child<QWidget>("TVPause")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>("Button_Go")->isEnabled());
  EXPECT_EQ(Child<QPushButton>("ButtonLock")->text(), "Unlock");
  EXPECT_FALSE(Child<QLabel>("LabelLocked")->isHidden());

  Key(&window, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_FALSE(app->IsLocked());
  Key(&window, Qt::Key_Insert, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_FALSE(app->IsLocked());
  EXPECT_EQ(Child<QPushButton>("ButtonLock")->text(), "Lock");
}

TEST_F(StockadeWindowTest, F12InvertsTheTicksOnlyOnTheLibrariesTab) {
  h.session->LibBox.SetTicked(2, false);
  Key(&window, Qt::Key_F12);
  EXPECT_TRUE(h.session->LibBox.At(0).Ticked);
  Child<QTabWidget>("TabStrip")->setCurrentIndex(2);
  Key(&window, Qt::Key_F12);
  EXPECT_FALSE(h.session->LibBox.At(0).Ticked);
  EXPECT_FALSE(h.session->LibBox.At(1).Ticked);
  EXPECT_TRUE(h.session->LibBox.At(2).Ticked);
  EXPECT_EQ(Child<QTreeWidget>("LibBox")->topLevelItem(2)->checkState(0), Qt::Checked);
}

TEST_F(StockadeWindowTest, PlusAndMinusResizeTheResultsFontWithinItsLimits) {
  for (int i = 0; i < 5; ++i) Key(&window, Qt::Key_Plus, Qt::NoModifier, "+");
  EXPECT_DOUBLE_EQ(window.ResultsFontSize(), 16.25);
  for (int i = 0; i < 6; ++i) Key(&window, Qt::Key_Minus, Qt::NoModifier, "-");
  EXPECT_DOUBLE_EQ(window.ResultsFontSize(), 6.25);
}

TEST_F(StockadeWindowTest, ResultsHeaderSortsAscendingThenToggles) {
  ResultsListModel& list = h.session->ListResults;
  list.Add({"9", "Profile", "", "B", "Processed"});
  list.Add({"10", "Profile", "", "A", "Error"});
  auto* header = Child<QTreeWidget>("ListResults")->header();
  header->sectionClicked(3);
  EXPECT_EQ(list.At(0).Wall, "A");
  header->sectionClicked(3);
  EXPECT_EQ(list.At(0).Wall, "B");
  header->sectionClicked(4);
  EXPECT_EQ(list.At(0).Results, "Error");
  header->sectionClicked(0);
  EXPECT_EQ(list.At(0).Item, "10");  // as text
  EXPECT_EQ(Child<QTreeWidget>("ListResults")->topLevelItem(0)->text(0), "10");
}

TEST_F(StockadeWindowTest, LibraryHeaderSortsDescendingFirst) {
  auto* header = Child<QTreeWidget>("LibBox")->header();
  header->sectionClicked(0);
  EXPECT_EQ(h.session->LibBox.At(0).Name, "MAIN2");
  header->sectionClicked(0);
  EXPECT_EQ(h.session->LibBox.At(0).Name, "ARCHIVE");
}

TEST_F(StockadeWindowTest, TextBoxesFollowTheirRulesWhenTheFocusLeaves) {
  auto* delay = Child<QLineEdit>("TextLoopDelay");
  delay->setText("-5");
  EXPECT_EQ(h.session->Options.Loop_Delay, "-5");  // as typed until the focus leaves
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(delay, &out);
  EXPECT_EQ(delay->text(), "5");
  EXPECT_EQ(h.session->Options.Loop_Delay, "5");
  auto* start = Child<QLineEdit>("TextPauseStart");
  start->setText("0930");
  QApplication::sendEvent(start, &out);
  EXPECT_EQ(h.session->Options.PauseStart, "09:30");
}

TEST_F(StockadeWindowTest, MenusCarryTheirCaptionsShortcutsAndStates) {
  EXPECT_EQ(Item("MNStockadeExit")->text(), "E&xit");
  EXPECT_EQ(Item("MNStockadeExit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
  EXPECT_EQ(Item("MNStockadePurgeLog")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
  EXPECT_EQ(Item("MNStockadeHelp")->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_TRUE(Item("MNFileSaveConfig")->isEnabled());
  EXPECT_FALSE(Item("MNStockadeSetup")->isEnabled());
  EXPECT_FALSE(Item("MNStockadeAdmin")->isEnabled());  // no administration program beside it
  EXPECT_FALSE(Item("MNStockadeProxy")->isVisible());  // the library has no TARN_PROXY
  EXPECT_FALSE(Item("MNStockadeConvertVeldrun")->isVisible());
  EXPECT_EQ(Item("MNStockadeDisplayMatterRows")->text(), "Pending documemts by matter");
}

TEST_F(StockadeWindowTest, SaveConfigurationRunsWhileLockedAndReports) {
  Child<QPushButton>("ButtonLock")->click();
  Item("MNFileSaveConfig")->trigger();
  ASSERT_FALSE(h.ui.Messages.empty());
  EXPECT_EQ(h.ui.Messages.back().Prompt, "Settings saved");
  EXPECT_EQ(h.settings.Values["Stockade for rUDEZ|General|LockComputer"], "1");
}

TEST_F(StockadeWindowTest, TickingALibraryInTheListTicksItInTheModel) {
  Child<QTreeWidget>("LibBox")->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(h.session->LibBox.At(1).Ticked);
  Child<QCheckBox>("CheckAppendRights")->setChecked(true);
  EXPECT_TRUE(h.session->Options.AppendRights);
}

TEST(TarnSplashTest, CharacterKeysAndTheBareFrameCloseIt) {
  App();
  QWidget main_window;
  main_window.setEnabled(false);
  {
    QPointer<TarnSplash> splash = new TarnSplash(&main_window);
    splash->show();
    Key(splash, Qt::Key_F1);
    Key(splash, Qt::Key_Left);
    Key(splash, Qt::Key_Shift);
    EXPECT_TRUE(splash->isVisible());
    Key(splash, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_FALSE(splash->isVisible());
    EXPECT_TRUE(main_window.isEnabled());
    delete splash;
  }
  {
    auto* splash = new TarnSplash(&main_window);
    splash->show();
    auto* label = splash->findChild<QLabel*>("ProductName");
    ASSERT_NE(label, nullptr);
    QMouseEvent on_label(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::RightButton,
                         Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &on_label);
    EXPECT_TRUE(splash->isVisible());
    auto* frame = splash->findChild<QFrame*>("TarnSplashFrame");
    QMouseEvent on_frame(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                         Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &on_frame);
    EXPECT_FALSE(splash->isVisible());
  }
}

}  // namespace
}  // namespace stockade
