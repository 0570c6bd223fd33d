// Proxy users beside walls. A proxy user is written with its own rights (999: those of its
// source) but never decides what the walls are: a wall that gives only the document's author
// and/or typist full rights never gives DOCS_USERS anything, whoever their proxies are, and a
// proxy of a denied person leaves the wall "everyone but" that person.
//
// ALICE is the author, BOB the typist, CAROL a third person, PARTNERS a group.

#include <gmock/gmock.h>

#include <algorithm>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::IsEmpty;

constexpr std::int32_t kAuthorRow = -2, kTypistRow = -4, kAppendRow = -1;
constexpr std::int32_t kOther = -100;  // a proxy target: whichever of author and typist is not
                                       // the proxy's source
const std::string kDenied = std::to_string(kDeny);
const std::string kEveryone = "DOCS_USERS=255";

std::string Row(const std::string& name, std::int32_t rights) {
  return name + "=" + std::to_string(rights);
}

// A wall naming only the author and/or the typist, by their pseudo trustees.
struct OwnWall {
  const char* name;
  std::vector<std::int32_t> pseudo_rows;
  std::int32_t rights;  // of every row
  std::int32_t source;  // whose proxy rows apply: the author or typist the wall names first
  std::vector<std::string> walled;
};

struct ProxyCase {
  std::string name;
  std::int32_t target;  // 0: no proxy row
  std::int32_t rights;
};

// Where the document stands before it is secured.
struct StartCase {
  const char* name;
  std::int32_t default_rights;
  bool everyone_row;           // a public document carrying DOCS_USERS 255
  std::optional<bool> append;  // the walls' Append Rights option, when they set it
};

std::vector<OwnWall> OwnWalls() {
  return {
      {"author_full", {kAuthorRow}, 255, kAlice, {"ALICE"}},
      {"typist_full", {kTypistRow}, 255, kBob, {"BOB"}},
      {"author_and_typist_full", {kAuthorRow, kTypistRow}, 255, kAlice, {"ALICE", "BOB"}},
      {"author_read_only", {kAuthorRow}, 45, kAlice, {"ALICE"}},
      {"typist_read_only", {kTypistRow}, 45, kBob, {"BOB"}},
  };
}

std::vector<ProxyCase> ProxyCases() {
  std::vector<ProxyCase> cases = {{"no_proxy", 0, 0}};
  const std::vector<std::pair<const char*, std::int32_t>> targets = {
      {"to_the_other", kOther}, {"to_a_third_person", kCarol}, {"to_a_group", kPartners}};
  const std::vector<std::pair<const char*, std::int32_t>> rights = {
      {"_source_rights", 999}, {"_full", 255}, {"_normal", 63}};
  for (const auto& [target_name, target] : targets) {
    for (const auto& [rights_name, value] : rights) {
      cases.push_back({std::string(target_name) + rights_name, target, value});
    }
  }
  return cases;
}

// Secured documents are held by DAVE (full control) and ERIN.
std::vector<StartCase> StartCases() {
  return {
      {"public_without_rows", 0, false, std::nullopt},
      {"public_with_everyone_row", 0, true, std::nullopt},
      {"secured_append_off", 1, false, false},
      {"secured_append_on", 1, false, true},
  };
}

std::int32_t OtherOf(std::int32_t source) { return source == kAlice ? kBob : kAlice; }

std::string NameOf(std::int32_t trustee) {
  switch (trustee) {
    case kAlice:
      return "ALICE";
    case kBob:
      return "BOB";
    case kCarol:
      return "CAROL";
    default:
      return "PARTNERS";
  }
}

// The rows the walls give with the author's and typist's defaults, then the proxy user.
std::vector<std::string> ExpectedRows(const OwnWall& wall, const ProxyCase& proxy,
                                      const StartCase& start) {
  std::vector<std::string> rows;
  if (start.append == true) {
    // Appended to a secured document: its rows stay; the walled author or typist gets full
    // rights as the override of an exclusionary wall, no default is written.
    rows = {"DAVE=255", "ERIN=63"};
    for (const std::string& person : wall.walled) rows.push_back(Row(person, 255));
  } else {
    rows = {"ALICE=255", "BOB=255"};
    // Lower rights for the author or typist alone keep the wall exclusionary: everyone reads.
    if (wall.rights != 255) rows.push_back(kEveryone);
  }
  if (proxy.target == kOther) {
    // The other of the two is the author or typist of an exclusionary wall: full rights.
    rows.push_back(Row(NameOf(OtherOf(wall.source)), 255));
  } else if (proxy.target != 0) {
    rows.push_back(Row(NameOf(proxy.target), proxy.rights == 999 ? wall.rights : proxy.rights));
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void SecureOwnWall(bool profile_road, const OwnWall& wall, const ProxyCase& proxy,
                   const StartCase& start) {
  RoadWorld w(profile_road);
  w.AddDoc(start.default_rights);
  if (start.everyone_row) w.lib->Security(kSid, 0, 255);
  if (start.default_rights == 1) w.lib->Security(kSid, kDave, 255).Security(kSid, kErin, 63);
  for (const std::int32_t pseudo : wall.pseudo_rows) {
    w.lib->WallRow({.PersonOrGroup = pseudo, .Thing = kMatter, .AccessRights = wall.rights});
  }
  if (start.append) {
    w.lib->WallRow(
        {.PersonOrGroup = kAppendRow, .Thing = kMatter, .AccessRights = *start.append ? 1 : -1});
  }
  if (proxy.target != 0) {
    const std::int32_t target = proxy.target == kOther ? OtherOf(wall.source) : proxy.target;
    w.lib->Proxy(wall.source, target, proxy.rights);
  }
  w.Start();

  EXPECT_TRUE(w.Secure());
  EXPECT_EQ(w.SecurityOf(), ExpectedRows(wall, proxy, start));
  EXPECT_EQ(w.DefaultRights(), "1");
  EXPECT_THAT(w.wall_errors, IsEmpty());
}

// Each road in a test of its own, so that the two run side by side.
void SecureEveryOwnWall(bool profile_road) {
  SCOPED_TRACE(profile_road ? "profile road" : "SQL road");
  for (const StartCase& start : StartCases()) {
    for (const OwnWall& wall : OwnWalls()) {
      for (const ProxyCase& proxy : ProxyCases()) {
        SCOPED_TRACE(std::string(start.name) + " " + wall.name + " " + proxy.name);
        SecureOwnWall(profile_road, wall, proxy, start);
      }
    }
  }
}

TEST(ProxyTrusteesTest, WallsOfTheAuthorOrTypistOnlyAreNotOpenedByTheirProxiesOnTheSqlRoad) {
  SecureEveryOwnWall(false);
}

TEST(ProxyTrusteesTest, WallsOfTheAuthorOrTypistOnlyAreNotOpenedByTheirProxiesOnTheProfileRoad) {
  SecureEveryOwnWall(true);
}

// A wall that denies DAVE is "everyone but DAVE", whoever DAVE's proxy is and whatever rights the
// proxy row gives; a proxy user that no person or group has is logged, not counted as the walls'.
TEST(ProxyTrusteesTest, ProxyOfADeniedPersonLeavesTheWallEveryoneBut) {
  constexpr std::int32_t kNobody = 9999;
  struct Case {
    const char* name;
    std::int32_t target;
    std::int32_t rights;
    std::vector<std::string> proxy_rows;
  };
  for (const Case& c : {
           Case{"person_with_own_rights", kCarol, 63, {"CAROL=63"}},
           Case{"group_with_own_rights", kPartners, 45, {"PARTNERS=45"}},
           Case{"person_with_the_source_rights", kCarol, 999, {"CAROL=" + kDenied}},
           Case{"unknown_target", kNobody, 63, {}},
       }) {
    for (const bool profile_road : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (profile_road ? " profile road" : " SQL road"));
      RoadWorld w(profile_road);
      w.AddDoc(0);
      w.lib->Security(kSid, 0, 255)
          .WallRow({.PersonOrGroup = kDave, .Thing = kMatter, .AccessRights = kDeny})
          .Proxy(kDave, c.target, c.rights);
      w.Start();

      EXPECT_TRUE(w.Secure());
      std::vector<std::string> expected = {"ALICE=255", "BOB=255", "DAVE=" + kDenied, kEveryone};
      expected.insert(expected.end(), c.proxy_rows.begin(), c.proxy_rows.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(w.SecurityOf(), expected);
      EXPECT_EQ(w.DefaultRights(), "1");
      EXPECT_THAT(w.wall_errors, IsEmpty());
      if (c.target == kNobody) {
        EXPECT_TRUE(w.LoggedError(
            "Unable to identify a valid User or Group ID for PersonOrGroup 9999 (TARN_PROXY row "
            "PROXY_SOURCE 1005, PROXY_TARGET 9999) of Item #101"));
      }
    }
  }
}

}  // namespace
}  // namespace enginetest
