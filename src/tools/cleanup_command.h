#pragma once

#include "run/queue_cleanup.h"

namespace stockade {

class Session;

// "Cleanup NEEDS_SECURING": the queue clean-up in its interactive form on a library the user
// chooses.
class CleanupCommand {
 public:
  explicit CleanupCommand(Session& session) : m_session(session), m_cleanup(session) {}

  // The menu command. Refused while a securing run is busy: the clean-up frees this
  // workstation's claimed rows, and other workstations would take the batch the run is still
  // securing.
  void MNStockadeCleanup_Click();

 private:
  Session& m_session;
  QueueCleanup m_cleanup;
};

}  // namespace stockade
