/*
 * Builds the whole program for a test, from the simulated libraries up to the window, so a run can
 * be started and stopped through real widgets. The constructor only fills the libraries and stored
 * settings; a test may still change these before it calls Load, which starts the session and wires
 * app, writers, engine and driver together. After that come Tick, a click on Go, and the checks
 * through LastMessage and Queued.
 */
#pragma once

#include <QApplication>
#include <QTreeWidget>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/stockade_app.h"
#include "app/stockade_window.h"
#include "engine/securing_engine.h"
#include "run/queue_driver.h"
#include "session/session_harness.h"
#include "test_application.h"
#include "writers/security_writers.h"

namespace stockade {

// The real window, logic and securing run over a harness's session, with LIB1 set up and five
// documents of a walled matter queued; the session's yields let the window take its events, as
// the window's own yield does.
struct RunWindow {
  RunWindow() {
    h.fx.AddLibrary("LIB1")
        .Group(20, "ADMINS", 255)
        .Group(30, "LITIGATION")
        .Person(1001, "ADMIN", 20)
        .Member(1001, 20)
        .Client(3001, "00123")
        .Matter(4001, "00123-01", 3001)
        .InstallSystemTablesForTests()
        .Wall(4001, "MATTER", {{30, 255}});
    // Document 101 gets system id 5101, and so on up to 105; a test that adds its own document has
    // to stay clear of these.
    for (int doc = 101; doc <= 105; ++doc) {
      h.fx.Library("LIB1")
          .Profile({.SystemId = 5000 + doc, .DocNumber = doc, .Author = 1001, .Matter = 4001})
          .Queue(doc);
    }
    // LIB2 gets no system tables, so a run that finds it ticked passes it over.
    h.fx.AddLibrary("LIB2").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20).Member(1001, 20);
    h.settings.Values["Stockade for rUDEZ|Messages|Check parameters"] = "1";
    h.settings.Values["Stockade for rUDEZ|General|LogFile"] =
        (h.fx.Home() / "Stockade.LOG").string();
  }

  void Load() {
    Session& s = h.Start();
    app = std::make_unique<StockadeApp>(s, window, "");
    window.Attach(s, *app);
    writers = std::make_unique<SecurityWriters>(s);
    engine = std::make_unique<SecuringEngine>(s, *writers);
    driver = std::make_unique<QueueDriver>(s, *engine);
    app->SetRunStarter([this] { driver->Button_Go_Click(); });
    // The hook and the run starter capture this and use app and driver, so both are set once those
    // exist and the struct must stay where it is.
    h.sim->SetLockWait(
        driver->LockWaitHook([this](const std::string& library, bool waiting, bool stop_ends_wait) {
          return app->WaitForLockedLibrary(library, waiting, stop_ends_wait);
        }));
    // Load overwrites OnYield, so a test with its own yield has to set it after Load.
    h.ui.OnYield = [] { QCoreApplication::processEvents(); };
    app->Form_Load();
  }

  // Sets the whole list: a library not named is unticked, and a name that is not in the list is
  // ignored.
  void Tick(std::initializer_list<const char*> names) {
    auto* libraries = window.findChild<QTreeWidget*>("LibBox");
    for (int i = 0; i < libraries->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = libraries->topLevelItem(i);
      bool ticked = false;
      for (const char* name : names) ticked = ticked || item->text(0) == name;
      item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
  }

  std::string LastMessage() const {
    return h.ui.Messages.empty() ? "" : h.ui.Messages.back().Prompt;
  }
  // Counts the rows of LIB1 whatever their status or holder.
  int Queued() {
    return std::stoi(h.fx.Library("LIB1").Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"));
  }

  QApplication& qt_app = App();  // before any widget
  testsupport::SessionHarness h;
  StockadeWindow window;
  // Each of these refers to objects declared above it, so the reverse order of destruction takes
  // the driver down first and the window after the app.
  std::unique_ptr<StockadeApp> app;
  std::unique_ptr<SecurityWriters> writers;
  std::unique_ptr<SecuringEngine> engine;
  std::unique_ptr<QueueDriver> driver;
};

}  // namespace stockade
