// The composition root: the host services, the simulated DM, the session, the main window, the
// start-up logic and the securing run, wired together.

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/stockade_app.h"
#include "app/stockade_window.h"
#include "dmsim/installation.h"
#include "dmsim/sim_dm.h"
#include "engine/securing_engine.h"
#include "host/host_event_log.h"
#include "host/host_system.h"
#include "host/ini_registry_reader.h"
#include "host/qt_settings_store.h"
#include "host/system_clock.h"
#include "run/queue_driver.h"
#include "session/session.h"
#include "writers/security_writers.h"

int main(int argc, char* argv[]) {
  QApplication qt_app(argc, argv);

  host::QtSettingsStore settings;
  host::HostEventLog events;
  host::SystemClock clock;
  host::HostSystem system;
  const std::filesystem::path home = dmsim::Installation::DefaultHome();
  // Without an installation the DM session cannot start, and the start-up says so.
  dmsim::Installation installation =
      dmsim::Installation::Load(home).value_or(dmsim::Installation(home, {}));
  host::IniRegistryReaderFactory registry(installation.RegistryPath());

  stockade::StockadeWindow window;
  dmsim::SimDm dm(installation, &window, &clock);

  std::unique_ptr<stockade::StockadeApp> app;
  stockade::SessionServices services;
  services.Dm = &dm.Factory();
  services.Host = {&settings, &registry, &events, &clock, &system};
  services.Ui = &window;
  services.Terminate = [&app] {
    // The process ends here, at once, with the status of the unattended run or the start-up.
    std::fflush(nullptr);
    std::_Exit(app ? app->ExitCode() : stockade::kExitNotRun);
  };
  stockade::Session session(std::move(services));

  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  app = std::make_unique<stockade::StockadeApp>(session, window, arguments.join(' ').toStdString());
  window.Attach(session, *app);

  stockade::SecurityWriters writers(session);
  stockade::SecuringEngine engine(session, writers);
  stockade::QueueDriver driver(session, writers, engine);
  driver.CloseMainWindow = [&] {
    app->EndAfterUnattendedRun(driver.RunStarted(), driver.DocumentsFailed());
  };
  app->SetRunStarter([&] { driver.Button_Go_Click(); });

  QTimer::singleShot(0, &window, [&] { app->Form_Load(); });
  return qt_app.exec();
}
