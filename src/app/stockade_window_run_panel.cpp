// The frames under the main window's tabs: the Go!, Lock and Exit buttons (FrameButtons), the
// counters (FrameCounters), the status line (FrameStatus) and the current library, primary group
// and user (FrameInfo).

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/stockade_app.h"
#include "app/stockade_window.h"

namespace stockade {

namespace {

// Builds four frames as children of the central widget, returns each to the caller for placing,
// and keeps pointers to the widgets that change later. The setters and getters work straight
// through those pointers, so the Build functions have to run before them. Clicks on Go! and Exit
// go to StockadeApp through AppCommand; a click on Lock goes through ToggleLock, and
// ApplyLockState then puts a lock state on the widgets. Text passes between std::string and
// QString as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The parent owns the label. The centred text is only a starting point: BuildCounters aligns its
// two counters to the right instead.
QLabel* BoxedLabel(QWidget* parent, const char* name, const char* tooltip = "") {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFrameShape(QFrame::Box);
  label->setAlignment(Qt::AlignCenter);
  label->setToolTip(tooltip);
  return label;
}

}  // namespace

// FrameButtons.
QWidget* StockadeWindow::BuildButtons(QWidget* central) {
  auto* buttons = new QWidget(central);
  buttons->setObjectName("FrameButtons");
  auto* buttons_layout = new QHBoxLayout(buttons);
  // Made without a parent, like the other buttons here: adding it to buttons_layout hands it to
  // the frame, which then deletes it.
  m_go = new QPushButton("&Go!");
  m_go->setObjectName("Button_Go");
  m_go->setToolTip("Start securing");
  m_go->setStyleSheet("background-color: #2e8b57; color: white;");
  connect(m_go, &QPushButton::clicked, this, AppCommand(&StockadeApp::Button_Go_Click));
  auto* lock_column = new QVBoxLayout;
  m_lock = new QPushButton("Lock");
  m_lock->setObjectName("ButtonLock");
  m_lock->setToolTip("Lock the tabs and options so you cannot change them");
  m_lock->setStyleSheet("background-color: #f0e060;");
  connect(m_lock, &QPushButton::clicked, this, [this] { ToggleLock(); });
  m_locked = new QLabel("Locked");
  m_locked->setObjectName("LabelLocked");
  m_locked->setStyleSheet("color: darkred;");
  // Hidden, it keeps its place: Lock and Unlock move no button.
  QSizePolicy keep_place = m_locked->sizePolicy();
  keep_place.setRetainSizeWhenHidden(true);
  m_locked->setSizePolicy(keep_place);
  // An explicit hide, so that showing the window does not bring the label up with its parent.
  m_locked->setVisible(false);
  lock_column->addWidget(m_lock);
  lock_column->addWidget(m_locked);
  m_exit = new QPushButton("E&xit");
  m_exit->setObjectName("Button_Exit");
  m_exit->setToolTip("Exit and Close this form");
  m_exit->setStyleSheet("background-color: #c0392b; color: white;");
  connect(m_exit, &QPushButton::clicked, this, AppCommand(&StockadeApp::Button_Exit_Click));
  buttons_layout->addWidget(m_go);
  buttons_layout->addLayout(lock_column);
  buttons_layout->addWidget(m_exit);
  return buttons;
}

// FrameCounters.
QWidget* StockadeWindow::BuildCounters(QWidget* central) {
  auto* counters = new QWidget(central);
  counters->setObjectName("FrameCounters");
  auto* counters_layout = new QGridLayout(counters);
  auto* total_text = new QLabel("Remaining:");
  total_text->setObjectName("LabelTotalText");
  m_total = BoxedLabel(counters, "LabelTotal");
  m_error_text = new QLabel("Errors:");
  m_error_text->setObjectName("LabelErrorText");
  m_errors = BoxedLabel(counters, "LabelErrors");
  for (QLabel* counter : {m_total, m_errors}) {
    counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counter->setStyleSheet("background-color: white;");
  }
  m_tarn_status = new QLabel;
  m_tarn_status->setObjectName("LabelTarnStatus");
  m_tarn_status->setAlignment(Qt::AlignCenter);
  // Captions stand in row 0 and values in row 1; m_tarn_status sits between the two counters with
  // no caption above it.
  counters_layout->addWidget(total_text, 0, 0);
  counters_layout->addWidget(m_total, 1, 0);
  counters_layout->addWidget(m_tarn_status, 1, 1);
  counters_layout->addWidget(m_error_text, 0, 2);
  counters_layout->addWidget(m_errors, 1, 2);
  return counters;
}

// FrameStatus.
QWidget* StockadeWindow::BuildStatusFrame(QWidget* central) {
  auto* frame_status = new QGroupBox("Status:", central);
  frame_status->setObjectName("FrameStatus");
  auto* status_layout = new QVBoxLayout(frame_status);
  m_status = new QLabel;
  m_status->setObjectName("LabelStatus");
  m_status->setAlignment(Qt::AlignCenter);
  m_status->setWordWrap(true);
  // Room for three lines, so that a wrapped message of up to three does not push the frames about.
  // The height is taken once, from the font at this point.
  m_status->setMinimumHeight(3 * m_status->fontMetrics().height());
  m_status->setStyleSheet("color: darkred;");
  status_layout->addWidget(m_status);
  return frame_status;
}

// FrameInfo.
QWidget* StockadeWindow::BuildInfoFrame(QWidget* central) {
  auto* info = new QWidget(central);
  info->setObjectName("FrameInfo");
  auto* info_layout = new QHBoxLayout(info);
  m_library_name = BoxedLabel(info, "LabelLibraryName", "Current Library");
  // A plain label has no clicked signal; the filter lets the window see the label's events first.
  m_library_name->installEventFilter(this);
  m_primary_group = BoxedLabel(info, "LabelPrimaryGroup", "Your Primary Group");
  m_user_name = BoxedLabel(info, "LabelUserName", "Your User ID");
  for (QLabel* label : {m_library_name, m_primary_group, m_user_name})
    info_layout->addWidget(label);
  return info;
}

// Changes no widget itself, and without an app the click does nothing.
void StockadeWindow::ToggleLock() {
  if (m_app != nullptr) m_app->ButtonLock_Click();
}

void StockadeWindow::SetStatusText(const std::string& text) { m_status->setText(Q(text)); }

// ClearRefusal compares this with the refusal it wrote, so the text must come back just as it was
// set.
std::string StockadeWindow::StatusText() const { return m_status->text().toStdString(); }

void StockadeWindow::SetGoButtonEnabled(bool enabled) { m_go->setEnabled(enabled); }

// Replaces the label's whole style sheet; each colour but DarkRed shows as dark blue.
void StockadeWindow::SetStatusColour(platform::ui::StatusColour colour) {
  m_status->setStyleSheet(colour == platform::ui::StatusColour::DarkRed ? "color: darkred;"
                                                                        : "color: darkblue;");
}

void StockadeWindow::SetRunLabel(platform::ui::RunLabel label, const std::string& text) {
  using platform::ui::RunLabel;
  switch (label) {
    case RunLabel::Total:
      m_total->setText(Q(text));
      break;
    case RunLabel::Errors:
      m_errors->setText(Q(text));
      break;
    // "Errors" becomes "Errors:", "Errors:" stays as it is, and an empty text stays empty rather
    // than showing a lone colon.
    case RunLabel::ErrorText:
      // A caption over its counter, as "Remaining:" is: "Errors" and "Read" show their colon.
      m_error_text->setText(Q(text.empty() || text.ends_with(':') ? text : text + ":"));
      break;
  }
}

std::string StockadeWindow::RemainingText() const { return m_total->text().toStdString(); }

void StockadeWindow::SetExitButton(const std::string& caption, const std::string& tooltip) {
  m_exit->setText(Q(caption));
  m_exit->setToolTip(Q(tooltip));
}

// Returns the caption with its mnemonic mark: "E&xit", not "Exit", until SetExitButton changes it.
std::string StockadeWindow::ExitButtonCaption() const { return m_exit->text().toStdString(); }

std::string StockadeWindow::ExitButtonToolTip() const { return m_exit->toolTip().toStdString(); }

// The window is activated first because keys reach the focused button only in the active window.
void StockadeWindow::FocusGoButton() {
  activateWindow();
  m_go->setFocus();
}

// Disabling a frame disables what is inside it; m_pause_days is listed because it stands beside
// m_frame_pause_time, not in it. A box that SetPauseTimeBoxesEnabled turned off stays off after
// unlocking.
void StockadeWindow::ApplyLockState(bool locked) {
  m_locked->setVisible(locked);
  for (QWidget* control : std::initializer_list<QWidget*>{m_frame_options, m_frame_pause_time,
                                                          m_frame_custom, m_libbox, m_pause_days}) {
    control->setEnabled(!locked);
  }
  // The caption names what the next click does, not the present state.
  if (locked) {
    m_lock->setText("Unlock");
    m_lock->setToolTip("Unlock the tabs and options so you can change them");
  } else {
    m_lock->setText("Lock");
    m_lock->setToolTip("Lock the tabs and options so you cannot change them");
  }
}

void StockadeWindow::SetLogFileToolTip(const std::string& log_file_name) {
  m_log_dir->setToolTip(Q(log_file_name));
}

}  // namespace stockade
