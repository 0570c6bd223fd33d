/*
 * Checks the row model behind the administration lists without opening a window. The fixture fills
 * a two-column list with rows 2, 10 and 9, an order sorted neither as numbers nor as text, so a
 * sort, or its absence, shows. The tests then click headers, edit and select through the list's
 * own calls and mostly compare the first column, which identifies the rows. Sort state has two
 * parts: the current sort, which Reset clears, and the last header and order, which outlive it.
 */
#include "admin/admin_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace stockade {
namespace {

using testing::ElementsAre;

class AdminListTest : public testing::Test {
 protected:
  AdminListTest() {
    list.Reset({{.Header = "#"}, {.Header = "Retry Count"}});
    for (auto [number, retries] : {std::pair{"2", "b"}, {"10", "A"}, {"9", "c"}})
      list.AddRow({number, retries});
    list.Subscribe([this] { ++changes; });
  }

  std::vector<std::string> FirstColumn() const {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < list.Count(); ++i) texts.push_back(list.At(i).Cell(0));
    return texts;
  }

  AdminList list;
  int changes = 0;
};

TEST_F(AdminListTest, HeaderClicksToggleTheOrderAndSortAsText) {
  struct Click {
    std::size_t column;
    std::vector<std::string> order;
    int sort_order_last;
  } clicks[] = {
      {0, {"10", "2", "9"}, 0},  // first click ascending, as text
      {0, {"9", "2", "10"}, 1},  // second click on the same header descending
      {0, {"10", "2", "9"}, 0},  // third ascending again
      {0, {"9", "2", "10"}, 1},
      {1, {"10", "2", "9"}, 0},  // another header after a descending sort: ascending, any case
      {1, {"9", "2", "10"}, 1},
  };
  for (const Click& click : clicks) {
    list.ColumnClick(click.column);
    EXPECT_EQ(FirstColumn(), click.order) << "column " << click.column;
    EXPECT_EQ(list.SortOrderLast, click.sort_order_last);
    EXPECT_EQ(list.SortColumnLast, click.column == 0 ? "#" : "Retry Count");
    EXPECT_TRUE(list.Sorted());
  }
}

TEST_F(AdminListTest, ANewOpeningForgetsTheSortButNotTheHeaderMemory) {
  list.ColumnClick(1);
  list.ColumnClick(1);  // descending by "Retry Count"
  list.Reset({{.Header = "#"}, {.Header = "Retry Count"}});
  EXPECT_FALSE(list.Sorted());
  EXPECT_EQ(list.SortKey(), 0u);
  EXPECT_EQ(list.SortColumnLast, "Retry Count");
  list.AddRow({"1", "b"});
  list.AddRow({"2", "a"});
  // "Retry Count" is still the remembered header and its last order was descending, so this click
  // flips to ascending: row 2 with "a" comes before row 1 with "b".
  list.ColumnClick(1);  // toggles from the order last used
  EXPECT_FALSE(list.SortDescending());
  EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"2", "1"}));
}

TEST_F(AdminListTest, RowsKeepTheirSortedPlaceWhenACellChangesAndSwitchingSortingOffKeepsTheOrder) {
  list.ColumnClick(0);
  // Row 0 held "10" until now. The edit does not re-sort, so "99" stays first; SetSorted(true)
  // below does, moving the late "1" to the front and putting "9" before "99", since a prefix sorts
  // first.
  list.SetCell(0, 0, "99");
  EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"99", "2", "9"}));
  list.SetSorted(false);
  list.AddRow({"1", ""});
  EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"99", "2", "9", "1"}));
  list.SetSorted(true);
  EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"1", "2", "9", "99"}));
}

TEST_F(AdminListTest, SelectAllAndDeselectAllKeepTheOrderAndAnEmptyListIsLeftAlone) {
  list.SelectAll(true);
  EXPECT_EQ(list.SelectedCount(), 3u);
  EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"2", "10", "9"}));
  list.SelectAll(false);
  EXPECT_EQ(list.SelectedCount(), 0u);

  AdminList empty;
  int told = 0;
  empty.Subscribe([&] { ++told; });
  empty.SelectAll(true);
  EXPECT_EQ(told, 0);
}

}  // namespace
}  // namespace stockade
