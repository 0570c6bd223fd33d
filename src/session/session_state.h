#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dm/dm_client.h"
#include "session/product_names.h"

namespace stockade {

// Engine codes as the DM reports them; 2 and 5 are Oracle, 6 Sybase, 0 not determined, anything
// else Microsoft SQL Server.
inline bool IsOracleEngine(std::int32_t engine) { return engine == 2 || engine == 5; }

// The command-line switches that the work below the start-up acts on, as the start-up read them.
struct ProcessSwitches {
  bool StartsRun = false;     // "/G": a securing run starts at once
  bool EndsAfterRun = false;  // "/X": the program ends when the run does
  bool NoCheck = false;       // "/NOCHECK": a run starts without testing the DM connection
  bool Odd = false;           // "/ODD": only queue rows with an odd document number are claimed
  bool Even = false;          // "/EVEN": only those with an even one; "/ODD" wins over it
  bool NoDisplay = false;     // started without a display: nobody sees the window

  // "/G" with "/X", or "/G" without a display (a looping workstation a service starts): nobody
  // answers a box, so none is shown and questions are answered Yes.
  bool Unattended() const { return StartsRun && (EndsAfterRun || NoDisplay); }
};

// Values of the whole process, set by the start-up and read everywhere.
struct ProcessState {
  std::string AppTitle = kAppTitle;        // title of every message box
  std::string ProductName = kProductName;  // named in messages and log lines
  std::string CommandLine;                 // the switches given, upper-cased ("/G /X")
  ProcessSwitches Switches;                // what the program does with them
  std::string MachineName;                 // LOCKED_BY of this workstation's queue claims
  std::string DMVersion;                   // DM client version from the registry; may be empty
  std::string BuildSerial;
  std::string BuildDate;
  std::uintptr_t MainWindowHandle = 0;  // handed to the DM log-on
  bool IsBusy = false;                  // a securing run is in progress
  bool CancelRequested = false;
  // A stop signal came (a service manager or Ctrl+C): nobody is there to read a message box, so
  // none is shown until the program has ended.
  bool StoppedBySignal = false;
  // Passes of the securing run per library, by upper-cased library name; kept for the life of
  // the process. Keyed by name so that a re-ordered library list keeps each library's count.
  std::map<std::string, std::int32_t> LibraryPassCount;
  // The audit table being written, if any; the old-client statement rewrite spares it.
  std::string CurrentAuditTable;
};

// The DM client objects of the session; an empty pointer is an object that is not set.
struct DmObjects {
  std::shared_ptr<platform::dm::DmApplication> FusionApp;
  std::shared_ptr<platform::dm::DmLibraries> LibsObject;
  std::shared_ptr<platform::dm::DmLibrary> LibObject;  // the current library
  std::shared_ptr<platform::dm::PcdSql> pSQL;          // bound to the current library
  std::shared_ptr<platform::dm::DmLoginSession> DMLogin;
  std::string FusionDST;  // the security token taken at start-up
  std::shared_ptr<platform::dm::DmProfile> CurrentProfile;
  std::shared_ptr<platform::dm::DmProject> CurrentProject;
};

// What the system knows of the current library; replaced by every full library switch.
struct CurrentLibraryState {
  std::string SQLOwner;  // schema owner put in place of "[OWNER]"
  std::int32_t DatabaseEngine = 0;
  std::string DatabaseEngineName;
  std::string OuterJoinOperator;
  std::string DatabaseVersion;     // left as it was when the library is on Oracle
  std::string CompatibilityLevel;  // left as it was when the library is on Oracle
  std::string EnhancedACL;         // "Y", "N", ... upper-cased
  std::string NetworkSecurity;
  std::int32_t PrimaryGroupUnivAccess = 0;
  bool SettingsTablePresent = false;
  bool StockadeInstalled = false;
  bool ProxyTablePresent = false;
  bool AuditSecTablePresent = false;
  bool TarnSecurityPresent = false;
  bool SecReasonTablePresent = false;
  bool LookupSecurityPresent = false;
  bool SecurityLinkPresent = false;
  bool QueueHasLastUpdate = false;
  bool QueueHasDocStatus = false;
  bool LinkColumnsPresent = false;
  bool PSLinkMode = false;
  // "***NONE***" when the library's TARN_SETTINGS defines no such column, empty when the library
  // has no TARN_SETTINGS; readers treat both as no column.
  std::string BypassColumn;
  std::string IncludeColumn;
  std::string FilePartMatterColumn;   // empty when there is none
  std::string ClassificationColumns;  // "PROFILE:PEOPLE,GROUPS", empty when there is none
};

// The text that marks an override column as unset.
inline constexpr const char* kNoOverrideColumn = "***NONE***";

// The override definition rows of the current library's TARN_SETTINGS: SUB_KEY ('BYPASS' or
// 'INCLUDE') and CHAR_VAL (the PROFILE column).
inline constexpr const char* kOverrideDefinitionQuery =
    "SELECT SUB_KEY, CHAR_VAL FROM [OWNER].TARN_SETTINGS WHERE MASTER_KEY = 'STOCKADE' AND "
    "SECTION_KEY = 'OVERRIDE_DEFINITION' AND KEY_TYPE = 1";
// The columns of kOverrideDefinitionQuery, in its order.
enum OverrideDefinitionColumn : std::size_t {
  kOverrideSubKey,
  kOverrideCharVal,
  kOverrideDefinitionColumns
};

}  // namespace stockade
