#pragma once

#include <QAbstractTableModel>

#include "session/results_list_model.h"

namespace stockade {

// Shows the session's results list in a Qt item view. Each change of the list reaches the view
// as a signal over the rows it touched: a row added is one inserted row, a row changed is that
// row's cells, a sort is a new layout in which the selection keeps its rows. So what a run's
// change costs the view does not grow with the list.
class ResultsItemModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ResultsItemModel(QObject* parent);

  // Shows a list whole (nullptr: none); afterwards the list's changes come through ShowChange.
  void Show(ResultsListModel* list);
  void ShowChange(const ResultsListChange& change);
  // Sorts the list by one column.
  void Sort(ResultsListModel::Column column, bool ascending);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  ResultsListModel* m_list = nullptr;
  int m_rows = 0;          // the rows the view has been told of
  bool m_sorting = false;  // Sort is under way: it tells the view of the new order itself
};

}  // namespace stockade
