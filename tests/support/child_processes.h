#pragma once

// Processes forked from a test to share a library file with it, started together. Each child
// runs its work and ends with _exit and the work's result as its exit status: nothing of the
// test's process is unwound or flushed in the child. Open connections must not cross the fork.

#include <sys/types.h>

#include <functional>
#include <vector>

namespace testsupport {

class ChildProcesses {
 public:
  ChildProcesses();
  ~ChildProcesses();
  ChildProcesses(const ChildProcesses&) = delete;
  ChildProcesses& operator=(const ChildProcesses&) = delete;

  // Forks a child running `work`, which is handed the descriptor it reads its one start byte
  // from (a child that needs no common start may ignore it). False when the fork failed.
  bool Spawn(const std::function<int(int start_fd)>& work);

  // Lets every child start at once and waits for them all: each child's exit status in the
  // order spawned, -1 for a child that did not exit normally.
  std::vector<int> StartAndWait();

 private:
  int m_start[2] = {-1, -1};
  std::vector<pid_t> m_children;
};

}  // namespace testsupport
