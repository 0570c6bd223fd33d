// A walled document secured by SQL: which SECURITY rows and DEFAULT_RIGHTS its walls give it.

#include <gmock/gmock.h>

#include "engine_fixture.h"
#include "support/marked_names.h"

namespace enginetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class WallSecuringTest : public EngineTest {};

TEST_F(WallSecuringTest, MatterWallReplacesPublicSecurityWithItsTrusteesAndTheAuthorAndTypist) {
  lib->Profile(Doc())
      .Security(kSid, 0, 255)
      .Wall(kMatter, "MATTER", {{kLitigation, 255}, {kCarol, 63}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_FALSE(LeftRow());
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "CAROL=63", "LITIGATION=255"));
  EXPECT_EQ(DefaultRights(), "1");
  EXPECT_TRUE(Logged("This is NOT an Exclusionary Wall (CloseDoc = False)"));
}

TEST_F(WallSecuringTest, ClientWallReachesADocumentThroughItsMattersClient) {
  lib->Profile(Doc(kOtherMatter)).Wall(kClient, "CLIENT", {{kPartners, 127}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "PARTNERS=127"));
  EXPECT_EQ(DefaultRights(), "1");
}

TEST_F(WallSecuringTest, ExclusionaryWallKeepsEveryoneButTheDenied) {
  lib->Profile(Doc()).Wall(kMatter, "MATTER", {{kDave, kDeny}, {kTax, kDeny}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_TRUE(Logged("This IS an Exclusionary Wall (CloseDoc = True)"));
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "DAVE=16711680", "DOCS_USERS=255",
                                        "TAX=16711680"));
  EXPECT_EQ(DefaultRights(), "1");
}

TEST_F(WallSecuringTest, PseudoTrusteesStandForTheAuthorTypistAndTheirPrimaryGroups) {
  lib->Profile(Doc()).Wall(kMatter, "MATTER", {{-2, 63}, {-4, 45}, {-16, 127}, {kCarol, 255}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=63", "BOB=45", "CAROL=255", "TAX=127"));
}

TEST_F(WallSecuringTest, PseudoTrusteeWithoutAPersonOrGroupIsPassedOverNeverEveryone) {
  // The typist has no primary group and the document no author: neither row may become
  // PERSONORGROUP 0, which is everyone.
  lib->Person(1010, "NOGROUP")
      .Profile({.SystemId = kSid, .DocNumber = kDoc, .Typist = 1010, .Matter = kMatter})
      .Wall(kMatter, "MATTER", {{-16, 255}, {-2, 255}, {kCarol, 63}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_EQ(CountLogged("names nobody the document has - no security written for it"), 2);
  EXPECT_THAT(SecurityOf(), ElementsAre("CAROL=63", "NOGROUP=255"));
}

TEST_F(WallSecuringTest, OnAnExclusionaryWallTheAuthorKeepsTheRightsHeldBefore) {
  // ALICE held 63 on the secured document; the wall gives her 45 by pseudo trustee and denies
  // DAVE, so the wall is exclusionary and her override applies.
  lib->Profile({.SystemId = kSid,
                .DocNumber = kDoc,
                .Author = kAlice,
                .Typist = kBob,
                .Matter = kMatter,
                .DefaultRights = 1})
      .Security(kSid, kAlice, 63)
      .Security(kSid, kAdmin, 255)
      .Wall(kMatter, "MATTER", {{-2, 45}, {kDave, kDeny}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_TRUE(Logged("Author rights will be 63"));
  EXPECT_TRUE(Logged("ALICE is the Author - assigning override Rights Level 63"));
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=63", "BOB=255", "DAVE=16711680", "DOCS_USERS=255"));
}

TEST_F(WallSecuringTest, WallRowNamingTheAuthorSetsTheRightsSheKeeps) {
  // ALICE held 63; a wall row that names her by id gives 45, which she then keeps on the
  // exclusionary wall (a -2 row would not change what she keeps).
  auto doc = Doc();
  doc.DefaultRights = 1;
  lib->Profile(doc)
      .Security(kSid, kAlice, 63)
      .Security(kSid, kAdmin, 255)
      .Wall(kMatter, "MATTER", {{kAlice, 45}, {kDave, kDeny}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_TRUE(Logged("Author identified in wall - override rights will not be assigned"));
  EXPECT_TRUE(Logged("ALICE is the Author - assigning override Rights Level 45"));
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=45", "BOB=255", "DAVE=16711680", "DOCS_USERS=255"));
}

// Rights of -1 in the trustee list take the trustee off a workspace: a wall's own -1, and the
// deny that the workspace map turns into -1. The rows the document keeps show it.
TEST_F(WallSecuringTest, OnAWorkspaceListedRightsOfMinusOneRemoveTheTrustee) {
  auto doc = Doc();
  doc.DefaultRights = 1;
  doc.Extra = {{"ITEM_TYPE", "'W'"}};
  lib->Profile(doc)
      .Security(kSid, kAdmin, 255)
      .Security(kSid, kCarol, 63)
      .Security(kSid, kDave, 45)
      .Wall(kMatter, "MATTER", {{kCarol, -1}, {kDave, kDeny}, {kErin, 255}});
  Start().Options.AppendRights = true;

  EXPECT_TRUE(Secure());
  EXPECT_TRUE(Logged("Removing any existing Security for item #101 User CAROL"));
  EXPECT_TRUE(Logged("Removing any existing Security for item #101 User DAVE"));
  EXPECT_THAT(SecurityOf(), ElementsAre("ERIN=255"));
}

// On an exclusionary wall the author keeps the rights held before; a held -1 is no rights to
// write but a removal, after which the author gets the default rights of an author the walls
// leave without any.
TEST_F(WallSecuringTest, OnAnExclusionaryWallAnAuthorOverrideOfMinusOneIsARemoval) {
  auto doc = Doc();
  doc.DefaultRights = 1;
  lib->Profile(doc)
      .Security(kSid, kAlice, -1)
      .Security(kSid, kAdmin, 255)
      .Wall(kMatter, "MATTER", {{-2, 45}, {kDave, kDeny}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_TRUE(Logged("ALICE is the Author - assigning override Rights Level -1"));
  EXPECT_EQ(CountLogged("Removing any existing Security for item #101 User ALICE"), 3);
  EXPECT_FALSE(Logged("to User ALICE with Rights -1"));
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "DAVE=16711680", "DOCS_USERS=255"));
}

TEST_F(WallSecuringTest, ReadOnlyDocumentWrittenBySqlStaysReadOnly) {
  auto doc = Doc();
  doc.Status = 19;
  doc.ReadOnlyDate = "2024-02-01 00:00:00.000";
  lib->Profile(doc).Security(kSid, 0, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_FALSE(Logged("Removing Read-Only Attribute"));
  EXPECT_EQ(lib->Scalar("SELECT STATUS FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101"), "19");
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "CAROL=63"));
}

TEST_F(WallSecuringTest, RunningUserNamedByTheWallKeepsTheWallsRights) {
  // ADMIN is the running user; the document was secured and is reset for the walls.
  auto doc = Doc();
  doc.DefaultRights = 1;
  lib->Profile(doc).Security(kSid, kAdmin, 255).Wall(kMatter, "MATTER", {{kAdmin, 63}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_TRUE(Logged("ADMIN is me! (ADMIN) and I will get rights 63"));
  EXPECT_TRUE(Logged("Updating rights for ADMIN for this document"));
  EXPECT_THAT(SecurityOf(), ElementsAre("ADMIN=63", "ALICE=255", "BOB=255"));
}

TEST_F(WallSecuringTest, RepeatedTrusteeTakesHighestOrLowestRightsByTheOption) {
  struct Case {
    const char* name;
    bool highest;
    std::int32_t matter, client;  // the client's wall is read first (lower THING)
    const char* expected;
  };
  for (const Case& c :
       {Case{"highest", true, 45, 255, "CAROL=255"}, Case{"lowest", false, 45, 255, "CAROL=45"},
        Case{"deny read first stays, highest", true, 255, kDeny, "CAROL=16711680"},
        Case{"deny read first stays, lowest", false, 45, kDeny, "CAROL=16711680"},
        Case{"deny read last replaces 255, highest", true, kDeny, 255, "CAROL=16711680"}}) {
    SCOPED_TRACE(c.name);
    EngineWorld fresh;  // a library of its own for each case
    fresh.lib->Profile(fresh.Doc())
        .Wall(kMatter, "MATTER", {{kCarol, c.matter}, {kLitigation, 63}})
        .Wall(kClient, "CLIENT", {{kCarol, c.client}});
    fresh.Start().Options.InheritanceOption = c.highest;
    fresh.h.session->Options.ParentRightsMerge = true;
    EXPECT_TRUE(fresh.Secure());
    const auto rows = fresh.SecurityOf();
    EXPECT_THAT(rows, ::testing::Contains(c.expected));
  }
}

TEST_F(WallSecuringTest, ProxyUsersFollowTheirSourceOnce) {
  lib->Profile(Doc())
      .Wall(kMatter, "MATTER", {{kCarol, 45}, {kLitigation, 127}, {kErin, 63}})
      .Proxy(kCarol, kDave, 999)  // DAVE gets CAROL's 45
      .Proxy(kLitigation, kAdmin, 255)
      .Proxy(kDave, kPartners, 255)  // a proxy of a proxy is not followed
      .Proxy(kCarol, kErin, 255);    // ERIN is on the wall already and keeps 63
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_THAT(SecurityOf(), ElementsAre("ADMIN=255", "ALICE=255", "BOB=255", "CAROL=45", "DAVE=45",
                                        "ERIN=63", "LITIGATION=127"));
}

TEST_F(WallSecuringTest, UnknownTrusteeIsMissingAndNotWritten) {
  lib->Profile(Doc()).Wall(kMatter, "MATTER", {{7777, 255}, {kCarol, 63}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_TRUE(LoggedError("Unable to identify a valid User or Group ID for PersonOrGroup 7777"));
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "CAROL=63"));
}

TEST_F(WallSecuringTest, WallsThatNameNobodyLeaveTheDocumentAlone) {
  lib->Profile(Doc()).Security(kSid, 0, 255).Wall(kMatter, "MATTER", {{-1, 1}, {-5, -1}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_TRUE(Logged("No People or Group wall relationships exist for Item #101"));
  EXPECT_THAT(SecurityOf(), ElementsAre("DOCS_USERS=255"));
  EXPECT_EQ(DefaultRights(), "0");
}

TEST_F(WallSecuringTest, DocumentWithoutAnyWalledItemIsNotTouched) {
  lib->Profile(Doc(kOtherMatter)).Security(kSid, 0, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_TRUE(Logged("No Stockade relationships exist for Item #101"));
  EXPECT_THAT(SecurityOf(), ElementsAre("DOCS_USERS=255"));
  EXPECT_THAT(lib->Query("SELECT * FROM DOCSADM.TARN_SECURITY"), IsEmpty());
}

// A trustee's name is a value: a wall gives its rights to the person it names, whatever the name
// holds, never to the person the schema owner's marker would make of it.
TEST(WallTrusteeNames, ANameHoldingTheOwnerMarkerIsLookedUpAsWritten) {
  for (const testsupport::MarkedName& c : testsupport::kMarkedNames) {
    SCOPED_TRACE(c.Name);
    EngineWorld w;
    w.lib->Person(2001, c.Name)
        .Person(2002, c.Misread)
        .Profile(w.Doc())
        .Wall(kMatter, "MATTER", {{2001, 255}});
    w.Start();

    EXPECT_TRUE(w.Secure());
    EXPECT_THAT(w.SecurityOf(), testing::UnorderedElementsAre("ALICE=255", "BOB=255",
                                                              std::string(c.Name) + "=255"));
  }
}

}  // namespace
}  // namespace enginetest
