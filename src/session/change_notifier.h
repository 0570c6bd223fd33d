#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace stockade {

// A list of listeners told after a model changed. The window subscribes to refresh its widgets;
// the logic never depends on anyone listening.
template <typename... Args>
class ChangeNotifier {
 public:
  using Listener = std::function<void(Args...)>;

  void Subscribe(Listener listener) { m_listeners.push_back(std::move(listener)); }

 protected:
  void NotifyChanged(Args... args) const {
    for (const auto& listener : m_listeners) listener(args...);
  }

 private:
  std::vector<Listener> m_listeners;
};

}  // namespace stockade
