#pragma once

// What a stop (Exit, Esc, a stop signal) does to a statement's wait for another writer's lock.
// The DM asks its lock-wait hook now and then while a statement waits; the window answers it,
// since it shows the wait and knows of a stop, but whether a stop may end the wait is the
// run's to say, and the run learns from the window's answer that a stop did.

#include <functional>
#include <string>
#include <utility>

namespace stockade {

class LockWait {
 public:
  // The window's side of one moment of a wait for `library` (`waiting` false once it is over):
  // it shows the wait, takes the window's events, and answers whether the wait goes on. Once a
  // stop came it ends the wait, unless `stop_ends_wait` is false and the program has not ended.
  using WindowHook =
      std::function<bool(const std::string& library, bool waiting, bool stop_ends_wait)>;
  // The DM's lock-wait hook: true while the statement goes on waiting.
  using DmHook = std::function<bool(const std::string& library, bool waiting)>;

  LockWait() = default;
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;

  // The hook to hand the DM: the window's, asked with this rule. It refers to this object.
  DmHook Hook(WindowHook window) {
    return [this, window = std::move(window)](const std::string& library, bool waiting) {
      const bool goes_on = window(library, waiting, !m_letting_go);
      if (!goes_on) m_ended_by_stop = true;
      return goes_on;
    };
  }

  // A stop ended a statement's wait since Forget: the statement was refused for that, not for
  // anything in the document.
  bool EndedByStop() const { return m_ended_by_stop; }
  void Forget() { m_ended_by_stop = false; }

  // Whether a stop leaves the statements now sent waiting: they settle a finished document or
  // let go of the claim, and the run's allowance of refusals for that still lasts.
  void SetLettingGo(bool letting_go) { m_letting_go = letting_go; }

  // While alive, the statements sent settle a finished document or let go of the claim, as long
  // as `allowed`; the rule before it comes back when it ends.
  class LettingGo {
   public:
    LettingGo(LockWait& wait, bool allowed) : m_wait(wait), m_before(wait.m_letting_go) {
      wait.m_letting_go = allowed;
    }
    ~LettingGo() { m_wait.m_letting_go = m_before; }
    LettingGo(const LettingGo&) = delete;
    LettingGo& operator=(const LettingGo&) = delete;

   private:
    LockWait& m_wait;
    bool m_before;
  };

 private:
  bool m_letting_go = false;
  bool m_ended_by_stop = false;
};

}  // namespace stockade
