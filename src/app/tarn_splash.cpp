/*
 * Builds the splash window, draws its logo and decides which input closes it. One event filter
 * watches the frame and the labels for mouse releases, and key presses arrive at the dialog
 * itself; both lead to CloseSplash, which gives the main window back before it ends the dialog.
 * Closing also deletes the object, so it must be made with new and not used afterwards.
 */
#include "app/tarn_splash.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/main_window_view.h"
#include "session/product_names.h"

namespace stockade {

// The dialog has no Qt parent and only keeps the main window's pointer, so the main window must
// outlive it or be null.
TarnSplash::TarnSplash(QWidget* main_window)
    : QDialog(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_main_window(main_window) {
  setObjectName("TarnSplash");
  setAttribute(Qt::WA_DeleteOnClose);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_frame = new QFrame(this);
  m_frame->setObjectName("TarnSplashFrame");
  m_frame->setFrameShape(QFrame::Box);
  m_frame->installEventFilter(this);
  outer->addWidget(m_frame);

  auto* layout = new QVBoxLayout(m_frame);
  layout->setContentsMargins(24, 18, 24, 18);
  auto* logo = new QLabel(m_frame);
  logo->setObjectName("TarnLogo");
  logo->setPixmap(Logo());
  logo->setAlignment(Qt::AlignCenter);
  QFont font("Segoe UI");
  m_product_name = new QLabel(QString::fromUtf8(kProductName), m_frame);
  m_product_name->setObjectName("ProductName");
  m_tarn_version = new QLabel(QStringLiteral("Build Date"), m_frame);
  m_tarn_version->setObjectName("TarnVersion");
  m_status = new QLabel(m_frame);
  m_status->setObjectName("LabelStatus");
  for (QLabel* label : {m_product_name, m_tarn_version, m_status}) {
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
  }
  QFont title = font;
  title.setPointSize(14);
  title.setBold(true);
  m_product_name->setFont(title);
  // Labels and the logo keep their clicks, so that only the bare frame closes the window.
  for (QLabel* label : {logo, m_product_name, m_tarn_version, m_status}) {
    label->installEventFilter(this);
    layout->addWidget(label);
  }
  setMinimumWidth(360);
}

void TarnSplash::SetTexts(const SplashTexts& texts) {
  m_product_name->setText(QString::fromStdString(texts.ProductName));
  m_tarn_version->setText(QString::fromStdString(texts.TarnVersion));
  m_status->setText(QString::fromStdString(texts.Status));
}

void TarnSplash::SetStatus(const QString& text) { m_status->setText(text); }

QPixmap TarnSplash::Logo() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // A shield with palisade stakes.
  QPainterPath shield;
  // The right side runs from the top point (32, 4) down to the tip (32, 60); the left side mirrors
  // it about x = 32.
  shield.moveTo(32, 4);
  shield.lineTo(58, 14);
  shield.cubicTo(58, 40, 46, 54, 32, 60);
  shield.cubicTo(18, 54, 6, 40, 6, 14);
  shield.closeSubpath();
  painter.fillPath(shield, QColor(40, 70, 120));
  painter.setPen(QPen(QColor(230, 200, 120), 4));
  // Five stakes, at x = 18, 25, 32, 39 and 46.
  for (int x = 18; x <= 46; x += 7) painter.drawLine(x, 20, x, 46);
  return pixmap;
}

void TarnSplash::keyPressEvent(QKeyEvent* event) {
  // Character keys only: Enter, Esc, Space, letters and digits, not function, arrow or shift keys.
  if (event->text().isEmpty()) {
    event->ignore();
    return;
  }
  // QDialog's own key handling is not called, so Esc comes through here too and the main window is
  // enabled again.
  CloseSplash(true);
}

bool TarnSplash::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == m_frame) CloseSplash(false);
    // Releases over labels are swallowed as well: passed on, they would reach the frame as the
    // labels' parent and close the window.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TarnSplash::CloseSplash(bool hide_first) {
  // After a key press the splash is gone before the main window takes the focus; after a click,
  // done() does the hiding.
  if (hide_first) hide();
  if (m_main_window != nullptr) {
    m_main_window->setEnabled(true);
    if (m_main_window->isVisible()) m_main_window->setFocus();
  }
  done(QDialog::Accepted);
  close();
}

}  // namespace stockade
