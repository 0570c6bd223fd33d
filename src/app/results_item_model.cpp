/*
 * Presents a ResultsListModel as a Qt table. Show resets the view to a list, ShowChange turns one
 * reported change into the narrowest fitting Qt signal, and Sort reorders the list itself while
 * the selection stays with its rows. m_rows is the count last announced to the view; it moves only
 * inside Qt's begin and end calls, so each list change has to be passed to ShowChange in order.
 */
#include "app/results_item_model.h"

#include <array>
#include <vector>

namespace stockade {

namespace {

// Has to agree with the captions in headerData and with ResultsListModel::Column, to which data
// casts the column number.
constexpr int kColumns = 5;

}  // namespace

ResultsItemModel::ResultsItemModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultsItemModel::Show(ResultsListModel* list) {
  beginResetModel();
  m_list = list;
  m_rows = list == nullptr ? 0 : static_cast<int>(list->Count());
  endResetModel();
}

// A case that returns has told the view enough; one that breaks falls through to a full reset by
// Show, which also recovers when the position does not fit m_rows.
void ResultsItemModel::ShowChange(const ResultsListChange& change) {
  if (m_list == nullptr) return;
  using Kind = ResultsListChange::Kind;
  const int row = static_cast<int>(change.Position);
  switch (change.What) {
    case Kind::Added:
      // A position equal to m_rows is an append: with 3 rows, 3 is accepted and 4 causes the
      // reset.
      if (row > m_rows) break;
      beginInsertRows({}, row, row);
      ++m_rows;
      endInsertRows();
      return;
    case Kind::Changed:
      if (row >= m_rows) break;
      emit dataChanged(index(row, 0), index(row, kColumns - 1), {Qt::DisplayRole});
      return;
    case Kind::Removed:
      if (row >= m_rows) break;
      beginRemoveRows({}, row, row);
      --m_rows;
      endRemoveRows();
      return;
    case Kind::Sorted:
      // Sort announces its own new layout; a reset here would throw away the selection it is about
      // to move.
      if (m_sorting) return;
      break;  // a sort from elsewhere: the selection cannot follow its rows
    case Kind::Cleared:
      break;
  }
  Show(m_list);
}

void ResultsItemModel::Sort(ResultsListModel::Column column, bool ascending) {
  if (m_list == nullptr) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The selection and the current row are persistent indexes: each follows its row's handle.
  const QModelIndexList before = persistentIndexList();
  // Handles are collected before sorting, because a row number means another row afterwards. A
  // selected row 2 that sorts to the top is found again by its handle at position 0.
  std::vector<ResultRowHandle> handles;
  handles.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex& index : before) {
    handles.push_back(m_list->HandleAt(static_cast<std::size_t>(index.row())));
  }
  m_sorting = true;
  try {
    m_list->Sort(column, ascending);
  } catch (...) {
    // The flag must not stay set, or later sorts from elsewhere would be ignored, and the view
    // still needs the layoutChanged that pairs with the announcement above.
    m_sorting = false;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    throw;
  }
  m_sorting = false;
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    const std::optional<std::size_t> at = m_list->PositionOf(handles[static_cast<std::size_t>(i)]);
    // A handle no longer in the list gives an invalid index, which drops that entry from the
    // selection.
    after.append(at ? index(static_cast<int>(*at), before[i].column()) : QModelIndex());
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ResultsItemModel::rowCount(const QModelIndex& parent) const {
  // A table has no child rows, so a valid parent has none.
  return parent.isValid() ? 0 : m_rows;
}

int ResultsItemModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant ResultsItemModel::data(const QModelIndex& index, int role) const {
  // The view may ask while a change is being announced, before the list and the view agree.
  if (role != Qt::DisplayRole || m_list == nullptr || !index.isValid() ||
      static_cast<std::size_t>(index.row()) >= m_list->Count()) {
    return {};
  }
  return QString::fromStdString(ColumnText(m_list->At(static_cast<std::size_t>(index.row())),
                                           static_cast<ResultsListModel::Column>(index.column())));
}

QVariant ResultsItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const std::array<const char*, kColumns> kHeaders = {"#", "Item Type", "DateTime", "Wall",
                                                             "Results"};
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kColumns) {
    return {};
  }
  return QString::fromLatin1(kHeaders[static_cast<std::size_t>(section)]);
}

}  // namespace stockade
