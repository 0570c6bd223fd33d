// The statements that reduce copies of one row to one, on every engine and against rows that
// changed after they were counted.

#include "tools/row_rewrite.h"

#include "tools_world.h"

namespace stockade::tools_test {
namespace {

using testing::ElementsAre;

// For a count of 3 each statement deletes at most 2 rows, and only while at least 3 still match.
// Engine 0 gets the same form as 3, and 5 the same as 2. The Sybase form must end with SET
// ROWCOUNT 0, because the limit would otherwise stay in force for later statements on that
// connection.
TEST(ReduceToOneStatementTest, EachEngineDeletesAllButOne) {
  struct Case {
    const char* name;
    std::int32_t engine;
    const char* statement;
  };
  const Case cases[] = {
      {"sql_server", 3,
       "DELETE TOP (2) FROM [OWNER].SECURITY WHERE THING = 5 AND ACCESSRIGHTS = 63 AND (SELECT "
       "COUNT(*) FROM [OWNER].SECURITY WHERE THING = 5 AND ACCESSRIGHTS = 63) >= 3"},
      {"undetermined", 0,
       "DELETE TOP (2) FROM [OWNER].SECURITY WHERE THING = 5 AND ACCESSRIGHTS = 63 AND (SELECT "
       "COUNT(*) FROM [OWNER].SECURITY WHERE THING = 5 AND ACCESSRIGHTS = 63) >= 3"},
      {"sybase", 6,
       "SET ROWCOUNT 2 DELETE FROM [OWNER].SECURITY WHERE THING = 5 AND ACCESSRIGHTS = 63 AND "
       "(SELECT COUNT(*) FROM [OWNER].SECURITY WHERE THING = 5 AND ACCESSRIGHTS = 63) >= 3 SET "
       "ROWCOUNT 0"},
      {"oracle", 2,
       "DELETE FROM [OWNER].SECURITY WHERE THING = 5 AND ACCESSRIGHTS = 63 AND ROWNUM <= 2 AND "
       "(SELECT COUNT(*) FROM [OWNER].SECURITY WHERE THING = 5 AND ACCESSRIGHTS = 63) >= 3"},
      {"oracle_other_code", 5,
       "DELETE FROM [OWNER].SECURITY WHERE THING = 5 AND ACCESSRIGHTS = 63 AND ROWNUM <= 2 AND "
       "(SELECT COUNT(*) FROM [OWNER].SECURITY WHERE THING = 5 AND ACCESSRIGHTS = 63) >= 3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowRewrite::ReduceToOneStatement("[OWNER].SECURITY",
                                               "THING = 5 AND ACCESSRIGHTS = 63", 3, c.engine),
              c.statement)
        << c.name;
  }
}

TEST(ReduceToOneTest, LeavesOneRowEvenWhenSomeWentSinceTheyWereCounted) {
  struct Case {
    const char* name;
    std::int64_t counted;
    std::vector<std::string> left;
  };
  // Three copies are really there. Counted as 3, two go. Counted as 4, the condition of at least 4
  // fails and nothing is deleted, where removing 3 would have left none. A count of 1 leaves
  // nothing to remove.
  const Case cases[] = {
      {"as_counted", 3, {"500|12|63"}},
      {"one_gone_meanwhile", 4, {"500|12|63", "500|12|63", "500|12|63"}},
      {"one_copy", 1, {"500|12|63", "500|12|63", "500|12|63"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolsWorld w;
    w.AddLibrary("LIB1")
        .Security(500, 12, 63)
        .Security(500, 12, 63)
        .Security(500, 12, 63)
        .Security(500, 14, 63);
    w.Start();
    RowRewrite rewrite(w.S());

    // Deleting nothing still counts as success.
    EXPECT_TRUE(
        rewrite.ReduceToOne("[OWNER].SECURITY", "THING = 500 AND PERSONORGROUP = 12", c.counted));

    std::vector<std::string> left = c.left;
    // The public row sorts first and the row of 14 last; neither may be touched.
    left.insert(left.begin(), "0|0|255");
    left.push_back("500|14|63");
    EXPECT_EQ(w.Security(), left);
    // The library starts with 5 rows: the public one, three copies and the row of 14. With 3 left,
    // Removed() must be 2.
    EXPECT_EQ(rewrite.Removed(), static_cast<std::int64_t>(5 - left.size()));
  }
}

}  // namespace
}  // namespace stockade::tools_test
