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

// Who may read the document: everyone when DEFAULT_RIGHTS is 0; otherwise every person with a
// grant (1 to 255) of their own, of a group they are in or of DOCS_USERS (group 0), and no deny
// in any of those.
std::set<std::string> Readers(EngineWorld& w) {
  const bool open = w.DefaultRights() == "0";
  std::set<std::string> readers;
  for (const std::string& line : w.lib->Query("SELECT SYSTEM_ID, USER_ID FROM DOCSADM.PEOPLE")) {
    const std::vector<std::string> person = EngineWorld::Split(line);
    const std::vector<std::string> rights = w.lib->Query(
        "SELECT S.ACCESSRIGHTS FROM DOCSADM.SECURITY S WHERE S.THING = " + std::to_string(kSid) +
        " AND (S.PERSONORGROUP IN (0, " + person[0] +
        ") OR S.PERSONORGROUP IN (SELECT GROUPS_SYSTEM_ID FROM DOCSADM.PEOPLEGROUPS WHERE "
        "PEOPLE_SYSTEM_ID = " +
        person[0] + "))");
    bool granted = false;
    bool denied = false;
    for (const std::string& value : rights) {
      const long long r = std::stoll(value);
      granted |= r > 0 && r <= 255;
      denied |= r == kDeny;
    }
    if (open || (granted && !denied)) readers.insert(person[1]);
  }
  return readers;
}

// A SYSTEM_ID that is neither a person nor a group: someone who left, a deleted group.
constexpr std::int32_t kGone = 9999;

struct Start {
  const char* name;
  std::vector<std::pair<std::int32_t, std::int32_t>> security;  // DEFAULT_RIGHTS is 1
  bool append = false;
  // By default the matter's wall grants LITIGATION (ADMIN, CAROL and DAVE) and denies DAVE.
  std::vector<std::pair<std::int32_t, std::int32_t>> wall = {{kLitigation, 45}, {kDave, kDeny}};
};

void AddDocument(RoadWorld& w, const Start& start) {
  w.AddDoc(1).lib->Member(kCarol, kLitigation).Member(kDave, kLitigation);
  for (const auto& [trustee, rights] : start.wall) {
    w.lib->WallRow(
        {.PersonOrGroup = trustee, .Thing = kMatter, .Table = "MATTER", .AccessRights = rights});
  }
  for (const auto& [trustee, rights] : start.security) w.lib->Security(kSid, trustee, rights);
}

TEST(StoppedSecuringTest, NeverOpensTheDocumentAndTheNextSecuringFinishes) {
  for (const bool profile_road : {false, true}) {
    for (const Start& start : {
             Start{"secured", {{kErin, 255}, {kAlice, 63}, {kCarol, kDeny}}},
             Start{"marked secured without a trustee", {}},
             Start{"only everyone with full control", {{0, 255}, {kErin, 63}}},
             // Nothing is replaced: DAVE's deny is written again beside the group's grant.
             Start{"appended to", {{kAdmin, 255}, {kLitigation, 45}, {kDave, kDeny}}, true},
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
      const std::set<std::string> after = Readers(clean);

      bool stopped = true;
      for (int steps = 0; stopped; ++steps) {
        SCOPED_TRACE("stopped after " + std::to_string(steps) + " statement(s)");
        RoadWorld w(profile_road);
        AddDocument(w, start);
        w.Start().Options.AppendRights = start.append;
        std::set<std::string> allowed = Readers(w);
        allowed.insert(after.begin(), after.end());
        allowed.insert("ADMIN");  // the running user's closing row

        w.Faults().ServerStopsAfter = steps;
        w.Secure();
        stopped = w.Faults().ServerStopsAfter == 0;
        EXPECT_EQ(w.DefaultRights(), "1");
        EXPECT_THAT(Readers(w), IsSubsetOf(allowed));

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

}  // namespace
}  // namespace enginetest
