#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stockade {

class Session;

// "Remove Duplicate Walls": first gives every owner-qualified STOCKADE_LINK.TABLE_NAME the stored
// "[OWNER]." form, then collapses every set of equal wall rows into one row.
//
// The names are worked on in an escaped form, "[OWNER]" written "{OWNER}", and go into the
// statements as quoted values, which the gateway leaves as they are: as "[OWNER]".
class DuplicateWallRemoval {
 public:
  explicit DuplicateWallRemoval(Session& session) : m_session(session) {}

  // The menu command: refused while a securing run is busy; otherwise the chosen library, the
  // set-up and rights checks, both phases. Each set of equal rows keeps one row standing at
  // every step, so a stop part-way loses no wall row and the next run finishes the work.
  void MNStockadeRemoveDupWalls_Click();

  // The text with every "[OWNER]" (any letter case) written as "{OWNER}".
  static std::string OwnerEscaped(std::string_view text);
  // The statement form of the "[OWNER]." name a TABLE_NAME stands for: "{OWNER}." and the
  // trimmed text after its first ".", or the name itself (escaped) when it has no ".".
  static std::string NormalName(std::string_view table_name);
  // Whether the first phase rewrites the name: it has a "." and the trimmed text before it is
  // not exactly "[OWNER]".
  static bool NeedsOwnerRewrite(std::string_view table_name);

 private:
  void RemoveDuplicates();
  void RewriteOwnerPrefixes();

  Session& m_session;
};

}  // namespace stockade
