#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stockade {

class RowRewrite;
class Session;

// "Remove Duplicate Security": every (document, trustee) pair that has more than one SECURITY row
// is reduced to a single row. A deny wins, and the row kept never carries more access than one
// of the pair's rows had. The row kept stands at every moment of the repair, so a stop part-way
// leaves the pair no more open than it was, and the next run finishes it.
class DuplicateSecurityRemoval {
 public:
  explicit DuplicateSecurityRemoval(Session& session) : m_session(session) {}

  // The menu command: refused while a securing run is busy; otherwise the chosen library, a
  // first question, the pairs listed, a second question with their number, and the rewrite.
  void MNStockadeRemoveDupSecurity_Click();

  // The ACCESSRIGHTS the one row of a pair keeps, from the values of its rows. 16711680 (the
  // deny) when any row has it; 0 when any row has 0 and the library does not use enhanced access
  // lists, where 0 takes every right away; otherwise the largest positive value, or 0 when
  // there is none.
  static std::int32_t RightsToKeep(const std::vector<std::int32_t>& values, bool enhanced_acl);

 private:
  // A (document, trustee) pair, both "#0".
  struct Pair {
    std::string Thing;
    std::string Trustee;
  };

  void RemoveDuplicates();
  // The pairs with more than one row, THING 0 left out and an empty value logged and left out.
  std::vector<Pair> ReadDuplicatePairs();
  // Reduces one pair to its kept row; true when every statement of it was accepted.
  bool RepairPair(const Pair& pair, bool enhanced_acl, RowRewrite& rewrite);

  Session& m_session;
};

}  // namespace stockade
