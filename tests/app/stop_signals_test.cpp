// The stop signals' handler, in a process of its own for each case: copies of one signal are one
// stop, and a second signal sent on purpose ends the process at once with its status.

#include "app/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace stockade {
namespace {

void Send(int signal_number) { ::kill(getpid(), signal_number); }

// SIGTERM from a process of its own, which ends once it has sent it.
void SendFromAnotherProcess(int signal_number) {
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    ::kill(parent, signal_number);
    _exit(0);
  }
  waitpid(child, nullptr, 0);
}

void PauseBeyondTheCopyWindow() {
  std::this_thread::sleep_for(std::chrono::milliseconds(kStopSignalCopyWindowMs + 150));
}

TEST(StopSignalsDeathTest, CopiesOfOneSignalAreOneStopAndASecondSignalEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    std::function<void()> send;
    int status;  // 0: the process went on after the signals
  } cases[] = {
      {"same_signal_same_sender_at_once",
       [] {
         Send(SIGTERM);
         Send(SIGTERM);
       },
       0},
      {"three_copies",
       [] {
         for (int copy = 0; copy < 3; ++copy) Send(SIGINT);
       },
       0},
      {"same_signal_later",
       [] {
         Send(SIGTERM);
         PauseBeyondTheCopyWindow();
         Send(SIGTERM);
       },
       kExitTerminated},
      {"another_signal_at_once",
       [] {
         Send(SIGTERM);
         Send(SIGINT);
       },
       kExitInterrupted},
      {"another_sender_at_once",
       [] {
         Send(SIGTERM);
         SendFromAnotherProcess(SIGTERM);
       },
       kExitTerminated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          StopSignals::Catch();
          c.send();
          std::_Exit(0);
        },
        testing::ExitedWithCode(c.status), "");
  }
}

}  // namespace
}  // namespace stockade
