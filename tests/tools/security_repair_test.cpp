// "Fix Security issues": which documents DOCS_USERS is added to, and that nothing else changes.

#include "tools/security_repair.h"

#include "tools_world.h"

namespace stockade::tools_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(SecurityRepairTest, OnlyTrusteeLessAndSingleDenyDocumentsAreOpened) {
  ToolsWorld w;
  w.AddLibrary("LIB1")
      .Profile({.SystemId = 5001, .DocNumber = 101})  // no trustee
      .Profile({.SystemId = 5002, .DocNumber = 102})  // single deny of a person
      .Profile({.SystemId = 5003, .DocNumber = 103})  // single deny of DOCS_USERS
      .Profile({.SystemId = 5004, .DocNumber = 104})  // two denies
      .Profile({.SystemId = 5005, .DocNumber = 105})  // single row with rights 0
      .Profile({.SystemId = 5006, .DocNumber = 106})  // an ordinary trustee
      .Security(5002, 12, 16711680)
      .Security(5003, 0, 16711680)
      .Security(5004, 12, 16711680)
      .Security(5004, 14, 16711680)
      .Security(5005, 12, 0)
      .Security(5006, 12, 63)
      // A row without a document must not hide the trustee-less profiles.
      .Exec(
          "INSERT INTO DOCSADM.SECURITY (THING, PERSONORGROUP, ACCESSRIGHTS) VALUES (NULL, 12, "
          "63)");
  w.Start();

  SecurityRepair(w.S()).MNStockadeFix_Click();

  const std::vector<std::string> expected = {
      "NULL|12|63",      "0|0|255",          "5001|0|255",       "5002|0|255", "5002|12|16711680",
      "5003|0|16711680", "5004|12|16711680", "5004|14|16711680", "5005|12|0",  "5006|12|63"};
  EXPECT_EQ(w.Security(), expected);
  EXPECT_THAT(w.TakeMessages(), ElementsAre(SecurityRepair::Confirmation(), "2 item(s) updated"));
  EXPECT_THAT(w.Problems(), IsEmpty());

  SecurityRepair(w.S()).MNStockadeFix_Click();

  EXPECT_EQ(w.Security(), expected);
  EXPECT_THAT(w.TakeMessages(), ElementsAre(SecurityRepair::Confirmation(), "0 item(s) updated"));
}

}  // namespace
}  // namespace stockade::tools_test
