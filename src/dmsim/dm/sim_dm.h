#pragma once

// The simulated DM client of one process: it hands out the DM client objects through a factory,
// keeps one database connection per library shared by all of them, and records the calls that
// leave no trace in a database, so tests can check them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dmsim/dm/faults.h"
#include "dmsim/installation/installation.h"
#include "dmsim/server/library_db.h"
#include "platform/dm/dm_client.h"
#include "platform/host/host_services.h"
#include "platform/ui/ui_port.h"

namespace dmsim {

class SimCore;

// Calls the simulated DM objects recorded.
struct SimEvents {
  std::vector<std::uintptr_t> LogOnHandles;  // Application.LogOn, in order
  std::vector<std::string> Activations;      // DMLibrary.Activate: library names, in order
  std::int32_t VmBrowserStarts = 0;
  std::int32_t LogOffs = 0;                    // DMLoginSession.LogOff
  std::vector<std::string> SecurityTokensSet;  // PCDSQL.SetDST arguments, in order
  std::vector<std::int32_t> ProfileOpenModes;  // DMProfile.Open: the modes, in order
};

class SimDm {
 public:
  // The ui port answers the DM's dialogs; the clock drives the libraries' GETUTCDATE().
  SimDm(Installation installation, platform::ui::UiPort* ui, platform::host::Clock* clock);
  ~SimDm();
  SimDm(const SimDm&) = delete;
  SimDm& operator=(const SimDm&) = delete;

  // Creates the DM client objects of this process.
  platform::dm::DmObjectFactory& Factory();

  Faults& GetFaults();
  const SimEvents& Events() const;
  const Installation& GetInstallation() const;

  // The database of a library (name in any case), opened on first use and shared by every object
  // of the process; nothing when the installation has no such library.
  LibraryDb* Database(const std::string& library_name);

  // What a statement does while it waits for another writer's lock: told the library's name and
  // true about every 50 ms (false ends the wait), then false once the statement has ended.
  void SetLockWait(std::function<bool(const std::string& library, bool waiting)> wait);

 private:
  std::shared_ptr<SimCore> m_core;
  std::unique_ptr<platform::dm::DmObjectFactory> m_factory;
};

}  // namespace dmsim
