/*
 * Checks a store that keeps program settings in INI files, addressed by application, section and
 * key. The fixture points XDG_CONFIG_HOME at a temporary folder, so a test starts without settings
 * and does not touch the user's own. Tests save and read through the store, and look at the files
 * themselves where layout or spelling matters.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <fstream>

#include "host/qt_settings_store.h"
#include "platform/error.h"
#include "scoped_env.h"

namespace host {
namespace {

constexpr const char* kApp = "Stockade for rUDEZ";

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Must be declared before m_config, which takes its path; on the way out the variable is
  // restored before the folder is removed.
  QTemporaryDir m_dir;
  hosttest::ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.path().toUtf8()};
};

TEST_F(SettingsStoreTest, ValuesRoundTripThroughTheFileWithAwkwardNames) {
  // Names and values that mean something to QSettings or to the INI format: a slash separates
  // groups, a percent sign starts an escape, a comma makes a list, a leading @ marks a typed value
  // and General is the section for keys without a group.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Libraries", "Library LIB1", "-1"},
      {"Window", "Screen.Left", "1200"},
      {"Options", "a/b", "slash"},
      {"Options", "a\\b", "backslash"},
      {"Options", "a%2Fb", "escaped slash look-alike"},
      {"Options", "50%", "percent"},
      {"Options", "x=y;z,w", "equals, semicolon and comma"},
      {"Options", "LogFile", "/var/log/stock ade/run.log"},
      {"Options", "Empty", ""},
      {"Options", "List", "a, b,c"},
      {"Options", "At", "@Variant(bogus)"},
      {"Options", "Lines", "first\nsecond\r\nthird"},
      {"Options", "Padded", "  both ends  "},
      {"Options", "Quoted", "\"quoted\" and 'single'"},
      {"Options", "Title", "Stockade\xE2\x84\xA2 for rUDEZ"},
      {"General", "Key", "section called General"},
      {"Sec/tion", "Key", "slash in section"},
      {"Sec\\tion", "Key", "backslash in section"},
      {"Section With Blanks", "K\xC3\xBCnstler", "non-ASCII key"},
  };
  {
    // The writer is destroyed before the reader is made, so values cannot come from the writer
    // object. Saving the whole table first also exposes names that overwrite one another, such as
    // a/b and a%2Fb if only the slash were escaped.
    QtSettingsStore writer;
    for (const auto& c : cases) writer.SaveSetting(kApp, c.section, c.key, c.value);
  }
  QtSettingsStore reader;
  for (const auto& c : cases) {
    EXPECT_EQ(reader.GetSetting(kApp, c.section, c.key, "default"), c.value)
        << c.section << " / " << c.key;
  }
  // Joined with a slash, Sec and tion/Key read the same as Sec/tion and Key, which was saved
  // above; the two must stay apart.
  EXPECT_EQ(reader.GetSetting(kApp, "Sec", "tion/Key", "default"), "default");
}

TEST_F(SettingsStoreTest, MissingValuesGiveTheDefault) {
  QtSettingsStore store;
  EXPECT_EQ(store.GetSetting(kApp, "Options", "BatchSize", "100"), "100");  // no file yet
  store.SaveSetting(kApp, "Options", "BatchSize", "250");
  // The three misses differ from the saved entry in one part each: key, section, application.
  EXPECT_EQ(store.GetSetting(kApp, "Options", "LoopDelay", "5"), "5");
  EXPECT_EQ(store.GetSetting(kApp, "Other", "BatchSize", "7"), "7");
  EXPECT_EQ(store.GetSetting("Another App", "Options", "BatchSize", "9"), "9");
}

TEST_F(SettingsStoreTest, KeepsOneFilePerApplicationUnderTheConfigFolder) {
  QtSettingsStore store;
  store.SaveSetting(kApp, "Options", "BatchSize", "250");
  store.SaveSetting("Stockade Admin", "Options", "BatchSize", "10");
  const std::filesystem::path file = store.FilePath(kApp);
  // Two steps up from the file is the configuration folder, so the file lies exactly one folder
  // below it.
  EXPECT_EQ(file.parent_path().parent_path(), std::filesystem::path(m_dir.path().toStdString()));
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_TRUE(std::filesystem::is_regular_file(store.FilePath("Stockade Admin")));
  EXPECT_EQ(store.GetSetting(kApp, "Options", "BatchSize", ""), "250");
  EXPECT_EQ(store.GetSetting("Stockade Admin", "Options", "BatchSize", ""), "10");
}

TEST_F(SettingsStoreTest, NamesMatchWithoutRegardToCase) {
  QtSettingsStore store;
  store.SaveSetting(kApp, "Options", "BatchSize", "250");
  EXPECT_EQ(store.GetSetting(kApp, "OPTIONS", "batchsize", ""), "250");
  store.SaveSetting(kApp, "options", "BATCHSIZE", "300");
  EXPECT_EQ(store.GetSetting(kApp, "Options", "BatchSize", ""), "300");

  // The second write replaced the first entry rather than adding a twin.
  QSettings file(QString::fromStdString(store.FilePath(kApp).string()), QSettings::IniFormat);
  // The first spelling stays in the file although the second write used options and BATCHSIZE.
  EXPECT_EQ(file.childGroups(), QStringList{"Options"});
  file.beginGroup("Options");
  EXPECT_EQ(file.childKeys(), QStringList{"BatchSize"});
}

TEST_F(SettingsStoreTest, RejectsEmptyNamesAndReportsWriteFailures) {
  QtSettingsStore store;
  // Gives the number of the platform error a call throws, or 0 if it throws nothing, so a missing
  // error shows up as a wrong number.
  const auto number_of = [](const auto& call) {
    try {
      call();
    } catch (const platform::PlatformError& e) {
      return e.Number();
    }
    return 0;
  };
  EXPECT_EQ(number_of([&] { store.SaveSetting(kApp, "", "Key", "v"); }), platform::kErrInvalidCall);
  EXPECT_EQ(number_of([&] { store.SaveSetting(kApp, "Options", "", "v"); }),
            platform::kErrInvalidCall);
  // Reading checks the names too: an empty application is an error and does not give the default.
  EXPECT_EQ(number_of([&] { store.GetSetting("", "Options", "Key", "d"); }),
            platform::kErrInvalidCall);

  // A plain file where the settings folder should be.
  const std::filesystem::path blocker = m_dir.filePath("blocker").toStdString();
  std::ofstream(blocker) << "x";
  // Making the store on an unusable folder does not throw; the failure appears when a setting is
  // saved.
  QtSettingsStore blocked(blocker);
  EXPECT_EQ(number_of([&] { blocked.SaveSetting(kApp, "Options", "Key", "v"); }),
            platform::kErrPermissionDenied);
}

}  // namespace
}  // namespace host
