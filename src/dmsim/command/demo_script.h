#pragma once

// SQL Server scripts the simulated DM ships as data. A script is a series of statements, each
// ended by a line holding only GO; lines starting with "--" are comments. "[OWNER]" stands for
// the library's schema owner. RunScript (demo.h) runs one.

#include <string_view>

namespace dmsim {

// The system's rows in the demonstration's first library, once the system is set up there:
// walls, a proxy, and the users' edits that queue the walled documents.
extern const std::string_view kDemoSystemScript;

}  // namespace dmsim
