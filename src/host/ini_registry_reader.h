#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/host/host_services.h"

namespace host {

// The machine registry, read only, from a text file of this form:
//
//   [HKEY_LOCAL_MACHINE\Software\rUDEZ\DM Client]
//   Version=16.2
//
// A section header is the full path of a key, starting with the hive name; every other line is
// Name=Value ("@" names the key's default value; surrounding double quotes are dropped). Lines
// starting with ';' or '#' are comments. Key and value names match without regard to case, and a
// key exists when it or any key below it has a section. The file is read when the reader is
// created; a file that cannot be read opens no hive.
class IniRegistryReader : public platform::host::RegistryReader {
 public:
  explicit IniRegistryReader(const std::filesystem::path& file);

  // Only the local machine (an empty machine name) can be opened.
  bool OpenHive(std::int32_t hive, const std::string& machine) override;
  // The subkey may be a path of several names separated by '\'.
  bool OpenKey(const std::string& subkey) override;
  // The value as text, or an empty value when there is none or no hive is open.
  platform::Variant ReadValue(const std::string& value_name) override;

 private:
  void Parse(std::istream& in);

  bool m_loaded = false;
  std::set<std::string> m_keys;  // every key path (folded case), ancestors included
  std::map<std::string, std::map<std::string, std::string>> m_values;  // key -> name -> value
  std::string m_current;  // the open key's path; empty while no hive is open
};

// Creates readers over one registry file (the simulated DM installation's registry.ini).
class IniRegistryReaderFactory : public platform::host::RegistryReaderFactory {
 public:
  explicit IniRegistryReaderFactory(std::filesystem::path file) : m_file(std::move(file)) {}
  std::unique_ptr<platform::host::RegistryReader> CreateRegistryReader() override;

 private:
  std::filesystem::path m_file;
};

}  // namespace host
