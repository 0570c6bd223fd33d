// The scheduler's unattended run of the program on LIB1 of a fixture installation, and its log.
#pragma once

#include <filesystem>
#include <string>

#include "host/qt_settings_store.h"
#include "program_process.h"
#include "support/dm_fixture.h"

namespace e2etest {

// LIB1, set up, with the running user ADMIN (1001) in DOCS_SUPERVISORS (20), JSMITH (1002) and
// CAROL (1004) in LITIGATION (30), and client 00123 (3001) with matter 00123-01 (4001).
inline testsupport::LibraryFixture& LitigationLibrary(testsupport::DmFixture& fx) {
  return fx.AddLibrary("LIB1")
      .Group(20, "DOCS_SUPERVISORS", 255)
      .Person(1001, "ADMIN", 20)
      .Member(1001, 20)
      .Group(30, "LITIGATION")
      .Person(1002, "JSMITH", 30)
      .Person(1004, "CAROL", 30)
      .Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .InstallSystemTablesForTests();
}

// Runs "/G /X /L=LIB1" with Verbose Logging on and the log in the installation's folder, on the
// workstation of that computer name.
inline Outcome RunScheduled(testsupport::DmFixture& fx, const QString& computer_name = "E2E-WS") {
  fx.Save();
  const std::filesystem::path config = fx.Home() / "config";
  host::QtSettingsStore settings(config / "stockade");
  settings.SaveSetting("Stockade for rUDEZ", "General", "LogFile",
                       (fx.Home() / "Stockade.LOG").string());
  settings.SaveSetting("Stockade for rUDEZ", "General", "LogMethod", "-1");
  // The once-per-user notice after an update was seen long ago.
  settings.SaveSetting("Stockade for rUDEZ", "Messages", "Check parameters", "1");
  QProcessEnvironment env = WorkstationEnvironment(fx.Home(), config, fx.Home() / "state");
  env.insert("COMPUTERNAME", computer_name);
  return RunProgram(Binary("stockade"), {"/G", "/X", "/L=LIB1"}, env);
}

// The dated log file of the run.
inline std::string RunLog(testsupport::DmFixture& fx) {
  for (const auto& entry : std::filesystem::directory_iterator(fx.Home())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("Stockade_") && name.ends_with(".LOG")) return ReadAll(entry.path());
  }
  return {};
}

}  // namespace e2etest
