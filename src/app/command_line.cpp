/*
 * Splits command-line arguments into known switches, library names and unknown arguments, and
 * applies the switches to the run's options. Both constructors pass each argument to Read, which
 * sorts it into the member lists; the later queries only look those lists up. The option switches
 * are kept in two rule tables that ApplyRules walks in table order, so the order typed by the user
 * does not decide between opposing switches. An option that no switch names keeps the value the
 * caller passed in.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>

#include "session/text_util.h"

namespace stockade {

namespace {

// Plain pointers to the caller's variables, used only while the rules are applied. The rules reach
// them through this argument because their lambdas capture nothing.
struct SwitchTargets {
  RunOptions* Options;
  bool* IsLocked;
};

// One switch: it acts when its text is present and, for the second switch of a pair, when the
// text that overrules it is absent.
struct SwitchRule {
  const char* Text;
  // Null when no other switch overrules this one.
  const char* OverruledBy;
  // A function pointer, which only a lambda without captures converts to.
  void (*Apply)(SwitchTargets&);
};

// In the order in which they are tested.
constexpr std::array kGroup1 = {
    SwitchRule{"/A", nullptr, [](SwitchTargets& t) { t.Options->AppendRights = true; }},
    SwitchRule{"/I", nullptr, [](SwitchTargets& t) { t.Options->InheritanceOption = true; }},
    SwitchRule{"/R", nullptr, [](SwitchTargets& t) { t.Options->RemoveSecurity = 1; }},
    SwitchRule{"/M", nullptr, [](SwitchTargets& t) { t.Options->MarkUnavailable = true; }},
    SwitchRule{"/D", nullptr, [](SwitchTargets& t) { t.Options->FolderOption = 1; }},
    SwitchRule{"/E", nullptr, [](SwitchTargets& t) { t.Options->ParentRightsMerge = true; }},
    SwitchRule{"/KX", nullptr, [](SwitchTargets& t) { *t.IsLocked = false; }},
    SwitchRule{"/K", "/KX", [](SwitchTargets& t) { *t.IsLocked = true; }},
};

// The positive switch wins each pair: "/NL /L" and "/L /NL" both leave Loop true, since /NL is
// passed over whenever /L is present.
constexpr std::array kGroup2 = {
    SwitchRule{"/L", nullptr, [](SwitchTargets& t) { t.Options->Loop = true; }},
    SwitchRule{"/NL", "/L", [](SwitchTargets& t) { t.Options->Loop = false; }},
    SwitchRule{"/V", nullptr, [](SwitchTargets& t) { t.Options->LogMethod = true; }},
    SwitchRule{"/NV", "/V", [](SwitchTargets& t) { t.Options->LogMethod = false; }},
    SwitchRule{"/W", nullptr, [](SwitchTargets& t) { t.Options->LockComputer = true; }},
    SwitchRule{"/NW", "/W", [](SwitchTargets& t) { t.Options->LockComputer = false; }},
};

// Every switch of the table; "/L=" takes a library name and is read apart.
constexpr std::array<std::string_view, 20> kKnownSwitches = {
    "/P",  "/A", "/I",  "/R", "/M",  "/D", "/E",       "/KX",  "/K",    "/L",
    "/NL", "/V", "/NV", "/W", "/NW", "/G", "/NOCHECK", "/ODD", "/EVEN", "/X"};

// Tests each rule against the whole line rather than walking the line, so a repeated switch acts
// once.
template <std::size_t N>
void ApplyRules(const CommandLineSwitches& line, const std::array<SwitchRule, N>& rules,
                SwitchTargets targets) {
  for (const SwitchRule& rule : rules) {
    if (!line.Has(rule.Text)) continue;
    // With both /K and /KX given, /KX has unlocked and /K is skipped here, so the options stay
    // unlocked.
    if (rule.OverruledBy != nullptr && line.Has(rule.OverruledBy)) continue;
    rule.Apply(targets);
  }
}

}  // namespace

CommandLineSwitches::CommandLineSwitches(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) Read(argument);
}

CommandLineSwitches::CommandLineSwitches(std::string_view blank_separated) {
  std::size_t at = 0;
  while (at < blank_separated.size()) {
    // When no blank is left, find gives npos, and the minimum turns it into the end of the text.
    const std::size_t end = std::min(blank_separated.find(' ', at), blank_separated.size());
    // Two blanks in a row give an empty stretch, which is passed over.
    if (end > at) Read(std::string(blank_separated.substr(at, end - at)));
    at = end + 1;
  }
}

// Takes one argument whole or not at all: pieces are gathered locally and stored only when all of
// them are known. "/g/x" is upper-cased and split into "/G" and "/X", while "/G/FOO" stores
// neither and is listed as unknown.
void CommandLineSwitches::Read(const std::string& argument) {
  const std::string word = ToUpper(Trim(argument));
  if (word.empty()) return;
  // Tested before the split, as these words are not in the switch table and two of them do not
  // begin with a slash.
  if (word == "/?" || word == "-H" || word == "--HELP") {
    m_help = true;
    return;
  }
  // Every piece must be a switch of the table: one unknown piece makes the argument unknown.
  std::vector<std::string> pieces;
  std::string library;
  // A word that does not begin with a slash skips the loop and ends as unknown.
  bool known = word.front() == '/';
  for (std::size_t at = 0; known && at < word.size();) {
    // The name runs to the end of the argument, slashes included, so "/L=" has to be the last of
    // switches run together: "/G/L=MAIN" gives "/G" and the library MAIN.
    if (word.compare(at, 3, "/L=") == 0) {
      library = Trim(word.substr(at + 3));
      // "/L=" without a name makes the whole argument unknown.
      known = !library.empty();
      break;
    }
    // The search starts after the piece's own slash; the last piece has no next one and ends with
    // the word.
    const std::size_t next = std::min(word.find('/', at + 1), word.size());
    pieces.push_back(word.substr(at, next - at));
    known = std::ranges::find(kKnownSwitches, pieces.back()) != kKnownSwitches.end();
    at = next;
  }
  if (!known) {
    // Keeps the user's own spelling, trimmed but not upper-cased.
    m_unknown.push_back(Trim(argument));
    return;
  }
  for (std::string& piece : pieces) {
    // Must come before the move below, which takes the piece's text away.
    m_text += (m_text.empty() ? "" : " ") + piece;
    m_switches.push_back(std::move(piece));
  }
  if (!library.empty()) m_libraries.push_back(std::move(library));
}

// Compares whole pieces, so "/KX" does not count as "/K", nor "/L=MAIN" as "/L".
bool CommandLineSwitches::Has(std::string_view switch_text) const {
  return std::ranges::find(m_switches, switch_text) != m_switches.end();
}

// Written by hand, apart from the tables. A new switch needs a line here and an entry in
// kKnownSwitches, without which Read rejects it.
std::string CommandLineSwitches::UsageText() {
  return "Usage: stockade [switch ...]   (switches in any case; /G/X may be run together)\n"
         "  /G            start a securing run at once\n"
         "  /X            end the program after the run; with /G no message box is shown\n"
         "                and no display is needed\n"
         "  /L=LIBRARY    work this library only (repeatable; quote a name with a blank)\n"
         "  /A /I /M /E   tick Append Rights, Inheritance, Mark Unavailable, Merge Parent Walls\n"
         "  /R /D         remove deny rights; do not process DM folders\n"
         "  /L or /NL     loop continuously, or not; /G /L needs no display, and without\n"
         "                one shows no message box, as /G /X\n"
         "  /V or /NV     verbose logging, or not\n"
         "  /W or /NW     lock the workstation on Go, or not\n"
         "  /K or /KX     lock or unlock the options for this session\n"
         "  /P            delete the configured log file before the first line\n"
         "  /NOCHECK      start without testing the DM connection\n"
         "  /ODD /EVEN    claim only queue rows with an odd or even document number\n"
         "  /? -h --help  print this text\n"
         "A run started from the command line does not store the options its switches set.\n"
         "The computer name ($COMPUTERNAME, else the host name) marks this workstation's\n"
         "  queue claims, upper-cased: two workstations may not share a name, whatever its\n"
         "  case. A run refuses (exit status 2) one that is empty or begins or ends with a\n"
         "  blank, which the server would not tell from other workstations' names.\n"
         "Retry count: a failing document is tried again on later runs; once it has failed\n"
         "  more times than the retry count it leaves the queue, as closed as it can be, its\n"
         "  Error line goes to standard error and the exit status is 1. A retry count of 0\n"
         "  tries it on every run; the queue clean-up removes it once it has been retried\n"
         "  more than 999 times.\n"
         "Exit status: 0 the run worked every ticked library and no document failed;\n"
         "  1 documents failed (the Error line of each write the server refused goes to\n"
         "  standard error), a ticked library was passed over (also when its statements\n"
         "  were refused), a wall row names no one the library knows or has rights that\n"
         "  cannot be read, or the activity entry of a secured document was not written\n"
         "  (each such Error line goes to standard error); 2 the run could not start, the\n"
         "  start-up failed, no ticked library could be worked, or an unknown switch was\n"
         "  given; 130 stopped by SIGINT;\n"
         "  143 stopped by SIGTERM. The reason of 1 and 2 goes to standard error and the log.\n"
         "Log: the day's file beside the configured log file (by default Stockade_YYYYMMDD.LOG\n"
         "  in the program's folder); when that folder cannot be written, under\n"
         "  $XDG_STATE_HOME/stockade/, and standard error names the file.\n";
}

void CommandLineSwitches::ApplyGroup1(RunOptions& options, bool& is_locked) const {
  ApplyRules(*this, kGroup1, {&options, &is_locked});
}

void CommandLineSwitches::ApplyGroup2(RunOptions& options) const {
  // Only fills the lock's place in the targets; no rule of this group touches it.
  bool unused_lock = false;
  ApplyRules(*this, kGroup2, {&options, &unused_lock});
}

ProcessSwitches CommandLineSwitches::ForProcess(bool no_display) const {
  return {.StartsRun = StartsRun(),
          .EndsAfterRun = EndsAfterRun(),
          .NoCheck = Has("/NOCHECK"),
          .Odd = Has("/ODD"),
          .Even = Has("/EVEN"),
          .NoDisplay = no_display};
}

// Library names were stored trimmed and upper-cased, so the name asked for is treated alike: "
// main " matches "/L=Main". When no "/L=" was given, the answer is false for every name.
bool CommandLineSwitches::SelectsLibrary(std::string_view library_name) const {
  return std::ranges::find(m_libraries, ToUpper(Trim(library_name))) != m_libraries.end();
}

}  // namespace stockade
