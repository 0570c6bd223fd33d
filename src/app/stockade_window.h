#pragma once

#include <QMainWindow>

namespace stockade {

// The main window `Stockade`: options, status, library list and results list.
class StockadeWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit StockadeWindow(QWidget* parent = nullptr);
};

}  // namespace stockade
