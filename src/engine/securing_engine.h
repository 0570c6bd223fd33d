#pragma once

// The document securing engine: decides and writes the security of one queued document from its
// walls, the proxy users and the main window's options, by clearance level, or (a file part)
// through the walls of its matter and client. The queue driver calls it with the document's
// library current.

#include <cstdint>
#include <string>
#include <vector>

namespace stockade {

class Session;
class SecurityWriters;

// One cached STOCKADE_LINK row of the current library (the wall cache `LinkRows`).
struct WallLinkRow {
  std::string THING;            // the walled item's SYSTEM_ID, never "0"
  std::string TABLE_NAME;       // the walled item's table
  std::string LINK_THING;       // the qualifier item's SYSTEM_ID, "0" when the row has none
  std::string LINK_TABLE_NAME;  // the qualifier item's table, empty when the row has none
};

// What clearance securing made of a document.
enum class ClearanceOutcome {
  Secured,        // trustees replaced by clearance level; the queue row was removed
  NotApplicable,  // no classification (or none in this library): secure it from its walls
  Failed,         // a write was rejected: the queue row stays and a retry is counted
};

// The methods are virtual so that tests of the queue driver can stand in for the engine.
class SecuringEngine {
 public:
  SecuringEngine(Session& session, SecurityWriters& writers);
  virtual ~SecuringEngine();
  SecuringEngine(const SecuringEngine&) = delete;
  SecuringEngine& operator=(const SecuringEngine&) = delete;

  // The profile link query of TableName in the current library, built once per table and library
  // and kept for the life of the process; empty when none could be built.
  virtual std::string BuildSQLStmt(const std::string& TableName);

  // Secures one document of the current library (by DOCNUMBER). True when it is done (secured,
  // bypassed or no longer found), false when it failed. Sets NoRetryUpdate.
  virtual bool ReAssignRights(const std::string& ProfileSQLStmt, std::int32_t DocNumber,
                      const std::string& SourceTable);

  virtual ClearanceOutcome SetClearance(std::int32_t DocNumber);

  // Works one PD_FILE_PART queue row (its SID is the document number). True when done.
  virtual bool ReassignFilePart(std::int32_t Sid);

  // The wall cache of the current library, loaded by the queue driver before a batch and read
  // here; LinkRows.size() is the row count.
  std::vector<WallLinkRow> LinkRows;
  // 0 on entry to ReAssignRights; -1 when the queue row is to be left as it is (released at the
  // end of the batch).
  std::int16_t NoRetryUpdate = 0;

 private:
  Session& m_session;
  SecurityWriters& m_writers;
};

}  // namespace stockade
