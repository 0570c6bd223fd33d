#pragma once

// Installs, or installs again, the queue triggers of one library: PROFILE_NEEDS_SECURING on
// PROFILE and, on SQL Server and Sybase where PD_FILE_PART links to MATTER, the file-part trigger.

#include <cstdint>
#include <string>

namespace stockade {

class Session;

// The queue columns the cursor triggers write, added and registered where they are missing.
enum class QueueColumn { LAST_UPDATE, DOCSTATUS };

// Returns true when the triggers were created and found afterwards. Refuses (false, with its own
// logged and shown message) a login the user declines, a library without the queue or wall
// table, a user who does not administer the library, and a queue column that cannot be added;
// none of these touches the old trigger. Does nothing and returns false when the engine of the
// library current at the call is not known. The library current at the call is current again
// when it returns, on every way out.
bool StockadeSetupTriggers(Session& session, const std::string& source_library_name);

// The statements of the queue-column step.
std::string QueueColumnCountStatement(QueueColumn column);
std::string QueueColumnRegisteredStatement(QueueColumn column);
std::string AddQueueColumnStatement(QueueColumn column);
std::string RemoveQueueColumnRegistrationStatement(QueueColumn column);
std::string RegisterQueueColumnStatement(QueueColumn column, std::int32_t key);

}  // namespace stockade
