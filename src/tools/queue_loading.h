#pragma once

// What the commands that queue documents in bulk share: the test that a document is not queued
// yet, and the tally of their INSERT ... SELECT statements.

#include <cstdint>
#include <string>

namespace stockade {

class Session;

// The condition that the queue holds no waiting row (STATUS 0 or NULL) of the table ("PROFILE"
// or "PD_FILE_PART") for the document whose number the expression gives: a document is never
// waiting twice under one table. A row a workstation holds does not count: that securing may
// have read the document, or the walls, before the change that queues it now, so the document
// waits beside it, as the queue trigger has it wait. A correlated NOT EXISTS rather than NOT IN
// over the queue: a queue row without a SID cannot make it false for every document, and the
// server finds each document's rows through the queue's (TABLE_NAME, SID) index.
std::string NotWaiting(const std::string& doc_number, const std::string& queue_table = "PROFILE");
// The condition, appended to a DELETE of queue rows that queues documents again, that spares the
// rows a workstation holds (STATUS 1 and its name in LOCKED_BY): it is securing the document
// now, and its claim must stand until it lets go. Oracle stores '' as NULL.
std::string HeldRowsSpared(bool oracle);

// The rows a command's INSERT statements added to the queue and the statements the server
// refused (the gateway logged why).
struct QueueInsertTally {
  std::int64_t Added = 0;
  std::int32_t Rejected = 0;

  // Runs one INSERT through the gateway and counts what it did.
  void Run(Session& session, const std::string& statement);
  // The command's report, with a warning line when statements were refused, so that a count of
  // 0 is never taken for "nothing to add".
  std::string Report(const std::string& text) const;
  // Information, or a warning when statements were refused.
  int ReportStyle() const;
};

}  // namespace stockade
