#include "dmsim/server/server_link.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace dmsim {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr double kLongestRoundTripMs = 1000;
constexpr std::chrono::microseconds kAwakeWait(100);

std::int64_t Nanoseconds(std::chrono::nanoseconds span) { return span.count(); }

}  // namespace

ServerLink::ServerLink() = default;

ServerLink::ServerLink(std::chrono::nanoseconds round_trip, const std::string& meter_file)
    : m_round_trip(round_trip) {
  if (meter_file.empty()) return;
  const int fd = ::open(meter_file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  void* mapping = MAP_FAILED;
  if (::ftruncate(fd, sizeof(ServerCounts)) == 0) {
    mapping = ::mmap(nullptr, sizeof(ServerCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  ::close(fd);
  if (mapping == MAP_FAILED) return;
  m_mapping = mapping;
  m_counts = new (mapping) ServerCounts();
}

ServerLink::~ServerLink() {
  if (m_mapping != nullptr) ::munmap(m_mapping, sizeof(ServerCounts));
}

std::chrono::nanoseconds ServerLink::RoundTripFromEnvironment() {
  const char* text = std::getenv("DMSIM_ROUND_TRIP_MS");
  if (text == nullptr || *text == '\0') return {};
  char* end = nullptr;
  const double ms = std::strtod(text, &end);
  if (*end != '\0' || !std::isfinite(ms) || ms <= 0 || ms > kLongestRoundTripMs) return {};
  return std::chrono::nanoseconds(std::llround(ms * 1e6));
}

std::string ServerLink::MeterFileFromEnvironment() {
  const char* path = std::getenv("DMSIM_METER_FILE");
  return path != nullptr ? path : "";
}

void ServerLink::Cross(Request request) {
  switch (request) {
    case Request::Statement:
      ++m_counts->Statements;
      break;
    case Request::KeyFetch:
      ++m_counts->KeyFetches;
      break;
    case Request::Save:
      ++m_counts->Saves;
      break;
  }
  ++m_counts->RoundTrips;
  if (m_round_trip.count() <= 0) return;
  // A sleep ends some tens of microseconds late, a tenth of a short round trip: sleep for most
  // of it and wait out the rest awake.
  const auto start = SteadyClock::now();
  const auto end = start + m_round_trip;
  if (m_round_trip > kAwakeWait) std::this_thread::sleep_until(end - kAwakeWait);
  while (SteadyClock::now() < end) std::this_thread::yield();
  m_counts->RoundTripNanoseconds += Nanoseconds(SteadyClock::now() - start);
}

void ServerLink::AddLockWait(std::chrono::nanoseconds waited, bool first) {
  if (first) ++m_counts->LockWaits;
  m_counts->LockWaitNanoseconds += Nanoseconds(waited);
}

bool ServerLink::ReadCounts(const std::string& meter_file, ServerCounts& counts) {
  const int fd = ::open(meter_file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  ServerCounts read_counts;
  const bool ok =
      ::read(fd, &read_counts, sizeof read_counts) == static_cast<ssize_t>(sizeof read_counts);
  ::close(fd);
  if (ok) counts = read_counts;
  return ok;
}

}  // namespace dmsim
