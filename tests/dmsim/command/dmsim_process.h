/*
 * Starts the program with a chosen installation folder, waits for it to end and returns its exit
 * code with all it printed. The program's location comes from an environment variable or, failing
 * that, from the place of the running test. The fixture fills two libraries and saves them in its
 * constructor, so a test body can call RunDmsim at once and check the effect through `lib`.
 */
#pragma once

// The `dmsim` command run as a separate process, as people and scripts run it, and a fixture
// installation with two libraries for it to work on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/dm_fixture.h"

extern char** environ;

namespace dmsim_command_test {

namespace fs = std::filesystem;

inline fs::path DmsimBinary() {
  // An empty variable counts as unset, otherwise the path would become a bare relative "dmsim".
  if (const char* dir = std::getenv("STOCKADE_TEST_BIN"); dir != nullptr && *dir != '\0') {
    return fs::path(dir) / "dmsim";
  }
  // The test executables live one folder below the programs.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "dmsim";
}

struct Result {
  // Stays -1 when the program could not be started or was ended by a signal. A normal exit code
  // lies between 0 and 255, so the two cannot be confused.
  int Exit = -1;
  std::string Out;
  std::string Err;
};

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs dmsim with the installation folder in DMSIM_HOME; no shell, so arguments pass untouched.
inline Result RunDmsim(const fs::path& home, const std::vector<std::string>& args) {
  const fs::path binary = DmsimBinary();
  // The captures lie beside the installation folder, not in it, because `home` may not exist yet
  // when `init` runs. Runs on the same `home` share these names and must follow one another.
  const fs::path out_file = home.parent_path() / (home.filename().string() + ".out");
  const fs::path err_file = home.parent_path() / (home.filename().string() + ".err");

  std::vector<std::string> env_text = {"DMSIM_HOME=" + home.string()};
  for (char** e = environ; *e != nullptr; ++e) {
    // An inherited value is dropped so that the variable occurs once. The '=' in the prefix keeps
    // other variables whose names merely begin the same way.
    if (std::string(*e).rfind("DMSIM_HOME=", 0) != 0) env_text.emplace_back(*e);
  }
  std::vector<char*> envp;
  // The pointers refer into the strings of env_text, so they are taken only once that vector is
  // complete; growing it later could move the strings.
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_text = {binary.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output goes to files instead of pipes, so a program that prints a lot cannot block on a full
  // pipe while the parent sits in waitpid.
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  Result result;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << binary;
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Out = ReadFile(out_file);
  result.Err = ReadFile(err_file);
  fs::remove(out_file);
  fs::remove(err_file);
  return result;
}

class DmsimOnFixture : public testing::Test {
 protected:
  DmsimOnFixture() : lib(fx.AddLibrary("LIB1")) {
    lib.Person(1001, "ADMIN", 20).Group(20, "ADMINS", 255);
    lib.Profile({.SystemId = 5001, .DocNumber = 101, .Author = 1001, .Typist = 1001});
    lib.Profile({.SystemId = 5002, .DocNumber = 102, .Author = 1001});
    fx.AddLibrary("LIB2");
    // Saved last, with both libraries in place, because the child process shares no memory with
    // the test.
    fx.Save();
  }

  // Must stay declared before `lib`: members are built in this order, and `lib` refers to a
  // library that `fx` owns.
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib;
};

}  // namespace dmsim_command_test
