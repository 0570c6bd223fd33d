#pragma once

// Starting the programs themselves, as a user or a scheduler starts them, against a simulated
// installation: without a display of any kind, with the installation's folders in the
// environment.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace e2etest {

struct Outcome {
  int ExitCode = -1;
  std::string Output;  // standard output and standard error
  std::string Errors;  // standard error alone
};

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program built beside the tests (stockade, dmsim); STOCKADE_TEST_BIN names another folder.
inline std::string Binary(const std::string& name) {
  const char* folder = std::getenv("STOCKADE_TEST_BIN");
  return (std::filesystem::path(folder != nullptr ? folder : STOCKADE_BIN_DIR) / name).string();
}

// The environment of a workstation on the installation in `home`, with the per-user settings
// under `config` and the state folder under `state`.
inline QProcessEnvironment WorkstationEnvironment(const std::filesystem::path& home,
                                                  const std::filesystem::path& config,
                                                  const std::filesystem::path& state) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DMSIM_HOME", QString::fromStdString(home.string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.string()));
  env.insert("XDG_STATE_HOME", QString::fromStdString(state.string()));
  env.insert("COMPUTERNAME", "E2E-WS");
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  return env;
}

// Runs a program to its end (two minutes at most).
inline Outcome RunProgram(const std::string& binary, const QStringList& arguments,
                          const QProcessEnvironment& env) {
  QProcess program;
  program.setProcessEnvironment(env);
  program.start(QString::fromStdString(binary), arguments);
  Outcome outcome;
  if (!program.waitForFinished(120000)) {
    outcome.Output = binary + ": " + program.errorString().toStdString();
    program.kill();
    program.waitForFinished();
    return outcome;
  }
  outcome.ExitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  outcome.Errors = program.readAllStandardError().toStdString();
  outcome.Output = program.readAllStandardOutput().toStdString() + outcome.Errors;
  if (program.exitStatus() != QProcess::NormalExit) {
    outcome.Output += binary + ": " + program.errorString().toStdString();
  }
  return outcome;
}

}  // namespace e2etest
