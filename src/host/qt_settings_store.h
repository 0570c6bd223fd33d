#pragma once

#include <filesystem>
#include <string>

#include "platform/host/host_services.h"

namespace host {

// The per-user settings store as one INI file per application name, kept in `folder` or, by
// default, in $XDG_CONFIG_HOME/stockade (~/.config/stockade), read afresh at every call so that
// the program and the administration program see each other's writes.
//
// Section and key names are matched without regard to case, as the Windows store does; any
// text is allowed in them, slashes and backslashes included. Every value is text.
class QtSettingsStore : public platform::host::SettingsStore {
 public:
  explicit QtSettingsStore(std::filesystem::path folder = {});

  std::string GetSetting(const std::string& app_name, const std::string& section,
                         const std::string& key, const std::string& default_value) override;
  // Raises PlatformError when a name is empty or the file cannot be written.
  void SaveSetting(const std::string& app_name, const std::string& section, const std::string& key,
                   const std::string& value) override;

  // The file that holds the settings of that application.
  std::filesystem::path FilePath(const std::string& app_name) const;

 private:
  std::filesystem::path m_folder;
};

}  // namespace host
