#include "app/stockade_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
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
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "admin/admin_windows.h"
#include "app/dm_search_window.h"
#include "app/input_rules.h"
#include "app/profile_window.h"
#include "app/stockade_app.h"
#include "app/tarn_running.h"
#include "app/tarn_splash.h"
#include "install/library_install_commands.h"
#include "install/library_removal.h"
#include "install/library_upgrade.h"
#include "install/stockade_rights_window.h"
#include "session/product_names.h"
#include "session/session.h"
#include "session/text_util.h"
#include "tools/add_all_documents.h"
#include "tools/add_file_parts.h"
#include "tools/add_query_documents.h"
#include "tools/cleanup_command.h"
#include "tools/duplicate_security.h"
#include "tools/duplicate_walls.h"
#include "tools/hr_link_import.h"
#include "tools/security_repair.h"
#include "tools/wall_conversion.h"

namespace stockade {

namespace {

// Twips per pixel at the usual 96 pixels per inch.
constexpr int kTwipsPerPixel = 15;

// A yield lets the window take its events (keys, clicks, layout, painting) at most this often.
// The securing run yields a score of times per document, each time after a new status text;
// laying out and painting the window that often would cost more than the securing itself, while
// the eye and the operator's Esc need no more than this.
constexpr qint64 kYieldIntervalMs = 100;

QString Q(const std::string& text) { return QString::fromStdString(text); }

struct CheckSpec {
  const char* Name;
  bool RunOptions::*Field;
  const char* Caption;
  const char* ToolTip;
};
struct TextSpec {
  const char* Name;
  std::string RunOptions::*Field;
  int MaxLength;
  const char* ToolTip;
};
struct ComboSpec {
  const char* Name;
  int RunOptions::*Field;
  const char* Label;
  const char* LabelName;
  const char* ToolTip;
  std::vector<const char*> Entries;
};

const std::vector<CheckSpec>& CheckSpecs() {
  static const std::vector<CheckSpec> specs = {
      {"CheckLoop", &RunOptions::Loop, "&Loop Continuously",
       "Check this option if you want Stockade to loop continuously"},
      {"CheckLogMethod", &RunOptions::LogMethod, "&Verbose Logging",
       "Check this option to log each operation"},
      {"CheckDisplayErrors", &RunOptions::DisplayErrors, "Display Errors",
       "Display errors (will requires intervention to continue)"},
      {"CheckProcessOrder", &RunOptions::Process_Order, "Process Descending",
       "Process documents in descending order (otherwise, will process in ascending order)"},
      {"CheckLockComputer", &RunOptions::LockComputer, "Lock on Go!", ""},
      {"CheckAppendRights", &RunOptions::AppendRights,
       "&Append Stockade Rights to Existing Security",
       "Append Stockade rights to existing security"},
      {"CheckParentRightsMerge", &RunOptions::ParentRightsMerge, "&Merge Parent Walls with Child",
       "Merge Parent (i.e. Client) walls with children (i.e., Matter)"},
      {"CheckHideDeletedDocs", &RunOptions::HideDeletedDocs, "'&Hide' Deleted non-Walled Items",
       "Secures deleted non-walled items to Supervisors so they don't appear on User's Search "
       "Results"},
      {"CheckHideDeletedWalledDocs", &RunOptions::HideDeletedWalledDocs,
       "'H&ide' Deleted Walled items",
       "Secures deleted walled items to Supervisors so they don't appear on User's Search "
       "Results"},
      {"CheckMarkUnavailable", &RunOptions::MarkUnavailable, "&Mark Missing Versions Unavailable",
       "Marks Versions with missing files Unavailable (Status 4) - not for Generic or Standalone "
       "document servers"},
      {"CheckInheritanceOption", &RunOptions::InheritanceOption,
       "A&ssign Highest Rights when Multiple Links exist",
       "Provides trustees that have multiple walls within an item with the highest rights"},
      {"CheckPauseTime", &RunOptions::UsePauseTime, "Enable Pause Timer",
       "Enable the pause timer (set the start/end time)"},
  };
  return specs;
}

const std::vector<TextSpec>& TextSpecs() {
  static const std::vector<TextSpec> specs = {
      {"TextLoopDelay", &RunOptions::Loop_Delay, 6,
       "Enter the amount of time to wait before looping"},
      {"TextRetryCount", &RunOptions::Retry_Count, 4,
       "Enter the number of times to retry an operation"},
      {"TextBatchSize", &RunOptions::BatchSize, 32767,
       "Enter the size of each batch of documents to process per cycle"},
      {"TextPauseStart", &RunOptions::PauseStart, 5, "Enter the pause Start time (24 hour clock)"},
      {"TextPauseEnd", &RunOptions::PauseEnd, 5, "Enter the pause End time (24 hour clock)"},
  };
  return specs;
}

const std::vector<ComboSpec>& ComboSpecs() {
  static const std::vector<ComboSpec> specs = {
      {"ComboFolderOption",
       &RunOptions::FolderOption,
       "Folder processing options:",
       "LabelFolderOption",
       "What to do with folders",
       {"Process Folders", "Do not process DMFolders", "Do not process any Folders"}},
      {"ComboRemoveSecurity",
       &RunOptions::RemoveSecurity,
       "When walls are removed:",
       "LabelRemoveSecurity",
       "What to do when a wall is removed",
       {"Do not remove security", "Remove deny rights", "Secure to Author and Typist",
        "Remove all security"}},
      {"ComboRecords",
       &RunOptions::RecordsOption,
       "Records processing options:",
       "LabelRecords",
       "",
       {"Process Records and File Parts", "Process Records only", "Do not process any Records"}},
  };
  return specs;
}

// Writes the cells of one results row; an item's cell that already shows its text is left alone.
void WriteResultsRow(QTreeWidgetItem& item, const ResultsListRow& row) {
  const std::string* cells[] = {&row.Item, &row.ItemType, &row.DateTime, &row.Wall, &row.Results};
  for (int c = 0; c < 5; ++c) {
    const QString text = Q(*cells[c]);
    if (item.text(c) != text) item.setText(c, text);
  }
}

// The results list prefers the width that shows all its columns side by side, so that the window
// opens that wide; it can still be made narrower, and then scrolls.
class ResultsList : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  QSize sizeHint() const override {
    const QSize hint = QTreeWidget::sizeHint();
    const int columns =
        header()->length() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    return {std::max(hint.width(), columns), hint.height()};
  }
};

QLabel* BoxedLabel(QWidget* parent, const char* name, const char* tooltip = "") {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFrameShape(QFrame::Box);
  label->setAlignment(Qt::AlignCenter);
  label->setToolTip(tooltip);
  return label;
}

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

  // General: FrameOptions over FrameListResults.
  auto* general = new QWidget;
  auto* general_layout = new QVBoxLayout(general);
  m_frame_options = new QGroupBox(general);
  m_frame_options->setObjectName("FrameOptions");
  auto* options_grid = new QGridLayout(m_frame_options);
  general_layout->addWidget(m_frame_options);
  auto* frame_results = new QWidget(general);
  frame_results->setObjectName("FrameListResults");
  auto* results_layout = new QVBoxLayout(frame_results);
  results_layout->setContentsMargins(0, 0, 0, 0);
  m_results = new ResultsList(frame_results);
  m_results->setObjectName("ListResults");
  m_results->setRootIsDecorated(false);
  // Every row one line high: the list never measures its rows, however many a run adds.
  m_results->setUniformRowHeights(true);
  m_results->setHeaderLabels({"#", "Item Type", "DateTime", "Wall", "Results"});
  QFont results_font("Segoe UI");
  results_font.setPointSizeF(8.25);
  m_results->setFont(results_font);
  const int widths[] = {882, 1764, 2293, 1058, 2028};
  for (int i = 0; i < 5; ++i) m_results->setColumnWidth(i, widths[i] / kTwipsPerPixel);
  FitResultsHeaders();
  m_results->setContextMenuPolicy(Qt::CustomContextMenu);
  m_results->header()->setSectionsClickable(true);
  connect(m_results->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortResults(column); });
  connect(m_results, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu;
    menu.addAction("Select All", [this] { m_results->selectAll(); });
    menu.addAction("Deselect All", [this] { m_results->clearSelection(); });
    menu.exec(m_results->viewport()->mapToGlobal(at));
  });
  m_results->setSelectionMode(QAbstractItemView::ExtendedSelection);
  results_layout->addWidget(m_results);
  general_layout->addWidget(frame_results, 1);
  m_tabs->addTab(general, "General");
  m_tabs->setTabToolTip(0, "General Options");

  // Options: FrameCustomOptions.
  m_frame_custom = new QWidget;
  m_frame_custom->setObjectName("FrameCustomOptions");
  auto* custom_layout = new QVBoxLayout(m_frame_custom);
  m_tabs->addTab(m_frame_custom, "Options");
  m_tabs->setTabToolTip(1, "Application-Specific Settings");

  // Libraries: LibBox.
  m_libbox = new QTreeWidget;
  m_libbox->setObjectName("LibBox");
  m_libbox->setRootIsDecorated(false);
  m_libbox->setHeaderLabels({"Libraries"});
  m_libbox->setToolTip("Select the libraries you wish to process");
  m_libbox->setContextMenuPolicy(Qt::CustomContextMenu);
  m_libbox->header()->setSectionsClickable(true);
  connect(m_libbox->header(), &QHeaderView::sectionClicked, this, [this] { SortLibraries(); });
  connect(m_libbox, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowLibraryListMenu(m_libbox->viewport()->mapToGlobal(at)); });
  connect(m_libbox, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (m_showing || m_session == nullptr) return;
    const int index = m_libbox->indexOfTopLevelItem(item);
    if (index < 0 || static_cast<std::size_t>(index) >= m_session->LibBox.Count()) return;
    m_session->LibBox.SetTicked(static_cast<std::size_t>(index),
                                item->checkState(0) == Qt::Checked);
  });
  m_tabs->addTab(m_libbox, "Libraries");
  m_tabs->setTabToolTip(2, "Secure Libraries");

  // Pause: FramePauseTime over TVPause.
  auto* frame_pause = new QWidget;
  frame_pause->setObjectName("FramePause");
  auto* pause_layout = new QVBoxLayout(frame_pause);
  m_frame_pause_time = new QGroupBox(frame_pause);
  m_frame_pause_time->setObjectName("FramePauseTime");
  auto* pause_time_layout = new QHBoxLayout(m_frame_pause_time);
  pause_layout->addWidget(m_frame_pause_time);
  m_pause_days = new QTreeWidget(frame_pause);
  m_pause_days->setObjectName("TVPause");
  m_pause_days->setHeaderHidden(true);
  m_pause_days->setRootIsDecorated(false);
  m_pause_days->setToolTip("Select the days to pause during the designated time(s).");
  for (const char* day : kPauseDayNames) {
    auto* item = new QTreeWidgetItem(m_pause_days, {day});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
  }
  connect(m_pause_days, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (m_showing || m_session == nullptr) return;
    const int day = m_pause_days->indexOfTopLevelItem(item);
    if (day >= 0 && day < 7) {
      m_session->Options.PauseDays[static_cast<std::size_t>(day)] =
          item->checkState(0) == Qt::Checked;
    }
  });
  pause_layout->addWidget(m_pause_days, 1);
  m_tabs->addTab(frame_pause, "Pause");
  m_tabs->setTabToolTip(3, "Pause options");

  // The option controls, each in its frame.
  for (const CheckSpec& def : CheckSpecs()) {
    auto* box = new QCheckBox(def.Caption);
    box->setObjectName(def.Name);
    box->setToolTip(def.ToolTip);
    m_checks[def.Name] = box;
  }
  for (const TextSpec& def : TextSpecs()) {
    auto* edit = new QLineEdit;
    edit->setObjectName(def.Name);
    edit->setMaxLength(def.MaxLength);
    edit->setToolTip(def.ToolTip);
    edit->installEventFilter(this);
    m_texts[def.Name] = edit;
  }
  for (const ComboSpec& def : ComboSpecs()) {
    auto* combo = new QComboBox;
    combo->setObjectName(def.Name);
    combo->setToolTip(def.ToolTip);
    for (const char* entry : def.Entries) combo->addItem(entry);
    m_combos[def.Name] = combo;
  }

  options_grid->addWidget(m_checks["CheckLoop"], 0, 0);
  auto* log_row = new QHBoxLayout;
  log_row->addWidget(m_checks["CheckLogMethod"]);
  // A tool button: as small as its caption, where a push button would take a standard width.
  m_log_dir = new QToolButton;
  m_log_dir->setText("..");
  m_log_dir->setObjectName("ButtonLogDir");
  // The start-up puts the configured log file here.
  m_log_dir->setToolTip("Designate location for logfile");
  connect(m_log_dir, &QToolButton::clicked, this, [this] {
    if (m_app != nullptr) m_app->ButtonLogDir_Click();
  });
  log_row->addWidget(m_log_dir);
  options_grid->addLayout(log_row, 1, 0);
  options_grid->addWidget(m_checks["CheckDisplayErrors"], 2, 0);
  options_grid->addWidget(m_checks["CheckProcessOrder"], 3, 0);
  options_grid->addWidget(m_checks["CheckLockComputer"], 3, 1, 1, 2);
  const std::vector<std::tuple<const char*, const char*, const char*, const char*>> captions = {
      {"LabelLoopDelay", "&Delay Time (in seconds):", "TextLoopDelay", ""},
      {"LabelRetryCount", "&Retry Count:", "TextRetryCount", ""},
      {"LabelBatchSize", "&Batch Size:", "TextBatchSize",
       "Enter the size of each batch of archiving rows to process"}};
  int row = 0;
  for (const auto& [name, caption, buddy, tooltip] : captions) {
    auto* label = new QLabel(caption);
    label->setObjectName(name);
    label->setToolTip(tooltip);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(m_texts[buddy]);
    options_grid->addWidget(label, row, 1);
    options_grid->addWidget(m_texts[buddy], row, 2);
    ++row;
  }
  // Extra width goes between the check boxes and the right-aligned captions; the text boxes keep
  // their size beside their captions.
  options_grid->setColumnStretch(1, 1);

  custom_layout->addWidget(m_checks["CheckAppendRights"]);
  custom_layout->addWidget(m_checks["CheckParentRightsMerge"]);
  auto line = [] {
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::HLine);
    return frame;
  };
  custom_layout->addWidget(line());
  for (const char* name : {"CheckHideDeletedDocs", "CheckHideDeletedWalledDocs",
                           "CheckMarkUnavailable", "CheckInheritanceOption"}) {
    custom_layout->addWidget(m_checks[name]);
  }
  custom_layout->addWidget(line());
  for (const ComboSpec& def : ComboSpecs()) {
    auto* label = new QLabel(def.Label);
    label->setObjectName(def.LabelName);
    custom_layout->addWidget(label);
    custom_layout->addWidget(m_combos[def.Name]);
  }
  custom_layout->addStretch(1);

  pause_time_layout->addWidget(m_checks["CheckPauseTime"]);
  pause_time_layout->addWidget(m_texts["TextPauseStart"]);
  auto* to = new QLabel("to");
  to->setObjectName("LabelPause");
  pause_time_layout->addWidget(to);
  pause_time_layout->addWidget(m_texts["TextPauseEnd"]);
  pause_time_layout->addStretch(1);  // the time boxes keep their size on a wide window

  // FrameButtons.
  auto* buttons = new QWidget(central);
  buttons->setObjectName("FrameButtons");
  auto* buttons_layout = new QHBoxLayout(buttons);
  m_go = new QPushButton("&Go!");
  m_go->setObjectName("Button_Go");
  m_go->setToolTip("Start securing");
  m_go->setStyleSheet("background-color: #2e8b57; color: white;");
  connect(m_go, &QPushButton::clicked, this, [this] {
    if (m_app != nullptr) m_app->Button_Go_Click();
  });
  auto* lock_column = new QVBoxLayout;
  m_lock = new QPushButton("Lock");
  m_lock->setObjectName("ButtonLock");
  m_lock->setToolTip("Lock the tabs and options so you cannot change them");
  m_lock->setStyleSheet("background-color: #f0e060;");
  connect(m_lock, &QPushButton::clicked, this, [this] { ToggleLock(); });
  m_locked = new QLabel("Locked");
  m_locked->setObjectName("LabelLocked");
  m_locked->setStyleSheet("color: darkred;");
  m_locked->setVisible(false);
  lock_column->addWidget(m_lock);
  lock_column->addWidget(m_locked);
  m_exit = new QPushButton("E&xit");
  m_exit->setObjectName("Button_Exit");
  m_exit->setToolTip("Exit and Close this form");
  m_exit->setStyleSheet("background-color: #c0392b; color: white;");
  connect(m_exit, &QPushButton::clicked, this, [this] {
    if (m_app != nullptr) m_app->Button_Exit_Click();
  });
  buttons_layout->addWidget(m_go);
  buttons_layout->addLayout(lock_column);
  buttons_layout->addWidget(m_exit);
  layout->addWidget(buttons);

  // FrameCounters.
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
  counters_layout->addWidget(total_text, 0, 0);
  counters_layout->addWidget(m_total, 1, 0);
  counters_layout->addWidget(m_tarn_status, 1, 1);
  counters_layout->addWidget(m_error_text, 0, 2);
  counters_layout->addWidget(m_errors, 1, 2);
  layout->addWidget(counters);

  // FrameStatus.
  auto* frame_status = new QGroupBox("Status:", central);
  frame_status->setObjectName("FrameStatus");
  auto* status_layout = new QVBoxLayout(frame_status);
  m_status = new QLabel;
  m_status->setObjectName("LabelStatus");
  m_status->setAlignment(Qt::AlignCenter);
  m_status->setWordWrap(true);
  m_status->setMinimumHeight(3 * m_status->fontMetrics().height());
  m_status->setStyleSheet("color: darkred;");
  status_layout->addWidget(m_status);
  layout->addWidget(frame_status);

  // FrameInfo.
  auto* info = new QWidget(central);
  info->setObjectName("FrameInfo");
  auto* info_layout = new QHBoxLayout(info);
  m_library_name = BoxedLabel(info, "LabelLibraryName", "Current Library");
  m_library_name->installEventFilter(this);
  m_primary_group = BoxedLabel(info, "LabelPrimaryGroup", "Your Primary Group");
  m_user_name = BoxedLabel(info, "LabelUserName", "Your User ID");
  for (QLabel* label : {m_library_name, m_primary_group, m_user_name})
    info_layout->addWidget(label);
  layout->addWidget(info);
}

QAction* StockadeWindow::AddItem(QMenu* menu, const char* name, const char* caption,
                                 const QKeySequence& shortcut) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
  }
  m_items[name] = action;
  return action;
}

void StockadeWindow::BuildMenus() {
  auto call = [this](void (StockadeApp::*command)()) {
    return [this, command] {
      if (m_app != nullptr) (m_app->*command)();
    };
  };
  // A command of tools/ or install/, made on the session for each click.
  auto tool = [this]<typename Command>(void (Command::*click)()) {
    return [this, click] {
      if (m_session != nullptr) (Command(*m_session).*click)();
    };
  };
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("MNMenuMain");
  connect(AddItem(file, "MNStockadeViewLog", "&View Log", Qt::Key_F2), &QAction::triggered, this,
          call(&StockadeApp::MNStockadeViewLog_Click));
  connect(AddItem(file, "MNStockadePurgeLog", "&Purge Log", Qt::SHIFT | Qt::Key_Delete),
          &QAction::triggered, this, call(&StockadeApp::MNStockadePurgeLog_Click));
  file->addSeparator()->setObjectName("MNFilelLine01");
  connect(AddItem(file, "MNFileSaveConfig", "Save Configuration"), &QAction::triggered, this,
          call(&StockadeApp::MNFileSaveConfig_Click));
  connect(AddItem(file, "MNFileRestoreConfig", "Restore Configuration"), &QAction::triggered, this,
          call(&StockadeApp::MNFileRestoreConfig_Click));
  file->addSeparator()->setObjectName("MNFileLine02");
  connect(AddItem(file, "MNStockadeExit", "E&xit", Qt::CTRL | Qt::Key_X), &QAction::triggered, this,
          call(&StockadeApp::Button_Exit_Click));

  QMenu* setup = menuBar()->addMenu("&Setup");
  setup->setObjectName("MNSetupMain");
  QMenu* initial = setup->addMenu("Initial &Setup");
  initial->setObjectName("MNStockadeSetupMain");
  m_items["MNStockadeSetupMain"] = initial->menuAction();
  auto install = [this](void (LibraryInstallCommands::*command)()) {
    return [this, command] {
      if (m_session != nullptr) (LibraryInstallCommands(*m_session).*command)();
    };
  };
  connect(AddItem(initial, "MNStockadeSetup", "&Setup a Library"), &QAction::triggered, this,
          install(&LibraryInstallCommands::MNStockadeSetup_Click));
  connect(AddItem(initial, "MNStockadeReInstallTriggers", "&Re-Install Triggers"),
          &QAction::triggered, this,
          install(&LibraryInstallCommands::MNStockadeReInstallTriggers_Click));
  connect(AddItem(initial, "MNStockadeUpgrade", "&Upgrade a library"), &QAction::triggered, this,
          tool(&LibraryUpgrade::MNStockadeUpgrade_Click));
  connect(AddItem(initial, "MNStockadeRemove", "R&emove a Library"), &QAction::triggered, this,
          tool(&LibraryRemoval::MNStockadeRemove_Click));
  connect(AddItem(initial, "MNSetupBuildPS_Link", "Build PS_LINK table"), &QAction::triggered, this,
          tool(&HrLinkImport::MNSetupBuildPS_Link_Click));
  setup->addSeparator()->setObjectName("MNStockadeLine02");
  connect(AddItem(setup, "MNStockadeAdmin", "&Administration", Qt::Key_F8), &QAction::triggered,
          this, call(&StockadeApp::MNStockadeAdmin_Click));
  setup->addSeparator()->setObjectName("MNStockadeLine08");
  connect(AddItem(setup, "MNStockadeRemoveDupWalls", "Remove Duplicate Walls"), &QAction::triggered,
          this, tool(&DuplicateWallRemoval::MNStockadeRemoveDupWalls_Click));
  connect(AddItem(setup, "MNStockadeRemoveDupSecurity", "Remove Duplicate Security"),
          &QAction::triggered, this,
          tool(&DuplicateSecurityRemoval::MNStockadeRemoveDupSecurity_Click));
  connect(AddItem(setup, "MNStockadeFix", "Fix Security issues"), &QAction::triggered, this,
          tool(&SecurityRepair::MNStockadeFix_Click));
  setup->addSeparator()->setObjectName("MNStockadeLine09");
  auto admin = [this](void (AdminWindows::*command)()) {
    return [this, command] {
      if (m_admin != nullptr) (m_admin.get()->*command)();
    };
  };
  connect(AddItem(setup, "MNStockadeProxy", "Set Proxy &Users", Qt::Key_F11), &QAction::triggered,
          this, admin(&AdminWindows::MNStockadeProxy_Click));
  connect(AddItem(setup, "MNStockadeOverride", "Set Override Column"), &QAction::triggered, this,
          [this] {
            if (m_session != nullptr) ShowStockadeRights(*m_session, this);
          });
  connect(AddItem(setup, "MNStockadeClearance", "Set Security Clearances"), &QAction::triggered,
          this, admin(&AdminWindows::MNStockadeClearance_Click));
  QAction* convert = AddItem(setup, "MNStockadeConvertVeldrun", "Convert Security_Values");
  convert->setVisible(false);
  connect(convert, &QAction::triggered, this,
          tool(&WallConversion::MNStockadeConvertVeldrun_Click));
  setup->addSeparator()->setObjectName("MNStockadeLine03");
  connect(AddItem(setup, "MNStockadeAddQueryDocs", "Add &Query Documents to Queue"),
          &QAction::triggered, this, tool(&AddQueryDocuments::MNStockadeAddQueryDocs_Click));
  connect(AddItem(setup, "MNStockadeAddAllDocs", "Add A&ll Documents to Queue"),
          &QAction::triggered, this, tool(&AddAllDocuments::MNStockadeAddAllDocs_Click));
  connect(AddItem(setup, "MNStockadeAddFileParts", "Add All File Parts to Queue"),
          &QAction::triggered, this, tool(&AddFileParts::MNStockadeAddFileParts_Click));
  setup->addSeparator()->setObjectName("MNStockadeLine04");
  connect(AddItem(setup, "MNStockadeDisplayRows", "&Display pending documents", Qt::Key_F7),
          &QAction::triggered, this, admin(&AdminWindows::MNStockadeDisplayRows_Click));
  connect(AddItem(setup, "MNStockadeDisplayMatterRows", "Pending documemts by matter"),
          &QAction::triggered, this, admin(&AdminWindows::MNStockadeDisplayMatterRows_Click));
  setup->addSeparator()->setObjectName("MNStockadeLine10");
  connect(AddItem(setup, "MNStockadeCleanup", "Cleanup NEEDS_SECURING"), &QAction::triggered, this,
          tool(&CleanupCommand::MNStockadeCleanup_Click));

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("MNHelpMain");
  connect(AddItem(help, "MNTarnOptions", "Display Current DM Settings"), &QAction::triggered, this,
          admin(&AdminWindows::MNTarnOptions_Click));
  help->addSeparator()->setObjectName("MNHelpLine01");
  connect(AddItem(help, "MNStockadeHelp", "&About", Qt::Key_F1), &QAction::triggered, this,
          call(&StockadeApp::MNStockadeHelp_Click));

  m_lib_menu = new QMenu("Libraries", this);
  m_lib_menu->setObjectName("MNLibMain");
  m_library_list_menu = new QMenu("LibraryList", this);
  m_library_list_menu->setObjectName("MNLibraryList");
  QAction* select_all = m_library_list_menu->addAction("Select All");
  select_all->setObjectName("MNLibrarySelectAll");
  connect(select_all, &QAction::triggered, this, [this] {
    if (m_session != nullptr) m_session->LibBox.SetAllTicked(true);
  });
  QAction* deselect_all = m_library_list_menu->addAction("Deselect All");
  deselect_all->setObjectName("MNLibraryDeselectAll");
  connect(deselect_all, &QAction::triggered, this, [this] {
    if (m_session != nullptr) m_session->LibBox.SetAllTicked(false);
  });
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

void StockadeWindow::BindOptions() {
  for (const CheckSpec& def : CheckSpecs()) {
    connect(m_checks[def.Name], &QCheckBox::toggled, this, [this, field = def.Field](bool on) {
      if (!m_showing && m_session != nullptr) m_session->Options.*field = on;
    });
  }
  for (const TextSpec& def : TextSpecs()) {
    connect(m_texts[def.Name], &QLineEdit::textChanged, this,
            [this, field = def.Field](const QString& text) {
              if (!m_showing && m_session != nullptr) {
                m_session->Options.*field = text.toStdString();
              }
            });
  }
  for (const ComboSpec& def : ComboSpecs()) {
    connect(m_combos[def.Name], &QComboBox::currentIndexChanged, this,
            [this, field = def.Field](int index) {
              if (!m_showing && m_session != nullptr) m_session->Options.*field = index;
            });
  }
}

void StockadeWindow::ShowOptions() {
  if (m_session == nullptr) return;
  const RunOptions& options = m_session->Options;
  m_showing = true;
  for (const CheckSpec& def : CheckSpecs()) m_checks[def.Name]->setChecked(options.*def.Field);
  for (const TextSpec& def : TextSpecs()) {
    QLineEdit* edit = m_texts[def.Name];
    const QString text = Q(options.*def.Field);
    if (edit->text() != text) edit->setText(text);
  }
  for (const ComboSpec& def : ComboSpecs()) {
    m_combos[def.Name]->setCurrentIndex(options.*def.Field);
  }
  for (int day = 0; day < 7; ++day) {
    m_pause_days->topLevelItem(day)->setCheckState(
        0, options.PauseDays[static_cast<std::size_t>(day)] ? Qt::Checked : Qt::Unchecked);
  }
  m_showing = false;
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
  // The items are made once and then only updated: a switch made from an item changes the
  // state while that item is still delivering its click.
  QList<QAction*> items = m_lib_menu->actions();
  if (items.size() != static_cast<qsizetype>(state.MNLibList.size())) {
    m_lib_menu->clear();
    items.clear();
    for (std::size_t i = 0; i < state.MNLibList.size(); ++i) {
      QAction* item = m_lib_menu->addAction(QString());
      item->setObjectName("MNLibList");
      item->setCheckable(true);
      connect(item, &QAction::triggered, this, [this, i] {
        if (m_app != nullptr) m_app->MNLibList_Click(static_cast<int>(i));
        // A click ticks or unticks the item by itself; the check mark belongs to the current
        // library, also when the switch changed nothing.
        ShowWindowState();
      });
      items.append(item);
    }
  }
  for (std::size_t i = 0; i < state.MNLibList.size(); ++i) {
    QAction* item = items[static_cast<qsizetype>(i)];
    item->setText(Q(state.MNLibList[i].Caption));
    item->setChecked(state.MNLibList[i].Checked);
  }
}

void StockadeWindow::ShowLibraries() {
  if (m_session == nullptr) return;
  const LibraryListModel& box = m_session->LibBox;
  m_showing = true;
  while (m_libbox->topLevelItemCount() > static_cast<int>(box.Count())) {
    delete m_libbox->takeTopLevelItem(m_libbox->topLevelItemCount() - 1);
  }
  for (std::size_t i = 0; i < box.Count(); ++i) {
    QTreeWidgetItem* item = m_libbox->topLevelItem(static_cast<int>(i));
    if (item == nullptr) {
      item = new QTreeWidgetItem(m_libbox);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    item->setText(0, Q(box.At(i).Name));
    item->setCheckState(0, box.At(i).Ticked ? Qt::Checked : Qt::Unchecked);
  }
  m_showing = false;
}

void StockadeWindow::ShowResults() {
  if (m_session == nullptr) return;
  const ResultsListModel& list = m_session->ListResults;
  std::unordered_map<ResultRowHandle, QTreeWidgetItem*> items;
  items.reserve(list.Count());
  QList<QTreeWidgetItem*> ordered;
  ordered.reserve(static_cast<qsizetype>(list.Count()));
  const QList<QTreeWidgetItem*> selected = m_results->selectedItems();
  m_results->invisibleRootItem()->takeChildren();
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const ResultRowHandle handle = list.HandleAt(i);
    QTreeWidgetItem* item = nullptr;
    if (const auto shown = m_result_items.find(handle); shown != m_result_items.end()) {
      item = shown->second;
      m_result_items.erase(shown);
    } else {
      item = new QTreeWidgetItem;
      WriteResultsRow(*item, list.At(i));
    }
    items.emplace(handle, item);
    ordered.append(item);
  }
  for (const auto& gone : m_result_items) delete gone.second;
  m_result_items = std::move(items);
  m_results->addTopLevelItems(ordered);
  for (QTreeWidgetItem* item : selected) {
    if (item->treeWidget() == m_results) item->setSelected(true);
  }
}

void StockadeWindow::ShowResultsChange(const ResultsListChange& change) {
  if (m_session == nullptr) return;
  using Kind = ResultsListChange::Kind;
  switch (change.What) {
    case Kind::Added: {
      const ResultsListRow* row = m_session->ListResults.Find(change.Row);
      if (row == nullptr) return;
      auto* item = new QTreeWidgetItem;
      WriteResultsRow(*item, *row);
      m_result_items[change.Row] = item;
      m_results->insertTopLevelItem(static_cast<int>(change.Position), item);
      return;
    }
    case Kind::Changed: {
      const ResultsListRow* row = m_session->ListResults.Find(change.Row);
      const auto shown = m_result_items.find(change.Row);
      if (row != nullptr && shown != m_result_items.end()) WriteResultsRow(*shown->second, *row);
      return;
    }
    case Kind::Removed: {
      const auto shown = m_result_items.find(change.Row);
      if (shown == m_result_items.end()) return;
      delete shown->second;
      m_result_items.erase(shown);
      return;
    }
    case Kind::Cleared:
      m_result_items.clear();
      m_results->clear();
      return;
    case Kind::Sorted:
      ShowResults();
      return;
  }
}

void StockadeWindow::SortResults(int column) {
  if (m_session == nullptr || column < 0 || column > 4) return;
  SetMousePointer(platform::ui::MousePointer::Hourglass);
  const QString header = m_results->headerItem()->text(column);
  const bool ascending = header != m_sort_column_last || m_sort_order_last == 1;
  m_sort_order_last = ascending ? 0 : 1;
  m_sort_column_last = header;
  m_session->ListResults.Sort(static_cast<ResultsListModel::Column>(column), ascending);
  m_results->header()->setSortIndicator(column,
                                        ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  m_results->header()->setSortIndicatorShown(true);
  SetMousePointer(platform::ui::MousePointer::Default);
}

void StockadeWindow::SortLibraries() {
  if (m_session == nullptr) return;
  SetMousePointer(platform::ui::MousePointer::Hourglass);
  Yield();
  const bool ascending = m_libbox_sort_order_last == 1;
  m_libbox_sort_order_last = ascending ? 0 : 1;
  m_session->LibBox.Sort(ascending);
  Yield();
  SetMousePointer(platform::ui::MousePointer::Default);
}

void StockadeWindow::ToggleLock() {
  if (m_app != nullptr) m_app->ButtonLock_Click();
}

void StockadeWindow::InvertLibraryTicks() {
  if (m_session == nullptr) return;
  LibraryListModel& box = m_session->LibBox;
  for (std::size_t i = 0; i < box.Count(); ++i) box.SetTicked(i, !box.At(i).Ticked);
}

void StockadeWindow::FitResultsHeaders() {
  // A column keeps its width, or widens where its header text needs more.
  for (int i = 0; i < m_results->columnCount(); ++i) {
    m_results->setColumnWidth(
        i, std::max(m_results->columnWidth(i), m_results->header()->sectionSizeHint(i)));
  }
}

double StockadeWindow::ResultsFontSize() const { return m_results->font().pointSizeF(); }

void StockadeWindow::ResizeResultsFont(double step) {
  QFont font = m_results->font();
  const double size = font.pointSizeF();
  if ((step > 0 && size <= 16) || (step < 0 && size >= 8)) {
    font.setPointSizeF(size + step);
    m_results->setFont(font);
    FitResultsHeaders();
  }
}

void StockadeWindow::LeaveTextBox(QLineEdit* box) {
  const std::string name = box->objectName().toStdString();
  const std::string text = box->text().toStdString();
  std::string rewritten;
  if (name == "TextLoopDelay" || name == "TextRetryCount") {
    rewritten = WholeNumberEntry(text);
  } else if (name == "TextPauseStart" || name == "TextPauseEnd") {
    rewritten = PauseTimeEntry(text);
  } else {
    return;
  }
  box->setText(Q(rewritten));  // the text binding writes the option
}

void StockadeWindow::ShowLibrarySwitchMenu(const QPoint& at) { m_lib_menu->popup(at); }

void StockadeWindow::ShowLibraryListMenu(const QPoint& at) {
  if (m_libbox->topLevelItemCount() > 0) m_library_list_menu->popup(at);
}

bool StockadeWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  const bool mine = widget != nullptr && widget->window() == this;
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

void StockadeWindow::SetStatusText(const std::string& text) { m_status->setText(Q(text)); }

std::string StockadeWindow::StatusText() const { return m_status->text().toStdString(); }

int StockadeWindow::ShowMessageBox(const std::string& prompt, int style, const std::string& title) {
  using namespace platform::ui;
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
  const int answer = box.exec();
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

void StockadeWindow::SetGoButtonEnabled(bool enabled) { m_go->setEnabled(enabled); }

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
    case RunLabel::ErrorText:
      m_error_text->setText(Q(text));
      break;
  }
}

void StockadeWindow::SetLibraryBold(const std::string& library, bool bold) {
  for (int i = 0; i < m_libbox->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = m_libbox->topLevelItem(i);
    if (EqualsNoCase(item->text(0).toStdString(), library)) {
      QFont font = item->font(0);
      font.setBold(bold);
      item->setFont(0, font);
    }
  }
}

void StockadeWindow::SetPauseTimeBoxesEnabled(bool enabled) {
  m_texts["TextPauseStart"]->setEnabled(enabled);
  m_texts["TextPauseEnd"]->setEnabled(enabled);
}

void StockadeWindow::SetExitButton(const std::string& caption, const std::string& tooltip) {
  m_exit->setText(Q(caption));
  m_exit->setToolTip(Q(tooltip));
}

std::string StockadeWindow::ExitButtonCaption() const { return m_exit->text().toStdString(); }

std::string StockadeWindow::ExitButtonToolTip() const { return m_exit->toolTip().toStdString(); }

void StockadeWindow::ShowRunningNotice(const std::string& text) {
  if (!m_running) m_running = new TarnRunning(this);
  m_running->SetText(Q(text));
  m_running->show();
  m_running->PlaceAtBottomRight();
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

void StockadeWindow::FocusGoButton() {
  activateWindow();
  m_go->setFocus();
}

void StockadeWindow::ApplyLockState(bool locked) {
  m_locked->setVisible(locked);
  for (QWidget* control : std::initializer_list<QWidget*>{m_frame_options, m_frame_pause_time,
                                                          m_frame_custom, m_libbox, m_pause_days}) {
    control->setEnabled(!locked);
  }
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

void StockadeWindow::SetAdminEnabled(bool enabled) {
  m_items["MNStockadeAdmin"]->setEnabled(enabled);
}

TwipsRect StockadeWindow::Geometry() const {
  const QRect frame = frameGeometry();
  return {frame.left() * kTwipsPerPixel, frame.top() * kTwipsPerPixel, width() * kTwipsPerPixel,
          height() * kTwipsPerPixel};
}

TwipsRect StockadeWindow::Screen() const {
  const QScreen* screen =
      this->screen() != nullptr ? this->screen() : QApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  return {area.left() * kTwipsPerPixel, area.top() * kTwipsPerPixel, area.width() * kTwipsPerPixel,
          area.height() * kTwipsPerPixel};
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
