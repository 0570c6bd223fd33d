#pragma once

#include <string>

namespace stockade {

class Session;

// Makes one library at a time current: finds and activates it, binds the passthrough object to
// it, works out its engine and schema owner, loads or reuses its cached facts (repairing three
// rows of its DM tables on the first visit) and brings the window's library labels and menus up
// to date.
//
// library_switch.cpp holds the switch itself; library_facts.cpp the library facts it loads on a
// first visit (LoadFacts and the Load*, Ask* and Repair* members).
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
  // The steps of a switch, in the order it takes them. The library array, one cell row per
  // library of the DM session, is made on the first switch.
  void CreateLibraryArray();
  // The library's row of the library array; 0 (with a warning) when it has none.
  int LibraryIndex(const std::string& requested);
  // Finds the requested library among the session's libraries and makes it LibObject; false
  // (logged) when the libraries cannot be read or none has that name.
  bool SetLibObject(const std::string& requested);
  // The user, primary group and library labels of the window; false (logged) when the library
  // gives no user name.
  bool ShowLibraryLabels();
  // Creates the passthrough object and hands it the session's token; false (logged) when it
  // could not be created.
  bool CreatePassthrough();
  // The last step, once the library is bound: its menu item ticked, its facts loaded and shown.
  void ShowConnectedLibrary(int index, const std::string& library_name_as_given);
  // The menu items that follow the current library's facts.
  void ShowLibraryMenus();
  void LearnOwner(int index, const std::string& requested);
  void DetermineEngine();
  void NameEngine();
  // The facts step of a full switch, from the cache or the database.
  void LoadFacts(int index);
  // A DOCSPARMS column, upper-cased, as the cell keeps it ("N" when the table has no row).
  const std::string& AskDocsParms(int index, int cell_number, const std::string& column);
  void LoadPrimaryGroupAccess(int index);
  // Which of the system's own tables the library holds.
  void LoadInstalledTables(int index, const std::string& library);
  void LoadFilePartMatterColumn(int index, const std::string& library);
  bool AskTable(int index, int cell_number, const std::string& table);
  void RepairPrimaryGroup();
  void RepairSecReason99(int index);
  void RepairPublicSecurityRow(int index);
  void LoadValidationTables(int index);
  void LoadServerFacts(int index);
  void LoadOverrideColumns(int index);
  void LoadClassificationColumns(int index);
  // A count query's first value as a flag cell: "-1" when the count passes the test. Returns the
  // cell's flag.
  bool AskCount(int index, int cell_number, const std::string& statement, bool exactly_two);

  Session& m_session;
};

}  // namespace stockade
