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

// A document of type PERSONNEL (marked for securing) with its HR upload row (HR1, 2, E100),
// public as it stands.
class HrWorld : public EngineWorld {
 public:
  HrWorld() : EngineWorld(HrLibrary()) {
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

class HrLinkTest : public ::testing::Test, public HrWorld {};

TEST_F(HrLinkTest, PersonAndGroupRowsBecomeTheTrustees) {
  Link(kCarol, "P", 63);
  Link(kPartners, "G", 127);
  Link(0, "P", 255);  // never everyone
  Start();
  ASSERT_TRUE(S().Library.PSLinkMode);

  EXPECT_EQ(engine->ReAssignRights("", kDoc).Result, stockade::SecuringResult::Done);
  EXPECT_TRUE(Logged("Found 2 trustee(s) for Item #101"));
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "CAROL=63", "PARTNERS=127"));
}

TEST_F(HrLinkTest, DocumentTypeOrUploadValuesNotMarkedSkipTheDocument) {
  struct Case {
    const char* name;
    const char* change;
    const char* line;
  };
  for (const Case& c : {
           Case{"type not marked", "UPDATE DOCSADM.DOCUMENTTYPES SET PS_SECURED = 'n'",
                "Type ID 'PERSONNEL' security value is set to 'N' - Item #101 will not be secured "
                "unless the documenttype is set to 'Y'"},
           Case{"confidential 0", "UPDATE DOCSADM.PS_UPLOAD_PR SET CONFIDENTIAL = 0",
                "Required PS_UPLOAD_PR values not found in PS_UPLOAD_PR for Item #101:"},
       }) {
    SCOPED_TRACE(c.name);
    HrWorld w;
    w.Link(kCarol, "P", 63);
    w.lib->Exec(c.change);
    w.Start();

    EXPECT_EQ(w.engine->ReAssignRights("", kDoc).Result, stockade::SecuringResult::Done);
    EXPECT_TRUE(w.Logged(c.line));
    EXPECT_THAT(w.SecurityOf(), ElementsAre("DOCS_USERS=255"));
  }
}

TEST_F(HrLinkTest, HrQuestionThatCannotBeAskedRetriesTheDocument) {
  for (const char* statement :
       {"FROM DOCSADM.DOCUMENTTYPES", "FROM DOCSADM.PS_UPLOAD_PR", "FROM DOCSADM.PS_LINK"}) {
    SCOPED_TRACE(statement);
    HrWorld w;
    w.Link(kCarol, "P", 63);
    w.Start();
    w.Faults().ExecuteServerInterface = true;
    w.Faults().ExecuteFailsContaining = statement;

    EXPECT_NE(w.engine->ReAssignRights("", kDoc).Result, stockade::SecuringResult::Done);
    EXPECT_TRUE(w.LoggedError("Item #101"));
    EXPECT_THAT(w.SecurityOf(), ElementsAre("DOCS_USERS=255"));
  }
}

TEST_F(HrLinkTest, NoUsableLinkRowSkipsTheDocument) {
  Link(kCarol, "P", 0);
  Start();

  EXPECT_EQ(engine->ReAssignRights("", kDoc).Result, stockade::SecuringResult::Done);
  EXPECT_TRUE(Logged("No trustee(s) found for HRBP HR1 for Employee ID E100 for Item #101"));
  EXPECT_THAT(SecurityOf(), ElementsAre("DOCS_USERS=255"));
}

}  // namespace
}  // namespace enginetest
