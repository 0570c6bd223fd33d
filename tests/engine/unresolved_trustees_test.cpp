// Wall rows that name no one the library knows (a person who left, a deleted group, a NULL, blank
// or text PERSONORGROUP, an id no person or group has) or whose rights cannot be read, and
// trustees whose names mislead (a group named like the running user, a person whose USER_ID
// begins with a blank). Such a row must never turn its wall into "everyone but", a document whose
// walls name no one must stay closed, and a trustee is written as it was found.
//
// Every case secures the public document (DOCS_USERS 255) of the matter's wall, on both roads.

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::int32_t kFrank = 1007;      // a person who left: the PEOPLE row is deleted
constexpr std::int32_t kXavier = 1008;     // USER_ID " XAVIER"
constexpr std::int32_t kNeverUsed = 9999;  // no person or group ever had this id
constexpr std::int32_t kDisbanded = 23;    // a deleted group
constexpr std::int32_t kAdminGroup = 24;   // GROUP_ID "ADMIN", the running user's name

// The document's rows as "NAME=RIGHTS", sorted, groups marked "group ".
std::vector<std::string> RowsOf(EngineWorld& w) { return w.SecurityOf(kSid, "group "); }

// The odd row of a wall and what it must leave behind.
struct Subject {
  const char* name;
  std::string person_or_group;  // SQL literals
  std::string rights;
  std::vector<std::string> own_rows;  // the rows the subject itself gets
  std::string error;                  // a fragment of its Error line; empty: none expected
  bool denies = false;                // a known trustee denied: with no grant beside, everyone but
};

// The rows beside the subject in its wall, and what they give with the author and typist.
struct Beside {
  const char* name;
  std::vector<std::pair<std::int32_t, std::int32_t>> rows;
  std::vector<std::string> expected;
  bool grants = false;
};

const std::string kDenied = std::to_string(kDeny);
const std::string kEveryone = "group DOCS_USERS=255";

std::vector<Subject> Subjects() {
  return {
      {"departed_person", std::to_string(kFrank), "63", {}, "PersonOrGroup 1007"},
      {"deleted_group", std::to_string(kDisbanded), "63", {}, "PersonOrGroup 23"},
      {"never_used_id", std::to_string(kNeverUsed), "63", {}, "PersonOrGroup 9999"},
      {"null_trustee", "NULL", "63", {}, "PERSONORGROUP NULL"},
      {"blank_trustee", "' '", "63", {}, "PERSONORGROUP ' '"},
      {"text_trustee", "'CAROL'", "63", {}, "PERSONORGROUP 'CAROL'"},
      {"null_rights", std::to_string(kErin), "NULL", {}, "ACCESSRIGHTS is empty (NULL)"},
      {"group_named_like_me", std::to_string(kAdminGroup), "45", {"group ADMIN=45"}, ""},
      {"blank_leading_id", std::to_string(kXavier), "63", {" XAVIER=63"}, ""},
      {"blank_leading_id_denied",
       std::to_string(kXavier),
       kDenied,
       {" XAVIER=" + kDenied},
       "",
       true},
  };
}

std::vector<Beside> Besides() {
  return {
      {"beside_a_deny", {{kDave, kDeny}}, {"ALICE=255", "BOB=255", "DAVE=" + kDenied}},
      {"beside_a_grant", {{kCarol, 63}}, {"ALICE=255", "BOB=255", "CAROL=63"}, true},
      {"alone", {}, {"ALICE=255", "BOB=255"}},
  };
}

// The library's people and groups as the cases need them.
void AddDirectory(EngineWorld& w) {
  w.lib->Person(kFrank, "FRANK", kLitigation)
      .Person(kXavier, " XAVIER", kLitigation)
      .Group(kDisbanded, "DISBANDED")
      .Group(kAdminGroup, "ADMIN")
      .Exec("DELETE FROM DOCSADM.PEOPLE WHERE SYSTEM_ID = " + std::to_string(kFrank))
      .Exec("DELETE FROM DOCSADM.GROUPS WHERE SYSTEM_ID = " + std::to_string(kDisbanded));
}

// The wall's rows: the rows beside, then the subject's row with SQL literals.
void AddWall(EngineWorld& w, const std::vector<std::pair<std::int32_t, std::int32_t>>& rows,
             const std::string& person_or_group, const std::string& rights) {
  for (const auto& [trustee, access] : rows) {
    w.lib->Exec(
        "INSERT INTO DOCSADM.STOCKADE_LINK (PERSONORGROUP, THING, TABLE_NAME, ACCESSRIGHTS) "
        "VALUES (" +
        std::to_string(trustee) + ", " + std::to_string(kMatter) + ", 'DOCSADM.MATTER', " +
        std::to_string(access) + ")");
  }
  w.lib->Exec(
      "INSERT INTO DOCSADM.STOCKADE_LINK (PERSONORGROUP, THING, TABLE_NAME, ACCESSRIGHTS) "
      "VALUES (" +
      person_or_group + ", " + std::to_string(kMatter) + ", 'DOCSADM.MATTER', " + rights + ")");
}

struct Expected {
  std::vector<std::string> rows;
  bool left_closed = false;  // the walls name no one
  std::string error;
};

// Secures the public document of a wall on one road and checks what it leaves.
// With `pair_refused` the server refuses to name a trustee's person and group in one statement,
// so that each is asked on its own.
void CheckWall(bool profile_road, const std::function<void(EngineWorld&)>& add_wall,
               const Expected& expected, bool pair_refused = false) {
  SCOPED_TRACE(profile_road ? "profile road" : "SQL road");
  RoadWorld w(profile_road);
  AddDirectory(w);
  w.AddDoc(0);
  w.lib->Security(kSid, 0, 255);
  add_wall(w);
  w.Start();
  if (pair_refused) {
    w.h.factory->RejectWhen = [](const std::string& statement) -> std::optional<std::int32_t> {
      if (statement.starts_with("SELECT (SELECT USER_ID")) return 1;
      return std::nullopt;
    };
  }

  EXPECT_TRUE(w.Secure());
  EXPECT_EQ(RowsOf(w), expected.rows);
  EXPECT_EQ(w.DefaultRights(), "1");
  EXPECT_FALSE(w.Logged(" is me! (ADMIN) and I will get rights 45"));
  const std::vector<std::string>& errors = w.wall_errors;
  if (expected.error.empty()) {
    EXPECT_THAT(errors, IsEmpty());
  } else {
    EXPECT_TRUE(w.LoggedError(expected.error));
    EXPECT_TRUE(std::ranges::any_of(errors, [&](const std::string& line) {
      return line.find(expected.error) != std::string::npos &&
             line.find("THING 4001, TABLE_NAME MATTER") != std::string::npos;
    })) << ::testing::PrintToString(errors);
  }
  EXPECT_EQ(w.LoggedError("The walls of Item #101 (MATTER 4001) name no person or group"),
            expected.left_closed);
}

TEST(UnresolvedTrusteesTest, NoWallRowOpensTheDocumentAndEachTrusteeIsWrittenAsFound) {
  for (const Subject& subject : Subjects()) {
    for (const Beside& beside : Besides()) {
      SCOPED_TRACE(std::string(subject.name) + " " + beside.name);
      Expected expected{beside.expected, false, subject.error};
      expected.rows.insert(expected.rows.end(), subject.own_rows.begin(), subject.own_rows.end());
      if (subject.denies && !beside.grants) expected.rows.push_back(kEveryone);
      std::sort(expected.rows.begin(), expected.rows.end());
      expected.left_closed = beside.rows.empty() && !subject.error.empty();
      for (const bool profile_road : {false, true}) {
        CheckWall(
            profile_road,
            [&](EngineWorld& w) {
              AddWall(w, beside.rows, subject.person_or_group, subject.rights);
            },
            expected);
      }
    }
  }
}

// A trustee's person and group are named in one statement; refused, they are asked one by one,
// with the same rows and Error lines as a result.
TEST(UnresolvedTrusteesTest, NamesAskedOneByOneWhereThePairIsRefusedWriteTheSame) {
  const Beside beside = Besides()[1];  // beside a grant
  for (const Subject& subject : Subjects()) {
    SCOPED_TRACE(subject.name);
    Expected expected{beside.expected, false, subject.error};
    expected.rows.insert(expected.rows.end(), subject.own_rows.begin(), subject.own_rows.end());
    std::sort(expected.rows.begin(), expected.rows.end());
    CheckWall(
        false,
        [&](EngineWorld& w) { AddWall(w, beside.rows, subject.person_or_group, subject.rights); },
        expected, true);
  }
}

// A SYSTEM_ID that two groups hold names no one, as when each table is asked on its own; the
// server refuses the pair for it.
TEST(UnresolvedTrusteesTest, AnIdTwoGroupsHoldNamesNoOne) {
  constexpr std::int32_t kTwice = 25;
  CheckWall(false,
            [&](EngineWorld& w) {
              w.lib->Group(kTwice, "FIRST").Group(kTwice, "SECOND");
              AddWall(w, {{kCarol, 63}}, std::to_string(kTwice), "63");
            },
            {{"ALICE=255", "BOB=255", "CAROL=63"}, false, "PersonOrGroup 25"});
}

TEST(UnresolvedTrusteesTest, RowsThatDenyNoOneKnownCountForNothing) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int32_t, std::int32_t>> rows;  // beside the departed person's deny
    Expected expected;
  };
  for (const Case& c : {
           // "Everyone but DAVE" stays what it was when the other denied person has left.
           Case{"beside_a_deny",
                {{kDave, kDeny}},
                {{"ALICE=255", "BOB=255", "DAVE=" + kDenied, kEveryone},
                 false,
                 "PersonOrGroup 1007"}},
           Case{"beside_a_grant",
                {{kCarol, 63}},
                {{"ALICE=255", "BOB=255", "CAROL=63"}, false, "PersonOrGroup 1007"}},
           Case{"alone", {}, {{"ALICE=255", "BOB=255"}, true, "PersonOrGroup 1007"}},
           // The running user denied beside a group of the same name: both are written.
           Case{"running_user_denied_beside_the_group",
                {{kAdmin, kDeny}, {kAdminGroup, 45}},
                {{"ADMIN=" + kDenied, "ALICE=255", "BOB=255", "group ADMIN=45"},
                 false,
                 "PersonOrGroup 1007"}},
       }) {
    SCOPED_TRACE(c.name);
    for (const bool profile_road : {false, true}) {
      CheckWall(
          profile_road,
          [&](EngineWorld& w) { AddWall(w, c.rows, std::to_string(kFrank), kDenied); }, c.expected);
    }
  }
}

TEST(UnresolvedTrusteesTest, FilePartIsNeverGivenToEveryoneForRowsThatNameNoOne) {
  // A file part whose walls seem to deny everyone gets DOCS_USERS; a row that names no one may
  // have been a grant, and walls that name no one deny no one.
  struct Case {
    const char* name;
    std::vector<std::pair<std::int32_t, std::int32_t>> rows;
    std::string rights;  // the departed person's
  };
  for (const Case& c : {
           Case{"granted_beside_a_deny", {{kDave, kDeny}}, "63"},
           Case{"granted_alone", {}, "63"},
           Case{"denied_alone", {}, kDenied},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    AddDirectory(w);
    auto doc = w.Doc();
    doc.PdObjType = "4";
    w.lib->Profile(doc);
    AddWall(w, c.rows, std::to_string(kFrank), c.rights);
    w.Start();

    EXPECT_TRUE(w.Secure());
    EXPECT_THAT(RowsOf(w), Not(::testing::Contains(::testing::HasSubstr("DOCS_USERS"))));
    EXPECT_TRUE(w.LoggedError("PersonOrGroup 1007"));
  }
}

TEST(UnresolvedTrusteesTest, DenyByNameOfATrusteeTheLibraryLacksIsRefused) {
  // A trustee written by name (DOCS_USERS, the remove-security option's author and typist) may
  // be gone by the time it is written: a grant is passed over with a warning, but a deny that
  // is not written would leave the trustee reading, so the write fails.
  RoadWorld w(false);
  w.AddDoc(0);
  w.lib->Security(kSid, 0, 255);
  w.Start();

  EXPECT_FALSE(w.writers->PostPOG({kDoc, "NOBODY", stockade::TrusteeKind::Person},
                                  stockade::TrusteeChange::Post, kDeny, stockade::WriteBy::Sql));
  EXPECT_TRUE(w.LoggedError("User NOBODY does not exist in library LIB1"));
  EXPECT_FALSE(w.writers->PostPOG({kDoc, "NOBODY", stockade::TrusteeKind::Person},
                                  stockade::TrusteeChange::Post, 0, stockade::WriteBy::Sql));
  EXPECT_TRUE(w.writers->PostPOG({kDoc, "NOBODY", stockade::TrusteeKind::Person},
                                 stockade::TrusteeChange::Post, 63, stockade::WriteBy::Sql));
  EXPECT_EQ(RowsOf(w), std::vector<std::string>{kEveryone});
}

}  // namespace
}  // namespace enginetest
