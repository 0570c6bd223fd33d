// The wall options (Append Rights, Bypass Secured Documents, Allow Parent Merge) and the merge of
// a parent item's wall (the matter's client) into the document's trustees.

#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::ElementsAre;

class WallOptionsTest : public EngineTest {};

TEST_F(WallOptionsTest, AppendRightsRowDecidesWhetherExistingTrusteesStay) {
  struct Case {
    const char* name;
    std::int32_t option;  // ACCESSRIGHTS of the -1 row
    bool box;             // the Append Rights box
    std::vector<std::string> expected;
  };
  // ADMIN's row, the running user's, goes whatever the option: no wall gives it.
  const std::vector<std::string> appended = {"CAROL=63", "ERIN=63"};
  const std::vector<std::string> replaced = {"ALICE=255", "BOB=255", "CAROL=63"};
  for (const Case& c : {Case{"on", 1, false, appended}, Case{"off", -1, true, replaced},
                        Case{"default follows the box", 0, true, appended}}) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    w.SecuredDoc();
    w.lib->Wall(kMatter, "MATTER", {{-1, c.option}, {kCarol, 63}});
    w.Start().Options.AppendRights = c.box;
    EXPECT_TRUE(w.Secure());
    EXPECT_EQ(w.SecurityOf(), c.expected);
    EXPECT_EQ(w.DefaultRights(), "1");
  }
}

TEST_F(WallOptionsTest, BypassSecuredDocumentsLeavesASecuredDocumentAsItIs) {
  SecuredDoc();
  lib->Wall(kMatter, "MATTER", {{-5, 1}, {kCarol, 63}});
  Session& s = Start();
  const auto row = s.ListResults.Add({.Item = "101"});
  document = {.ResultRow = row};

  EXPECT_TRUE(Secure());
  EXPECT_THAT(SecurityOf(), ElementsAre("ADMIN=255", "ERIN=63"));
  EXPECT_EQ(s.ListResults.Find(row)->Wall, "B");
}

TEST_F(WallOptionsTest, BypassSecuredDocumentsStillSecuresAPublicDocument) {
  lib->Profile(Doc()).Security(kSid, 0, 255).Wall(kMatter, "MATTER", {{-5, 1}, {kCarol, 63}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "CAROL=63"));
}

TEST_F(WallOptionsTest, BypassRowOtherThanOnCountsAsOff) {
  for (const std::int32_t value : {0, 255, -1}) {
    SCOPED_TRACE(value);
    EngineWorld w;
    auto doc = w.Doc();
    doc.DefaultRights = 1;
    w.lib->Profile(doc)
        .Security(kSid, kAdmin, 255)
        .Wall(kMatter, "MATTER", {{-5, value}, {kCarol, 63}});
    w.Start();

    EXPECT_TRUE(w.Secure());
    EXPECT_TRUE(w.Logged(value == -1 ? "Bypass Secured Documents value is Off for item #4001"
                                     : "Bypass Secured Documents value is set to Default and will "
                                       "be turned Off for item #4001"));
    EXPECT_THAT(w.SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "CAROL=63"));
  }
}

TEST_F(WallOptionsTest, MergeRowOfAnItemThatIsNoChildIsIgnored) {
  // The client is a parent, never a child, in this library's links.
  lib->Profile(Doc()).Wall(kClient, "CLIENT", {{-7, 1}, {kPartners, 127}});
  lib->Wall(kMatter, "MATTER", {{kCarol, 63}});
  Start().Options.ParentRightsMerge = false;

  EXPECT_TRUE(Secure());
  EXPECT_FALSE(Logged("Allow Parent Merge value"));
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "CAROL=63"));
}

TEST_F(WallOptionsTest, ParentWallMergesOnlyWhenTheChildAllowsIt) {
  // The client's wall adds PARTNERS; the matter's wall has CAROL. Whether the client's rows come
  // before the matter's (client 3001 < matter 4001) or after (client 6001 > matter 4005), the
  // outcome is the same.
  struct Case {
    const char* name;
    std::int32_t matter, client;
    bool box;
    std::optional<std::int32_t> merge_row;  // ACCESSRIGHTS of the matter's -7 row
    bool merged;
  };
  for (const Case& c : {
           Case{"box off", kMatter, kClient, false, std::nullopt, false},
           Case{"box off, parent read last", kLowMatter, kHighClient, false, std::nullopt, false},
           Case{"box on", kMatter, kClient, true, std::nullopt, true},
           Case{"row on beats box off", kMatter, kClient, false, 1, true},
           Case{"row off beats box on", kMatter, kClient, true, -1, false},
           Case{"row off, parent read last", kLowMatter, kHighClient, true, -1, false},
           Case{"row default follows box", kMatter, kClient, true, 0, true},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    w.lib->Profile(w.Doc(c.matter)).Wall(c.client, "CLIENT", {{kPartners, 127}});
    w.lib->Wall(c.matter, "MATTER", {{kCarol, 63}});
    if (c.merge_row) w.lib->Wall(c.matter, "MATTER", {{-7, *c.merge_row}});
    w.Start().Options.ParentRightsMerge = c.box;

    EXPECT_TRUE(w.Secure());
    const auto rows = w.SecurityOf();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "PARTNERS=127"), c.merged ? 1 : 0);
    EXPECT_THAT(rows, ::testing::Contains("CAROL=63"));
    EXPECT_EQ(w.CountLogged("Parent item "), c.merged ? 0 : 1);
  }
}

TEST_F(WallOptionsTest, ParentWithoutAWalledChildIsMergedWhateverTheBox) {
  lib->Profile(Doc(kOtherMatter)).Wall(kClient, "CLIENT", {{kPartners, 127}});
  Start().Options.ParentRightsMerge = false;

  EXPECT_TRUE(Secure());
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "PARTNERS=127"));
}

}  // namespace
}  // namespace enginetest
