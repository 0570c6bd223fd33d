/*
 * Keeps a Qt tree view and an AdminList in step, in both directions. A change in the list leads to
 * ShowRows, which resets the model, fits the columns, rebuilds the view's selection from the row
 * flags and lets the window refresh its controls. A selection made by the user goes the other way,
 * into the row flags, and m_showing keeps the first path from setting off the second. Keys and
 * right clicks are caught by an event filter and handed to virtual methods that each window
 * overrides.
 */
#include "admin/admin_list_window.h"

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "session/session.h"

namespace stockade {

namespace {

// Divisions by this drop the remainder: a design width of 1500 twips gives 100 pixels, and 1510
// gives 100 as well.
constexpr int kTwipsPerPixel = 15;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// --- AdminListItemModel --------------------------------------------------------------------------

AdminListItemModel::AdminListItemModel(const AdminList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list) {}

int AdminListItemModel::rowCount(const QModelIndex& parent) const {
  // The table is flat, so a valid parent, which is a cell, has no rows beneath it; the tree view
  // does ask.
  return parent.isValid() ? 0 : static_cast<int>(m_list.Count());
}

int AdminListItemModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_list.Columns().size());
}

QVariant AdminListItemModel::data(const QModelIndex& index, int role) const {
  // The view may ask between a change of the rows and the reload that follows it.
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_list.Count()) return {};
  const auto column = static_cast<std::size_t>(index.column());
  if (role == Qt::DisplayRole)
    return Q(m_list.At(static_cast<std::size_t>(index.row())).Cell(column));
  if (role == Qt::TextAlignmentRole && column < m_list.Columns().size()) {
    const bool right = m_list.Columns()[column].AlignRight;
    return QVariant::fromValue(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
  }
  return {};
}

QVariant AdminListItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 ||
      static_cast<std::size_t>(section) >= m_list.Columns().size()) {
    return {};
  }
  if (role == Qt::DisplayRole) return Q(m_list.Columns()[static_cast<std::size_t>(section)].Header);
  return {};
}

// The list has already changed by the time this runs, so nothing stands between the two calls. The
// reset makes the view read everything again and drops its selection, which ShowRows then
// restores.
void AdminListItemModel::Reload() {
  beginResetModel();
  endResetModel();
}

// --- AdminListWindow -----------------------------------------------------------------------------

AdminListWindow::AdminListWindow(Session& session, AdminList& list, QWidget* parent)
    : QDialog(parent), m_session(session), m_list(list) {
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  m_frame = new QFrame;
  m_frame->setObjectName("FrameListResults");
  auto* frame_layout = new QVBoxLayout(m_frame);
  // The list sits a little in from the frame's sides and further from its top, as designed.
  frame_layout->setContentsMargins(2, 8, 2, 5);
  m_view = new QTreeView;
  m_view->setObjectName("ListResults");
  m_view->setRootIsDecorated(false);
  m_view->setUniformRowHeights(true);
  m_view->setAllColumnsShowFocus(true);
  m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_view->header()->setSectionsClickable(true);
  m_view->header()->setSectionsMovable(false);
  m_model = new AdminListItemModel(m_list, this);
  m_view->setModel(m_model);
  frame_layout->addWidget(m_view);
  layout->addWidget(m_frame);

  m_menu = new QMenu(this);
  m_menu->setObjectName("MNMain");

  connect(m_view->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { ColumnClick(column); });
  // Setting the model gives the view a new selection model, so this connection has to come after
  // setModel. View rows and list rows share the same numbers, as no sorting proxy stands between
  // them.
  connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            // While ShowRows is at work the selection comes from the row flags, so it is not
            // written back to them.
            if (m_showing) return;
            for (const QItemSelectionRange& range : deselected) {
              for (int r = range.top(); r <= range.bottom(); ++r)
                m_list.SetSelected(static_cast<std::size_t>(r), false);
            }
            for (const QItemSelectionRange& range : selected) {
              for (int r = range.top(); r <= range.bottom(); ++r)
                m_list.SetSelected(static_cast<std::size_t>(r), true);
            }
          });
  m_list.Subscribe([this] { ShowRows(); });
  // Key presses arrive at the view but mouse events at its viewport, so both need the filter.
  m_view->installEventFilter(this);
  m_view->viewport()->installEventFilter(this);
}

void AdminListWindow::SetDesignSize(int width_twips, int height_twips) {
  resize(width_twips / kTwipsPerPixel, height_twips / kTwipsPerPixel);
}

// The 4 and the 2 repeat the side margins the constructor gives the two layouts, and must change
// with them.
int AdminListWindow::Chrome() const {
  // The margins around the list, its frame and a vertical scroll bar.
  return 2 * (4 + 2) + 2 * m_view->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Relies on the column widths summed by the last FitColumns, so the columns, and the rows to be
// measured, have to be in the list first.
void AdminListWindow::FitWidthToContents() {
  const int chrome = Chrome();
  QFont caption_font = font();
  caption_font.setBold(true);
  // The caption shares the title bar with the window's icon and buttons.
  const int caption = QFontMetrics(caption_font).horizontalAdvance(windowTitle()) + 160;
  int wanted = std::max({width(), m_columns_width + chrome + SideWidth(), caption});
  if (const QScreen* screen = this->screen())
    wanted = std::min(wanted, screen->availableGeometry().width());
  // Only ever widens: a window already wider than the screen's limit keeps its width.
  if (wanted > width()) resize(wanted, height());
}

void AdminListWindow::SetListToolTip(const QString& tip) {
  m_frame->setToolTip(tip);
  m_view->setToolTip(tip);
}

QAction* AdminListWindow::AddMenuItem(const char* name, const char* caption,
                                      std::function<void()> command) {
  QAction* action = m_menu->addAction(caption);
  action->setObjectName(name);
  connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
  return action;
}

void AdminListWindow::AddMenuSeparator(const char* name) {
  m_menu->addSeparator()->setObjectName(name);
}

void AdminListWindow::SelectAllRows(bool selected) { m_list.SelectAll(selected); }

void AdminListWindow::ColumnClick(int column) {
  platform::ui::UiPort& ui = m_session.Ui();
  ui.SetMousePointer(platform::ui::MousePointer::Hourglass);
  // A PlatformError is logged here instead of leaving through Qt's signal, so the line that
  // restores the pointer is still reached.
  try {
    m_list.ColumnClick(static_cast<std::size_t>(column));
  } catch (const platform::PlatformError& error) {
    m_session.LogError(error);
  }
  ui.SetMousePointer(platform::ui::MousePointer::Default);
}

// The reload comes first because it clears the selection rebuilt below. ShowControls comes last,
// when the view and the row flags agree again.
void AdminListWindow::ShowRows() {
  m_showing = true;
  m_model->Reload();
  FitColumns();
  QItemSelection selection;
  const int last_column = std::max(0, m_model->columnCount() - 1);
  for (std::size_t r = 0; r < m_list.Count();) {
    if (!m_list.At(r).Selected) {
      ++r;
      continue;
    }
    // Neighbouring selected rows become one range: flags 1, 1, 0, 1 give rows 0 to 1 and row 3.
    // Selecting all of a long list thus costs one range, not one per row.
    std::size_t end = r;
    while (end + 1 < m_list.Count() && m_list.At(end + 1).Selected) ++end;
    // Spans every column, since selecting through the selection model does not apply the view's
    // whole-row behaviour.
    selection.select(m_model->index(static_cast<int>(r), 0),
                     m_model->index(static_cast<int>(end), last_column));
    r = end + 1;
  }
  m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  QHeaderView* header = m_view->header();
  header->setSortIndicatorShown(m_list.Sorted());
  if (m_list.Sorted()) {
    header->setSortIndicator(static_cast<int>(m_list.SortKey()),
                             m_list.SortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
  m_showing = false;
  ShowControls();
}

int AdminListWindow::TextWidth(std::size_t column) const {
  const QFontMetrics metrics = m_view->fontMetrics();
  int widest = 0;
  // Bounds the measuring on long lists; a wider text beyond the first 200 rows does not count.
  const std::size_t rows = std::min<std::size_t>(m_list.Count(), 200);
  for (std::size_t r = 0; r < rows; ++r) {
    widest = std::max(widest, metrics.horizontalAdvance(Q(m_list.At(r).Cell(column))));
  }
  return widest + 12;  // the cell's margins
}

void AdminListWindow::FitColumns() {
  QStringList headers;
  for (const auto& column : m_list.Columns()) headers << Q(column.Header);
  // With the headers unchanged the widths are left alone, so those the user has dragged survive
  // later changes of the rows. Returning on no headers also keeps the division below from dividing
  // by zero.
  if (headers == m_fitted_headers || headers.isEmpty()) return;
  // Fitted for good once there are rows to measure.
  if (!m_list.Empty()) m_fitted_headers = headers;
  QHeaderView* header = m_view->header();
  // Before the window first shows, its list has no width of its own yet: share the window's.
  const int list_width = m_view->isVisible() ? m_view->viewport()->width() : width() - Chrome();
  const int share = list_width / static_cast<int>(headers.size());
  // Measured with the room of the sort arrow, which a header click shows.
  const bool arrow_shown = header->isSortIndicatorShown();
  header->setSortIndicatorShown(true);
  m_columns_width = 0;
  for (int c = 0; c < headers.size(); ++c) {
    const AdminListColumn& column = m_list.Columns()[static_cast<std::size_t>(c)];
    // With 600 pixels and three columns the share is 200, and an ExtraTwips of 300 makes it 220.
    // This is a minimum, which the header or the texts may exceed.
    const int wanted = column.WidthTwips > 0 ? column.WidthTwips / kTwipsPerPixel
                                             : share + column.ExtraTwips / kTwipsPerPixel;
    // Every header, and the texts of the first rows, read in full whatever the design width says.
    const int fitted =
        std::max({wanted, header->sectionSizeHint(c) + 8, TextWidth(static_cast<std::size_t>(c))});
    header->resizeSection(c, fitted);
    m_columns_width += fitted;
  }
  header->setSortIndicatorShown(arrow_shown);
}

void AdminListWindow::PopupAt(const QPoint& viewport_point) {
  if (m_list.Empty() && !PopupOverEmptyList()) return;
  // The window may adjust its state first; ShowControls then brings the menu items up to date
  // before they are seen.
  BeforePopup();
  ShowControls();
  m_menu->popup(m_view->viewport()->mapToGlobal(viewport_point));
}

// Reached from the event filter while the list has the focus, and from keyPressEvent for keys that
// other widgets leave unhandled.
bool AdminListWindow::WindowKey(QKeyEvent* key) {
  if (key->key() == Qt::Key_F5) {
    RefreshKey();
    return true;
  }
  if (key->key() == Qt::Key_Escape) {
    // Repeats from a held key are swallowed, so one press runs EscapeKey once.
    if (!key->isAutoRepeat()) EscapeKey();
    return true;  // Esc never closes the window
  }
  return false;
}

bool AdminListWindow::ListKeyDown(int key, Qt::KeyboardModifiers held) {
  if (key != Qt::Key_Delete || held != Qt::NoModifier) return false;
  DeleteKey();
  return true;
}

bool AdminListWindow::eventFilter(QObject* watched, QEvent* event) {
  // Acts on the release, when the press has already gone through the view and settled the
  // selection the menu will work on.
  if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) PopupAt(mouse->position().toPoint());
  } else if (watched == m_view && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (WindowKey(key)) return true;
    // Drops other flags such as the keypad one, so that Del on the numeric keypad also counts as
    // Del alone.
    const Qt::KeyboardModifiers held =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (ListKeyDown(key->key(), held)) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void AdminListWindow::keyPressEvent(QKeyEvent* event) {
  if (WindowKey(event)) return;
  QDialog::keyPressEvent(event);
}

}  // namespace stockade
