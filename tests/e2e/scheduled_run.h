// The scheduler's unattended run of the program on LIB1 of a fixture installation, and its log.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/qt_settings_store.h"
#include "program_process.h"
#include "refused_run_library.h"
#include "support/dm_fixture.h"

namespace e2etest {

// The people of a run: ADMIN 1001 (the running user, who may control access through
// DOCS_SUPERVISORS, group 20), JSMITH 1002 (the documents' author and typist), CAROL 1004 and
// DAVE 1005, all three in LITIGATION (group 30).
inline testsupport::LibraryFixture& AddRunPeople(testsupport::LibraryFixture& lib) {
  return lib.Group(20, "DOCS_SUPERVISORS", 255)
      .Person(1001, "ADMIN", 20)
      .Member(1001, 20)
      .Group(30, "LITIGATION")
      .Person(1002, "JSMITH", 30)
      .Person(1005, "DAVE", 30)
      .Person(1004, "CAROL", 30);
}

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

// Runs "/G /X /L=LIB1" with Verbose Logging on and the log in the installation's folder, on the
// workstation of that computer name.
inline Outcome RunScheduled(testsupport::DmFixture& fx, const QString& computer_name = "E2E-WS") {
  QProcessEnvironment env = ScheduledEnvironment(fx);
  env.insert("COMPUTERNAME", computer_name);
  return RunProgram(Binary("stockade"), {"/G", "/X", "/L=LIB1"}, env);
}

// LIB1 of the fixture with its system tables: the people and groups of RefusedRunLibrary, and
// client 3001 with matter 4001.
inline testsupport::LibraryFixture& SmallFirm(testsupport::DmFixture& fx) {
  return RefusedRunLibrary(fx)
      .Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .InstallSystemTablesForTests();
}

// Document 101's rows ("PERSONORGROUP=ACCESSRIGHTS", by trustee) and its DEFAULT_RIGHTS, for the
// runs on the document 101 (SYSTEM_ID 5101) of SmallFirm.
inline std::vector<std::string> RowsOf101(testsupport::LibraryFixture& lib) {
  return lib.Query(
      "SELECT PERSONORGROUP || '=' || ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = 5101 "
      "ORDER BY PERSONORGROUP");
}
inline std::string DefaultRightsOf101(testsupport::LibraryFixture& lib) {
  return lib.Scalar("SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101");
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
