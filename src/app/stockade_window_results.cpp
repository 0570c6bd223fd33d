// The main window's results list (ListResults on the General tab): how it is made, how it shows
// the session's results list row by row, its sorting and its font size.

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/results_item_model.h"
#include "app/stockade_window.h"
#include "session/session.h"

namespace stockade {

namespace {

// A report-style list over the results model. A table view, not a tree view: a tree view lays out
// every row again after each row added, which a run of thousands of documents cannot afford. The
// list behaves as a flat tree list does: one line per row, whole rows selected, Tab leaves the
// list, Left and Right scroll, Home and End go to the first and last row.
class ResultsList : public QTableView {
 public:
  explicit ResultsList(QWidget* parent) : QTableView(parent) {
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    QHeaderView* columns = horizontalHeader();
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(true);
    columns->setSectionsClickable(true);
    // Every row one line high: the list never measures its rows, however many a run adds.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    FitRowHeight();
  }

  // The list prefers the width that shows all its columns side by side, so that the window opens
  // that wide; it can still be made narrower, and then scrolls.
  QSize sizeHint() const override {
    const QSize hint = QTableView::sizeHint();
    const int columns =
        horizontalHeader()->length() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    return {std::max(hint.width(), columns), hint.height()};
  }

 protected:
  void changeEvent(QEvent* event) override {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
      FitRowHeight();
    }
  }

  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    const QModelIndex current = currentIndex();
    const int rows = model() == nullptr ? 0 : model()->rowCount();
    switch (action) {
      case MoveHome:
      case MoveEnd:
        if (rows == 0) return current;
        return model()->index(action == MoveHome ? 0 : rows - 1,
                              current.isValid() ? current.column() : 0);
      case MoveLeft:
      case MoveRight: {
        QScrollBar* bar = horizontalScrollBar();
        const int step = action == MoveLeft ? -bar->singleStep() : bar->singleStep();
        bar->setValue(bar->value() + step);
        return current;
      }
      default:
        return QTableView::moveCursor(action, modifiers);
    }
  }

 private:
  // One line of text at the list's font, as the style draws a row.
  void FitRowHeight() {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("#");
    const QSize line = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    verticalHeader()->setDefaultSectionSize(line.height());
  }
};

}  // namespace

// ListResults inside FrameListResults: the rows of the run, sorted by a click on a header.
void StockadeWindow::BuildResultsList(QWidget* frame) {
  auto* results_layout = new QVBoxLayout(frame);
  results_layout->setContentsMargins(0, 0, 0, 0);
  m_results = new ResultsList(frame);
  m_results->setObjectName("ListResults");
  m_results_model = new ResultsItemModel(m_results);
  m_results->setModel(m_results_model);
  QFont results_font("Segoe UI");
  results_font.setPointSizeF(8.25);
  m_results->setFont(results_font);
  const int widths[] = {882, 1764, 2293, 1058, 2028};
  for (int i = 0; i < 5; ++i) m_results->setColumnWidth(i, widths[i] / kTwipsPerPixel);
  FitResultsHeaders();
  m_results->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_results->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortResults(column); });
  connect(m_results, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu;
    menu.addAction("Select All", [this] { m_results->selectAll(); });
    menu.addAction("Deselect All", [this] { m_results->clearSelection(); });
    menu.exec(m_results->viewport()->mapToGlobal(at));
  });
  results_layout->addWidget(m_results);
}

void StockadeWindow::ShowResults() {
  if (m_session != nullptr) m_results_model->Show(&m_session->ListResults);
}

void StockadeWindow::ShowResultsChange(const ResultsListChange& change) {
  m_results_model->ShowChange(change);
}

void StockadeWindow::SortResults(int column) {
  if (m_session == nullptr || column < 0 || column > 4) return;
  SetMousePointer(platform::ui::MousePointer::Hourglass);
  const QString header =
      m_results_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  const bool ascending = header != m_sort_column_last || m_sort_order_last == 1;
  m_sort_order_last = ascending ? 0 : 1;
  m_sort_column_last = header;
  m_results_model->Sort(static_cast<ResultsListModel::Column>(column), ascending);
  QHeaderView* header_view = m_results->horizontalHeader();
  header_view->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  header_view->setSortIndicatorShown(true);
  SetMousePointer(platform::ui::MousePointer::Default);
}

void StockadeWindow::FitResultsHeaders() {
  // A column keeps its width, or widens where its header text needs more.
  const QHeaderView* header = m_results->horizontalHeader();
  for (int i = 0; i < header->count(); ++i) {
    m_results->setColumnWidth(i, std::max(m_results->columnWidth(i), header->sectionSizeHint(i)));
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

}  // namespace stockade
