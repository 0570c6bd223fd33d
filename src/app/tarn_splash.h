#pragma once

#include <QDialog>

class QFrame;
class QLabel;

namespace stockade {

struct SplashTexts;

// The splash and About window `TarnSplash`: the product name with the DM client version, the
// build text, a status line and the logo. A character key, or a mouse button released over the
// bare frame, closes it and hands the focus back to the window that opened it.
class TarnSplash : public QDialog {
  Q_OBJECT

 public:
  explicit TarnSplash(QWidget* main_window);

  void SetTexts(const SplashTexts& texts);
  void SetStatus(const QString& text);

  // The logo, drawn by the program.
  static QPixmap Logo();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CloseSplash(bool hide_first);

  QWidget* m_main_window;
  QFrame* m_frame;
  QLabel* m_product_name;
  QLabel* m_tarn_version;
  QLabel* m_status;
};

}  // namespace stockade
