// The main window's option controls: the check boxes, text boxes and lists of FrameOptions (on
// the General tab), FrameCustomOptions (the Options tab) and the Pause tab, how they are laid
// out, and how they show and write the session's RunOptions.

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <tuple>

#include "app/input_rules.h"
#include "app/stockade_app.h"
#include "app/stockade_window.h"
#include "session/session.h"
#include "session/text_util.h"

namespace stockade {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

struct CheckSpec {
  const char* Name;
  bool RunOptions::*Field;
  const char* Caption;
  const char* ToolTip;
};
struct TextBox {
  const char* Name;
  std::string RunOptions::*Field;
  int MaxLength;
  const char* ToolTip;
  // The box's caption in a refusal, and for a number box the largest whole number it takes; 0 for
  // the time boxes.
  const char* Caption = "";
  double Max = 0;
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
  static const std::vector<CheckSpec> boxes = {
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
  return boxes;
}

const std::vector<TextBox>& TextBoxes() {
  static const std::vector<TextBox> boxes = {
      // A number box takes more than its largest number's digits, so that an entry too long is
      // refused as a whole rather than cut to another number.
      {"TextLoopDelay", &RunOptions::Loop_Delay, 32,
       "Enter the amount of time to wait before looping", "Delay Time", 999999},
      {"TextRetryCount", &RunOptions::Retry_Count, 32,
       "Enter the number of times to retry an operation", "Retry Count", 9999},
      {"TextBatchSize", &RunOptions::BatchSize, 32,
       "Enter the size of each batch of documents to process per cycle", "Batch Size", 2147483647},
      {"TextPauseStart", &RunOptions::PauseStart, 5, "Enter the pause Start time (24 hour clock)",
       "Pause Start"},
      {"TextPauseEnd", &RunOptions::PauseEnd, 5, "Enter the pause End time (24 hour clock)",
       "Pause End"},
  };
  return boxes;
}

const std::vector<ComboSpec>& ComboSpecs() {
  static const std::vector<ComboSpec> boxes = {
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
  return boxes;
}

// A thin line between groups of options.
QFrame* HorizontalLine() {
  auto* frame = new QFrame;
  frame->setFrameShape(QFrame::HLine);
  return frame;
}

}  // namespace

QVBoxLayout* StockadeWindow::BuildOptionsTab() {
  m_frame_custom = new QWidget;
  m_frame_custom->setObjectName("FrameCustomOptions");
  auto* custom_layout = new QVBoxLayout(m_frame_custom);
  m_tabs->addTab(m_frame_custom, "Options");
  m_tabs->setTabToolTip(1, "Application-Specific Settings");
  return custom_layout;
}

// Pause: FramePauseTime over TVPause.
QHBoxLayout* StockadeWindow::BuildPauseTab() {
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
  return pause_time_layout;
}

// The option controls, made before each is placed in its frame.
void StockadeWindow::BuildOptionControls() {
  for (const CheckSpec& def : CheckSpecs()) {
    auto* box = new QCheckBox(def.Caption);
    box->setObjectName(def.Name);
    box->setToolTip(def.ToolTip);
    m_checks[def.Name] = box;
  }
  for (const TextBox& def : TextBoxes()) {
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
}

// FrameOptions: the check boxes on the left, the captioned text boxes on the right.
void StockadeWindow::LayOutGeneralOptions(QGridLayout& grid) {
  grid.addWidget(m_checks["CheckLoop"], 0, 0);
  auto* log_row = new QHBoxLayout;
  log_row->addWidget(m_checks["CheckLogMethod"]);
  // A tool button: as small as its caption, where a push button would take a standard width.
  m_log_dir = new QToolButton;
  m_log_dir->setText("..");
  m_log_dir->setObjectName("ButtonLogDir");
  // The start-up puts the configured log file here.
  m_log_dir->setToolTip("Designate location for logfile");
  connect(m_log_dir, &QToolButton::clicked, this, AppCommand(&StockadeApp::ButtonLogDir_Click));
  log_row->addWidget(m_log_dir);
  grid.addLayout(log_row, 1, 0);
  grid.addWidget(m_checks["CheckDisplayErrors"], 2, 0);
  grid.addWidget(m_checks["CheckProcessOrder"], 3, 0);
  grid.addWidget(m_checks["CheckLockComputer"], 3, 1, 1, 2);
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
    grid.addWidget(label, row, 1);
    grid.addWidget(m_texts[buddy], row, 2);
    ++row;
  }
  // Extra width goes between the check boxes and the right-aligned captions; the text boxes keep
  // their size beside their captions.
  grid.setColumnStretch(1, 1);
}

// FrameCustomOptions: the rights options, the options for deleted and missing items, and the
// lists with their captions.
void StockadeWindow::LayOutCustomOptions(QVBoxLayout& layout) {
  layout.addWidget(m_checks["CheckAppendRights"]);
  layout.addWidget(m_checks["CheckParentRightsMerge"]);
  layout.addWidget(HorizontalLine());
  for (const char* name : {"CheckHideDeletedDocs", "CheckHideDeletedWalledDocs",
                           "CheckMarkUnavailable", "CheckInheritanceOption"}) {
    layout.addWidget(m_checks[name]);
  }
  layout.addWidget(HorizontalLine());
  for (const ComboSpec& def : ComboSpecs()) {
    auto* label = new QLabel(def.Label);
    label->setObjectName(def.LabelName);
    layout.addWidget(label);
    layout.addWidget(m_combos[def.Name]);
  }
  layout.addStretch(1);
}

// FramePauseTime: "Enable Pause Timer", the start time "to" the end time.
void StockadeWindow::LayOutPauseTime(QHBoxLayout& layout) {
  layout.addWidget(m_checks["CheckPauseTime"]);
  layout.addWidget(m_texts["TextPauseStart"]);
  auto* to = new QLabel("to");
  to->setObjectName("LabelPause");
  layout.addWidget(to);
  layout.addWidget(m_texts["TextPauseEnd"]);
  layout.addStretch(1);  // the time boxes keep their size on a wide window
}

void StockadeWindow::BindOptions() {
  for (const CheckSpec& def : CheckSpecs()) {
    connect(m_checks[def.Name], &QCheckBox::toggled, this, [this, field = def.Field](bool on) {
      if (!m_showing && m_session != nullptr) m_session->Options.*field = on;
    });
  }
  for (const TextBox& def : TextBoxes()) {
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
  for (const TextBox& def : TextBoxes()) {
    QLineEdit* edit = m_texts[def.Name];
    const QString text = Q(options.*def.Field);
    if (edit->text() != text) edit->setText(text);
    m_last_good[def.Name] = text;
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

void StockadeWindow::LeaveTextBox(QLineEdit* box) {
  const std::string name = box->objectName().toStdString();
  const std::string text = box->text().toStdString();
  const auto rule = std::find_if(TextBoxes().begin(), TextBoxes().end(),
                                 [&](const TextBox& def) { return def.Name == name; });
  if (rule == TextBoxes().end()) return;
  const std::optional<std::string> rewritten =
      rule->Max > 0 ? WholeNumberEntry(text, rule->Max) : PauseTimeEntry(text);
  if (!rewritten) {
    // Refused: the box takes back its last good value, and the status line says why.
    const std::string wanted = rule->Max > 0 ? "a whole number from 0 to " + FormatWhole(rule->Max)
                                             : std::string("a time of day from 00:00 to 23:59");
    ShowRefusal(std::string(rule->Caption) + ": \"" + text + "\" is refused; enter " + wanted);
    box->setText(m_last_good[name]);
    return;
  }
  // An entry taken is the next action after a refusal; the box's last good value seen again (the
  // same focus-out passes both of the window's filters) is not.
  if (box->text() != m_last_good[name]) ClearRefusal();
  box->setText(Q(*rewritten));  // the text binding writes the option
  m_last_good[name] = box->text();
}

void StockadeWindow::ShowRefusal(const std::string& text) {
  if (!m_refusal.Shown) m_refusal.Before = StatusText();
  m_refusal.Shown = true;
  m_refusal.Armed = false;
  m_refusal.Text = text;
  SetStatusText(text);
  // The click or key that moved the focus away is still being handled: only a later one is the
  // next action.
  QTimer::singleShot(0, this, [this] { m_refusal.Armed = m_refusal.Shown; });
}

void StockadeWindow::ClearRefusal() {
  if (!m_refusal.Shown) return;
  m_refusal.Shown = false;
  m_refusal.Armed = false;
  // A status line that something else has written since is left as it is.
  if (StatusText() == m_refusal.Text) SetStatusText(m_refusal.Before);
}

void StockadeWindow::SetPauseTimeBoxesEnabled(bool enabled) {
  m_texts["TextPauseStart"]->setEnabled(enabled);
  m_texts["TextPauseEnd"]->setEnabled(enabled);
}

}  // namespace stockade
