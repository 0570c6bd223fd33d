#pragma once

#include <string>

namespace stockade {

class Session;

// "Fix Security issues": gives DOCS_USERS (everyone) full access to the documents nobody can
// reach: those whose single SECURITY row denies a trustee other than DOCS_USERS, and the
// profiles that have no SECURITY row at all. Existing rows are never changed or removed, and a
// document with two or more rows is left alone.
class SecurityRepair {
 public:
  explicit SecurityRepair(Session& session) : m_session(session) {}

  // The menu command: refused while a securing run is busy; otherwise the chosen library, the
  // rights check, the confirmation and the two repairs.
  void MNStockadeFix_Click();

  // The confirmation asked before the work.
  static const std::string& Confirmation();

 private:
  void RepairSecurity();

  Session& m_session;
};

}  // namespace stockade
