#pragma once

// A simulated DM installation: a folder with a config, the registry file the host registry
// reader uses, and one SQLite file per library.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dmsim/server/library_db.h"

namespace dmsim {

struct InstallationConfig {
  std::string UserId = "ADMIN";          // the DM user who logs on
  std::string PrimaryLibrary;            // name of the user's primary library
  std::string CurrentLibrary;            // the DM client's current library at log-on
  std::vector<LibraryConfig> Libraries;  // in the collection's fixed order
  std::string ClientVersion = "16.2";    // DM client version in the registry
  std::string PatchLevel = "3";
};

class Installation {
 public:
  // $DMSIM_HOME, else $XDG_DATA_HOME/dmsim, else ~/.local/share/dmsim.
  static std::filesystem::path DefaultHome();

  // Reads the config of the installation in that folder; nothing when it has none.
  static std::optional<Installation> Load(const std::filesystem::path& home);

  Installation(std::filesystem::path home, InstallationConfig config);

  // Writes the config and the registry file; library files are created by LibraryDb.
  void Save() const;

  // Deletes the config, the registry file and every library file (with SQLite's side files).
  // Nothing else in the folder is touched.
  void RemoveFiles() const;

  const std::filesystem::path& Home() const { return m_home; }
  const InstallationConfig& Config() const { return m_config; }
  InstallationConfig& MutableConfig() { return m_config; }

  // A library's config by name (any case), or nothing.
  const LibraryConfig* FindLibrary(const std::string& name) const;

  std::filesystem::path ConfigPath() const { return m_home / "dmsim.ini"; }
  std::filesystem::path RegistryPath() const { return m_home / "registry.ini"; }

 private:
  std::filesystem::path m_home;
  InstallationConfig m_config;
};

}  // namespace dmsim
