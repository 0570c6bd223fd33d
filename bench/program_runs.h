#pragma once

// What the benchmarks that start the real program share: a workstation's environment on a
// simulated installation, running a program to its end, and the check that every queued document
// was secured exactly once.

#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>

#include "support/dm_fixture.h"

namespace benchsupport {

// A workstation of the installation at `home`: its own computer name, settings, log and meter
// file (under home/<name>), on the offscreen platform; `round_trip_ms` empty for no delay.
QProcessEnvironment WorkstationEnvironment(const std::filesystem::path& home,
                                           const std::string& name,
                                           const std::string& round_trip_ms = {});

// The meter file that WorkstationEnvironment gives the workstation.
std::filesystem::path MeterFile(const std::filesystem::path& home, const std::string& name);

// Runs a program to its end; its standard output, or nothing when it failed (its error output
// then goes into the problem).
std::optional<std::string> RunToEnd(const std::string& program, const QStringList& arguments,
                                    const QProcessEnvironment& env, int timeout_seconds,
                                    std::string& problem);

// Makes the library count, per document, the activity entries that record its securing (one
// securing writes one); call before the run.
void CountSecurings(testsupport::LibraryFixture& lib);

// After the run: empty when the queue is empty and each of the `documents` was secured exactly
// once, else what is wrong.
std::string SecuredOnceProblem(testsupport::LibraryFixture& lib, int documents);

}  // namespace benchsupport
