#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session/run_options.h"
#include "session/session_state.h"

namespace stockade {

// The command line's switches, read word by word: each program argument is one switch of the
// table (any case), several switches run together ("/G/X"), or "/L=" followed by a library name
// (the rest of the argument, so a name with a blank is one quoted argument). Anything else is an
// unknown switch, which the start-up refuses before it works or stores anything. "/?", "-h" and
// "--help" ask for the usage text. Switches change the options as the user could; they keep no
// state of their own.
class CommandLineSwitches {
 public:
  CommandLineSwitches() = default;
  explicit CommandLineSwitches(const std::vector<std::string>& arguments);
  // The arguments as one text, split at blanks (a library name cannot hold one here).
  explicit CommandLineSwitches(std::string_view blank_separated);

  // The switches found, upper-cased, in the order given and separated by blanks; library names
  // are left out, so that no name can pass for a switch where the text is searched.
  const std::string& Text() const { return m_text; }
  // Whether the switch itself was given: "/EVEN" is not "/E", "/L=X" is not "/L".
  bool Has(std::string_view switch_text) const;

  // The arguments that are no switch, as given.
  const std::vector<std::string>& UnknownSwitches() const { return m_unknown; }
  bool HelpRequested() const { return m_help; }
  // What "/?" prints: the switches, the exit statuses and where the log goes.
  static std::string UsageText();

  // "/A", "/I", "/R", "/M", "/D", "/E", then "/KX" or else "/K"; applied after the restore, so
  // they override restored options. No switch of this group clears an option.
  void ApplyGroup1(RunOptions& options, bool& is_locked) const;
  // "/L" or else "/NL", "/V" or else "/NV", "/W" or else "/NW"; applied once the main window is
  // shown. When neither switch of a pair is present the option keeps its value.
  void ApplyGroup2(RunOptions& options) const;

  // True when the command line chooses the libraries to process ("/L=").
  bool SelectsLibraries() const { return !m_libraries.empty(); }
  // True when "/L=" named the library (any case, blanks at the ends ignored).
  bool SelectsLibrary(std::string_view library_name) const;
  // The names given with "/L=", upper-cased and trimmed, in order.
  const std::vector<std::string>& SelectedLibraryNames() const { return m_libraries; }

  // The switches that the work below the start-up acts on; `no_display` when the program was
  // started without a display.
  ProcessSwitches ForProcess(bool no_display = false) const;

  bool StartsRun() const { return Has("/G"); }
  bool EndsAfterRun() const { return Has("/X"); }
  bool DeletesLogFile() const { return Has("/P"); }
  // "/G" with "/X": the program ends after its run and needs no display; no message box is shown
  // and questions are answered Yes (as for "/G" started without a display, ProcessSwitches).
  bool Unattended() const { return StartsRun() && EndsAfterRun(); }
  // "/G" with "/L": a workstation that loops until it is stopped (a service's start, with or
  // without a display).
  bool StartsLoop() const { return StartsRun() && Has("/L"); }

 private:
  void Read(const std::string& argument);

  std::vector<std::string> m_switches;
  std::vector<std::string> m_libraries;
  std::vector<std::string> m_unknown;
  std::string m_text;
  bool m_help = false;
};

}  // namespace stockade
