// Wall and proxy rows whose trustee or rights are not numbers (NULL, blanks, text). Read as 0 a
// trustee would be PERSONORGROUP 0, everyone; read as the number it begins with, someone the row
// does not name. Such a wall row writes nothing and is logged as an Error; a proxy row is passed
// over with a warning, and its bad rights read as 0.

#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::ElementsAre;

class UnreadableRowsTest : public EngineTest {};

// A line beginning with `label` ("Warning:", "Error:") that holds every fragment.
bool LoggedLine(EngineWorld& w, const std::string& label,
                std::initializer_list<std::string> fragments) {
  for (const std::string& line : w.Log()) {
    if (!line.starts_with(label)) continue;
    bool all = true;
    for (const std::string& fragment : fragments) all &= line.find(fragment) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// A STOCKADE_LINK row on the matter with PERSONORGROUP and ACCESSRIGHTS as SQL literals.
void RawWallRow(EngineWorld& w, const std::string& person, const std::string& rights) {
  w.lib->Exec(
      "INSERT INTO DOCSADM.STOCKADE_LINK (PERSONORGROUP, THING, TABLE_NAME, ACCESSRIGHTS) "
      "VALUES (" +
      person + ", " + std::to_string(kMatter) + ", 'DOCSADM.MATTER', " + rights + ")");
}

TEST_F(UnreadableRowsTest, WallRowWithoutANumberBesideAGoodRowNeverOpensTheDocument) {
  // The public document is secured by CAROL's row; the other row must add nobody: neither
  // someone for a bad PERSONORGROUP nor DAVE for bad ACCESSRIGHTS.
  const std::vector<std::string> carol_only = {"ALICE=255", "BOB=255", "CAROL=63"};
  struct Case {
    const char* person;  // SQL literals
    const char* rights;
    const char* reported;  // the column the Error line finds fault with
    std::vector<std::string> expected;
  };
  for (const Case& c : {
           Case{"NULL", "255", "PERSONORGROUP", carol_only},
           Case{"''", "255", "PERSONORGROUP", carol_only},
           Case{"' '", "255", "PERSONORGROUP", carol_only},
           Case{"'abc'", "255", "PERSONORGROUP", carol_only},
           Case{"'1005abc'", "255", "PERSONORGROUP", carol_only},  // not DAVE
           Case{"NULL", "NULL", "PERSONORGROUP", carol_only},
           Case{"1005", "NULL", "ACCESSRIGHTS", carol_only},
           Case{"1005", "' '", "ACCESSRIGHTS", carol_only},
           Case{"1005", "'255abc'", "ACCESSRIGHTS", carol_only},
       }) {
    SCOPED_TRACE(std::string(c.person) + ", " + c.rights);
    EngineWorld w;
    w.lib->Profile(w.Doc()).Security(kSid, 0, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
    RawWallRow(w, c.person, c.rights);
    w.Start();

    EXPECT_TRUE(w.Secure());
    EXPECT_EQ(w.SecurityOf(), c.expected);
    EXPECT_EQ(w.DefaultRights(), "1");
    EXPECT_TRUE(LoggedLine(w, "Error:",
                           {"THING 4001, TABLE_NAME MATTER, PERSONORGROUP", c.reported,
                            "no security written for it"}));
    EXPECT_EQ(w.wall_errors.size(), 1U);
  }
}

TEST_F(UnreadableRowsTest, WallWhoseOnlyRowWritesNothingLeavesTheDocumentClosed) {
  lib->Profile(Doc());
  RawWallRow(*this, "NULL", "255");
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_FALSE(Logged("No People or Group wall relationships exist for Item #101"));
  EXPECT_TRUE(LoggedError("The walls of Item #101 (MATTER 4001) name no person or group"));
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255"));
  EXPECT_EQ(DefaultRights(), "1");
}

TEST_F(UnreadableRowsTest, OptionAndPseudoTrusteeRowsStillWorkBesideAPassedOverRow) {
  // The matter's -7 row keeps the client's wall out although the box would merge it; -1 Off
  // replaces the trustees; -2 gives the author 63.
  SecuredDoc()
      .Wall(kClient, "CLIENT", {{kPartners, 127}})
      .Wall(kMatter, "MATTER", {{-7, -1}, {-1, -1}, {-2, 63}, {kCarol, 63}});
  RawWallRow(*this, "NULL", "255");
  Start().Options.ParentRightsMerge = true;
  S().Options.AppendRights = true;

  EXPECT_TRUE(Secure());
  EXPECT_TRUE(Logged("Allow Parent Merge value is Off for item #4001"));
  EXPECT_TRUE(Logged("Append Rights value is Off for item #4001"));
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=63", "BOB=255", "CAROL=63"));
}

TEST_F(UnreadableRowsTest, ProxyRowWithoutANumberAddsNobody) {
  const std::vector<std::string> wall_only = {"ALICE=255", "BOB=255", "CAROL=45"};
  struct Case {
    const char* source;  // SQL literals
    const char* target;
    const char* rights;
    bool warned;  // a NULL or text source never matches a trustee, so its row is not read
    std::vector<std::string> expected;
  };
  for (const Case& c : {
           Case{"1004", "NULL", "255", true, wall_only},
           Case{"1004", "''", "255", true, wall_only},
           Case{"1004", "' '", "255", true, wall_only},
           Case{"1004", "'abc'", "999", true, wall_only},
           Case{"1004", "'1005abc'", "255", true, wall_only},  // not DAVE
           Case{"NULL", "1005", "999", false, wall_only},
           Case{"'1004abc'", "1005", "255", false, wall_only},
           Case{"1004", "1005", "NULL", true, {"ALICE=255", "BOB=255", "CAROL=45", "DAVE=0"}},
       }) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.target + ", " + c.rights);
    EngineWorld w;
    w.lib->Profile(w.Doc()).Security(kSid, 0, 255).Wall(kMatter, "MATTER", {{kCarol, 45}});
    w.lib->Exec(
        "INSERT INTO DOCSADM.TARN_PROXY (PROXY_SOURCE, PROXY_TARGET, PROXY_TYPE, ACCESSRIGHTS) "
        "VALUES (" +
        std::string(c.source) + ", " + c.target + ", 1, " + c.rights + ")");
    w.Start();

    EXPECT_TRUE(w.Secure());
    EXPECT_EQ(w.SecurityOf(), c.expected);
    EXPECT_EQ(w.DefaultRights(), "1");
    EXPECT_EQ(LoggedLine(w, "Warning:", {"TARN_PROXY", "PROXY_SOURCE", "PROXY_TARGET"}), c.warned);
  }
}

}  // namespace
}  // namespace enginetest
