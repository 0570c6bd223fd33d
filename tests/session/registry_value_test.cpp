#include "session/registry_value.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "session/text_util.h"

namespace stockade {
namespace {

// A registry held as full key paths ("4\SOFTWARE\RUDEZ\DM CLIENT") mapping value names to texts;
// names are compared without regard to case, as the registry does.
class TreeRegistry : public platform::host::RegistryReaderFactory {
 public:
  void Set(const std::string& key_path, const std::string& name, const std::string& value) {
    m_values[ToUpper(key_path)][ToUpper(name)] = value;
  }

  std::unique_ptr<platform::host::RegistryReader> CreateRegistryReader() override {
    return std::make_unique<Reader>(*this);
  }

 private:
  class Reader : public platform::host::RegistryReader {
   public:
    explicit Reader(TreeRegistry& tree) : m_tree(tree) {}
    bool OpenHive(std::int32_t hive, const std::string&) override {
      m_key = std::to_string(hive);
      return true;
    }
    bool OpenKey(const std::string& subkey) override {
      const std::string path = m_key + "\\" + ToUpper(subkey);
      if (m_tree.m_values.count(path) == 0) return false;
      m_key = path;
      return true;
    }
    platform::Variant ReadValue(const std::string& name) override {
      auto key = m_tree.m_values.find(m_key);
      if (key == m_tree.m_values.end()) return {};
      auto value = key->second.find(ToUpper(name));
      if (value == key->second.end()) return {};
      return platform::Variant(value->second);
    }

   private:
    TreeRegistry& m_tree;
    std::string m_key;
  };

  std::map<std::string, std::map<std::string, std::string>> m_values;
};

TEST(ReadRegistryValue, WalksKeysAndReadsTheLastElement) {
  TreeRegistry registry;
  registry.Set("4\\SOFTWARE", "", "");
  registry.Set("4\\SOFTWARE\\RUDEZ", "", "");
  registry.Set("4\\SOFTWARE\\RUDEZ\\DM CLIENT", "CurrentVersion", "16.2");
  registry.Set("4\\SOFTWARE\\RUDEZ\\DM CLIENT", "PatchLevel", "3");
  registry.Set("4\\SOFTWARE\\RUDEZ\\DM CLIENT\\PATCHLEVEL", "PatchLevel", "inside subkey");
  registry.Set("4\\SOFTWARE\\RUDEZ", "CurrentVersion", "wrong key");
  registry.Set("3\\K", "K", "value K of key K");
  registry.Set("3\\K\\K", "K", "value K of key K\\K");

  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\rUDEZ\\DM Client\\CurrentVersion", "16.2"},
      {"hkey_local_machine\\Software\\rUDEZ\\DM Client\\CurrentVersion", "16.2"},
      // An element naming both a subkey and a value is read inside the subkey.
      {"HKEY_LOCAL_MACHINE\\Software\\rUDEZ\\DM Client\\PatchLevel", "inside subkey"},
      {"HKEY_CURRENT_USER\\K\\K", "value K of key K"},
      // A missing key on the way makes the value missing, rather than reading a key above it.
      {"HKEY_LOCAL_MACHINE\\Software\\rUDEZ\\DM Extensions API\\CurrentVersion", ""},
      {"HKEY_LOCAL_MACHINE\\Software\\rUDEZ\\DM Client\\Missing", ""},
      {"HKEY_LOCAL_MACHINE", ""},
      {"HKEY_NOWHERE\\Software", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadRegistryValue(&registry, c.path).ToText(), c.expected) << c.path;
  }
  EXPECT_TRUE(ReadRegistryValue(nullptr, "HKEY_LOCAL_MACHINE\\Software").IsEmpty());
}

}  // namespace
}  // namespace stockade
