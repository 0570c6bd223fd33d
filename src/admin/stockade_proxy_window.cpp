/*
 * Shows the proxy relationships as a list with an edit and help panel beside it, and turns Qt
 * events into calls on ProxyUsers. Typed text and the chosen rights go straight into the logic's
 * fields; when the logic reports a change, ShowPanel copies its state back into the widgets.
 * m_syncing is set during such copies so that signals they cause are not taken for user actions.
 * Focus events of the two name boxes are filtered, because leaving a box is what gets its name
 * looked up.
 */
#include "admin/stockade_proxy_window.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "admin/named_widget.h"

namespace stockade {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A focus change that the user made inside the window; a focus that leaves or comes back with
// the whole window (a message box, the popup menu) is no change of box.
bool UserFocusChange(QEvent* event) {
  // The cast holds only for FocusIn and FocusOut events, so the caller must test the type first.
  // Without the two excluded reasons, a message box opening over a half-typed name would count as
  // leaving the box.
  const auto reason = static_cast<QFocusEvent*>(event)->reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

StockadeProxyWindow::StockadeProxyWindow(Session& session, ProxyUsers& logic, QWidget* parent)
    : AdminListWindow(session, logic.List, parent), m_logic(logic) {
  setObjectName("Stockade_Proxy");
  setWindowTitle(ProxyUsers::kCaption);
  SetDesignSize(7800, 4800);
  SetListToolTip(ProxyUsers::kListToolTip);
  PopupMenu()->setObjectName("MNProxyMain");
  m_add = AddMenuItem("MNProxyAdd", "Add New", [this] { m_logic.MNProxyAdd_Click(); });
  m_delete = AddMenuItem("MNProxyDelete", "Delete", [this] { m_logic.MNProxyDelete_Click(); });
  AddMenuSeparator("MNProxyLine01");
  AddMenuItem("MNProxySelectAll", "Select All", [this] { SelectAllRows(true); });
  AddMenuItem("MNProxyDeselectAll", "Deselect All", [this] { SelectAllRows(false); });

  // The list on the left and the edit panel on the right; the list takes what the window grows.
  auto* box = static_cast<QBoxLayout*>(layout());
  box->setDirection(QBoxLayout::LeftToRight);
  m_edit = BuildEditFrame();
  box->addWidget(m_edit);
  box->setStretch(0, 1);

  QTreeView* view = ListView();
  connect(view, &QTreeView::clicked, this, [this](const QModelIndex& index) {
    if (!m_syncing && index.isValid())
      m_logic.ListResults_ItemClick(static_cast<std::size_t>(index.row()));
  });
  // Moving through the rows with the keys shows each row as a click does.
  connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            // An invalid previous index means that no row was current before, so this is not a
            // move from one row to another. With a mouse button down the clicked signal will
            // report the same row, and handling both would show it twice.
            if (m_syncing || !current.isValid() || !previous.isValid()) return;
            if (QApplication::mouseButtons() != Qt::NoButton) return;  // the click follows
            m_logic.ListResults_ItemClick(static_cast<std::size_t>(current.row()));
          });
  // This focus reason passes UserFocusChange, so the event filter records the box's text just as
  // when the user enters it.
  m_logic.FocusTextSource = [this] { m_source->setFocus(Qt::OtherFocusReason); };
  m_logic.Subscribe([this] { ShowPanel(); });
}

QWidget* StockadeProxyWindow::BuildNameFrame(const NameFrameNames& names, QButtonGroup*& group,
                                             QLineEdit*& box) {
  auto* widget = Named<QFrame>(names.Frame);
  auto* grid = new QGridLayout(widget);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(Named<QLabel>(names.Label, names.Caption), 0, 0);
  group = new QButtonGroup(widget);
  group->setObjectName(names.Option);
  int column = 1;
  for (const char* kind : {"User", "Group"}) {
    auto* button = new QRadioButton(kind);
    button->setObjectName(QString(names.Option) + "_" + kind);
    // Column 0 holds the label, so User lands in column 1 with id 0 and Group in column 2 with id
    // 1. The ids are the values of ProxyNameBox::Kind and must stay so.
    group->addButton(button, column - 1);
    grid->addWidget(button, 0, column++);
  }
  grid->setColumnStretch(3, 1);
  box = Named<QLineEdit>(names.Text);
  box->installEventFilter(this);
  grid->addWidget(box, 1, 0, 1, 4);
  return widget;
}

QWidget* StockadeProxyWindow::BuildEditFrame() {
  auto* edit = Named<QFrame>("FrameEdit");
  auto* column = new QVBoxLayout(edit);
  column->setContentsMargins(4, 8, 2, 5);

  m_source_frame = BuildNameFrame(
      {"FrameSource", "LabelProxySource", "Proxy Source:", "OptionSource", "TextSource"},
      m_source_kind, m_source);
  m_target_frame = BuildNameFrame(
      {"FrameTarget", "LabelProxyTarget", "Proxy Target:", "OptionTarget", "TextTarget"},
      m_target_kind, m_target);
  column->addWidget(m_source_frame);
  column->addWidget(m_target_frame);
  column->addWidget(BuildRightsFrame());
  column->addWidget(BuildButtonsFrame());
  column->addWidget(BuildInfoFrame(), 1);
  // The panel keeps its width, with room for its captions; the list takes what the window grows.
  edit->setFixedWidth(edit->sizeHint().width() + 40);

  connect(m_source_kind, &QButtonGroup::idClicked, this, [this](int id) {
    if (!m_syncing) m_logic.OptionSource_Click(id);
  });
  connect(m_target_kind, &QButtonGroup::idClicked, this, [this](int id) {
    if (!m_syncing) m_logic.OptionTarget_Click(id);
  });
  // textEdited fires for typing but not for setText, so ShowPanel filling the box does not write
  // back into the logic and no m_syncing test is needed.
  connect(m_source, &QLineEdit::textEdited, this,
          [this](const QString& text) { m_logic.Source.Text = text.toStdString(); });
  connect(m_target, &QLineEdit::textEdited, this,
          [this](const QString& text) { m_logic.Target.Text = text.toStdString(); });
  return edit;
}

// "Rights:" over the rights templates.
QWidget* StockadeProxyWindow::BuildRightsFrame() {
  auto* rights_frame = Named<QFrame>("FrameAccessRights");
  auto* rights_layout = new QVBoxLayout(rights_frame);
  rights_layout->setContentsMargins(0, 0, 0, 0);
  m_rights = Named<QComboBox>("ComboAccessRights");
  m_rights->setToolTip("Select a rights template from the list");
  for (const std::string& entry : m_logic.RightsEntries) m_rights->addItem(Q(entry));
  rights_layout->addWidget(Named<QLabel>("LabelAccessRights", "Rights:"));
  rights_layout->addWidget(m_rights);
  // The index is a position in RightsEntries, not a rights value, so the combo box must hold the
  // same entries in the same order. activated fires for user choices only.
  connect(m_rights, &QComboBox::activated, this,
          [this](int index) { m_logic.RightsIndex = static_cast<std::size_t>(index); });
  return rights_frame;
}

// Save and Exit.
QWidget* StockadeProxyWindow::BuildButtonsFrame() {
  auto* buttons = Named<QFrame>("FrameButtons");
  auto* buttons_layout = new QHBoxLayout(buttons);
  buttons_layout->setContentsMargins(0, 0, 0, 0);
  m_save = Named<QPushButton>("ButtonSave", "Save");
  m_save->setToolTip("Save the current item");
  // Push buttons in a dialog are auto-default, so Enter pressed in a name box could otherwise
  // trigger Save or Exit.
  m_save->setAutoDefault(false);
  auto* exit = Named<QPushButton>("ButtonExit", "Exit");
  exit->setToolTip("Exit this form");
  exit->setAutoDefault(false);
  buttons_layout->addWidget(m_save);
  buttons_layout->addWidget(exit);
  connect(m_save, &QPushButton::clicked, this, [this] { Save(); });
  connect(exit, &QPushButton::clicked, this, [this] { close(); });
  return buttons;
}

// The help pages, paged with PgUp and PgDn.
QWidget* StockadeProxyWindow::BuildInfoFrame() {
  m_info = Named<QGroupBox>("FrameInfo");
  auto* info_layout = new QVBoxLayout(m_info);
  m_info_text = Named<QLabel>("LabelInfo");
  m_info_text->setWordWrap(true);
  m_info_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_info_text->setToolTip("Press PgDn/PgUp to scroll.");
  info_layout->addWidget(m_info_text);
  return m_info;
}

int StockadeProxyWindow::SideWidth() const { return m_edit->minimumWidth() + layout()->spacing(); }

void StockadeProxyWindow::Open() {
  m_logic.Form_Load();
  // The help label wraps within the panel; its longer page decides the window's height, and
  // page 1 shows.
  int tallest = 0;
  for (std::int32_t key : {34, 33}) {
    // The height is read from the label, so the new page must already have reached it through
    // ShowPanel. If page 2 needs 220 pixels and page 1 needs 180, tallest stays 220 and turning
    // pages does not change the layout.
    m_logic.InfoScroll(key);
    tallest = std::max(tallest, m_info_text->heightForWidth(m_edit->minimumWidth() - 30));
  }
  m_info_text->setMinimumHeight(tallest);
  FitWidthToContents();
  resize(width(), std::max(height(), minimumSizeHint().height()));
  exec();
}

void StockadeProxyWindow::ShowPanel() {
  m_syncing = true;
  m_source_frame->setEnabled(m_logic.FramesEnabled);
  m_target_frame->setEnabled(m_logic.FramesEnabled);
  const struct {
    const ProxyNameBox* Box;
    QLineEdit* Edit;
    QButtonGroup* Group;
  } sides[] = {{&m_logic.Source, m_source, m_source_kind},
               {&m_logic.Target, m_target, m_target_kind}};
  for (const auto& side : sides) {
    // Setting equal text again would move the cursor to the end, which would disturb a user who is
    // editing in the middle of a name.
    if (side.Edit->text() != Q(side.Box->Text)) side.Edit->setText(Q(side.Box->Text));
    if (QAbstractButton* button = side.Group->button(side.Box->Kind)) button->setChecked(true);
  }
  // A row whose rights match no template brings its own entry, after the templates.
  QStringList entries;
  for (const std::string& entry : m_logic.RightsEntries) entries << Q(entry);
  // The templates in front do not change, so the count and the last entry tell whether a refill is
  // needed. Going from a row with rights 10 to one with rights 12 keeps the count but changes the
  // last entry. RightsEntries must hold at least one entry, or back() has nothing to return.
  if (m_rights->count() != entries.size() ||
      m_rights->itemText(m_rights->count() - 1) != entries.back()) {
    m_rights->clear();
    m_rights->addItems(entries);
  }
  m_rights->setCurrentIndex(static_cast<int>(m_logic.RightsIndex));
  m_info->setTitle(Q(m_logic.InfoCaption));
  m_info_text->setText(Q(m_logic.InfoText));
  m_syncing = false;
  // Called after the flag is cleared, because ShowControls sets and clears m_syncing itself and
  // would end an outer sync early.
  ShowControls();
}

void StockadeProxyWindow::ShowControls() {
  m_add->setEnabled(m_logic.AddEnabled);
  m_delete->setEnabled(m_logic.DeleteEnabled);
  const int current = m_logic.CurrentKey.empty() ? -1 : m_logic.List.IndexOfKey(m_logic.CurrentKey);
  if (current < 0) return;
  QTreeView* view = ListView();
  const QModelIndex index = view->model()->index(current, 0);
  if (view->currentIndex() == index) return;
  m_syncing = true;
  // NoUpdate moves the current row without touching the selection, so several rows selected for
  // Delete stay selected. The flag keeps currentChanged from treating the move as the user's and
  // reloading the panel. The list position serves as the model row, so both must keep the same
  // order.
  view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  m_syncing = false;
}

void StockadeProxyWindow::Save() {
  // A name typed and not yet left is resolved first, as leaving its box would.
  if (m_source->hasFocus()) {
    // Clicking a button does not take the focus on every platform, macOS for one, so the box may
    // still have it here. GotFocus then records the resolved text as the new starting point, since
    // the user has not really left the box.
    m_logic.TextSource_LostFocus();
    m_logic.TextSource_GotFocus();
  } else if (m_target->hasFocus()) {
    m_logic.TextTarget_LostFocus();
    m_logic.TextTarget_GotFocus();
  }
  m_logic.ButtonSave_Click();
}

bool StockadeProxyWindow::ListKeyDown(int key, Qt::KeyboardModifiers held) {
  // Returning false leaves the key unhandled, so combinations with Shift or Ctrl are not taken
  // here. Insert and Delete call the logic without asking whether their menu items are enabled.
  if (held != Qt::NoModifier) return false;
  switch (key) {
    case Qt::Key_PageUp:
      m_logic.InfoScroll(33);
      return true;
    case Qt::Key_PageDown:
      m_logic.InfoScroll(34);
      return true;
    case Qt::Key_Insert:
      m_logic.MNProxyAdd_Click();
      return true;
    case Qt::Key_Delete:
      m_logic.MNProxyDelete_Click();
      return true;
    default:
      return false;
  }
}

bool StockadeProxyWindow::eventFilter(QObject* watched, QEvent* event) {
  const bool focus_in = event->type() == QEvent::FocusIn;
  const bool focus_out = event->type() == QEvent::FocusOut;
  // The type test comes first because UserFocusChange casts the event. The event goes on to the
  // base class in every case, so the box still handles its own focus change.
  if ((focus_in || focus_out) && (watched == m_source || watched == m_target) &&
      UserFocusChange(event)) {
    const bool source = watched == m_source;
    if (focus_in) {
      source ? m_logic.TextSource_GotFocus() : m_logic.TextTarget_GotFocus();
    } else {
      source ? m_logic.TextSource_LostFocus() : m_logic.TextTarget_LostFocus();
    }
  }
  return AdminListWindow::eventFilter(watched, event);
}

}  // namespace stockade
