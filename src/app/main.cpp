#include <QApplication>
#include <QTimer>

#include "app/stockade_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  stockade::StockadeWindow window;
  window.show();
  // "/X" ends the program once its unattended work is done.
  if (QApplication::arguments().join(' ').toUpper().contains("/X")) {
    QTimer::singleShot(0, &app, &QApplication::quit);
  }
  return app.exec();
}
