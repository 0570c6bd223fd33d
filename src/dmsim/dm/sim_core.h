#pragma once

// State shared by every simulated DM object of a process. Objects hold it by shared pointer, so an
// object the system keeps past the SimDm still works.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dmsim/dm/faults.h"
#include "dmsim/dm/sim_dm.h"
#include "dmsim/installation/installation.h"
#include "dmsim/server/library_db.h"
#include "dmsim/server/server_link.h"
#include "platform/dm/dm_client.h"
#include "platform/host/host_services.h"
#include "platform/ui/ui_port.h"

namespace dmsim {

class SimCore {
 public:
  SimCore(Installation installation, platform::ui::UiPort* ui, platform::host::Clock* clock);

  const Installation& GetInstallation() const { return m_installation; }
  platform::ui::UiPort* Ui() const { return m_ui; }
  Faults& GetFaults() { return m_faults; }
  SimEvents& Events() { return m_events; }
  // The network between this process and the DM server.
  ServerLink& Link() { return m_link; }

  // The configured library of that name (any case), or nothing.
  const LibraryConfig* FindLibrary(const std::string& name) const;

  // The library's database, opened on first use; nothing for an unknown library.
  LibraryDb* Database(const std::string& name);

  // What a statement of any library does while it waits for another writer's lock (see
  // LibraryDb::SetLockWait), told the library's name.
  using LockWait = std::function<bool(const std::string& library, bool waiting)>;
  void SetLockWait(LockWait wait);

  // The last DM error of a library, kept here so every object of the library sees the same one.
  platform::dm::DmErrorInfo& LibraryError(const std::string& name);

  // A new token for each log-on.
  std::string NewSecurityToken();

 private:
  Installation m_installation;
  platform::ui::UiPort* m_ui;
  LockWait m_lock_wait;
  platform::host::Clock* m_clock;
  Faults m_faults;
  SimEvents m_events;
  ServerLink m_link;
  std::map<std::string, std::unique_ptr<LibraryDb>> m_databases;  // by upper-case name
  std::map<std::string, platform::dm::DmErrorInfo> m_library_errors;
  std::uint64_t m_token_serial = 0;
};

// Small text helpers of the simulated objects.
namespace simtext {

std::string Upper(std::string text);
std::string TrimRight(const std::string& text);
// Equal as SQL Server's default collation compares: any case, trailing blanks ignored.
bool SameName(const std::string& a, const std::string& b);
bool ContainsNoCase(const std::string& haystack, const std::string& needle);
// A text literal with every quote doubled.
std::string Quote(const std::string& text);
// A whole number in text, or nothing.
std::optional<std::int64_t> ParseInteger(const std::string& text);

}  // namespace simtext

}  // namespace dmsim
