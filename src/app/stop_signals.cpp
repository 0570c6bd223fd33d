#include "app/stop_signals.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

namespace stockade {

namespace {

int g_pipe[2] = {-1, -1};
// The first stop signal: its number (0 until it came), the process that sent it (-1 when no
// process did: Ctrl+C at a terminal) and when it came (monotonic nanoseconds, 0 until recorded).
std::atomic<int> g_first_signal{0};
std::atomic<int> g_first_sender{0};
std::atomic<std::int64_t> g_first_at{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

int StatusOf(int signal_number) {
  return signal_number == SIGINT ? kExitInterrupted : kExitTerminated;
}

std::int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Never 0, which stands for "not yet recorded".
  return (static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec) | 1;
}

// The process that sent the signal with kill(), or -1: a terminal's Ctrl+C reaches each process
// of its group once, so a signal the kernel sends is never a copy.
int SenderOf(const siginfo_t* info) {
  return info != nullptr && info->si_code == SI_USER ? static_cast<int>(info->si_pid) : -1;
}

// A later signal that is a copy of the first: the same signal from the same process, within
// kStopSignalCopyWindowMs of it.
bool IsCopyOfTheFirst(int signal_number, int sender, std::int64_t at) {
  // The first may still be being recorded by a handler on another thread: a few instructions.
  std::int64_t first_at = 0;
  while ((first_at = g_first_at.load()) == 0) {
  }
  return sender != -1 && signal_number == g_first_signal.load() &&
         sender == g_first_sender.load() &&
         at - first_at <= std::int64_t{kStopSignalCopyWindowMs} * 1'000'000;
}

// Only async-signal-safe calls: atomics, clock_gettime, write and _exit.
extern "C" void OnStopSignal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const int sender = SenderOf(info);
  const std::int64_t at = MonotonicNanoseconds();
  int expected = 0;
  if (!g_first_signal.compare_exchange_strong(expected, signal_number)) {
    // A second signal sent on purpose ends the program at once; a copy is the first stop again.
    if (!IsCopyOfTheFirst(signal_number, sender, at)) _exit(StatusOf(signal_number));
    errno = saved_errno;
    return;
  }
  g_first_sender.store(sender);
  g_first_at.store(at);
  const char number = static_cast<char>(signal_number);
  [[maybe_unused]] const ssize_t written = write(g_pipe[1], &number, 1);
  errno = saved_errno;
}

}  // namespace

void StopSignals::Catch() {
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_sigaction = OnStopSignal;
  // One handler at a time on this thread: a SIGINT does not interrupt the SIGTERM's handler.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

StopSignals::StopSignals(std::function<void(int, const std::string&)> on_stop, QObject* parent)
    : QObject(parent), m_on_stop(std::move(on_stop)) {
  Catch();
  if (g_pipe[0] < 0) return;
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::Read);
}

StopSignals::~StopSignals() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

void StopSignals::Read() {
  char number = 0;
  if (read(g_pipe[0], &number, 1) != 1) return;
  // Called once: neither a copy nor a second signal reaches the pipe.
  m_notifier->setEnabled(false);
  if (m_on_stop) m_on_stop(StatusOf(number), number == SIGINT ? "SIGINT" : "SIGTERM");
}

}  // namespace stockade
