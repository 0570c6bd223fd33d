#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/dm/dm_client.h"
#include "platform/host/host_services.h"
#include "platform/ui/ui_port.h"
#include "session/dm_session.h"
#include "session/existence_queries.h"
#include "session/library_facts_cache.h"
#include "session/library_list_model.h"
#include "session/library_switch.h"
#include "session/main_window_state.h"
#include "session/results_list_model.h"
#include "session/run_options.h"
#include "session/session_log.h"
#include "session/session_state.h"
#include "session/session_ui.h"
#include "session/sql_gateway.h"
#include "session/work_counter.h"

namespace stockade {

// What the session needs from outside: the DM client, the host services and the window.
struct SessionServices {
  platform::dm::DmObjectFactory* Dm = nullptr;
  platform::host::HostServices Host;
  platform::ui::UiPort* Ui = nullptr;
  // Ends the process and does not return. Tests pass one that throws.
  std::function<void()> Terminate;
  // Saves the options when the program ends and when a run starts; set by the main window once
  // the options were restored, so that a failed start-up leaves the stored options alone. Gives
  // what the user is to be told when the library refused them, else an empty text.
  std::function<std::string()> SaveSettings;
};

// The process-wide state of the DM session and the current library, the window models, and the
// services every part of the system calls. Created once by the composition root (or a test) and
// passed by reference; one thread only.
class Session {
  // First, so that the members below can use it while they are built.
  SessionServices m_services;

 public:
  explicit Session(SessionServices services);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  platform::ui::UiPort& Ui() { return *m_services.Ui; }
  platform::host::Clock& Clock() { return *m_services.Host.Time; }
  platform::host::HostServices& Host() { return m_services.Host; }
  platform::dm::DmObjectFactory& DmFactory() { return *m_services.Dm; }
  SessionServices& Services() { return m_services; }

  // State.
  ProcessState Process;
  DmObjects Dm;
  CurrentLibraryState Library;
  LibraryFactsCache Facts;
  // The run and the menu commands in progress; see WorkScope.
  WorkCounter Work;

  // The main window's models.
  RunOptions Options;
  MainWindowState Window;
  LibraryListModel LibBox;
  ResultsListModel ListResults;

  // Services.
  SessionLog Log;
  SessionUi Messages;
  SqlGateway Sql;
  DmSession Fusion;
  LibrarySwitch Switch;
  ExistenceQueries Queries;

  // The procedures most callers use, forwarded.
  void WriteLog(const std::string& text) { Log.WriteLog(text); }
  void LogError(std::int32_t number, const std::string& source, const std::string& description) {
    Log.LogError(number, source, description);
  }
  void LogError(const platform::PlatformError& error) { Log.LogError(error); }
  void ShowStatus(const std::string& text) { Messages.ShowStatus(text); }
  int ShowMessage(const std::string& prompt, int buttons) {
    return Messages.ShowMessage(prompt, buttons, Process.AppTitle);
  }
  void MonitorHeartbeat() { Messages.MonitorHeartbeat(); }
  bool ConnectLibrary(const std::string& library_name) {
    return Switch.ConnectLibrary(library_name);
  }
  bool TableExists(const std::string& table_name) { return Queries.TableExists(table_name); }
  // The passthrough object; null when it is not set.
  platform::dm::PcdSql* pSQL() { return Dm.pSQL.get(); }
  // The current library's name as the DM gives it; empty when no library is current.
  std::string CurrentLibraryName();
  // For a menu command that rewrites what a securing run is using (tables, walls, SECURITY, the
  // queue's locks): while a run is busy it tells the user so and returns true, and the command
  // does not start; otherwise false.
  bool RefusedWhileRunBusy();
};

}  // namespace stockade
