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

// Records each change as a view sees it: "Added 2 @0", "Changed 1 @4", "Removed 3 @2", "Cleared",
// "Sorted".
class ResultsListTest : public testing::Test {
 protected:
  ResultsListTest() {
    list.Subscribe([this](const ResultsListChange& change) {
      using Kind = ResultsListChange::Kind;
      const std::string row = std::to_string(change.Row);
      const std::string at = " @" + std::to_string(change.Position);
      switch (change.What) {
        case Kind::Added:
          changes.push_back("Added " + row + at);
          break;
        case Kind::Changed:
          changes.push_back("Changed " + row + at);
          break;
        case Kind::Removed:
          changes.push_back("Removed " + row + at);
          break;
        case Kind::Cleared:
          changes.push_back("Cleared");
          break;
        case Kind::Sorted:
          changes.push_back("Sorted");
          break;
      }
    });
  }

  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < list.Count(); ++i) items.push_back(list.At(i).Item);
    return items;
  }

  ResultsListModel list;
  std::vector<std::string> changes;
};

TEST_F(ResultsListTest, HandlesFollowTheirRowsThroughSortAndRemoval) {
  const ResultRowHandle first = list.Add(Row("300", "Working..."));
  const ResultRowHandle second = list.Add(Row("100", "Working..."));
  const ResultRowHandle third = list.Add(Row("200", "Working..."));
  list.Sort(Column::Item, true);
  list.Remove(third);
  list.Set(first, Column::Wall, "Y");
  list.Set(first, Column::Results, "Processed");
  list.Set(first, Column::Results, "Processed");  // the same text: nothing changed
  list.Set(third, Column::Results, "lost");       // a removed row is ignored

  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.At(0).Item, "100");
  EXPECT_EQ(list.HandleAt(1), first);
  EXPECT_EQ(list.Find(first)->Wall, "Y");
  EXPECT_EQ(list.Find(first)->Results, "Processed");
  EXPECT_EQ(list.Find(second)->Results, "Working...");
  EXPECT_EQ(list.Find(third), nullptr);
  EXPECT_THAT(changes, testing::ElementsAre("Added 1 @0", "Added 2 @1", "Added 3 @2", "Sorted",
                                            "Removed 3 @1", "Changed 1 @1", "Changed 1 @1"));

  list.Clear();
  const ResultRowHandle after_clear = list.Add(Row("1"));
  EXPECT_NE(after_clear, first);
  EXPECT_EQ(list.Find(first), nullptr);
  EXPECT_EQ(changes.at(7), "Cleared");
}

// Once sorted, a row added later takes its place in that order (after rows that sort equal to
// it), also after the list was emptied; a row whose text changes stays where it is.
TEST_F(ResultsListTest, RowsAddedAfterASortTakeTheirSortedPlace) {
  list.Add(Row("9"));
  list.Add(Row("10"));
  list.Add(Row("30"));
  EXPECT_THAT(Items(), testing::ElementsAre("9", "10", "30"));  // unsorted: in the order added

  list.Sort(Column::Item, true);
  const ResultRowHandle added = list.Add(Row("2"));
  list.Add(Row("10"));
  EXPECT_THAT(Items(), testing::ElementsAre("10", "10", "2", "30", "9"));  // as text
  EXPECT_EQ(changes.back(), "Added 5 @1");  // after the 10 already there
  EXPECT_EQ(list.HandleAt(2), added);

  list.Sort(Column::Item, false);
  list.Add(Row("20"));
  EXPECT_THAT(Items(), testing::ElementsAre("9", "30", "20", "2", "10", "10"));

  list.Set(added, Column::Item, "99");
  EXPECT_THAT(Items(), testing::ElementsAre("9", "30", "20", "99", "10", "10"));
  // The row added before the "20" moved down one; the change names where it stands now.
  EXPECT_EQ(changes.back(), "Changed 4 @3");

  list.Clear();
  list.Add(Row("1"));
  list.Add(Row("3"));
  list.Add(Row("2"));
  EXPECT_THAT(Items(), testing::ElementsAre("3", "2", "1"));
}

// Every row's position is the place it holds, whatever was added, removed or sorted before; a
// change names that place.
TEST_F(ResultsListTest, PositionsFollowAddsRemovalsAndSorts) {
  const auto check = [this](const char* step) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(list.PositionOf(list.HandleAt(i)), i) << step << " row " << i;
    }
  };
  std::vector<ResultRowHandle> rows;
  for (const char* item : {"5", "1", "4", "2", "3"}) rows.push_back(list.Add(Row(item)));
  check("appended");
  list.Sort(Column::Item, false);
  check("sorted");
  const ResultRowHandle middle = list.Add(Row("35"));  // between "4" and "3"
  EXPECT_EQ(list.PositionOf(middle), 2u);
  check("added in the middle");
  list.Remove(rows[0]);  // "5", the first
  check("removed");
  EXPECT_EQ(list.PositionOf(rows[0]), std::nullopt);
  list.Set(rows[1], Column::Results, "Processed");  // "1", now the last
  EXPECT_EQ(changes.back(), "Changed 2 @4");
  list.Clear();
  EXPECT_EQ(list.PositionOf(middle), std::nullopt);
  list.Add(Row("7"));
  check("after clearing");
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
