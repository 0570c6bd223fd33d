#pragma once

#include <QApplication>

namespace stockade {

// The one QApplication of a window test executable, made before the first widget.
inline QApplication& App() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: a QApplication torn down among the other statics at exit crashes.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace stockade
