#pragma once

// The `dmsim` command's use of the system's own set-up: `dmsim init --demo` gives the
// demonstration's first library the system's tables and queue triggers exactly as the program's
// Setup menu would. Part of the command only (target dmsim_command); the simulated DM's library
// knows nothing of the system.

#include <string>
#include <vector>

#include "dmsim/installation.h"
#include "platform/host/host_services.h"

namespace dmsim {

struct SystemSetupOutcome {
  // The set-up reported success: its completion box, and no warning or error box.
  bool Completed = false;
  // The questions it asked (each answered Yes) and the other boxes it showed, in order, with
  // their line breaks as the program writes them.
  std::vector<std::string> Questions;
  std::vector<std::string> Messages;
  // The set-up's log, every step of it.
  std::string LogFile;
};

// Runs the program's "Setup a Library" command on `library` as the installation's DM user would:
// the library chosen in the DM dialog, every question answered Yes. The log goes to
// log_file_name, dated as the program dates its log.
SystemSetupOutcome SetUpSystem(const Installation& installation, const std::string& library,
                               platform::host::Clock& clock, const std::string& log_file_name);

// The system in a new demonstration installation: set up in the primary library as above, the log
// in the installation's folder, then the demonstration's walls, proxy and queued edits
// (AddDemoSystemRows). The other library stays without the system, for trying the Setup menu
// on. Throws what the library database throws.
SystemSetupOutcome SetUpDemonstration(const Installation& installation,
                                      platform::host::Clock& clock);

}  // namespace dmsim
