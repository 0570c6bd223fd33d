#include "app/stockade_window.h"

#include <QLabel>

#include "session/product_names.h"

namespace stockade {

StockadeWindow::StockadeWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("Stockade");
  setWindowTitle(QString::fromUtf8(kAppTitle));
  auto* status = new QLabel(QStringLiteral("Waiting for user input"), this);
  status->setObjectName("LabelStatus");
  setCentralWidget(status);
  resize(800, 600);
}

}  // namespace stockade
