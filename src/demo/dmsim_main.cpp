// The `dmsim` executable: the simulated DM's command, with the system's own set-up for a
// demonstration installation.

#include <string>
#include <vector>

#include "demo/system_setup.h"
#include "dmsim/command/dmsim_command.h"
#include "host/system_clock.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  host::SystemClock clock;
  return dmsim::RunCommand(args, clock, demo::SetUpDemonstration);
}
