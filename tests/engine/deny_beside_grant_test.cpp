// A trustee that one row denies and another grants, by PS_LINK or by the walls: the deny stands,
// whichever row is read first and whatever Assign Highest Rights says, on both roads.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// CAROL's rows, in the order they are inserted: by PS_LINK (HR link mode), or on the wall of
// `thing` (the matter, or its client, whose wall is read first).
struct CarolRow {
  std::int32_t thing;  // 0 for a PS_LINK row
  std::int32_t rights;
};

struct Case {
  const char* name;
  std::vector<CarolRow> rows;
};

// The public document with CAROL's rows and ERIN's grant of 63 beside them: on the HR link path
// by its HR key, otherwise filed on the matter.
void AddDocument(RoadWorld& w, bool hr, const std::vector<CarolRow>& rows) {
  if (hr) {
    w.AddHrDoc();
    for (const CarolRow& row : rows) w.HrLink(std::to_string(kCarol), std::to_string(row.rights));
    w.HrLink(std::to_string(kErin), "63");
    return;
  }
  w.AddWalledDoc(0, {{kErin, 63}}, {{0, 255}});
  for (const CarolRow& row : rows) {
    w.lib->WallRow({.PersonOrGroup = kCarol,
                    .Thing = row.thing,
                    .Table = row.thing == kClient ? "CLIENT" : "MATTER",
                    .AccessRights = row.rights});
  }
}

TEST(DenyBesideGrant, TheDeniedPersonStaysOutOnBothRoads) {
  const std::vector<Case> cases = {
      {"hr_grant_then_deny", {{0, 255}, {0, kDeny}}},
      {"hr_deny_then_grant", {{0, kDeny}, {0, 255}}},
      {"one_wall_grant_then_deny", {{kMatter, 255}, {kMatter, kDeny}}},
      {"one_wall_deny_then_grant", {{kMatter, kDeny}, {kMatter, 255}}},
      {"grant_read_first_on_the_client", {{kClient, 255}, {kMatter, kDeny}}},
      {"deny_read_first_on_the_client", {{kClient, kDeny}, {kMatter, 255}}},
      {"lower_grant_read_first_on_the_client", {{kClient, 45}, {kMatter, kDeny}}},
  };
  for (const Case& c : cases) {
    for (const bool highest : {false, true}) {
      for (const bool profile_road : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (highest ? ", highest rights" : ", lowest rights") +
                     (profile_road ? ", profile road" : ", SQL road"));
        const bool hr = c.rows.front().thing == 0;
        dmsim::SchemaOptions schema;
        schema.Hr = hr;
        RoadWorld w(profile_road, schema);
        AddDocument(w, hr, c.rows);
        Session& s = w.Start();
        s.Options.InheritanceOption = highest;
        s.Options.ParentRightsMerge = true;

        ASSERT_TRUE(w.Secure());
        EXPECT_THAT(w.SecurityOf(), ElementsAre("ALICE=255", "BOB=255",
                                                "CAROL=" + std::to_string(kDeny), "ERIN=63"));
        EXPECT_EQ(w.DefaultRights(), "1");
        EXPECT_THAT(w.Readers(), Not(Contains("CAROL")));
      }
    }
  }
}

}  // namespace
}  // namespace enginetest
