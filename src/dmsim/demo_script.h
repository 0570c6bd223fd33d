#pragma once

// SQL Server scripts the simulated DM ships as data. A script is a series of statements, each
// ended by a line holding only GO; lines starting with "--" are comments. "[OWNER]" stands for
// the library's schema owner, "{KEY}" for a new key at each occurrence, "{TODAY}" for today's
// date as YYYY-MM-DD and "{TODAY_MDY}" as MM-DD-YYYY. RunScript (demo.h) runs one.

#include <string_view>

namespace dmsim {

// Creates and registers the system's five installed tables.
extern const std::string_view kSystemTablesScript;

// The system's rows in the demonstration's first library: walls, a proxy, queued documents.
extern const std::string_view kDemoSystemScript;

}  // namespace dmsim
