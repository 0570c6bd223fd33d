// The composition root: the host services, the simulated DM, the session, the main window, the
// start-up logic and the securing run, wired together.

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/stockade_app.h"
#include "app/stockade_window.h"
#include "app/stop_signals.h"
#include "dmsim/dm/sim_dm.h"
#include "dmsim/installation/installation.h"
#include "engine/securing_engine.h"
#include "host/host_event_log.h"
#include "host/host_system.h"
#include "host/ini_registry_reader.h"
#include "host/qt_settings_store.h"
#include "host/system_clock.h"
#include "run/queue_driver.h"
#include "session/session.h"
#include "session/text_util.h"
#include "writers/security_writers.h"

namespace {

enum class DisplayChoice { Screen, OffScreen, Refused };

// A scheduler or a service starts the program without a display. An unattended run ("/G /X") or
// a looping workstation ("/G /L") needs none, so it is given Qt's offscreen platform, as is a
// command line to refuse (its error must reach the log); any other start could only fail inside
// Qt, so it is refused plainly.
DisplayChoice ChooseDisplay(const stockade::CommandLineSwitches& switches) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (!qEnvironmentVariableIsEmpty(name)) return DisplayChoice::Screen;
  }
  if (switches.Unattended() || switches.StartsLoop() || !switches.UnknownSwitches().empty()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard error is the scheduler's account of the run: Qt's notes about what a window
    // cannot do off screen would bury the program's own lines there.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
      }
    });
    return DisplayChoice::OffScreen;
  }
  std::fputs("no display: start with /G /X for an unattended run, or /G /L to loop\n", stderr);
  return DisplayChoice::Refused;
}

constexpr int kProgressIntervalMs = 5000;

// "LIB1: 382 secured, 0 failed, 1,618 remaining in this batch", the counter the window shows, or
// what the run waits for ("LIB1: 0 secured, 0 failed; waiting for LIB1 (locked by another
// writer)").
std::string ProgressLine(stockade::Session& session, const stockade::StockadeApp& app,
                         const stockade::StockadeWindow& window,
                         const stockade::QueueDriver& driver) {
  std::string line = session.CurrentLibraryName() + ": " +
                     stockade::FormatWhole(driver.DocumentsProcessed()) + " secured, " +
                     stockade::FormatWhole(driver.DocumentsFailed()) + " failed";
  const std::string remaining = window.RemainingText();
  if (!remaining.empty()) line += ", " + remaining + " remaining in this batch";
  if (!app.LibraryWaitedFor().empty()) {
    line += "; waiting for " + app.LibraryWaitedFor() + " (locked by another writer)";
  }
  return line;
}

// Writes the progress line to standard error every few seconds while a run is active.
void ReportProgress(QTimer& progress, const stockade::StockadeApp& app, stockade::Session& session,
                    const stockade::StockadeWindow& window, const stockade::QueueDriver& driver) {
  QObject::connect(&progress, &QTimer::timeout, [&] {
    if (!app.RunActive()) return;
    std::fprintf(stderr, "%s\n", ProgressLine(session, app, window, driver).c_str());
    std::fflush(stderr);
  });
  progress.start(kProgressIntervalMs);
}

// The host's services for Linux.
struct HostServices {
  host::QtSettingsStore settings;
  host::HostEventLog events;
  host::SystemClock clock;
  host::HostSystem system;
};

// What the session is given: the simulated DM, the host's services and the window as its ui port.
// Its end stops the process at once, with the exit status the start-up or the run settled on.
stockade::SessionServices ProgramServices(HostServices& host,
                                          host::IniRegistryReaderFactory& registry,
                                          dmsim::SimDm& dm, stockade::StockadeWindow& window,
                                          const std::unique_ptr<stockade::StockadeApp>& app) {
  stockade::SessionServices services;
  services.Dm = &dm.Factory();
  services.Host = {&host.settings, &registry, &host.events, &host.clock, &host.system};
  services.Ui = &window;
  services.Terminate = [&app] {
    // The process ends here, at once, with the status of the unattended run or the start-up.
    std::fflush(nullptr);
    std::_Exit(app ? app->ExitCode() : stockade::kExitNotRun);
  };
  return services;
}

// Go runs the securing run; an unattended run's end closes the program with its outcome. A
// statement's wait for another writer's lock is shown by the window, which ends it on a stop
// when the run says a stop may.
void WireRun(stockade::StockadeApp& app, stockade::QueueDriver& driver, dmsim::SimDm& dm) {
  // Both outlive the run: the lambdas hold their addresses, not the parameters.
  driver.CloseMainWindow = [a = &app, d = &driver] { a->EndAfterUnattendedRun(d->Outcome()); };
  app.SetRunStarter([a = &app, d = &driver] {
    d->Button_Go_Click();
    a->RunReturned(d->Outcome());
  });
  dm.SetLockWait(driver.LockWaitHook(
      [a = &app](const std::string& library, bool waiting, bool stop_ends_wait) {
        return a->WaitForLockedLibrary(library, waiting, stop_ends_wait);
      }));
}

}  // namespace

int main(int argc, char* argv[]) {
  // First of all: a stop signal at any moment of the start gives its exit status.
  stockade::StopSignals::Catch();
  const stockade::CommandLineSwitches switches(std::vector<std::string>(argv + 1, argv + argc));
  if (switches.HelpRequested()) {
    std::fputs(stockade::CommandLineSwitches::UsageText().c_str(), stdout);
    return stockade::kExitOk;
  }
  const DisplayChoice display = ChooseDisplay(switches);
  if (display == DisplayChoice::Refused) return stockade::kExitNotRun;
  QApplication qt_app(argc, argv);

  HostServices host;
  const std::filesystem::path home = dmsim::Installation::DefaultHome();
  // Without an installation the DM session cannot start, and the start-up says so.
  dmsim::Installation installation =
      dmsim::Installation::Load(home).value_or(dmsim::Installation(home, {}));
  host::IniRegistryReaderFactory registry(installation.RegistryPath());

  stockade::StockadeWindow window;
  dmsim::SimDm dm(installation, &window, &host.clock);

  std::unique_ptr<stockade::StockadeApp> app;
  stockade::Session session(ProgramServices(host, registry, dm, window, app));

  app = std::make_unique<stockade::StockadeApp>(session, window, switches);
  if (display == DisplayChoice::OffScreen) app->SetNoDisplay();
  const bool terminal = isatty(STDERR_FILENO) != 0;
  if (terminal) app->SetTerminalReport();
  window.Attach(session, *app);

  stockade::SecurityWriters writers(session);
  stockade::SecuringEngine engine(session, writers);
  stockade::QueueDriver driver(session, engine);
  WireRun(*app, driver, dm);
  // An unattended run or a looping workstation without a display, started from a terminal, says
  // now and then how far it has got.
  QTimer progress;
  if (terminal && (switches.Unattended() || display == DisplayChoice::OffScreen)) {
    ReportProgress(progress, *app, session, window, driver);
  }

  stockade::StopSignals stop_signals(
      [&](int status, const std::string& name) { app->StopOnSignal(status, name); });

  QTimer::singleShot(0, &window, [&] { app->Form_Load(); });
  return qt_app.exec();
}
