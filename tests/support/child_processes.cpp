#include "support/child_processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testsupport {
namespace {

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

ChildProcesses::ChildProcesses() {
  if (pipe(m_start) != 0) m_start[0] = m_start[1] = -1;
}

ChildProcesses::~ChildProcesses() {
  CloseIfOpen(m_start[0]);
  CloseIfOpen(m_start[1]);
  for (pid_t pid : m_children) waitpid(pid, nullptr, 0);
}

bool ChildProcesses::Spawn(const std::function<int(int start_fd)>& work) {
  if (m_start[0] < 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(m_start[1]);
    _exit(work(m_start[0]));
  }
  m_children.push_back(pid);
  return true;
}

std::vector<int> ChildProcesses::StartAndWait() {
  // The read end stays open until every byte is written, so a child that never reads (or has
  // already ended) cannot turn the write into a broken pipe.
  const std::string go(m_children.size(), 'g');
  if (!go.empty()) {
    // A short write leaves some children reading end of file: they end with their own error.
    [[maybe_unused]] const ssize_t written = write(m_start[1], go.data(), go.size());
  }
  CloseIfOpen(m_start[1]);
  CloseIfOpen(m_start[0]);
  std::vector<int> exits;
  for (pid_t pid : m_children) {
    int status = 0;
    const bool ended = waitpid(pid, &status, 0) == pid;
    exits.push_back(ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  m_children.clear();
  return exits;
}

}  // namespace testsupport
