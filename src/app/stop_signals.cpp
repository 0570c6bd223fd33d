#include "app/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <csignal>

namespace stockade {

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_signals_seen{0};
static_assert(std::atomic<int>::is_always_lock_free);

int StatusOf(int signal_number) {
  return signal_number == SIGINT ? kExitInterrupted : kExitTerminated;
}

// Only async-signal-safe calls: an atomic count, write and _exit.
extern "C" void OnStopSignal(int signal_number) {
  if (g_signals_seen.fetch_add(1) > 0) _exit(StatusOf(signal_number));
  const char number = static_cast<char>(signal_number);
  const int saved_errno = errno;
  [[maybe_unused]] const ssize_t written = write(g_pipe[1], &number, 1);
  errno = saved_errno;
}

}  // namespace

void StopSignals::Catch() {
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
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
  // Called once: a second signal never reaches the pipe.
  m_notifier->setEnabled(false);
  if (m_on_stop) m_on_stop(StatusOf(number), number == SIGINT ? "SIGINT" : "SIGTERM");
}

}  // namespace stockade
