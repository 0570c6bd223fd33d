#pragma once

namespace stockade {

// The main window's caption and the title of every message box (UTF-8, with the trade mark sign).
inline constexpr const char* kAppTitle = "Stockade\u2122 for rUDEZ";
// The product name in log lines and messages, and the application name of the per-user settings.
inline constexpr const char* kProductName = "Stockade for rUDEZ";
// The application title in the event-log entries.
inline constexpr const char* kEventLogTitle = "Stockade for rUDEZ";
// The short name under which the running flag is kept.
inline constexpr const char* kShortName = "Stockade";

}  // namespace stockade
