#pragma once

// SIGINT and SIGTERM stop the run and end the program. The handler only records the signal and
// writes its number to a pipe; the event loop reads it at the next yield and calls `on_stop` on
// the main thread. A second signal ends the process at once, inside the handler, unless it is a
// copy of the first: `timeout`, a process-group kill and some service managers send one stop as
// the same signal from the same process twice within microseconds (to the program and to its
// group), and those copies are the one stop. A copy is the same signal, sent with kill() by the
// same process, within kStopSignalCopyWindowMs of the first; anything else (Ctrl+C pressed again,
// another signal, another sender, or the same one later) is a second signal sent on purpose.
//
// The handler is installed by Catch(), first thing in main: a signal that comes while the
// program is still starting waits in the pipe until the event loop can take it.

#include <QObject>
#include <functional>
#include <string>

class QSocketNotifier;

namespace stockade {

// The exit status of a program stopped by a signal: 128 and the signal's number.
inline constexpr int kExitInterrupted = 130;  // SIGINT
inline constexpr int kExitTerminated = 143;   // SIGTERM

// Copies of one stop come within microseconds of each other; a person who sends a second stop
// takes longer than this.
inline constexpr int kStopSignalCopyWindowMs = 250;

class StopSignals : public QObject {
  Q_OBJECT

 public:
  // `on_stop` gets the exit status and the signal's name ("SIGINT", "SIGTERM").
  explicit StopSignals(std::function<void(int, const std::string&)> on_stop,
                       QObject* parent = nullptr);
  ~StopSignals() override;
  // Installs the handler; the constructor calls it too. Once is enough.
  static void Catch();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  void Read();

  std::function<void(int, const std::string&)> m_on_stop;
  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace stockade
