#pragma once

// The `dmsim` command: creates a simulated DM installation and works on its libraries as a DM
// user or administrator would.
//
// A demonstration installation also gets the system itself, set up by the system's own code; the
// simulated DM knows nothing of the system, so the executable hands that step in.

#include <functional>
#include <string>
#include <vector>

#include "dmsim/installation/installation.h"
#include "platform/host/host_services.h"

namespace dmsim {

// What setting up the system in a library reported.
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

// Gives a new demonstration installation the system (`dmsim init --demo`).
using DemonstrationSetUp =
    std::function<SystemSetupOutcome(const Installation&, platform::host::Clock&)>;

// Runs one command line (without the program's name) and gives the exit status: 0 done, 1 a
// rejected statement or a failure, 2 a usage error; the failure's text goes to standard error.
int RunCommand(const std::vector<std::string>& args, platform::host::Clock& clock,
               const DemonstrationSetUp& set_up);

}  // namespace dmsim
