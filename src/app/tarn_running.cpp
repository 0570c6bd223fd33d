/*
 * Shows one read-only line of text in a small tool window that stays on top. The constructor sets
 * the first text and adjusts the size before it places the window, because the centring works from
 * the window's current size. Later texts go straight into the line and do not move the window.
 */
#include "app/tarn_running.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

#include "session/product_names.h"

namespace stockade {

TarnRunning::TarnRunning(QWidget* main_window)
    : QDialog(main_window, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("TarnRunning");
  setWindowTitle(QString::fromUtf8(kAppTitle));
  auto* layout = new QVBoxLayout(this);
  m_frame = new QGroupBox(this);
  m_frame->setObjectName("FrameStatus");
  auto* frame_layout = new QVBoxLayout(m_frame);
  m_text = new QLineEdit(m_frame);
  m_text->setObjectName("TextStatus");
  m_text->setReadOnly(true);
  m_text->setAlignment(Qt::AlignCenter);
  m_text->setMinimumWidth(240);
  frame_layout->addWidget(m_text);
  layout->addWidget(m_frame);
  m_text->setText(QString::fromUtf8(kProductName) + " is running");
  adjustSize();
  PlaceOverMainWindow();
}

void TarnRunning::SetText(const QString& text) { m_text->setText(text); }

QString TarnRunning::Text() const { return m_text->text(); }

void TarnRunning::PlaceOverMainWindow() {
  const QWidget* main_window = parentWidget();
  const QScreen* screen =
      this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  QRect over;
  if (main_window != nullptr && main_window->isVisible()) {
    over = main_window->frameGeometry();
  } else if (screen != nullptr) {
    over = screen->availableGeometry();
  } else {
    return;
  }
  QRect place(QPoint(), frameGeometry().size());
  // move() sets the corner of the window frame, so the rectangle centred here has the frame's
  // size, not the client area's. With neither a visible main window nor a screen, the window stays
  // where it is.
  place.moveCenter(over.center());
  move(place.topLeft());
}

}  // namespace stockade
