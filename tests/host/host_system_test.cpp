/*
 * Runs HostSystem against the real file system, environment and process start, with temporary
 * folders in place of the document server and the program search path. Windows paths are looked up
 * in a small tree built afresh for each test. Shell scripts stand in for loginctl and xdg-open and
 * record the arguments they receive, which the tests then read back.
 */
#include "host/host_system.h"

#include <gtest/gtest.h>

#include <QSysInfo>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "scoped_env.h"

namespace host {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The owner's execute right is needed for the script to be started as a program.
void WriteScript(const fs::path& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all);
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HostSystemTest, ComputerNameComesFromTheEnvironmentFirst) {
  {
    hosttest::ScopedEnv name("COMPUTERNAME", QByteArray("WS-SECOND"));
    EXPECT_EQ(HostSystem().GetComputerName(), "WS-SECOND");
  }
  const std::string host_name = QSysInfo::machineHostName().toStdString();
  const std::optional<std::string> expected =
      host_name.empty() ? std::nullopt : std::optional(host_name);
  // A missing and an empty variable count alike: both give the machine's host name, or no name at
  // all if that is empty too.
  for (const auto& value : {std::optional<QByteArray>(), std::optional(QByteArray(""))}) {
    hosttest::ScopedEnv name("COMPUTERNAME", value);
    EXPECT_EQ(HostSystem().GetComputerName(), expected);
  }
}

class DocServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::path(m_dir.path().toStdString()) / "root";
    WriteFile(m_root / "server" / "share" / "Dir" / "File.TXT", "12345");
    WriteFile(m_root / "C" / "Data" / "empty.bin", "");
    // The two names differ only in case, so this needs a case-sensitive file system. The contents
    // differ in length, 5 and 2, so that the length tells which file was found.
    WriteFile(m_root / "server" / "share" / "Twins" / "a.txt", "lower");
    WriteFile(m_root / "server" / "share" / "Twins" / "A.txt", "UP");
    fs::create_directories(m_root / "server" / "share" / "Folder");
    // Lies one level above the root. From server/share, two ".." steps reach the root and a third
    // would reach this file, so the -1 expected for that path shows that the climb is stopped.
    WriteFile(fs::path(m_dir.path().toStdString()) / "outside.txt", "outside");
  }

  QTemporaryDir m_dir;
  fs::path m_root;
};

TEST_F(DocServerTest, MapsWindowsPathsUnderTheRootIgnoringCase) {
  // Already begins with the root, which must not be put in front a second time; the lower-case
  // rest still has to find Dir/File.TXT.
  const std::string native = (m_root / "server" / "share" / "dir" / "file.txt").string();
  const struct {
    std::string path;
    std::int64_t length;  // -1: no such file
  } cases[] = {
      {"\\\\server\\share\\Dir\\File.TXT", 5},
      {"\\\\SERVER\\Share\\dIR\\file.txt", 5},
      {"//server/share/Dir/File.TXT", 5},
      {"\\\\server\\share\\.\\Folder\\..\\Dir\\\\File.TXT", 5},
      {"\\server\\share\\Dir\\File.TXT", 5},
      {"C:\\Data\\empty.bin", 0},
      {"c:\\DATA\\Empty.Bin", 0},
      {"c:/data/empty.bin", 0},
      {native, 5},
      {"\\\\server\\share\\Twins\\a.txt", 5},  // the exact name wins
      {"\\\\server\\share\\Twins\\A.TXT", 2},  // else the first in name order
      {"\\\\server\\share\\Dir\\Missing.txt", -1},
      {"\\\\server\\share\\Missing\\File.TXT", -1},
      {"D:\\Data\\empty.bin", -1},
      {"\\\\server\\share\\Folder", -1},                   // a folder is no file
      {"\\\\server\\share\\..\\..\\..\\outside.txt", -1},  // never above the root
      {"", -1},
  };
  HostSystem system(m_root);
  for (const auto& c : cases) {
    EXPECT_EQ(system.FileLength(c.path), c.length) << c.path;
    // An empty file has length 0 and still exists; only -1 means that there is none.
    EXPECT_EQ(system.FileExists(c.path), c.length >= 0) << c.path;
  }
}

TEST_F(DocServerTest, RootComesFromTheEnvironment) {
  const std::string unc = "\\\\Server\\Share\\Dir\\File.txt";
  {
    hosttest::ScopedEnv root("STOCKADE_DOCSERVER_ROOT", QByteArray(m_root.string().c_str()));
    HostSystem system;
    // The mapped path takes the spelling found on disk, File.TXT, not the one asked for, File.txt.
    EXPECT_EQ(system.MapPath(unc), m_root / "server" / "share" / "Dir" / "File.TXT");
    EXPECT_EQ(system.FileLength(unc), 5);
  }
  // With no root set, server and share become folders directly under "/", and a path that is not
  // found keeps its spelling.
  hosttest::ScopedEnv root("STOCKADE_DOCSERVER_ROOT", std::nullopt);
  EXPECT_EQ(HostSystem().MapPath("\\\\nohost-x1\\share\\f.txt"),
            fs::path("/nohost-x1/share/f.txt"));
}

class ProgramStartTest : public ::testing::Test {
 protected:
  fs::path Dir() const { return m_dir.path().toStdString(); }
  QTemporaryDir m_dir;
};

TEST_F(ProgramStartTest, LockRunsLoginctlAndReportsItsOutcome) {
  const fs::path bin = Dir() / "bin";
  const fs::path args = Dir() / "args.txt";
  // The search path holds nothing but this folder, so an installed loginctl can't be run and the
  // real session is not locked. The folder itself appears only with the first WriteScript.
  hosttest::ScopedEnv path("PATH", QByteArray(bin.string().c_str()));

  EXPECT_FALSE(HostSystem().LockWorkStation());  // no loginctl at all

  WriteScript(bin / "loginctl", "printf '%s\\n' \"$@\" > '" + args.string() + "'\nexit 0\n");
  EXPECT_TRUE(HostSystem().LockWorkStation());
  // The script prints one argument per line, so this also shows that no second argument was
  // passed.
  EXPECT_EQ(ReadAll(args), "lock-session\n");

  // Overwrites the first script; the result must now follow the exit code, although the program
  // was found and started.
  WriteScript(bin / "loginctl", "exit 1\n");
  EXPECT_FALSE(HostSystem().LockWorkStation());
}

TEST_F(ProgramStartTest, ViewerGetsThePathAsOneArgument) {
  const fs::path bin = Dir() / "bin";
  const fs::path out = Dir() / "viewer-args.txt";
  // The arguments go to a .tmp file that is then renamed, so the loop below never sees a
  // half-written result. mv needs its full path because PATH holds only the bin folder.
  WriteScript(bin / "xdg-open", "printf '%s\\n' \"$@\" > '" + out.string() + ".tmp'\n/bin/mv '" +
                                    out.string() + ".tmp' '" + out.string() + "'\n");
  // The spaces are the point: split at them, the path would be printed as three lines instead of
  // one.
  const std::string log = (Dir() / "my logs" / "run 2024.log").string();
  hosttest::ScopedEnv path("PATH", QByteArray(bin.string().c_str()));
  // Without a terminal (as under the tests) a terminal editor in $VISUAL would show nothing:
  // the desktop's viewer opens the file.
  hosttest::ScopedEnv visual("VISUAL", QByteArray("vi"));

  ASSERT_TRUE(HostSystem().ViewTextFile(log));
  // The viewer runs detached; give it ample time to write what it received.
  for (int i = 0; i < 200 && !fs::exists(out); ++i) {
    // At most 200 waits of 50 ms, 10 seconds in all. If the file never appears, ReadAll returns an
    // empty string and the comparison fails.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(ReadAll(out), log + "\n");

  // No viewer at all: the caller is told.
  fs::remove(bin / "xdg-open");
  EXPECT_FALSE(HostSystem().ViewTextFile(log));
}

TEST_F(ProgramStartTest, StartFailsForAMissingProgram) {
  EXPECT_FALSE(HostSystem().StartProgram((Dir() / "no-such-program").string(), {"/nosplash"}));
  EXPECT_FALSE(HostSystem().StartProgram("", {}));
}

TEST(ProgramFolderTest, IsTheFolderOfTheRunningProgram) {
  const fs::path folder = HostSystem().ProgramFolder();
  // Relies on the test program being named host_tests; renaming it breaks this check.
  EXPECT_TRUE(fs::is_regular_file(folder / "host_tests")) << folder;
}

}  // namespace
}  // namespace host
