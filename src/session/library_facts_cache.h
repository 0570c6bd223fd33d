#pragma once

#include <array>
#include <string>
#include <vector>

namespace stockade {

// The cells of one library's entry in LibraryArray. A fact is asked of the database while its
// cell is empty and taken from the cell afterwards, for the life of the process.
namespace cell {
inline constexpr int kName = 1;                    // the library's name, upper-cased
inline constexpr int kEnhancedAcl = 3;             // DOCSPARMS.ENHANCED_ACL
inline constexpr int kNetworkSecurity = 4;         // DOCSPARMS.NETWORK_SECURITY
inline constexpr int kPrimaryGroupUnivAccess = 5;  // GROUPS.UNIV_ACCESS of the primary group
inline constexpr int kSettingsTable = 7;           // TARN_SETTINGS exists
inline constexpr int kStockadeInstalled = 8;       // STOCKADE_LINK exists
inline constexpr int kProxyTable = 9;              // TARN_PROXY exists
inline constexpr int kAuditSecTable = 10;          // TARN_AUDIT_SEC exists
inline constexpr int kBypassColumn = 13;
inline constexpr int kIncludeColumn = 14;
inline constexpr int kTarnSecurityTable = 15;      // TARN_SECURITY exists
inline constexpr int kClassificationColumns = 19;  // "PROFILE:PEOPLE,GROUPS" or "*NONE*"
inline constexpr int kOwner = 20;                  // the schema owner
inline constexpr int kPublicSecurityRow = 28;      // ACCESSRIGHTS of SECURITY 0/0 before repair
inline constexpr int kSecReasonTable = 29;         // SEC_REASON exists
inline constexpr int kSecReason99 = 30;            // SEC_REASON holds CODE 99
inline constexpr int kLookupSecurityTable = 31;    // LOOKUP_SECURITY exists
inline constexpr int kSecurityLink = 32;           // PROFILE.SECURITY_LINK registered
inline constexpr int kFilePartMatterColumn = 33;   // PD_FILE_PART column to MATTER or "*NONE*"
inline constexpr int kQueueLastUpdate = 34;        // NEEDS_SECURING.LAST_UPDATE registered
inline constexpr int kQueueDocStatus = 35;         // NEEDS_SECURING.DOCSTATUS registered
inline constexpr int kDatabaseVersion = 36;        // server product version (not Oracle)
inline constexpr int kCompatibilityLevel = 37;     // compatibility level (not Oracle)
inline constexpr int kLinkColumns = 38;            // STOCKADE_LINK.LINK_THING and LINK_TABLE_NAME
}  // namespace cell

// The facts of the system's own installation in a library: its tables and the registered queue
// and wall columns. Set-up, trigger installation, upgrade and removal change them.
inline constexpr std::array<int, 8> kInstallationCells = {
    cell::kSettingsTable,     cell::kStockadeInstalled, cell::kProxyTable,     cell::kAuditSecTable,
    cell::kTarnSecurityTable, cell::kQueueLastUpdate,   cell::kQueueDocStatus, cell::kLinkColumns};

inline constexpr int kLibraryInfoCells = 44;
using LibraryInfo = std::array<std::string, kLibraryInfoCells>;

// A DM validation table of a library that has LOOKUP_SECURITY.
struct ValidationTableEntry {
  std::string Library;    // the library's name as the DM gives it
  std::string TableName;  // DOCSTABLE.TABLE_NAME
  std::string SystemId;   // DOCSTABLE.SYSTEM_ID, "#0"
};

// What the system knows of each library, asked once per process. Index i (1..LibraryCount) is
// the i-th library of the DM session at the first switch; index 0 serves every name that is not
// among them.
class LibraryFactsCache {
 public:
  bool IsCreated() const { return !LibraryArray.empty(); }
  // Creates empty entries for indexes 0 to library_count.
  void Create(int library_count);
  int LibraryCount() const { return IsCreated() ? static_cast<int>(LibraryArray.size()) - 1 : 0; }

  // The index whose name cell equals the name (compared upper-cased), or 0.
  int FindIndex(const std::string& name) const;
  std::string& Cell(int index, int cell_number) { return LibraryArray.at(index).at(cell_number); }
  const std::string& Cell(int index, int cell_number) const {
    return LibraryArray.at(index).at(cell_number);
  }

  // Set-up's note that it created a table: "-1" into that presence cell of the library's entry.
  void MarkPresent(const std::string& library_name, int cell_number);

  std::vector<LibraryInfo> LibraryArray;
  // Appended library by library at the first switch to each; never cleared.
  std::vector<ValidationTableEntry> ValidationTables;
  int ValidationTableCount() const { return static_cast<int>(ValidationTables.size()); }
};

}  // namespace stockade
