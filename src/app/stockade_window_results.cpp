// The main window's results list (ListResults on the General tab): how it is made, how it shows
// the session's results list row by row, its sorting and its font size.

#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/stockade_window.h"
#include "session/session.h"

namespace stockade {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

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

}  // namespace

// ListResults inside FrameListResults: the rows of the run, sorted by a click on a header.
void StockadeWindow::BuildResultsList(QWidget* frame) {
  auto* results_layout = new QVBoxLayout(frame);
  results_layout->setContentsMargins(0, 0, 0, 0);
  m_results = new ResultsList(frame);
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

}  // namespace stockade
