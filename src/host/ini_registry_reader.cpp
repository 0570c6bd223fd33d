/*
 * Loads a text file into two folded lookup tables and then serves registry reads from memory.
 * Parse fills m_keys with every key path and m_values with the values per section; OpenHive must
 * succeed before OpenKey or ReadValue can, and OpenKey moves m_current downwards from where it
 * stands. Lookups work because stored and requested names pass through the same Fold.
 */
#include "host/ini_registry_reader.h"

#include <QString>
#include <fstream>
#include <vector>

namespace host {

namespace {

// OpenHive indexes this list by hive number, so the order matters. The names must stay upper case
// to equal folded text.
constexpr const char* kHiveNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG",
                                      "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// Registry names compare like the Windows registry: upper-cased, whole Unicode.
std::string Fold(const std::string& name) {
  return QString::fromStdString(name).toUpper().toStdString();
}

std::string TrimBlanks(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

std::string Unquote(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// The non-empty names of a '\'-separated path, case folded.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  // The extra backslash flushes the last name.
  for (char c : path + '\\') {
    if (c == '\\') {
      part = TrimBlanks(part);
      if (!part.empty()) parts.push_back(Fold(part));
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

bool IsHiveName(const std::string& folded) {
  for (const char* hive : kHiveNames) {
    if (folded == hive) return true;
  }
  return false;
}

}  // namespace

IniRegistryReader::IniRegistryReader(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  Parse(in);
  m_loaded = true;
}

void IniRegistryReader::Parse(std::istream& in) {
  std::string line;
  std::string section;  // folded path of the current section; empty outside a valid one
  bool first_line = true;
  while (std::getline(in, line)) {
    // The UTF-8 byte order mark must go before the '[' test, or a header on the first line would
    // be missed.
    if (first_line && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first_line = false;
    line = TrimBlanks(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      // Cleared before the header is checked, so values under a malformed header are skipped
      // instead of landing in the previous section.
      section.clear();
      if (line.back() != ']') continue;
      const std::vector<std::string> parts = SplitPath(line.substr(1, line.size() - 2));
      if (parts.empty() || !IsHiveName(parts[0])) continue;
      for (const std::string& part : parts) {
        // Each prefix is recorded: [HKEY_USERS\A\B] adds "HKEY_USERS", "HKEY_USERS\A" and
        // "HKEY_USERS\A\B".
        section += section.empty() ? part : "\\" + part;
        m_keys.insert(section);
      }
      // Creates the entry if absent and keeps an existing one, so repeated sections merge and the
      // later value of a name wins.
      m_values[section];
      continue;
    }
    const auto equals = line.find('=');
    if (section.empty() || equals == std::string::npos) continue;
    std::string name = Unquote(TrimBlanks(line.substr(0, equals)));
    // The default value is stored under the empty name, which is what ReadValue("") looks up.
    if (name == "@") name.clear();
    m_values[section][Fold(name)] = Unquote(TrimBlanks(line.substr(equals + 1)));
  }
}

bool IniRegistryReader::OpenHive(std::int32_t hive, const std::string& machine) {
  // Hives are numbered from 1, so 1 selects HKEY_CLASSES_ROOT. A refused call leaves the current
  // key unchanged.
  if (!m_loaded || hive < 1 || hive > 5 || !machine.empty()) return false;
  m_current = kHiveNames[hive - 1];
  return true;
}

bool IniRegistryReader::OpenKey(const std::string& subkey) {
  if (m_current.empty()) return false;
  std::string target = m_current;
  for (const std::string& part : SplitPath(subkey)) target += "\\" + part;
  // An empty subkey stays on the current key, even for a hive with no section. On failure
  // m_current is untouched.
  if (target != m_current && m_keys.count(target) == 0) return false;
  m_current = target;
  return true;
}

platform::Variant IniRegistryReader::ReadValue(const std::string& value_name) {
  if (m_current.empty()) return {};
  const auto key = m_values.find(m_current);
  if (key == m_values.end()) return {};
  const auto value = key->second.find(Fold(TrimBlanks(value_name)));
  if (value == key->second.end()) return {};
  return platform::Variant(value->second);
}

std::unique_ptr<platform::host::RegistryReader> IniRegistryReaderFactory::CreateRegistryReader() {
  return std::make_unique<IniRegistryReader>(m_file);
}

}  // namespace host
