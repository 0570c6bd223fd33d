// A securing stopped at any of its statements (the process killed, the server gone) never leaves
// the document more open than it was before or is once secured, on the SQL road and on the
// profile road, and the next securing finishes the work.

#include <gmock/gmock.h>

#include <algorithm>
#include <set>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::IsSubsetOf;

// A SYSTEM_ID that is neither a person nor a group: someone who left, a deleted group.
constexpr std::int32_t kGone = 9999;

struct Start {
  const char* name;
  std::vector<std::pair<std::int32_t, std::int32_t>> security;
  bool append = false;
  // By default the matter's wall grants LITIGATION (ADMIN, CAROL and DAVE) and denies DAVE.
  std::vector<std::pair<std::int32_t, std::int32_t>> wall = {{kLitigation, 45}, {kDave, kDeny}};
  std::int32_t default_rights = 1;
};

// The default wall with its Append Rights row on (-1 with 1).
const std::vector<std::pair<std::int32_t, std::int32_t>> kAppendingWall = {
    {-1, 1}, {kLitigation, 45}, {kDave, kDeny}};

void AddDocument(RoadWorld& w, const Start& start) {
  w.AddWalledDoc(start.default_rights, start.wall, start.security);
}

TEST(StoppedSecuringTest, NeverOpensTheDocumentAndTheNextSecuringFinishes) {
  for (const bool profile_road : {false, true}) {
    for (const Start& start : {
             Start{"secured", {{kErin, 255}, {kAlice, 63}, {kCarol, kDeny}}},
             Start{"marked secured without a trustee", {}},
             Start{"only everyone with full control", {{0, 255}, {kErin, 63}}},
             // Nothing is replaced: DAVE's deny is written again beside the group's grant. The
             // running user's own row goes, so ERIN keeps the document controlled by someone.
             Start{"appended to",
                   {{kAdmin, 255}, {kErin, 255}, {kLitigation, 45}, {kDave, kDeny}},
                   true},
             // Walls whose rows name no one the library knows close the document.
             Start{"secured, walls naming no one", {{kErin, 63}}, false, {{kGone, 63}}},
             Start{"secured, a deny beside a grant to someone gone",
                   {{kErin, 255}, {kCarol, 63}},
                   false,
                   {{kGone, 63}, {kCarol, kDeny}}},
         }) {
      SCOPED_TRACE(std::string(profile_road ? "profile road, " : "SQL road, ") + start.name);
      RoadWorld clean(profile_road);
      AddDocument(clean, start);
      clean.Start().Options.AppendRights = start.append;
      ASSERT_TRUE(clean.Secure());
      EXPECT_EQ(clean.Logged("Commencing edit of trustees for Item #101"), profile_road);
      const std::vector<std::string> secured = clean.SecurityOf();
      const std::set<std::string> after = clean.Readers();

      bool stopped = true;
      for (int steps = 0; stopped; ++steps) {
        SCOPED_TRACE("stopped after " + std::to_string(steps) + " statement(s)");
        RoadWorld w(profile_road);
        AddDocument(w, start);
        w.Start().Options.AppendRights = start.append;
        std::set<std::string> allowed = w.Readers();
        allowed.insert(after.begin(), after.end());
        allowed.insert("ADMIN");  // the running user's closing row

        w.Faults().ServerStopsAfter = steps;
        w.Secure();
        stopped = w.Faults().ServerStopsAfter == 0;
        EXPECT_EQ(w.DefaultRights(), "1");
        EXPECT_THAT(w.Readers(), IsSubsetOf(allowed));

        w.Faults().ServerStopsAfter = -1;
        w.S().Dm.CurrentProfile.reset();
        EXPECT_TRUE(w.Secure());
        EXPECT_EQ(w.SecurityOf(), secured);
        EXPECT_EQ(w.DefaultRights(), clean.DefaultRights());
        ASSERT_LT(steps, 200);
      }
    }
  }
}

// A securing under a wall that appends, stopped right after it gave the running user a row: the
// next securing takes the row back as the unstopped one does, whoever wrote it.
TEST(StoppedSecuringTest, RunningUserRowOfAStoppedSecuringIsTakenBack) {
  const struct {
    const char* name;
    bool profile_road;
    Start start;
  } cases[] = {
      {"public, SQL road", false, {"", {}, false, kAppendingWall, 0}},
      {"public, profile road", true, {"", {}, false, kAppendingWall, 0}},
      // By SQL a secured document is appended to without a row of the running user's.
      {"secured, profile road", true, {"", {{kErin, 255}}, false, kAppendingWall}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RoadWorld clean(c.profile_road);
    AddDocument(clean, c.start);
    clean.Start();
    ASSERT_TRUE(clean.Secure());

    // The first stop that leaves the running user's row on the document.
    bool given = false;
    for (int steps = 0; !given; ++steps) {
      ASSERT_LT(steps, 60) << "the running user never got a row";
      RoadWorld w(c.profile_road);
      AddDocument(w, c.start);
      w.Start();
      w.Faults().ServerStopsAfter = steps;
      w.Secure();
      const std::vector<std::string> rows = w.SecurityOf();
      given = std::find(rows.begin(), rows.end(), "ADMIN=255") != rows.end();
      if (!given) continue;
      SCOPED_TRACE("stopped after " + std::to_string(steps) + " statement(s)");
      w.Faults().ServerStopsAfter = -1;
      w.S().Dm.CurrentProfile.reset();
      EXPECT_TRUE(w.Secure());
      EXPECT_EQ(w.SecurityOf(), clean.SecurityOf());
      EXPECT_EQ(w.DefaultRights(), clean.DefaultRights());
    }
  }
}

}  // namespace
}  // namespace enginetest
