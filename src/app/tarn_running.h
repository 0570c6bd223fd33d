#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;

namespace stockade {

// The notice `TarnRunning` that a securing run shows while it works: a frame `FrameStatus` with
// the text box `TextStatus`, which reads the product name and " is running" when the window is
// made and takes the countdown between passes. It stands at the bottom right of the screen.
class TarnRunning : public QDialog {
  Q_OBJECT

 public:
  explicit TarnRunning(QWidget* main_window);

  void SetText(const QString& text);
  QString Text() const;
  // Bottom right of the available screen: 360 twips above its bottom edge and 120 twips left of
  // its right edge.
  void PlaceAtBottomRight();

  static constexpr int kBottomGapTwips = 360;
  static constexpr int kRightGapTwips = 120;

 private:
  QGroupBox* m_frame;
  QLineEdit* m_text;
};

}  // namespace stockade
