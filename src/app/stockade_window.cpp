#include "app/stockade_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "admin/admin_windows.h"
#include "app/dm_search_window.h"
#include "app/profile_window.h"
#include "app/stockade_app.h"
#include "app/tarn_running.h"
#include "app/tarn_splash.h"
#include "session/product_names.h"
#include "session/session.h"
#include "session/text_util.h"

namespace stockade {

namespace {

// A yield lets the window take its events (keys, clicks, layout, painting) at most this often.
// The securing run yields a score of times per document, each time after a new status text;
// laying out and painting the window that often would cost more than the securing itself, while
// the eye and the operator's Esc need no more than this.
constexpr qint64 kYieldIntervalMs = 100;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

StockadeWindow::StockadeWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("Stockade");
  setWindowTitle(QString::fromUtf8(kAppTitle));
  BuildControls();
  BuildMenus();
  SetNormalSize(SettingsPersistence::kWindowWidth, SettingsPersistence::kWindowMinHeight);
  qApp->installEventFilter(this);
}

StockadeWindow::~StockadeWindow() {
  qApp->removeEventFilter(this);
  if (m_splash) m_splash->deleteLater();
  if (m_running) m_running->deleteLater();
}

void StockadeWindow::BuildControls() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  setCentralWidget(central);

  m_tabs = new QTabWidget(central);
  m_tabs->setObjectName("TabStrip");
  // Every tab's caption in full, never elided or behind scroll arrows.
  m_tabs->setUsesScrollButtons(false);
  m_tabs->setElideMode(Qt::ElideNone);
  layout->addWidget(m_tabs, 1);

  // The tabs with their frames, then the option controls placed in those frames.
  QGridLayout* options_grid = BuildGeneralTab();
  QVBoxLayout* custom_layout = BuildOptionsTab();
  BuildLibrariesTab();
  QHBoxLayout* pause_time_layout = BuildPauseTab();
  BuildOptionControls();
  LayOutGeneralOptions(*options_grid);
  LayOutCustomOptions(*custom_layout);
  LayOutPauseTime(*pause_time_layout);

  // Under the tabs.
  layout->addWidget(BuildButtons(central));
  layout->addWidget(BuildCounters(central));
  layout->addWidget(BuildStatusFrame(central));
  layout->addWidget(BuildInfoFrame(central));
}

// General: FrameOptions over FrameListResults.
QGridLayout* StockadeWindow::BuildGeneralTab() {
  auto* general = new QWidget;
  auto* general_layout = new QVBoxLayout(general);
  m_frame_options = new QGroupBox(general);
  m_frame_options->setObjectName("FrameOptions");
  auto* options_grid = new QGridLayout(m_frame_options);
  general_layout->addWidget(m_frame_options);
  auto* frame_results = new QWidget(general);
  frame_results->setObjectName("FrameListResults");
  BuildResultsList(frame_results);
  general_layout->addWidget(frame_results, 1);
  m_tabs->addTab(general, "General");
  m_tabs->setTabToolTip(0, "General Options");
  return options_grid;
}

void StockadeWindow::Attach(Session& session, StockadeApp& app) {
  m_session = &session;
  m_app = &app;
  m_admin = std::make_unique<AdminWindows>(session, this);
  BindOptions();
  session.Window.Subscribe([this] { ShowWindowState(); });
  session.LibBox.Subscribe([this] { ShowLibraries(); });
  session.ListResults.Subscribe(
      [this](const ResultsListChange& change) { ShowResultsChange(change); });
  ShowOptions();
  ShowWindowState();
  ShowLibraries();
  ShowResults();
}

void StockadeWindow::ShowWindowState() {
  if (m_session == nullptr) return;
  const MainWindowState& state = m_session->Window;
  m_library_name->setText(Q(state.LabelLibraryName));
  m_user_name->setText(Q(state.LabelUserName));
  if (!state.LabelUserNameToolTip.empty()) m_user_name->setToolTip(Q(state.LabelUserNameToolTip));
  m_primary_group->setText(Q(state.LabelPrimaryGroup));
  m_tarn_status->setText(Q(state.LabelTarnStatus));
  m_items["MNSetupBuildPS_Link"]->setVisible(state.MNSetupBuildPS_Link_Visible);
  m_items["MNStockadeProxy"]->setVisible(state.MNStockadeProxy_Visible);
  m_items["MNStockadeClearance"]->setVisible(state.MNStockadeClearance_Visible);
  m_items["MNStockadeConvertVeldrun"]->setVisible(state.MNStockadeConvertVeldrun_Visible);
  m_items["MNStockadeAddFileParts"]->setEnabled(state.MNStockadeAddFileParts_Enabled);
  ShowLibrarySwitchItems(state);
}

bool StockadeWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  const bool mine = widget != nullptr && widget->window() == this;
  if (m_refusal.Armed && mine &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
    ClearRefusal();
  }
  if (event->type() == QEvent::FocusOut) {
    if (auto* box = qobject_cast<QLineEdit*>(watched); box != nullptr && mine) LeaveTextBox(box);
  } else if (event->type() == QEvent::MouseButtonPress && watched == m_library_name) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton)
      ShowLibrarySwitchMenu(mouse->globalPosition().toPoint());
  } else if (event->type() == QEvent::ShortcutOverride && mine) {
    // The menu shortcuts win over a text box's own use of the key (Ctrl+X, Shift+Del).
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    if (pressed == QKeySequence(Qt::CTRL | Qt::Key_X) ||
        pressed == QKeySequence(Qt::SHIFT | Qt::Key_Delete)) {
      return true;
    }
  } else if (event->type() == QEvent::KeyPress && mine && isEnabled()) {
    // The window sees every key before the focused control, which still gets it afterwards.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool passed_on = m_seen_key.Event == event && m_seen_key.Timestamp == key->timestamp() &&
                           m_seen_key.Key == key->key() && m_seen_key.FirstReceiver &&
                           widget->isAncestorOf(m_seen_key.FirstReceiver);
    if (passed_on) return QMainWindow::eventFilter(watched, event);
    m_seen_key = {event, key->timestamp(), key->key(), widget};
    // While the menu bar has the keyboard (a highlighted title, after Alt or after Esc closed its
    // open menu) its keys are its own: Esc leaves the menu bar and must not press Exit. A key the
    // menu bar passes on to the window is still the menu bar's.
    if (qobject_cast<QMenuBar*>(widget) != nullptr) return QMainWindow::eventFilter(watched, event);
    if (key->isAutoRepeat() && key->key() == Qt::Key_Escape) return true;
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key->key() == Qt::Key_Insert && modifiers == Qt::ShiftModifier) {
      ToggleLock();
    } else if (key->key() == Qt::Key_F12 && m_tabs->currentIndex() == 2) {
      InvertLibraryTicks();
    } else if (key->key() == Qt::Key_Escape) {
      m_exit->click();
      return true;
    } else if (key->text() == "+") {
      ResizeResultsFont(2);
    } else if (key->text() == "-") {
      ResizeResultsFont(-2);
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void StockadeWindow::closeEvent(QCloseEvent* event) {
  if (m_app != nullptr && m_app->Form_Unload()) {
    event->ignore();
    return;
  }
  event->accept();
}

// UiPort.

int StockadeWindow::ShowMessageBox(const std::string& prompt, int style, const std::string& title) {
  using namespace platform::ui;
  if (m_app != nullptr && m_app->NoDisplay()) {
    // Nobody could see the box (started without a display; the boxes of a run started so are
    // answered before they get here): its text goes to standard error and it takes the answer
    // Enter would give, rather than wait for ever.
    m_app->ReportUnshownBox(prompt);
    if ((style & 7) == kMbOk) return kAnswerOk;
    return (style & kMbDefButton2) != 0 ? kAnswerNo : kAnswerYes;
  }
  QMessageBox box(this);
  box.setWindowTitle(Q(title));
  box.setText(Q(prompt));
  switch (style & 0x70) {
    case kMbCritical:
      box.setIcon(QMessageBox::Critical);
      break;
    case kMbQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case kMbExclamation:
      box.setIcon(QMessageBox::Warning);
      break;
    case kMbInformation:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  const int buttons = style & 7;
  if (buttons == kMbYesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  } else if (buttons == kMbYesNoCancel) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  if ((style & kMbDefButton2) != 0 && buttons != kMbOk) box.setDefaultButton(QMessageBox::No);
  // The box shows the arrow whatever long work set.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  // The running notice stays on top of the window, where the box appears too: it steps away
  // while the box is up, so that it never covers the box's text.
  const bool notice_shown = m_running && m_running->isVisible();
  if (notice_shown) m_running->hide();
  const int answer = box.exec();
  if (notice_shown && m_running) m_running->show();
  QApplication::restoreOverrideCursor();
  switch (answer) {
    case QMessageBox::Yes:
      return kAnswerYes;
    case QMessageBox::No:
      return kAnswerNo;
    case QMessageBox::Cancel:
      return kAnswerCancel;
    default:
      return kAnswerOk;
  }
}

void StockadeWindow::Yield() {
  if (m_since_events.isValid() && m_since_events.elapsed() < kYieldIntervalMs) return;
  QCoreApplication::processEvents();
  m_since_events.start();
}

void StockadeWindow::SetMousePointer(platform::ui::MousePointer pointer) {
  if (pointer == m_pointer) return;
  m_pointer = pointer;
  if (pointer == platform::ui::MousePointer::Hourglass) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

std::optional<std::string> StockadeWindow::ChooseLibrary(const std::vector<std::string>& libraries,
                                                         const std::string& current) {
  QStringList names;
  int at = 0;
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    names << Q(libraries[i]);
    if (EqualsNoCase(libraries[i], current)) at = static_cast<int>(i);
  }
  bool ok = false;
  const QString chosen =
      QInputDialog::getItem(this, "Select Library", "Library:", names, at, false, &ok);
  if (!ok || chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

std::optional<std::vector<platform::ui::ChosenDocument>> StockadeWindow::SearchDocuments(
    const std::string& prompt) {
  if (m_session == nullptr) return std::nullopt;
  DmSearchWindow search(*m_session, prompt, this);
  if (search.exec() != QDialog::Accepted) return std::nullopt;
  return search.ChosenDocuments();
}

void StockadeWindow::DisplayProfile(const std::string& library, std::int32_t doc_number) {
  if (m_session == nullptr) return;
  ProfileWindow(*m_session, library, doc_number, this).exec();
}

std::optional<std::string> StockadeWindow::ChooseFile(
    const platform::ui::FileDialogRequest& request) {
  QFileDialog dialog(this, Q(request.Title), Q(request.InitialPath), Q(request.Filter));
  dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.DefaultExtension.empty()) dialog.setDefaultSuffix(Q(request.DefaultExtension));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString path = dialog.selectedFiles().front();
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

void StockadeWindow::ShowRunningNotice(const std::string& text) {
  if (!m_running) m_running = new TarnRunning(this);
  m_running->SetText(Q(text));
  m_running->show();
  m_running->PlaceOverMainWindow();
}

void StockadeWindow::SetRunningNoticeText(const std::string& text) {
  if (m_running) m_running->SetText(Q(text));
}

void StockadeWindow::HideRunningNotice() {
  if (m_running) m_running->hide();
}

TarnRunning* StockadeWindow::RunningNotice() const { return m_running; }

// MainWindowView.

void StockadeWindow::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

void StockadeWindow::SetMainVisible(bool visible) { setVisible(visible); }

void StockadeWindow::SetMainEnabled(bool enabled) { setEnabled(enabled); }

void StockadeWindow::SetAdminEnabled(bool enabled) {
  m_items["MNStockadeAdmin"]->setEnabled(enabled);
}

TwipsRect StockadeWindow::Geometry() const {
  const QRect frame = frameGeometry();
  return {frame.left() * kTwipsPerPixel, frame.top() * kTwipsPerPixel, width() * kTwipsPerPixel,
          height() * kTwipsPerPixel};
}

TwipsRect StockadeWindow::InTwips(const QRect& pixels) {
  return {pixels.left() * kTwipsPerPixel, pixels.top() * kTwipsPerPixel,
          pixels.width() * kTwipsPerPixel, pixels.height() * kTwipsPerPixel};
}

TwipsRect StockadeWindow::Screen() const {
  const QScreen* screen =
      this->screen() != nullptr ? this->screen() : QApplication::primaryScreen();
  return InTwips(screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
}

std::vector<TwipsRect> StockadeWindow::Screens() const {
  std::vector<TwipsRect> areas;
  for (const QScreen* screen : QApplication::screens()) {
    areas.push_back(InTwips(screen->availableGeometry()));
  }
  return areas;
}

void StockadeWindow::MoveTo(int left, int top) {
  move(left / kTwipsPerPixel, top / kTwipsPerPixel);
}

void StockadeWindow::SetNormalSize(int width, int height) {
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  // The design's size is a least size: the window is made larger where its captions need it, and
  // wide enough for the results list to show all its columns.
  const QSize wanted = sizeHint();
  resize(std::max(width / kTwipsPerPixel, wanted.width()),
         std::max(height / kTwipsPerPixel, wanted.height()));
}

void StockadeWindow::ShowSplash(const SplashTexts& texts) {
  if (m_splash) m_splash->close();
  m_splash = new TarnSplash(this);
  m_splash->SetTexts(texts);
  m_splash->show();
  m_splash->activateWindow();
}

void StockadeWindow::SetSplashStatus(const std::string& text) {
  // A splash the user closed early takes no more texts; the start-up goes on without it.
  if (m_splash) m_splash->SetStatus(Q(text));
}

void StockadeWindow::CloseSplash() {
  if (m_splash) m_splash->close();
  m_splash = nullptr;
}

void StockadeWindow::ShowAbout(const SplashTexts& texts) {
  auto* about = new TarnSplash(this);
  about->SetTexts(texts);
  about->setModal(true);
  about->exec();
}

}  // namespace stockade
