#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;

namespace stockade {

// The notice `TarnRunning` that a securing run shows while it works: a frame `FrameStatus` with
// the text box `TextStatus`, which reads the product name and " is running" when the window is
// made and takes the countdown between passes. It stands over the middle of the main window,
// where the operator looks.
class TarnRunning : public QDialog {
  Q_OBJECT

 public:
  explicit TarnRunning(QWidget* main_window);

  void SetText(const QString& text);
  QString Text() const;
  // Centred on the main window, or on the screen without one.
  void PlaceOverMainWindow();

 private:
  QGroupBox* m_frame;
  QLineEdit* m_text;
};

}  // namespace stockade
