#pragma once

// What a request to a firm's DM server costs beyond the database's own work, so that a measure
// on the simulator shows it: the network's round trip, spent by every statement of the
// passthrough, every key fetch and every profile save before it reaches the library database and
// outside any lock; and the time a write waits for another workstation's lock.
//
// Both come from the environment of the process, so the real program can be measured as users
// run it:
//   DMSIM_ROUND_TRIP_MS  the round trip in milliseconds (fractions allowed; unset or 0: none)
//   DMSIM_METER_FILE     a file that holds this process's counts (ServerCounts) as it runs; it is
//                        mapped into memory, so the counts stand even when the process ends at
//                        once without unwinding

#include <chrono>
#include <cstdint>
#include <string>

namespace dmsim {

// The counts of one process. A file written by ServerLink holds exactly this record.
struct ServerCounts {
  std::int64_t Statements = 0;  // passthrough Execute calls
  std::int64_t KeyFetches = 0;  // getNextKey calls
  std::int64_t Saves = 0;       // profile saves
  std::int64_t RoundTrips = 0;  // all three: each crosses the network once
  std::int64_t RoundTripNanoseconds = 0;
  std::int64_t LockWaits = 0;  // writes that found another connection's lock
  std::int64_t LockWaitNanoseconds = 0;
};

enum class Request { Statement, KeyFetch, Save };

class ServerLink {
 public:
  // No delay and no file: the counts are kept in memory only.
  ServerLink();
  ServerLink(std::chrono::nanoseconds round_trip, const std::string& meter_file);
  ~ServerLink();
  ServerLink(const ServerLink&) = delete;
  ServerLink& operator=(const ServerLink&) = delete;

  // The round trip DMSIM_ROUND_TRIP_MS gives; a value that is not a number from 0 to 1000
  // milliseconds is none.
  static std::chrono::nanoseconds RoundTripFromEnvironment();
  // The file DMSIM_METER_FILE names; empty when it is not set.
  static std::string MeterFileFromEnvironment();

  // One request crosses the network: waits out the round trip and counts it.
  void Cross(Request request);

  // A write waited this long for another connection's lock; `first` on its first wait.
  void AddLockWait(std::chrono::nanoseconds waited, bool first);

  const ServerCounts& Counts() const { return *m_counts; }

  // The counts a meter file holds; nothing when it cannot be read.
  static bool ReadCounts(const std::string& meter_file, ServerCounts& counts);

 private:
  std::chrono::nanoseconds m_round_trip{0};
  ServerCounts m_own;
  ServerCounts* m_counts = &m_own;  // the mapped file's record, or m_own
  void* m_mapping = nullptr;
};

}  // namespace dmsim
