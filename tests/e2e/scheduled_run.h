// The scheduler's unattended run of the program on LIB1 of a fixture installation, and its log.
#pragma once

#include <filesystem>
#include <string>

#include "host/qt_settings_store.h"
#include "program_process.h"
#include "support/dm_fixture.h"

namespace e2etest {

// Saves the fixture and the user's settings (Verbose Logging on, the log in the installation's
// folder) for a scheduler's run; the environment to run it in.
inline QProcessEnvironment ScheduledEnvironment(testsupport::DmFixture& fx) {
  fx.Save();
  const std::filesystem::path config = fx.Home() / "config";
  host::QtSettingsStore settings(config / "stockade");
  settings.SaveSetting("Stockade for rUDEZ", "General", "LogFile",
                       (fx.Home() / "Stockade.LOG").string());
  settings.SaveSetting("Stockade for rUDEZ", "General", "LogMethod", "-1");
  // The once-per-user notice after an update was seen long ago.
  settings.SaveSetting("Stockade for rUDEZ", "Messages", "Check parameters", "1");
  return WorkstationEnvironment(fx.Home(), config, fx.Home() / "state");
}

// Runs "/G /X /L=LIB1" with Verbose Logging on and the log in the installation's folder.
inline Outcome RunScheduled(testsupport::DmFixture& fx) {
  return RunProgram(Binary("stockade"), {"/G", "/X", "/L=LIB1"}, ScheduledEnvironment(fx));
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
