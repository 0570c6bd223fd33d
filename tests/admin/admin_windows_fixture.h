#pragma once

// The real main window on a simulated DM with LIB1 (current) and LIB2, both set up, for the tests
// of the administration windows; message boxes, the library dialog and the profile dialog go to
// the harness's scripted ui.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>

#include "admin_fixture.h"
#include "app/stockade_app.h"
#include "app/stockade_window.h"

namespace stockade {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "admin_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: a QApplication torn down among the other statics at exit crashes.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

inline void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
}

// The real main window on a simulated DM with LIB1 (current) and LIB2, both set up; message
// boxes, the library dialog and the profile dialog go to the harness's scripted ui.
class AdminWindowsTest : public testing::Test {
 protected:
  AdminWindowsTest() {
    AddSetUpLibraries(h.fx);
    Lib().App(601, "MS WORD");
    Lib()
        .Profile({.SystemId = 5009, .DocNumber = 9, .Application = 601})
        .Profile({.SystemId = 5010, .DocNumber = 10, .Application = 601, .PdObjType = "1"})
        .Profile({.SystemId = 5002, .DocNumber = 2, .Application = 601, .PdObjType = "4"});
    Lib()
        .QueueRow({.Sid = 9, .LockedBy = "WS1", .RetryCount = 1})
        .QueueRow({.Sid = 10, .RetryCount = 3})
        .QueueRow({.Sid = 2, .LockedBy = "WS2", .RetryCount = 20});
  }

  void Start() {
    h.settings.Values["Stockade for rUDEZ|Messages|Check parameters"] = "1";
    Session& s = h.Start();
    app = std::make_unique<StockadeApp>(s, window, "");
    window.Attach(s, *app);
    app->Form_Load();
    h.ui.Messages.clear();
  }

  testsupport::LibraryFixture& Lib(const std::string& name = "LIB1") { return h.fx.Library(name); }
  QAction* Item(const char* name) { return window.findChild<QAction*>(name); }
  // Chooses a menu item and the library in the DM dialog.
  void Choose(const char* item, const std::string& library = "LIB1") {
    h.ui.LibraryChoices.push_back(library);
    Item(item)->trigger();
  }

  // Runs the steps inside the modal window once it shows, then closes it (if the steps did not).
  template <typename Window>
  void WhileOpen(const char* name, std::function<void(Window&)> steps) {
    QTimer::singleShot(0, &window, [this, name, steps] {
      auto* shown = window.findChild<Window*>(name);
      if (shown == nullptr || !shown->isVisible()) {
        ADD_FAILURE() << name << " is not open";
        return;
      }
      steps(*shown);
      if (shown->isVisible()) shown->close();
    });
  }

  static QTreeView* List(QWidget& window) { return window.findChild<QTreeView*>("ListResults"); }
  static std::vector<std::string> Column(QWidget& window, int column) {
    std::vector<std::string> texts;
    QAbstractItemModel* model = List(window)->model();
    for (int r = 0; r < model->rowCount(); ++r)
      texts.push_back(model->index(r, column).data().toString().toStdString());
    return texts;
  }
  static std::vector<std::string> Headers(QWidget& window) {
    std::vector<std::string> headers;
    QAbstractItemModel* model = List(window)->model();
    for (int c = 0; c < model->columnCount(); ++c)
      headers.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString());
    return headers;
  }
  static void ClickHeader(QWidget& window, int column) {
    QHeaderView* header = List(window)->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 4, header->height() / 2));
  }
  static void RightClick(QWidget& window) {
    QWidget* viewport = List(window)->viewport();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5),
                        viewport->mapToGlobal(QPointF(5, 5)), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
  }
  static QMenu* Menu(QWidget& window) {
    auto* menu = window.findChild<QMenu*>("MNMain");
    return menu != nullptr ? menu : window.findChild<QMenu*>("MNProxyMain");
  }
  static std::vector<std::string> MenuTexts(QWidget& window) {
    std::vector<std::string> texts;
    for (QAction* action : Menu(window)->actions())
      texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return texts;
  }
  static QAction* MenuItem(QWidget& window, const char* name) {
    return Menu(window)->findChild<QAction*>(name);
  }
  static void SelectRows(QWidget& window, std::initializer_list<int> rows) {
    QTreeView* view = List(window);
    view->clearSelection();
    for (int r : rows)
      view->selectionModel()->select(view->model()->index(r, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  std::vector<std::string> Prompts() const {
    std::vector<std::string> prompts;
    for (const auto& message : h.ui.Messages) prompts.push_back(message.Prompt);
    return prompts;
  }

  QApplication& qt_app = App();  // before any widget
  testsupport::SessionHarness h;
  StockadeWindow window;
  std::unique_ptr<StockadeApp> app;
};

}  // namespace stockade
