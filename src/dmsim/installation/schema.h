#pragma once

// The DM tables of a simulated library, with the data dictionary (DOCSTABLE, DOCSCOLUMN) that
// describes them as a DM library does, and the SYSTEMKEY counter. Tables carry no keys or
// unique constraints: a DM database accepts duplicate rows, and the system has to cope with
// them. Every text column compares as SQL Server's default collation does.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "dmsim/server/library_db.h"

namespace dmsim {

// Raised when a statement of the schema, the demo or a fixture is rejected.
class SchemaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SchemaOptions {
  // Libraries listed in REMOTE_LIBRARIES, in order; the library itself when empty.
  std::vector<LibraryConfig> RemoteLibraries = {};
  // SYSTEMKEY's last key given out; fixture and demo ids stay below it.
  std::int32_t LastKey = 100000;

  // DOCSPARMS: one row with these flags, or no row at all.
  bool DocsParmsRow = true;
  std::string EnhancedAcl = "N";
  std::string NetworkSecurity = "N";
  std::string ProfSec = "N";

  // Library variants.
  bool Classified = false;  // CLASSIFICATION, PROFILE.SEC_CLASS, PEOPLE and GROUPS.CLEARANCE
  bool Hr = false;          // PS_LINK, PS_UPLOAD_PR, PROFILE.PS_UPLOAD_PR, DOCUMENTTYPES.PS_SECURED
  bool ItemTypeColumn = true;        // PROFILE.ITEM_TYPE (missing in old libraries)
  bool RecordColumn = true;          // PROFILE.RECORD, registered in DOCSCOLUMN
  bool OverrideColumn = true;        // PROFILE.BYPASS_WALLS, a registered check box
  bool RegisterSecurityLink = true;  // DOCSCOLUMN row of PROFILE.SECURITY_LINK
  bool ProfileClientLink = true;     // DOCSCOLUMN link PROFILE.CLIENT -> CLIENT
  bool PrimaryGroupLink = true;      // DOCSCOLUMN link PEOPLE.PRIMARY_GROUP -> GROUPS
  bool FilePartMatterLink = true;    // DOCSCOLUMN link PD_FILE_PART.MATTER -> MATTER
  bool AuditTable = false;           // TARN_AUDIT_SEC
  bool NeedsFoldering = false;       // NEEDS_FOLDERING
  bool SecureValues = false;         // SECURE_VALUES, the older wall table
};

// Fixed SYSTEM_IDs of the rows the schema writes; every other id of a library must differ.
inline constexpr std::int32_t kDocsUsersGroupId = 0;
inline constexpr std::int32_t kFolderAppId = 460;
inline constexpr std::int32_t kFirstRemoteLibraryId = 451;

// Creates every DM table of a new, empty library with its data-dictionary rows, the
// REMOTE_LIBRARIES rows, the DOCS_USERS group, the 'FOLDER' application and the key counter.
// Throws SchemaError when a statement is rejected.
void CreateLibrarySchema(LibraryDb& db, const SchemaOptions& options);

// Runs native SQL on the library and throws SchemaError when it is rejected.
SqlOutcome ExecuteNativeOrThrow(LibraryDb& db, const std::string& sql);

// Runs an SQL Server statement on the library and throws SchemaError when it is rejected.
SqlOutcome ExecuteOrThrow(LibraryDb& db, const std::string& statement);

// A text as an SQL literal: quoted, with every ' doubled.
std::string SqlQuote(const std::string& text);

}  // namespace dmsim
