#include "app/command_line.h"

#include <array>

#include "session/text_util.h"

namespace stockade {

namespace {

struct SwitchTargets {
  RunOptions& Options;
  bool& IsLocked;
};

// One switch: it acts when its text is present and, for the second switch of a pair, when the
// text that overrules it is absent.
struct SwitchRule {
  const char* Text;
  const char* OverruledBy;
  void (*Apply)(SwitchTargets&);
};

// In the order in which they are tested.
constexpr std::array kGroup1 = {
    SwitchRule{"/A", nullptr, [](SwitchTargets& t) { t.Options.AppendRights = true; }},
    SwitchRule{"/I", nullptr, [](SwitchTargets& t) { t.Options.InheritanceOption = true; }},
    SwitchRule{"/R", nullptr, [](SwitchTargets& t) { t.Options.RemoveSecurity = 1; }},
    SwitchRule{"/M", nullptr, [](SwitchTargets& t) { t.Options.MarkUnavailable = true; }},
    SwitchRule{"/D", nullptr, [](SwitchTargets& t) { t.Options.FolderOption = 1; }},
    SwitchRule{"/E", nullptr, [](SwitchTargets& t) { t.Options.ParentRightsMerge = true; }},
    SwitchRule{"/KX", nullptr, [](SwitchTargets& t) { t.IsLocked = false; }},
    SwitchRule{"/K", "/KX", [](SwitchTargets& t) { t.IsLocked = true; }},
};

constexpr std::array kGroup2 = {
    SwitchRule{"/L", nullptr, [](SwitchTargets& t) { t.Options.Loop = true; }},
    SwitchRule{"/NL", "/L", [](SwitchTargets& t) { t.Options.Loop = false; }},
    SwitchRule{"/V", nullptr, [](SwitchTargets& t) { t.Options.LogMethod = true; }},
    SwitchRule{"/NV", "/V", [](SwitchTargets& t) { t.Options.LogMethod = false; }},
    SwitchRule{"/W", nullptr, [](SwitchTargets& t) { t.Options.LockComputer = true; }},
    SwitchRule{"/NW", "/W", [](SwitchTargets& t) { t.Options.LockComputer = false; }},
};

template <std::size_t N>
void ApplyRules(const CommandLineSwitches& line, const std::array<SwitchRule, N>& rules,
                SwitchTargets targets) {
  for (const SwitchRule& rule : rules) {
    if (!line.Has(rule.Text)) continue;
    if (rule.OverruledBy != nullptr && line.Has(rule.OverruledBy)) continue;
    rule.Apply(targets);
  }
}

}  // namespace

CommandLineSwitches::CommandLineSwitches(std::string_view raw_arguments)
    : m_text(Normalize(raw_arguments)) {}

std::string CommandLineSwitches::Normalize(std::string_view raw_arguments) {
  const std::string upper = ToUpper(raw_arguments);
  const std::size_t first = upper.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const std::size_t last = upper.find_last_not_of(' ');
  return upper.substr(first, last - first + 1);
}

bool CommandLineSwitches::Has(std::string_view switch_text) const {
  return !switch_text.empty() && m_text.find(switch_text) != std::string::npos;
}

void CommandLineSwitches::ApplyGroup1(RunOptions& options, bool& is_locked) const {
  ApplyRules(*this, kGroup1, {options, is_locked});
}

void CommandLineSwitches::ApplyGroup2(RunOptions& options) const {
  bool unused_lock = false;
  ApplyRules(*this, kGroup2, {options, unused_lock});
}

bool CommandLineSwitches::SelectsLibraries() const { return Has("/L="); }

bool CommandLineSwitches::SelectsLibrary(std::string_view library_name) const {
  const std::string wanted = "/L=" + ToUpper(Trim(library_name));
  if (wanted.size() == 3) return false;
  for (std::size_t at = m_text.find(wanted); at != std::string::npos;
       at = m_text.find(wanted, at + 1)) {
    const std::size_t end = at + wanted.size();
    if (end == m_text.size() || m_text[end] == ' ' || m_text[end] == '/') return true;
  }
  return false;
}

std::vector<std::string> CommandLineSwitches::SelectedLibraryNames() const {
  std::vector<std::string> names;
  for (std::size_t at = m_text.find("/L="); at != std::string::npos;
       at = m_text.find("/L=", at + 1)) {
    const std::size_t start = at + 3;
    const std::size_t end = m_text.find_first_of(" /", start);
    names.push_back(m_text.substr(start, end == std::string::npos ? end : end - start));
  }
  return names;
}

}  // namespace stockade
