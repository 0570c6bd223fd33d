// Every enabled item of the main window's menus, chosen as the user chooses it (by its key where
// it has one): the windows and dialogs it opens, in order, with their captions, each closed
// again. Message boxes go to the scripted ui; the library, search, profile and file dialogs are
// the real window's.

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <chrono>
#include <set>

#include "admin/stockade_summary_window.h"
#include "admin_windows_fixture.h"

namespace stockade {
namespace {

using testing::ElementsAreArray;

// A window as the smoke test saw it: its object name (its class when it has none) and caption.
struct Seen {
  std::string Window;
  std::string Caption;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
  *out << seen.Window << " \"" << seen.Caption << "\"";
}

// Answers every modal window that opens while a command runs: the library dialog chooses the
// library, a window with a step of its own runs it (which may open a window inside it), every
// other window is closed as soon as it was seen.
class ModalWatch {
 public:
  ModalWatch(std::string library, std::map<std::string, std::function<void(QWidget&)>> steps)
      : m_library(std::move(library)), m_steps(std::move(steps)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
  }

  // Runs the command the way the program runs its menu commands: inside the application's event
  // loop. Outside it, Qt runs the pending events while it shows a splash-type window (the About
  // window), before exec() has a loop of its own; a close from the watch at that moment is lost
  // and exec() never returns. A window still open after the limit fails the test, and leaving
  // the application's loop ends every loop inside it, so the test goes on instead of hanging.
  void Run(const std::function<void()>& command) {
    using namespace std::chrono_literals;
    static constexpr auto kLimit = 30s;
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] {
      QWidget* open = QApplication::activeModalWidget();
      ADD_FAILURE() << "the command did not end within " << kLimit.count() << " s: "
                    << (open != nullptr ? NameOf(*open) + " is still open"
                                        : std::string("a closed window's exec() did not return"));
      QApplication::exit(1);
    });
    QTimer::singleShot(0, qApp, [&] {
      deadline.start(kLimit);
      m_timer.start(5);
      command();
      m_timer.stop();
      deadline.stop();
      QApplication::exit(0);
    });
    QApplication::exec();
  }

  std::vector<Seen> Opened;
  // The texts of the frameless windows (which have no caption), by object name.
  std::map<std::string, std::vector<std::string>> Labels;

 private:
  static std::string NameOf(QWidget& w) {
    return w.objectName().isEmpty() ? w.metaObject()->className() : w.objectName().toStdString();
  }

  static void Close(QWidget& w) {
    if (auto* dialog = qobject_cast<QDialog*>(&w)) {
      dialog->reject();
    } else {
      w.close();
    }
  }

  void Tick() {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || !w->isVisible()) return;
    for (const auto& handled : m_handled) {
      // A window whose step is done (or that stays after its answer) is closed.
      if (handled == w) {
        if (!m_busy.contains(w)) Close(*w);
        return;
      }
    }
    m_handled.emplace_back(w);
    const std::string name = NameOf(*w);
    Opened.push_back({name, w->windowTitle().toStdString()});
    if (w->windowFlags().testFlag(Qt::FramelessWindowHint)) {
      for (QLabel* label : w->findChildren<QLabel*>())
        Labels[name].push_back(label->text().toStdString());
    }
    if (auto* input = qobject_cast<QInputDialog*>(w)) {
      input->setTextValue(QString::fromStdString(m_library));
      input->accept();
      return;
    }
    // A window without a step is closed by a later tick, from inside its own event loop: Qt lets
    // a splash-type window (the About window) take events while it is being shown, before that
    // loop runs, and a window closed then leaves its exec() waiting for ever.
    auto step = m_steps.find(name);
    if (step == m_steps.end()) return;
    // The step runs outside this tick, so that a window it opens is answered in turn.
    m_busy.insert(w);
    QTimer::singleShot(0, w, [this, w, run = step->second] {
      run(*w);
      m_busy.erase(w);
    });
  }

  std::string m_library;
  std::map<std::string, std::function<void(QWidget&)>> m_steps;
  QTimer m_timer;
  std::vector<QPointer<QWidget>> m_handled;
  std::set<QWidget*> m_busy;
};

struct SmokeCase {
  const char* Name;
  const char* Item;  // the main window's menu item; pressed by its key when it has one
  std::vector<Seen> Windows;
  std::vector<std::string> Messages;  // the boxes the scripted ui answered, in order
  const char* Library = "LIB1";       // chosen in the library dialog
};

// The main window as the active window, which its keys need.
void Activate(QWidget& window) {
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
}

class WindowSmokeTest : public AdminWindowsTest, public testing::WithParamInterface<SmokeCase> {
 protected:
  void Activate() { stockade::Activate(window); }
  WindowSmokeTest() {
    // LIB1 has security clearances (the clearance item shows) and a document of a matter.
    Lib().Exec(
        "INSERT INTO DOCSADM.DOCSCOLUMN (SYSTEM_ID, TBNAME, FTBNAME, COLNAME, CMSKEY) VALUES "
        "(900, 'PROFILE', 'CLASSIFICATION', 'SEC_CLASS', 'F'), "
        "(901, 'PEOPLE', 'CLASSIFICATION', 'CLEARANCE', 'F'), "
        "(902, 'GROUPS', 'CLASSIFICATION', 'CLEARANCE', 'F')");
    Lib().Client(3001, "00123").Matter(4001, "00123-01", 3001);
    Lib()
        .Profile({.SystemId = 5201, .DocNumber = 201, .Matter = 4001, .Application = 601})
        .Queue(201);
  }

  void Press(const char* item) {
    Activate();
    QAction* action = Item(item);
    ASSERT_NE(action, nullptr) << item;
    ASSERT_TRUE(action->isEnabled() && action->isVisible()) << item;
    if (!action->shortcut().isEmpty()) {
      QTest::keySequence(&window, action->shortcut());
    } else {
      action->trigger();
    }
  }
};

TEST_P(WindowSmokeTest, OpensItsWindowsWithTheirCaptionsAndClosesThem) {
  const SmokeCase& c = GetParam();
  Start();
  h.ui.Dialogs = &window;
  // In the pending-queue window: the profile of its first document.
  ModalWatch watch(c.Library, {{"Stockade_Summary", [](QWidget& w) {
                                  SelectRows(w, {0});
                                  MenuItem(w, "MNDisplayProfile")->trigger();
                                }}});
  watch.Run([&] { Press(c.Item); });
  EXPECT_THAT(watch.Opened, ElementsAreArray(c.Windows));
  EXPECT_THAT(Prompts(), ElementsAreArray(c.Messages));
  // Every window is closed and the main window works on its own library again.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(h.session->CurrentLibraryName(), "LIB1");
  EXPECT_EQ(h.session->Work.Depth(), 0);
}

const Seen kChooseLibrary{"QInputDialog", "Select Library"};

const SmokeCase kSmokeCases[] = {
    SmokeCase{"PendingDocumentsAndAProfile",
              "MNStockadeDisplayRows",
              {kChooseLibrary,
               {"Stockade_Summary", "Stockade Pending Rows in LIB1 (Total: 4)"},
               {"DMProfile", "Profile of document 10 in LIB1"}},
              {}},
    SmokeCase{"PendingDocumentsByMatter",
              "MNStockadeDisplayMatterRows",
              {kChooseLibrary, {"Stockade_Summary", "Matter Rows to Wall in LIB1 (Total: 0)"}},
              {}},
    SmokeCase{"Clearance",
              "MNStockadeClearance",
              {{"Stockade_Clearance", "Stockade Clearance Settings"}},
              {}},
    SmokeCase{"ProxyUsers",
              "MNStockadeProxy",
              {kChooseLibrary, {"Stockade_Proxy", "Review/Set Proxy Users"}},
              {}},
    SmokeCase{"OverrideColumn",
              "MNStockadeOverride",
              {{"StockadeRights", "Stockade Override Settings"}},
              {}},
    SmokeCase{"DmSettings", "MNTarnOptions", {{"TarnOptions", "rUDEZ Local Settings"}}, {}},
    // A frameless window without a caption; the test below reads its texts.
    SmokeCase{"About", "MNStockadeHelp", {{"TarnSplash", ""}}, {}},
    SmokeCase{"DocumentSearch",
              "MNStockadeAddQueryDocs",
              {kChooseLibrary, {"DMSearchForm", "Document Search"}},
              {"Query Canceled"}},
};

INSTANTIATE_TEST_SUITE_P(MainWindowMenus, WindowSmokeTest, testing::ValuesIn(kSmokeCases),
                         [](const testing::TestParamInfo<SmokeCase>& info) {
                           return std::string(info.param.Name);
                         });

// The items that open no window of their own (they run a command, ask through message boxes or
// the library dialog, or start another program). An item that is enabled and in neither list
// has been connected without a row in the table above.
const std::set<std::string> kItemsWithoutWindow = {
    "MNStockadeViewLog",
    "MNStockadePurgeLog",
    "MNFileSaveConfig",
    "MNFileRestoreConfig",
    "MNStockadeExit",
    "MNStockadeAdmin",
    "MNSetupBuildPS_Link",
    "MNStockadeRemoveDupWalls",
    "MNStockadeRemoveDupSecurity",
    "MNStockadeFix",
    "MNStockadeConvertVeldrun",
    "MNStockadeAddAllDocs",
    "MNStockadeAddFileParts",
    "MNStockadeCleanup",
    "MNStockadeSetup",
    "MNStockadeReInstallTriggers",
    "MNStockadeUpgrade",
    "MNStockadeRemove",
};

TEST_F(AdminWindowsTest, EveryEnabledMenuItemHasARowOrOpensNoWindow) {
  Start();
  std::set<std::string> in_table;
  for (const SmokeCase& c : kSmokeCases) in_table.insert(c.Item);
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || !action->isEnabled()) continue;
      if (action->menu() != nullptr) {
        walk(action->menu());
        continue;
      }
      const std::string name = action->objectName().toStdString();
      EXPECT_TRUE(in_table.contains(name) || kItemsWithoutWindow.contains(name)) << name;
    }
  };
  for (QAction* top : window.menuBar()->actions()) walk(top->menu());
}

TEST_F(AdminWindowsTest, AboutShowsTheProductAndBuildEachTimeItIsOpened) {
  Start();
  ModalWatch watch("LIB1", {});
  watch.Run([&] {
    for (int opening = 0; opening < 2; ++opening) {
      Activate(window);
      QTest::keyClick(&window, Qt::Key_F1);
    }
  });
  ASSERT_EQ(watch.Opened.size(), 2u);
  const auto& labels = watch.Labels["TarnSplash"];
  ASSERT_EQ(labels.size(), 8u);  // four labels, twice
  EXPECT_THAT(labels[1], testing::StartsWith(h.session->Process.ProductName));
  EXPECT_THAT(labels[2], testing::StartsWith("Build "));
  EXPECT_EQ(labels[3], "\r\nPress any key to continue");
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(labels[i], labels[i + 4]) << i;
  EXPECT_THAT(h.ui.Messages, testing::IsEmpty());
}

// The log-file button's file dialog, canceled: the log stays where it was.
TEST_F(AdminWindowsTest, LogFileButtonOpensTheFileDialogAndACancelChangesNothing) {
  Start();
  h.ui.Dialogs = &window;
  const std::string before = h.session->Log.LogFileName;
  ModalWatch watch("LIB1", {});
  watch.Run([&] { window.findChild<QAbstractButton*>("ButtonLogDir")->click(); });
  EXPECT_THAT(watch.Opened,
              ElementsAreArray({Seen{"QFileDialog", "Select location for log file:"}}));
  EXPECT_EQ(h.session->Log.LogFileName, before);
}

}  // namespace
}  // namespace stockade
