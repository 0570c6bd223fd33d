#pragma once

#include <string>

namespace stockade {

class Session;

// Makes one library at a time current: finds and activates it, binds the passthrough object to
// it, works out its engine and schema owner, loads or reuses its cached facts (repairing three
// rows of its DM tables on the first visit) and brings the window's library labels and menus up
// to date.
class LibrarySwitch {
 public:
  explicit LibrarySwitch(Session& session) : m_session(session) {}

  // True when the library is current: also for an empty name and for the library that is
  // current already (nothing is refreshed then). On false the former library stays current with
  // its state as it was.
  bool ConnectLibrary(const std::string& library_name);

  // Sets SQLOwner to the owner that the current library's REMOTE_LIBRARIES gives for the target
  // library, when it gives one. Before any library is current the owner is "DOCSADM".
  bool CheckSQLSettings(const std::string& target_library);

  // Forgets what the cache holds of the system's installation in a library (kInstallationCells),
  // after a set-up, a trigger installation, an upgrade or a removal changed it: the current
  // library's facts are asked again at once and the menus follow them; any other library's are
  // asked at its next switch. So a run later in the same process sees the tables as they are and
  // writes its history and audit rows.
  void RefreshInstallationFacts(const std::string& library_name);

 private:
  // The menu items that follow the current library's facts.
  void ShowLibraryMenus();
  void LearnOwner(int index, const std::string& requested);
  void DetermineEngine();
  void NameEngine();
  // The facts step of a full switch, from the cache or the database.
  void LoadFacts(int index);
  bool AskTable(int index, int cell_number, const std::string& table);
  void RepairPrimaryGroup(int index);
  void RepairSecReason99(int index);
  void RepairPublicSecurityRow(int index);
  void LoadValidationTables(int index);
  void LoadServerFacts(int index);
  void LoadOverrideColumns(int index);
  void LoadClassificationColumns(int index);
  // A count query's first value as a flag cell: "-1" when the count passes the test.
  void AskCount(int index, int cell_number, const std::string& statement, bool exactly_two);

  Session& m_session;
};

}  // namespace stockade
