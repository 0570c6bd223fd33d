/*
 * Checks how a command line turns into run options, a lock flag, selected libraries and process
 * switches. The table sends one string through both option groups and compares the options and the
 * lock flag that result; the later tests mostly pass argument lists and ask the parsed object
 * directly. The table's states are built from one all-off base, so a case spells out only what
 * differs from it.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using stockade::CommandLineSwitches;
using stockade::RunOptions;

// The options a command line leaves after both groups, starting from a window whose options
// are all off (so a switch that ticks something shows) except those named in the case.
struct SwitchCase {
  // Becomes part of the test's name through the generator at the end of the table, so it must be
  // unique and hold only letters, digits and underscores.
  const char* Name;
  const char* CommandLine;
  RunOptions Before;
  bool LockedBefore;
  RunOptions After;
  bool LockedAfter;
};

// Writes only these three fields; the others keep whatever RunOptions starts with, so a new option
// that starts ticked has to be cleared here too.
RunOptions AllOff() {
  RunOptions options;
  options.LogMethod = false;
  options.LockComputer = false;
  options.Process_Order = false;
  return options;
}

template <typename F>
RunOptions AllOffWith(F change) {
  RunOptions options = AllOff();
  change(options);
  return options;
}

// Compares field by field, so an option added to RunOptions has to be added here before the table
// can check it.
bool SameOptions(const RunOptions& a, const RunOptions& b) {
  return a.Loop == b.Loop && a.LogMethod == b.LogMethod && a.LockComputer == b.LockComputer &&
         a.AppendRights == b.AppendRights && a.InheritanceOption == b.InheritanceOption &&
         a.RemoveSecurity == b.RemoveSecurity && a.MarkUnavailable == b.MarkUnavailable &&
         a.FolderOption == b.FolderOption && a.ParentRightsMerge == b.ParentRightsMerge &&
         a.Process_Order == b.Process_Order && a.DisplayErrors == b.DisplayErrors;
}

// A failing case names itself rather than dumping its bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.Name; }

class CommandLineTable : public testing::TestWithParam<SwitchCase> {};

TEST_P(CommandLineTable, LeavesTheseOptions) {
  const SwitchCase& c = GetParam();
  const CommandLineSwitches line(c.CommandLine);
  RunOptions options = c.Before;
  bool locked = c.LockedBefore;
  // Group 1 runs first and is the only one given the lock flag, so /K and /KX act there. Both
  // groups edit the restored state in place: a field no switch touches must come out as it went
  // in.
  line.ApplyGroup1(options, locked);
  line.ApplyGroup2(options);
  EXPECT_TRUE(SameOptions(options, c.After)) << c.CommandLine;
  EXPECT_EQ(locked, c.LockedAfter) << c.CommandLine;
}

// /NL /NV /NW starts with three options on and ends with all off, while /G starts with Loop and
// LogMethod on and must leave both, since neither switch of either pair is given. /E/NOCHECK/k
// shows that blanks between switches are optional: it sets ParentRightsMerge and the lock.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineTable,
    testing::Values(
        SwitchCase{"empty", "", AllOff(), false, AllOff(), false},
        SwitchCase{"unknown_switch_acts_not", "/Z", AllOff(), true, AllOff(), true},
        SwitchCase{"group1_all_lower_case", "/a /i /r /m /d", AllOff(), false,
                   AllOffWith([](RunOptions& o) {
                     o.AppendRights = o.InheritanceOption = o.MarkUnavailable = true;
                     o.RemoveSecurity = o.FolderOption = 1;
                   }),
                   false},
        SwitchCase{"even_is_not_merge", "/EVEN", AllOff(), false, AllOff(), false},
        SwitchCase{"run_together", "/E/NOCHECK/k", AllOff(), false,
                   AllOffWith([](RunOptions& o) { o.ParentRightsMerge = true; }), true},
        SwitchCase{"lock", "/K", AllOff(), false, AllOff(), true},
        SwitchCase{"kx_wins_over_k", "/K /KX", AllOff(), true, AllOff(), false},
        SwitchCase{"library_selection_is_not_loop", "/L=LIB1 /NL",
                   AllOffWith([](RunOptions& o) { o.Loop = true; }), false, AllOff(), false},
        SwitchCase{"loop", "/l", AllOff(), false, AllOffWith([](RunOptions& o) { o.Loop = true; }),
                   false},
        SwitchCase{"negatives_clear", "/NL /NV /NW",
                   AllOffWith([](RunOptions& o) { o.Loop = o.LogMethod = o.LockComputer = true; }),
                   false, AllOff(), false},
        SwitchCase{"positives_tick", "/V/W", AllOff(), false,
                   AllOffWith([](RunOptions& o) { o.LogMethod = o.LockComputer = true; }), false},
        SwitchCase{"pair_absent_keeps_restored_value", "/G",
                   AllOffWith([](RunOptions& o) { o.Loop = o.LogMethod = true; }), false,
                   AllOffWith([](RunOptions& o) { o.Loop = o.LogMethod = true; }), false},
        SwitchCase{"no_switch_clears_group1", "/NOCHECK",
                   AllOffWith([](RunOptions& o) { o.AppendRights = true; }), false,
                   AllOffWith([](RunOptions& o) { o.AppendRights = true; }), false}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.Name); });

// The first argument splits into /G and /X, the second loses its outer blanks and becomes an
// upper-case library name, the third stays one switch. Text joins the switches with single blanks
// and leaves the library out.
TEST(CommandLine, ReadsEachArgumentAsSwitchesOrALibrary) {
  const CommandLineSwitches line(std::vector<std::string>{"/g/x", " /l=My Library ", "/odd"});
  EXPECT_EQ(line.Text(), "/G /X /ODD");
  EXPECT_TRUE(line.Unattended());
  EXPECT_TRUE(line.UnknownSwitches().empty());
  EXPECT_EQ(line.SelectedLibraryNames(), std::vector<std::string>{"MY LIBRARY"});
  EXPECT_TRUE(line.SelectsLibrary("my library"));
  EXPECT_FALSE(CommandLineSwitches("/G").Unattended());
  EXPECT_TRUE(CommandLineSwitches("/p").DeletesLogFile());
  // A library name is the rest of its argument: a switch inside it is no switch.
  const CommandLineSwitches named("/L=A/X");
  EXPECT_FALSE(named.EndsAfterRun());
  EXPECT_EQ(named.SelectedLibraryNames(), std::vector<std::string>{"A/X"});
  EXPECT_EQ(named.Text(), "");
}

// What the work below the start-up is told: only switches count, not a library name holding one,
// and not a longer switch that begins with the same letters.
TEST(CommandLine, HandsOnTheSwitchesTheRunActsOn) {
  struct Case {
    const char* Name;
    std::vector<std::string> Arguments;
    stockade::ProcessSwitches Expected;
  };
  // Fields left out of the braces take their ProcessSwitches defaults. In longer_switches, /KX
  // holds an X and /E begins like /EVEN, yet neither may set a field.
  const Case cases[] = {
      {"run_together", {"/g/x"}, {.StartsRun = true, .EndsAfterRun = true}},
      {"odd_beside_even",
       {"/EVEN", "/nocheck", "/Odd"},
       {.NoCheck = true, .Odd = true, .Even = true}},
      {"in_a_library_name", {"/L=/G/X", "/L=ODD"}, {}},
      {"longer_switches", {"/KX", "/NL", "/E"}, {}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    const stockade::ProcessSwitches got = CommandLineSwitches(c.Arguments).ForProcess();
    const stockade::ProcessSwitches& want = c.Expected;
    EXPECT_EQ(got.StartsRun, want.StartsRun) << c.Name;
    EXPECT_EQ(got.EndsAfterRun, want.EndsAfterRun) << c.Name;
    EXPECT_EQ(got.NoCheck, want.NoCheck) << c.Name;
    EXPECT_EQ(got.Odd, want.Odd) << c.Name;
    EXPECT_EQ(got.Even, want.Even) << c.Name;
  }
}

TEST(CommandLine, AnythingButASwitchIsUnknown) {
  // Each argument that is no switch is reported as given; the known ones beside it still read.
  const std::vector<std::string> unknown = {"/GO",  "/L:LIB2", "/LIB=LIB2", "-x",    "bogus",
                                            "/G/Q", "/L=",     "/",         "/EVENS"};
  // Each argument sits beside two good ones, so the expected list of exactly one entry also proves
  // that /G and /X are not reported. /G/Q comes back whole, not as /Q, and /L= selects nothing
  // because its name is empty.
  for (const std::string& argument : unknown) {
    const CommandLineSwitches line(std::vector<std::string>{"/G", "/X", argument});
    EXPECT_EQ(line.UnknownSwitches(), std::vector<std::string>{argument}) << argument;
    EXPECT_FALSE(line.SelectsLibraries()) << argument;
    EXPECT_FALSE(line.HelpRequested()) << argument;
  }
  for (const char* help : {"/?", "-h", "--HELP"}) {
    const CommandLineSwitches line(std::vector<std::string>{"/G", help});
    EXPECT_TRUE(line.HelpRequested()) << help;
    EXPECT_TRUE(line.UnknownSwitches().empty()) << help;
  }
  EXPECT_TRUE(CommandLineSwitches("  ").UnknownSwitches().empty());
}

TEST(CommandLine, LibrarySelectionNeedsTheWholeName) {
  struct SelectionCase {
    const char* CommandLine;
    std::vector<const char*> Selected;
    std::vector<const char*> NotSelected;
  };
  // Names are compared whole, ignoring case and outer blanks: LIB10 must not select LIB1, nor the
  // other way round, and several /L= add up. Without /L= not even an empty name is selected.
  const std::vector<SelectionCase> cases = {
      {"/L=MAIN2", {"MAIN2"}, {"MAIN", "ARCHIVE"}},      {"/L=LIB10", {"LIB10"}, {"LIB1"}},
      {"/L=LIB1", {"LIB1", " lib1 "}, {"LIB10"}},        {"/l=archive", {"Archive"}, {"MAIN"}},
      {"/L=LIB1 /L=LIB2 /G", {"LIB1", "LIB2"}, {"LIB"}}, {"/G", {}, {"MAIN", ""}},
  };
  for (const SelectionCase& c : cases) {
    const CommandLineSwitches line(c.CommandLine);
    for (const char* name : c.Selected) EXPECT_TRUE(line.SelectsLibrary(name)) << c.CommandLine;
    for (const char* name : c.NotSelected) EXPECT_FALSE(line.SelectsLibrary(name)) << c.CommandLine;
  }
  // A bare /L is the loop switch of the table above, not a selection with a missing name.
  EXPECT_FALSE(CommandLineSwitches("/L /G").SelectsLibraries());
}

TEST(CommandLine, UsageNamesTheSwitchesTheExitStatusesAndTheLog) {
  const std::string usage = CommandLineSwitches::UsageText();
  // Looks for fragments only, so the text around them can be reworded while these stay.
  for (const char* part :
       {"/G", "/X", "/L=LIBRARY", "/NOCHECK", "/EVEN", "130", "143", "$XDG_STATE_HOME/stockade/",
        "may not share a name", "retry count of 0", "more than 999 times"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
}

}  // namespace
