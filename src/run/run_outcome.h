#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stockade {

// How a securing run went, over all its passes: what an unattended run's exit status is taken
// from.
struct RunOutcome {
  // Whether a pass got past the DM connection check and its starting library.
  bool Started = false;
  // The log line that stopped the run before its libraries, when it did not start.
  std::string StartFailure;
  // Ticked libraries that passed the checks of a visit and were worked, and the names of those
  // that were not (cannot be connected, not set up, no UNIV_ACCESS 255, no profile-level
  // security), or the name and the server's text in parentheses when it refused the claim.
  std::int64_t LibrariesWorked = 0;
  std::vector<std::string> PassedOver;
  std::int64_t DocumentsFailed = 0;
  std::int64_t DocumentsSecured = 0;
  // The rows left in the queues of the ticked libraries, counted when it was stopped; -1
  // when it was not stopped or they could not be counted.
  std::int64_t StillQueued = -1;
  // The queue rows this workstation (MachineName) still held when the run ended: let-go
  // statements the server kept refusing. Its next start lets go of them.
  std::int64_t StillClaimed = 0;
  std::string MachineName;
  // The run's end message ("Security generation complete.", "... stopped: ...", the libraries
  // passed over), empty when it had nothing to say.
  std::string Summary;
  // The library and the server's text of the last write it refused for a failed document.
  std::string RefusedWrite;
  // The run was cancelled (Exit or Esc) before it had walked every ticked library.
  bool Cancelled = false;
  // The Error lines of wall rows that wrote nothing (they name no one the library knows, or their
  // rights cannot be read) and of walled documents left closed because their walls name no one.
  std::vector<std::string> WallErrors;
};

// ", N still claimed by <computer>" for the run's end line when it left rows held, else "".
std::string StillClaimedClause(const RunOutcome& outcome);

}  // namespace stockade
