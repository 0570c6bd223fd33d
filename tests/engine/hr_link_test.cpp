// A library on the HR link path: the trustees come from PS_LINK by the document's HR upload row,
// not from the walls.

#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::ElementsAre;

dmsim::SchemaOptions HrLibrary() {
  dmsim::SchemaOptions options;
  options.Hr = true;
  return options;
}

class HrLinkTest : public ::testing::Test, public EngineWorld {
 protected:
  HrLinkTest() : EngineWorld(HrLibrary()) {
    lib->DocumentType(70, "PERSONNEL", "y")
        .Exec(
            "INSERT INTO DOCSADM.PS_UPLOAD_PR (SYSTEM_ID, HRBP, CONFIDENTIAL, EMPLOYEE_ID) "
            "VALUES (80, 'hr1', 2, 'e100')");
    auto doc = Doc(std::nullopt);
    doc.DocumentType = 70;
    doc.Extra = {{"PS_UPLOAD_PR", "80"}};
    lib->Profile(doc).Security(kSid, 0, 255);
  }
  void Link(std::int32_t trustee, const char* porg, std::int32_t rights) {
    lib->Exec(
        "INSERT INTO DOCSADM.PS_LINK (SYSTEM_ID, PERSONORGROUP, PORG, HRBP, CONFIDENTIAL, "
        "ACCESSRIGHTS) VALUES (1, " +
        std::to_string(trustee) + ", '" + porg + "', 'HR1', 2, " + std::to_string(rights) + ")");
  }
};

TEST_F(HrLinkTest, PersonAndGroupRowsBecomeTheTrustees) {
  Link(kCarol, "P", 63);
  Link(kPartners, "G", 127);
  Link(0, "P", 255);  // never everyone
  Start();
  ASSERT_TRUE(S().Library.PSLinkMode);

  EXPECT_TRUE(engine->ReAssignRights("", kDoc, "PROFILE"));
  EXPECT_TRUE(Logged("Found 2 trustee(s) for Item #101"));
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "CAROL=63", "PARTNERS=127"));
}

TEST_F(HrLinkTest, NoUsableLinkRowSkipsTheDocument) {
  Link(kCarol, "P", 0);
  Start();

  EXPECT_TRUE(engine->ReAssignRights("", kDoc, "PROFILE"));
  EXPECT_TRUE(Logged("No trustee(s) found for HRBP HR1 for Employee ID E100 for Item #101"));
  EXPECT_THAT(SecurityOf(), ElementsAre("DOCS_USERS=255"));
}

}  // namespace
}  // namespace enginetest
