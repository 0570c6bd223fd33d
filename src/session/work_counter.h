#pragma once

#include <functional>

namespace stockade {

// Counts the pieces of work in progress on the window's thread: the securing run and every menu
// command, nested when one starts inside another's yield to the event loop. The main window asks
// it whether Exit may end the program now; while work still finishes, an Exit that ends the
// program waits for the outermost work to end (the hook below).
class WorkCounter {
 public:
  int Depth() const { return m_depth; }
  bool Busy() const { return m_depth > 0; }

  // Runs when the outermost work ends. The main window sets it; it may end the process.
  std::function<void()> OnOutermostEnd;

 private:
  friend class WorkScope;
  int m_depth = 0;
};

// Raises the counter for its own life. Construct one at the start of a command (the library
// command frame does it for its commands); the outermost scope's end runs the hook, and a hook
// that throws (a test's terminator) is stopped here, since a destructor cannot pass it on.
class WorkScope {
 public:
  explicit WorkScope(WorkCounter& counter) : m_counter(counter) { ++m_counter.m_depth; }
  ~WorkScope() {
    if (--m_counter.m_depth == 0 && m_counter.OnOutermostEnd) {
      try {
        m_counter.OnOutermostEnd();
      } catch (...) {
      }
    }
  }
  WorkScope(const WorkScope&) = delete;
  WorkScope& operator=(const WorkScope&) = delete;

 private:
  WorkCounter& m_counter;
};

}  // namespace stockade
