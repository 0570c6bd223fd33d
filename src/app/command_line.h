#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session/run_options.h"

namespace stockade {

// The command line's switches. The program takes no positional arguments: a switch is present
// when its text occurs anywhere in the trimmed, upper-cased command line, so "/G/X" holds both
// "/G" and "/X", "/EVEN" also holds "/E" and any "/L=" also holds "/L". Text that is no switch is
// ignored. Switches change the options as the user could; they keep no state of their own.
class CommandLineSwitches {
 public:
  CommandLineSwitches() = default;
  // Takes the raw argument text (without the program's path) and normalises it.
  explicit CommandLineSwitches(std::string_view raw_arguments);

  // Upper-cased, then trimmed of blanks at both ends.
  static std::string Normalize(std::string_view raw_arguments);

  const std::string& Text() const { return m_text; }
  bool Has(std::string_view switch_text) const;

  // "/A", "/I", "/R", "/M", "/D", "/E", then "/KX" or else "/K"; applied after the restore, so
  // they override restored options. No switch of this group clears an option.
  void ApplyGroup1(RunOptions& options, bool& is_locked) const;
  // "/L" or else "/NL", "/V" or else "/NV", "/W" or else "/NW"; applied once the main window is
  // shown. When neither switch of a pair is present the option keeps its value.
  void ApplyGroup2(RunOptions& options) const;

  // True when the command line chooses the libraries to process ("/L=").
  bool SelectsLibraries() const;
  // True when "/L=" followed by the name (any case) stands in the command line and is followed
  // by the end of the line, a blank or "/": "/L=LIB10" selects LIB10 but not LIB1.
  bool SelectsLibrary(std::string_view library_name) const;
  // The names given with "/L=", in upper case and in order: each runs to the next blank, "/" or
  // the end of the line (an empty name where nothing follows the "=").
  std::vector<std::string> SelectedLibraryNames() const;

  bool StartsRun() const { return Has("/G"); }
  bool EndsAfterRun() const { return Has("/X"); }
  bool DeletesLogFile() const { return Has("/P"); }
  // "/G" with "/X": no message box is shown and questions are answered Yes.
  bool Unattended() const { return StartsRun() && EndsAfterRun(); }

 private:
  std::string m_text;
};

}  // namespace stockade
