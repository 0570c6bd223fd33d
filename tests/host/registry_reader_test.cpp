/*
 * Checks a registry reader that answers from an INI text file instead of a live registry. The
 * fixture writes one sample file to a temporary folder, and tests take a reader from a factory,
 * open a hive, step down with OpenKey and then ask for values. The reader remembers its position
 * between calls, so hive, key and value have to be asked for in that order.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <vector>

#include "host/ini_registry_reader.h"

namespace host {
namespace {

using platform::Variant;

// Hive numbers as OpenHive takes them; 4 leads to the HKEY_LOCAL_MACHINE sections and 3 to the
// HKEY_CURRENT_USER ones.
constexpr int kClassesRoot = 1;
constexpr int kCurrentUser = 3;
constexpr int kLocalMachine = 4;

class RegistryReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Binary mode keeps the mix of \r\n and \n as written. The text also holds a byte order mark,
    // padded and quoted entries, a section whose hive does not exist and one section given twice,
    // whose entries must merge.
    m_file = m_dir.filePath("registry.ini").toStdString();
    std::ofstream(m_file, std::ios::binary)
        << "\xEF\xBB\xBF; written by the installer\r\n"
           "[HKEY_LOCAL_MACHINE\\Software\\rUDEZ\\DM Client]\r\n"
           "Version=16.2\r\n"
           "  \"PatchLevel\" = \"3\"  \r\n"
           "@=default text\r\n"
           "Empty=\r\n"
           "Path=C:\\Program Files\\DM=Client\r\n"
           "\r\n"
           "# another comment\n"
           "[hkey_current_user\\SOFTWARE\\Other]\n"
           "Name=user value\n"
           "[HKEY_NOWHERE\\Software\\Ghost]\n"
           "Name=ignored\n"
           "[HKEY_LOCAL_MACHINE\\Software\\rUDEZ\\DM Client]\n"
           "Extra=merged\n";
  }

  // The factory is gone once this returns, so a reader has to work without it.
  std::unique_ptr<platform::host::RegistryReader> Reader() {
    return IniRegistryReaderFactory(m_file).CreateRegistryReader();
  }

  QTemporaryDir m_dir;
  std::filesystem::path m_file;
};

TEST_F(RegistryReaderTest, ReadsValuesAlongAKeyPathWithoutRegardToCase) {
  const struct {
    int hive;
    std::vector<const char*> keys;
    const char* name;
    // An empty Variant means there is no such value, while a blank entry such as Empty= must give
    // an empty string.
    Variant expected;
  } cases[] = {
      {kLocalMachine, {"Software", "rUDEZ", "DM Client"}, "Version", "16.2"},
      {kLocalMachine, {"SOFTWARE", "rudez", "dm client"}, "version", "16.2"},
      {kLocalMachine, {"Software\\rUDEZ\\DM Client"}, "VERSION", "16.2"},
      {kLocalMachine, {"\\Software\\\\rUDEZ\\", "DM Client"}, "Version", "16.2"},
      {kLocalMachine, {"Software", "rUDEZ", "DM Client"}, "patchlevel", "3"},
      {kLocalMachine, {"Software", "rUDEZ", "DM Client"}, "", "default text"},
      {kLocalMachine, {"Software", "rUDEZ", "DM Client"}, "Empty", std::string()},
      {kLocalMachine, {"Software", "rUDEZ", "DM Client"}, "Path", "C:\\Program Files\\DM=Client"},
      {kLocalMachine, {"Software", "rUDEZ", "DM Client"}, "Extra", "merged"},
      {kLocalMachine, {"Software", "rUDEZ", "DM Client"}, "Missing", Variant()},
      {kLocalMachine, {"Software", "rUDEZ"}, "Version", Variant()},
      {kLocalMachine, {}, "Version", Variant()},
      {kCurrentUser, {"Software", "Other"}, "NAME", "user value"},
      {kLocalMachine, {"Software", "Other"}, "Name", Variant()},
      {kClassesRoot, {"Software", "Ghost"}, "Name", Variant()},
  };
  for (const auto& c : cases) {
    auto reader = Reader();
    ASSERT_TRUE(reader->OpenHive(c.hive, ""));
    // Results are ignored on purpose: in the rows for absent keys OpenKey fails, and ReadValue
    // must still find nothing.
    for (const char* key : c.keys) reader->OpenKey(key);
    EXPECT_EQ(reader->ReadValue(c.name), c.expected) << c.hive << " " << c.name;
  }
}

TEST_F(RegistryReaderTest, OpensOnlyKeysThatExist) {
  auto reader = Reader();
  ASSERT_TRUE(reader->OpenHive(kLocalMachine, ""));
  EXPECT_FALSE(reader->OpenKey("Soft"));     // a prefix of a key is no key
  EXPECT_TRUE(reader->OpenKey("software"));  // no section of its own, but one below it
  EXPECT_FALSE(reader->OpenKey("Missing"));
  EXPECT_TRUE(reader->OpenKey("rUDEZ"));  // the failure above left the reader on Software
  EXPECT_FALSE(reader->OpenKey("DM"));
  // A path that fails at its second part must not leave the reader halfway: the next line opens DM
  // Client from rUDEZ again.
  EXPECT_FALSE(reader->OpenKey("DM Client\\Deeper"));
  EXPECT_TRUE(reader->OpenKey("DM Client"));
  EXPECT_EQ(reader->ReadValue("Version"), Variant("16.2"));
  EXPECT_FALSE(reader->OpenKey("Version"));  // a value is not a key
  EXPECT_EQ(reader->ReadValue("Version"), Variant("16.2"));
}

TEST_F(RegistryReaderTest, OpensOnlyTheFiveHivesOfThisMachine) {
  for (int hive : {0, 6, -1}) EXPECT_FALSE(Reader()->OpenHive(hive, "")) << hive;
  // A machine name other than the empty one is refused even with a valid hive number.
  EXPECT_FALSE(Reader()->OpenHive(kLocalMachine, "OTHERPC"));
  for (int hive = 1; hive <= 5; ++hive) EXPECT_TRUE(Reader()->OpenHive(hive, "")) << hive;

  auto unopened = Reader();
  // Without an open hive the calls fail quietly instead of throwing.
  EXPECT_FALSE(unopened->OpenKey("Software"));
  EXPECT_EQ(unopened->ReadValue("Version"), Variant());
}

TEST_F(RegistryReaderTest, MissingFileOpensNothing) {
  auto reader =
      IniRegistryReaderFactory(m_dir.filePath("none.ini").toStdString()).CreateRegistryReader();
  EXPECT_FALSE(reader->OpenHive(kLocalMachine, ""));
  EXPECT_FALSE(reader->OpenKey("Software"));
  EXPECT_EQ(reader->ReadValue("Version"), Variant());
}

TEST_F(RegistryReaderTest, EachReaderSeesTheFileAsItIsWhenCreated) {
  // The factory is made before the section is appended, so the test fails if the file is read in
  // the factory's constructor.
  IniRegistryReaderFactory factory(m_file);
  std::ofstream(m_file, std::ios::app) << "[HKEY_LOCAL_MACHINE\\Software\\Added]\nName=new\n";
  auto reader = factory.CreateRegistryReader();
  ASSERT_TRUE(reader->OpenHive(kLocalMachine, ""));
  ASSERT_TRUE(reader->OpenKey("Software\\Added"));
  EXPECT_EQ(reader->ReadValue("Name"), Variant("new"));
}

}  // namespace
}  // namespace host
