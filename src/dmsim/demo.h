#pragma once

// New installations of the simulated DM: the standard two-library installation that
// `dmsim init` makes, the demonstration content of `dmsim init --demo`, and the runner of the
// SQL scripts the simulated DM ships as data (demo_script.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dmsim/installation.h"
#include "dmsim/library_db.h"
#include "platform/host/host_services.h"

namespace dmsim {

// What a script's placeholders stand for.
struct ScriptValues {
  std::string Owner;                      // "[OWNER]"
  std::function<std::int32_t()> NextKey;  // "{KEY}", called once per occurrence
  platform::host::DateTime Today;         // "{TODAY}", "{TODAY_MDY}"
};

// The statements of a script with its placeholders filled in; a statement's lines are joined
// with CR LF, as the system joins the lines of its own statements.
std::vector<std::string> ExpandScript(std::string_view script, const ScriptValues& values);

// Runs every statement of a script through the SQL Server dialect; throws SchemaError at the
// first rejected one.
void RunScript(LibraryDb& db, std::string_view script, const ScriptValues& values);

// Creates and registers the system's five tables, as the system's set-up leaves a library.
void InstallSystemTables(LibraryDb& db, const std::function<std::int32_t()>& next_key,
                         const platform::host::DateTime& today);

// The config `dmsim init` writes: the DM user ADMIN and two SQL Server libraries, LIB1 (the
// primary) and LIB2, both owned by DOCSADM with profile-level security set, files in home.
InstallationConfig StandardConfig(const std::filesystem::path& home);

// Creates a new installation in home with StandardConfig: config, registry file and both
// libraries with their DM tables, the logged-on user and the administrator groups. With demo,
// also people, groups, clients, matters, a few hundred documents, and in the first library the
// system's tables with walls, a proxy and queued documents. Every id stays below 100000.
// The folder must not hold an installation yet. Throws SchemaError or std::runtime_error.
Installation CreateInstallation(const std::filesystem::path& home, bool demo,
                                platform::host::Clock* clock);

}  // namespace dmsim
