#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_services.h"

namespace host {

// Computer name, workstation lock, starting programs and files on document servers.
//
// Document-server paths in Windows form are mapped under a root folder: \\server\share\dir\file
// to <root>/server/share/dir/file, C:\dir\file to <root>/C/dir/file and \dir\file to
// <root>/dir/file. Paths in Linux form are taken as they are. Each element is then looked up
// without regard to case, as Windows would, when no entry of exactly that name exists.
class HostSystem : public platform::host::System {
 public:
  // The root is $STOCKADE_DOCSERVER_ROOT, else "/".
  HostSystem();
  explicit HostSystem(std::filesystem::path docserver_root);

  // $COMPUTERNAME when set and not empty (so two workstations can share a machine), else the
  // host name.
  std::optional<std::string> GetComputerName() override;
  // Runs `loginctl lock-session`; false when loginctl is missing or reports a failure.
  bool LockWorkStation() override;
  bool StartProgram(const std::string& program, const std::vector<std::string>& args) override;
  // Opens the file in $VISUAL (a command, possibly with arguments), else with xdg-open.
  bool ViewTextFile(const std::string& path) override;
  std::string TextViewerName() override;
  std::string ProgramFolder() override;
  // $XDG_STATE_HOME/stockade, or ~/.local/state/stockade when the variable is unset or relative.
  std::string StateFolder() override;
  static std::filesystem::path DefaultStateFolder();
  // True for an existing regular file (not a folder).
  bool FileExists(const std::string& path) override;
  std::int64_t FileLength(const std::string& path) override;

  // The local file a path names, with the case of existing elements as found on disk.
  std::filesystem::path MapPath(const std::string& path) const;

 private:
  std::filesystem::path m_root;
};

}  // namespace host
