#include "app/stockade_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/stockade_app.h"
#include "app/tarn_running.h"
#include "app/tarn_splash.h"
#include "engine/securing_engine.h"
#include "loaded_window.h"
#include "run/queue_driver.h"
#include "session/session_harness.h"
#include "test_application.h"
#include "tools/security_repair.h"
#include "writers/security_writers.h"

namespace stockade {
namespace {

using testing::ElementsAre;

// The text a list view shows in one cell.
std::string Cell(const QAbstractItemView* view, int row, int column) {
  return view->model()->index(row, column).data().toString().toStdString();
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = {}) {
  // Each press its own moment, as the keyboard gives them.
  static quint64 moment = 0;
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  press.setTimestamp(++moment);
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

// A key that the focused control does not take travels up to the window; the window's keys must
// still act once, not once at the control and again at the window.
TEST_F(StockadeWindowTest, WindowKeysActOnceWhateverControlHasTheFocus) {
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  auto* go = Child<QPushButton>("Button_Go");
  go->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), go);

  Key(go, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_TRUE(app->IsLocked());
  Key(go, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_FALSE(app->IsLocked());

  Key(go, Qt::Key_Plus, Qt::NoModifier, "+");
  EXPECT_DOUBLE_EQ(window.ResultsFontSize(), 10.25);

  Child<QTabWidget>("TabStrip")->setCurrentIndex(2);
  go->setFocus();
  Key(go, Qt::Key_F12);
  EXPECT_FALSE(h.session->LibBox.At(0).Ticked);

  // A text box takes "-" as a character and the window shrinks the font as well.
  Child<QTabWidget>("TabStrip")->setCurrentIndex(0);
  auto* batch = Child<QLineEdit>("TextBatchSize");
  batch->clear();
  batch->setFocus();
  Key(batch, Qt::Key_Minus, Qt::NoModifier, "-");
  EXPECT_EQ(batch->text(), "-");
  EXPECT_DOUBLE_EQ(window.ResultsFontSize(), 8.25);
}

TEST_F(StockadeWindowTest, EscDuringARunPressesExitWhichOnlyStopsTheRun) {
  Session& s = *h.session;
  bool window_stayed = false;
  app->SetRunStarter([&] {
    s.Process.IsBusy = true;
    Key(Child<QPushButton>("Button_Go"), Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_TRUE(s.Process.CancelRequested);
    EXPECT_FALSE(s.Process.IsBusy);
    window_stayed = !app->ProgramEnded() && window.isVisible();
  });
  app->Button_Go_Click();
  EXPECT_TRUE(window_stayed);
  ASSERT_FALSE(h.ui.Messages.empty());
  EXPECT_EQ(h.ui.Messages.back().Prompt,
            "Task will be canceled once the current document (if any) is completed.");
  EXPECT_FALSE(app->ProgramEnded());  // the program goes on once the run has returned
  EXPECT_TRUE(window.isVisible());
}

// Esc belongs to the menu bar while it has the keyboard: the first closes the open menu and leaves
// its title highlighted, the second leaves the menu bar; neither ends the program. Only an Esc
// that reaches the window presses Exit (here during a run, where Exit only asks the run to stop).
TEST_F(StockadeWindowTest, EscClosesTheMenuThenLeavesTheMenuBarAndOnlyThenPressesExit) {
  Session& s = *h.session;
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  QMenuBar* bar = window.menuBar();
  auto* file = Child<QMenu>("MNMenuMain");
  auto esc_to_focus = [] {
    QWidget* target = QApplication::activePopupWidget() != nullptr
                          ? QApplication::activePopupWidget()
                          : QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    Key(target, Qt::Key_Escape, Qt::NoModifier, "\x1b");
  };

  bar->setActiveAction(file->menuAction());
  ASSERT_TRUE(file->isVisible());
  esc_to_focus();
  EXPECT_FALSE(file->isVisible());
  EXPECT_EQ(bar->activeAction(), file->menuAction());  // the title stays highlighted
  EXPECT_FALSE(app->ProgramEnded());

  esc_to_focus();
  EXPECT_EQ(bar->activeAction(), nullptr);
  EXPECT_FALSE(app->ProgramEnded());
  EXPECT_TRUE(window.isVisible());

  bool cancelled = false;
  app->SetRunStarter([&] {
    s.Process.IsBusy = true;
    Key(Child<QPushButton>("Button_Go"), Qt::Key_Escape, Qt::NoModifier, "\x1b");
    cancelled = s.Process.CancelRequested;
  });
  app->Button_Go_Click();
  EXPECT_TRUE(cancelled);
}

// Every caption reads in full: no label, check box, button, tab or column header of the main
// window wants more width than it has, on any tab, at the default size, after the window grows
// and after an attempt to make it smaller than its captions allow. The results list takes the
// room the window gains.
TEST_F(StockadeWindowTest, EveryCaptionFitsAtTheDefaultSizeAndAfterAResize) {
  window.show();
  QApplication::processEvents();
  auto* tabs = Child<QTabWidget>("TabStrip");
  auto* results = Child<QTableView>("ListResults");
  QHeaderView* columns = results->horizontalHeader();
  auto cut_captions = [&] {
    std::vector<std::string> cut;
    for (int tab = 0; tab < tabs->count(); ++tab) {
      tabs->setCurrentIndex(tab);
      QApplication::processEvents();
      if (tabs->tabBar()->width() < tabs->tabBar()->sizeHint().width()) {
        cut.push_back("the tabs, on tab " + tabs->tabText(tab).toStdString());
      }
      for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window)) continue;
        auto* label = qobject_cast<QLabel*>(w);
        const bool captioned = (label != nullptr && !label->wordWrap()) ||
                               qobject_cast<QAbstractButton*>(w) != nullptr;
        if (captioned && w->sizeHint().width() > w->width()) {
          cut.push_back(w->objectName().toStdString() + " " +
                        std::to_string(w->sizeHint().width()) + " > " + std::to_string(w->width()));
        }
      }
    }
    for (int column = 0; column < columns->count(); ++column) {
      if (columns->sectionSize(column) < columns->sectionSizeHint(column)) {
        cut.push_back("column " + std::to_string(column));
      }
    }
    tabs->setCurrentIndex(0);
    QApplication::processEvents();
    return cut;
  };

  EXPECT_THAT(cut_captions(), testing::IsEmpty());
  // At the default size every column of the results list shows beside the others.
  EXPECT_LE(columns->length(), results->viewport()->width());

  const QSize list_before = results->size();
  window.resize(window.width() + 200, window.height() + 150);
  QApplication::processEvents();
  EXPECT_THAT(cut_captions(), testing::IsEmpty());
  EXPECT_EQ(results->width(), list_before.width() + 200);
  EXPECT_GE(results->height(), list_before.height() + 100);

  window.resize(100, 100);
  QApplication::processEvents();
  EXPECT_THAT(cut_captions(), testing::IsEmpty());
}

// At the default size nothing is cut at the window's edge: every visible control, the status line
// and the current-library panel at the bottom among them, lies inside the window.
TEST_F(StockadeWindowTest, EveryControlLiesWithinTheWindowAtTheDefaultSize) {
  window.show();
  QApplication::processEvents();
  for (const char* name : {"FrameStatus", "LabelStatus", "FrameInfo", "LabelUserName",
                           "FrameButtons", "FrameCounters"}) {
    auto* widget = Child<QWidget>(name);
    const QRect place(widget->mapTo(&window, QPoint()), widget->size());
    EXPECT_TRUE(window.rect().contains(place)) << name;
    EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << name;
  }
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
  auto* header = Child<QTableView>("ListResults")->horizontalHeader();
  header->sectionClicked(3);
  EXPECT_EQ(list.At(0).Wall, "A");
  header->sectionClicked(3);
  EXPECT_EQ(list.At(0).Wall, "B");
  header->sectionClicked(4);
  EXPECT_EQ(list.At(0).Results, "Error");
  header->sectionClicked(0);
  EXPECT_EQ(list.At(0).Item, "10");  // as text
  EXPECT_EQ(Cell(Child<QTableView>("ListResults"), 0, 0), "10");
}

// What the results widget's model reports, one text per signal: "inserted 3", "removed 0-4",
// "changed 3:4" (row:column), "reordered", "reset".
class WidgetWrites {
 public:
  explicit WidgetWrites(QAbstractItemModel* model) {
    Watch(model, &QAbstractItemModel::rowsInserted,
          [this](const QModelIndex&, int first, int last) { Record("inserted", first, last); });
    Watch(model, &QAbstractItemModel::rowsRemoved,
          [this](const QModelIndex&, int first, int last) { Record("removed", first, last); });
    Watch(model, &QAbstractItemModel::dataChanged,
          [this](const QModelIndex& from, const QModelIndex& to) {
            std::string text =
                "changed " + std::to_string(from.row()) + ":" + std::to_string(from.column());
            if (to != from)
              text += "-" + std::to_string(to.row()) + ":" + std::to_string(to.column());
            Seen.push_back(text);
          });
    Watch(model, &QAbstractItemModel::layoutChanged, [this] { Seen.push_back("reordered"); });
    Watch(model, &QAbstractItemModel::modelReset, [this] { Seen.push_back("reset"); });
  }
  ~WidgetWrites() {
    for (const auto& connection : m_connections) QObject::disconnect(connection);
  }

  std::vector<std::string> Take() { return std::exchange(Seen, {}); }

  std::vector<std::string> Seen;

 private:
  template <typename Signal, typename Slot>
  void Watch(QAbstractItemModel* model, Signal signal, Slot slot) {
    m_connections.push_back(QObject::connect(model, signal, slot));
  }
  void Record(const char* what, int first, int last) {
    std::string text = std::string(what) + " " + std::to_string(first);
    if (last != first) text += "-" + std::to_string(last);
    Seen.push_back(text);
  }
  std::vector<QMetaObject::Connection> m_connections;
};

// Counts how often the list asks its model for a row's cells or their indexes: a list that
// walks its rows asks for each of them.
class CountingProxy : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    ++Asked;
    return QIdentityProxyModel::index(row, column, parent);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    ++Asked;
    return QIdentityProxyModel::data(index, role);
  }
  mutable long Asked = 0;
};

// The first column of every row the list shows, top to bottom.
std::vector<std::string> ShownItems(const QAbstractItemView* view) {
  std::vector<std::string> items;
  for (int row = 0; row < view->model()->rowCount(); ++row) items.push_back(Cell(view, row, 0));
  return items;
}

std::vector<std::string> ListedItems(const ResultsListModel& list) {
  std::vector<std::string> items;
  for (std::size_t i = 0; i < list.Count(); ++i) items.push_back(list.At(i).Item);
  return items;
}

// A run adds a row per document and sets its cells while it secures the document: each of those
// tells the list of that one row only, and the list asks for no more of its rows, however long it
// has grown; a run of added rows is told as rows inserted, never as a new list.
TEST_F(StockadeWindowTest, AddingOrChangingAResultsRowSignalsOnlyThatRow) {
  window.show();
  ResultsListModel& list = h.session->ListResults;
  auto* view = Child<QTableView>("ListResults");
  QAbstractItemModel* model = view->model();
  auto* proxy = new CountingProxy(view);
  proxy->setSourceModel(model);
  view->setModel(proxy);
  WidgetWrites writes(model);
  std::vector<long> asked;  // what the list asked for one document's row, per size of the list
  for (const std::size_t size : {3u, 40u, 1000u}) {
    const std::size_t first = list.Count();
    while (list.Count() < size) {
      list.Add({std::to_string(list.Count()), "", "2024-01-05-10:00:00", "X", "Processed"});
    }
    const std::vector<std::string> appended = writes.Take();
    ASSERT_EQ(appended.size(), size - first);
    for (std::size_t i = 0; i < appended.size(); ++i) {
      EXPECT_EQ(appended[i], "inserted " + std::to_string(first + i));
    }
    QCoreApplication::processEvents();
    proxy->Asked = 0;
    const std::string at = std::to_string(size);

    const ResultRowHandle row = list.Add({"77", "", "2024-01-05-10:00:01", "", "Working..."});
    EXPECT_THAT(writes.Take(), ElementsAre("inserted " + at)) << size;
    QCoreApplication::processEvents();
    list.Set(row, ResultsListModel::Column::ItemType, "Profile");
    list.Set(row, ResultsListModel::Column::Wall, "Y");
    QCoreApplication::processEvents();
    list.Set(row, ResultsListModel::Column::Results, "Processed");
    QCoreApplication::processEvents();
    const std::string cells = "changed " + at + ":0-" + at + ":4";
    EXPECT_THAT(writes.Take(), ElementsAre(cells, cells, cells)) << size;
    asked.push_back(proxy->Asked);

    const int shown = static_cast<int>(size);
    EXPECT_EQ(Cell(view, shown, 0), "77");
    EXPECT_EQ(Cell(view, shown, 1), "Profile");
    EXPECT_EQ(Cell(view, shown, 2), "2024-01-05-10:00:01");
    EXPECT_EQ(Cell(view, shown, 3), "Y");
    EXPECT_EQ(Cell(view, shown, 4), "Processed");
  }
  EXPECT_EQ(ShownItems(view), ListedItems(list));
  // The list asks for no more for a long list than for one that fills its window.
  EXPECT_LE(asked[2], asked[1]) << asked[0] << " " << asked[1] << " " << asked[2];
}

// After a header click a row added later goes straight to its sorted place; a click sorts the
// rows shown, each with its own texts, and the selected rows stay selected; emptying the list
// empties the view, and the rows of the next pass come in the order last clicked.
TEST_F(StockadeWindowTest, ResultsViewFollowsSortsClearsAndRowsAddedAfterASort) {
  ResultsListModel& list = h.session->ListResults;
  auto* view = Child<QTableView>("ListResults");
  QHeaderView* header = view->horizontalHeader();
  for (const char* item : {"30", "9", "100"}) list.Add({item, "", "", "", "Processed"});
  const ResultRowHandle changed = list.HandleAt(1);
  list.Set(changed, ResultsListModel::Column::Wall, "Y");
  EXPECT_THAT(ShownItems(view), ElementsAre("30", "9", "100"));
  view->selectRow(1);  // "9"

  header->sectionClicked(0);
  EXPECT_THAT(ShownItems(view), ElementsAre("100", "30", "9"));
  EXPECT_EQ(Cell(view, 2, 3), "Y");  // the texts moved with their row
  const auto selected_items = [view] {
    std::vector<std::string> items;
    for (const QModelIndex& row : view->selectionModel()->selectedRows()) {
      items.push_back(Cell(view, row.row(), 0));
    }
    return items;
  };
  EXPECT_THAT(selected_items(), ElementsAre("9"));
  WidgetWrites writes(view->model());
  list.Add({"31", "", "", "", "Working..."});
  EXPECT_THAT(writes.Take(), ElementsAre("inserted 2"));
  EXPECT_THAT(ShownItems(view), ElementsAre("100", "30", "31", "9"));
  EXPECT_THAT(selected_items(), ElementsAre("9"));

  header->sectionClicked(0);  // the same header again: descending
  EXPECT_THAT(writes.Take(), ElementsAre("reordered"));
  EXPECT_THAT(ShownItems(view), ElementsAre("9", "31", "30", "100"));
  EXPECT_THAT(selected_items(), ElementsAre("9"));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

  list.Clear();
  EXPECT_EQ(view->model()->rowCount(), 0);
  for (const char* item : {"5", "7", "6"}) list.Add({item, "", "", "", "Working..."});
  EXPECT_THAT(ShownItems(view), ElementsAre("7", "6", "5"));
  EXPECT_EQ(ShownItems(view), ListedItems(list));
}

// The list's keys work as in a flat tree list: Up and Down move a row, Home and End go to the
// first and last row, Shift widens the selection by whole rows, Left and Right scroll the
// columns and keep the row, and Tab leaves the list.
TEST_F(StockadeWindowTest, ResultsListKeysMoveByRows) {
  window.show();
  ResultsListModel& list = h.session->ListResults;
  for (int i = 0; i < 5; ++i) list.Add({std::to_string(i), "", "", "", "Processed"});
  auto* view = Child<QTableView>("ListResults");
  view->resize(80, view->height());  // narrower than its columns, so it scrolls sideways
  view->setFocus();
  view->setCurrentIndex(view->model()->index(0, 0));
  QApplication::processEvents();
  const auto current_row = [view] { return view->currentIndex().row(); };
  Key(view, Qt::Key_Down);
  EXPECT_EQ(current_row(), 1);
  Key(view, Qt::Key_End);
  EXPECT_EQ(current_row(), 4);
  Key(view, Qt::Key_Home);
  EXPECT_EQ(current_row(), 0);
  Key(view, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(view->selectionModel()->selectedRows().size(), 5);
  const int scrolled = view->horizontalScrollBar()->value();
  Key(view, Qt::Key_Right);
  EXPECT_GT(view->horizontalScrollBar()->value(), scrolled);
  EXPECT_EQ(current_row(), 4);
  EXPECT_EQ(view->currentIndex().column(), 0);
  Key(view, Qt::Key_Left);
  EXPECT_EQ(view->horizontalScrollBar()->value(), scrolled);
  EXPECT_FALSE(view->tabKeyNavigation());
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
}

// Three or four digits are hours and minutes; an entry with a separator, or of one or two digits,
// is read by its first two and last two of five characters. One that forms no time of day is
// refused, and both boxes keep their last good value.
TEST_F(StockadeWindowTest, PauseTimesAreReadAsTypedOrRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"7", "00:07"},      {"9:30", "09:30"},    {"12:00", "12:00"}, {"930", "09:30"},
      {"0930", "09:30"},   {"1730", "17:30"},    {"2359", "23:59"},  {"2400", "refused"},
      {"2575", "refused"}, {"25:99", "refused"},
  };
  QFocusEvent out(QEvent::FocusOut);
  for (const char* name : {"TextPauseStart", "TextPauseEnd"}) {
    auto* box = Child<QLineEdit>(name);
    const std::string& option = std::string(name) == "TextPauseStart"
                                    ? h.session->Options.PauseStart
                                    : h.session->Options.PauseEnd;
    for (const auto& [entry, result] : cases) {
      SCOPED_TRACE(std::string(name) + " " + entry);
      box->setText("06:15");
      QApplication::sendEvent(box, &out);
      box->setText(entry);
      QApplication::sendEvent(box, &out);
      const std::string expected = std::string(result) == "refused" ? "06:15" : result;
      EXPECT_EQ(box->text().toStdString(), expected);
      EXPECT_EQ(option, expected);
      EXPECT_EQ(window.StatusText().find("is refused") != std::string::npos,
                std::string(result) == "refused")
          << window.StatusText();
    }
  }
}

// An entry that is no number, or out of range, is refused where it was typed: the box takes back
// its last good value (the option with it) and the status line says why.
TEST_F(StockadeWindowTest, BadNumberEntriesAreRefusedAndTheLastGoodValueKept) {
  const struct {
    const char* box;
    std::string RunOptions::*option;
    const char* good;
    const char* bad;
  } cases[] = {
      {"TextBatchSize", &RunOptions::BatchSize, "250", "abc-5x"},
      {"TextRetryCount", &RunOptions::Retry_Count, "7", "99999999999999"},
      {"TextLoopDelay", &RunOptions::Loop_Delay, "30", "7 sec"},
      {"TextPauseStart", &RunOptions::PauseStart, "12:00", "25:99"},
      {"TextPauseEnd", &RunOptions::PauseEnd, "17:30", "abc"},
  };
  QFocusEvent out(QEvent::FocusOut);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    auto* box = Child<QLineEdit>(c.box);
    box->setText(c.good);
    QApplication::sendEvent(box, &out);
    box->setText(c.bad);
    QApplication::sendEvent(box, &out);
    EXPECT_EQ(box->text().toStdString(), c.good);
    EXPECT_EQ(h.session->Options.*c.option, c.good);
    EXPECT_THAT(window.StatusText(),
                testing::HasSubstr(std::string("\"") + c.bad + "\" is refused"));
  }
}

// A refusal's status line stays until the next action: the next click or key, or an entry that
// is taken; the line it replaced comes back.
TEST_F(StockadeWindowTest, ARefusalsStatusLineClearsOnTheNextAction) {
  QFocusEvent out(QEvent::FocusOut);
  auto* start = Child<QLineEdit>("TextPauseStart");
  auto* retry = Child<QLineEdit>("TextRetryCount");
  const struct {
    const char* name;
    std::function<void()> next_action;
  } cases[] = {
      {"click",
       [&] {
         auto* loop = Child<QCheckBox>("CheckLoop");
         QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2),
                           loop->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
         QApplication::sendEvent(loop, &press);
       }},
      {"key", [&] { Key(retry, Qt::Key_5, Qt::NoModifier, "5"); }},
      {"entry_taken",
       [&] {
         retry->setText("3");
         QApplication::sendEvent(retry, &out);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.SetStatusText("Waiting for user input");
    start->setText("25:99");
    QApplication::sendEvent(start, &out);
    QApplication::processEvents();
    EXPECT_THAT(window.StatusText(), testing::HasSubstr("\"25:99\" is refused"));
    c.next_action();
    EXPECT_EQ(window.StatusText(), "Waiting for user input");
  }
}

// Lock and Unlock move nothing: Go, Exit and the lock button stand where they stood.
TEST_F(StockadeWindowTest, LockAndUnlockLeaveTheButtonsWhereTheyWere) {
  window.show();
  QApplication::processEvents();
  auto places = [&] {
    std::vector<QRect> rects;
    for (const char* name : {"Button_Go", "Button_Exit", "ButtonLock"}) {
      auto* button = Child<QPushButton>(name);
      rects.push_back(QRect(button->mapTo(&window, QPoint()), button->size()));
    }
    return rects;
  };
  const std::vector<QRect> before = places();
  Child<QPushButton>("ButtonLock")->click();
  QApplication::processEvents();
  EXPECT_EQ(places(), before);
  Child<QPushButton>("ButtonLock")->click();
  QApplication::processEvents();
  EXPECT_EQ(places(), before);
}

TEST_F(StockadeWindowTest, MenusCarryTheirCaptionsShortcutsAndStates) {
  EXPECT_EQ(Item("MNStockadeExit")->text(), "E&xit");
  EXPECT_EQ(Item("MNStockadeExit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
  EXPECT_EQ(Item("MNStockadePurgeLog")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
  EXPECT_EQ(Item("MNStockadeHelp")->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_TRUE(Item("MNFileSaveConfig")->isEnabled());
  // The installation commands open through the library frame: the library dialog (canceled).
  for (const char* name : {"MNStockadeSetup", "MNStockadeReInstallTriggers", "MNStockadeUpgrade",
                           "MNStockadeRemove"}) {
    ASSERT_TRUE(Item(name)->isEnabled()) << name;
    Item(name)->trigger();
  }
  EXPECT_EQ(h.ui.StatusAtLibraryDialog.size(), 4u);
  EXPECT_FALSE(Item("MNStockadeAdmin")->isEnabled());  // no administration program beside it
  EXPECT_FALSE(Item("MNStockadeProxy")->isVisible());  // the library has no TARN_PROXY
  EXPECT_FALSE(Item("MNStockadeConvertVeldrun")->isVisible());
  EXPECT_EQ(Item("MNStockadeDisplayMatterRows")->text(), "Pending documemts by matter");
}

TEST_F(StockadeWindowTest, MaintenanceItemsRunTheirCommands) {
  struct Case {
    const char* item;
    std::optional<std::string> library;  // chosen in the library dialog
    std::string first_message;
  };
  const Case cases[] = {
      {"MNSetupBuildPS_Link", std::nullopt,
       "Error: Unable to locate the PS_LINK table in library Main"},
      {"MNStockadeConvertVeldrun", std::nullopt, "Procedure canceled"},
      {"MNStockadeRemoveDupWalls", "Main", "Stockade is not setup in Main."},
      {"MNStockadeRemoveDupSecurity", "Main",
       "Are you sure you want to remove duplicate security entries in library Main?"},
      {"MNStockadeFix", "Main", SecurityRepair::Confirmation()},
  };
  // Shown as if the library had the tables for them; hidden items cannot be chosen.
  h.session->Window.MNSetupBuildPS_Link_Visible = true;
  h.session->Window.MNStockadeConvertVeldrun_Visible = true;
  h.session->Window.Changed();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_TRUE(Item(c.item)->isEnabled());
    h.ui.Messages.clear();
    h.ui.LibraryChoices = {c.library};
    h.ui.MessageAnswers = {platform::ui::kAnswerNo};

    Item(c.item)->trigger();

    ASSERT_FALSE(h.ui.Messages.empty());
    EXPECT_EQ(h.ui.Messages.front().Prompt, c.first_message);
  }
}

TEST_F(StockadeWindowTest, QueueMenuCommandsRunFromTheirItems) {
  for (const char* name : {"MNStockadeAddQueryDocs", "MNStockadeAddAllDocs",
                           "MNStockadeAddFileParts", "MNStockadeCleanup"}) {
    EXPECT_TRUE(Item(name)->isEnabled()) << name;
  }
  // No library is set up: the clean-up finds nothing, the loader stops at its set-up check.
  h.ui.LibraryChoices = {"MAIN2", "ARCHIVE"};
  Item("MNStockadeCleanup")->trigger();
  Item("MNStockadeAddAllDocs")->trigger();
  h.session->Process.IsBusy = true;
  Item("MNStockadeCleanup")->trigger();
  std::vector<std::string> prompts;
  for (const auto& message : h.ui.Messages) prompts.push_back(message.Prompt);
  EXPECT_THAT(prompts,
              testing::ElementsAre(
                  "Nothing to cleanup in library MAIN2", "Stockade is not setup in ARCHIVE.",
                  "A securing run is in progress - try again when it has finished"));
  EXPECT_EQ(h.session->CurrentLibraryName(), "Main");
}

// A statement of a menu command fails with an error that the command does not handle: the error
// is logged and shown where Qt called the command, the command's closing has run, and the window
// goes on with the next command.
TEST_F(StockadeWindowTest, AMenuCommandsUnhandledErrorIsLoggedAndShownAndTheWindowGoesOn) {
  h.factory->RejectWhen = [](const std::string& statement) -> std::optional<std::int32_t> {
    if (statement.find("HAVING COUNT(*) > 1") != std::string::npos) {
      throw std::runtime_error("The DM client failed");
    }
    return std::nullopt;
  };
  h.session->Log.LogFileName = (h.fx.Home() / "Stockade.LOG").string();
  h.ui.LibraryChoices = {"MAIN2"};
  h.ui.MessageAnswers = {platform::ui::kAnswerYes};
  h.ui.Messages.clear();

  Item("MNStockadeRemoveDupSecurity")->trigger();

  const std::string record =
      "#5 was generated by MNStockadeRemoveDupSecurity_Click\r\nThe DM client failed";
  EXPECT_THAT(h.ReadLog(), testing::HasSubstr(record));
  ASSERT_FALSE(h.ui.Messages.empty());
  EXPECT_EQ(h.ui.Messages.back().Prompt, "Error: " + record);
  EXPECT_EQ(h.ui.Messages.back().Style, platform::ui::kMbCritical);
  EXPECT_EQ(h.session->CurrentLibraryName(), "Main");

  Item("MNFileSaveConfig")->trigger();
  EXPECT_EQ(h.ui.Messages.back().Prompt, "Settings saved");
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

TEST_F(StockadeWindowTest, RunningNoticeShowsItsTextCentredOnTheMainWindow) {
  window.show();
  window.ShowRunningNotice("Stockade for rUDEZ is running");
  TarnRunning* notice = window.RunningNotice();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->objectName(), "TarnRunning");
  auto* frame = notice->findChild<QWidget*>("FrameStatus");
  auto* text = notice->findChild<QLineEdit*>("TextStatus");
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(frame->isAncestorOf(text));
  EXPECT_EQ(text->text(), "Stockade for rUDEZ is running");
  EXPECT_TRUE(notice->isVisible());
  const QPoint offset = notice->frameGeometry().center() - window.frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 2);

  window.SetRunningNoticeText("Waiting 5 second(s) before starting");
  EXPECT_EQ(text->text(), "Waiting 5 second(s) before starting");
  window.HideRunningNotice();
  EXPECT_FALSE(notice->isVisible());
  window.ShowRunningNotice("Stockade for rUDEZ is running");
  EXPECT_EQ(window.RunningNotice(), notice);  // one notice for the window's life
  EXPECT_EQ(text->text(), "Stockade for rUDEZ is running");
}

TEST(TarnRunningTest, ANewNoticeReadsThatTheProductIsRunning) {
  App();
  TarnRunning notice(nullptr);
  EXPECT_EQ(notice.Text(), "Stockade for rUDEZ is running");
}

TEST(StockadeWindowMenus, LibraryDependentItemsFollowTheCurrentLibrary) {
  App();
  testsupport::SessionHarness h;
  h.fx.AddLibrary("MAIN", {.FilePartMatterLink = false})
      .Group(20, "ADMINS", 255)
      .Person(1001, "ADMIN", 20);
  h.fx.AddLibrary("ARCHIVE")
      .Group(20, "ADMINS", 255)
      .Person(1001, "ADMIN", 20)
      .InstallSystemTablesForTests()
      .Exec("CREATE TABLE DOCSADM.SECURE_VALUES (X INT)");
  LoadedWindow loaded(h);
  StockadeWindow& window = loaded.window;
  auto item = [&](const char* name) { return window.findChild<QAction*>(name); };
  auto* lib_menu = window.findChild<QMenu*>("MNLibMain");
  ASSERT_NE(lib_menu, nullptr);
  ASSERT_EQ(lib_menu->actions().size(), 2);
  EXPECT_TRUE(lib_menu->actions()[0]->isChecked());
  EXPECT_FALSE(item("MNStockadeProxy")->isVisible());
  EXPECT_FALSE(item("MNStockadeConvertVeldrun")->isVisible());
  EXPECT_FALSE(item("MNStockadeAddFileParts")->isEnabled());

  lib_menu->actions()[1]->trigger();
  EXPECT_EQ(window.findChild<QLabel*>("LabelLibraryName")->text(), "ARCHIVE");
  EXPECT_EQ(window.findChild<QLabel*>("LabelTarnStatus")->text(), "Stockade Installed ");
  EXPECT_TRUE(item("MNStockadeProxy")->isVisible());
  EXPECT_EQ(item("MNStockadeProxy")->shortcut(), QKeySequence(Qt::Key_F11));
  EXPECT_TRUE(item("MNStockadeConvertVeldrun")->isVisible());
  EXPECT_FALSE(lib_menu->actions()[0]->isChecked());
  EXPECT_TRUE(lib_menu->actions()[1]->isChecked());
  EXPECT_TRUE(item("MNStockadeProxy")->isEnabled());
  EXPECT_TRUE(item("MNStockadeAddFileParts")->isEnabled());

  window.findChild<QMenu*>("MNLibMain")->actions()[0]->trigger();
  EXPECT_EQ(window.findChild<QLabel*>("LabelTarnStatus")->text(), "");
  EXPECT_FALSE(item("MNStockadeProxy")->isVisible());
  EXPECT_FALSE(item("MNStockadeConvertVeldrun")->isVisible());
  EXPECT_TRUE(window.findChild<QMenu*>("MNLibMain")->actions()[0]->isChecked());
  // Choosing the current library again changes nothing, its check mark included.
  window.findChild<QMenu*>("MNLibMain")->actions()[0]->trigger();
  EXPECT_TRUE(window.findChild<QMenu*>("MNLibMain")->actions()[0]->isChecked());
  EXPECT_EQ(window.findChild<QLabel*>("LabelLibraryName")->text(), "MAIN");
}

// A library set up from the Setup menu is secured by a Go of the same program with everything a
// run writes: the set-up leaves the session knowing the tables it installed, the history table
// among them, although the library's facts were asked before the set-up created them.
TEST(StockadeWindowSetup, ALibrarySetUpFromTheMenuIsSecuredByGoWithItsHistory) {
  App();
  testsupport::SessionHarness h;
  h.fx.AddLibrary("MAIN").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20).Member(1001, 20);
  h.fx.AddLibrary("LIB2")
      .Group(20, "ADMINS", 255)
      .Group(12, "LITIGATION")
      .Person(1001, "ADMIN", 20)
      .Member(1001, 20)
      .Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .Profile({.SystemId = 5001, .DocNumber = 101, .Author = 1001, .Matter = 4001})
      .Security(5001, 0, 255);
  h.settings.Values["Stockade for rUDEZ|Messages|Check parameters"] = "1";
  Session& s = h.Start();
  StockadeWindow window;
  StockadeApp app(s, window, "");
  window.Attach(s, app);
  // Go wired to the securing run, as the program wires it.
  SecurityWriters writers(s);
  SecuringEngine engine(s, writers);
  QueueDriver driver(s, engine);
  app.SetRunStarter([&] { driver.Button_Go_Click(); });
  app.Form_Load();

  h.ui.LibraryChoices = {"LIB2"};
  window.findChild<QAction*>("MNStockadeSetup")->trigger();
  ASSERT_FALSE(h.ui.Messages.empty());
  EXPECT_THAT(h.ui.Messages.back().Prompt, testing::StartsWith("Stockade Setup complete for LIB2"));
  EXPECT_EQ(s.CurrentLibraryName(), "MAIN");

  // A wall on the document's matter, and the document queued.
  h.fx.Library("LIB2").Wall(4001, "MATTER", {{12, 255}}).Queue(101);
  auto* libraries = window.findChild<QTreeWidget*>("LibBox");
  for (int i = 0; i < libraries->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = libraries->topLevelItem(i);
    item->setCheckState(0, item->text(0) == "LIB2" ? Qt::Checked : Qt::Unchecked);
  }
  app.Button_Go_Click();

  const auto lib2 = [&](const std::string& sql) { return h.Query("LIB2", sql); };
  EXPECT_THAT(lib2("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), ElementsAre("0"));
  EXPECT_THAT(lib2("SELECT PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = 5001 "
                   "AND PERSONORGROUP = 12"),
              ElementsAre("12|255"));
  // The copies before and after the rewrite: the public row negated, then the wall's rows.
  EXPECT_THAT(lib2("SELECT PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.TARN_SECURITY WHERE THING = "
                   "5001 AND (ACCESSRIGHTS < 0 OR PERSONORGROUP = 12) ORDER BY ACCESSRIGHTS"),
              ElementsAre("0|-255", "12|255"));
}

TEST(StockadeWindowStartup, ASplashClosedEarlyLeavesTheStartUpToFinish) {
  App();
  testsupport::SessionHarness h;
  h.fx.AddLibrary("MAIN").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
  h.settings.Values["Stockade for rUDEZ|Messages|Check parameters"] = "1";
  Session& s = h.Start();
  StockadeWindow window;
  StockadeApp app(s, window, "");
  window.Attach(s, app);
  int closed = 0;
  h.ui.OnYield = [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == "TarnSplash" && top->isVisible()) {
        Key(top, Qt::Key_A, Qt::NoModifier, "a");
        ++closed;
      }
    }
  };
  app.Form_Load();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(app.ProgramEnded());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.isEnabled());
  EXPECT_EQ(h.ui.StatusText(), "Waiting for user input");
  EXPECT_EQ(window.findChild<QLabel*>("LabelLibraryName")->text(), "MAIN");
}

TEST_F(StockadeWindowTest, ViewLogWithoutAViewerShowsWhereTheLogIsAndWhy) {
  h.system.ViewerStarts = false;
  h.session->Log.LogFileName = (h.fx.Home() / "Stockade.LOG").string();
  h.session->WriteLog("Error: a line, so that the day's file exists");
  h.ui.Messages.clear();
  Item("MNStockadeViewLog")->trigger();
  const std::string log = h.session->Log.CurrentLogFile();
  ASSERT_FALSE(log.empty());
  ASSERT_EQ(h.ui.Messages.size(), 1u);
  EXPECT_THAT(h.ui.Messages[0].Prompt, testing::HasSubstr(log));
  EXPECT_THAT(h.ui.Messages[0].Prompt, testing::HasSubstr("no viewer could be started"));
  EXPECT_EQ(h.ui.Messages[0].Style, platform::ui::kMbExclamation);
  // The error record is still written, beside the box.
  EXPECT_THAT(h.ReadLog(), testing::HasSubstr("The viewer could not be started for " + log));
}

// The real message boxes of Setup > Remove a Library on LIB2, answered from the keyboard: Yes
// clicked where the case says so, then Enter at every question after. Enter takes No everywhere,
// so no library loses the system, and the questions name the libraries they are about.
TEST(StockadeWindowRemoval, EnterAtAnyQuestionRemovesNothing) {
  App();
  struct Case {
    int YesBeforeEnter;
    std::vector<std::string> Questions;  // a text each question holds, in order
    std::string End;                     // the box at the end; empty when there is none
  };
  const std::string pending = " Needs_Securing rows still pending for update in library ";
  const Case cases[] = {
      {0, {"from the library LIB2."}, ""},
      // No at the second question: LIB2 alone, whose queued row is then not given up.
      {1,
       {"from the library LIB2.", "other libraries (LIB1).", pending + "LIB2 -"},
       "No Stockade information was removed.\r\nLIB2: nothing removed (rows still pending)"},
      // Every library: each one's queued row is asked about, by its name.
      {2,
       {"from the library LIB2.", "other libraries (LIB1).", pending + "LIB1 -",
        pending + "LIB2 -"},
       "No Stockade information was removed.\r\nLIB1: nothing removed (rows still "
       "pending)\r\nLIB2: nothing removed (rows still pending)"},
  };
  for (const Case& c : cases) {
    const int yes_count = c.YesBeforeEnter;
    SCOPED_TRACE(yes_count);
    testsupport::SessionHarness h;
    for (const char* name : {"LIB1", "LIB2"}) {
      h.fx.AddLibrary(name)
          .Group(20, "DOCS_SUPERVISORS", 255)
          .Person(1001, "ADMIN", 20)
          .Member(1001, 20)
          .InstallSystemTablesForTests()
          .Queue(101);
    }
    LoadedWindow loaded(h);
    StockadeWindow& window = loaded.window;
    h.ui.Boxes = &window;
    h.ui.Messages.clear();
    h.ui.LibraryChoices = {"LIB2"};

    int yes_left = yes_count;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      if (yes_left > 0) {
        --yes_left;
        box->button(QMessageBox::Yes)->click();
      } else {
        Key(box, Qt::Key_Return);
      }
    });
    answer.start(10);
    window.findChild<QAction*>("MNStockadeRemove")->trigger();
    answer.stop();

    for (const char* name : {"LIB1", "LIB2"}) {
      EXPECT_EQ(h.fx.Library(name).Scalar("SELECT COUNT(*) FROM DOCSADM.sqlite_master WHERE "
                                          "name = 'NEEDS_SECURING'"),
                "1")
          << name;
    }
    std::vector<std::string> questions;
    for (const auto& shown : h.ui.Messages) {
      if ((shown.Style & 7) == platform::ui::kMbYesNo) questions.push_back(shown.Prompt);
    }
    std::string shown_text;
    for (const auto& shown : h.ui.Messages) shown_text += shown.Prompt + "\n";
    ASSERT_EQ(questions.size(), c.Questions.size()) << shown_text;
    for (std::size_t k = 0; k < questions.size(); ++k) {
      EXPECT_THAT(questions[k], testing::HasSubstr(c.Questions[k]));
    }
    // Never "Finished removing" for a library nothing was removed from.
    EXPECT_THAT(shown_text, testing::Not(testing::HasSubstr("Finished removing")));
    if (!c.End.empty()) {
      EXPECT_EQ(h.ui.Messages.back().Prompt, c.End);
    }
  }
}

// Purge Log's question has No as its default: Enter keeps the day's log.
TEST(StockadeWindowBoxes, EnterAtPurgeLogsQuestionKeepsTheLog) {
  App();
  testsupport::SessionHarness h;
  h.fx.AddLibrary("LIB1").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
  h.settings.Values["Stockade for rUDEZ|General|LogFile"] = (h.fx.Home() / "Stockade.LOG").string();
  LoadedWindow loaded(h);
  h.session->WriteLog("Error: a line, so that the day's log exists");
  const std::string log_file = h.session->Log.CurrentLogFile();
  ASSERT_TRUE(std::filesystem::exists(log_file));
  h.ui.Boxes = &loaded.window;
  h.ui.Messages.clear();
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box != nullptr && box->isVisible()) Key(box, Qt::Key_Return);
  });
  answer.start(10);
  loaded.window.findChild<QAction*>("MNStockadePurgeLog")->trigger();
  answer.stop();
  ASSERT_FALSE(h.ui.Messages.empty());
  EXPECT_THAT(h.ui.Messages.front().Prompt, testing::HasSubstr("Are you sure you want to purge"));
  EXPECT_TRUE(std::filesystem::exists(log_file));
}

// The running notice stays on top of the window during a run; a box shown meanwhile (the cancel
// notice after Esc, a question) must not lie under it.
TEST(StockadeWindowBoxes, TheRunningNoticeNeverCoversABox) {
  App();
  testsupport::SessionHarness h;
  h.fx.AddLibrary("LIB1").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
  LoadedWindow loaded(h);
  StockadeWindow& window = loaded.window;
  window.show();
  window.ShowRunningNotice("Stockade for rUDEZ is running");
  QApplication::processEvents();
  ASSERT_TRUE(window.RunningNotice()->isVisible());
  bool seen = false;
  bool covered = true;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    const TarnRunning* notice = window.RunningNotice();
    covered = notice->isVisible() && notice->frameGeometry().intersects(box->frameGeometry());
    seen = true;
    box->button(QMessageBox::Yes)->click();
  });
  answer.start(10);
  window.ShowMessageBox("Do you want to continue anyway?",
                        platform::ui::kMbYesNo + platform::ui::kMbQuestion, "Stockade");
  answer.stop();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(covered);
  // The notice comes back once the box is answered: the run goes on.
  EXPECT_TRUE(window.RunningNotice()->isVisible());
}

// The window as designed, before the start-up fills it.
struct DesignControl {
  const char* Name;
  const char* Caption;  // nullptr: the control has none to check
  const char* ToolTip;
};

TEST(StockadeWindowDesign, ControlsCarryTheirCaptionsAndToolTips) {
  App();
  StockadeWindow window;
  const DesignControl controls[] = {
      {"CheckLoop", "&Loop Continuously",
       "Check this option if you want Stockade to loop continuously"},
      {"CheckLogMethod", "&Verbose Logging", "Check this option to log each operation"},
      {"CheckDisplayErrors", "Display Errors",
       "Display errors (will requires intervention to continue)"},
      {"CheckProcessOrder", "Process Descending",
       "Process documents in descending order (otherwise, will process in ascending order)"},
      {"CheckLockComputer", "Lock on Go!", ""},
      {"CheckAppendRights", "&Append Stockade Rights to Existing Security",
       "Append Stockade rights to existing security"},
      {"CheckParentRightsMerge", "&Merge Parent Walls with Child",
       "Merge Parent (i.e. Client) walls with children (i.e., Matter)"},
      {"CheckHideDeletedDocs", "'&Hide' Deleted non-Walled Items",
       "Secures deleted non-walled items to Supervisors so they don't appear on User's Search "
       "Results"},
      {"CheckHideDeletedWalledDocs", "'H&ide' Deleted Walled items",
       "Secures deleted walled items to Supervisors so they don't appear on User's Search Results"},
      {"CheckMarkUnavailable", "&Mark Missing Versions Unavailable",
       "Marks Versions with missing files Unavailable (Status 4) - not for Generic or Standalone "
       "document servers"},
      {"CheckInheritanceOption", "A&ssign Highest Rights when Multiple Links exist",
       "Provides trustees that have multiple walls within an item with the highest rights"},
      {"CheckPauseTime", "Enable Pause Timer", "Enable the pause timer (set the start/end time)"},
      {"TextLoopDelay", nullptr, "Enter the amount of time to wait before looping"},
      {"TextRetryCount", nullptr, "Enter the number of times to retry an operation"},
      {"TextBatchSize", nullptr, "Enter the size of each batch of documents to process per cycle"},
      {"TextPauseStart", nullptr, "Enter the pause Start time (24 hour clock)"},
      {"TextPauseEnd", nullptr, "Enter the pause End time (24 hour clock)"},
      {"ComboFolderOption", nullptr, "What to do with folders"},
      {"ComboRemoveSecurity", nullptr, "What to do when a wall is removed"},
      {"ComboRecords", nullptr, ""},
      {"LabelLoopDelay", "&Delay Time (in seconds):", ""},
      {"LabelRetryCount", "&Retry Count:", ""},
      {"LabelBatchSize",
       "&Batch Size:", "Enter the size of each batch of archiving rows to process"},
      {"LabelFolderOption", "Folder processing options:", nullptr},
      {"LabelRemoveSecurity", "When walls are removed:", nullptr},
      {"LabelRecords", "Records processing options:", nullptr},
      {"LabelPause", "to", nullptr},
      {"ButtonLogDir", "..", "Designate location for logfile"},
      {"Button_Go", "&Go!", "Start securing"},
      {"ButtonLock", "Lock", "Lock the tabs and options so you cannot change them"},
      {"LabelLocked", "Locked", nullptr},
      {"Button_Exit", "E&xit", "Exit and Close this form"},
      {"LabelTotalText", "Remaining:", nullptr},
      {"LabelErrorText", "Errors:", nullptr},
      {"LabelTotal", "", nullptr},
      {"LabelErrors", "", nullptr},
      {"LabelLibraryName", "", "Current Library"},
      {"LabelPrimaryGroup", "", "Your Primary Group"},
      {"LabelUserName", "", "Your User ID"},
      {"LibBox", nullptr, "Select the libraries you wish to process"},
      {"TVPause", nullptr, "Select the days to pause during the designated time(s)."},
  };
  for (const DesignControl& control : controls) {
    SCOPED_TRACE(control.Name);
    auto* widget = window.findChild<QWidget*>(control.Name);
    ASSERT_NE(widget, nullptr);
    if (control.ToolTip != nullptr) {
      EXPECT_EQ(widget->toolTip(), control.ToolTip);
    }
    if (control.Caption == nullptr) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      EXPECT_EQ(button->text(), control.Caption);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(label->text(), control.Caption);
    } else {
      ADD_FAILURE() << "no caption to compare";
    }
  }
  // The number boxes take an entry longer than their largest number, to refuse it whole.
  EXPECT_GT(window.findChild<QLineEdit*>("TextLoopDelay")->maxLength(), 6);
  EXPECT_GT(window.findChild<QLineEdit*>("TextRetryCount")->maxLength(), 4);
  EXPECT_EQ(window.findChild<QLineEdit*>("TextPauseStart")->maxLength(), 5);
  EXPECT_EQ(window.findChild<QLineEdit*>("TextPauseEnd")->maxLength(), 5);
  auto* remove = window.findChild<QComboBox*>("ComboRemoveSecurity");
  ASSERT_EQ(remove->count(), 4);
  EXPECT_EQ(remove->itemText(1), "Remove deny rights");
  EXPECT_EQ(remove->currentIndex(), 0);
  EXPECT_FALSE(remove->isEditable());
  auto* results = window.findChild<QTableView*>("ListResults");
  ASSERT_EQ(results->model()->columnCount(), 5);
  EXPECT_EQ(results->model()->headerData(2, Qt::Horizontal).toString(), "DateTime");
  EXPECT_EQ(results->font().family(), "Segoe UI");
  auto* days = window.findChild<QTreeWidget*>("TVPause");
  ASSERT_EQ(days->topLevelItemCount(), 7);
  EXPECT_EQ(days->topLevelItem(0)->text(0), "Sunday");
  EXPECT_EQ(days->topLevelItem(6)->text(0), "Saturday");
  EXPECT_EQ(window.findChild<QLabel*>("LabelLocked")->isHidden(), true);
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
