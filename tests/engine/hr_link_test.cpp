// A library on the HR link path: the trustees come from PS_LINK by the document's HR upload row,
// not from the walls.

#include <gmock/gmock.h>

#include <algorithm>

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
    lib->Profile(HrDoc("y", "hr1", "e100")).Security(kSid, 0, 255);
  }
  void Link(std::int32_t trustee, const char* porg, std::int32_t rights) {
    HrLink(std::to_string(trustee), std::to_string(rights), porg);
  }
};

class HrLinkTest : public ::testing::Test, public HrWorld {};

TEST_F(HrLinkTest, PersonAndGroupRowsBecomeTheTrustees) {
  Link(kCarol, "P", 63);
  Link(kPartners, "G", 127);
  Link(0, "P", 255);  // never everyone
  Start();
  ASSERT_TRUE(S().Library.PSLinkMode);

  EXPECT_EQ(engine->ReAssignRights("", kDoc, {}).Result, stockade::SecuringResult::Done);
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

    EXPECT_EQ(w.engine->ReAssignRights("", kDoc, {}).Result, stockade::SecuringResult::Done);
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

    EXPECT_NE(w.engine->ReAssignRights("", kDoc, {}).Result, stockade::SecuringResult::Done);
    EXPECT_TRUE(w.LoggedError("Item #101"));
    EXPECT_THAT(w.SecurityOf(), ElementsAre("DOCS_USERS=255"));
  }
}

TEST_F(HrLinkTest, NoUsableLinkRowSkipsTheDocument) {
  Link(kCarol, "P", 0);
  Start();

  EXPECT_EQ(engine->ReAssignRights("", kDoc, {}).Result, stockade::SecuringResult::Done);
  EXPECT_TRUE(Logged("No trustee(s) found for HRBP HR1 for Employee ID E100 for Item #101"));
  EXPECT_THAT(SecurityOf(), ElementsAre("DOCS_USERS=255"));
}

// A PS_LINK row whose trustee or rights cannot be read may have been a grant: beside a deny the
// document is not given to everyone but the denied person, alone it is left closed, and the row's
// Error line names the HR key and the trustee. The same on both roads.
TEST(HrLinkRowsTest, RowThatCannotBeReadNeverOpensTheDocument) {
  struct Case {
    const char* name;
    const char* trustee;  // SQL literals
    const char* rights;
    bool beside_a_deny;
    const char* error;
  };
  const std::string denied = std::to_string(kDeny);
  for (const Case& c : {
           Case{"null_rights_beside_a_deny", "1004", "NULL", true,
                "PS_LINK row HRBP 'HR1', CONFIDENTIAL 2, PERSONORGROUP 1004 of Item #101: "
                "ACCESSRIGHTS is empty (NULL)"},
           Case{"null_rights_alone", "1004", "NULL", false, "PERSONORGROUP 1004 of Item #101"},
           Case{"null_trustee_beside_a_deny", "NULL", "255", true,
                "PS_LINK row HRBP 'HR1', CONFIDENTIAL 2, PERSONORGROUP NULL of Item #101: names "
                "no person or group"},
           Case{"null_trustee_alone", "NULL", "255", false, "PERSONORGROUP NULL of Item #101"},
           Case{"text_trustee_beside_a_deny", "'1004abc'", "255", true,
                "PERSONORGROUP '1004abc' of Item #101"},
           Case{"unknown_trustee_alone", "9999", "63", false,
                "PersonOrGroup 9999 (PS_LINK row HRBP 'HR1', CONFIDENTIAL 2) of Item #101"},
       }) {
    for (const bool profile_road : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (profile_road ? " profile road" : " SQL road"));
      RoadWorld w(profile_road, HrLibrary());
      w.AddHrDoc();
      if (c.beside_a_deny) w.HrLink(std::to_string(kDave), denied);
      w.HrLink(c.trustee, c.rights);
      w.Start();

      EXPECT_TRUE(w.Secure());
      std::vector<std::string> expected = {"ALICE=255", "BOB=255"};
      if (c.beside_a_deny) expected.push_back("DAVE=" + denied);
      EXPECT_EQ(w.SecurityOf(), expected);
      EXPECT_EQ(w.DefaultRights(), "1");
      EXPECT_TRUE(w.LoggedError(c.error));
      EXPECT_TRUE(std::ranges::any_of(w.wall_errors, [&](const std::string& line) {
        return line.find(c.error) != std::string::npos;
      })) << ::testing::PrintToString(w.wall_errors);
      EXPECT_FALSE(w.LoggedError("TARN_PROXY"));
    }
  }
}

}  // namespace
}  // namespace enginetest
