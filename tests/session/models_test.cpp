#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session/library_list_model.h"
#include "session/results_list_model.h"

namespace stockade {
namespace {

using Column = ResultsListModel::Column;

ResultsListRow Row(const std::string& item, const std::string& results = "") {
  ResultsListRow row;
  row.Item = item;
  row.Results = results;
  return row;
}

TEST(ResultsListModel, HandlesFollowTheirRowsThroughSortAndRemoval) {
  ResultsListModel list;
  std::vector<ResultRowHandle> changes;
  list.Subscribe([&](ResultRowHandle handle) { changes.push_back(handle); });

  const ResultRowHandle first = list.Add(Row("300", "Working..."));
  const ResultRowHandle second = list.Add(Row("100", "Working..."));
  const ResultRowHandle third = list.Add(Row("200", "Working..."));
  list.Sort(Column::Item, true);
  list.Remove(third);
  list.Set(first, Column::Wall, "Y");
  list.Set(first, Column::Results, "Processed");
  list.Set(third, Column::Results, "lost");  // a removed row is ignored

  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.At(0).Item, "100");
  EXPECT_EQ(list.HandleAt(1), first);
  EXPECT_EQ(list.Find(first)->Wall, "Y");
  EXPECT_EQ(list.Find(first)->Results, "Processed");
  EXPECT_EQ(list.Find(second)->Results, "Working...");
  EXPECT_EQ(list.Find(third), nullptr);
  EXPECT_THAT(changes, testing::ElementsAre(first, second, third, 0, 0, first, first));

  list.Clear();
  const ResultRowHandle after_clear = list.Add(Row("1"));
  EXPECT_NE(after_clear, first);
  EXPECT_EQ(list.Find(first), nullptr);
}

TEST(LibraryListModel, TicksAndOrder) {
  LibraryListModel libraries;
  libraries.Add("LIB2", true);
  libraries.Add("LIB1", false);
  libraries.Add("LIB3", true);
  libraries.Sort(true);
  EXPECT_EQ(libraries.IndexOf("lib3"), 2);
  EXPECT_EQ(libraries.IndexOf("LIB9"), -1);
  EXPECT_THAT(libraries.TickedNames(), testing::ElementsAre("LIB2", "LIB3"));
  libraries.Sort(false);
  libraries.SetTicked(2, true);
  EXPECT_THAT(libraries.TickedNames(), testing::ElementsAre("LIB3", "LIB2", "LIB1"));
}

}  // namespace
}  // namespace stockade
