#pragma once

// The demonstration's use of the system's own set-up: `dmsim init --demo` gives the
// demonstration's first library the system's tables and queue triggers exactly as the program's
// Setup menu would. It stands above both the simulated DM and the system; the simulated DM
// knows nothing of the system.

#include <string>
#include <vector>

#include "dmsim/command/dmsim_command.h"
#include "dmsim/installation/installation.h"
#include "platform/host/host_services.h"

namespace demo {

using dmsim::SystemSetupOutcome;

// Runs the program's "Setup a Library" command on `library` as the installation's DM user would:
// the library chosen in the DM dialog, every question answered Yes. The log goes to
// log_file_name, dated as the program dates its log.
SystemSetupOutcome SetUpSystem(const dmsim::Installation& installation, const std::string& library,
                               platform::host::Clock& clock, const std::string& log_file_name);

// The system in a new demonstration installation: set up in the primary library as above, the log
// in the installation's folder, then the demonstration's walls, proxy and queued edits
// (AddDemoSystemRows). The other library stays without the system, for trying the Setup menu
// on. Throws what the library database throws.
SystemSetupOutcome SetUpDemonstration(const dmsim::Installation& installation,
                                      platform::host::Clock& clock);

}  // namespace demo
