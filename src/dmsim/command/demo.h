#pragma once

// New installations of the simulated DM: the standard two-library installation that
// `dmsim init` makes, the demonstration content of `dmsim init --demo`, and the runner of the
// SQL scripts the simulated DM ships as data (demo_script.h).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dmsim/installation/installation.h"
#include "dmsim/server/library_db.h"
#include "platform/host/host_services.h"

namespace dmsim {

// The statements of a script with "[OWNER]" replaced by owner; a statement's lines are joined
// with CR LF, as the system joins the lines of its own statements.
std::vector<std::string> ExpandScript(std::string_view script, const std::string& owner);

// Runs every statement of a script through the SQL Server dialect; throws SchemaError at the
// first rejected one.
void RunScript(LibraryDb& db, std::string_view script);

// The config `dmsim init` writes: the DM user ADMIN and two SQL Server libraries, LIB1 (the
// primary) and LIB2, both owned by DOCSADM with profile-level security set, files in home.
InstallationConfig StandardConfig(const std::filesystem::path& home);

// Creates a new installation in home with StandardConfig: config, registry file and both
// libraries with their DM tables, the logged-on user and the administrator groups. With demo,
// also people, groups, clients, matters and a few hundred documents. Every id stays below
// 100000. The system is set up in neither library. The folder must not hold an installation yet.
// Throws SchemaError or std::runtime_error.
Installation CreateInstallation(const std::filesystem::path& home, bool demo,
                                platform::host::Clock* clock);

// The system's rows of the demonstration (kDemoSystemScript) in the first library of a
// demonstration installation, where the system must be set up already: walls on three matters
// and a client, a proxy, and an edit of every walled document that the installed triggers queue.
void AddDemoSystemRows(LibraryDb& db);

}  // namespace dmsim
