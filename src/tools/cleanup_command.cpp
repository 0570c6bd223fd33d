#include "tools/cleanup_command.h"

#include "session/library_command_frame.h"
#include "session/session.h"

namespace stockade {

void CleanupCommand::MNStockadeCleanup_Click() {
  if (m_session.RefusedWhileRunBusy()) return;
  // The clean-up has its own tests and reports; the frame only chooses the library.
  LibraryCommandFrame frame(m_session, {.CancelNotice = true});
  if (!frame.Ready()) return;
  m_cleanup.Cleanup("");
}

}  // namespace stockade
