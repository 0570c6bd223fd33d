// What the document is linked to: the linked profile query for this one document, and its
// values compared with the wall cache (qualifiers, repeated values, the primary groups).

#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

class LinkedItemsTest : public EngineTest {};

TEST_F(LinkedItemsTest, LinkedQueryIsCompletedForTheDocumentAndMustGiveOneRow) {
  struct Case {
    const char* name;
    const char* statement;
    bool result;
    const char* line;
    bool secured;
  };
  for (const Case& c : {
           Case{"lower-case where gets AND",
                "SELECT [OWNER].PROFILE.MATTER FROM [OWNER].PROFILE where "
                "[OWNER].PROFILE.DOCNUMBER > 0",
                true, "Adding Item ", true},
           Case{"no row",
                "SELECT [OWNER].PROFILE.MATTER FROM [OWNER].PROFILE WHERE "
                "[OWNER].PROFILE.MATTER = -5",
                true,
                "Result from query on Profile for Item #101 returned no documents - "
                "will remove from NEEDS_SECURING",
                false},
           Case{"two rows",
                "SELECT [OWNER].PROFILE.MATTER, C.SYSTEM_ID FROM [OWNER].PROFILE, "
                "[OWNER].CLIENT C",
                false,
                "Result from query on Profile for Item #101 returned too much "
                "information (2)",
                false},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    w.lib->Profile(w.Doc()).Security(kSid, 0, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
    w.Start().Options.Retry_Count = "3";

    w.statement = c.statement;
    EXPECT_EQ(w.Secure(), c.result);
    EXPECT_FALSE(w.LeftRow());
    EXPECT_TRUE(w.Logged(c.line));
    EXPECT_EQ(w.SecurityOf().size(), c.secured ? 3u : 1u);
  }
}

TEST_F(LinkedItemsTest, QualifiedWallIsPairedWithItsQualifierItem) {
  // The matter's wall row names the client as its qualifier; the matter column comes first.
  lib->Profile(Doc()).WallRow({.PersonOrGroup = kCarol,
                               .Thing = kMatter,
                               .Table = "MATTER",
                               .AccessRights = 63,
                               .LinkThing = kClient,
                               .LinkTable = "CLIENT"});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_EQ(CountLogged("Match found on qualifier  value 4001 ["), 1);
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "CAROL=63"));
}

TEST_F(LinkedItemsTest, ValueInTwoColumnsIsListedTwice) {
  // The client is on the profile and is also the matter's client.
  auto doc = Doc();
  doc.Client = kClient;
  lib->Profile(doc).Wall(kClient, "CLIENT", {{kPartners, 127}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_EQ(CountLogged(" Value 3001"), 2);
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "PARTNERS=127"));
}

TEST_F(LinkedItemsTest, WalledPrimaryGroupOfTheAuthorIsFoundOnce) {
  // ALICE and BOB share TAX. With the author's primary group among the linked columns it is
  // listed from there and neither group is looked up; without it the author's group is looked
  // up, found walled, and the typist's is not looked up.
  struct Case {
    const char* name;
    bool primary_group_column;
    bool author_lookup;
  };
  for (const Case& c : {Case{"linked column", true, false}, Case{"lookup", false, true}}) {
    SCOPED_TRACE(c.name);
    dmsim::SchemaOptions schema;
    schema.PrimaryGroupLink = c.primary_group_column;
    EngineWorld w(schema);
    w.lib->Profile(w.Doc(kOtherMatter)).Wall(kTax, "GROUPS", {{kCarol, 63}});
    w.Start();

    EXPECT_TRUE(w.Secure());
    EXPECT_EQ(w.Logged("Looking for relationship for Author's Primary Group"), c.author_lookup);
    EXPECT_EQ(w.Logged("Found Author Primary_Group Item 21"), c.author_lookup);
    EXPECT_FALSE(w.Logged("Looking for relationship for Typist's Primary Group"));
    EXPECT_THAT(w.SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "CAROL=63"));
  }
}

TEST_F(LinkedItemsTest, PrimaryGroupsOfAFilePartAreNotLookedUp) {
  struct Case {
    const char* name;
    const char* pd_obj_type;
    bool author_lookup, typist_lookup;
  };
  for (const Case& c : {
           Case{"nothing walled", "0", true, true},
           Case{"file part", "4", false, false},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    auto doc = w.Doc(kOtherMatter);
    doc.PdObjType = c.pd_obj_type;
    w.lib->Profile(doc).Security(kSid, 0, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
    w.Start();

    EXPECT_TRUE(w.Secure());
    EXPECT_EQ(w.Logged("Looking for relationship for Author's Primary Group"), c.author_lookup);
    EXPECT_EQ(w.Logged("Looking for relationship for Typist's Primary Group"), c.typist_lookup);
    EXPECT_TRUE(w.Logged("No Stockade relationships exist for Item #101"));
    EXPECT_THAT(w.SecurityOf(), ElementsAre("DOCS_USERS=255"));
  }
}

}  // namespace
}  // namespace enginetest
