/*
 * Checks how an Installation is written to a folder and loaded back, which registry values it
 * leaves for the host, how the default folder is chosen, how libraries are looked up and which
 * files are removed. Tests that write files work in a TempFolder of their own and mostly follow
 * one path: build a config, call Save, then read the result through a new object. TrickyConfig
 * supplies values that are hard to keep in a key=value text file. The environment is shared by the
 * whole process, so the test that changes it does so through ScopedEnv.
 */
#include "dmsim/installation/installation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "host/ini_registry_reader.h"
#include "support/dm_fixture.h"

namespace {

namespace fs = std::filesystem;
using dmsim::Installation;
using dmsim::InstallationConfig;
using dmsim::LibraryConfig;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

// Sets or clears an environment variable for one test and puts the old value back after.
class ScopedEnv {
 public:
  // A null value clears the variable, while "" sets it to empty; the tests need both, as these are
  // different states.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    // The old value is copied into a string because the pointer from getenv may become invalid
    // once the variable is changed.
    if (const char* old = std::getenv(name)) m_old = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // An empty optional means the variable did not exist before, so it is removed again instead of
    // being left as an empty string.
    if (m_old) {
      ::setenv(m_name, m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }

 private:
  // Kept as a bare pointer, so the name must outlive the object; string literals do.
  const char* m_name;
  std::optional<std::string> m_old;
};

// Binary mode keeps line ends exactly as given, which matters for the \r\n text used below. An
// existing file is replaced.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The values contain what a line-based key=value format could lose: quotes, backslashes, '=' in
// both a name and a value, blanks at the ends and a line break. The primary library is the second
// in the list, so the stored order cannot be confused with the primary coming first.
InstallationConfig TrickyConfig(const fs::path& home) {
  InstallationConfig config;
  config.UserId = "O'Neil\\x";
  config.PrimaryLibrary = "LIB2";
  config.CurrentLibrary = "Lib1";
  config.ClientVersion = "9.5";
  config.PatchLevel = "0";

  LibraryConfig first;
  first.Name = "Lib1";
  first.EngineCode = dmsim::kEngineOracle;
  first.Owner = "DOCSADM  ";  // trailing blanks are kept
  first.DatabaseName = "LIB1DB";
  first.Login = "docs_login";
  first.ProductVersion = "10.50.6000.34";
  first.CompatibilityLevel = 100;
  // Lies inside the installation folder, so it can be stored relative and made absolute again on
  // loading.
  first.FilePath = (home / "data" / "lib1.sqlite").string();
  first.Parameters = {{"DOCSParms.ProfileLevelSecurity", "True"},
                      {"Odd = name", " a=b \\ c "},
                      {"Multi", "line one\nline two"}};
  // Engine code and owner are left at their defaults; after loading they must read as SQL Server
  // and DOCSADM.
  LibraryConfig second;
  second.Name = "LIB2";
  second.FilePath = "/elsewhere/lib2.sqlite";  // outside the installation: stays absolute
  config.Libraries = {first, second};
  return config;
}

TEST(InstallationConfigFile, RoundTripKeepsEveryValueAndTheLibraryOrder) {
  testsupport::TempFolder home;
  // The saving object is a temporary and is gone by the next statement, so what Load returns must
  // come from the folder.
  Installation(home.Path(), TrickyConfig(home.Path())).Save();

  const std::optional<Installation> loaded = Installation::Load(home.Path());
  ASSERT_TRUE(loaded.has_value());
  const InstallationConfig& config = loaded->Config();
  EXPECT_EQ(config.UserId, "O'Neil\\x");
  EXPECT_EQ(config.PrimaryLibrary, "LIB2");
  EXPECT_EQ(config.CurrentLibrary, "Lib1");
  EXPECT_EQ(config.ClientVersion, "9.5");
  EXPECT_EQ(config.PatchLevel, "0");
  ASSERT_EQ(config.Libraries.size(), 2u);

  const LibraryConfig& first = config.Libraries[0];
  EXPECT_EQ(first.Name, "Lib1");
  EXPECT_EQ(first.EngineCode, dmsim::kEngineOracle);
  EXPECT_EQ(first.Owner, "DOCSADM  ");
  EXPECT_EQ(first.DatabaseName, "LIB1DB");
  EXPECT_EQ(first.Login, "docs_login");
  EXPECT_EQ(first.ProductVersion, "10.50.6000.34");
  EXPECT_EQ(first.CompatibilityLevel, 100);
  EXPECT_EQ(fs::path(first.FilePath), home.Path() / "data" / "lib1.sqlite");
  // ElementsAre checks the order too: "Odd = name" comes before "Multi", which a container sorted
  // by name would turn round.
  EXPECT_THAT(first.Parameters,
              ElementsAre(Pair("DOCSParms.ProfileLevelSecurity", "True"),
                          Pair("Odd = name", " a=b \\ c "), Pair("Multi", "line one\nline two")));

  const LibraryConfig& second = config.Libraries[1];
  EXPECT_EQ(second.Name, "LIB2");
  EXPECT_EQ(second.EngineCode, dmsim::kEngineSqlServer);
  EXPECT_EQ(second.Owner, "DOCSADM");
  EXPECT_EQ(second.FilePath, "/elsewhere/lib2.sqlite");
  EXPECT_TRUE(second.Parameters.empty());
}

// The library path lies under the installation folder, so after the rename it must resolve to the
// new place: before/lib1.sqlite is loaded as after/lib1.sqlite. The database file itself is not
// created, as just the path matters here.
TEST(InstallationConfigFile, LibraryFilesAreStoredRelativeSoTheFolderCanMove) {
  testsupport::TempFolder root;
  const fs::path before = root.Path() / "before";
  const fs::path after = root.Path() / "after";
  InstallationConfig config;
  LibraryConfig lib;
  lib.Name = "LIB1";
  lib.FilePath = (before / "lib1.sqlite").string();
  config.Libraries = {lib};
  // The test does not create the folder, so Save has to; the rename below would throw otherwise.
  Installation(before, config).Save();

  fs::rename(before, after);
  const std::optional<Installation> loaded = Installation::Load(after);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(fs::path(loaded->Config().Libraries.at(0).FilePath), after / "lib1.sqlite");
}

TEST(InstallationConfigFile, MissingConfigIsNoInstallation) {
  testsupport::TempFolder home;
  // An existing but empty folder and a folder that does not exist both give an empty optional.
  // Exceptions are kept for a config that is there but malformed.
  EXPECT_FALSE(Installation::Load(home.Path()).has_value());
  EXPECT_FALSE(Installation::Load(home.Path() / "absent").has_value());
}

// Covers \r\n line ends, empty lines, comments starting with ';' or '#', and blanks around '='.
// Blanks around a plain value are dropped, so "  UserId = JSMITH  " gives "JSMITH". The round-trip
// test expects "DOCSADM  " to keep its blanks, so Save has to write such values in a form that
// survives this trimming.
TEST(InstallationConfigFile, HandWrittenConfigWithCommentsAndBlanksLoads) {
  testsupport::TempFolder home;
  WriteText(home.Path() / "dmsim.ini",
            "; written by hand\r\n"
            "[Installation]\r\n"
            "  UserId = JSMITH  \r\n"
            "\r\n"
            "[Library]\r\n"
            "Name=LIB1\r\n"
            "# engine code of SQL Server\r\n"
            "EngineCode = 3\r\n"
            "File=lib1.sqlite\r\n");
  const std::optional<Installation> loaded = Installation::Load(home.Path());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->Config().UserId, "JSMITH");
  ASSERT_EQ(loaded->Config().Libraries.size(), 1u);
  EXPECT_EQ(loaded->Config().Libraries[0].EngineCode, 3);
  EXPECT_EQ(fs::path(loaded->Config().Libraries[0].FilePath), home.Path() / "lib1.sqlite");
}

// Each text breaks one rule of the format, and the message must name the problem. In bad_number
// the wrong value stands on the third line, hence "dmsim.ini:3".
TEST(InstallationConfigFile, MalformedConfigIsReportedWithItsLine) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"bad_number", "[Library]\nName=L\nEngineCode=three\n", "dmsim.ini:3"},
      {"unknown_key", "[Installation]\nColour=blue\n", "unknown key Colour"},
      {"unknown_section", "[Libraries]\n", "unknown section"},
      {"key_outside_section", "UserId=ADMIN\n", "outside a section"},
      {"no_separator", "[Installation]\nUserId\n", "key=value"},
      {"library_without_name", "[Library]\nOwner=X\n", "without a name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder home;
    WriteText(home.Path() / "dmsim.ini", c.text);
    try {
      Installation::Load(home.Path());
      // Reached when Load did not throw. The failure is recorded and the loop goes on to the other
      // cases.
      ADD_FAILURE() << "loaded a malformed config";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

// Save also writes registry.ini, and the version and patch level must be found under either key.
// It is read here with the host's own reader, so the test covers the format the two sides share.
TEST(InstallationRegistryFile, HostRegistryReaderFindsTheClientVersionUnderBothKeys) {
  testsupport::TempFolder home;
  InstallationConfig config;
  config.ClientVersion = "16.2";
  config.PatchLevel = "3";
  Installation(home.Path(), config).Save();

  for (const char* key : {"Software\\rUDEZ\\DM Client", "Software\\rUDEZ\\DM Extensions API"}) {
    SCOPED_TRACE(key);
    // A new reader for each key, so the second lookup cannot succeed through a key left open by
    // the first.
    host::IniRegistryReader reader(home.Path() / "registry.ini");
    ASSERT_TRUE(reader.OpenHive(4, ""));
    ASSERT_TRUE(reader.OpenKey(key));
    EXPECT_EQ(reader.ReadValue("CurrentVersion").ToText(), "16.2");
    EXPECT_EQ(reader.ReadValue("PatchLevel").ToText(), "3");
  }
}

// DMSIM_HOME comes first and is used as it stands. XDG_DATA_HOME comes next and gets "dmsim"
// appended, so "/data" becomes "/data/dmsim". With neither set, the folder is .local/share/dmsim
// under HOME. An empty DMSIM_HOME counts as not set.
TEST(InstallationHome, EnvironmentDecidesTheDefaultFolder) {
  struct Case {
    const char* name;
    const char* dmsim_home;
    const char* xdg_data_home;
    fs::path expected;
  };
  const Case cases[] = {
      {"dmsim_home_wins", "/srv/dm", "/data", "/srv/dm"},
      {"xdg_data_home", nullptr, "/data", "/data/dmsim"},
      {"empty_dmsim_home_is_unset", "", "/data", "/data/dmsim"},
      {"neither", nullptr, nullptr, "/home/tester/.local/share/dmsim"},
  };
  // HOME is fixed for all cases so that the last one does not depend on who runs the test.
  ScopedEnv home("HOME", "/home/tester");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are set or cleared in every case, since the machine running the test may
    // define them itself.
    ScopedEnv dmsim_home("DMSIM_HOME", c.dmsim_home);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
    EXPECT_EQ(Installation::DefaultHome(), c.expected);
  }
}

TEST(InstallationLibraries, FoundByNameInAnyCase) {
  InstallationConfig config;
  LibraryConfig lib;
  lib.Name = "Lib1";
  config.Libraries = {lib};
  // The lookup works on the config in memory, so the folder need not exist.
  const Installation installation("/nowhere", config);
  ASSERT_NE(installation.FindLibrary("LIB1"), nullptr);
  // The entry found keeps the spelling of the config, not that of the search.
  EXPECT_EQ(installation.FindLibrary("lib1")->Name, "Lib1");
  EXPECT_EQ(installation.FindLibrary("LIB2"), nullptr);
}

TEST(InstallationFiles, RemoveFilesDeletesOnlyTheInstallationsOwnFiles) {
  testsupport::TempFolder home;
  InstallationConfig config;
  LibraryConfig lib;
  lib.Name = "LIB1";
  lib.FilePath = (home.Path() / "lib1.sqlite").string();
  config.Libraries = {lib};
  const Installation installation(home.Path(), config);
  installation.Save();
  // Any content will do, since the test checks just whether the files are still there.
  WriteText(lib.FilePath, "db");
  // SQLite keeps its write-ahead log beside the database under the same name plus "-wal"; it has
  // to go together with the database.
  WriteText(lib.FilePath + "-wal", "wal");
  WriteText(home.Path() / "notes.txt", "mine");

  installation.RemoveFiles();

  EXPECT_FALSE(fs::exists(installation.ConfigPath()));
  EXPECT_FALSE(fs::exists(installation.RegistryPath()));
  EXPECT_FALSE(fs::exists(lib.FilePath));
  EXPECT_FALSE(fs::exists(lib.FilePath + "-wal"));
  // A file the installation did not create must survive, so RemoveFiles cannot simply delete the
  // whole folder.
  EXPECT_TRUE(fs::exists(home.Path() / "notes.txt"));
}

}  // namespace
