#pragma once

#include <QString>
#include <utility>

namespace stockade {

// A new widget (or layout item) that carries its control name, so that tests and the window's
// own code find it by that name.
template <typename W, typename... Args>
W* Named(const char* name, Args&&... args) {
  auto* widget = new W(std::forward<Args>(args)...);
  widget->setObjectName(name);
  return widget;
}

}  // namespace stockade
