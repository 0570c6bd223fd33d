// The running user's closing row: what WriteClosingRow tells the engine, and its take-back.

#include "writers/writers_fixture.h"

namespace stockade::writers_test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Checks the row that gives the running user full rights, 255, on a document. WriteClosingRow
// reports through Result whether the row stands, through Written whether this call inserted or
// raised it, and through Alone whether it is the document's only row. A caller needs these to know
// what there is to undo, and RemoveClosingRow and LowerClosingRow then delete the row or reduce
// its rights. Each case here runs in a world of its own, with an optional statement applied before
// the session starts.
TEST(DocumentClosingTest, ClosingRowSaysWhetherItWroteTheRowAndWhetherItStandsAlone) {
  using Outcome = ClosingRow::Outcome;
  struct Case {
    const char* Name;
    std::int32_t Doc, Sid;
    std::string User;
    std::string Prepare;  // a statement run on LIB1 before the call; empty for none
    Outcome Result;
    bool Written, Alone;
    std::vector<std::string> Security;  // the document's rows afterwards
  };
  // Written and Alone vary independently. For example, deleting trustee 0 from document 2 leaves
  // just 1001|255, so nothing is written but the row is alone. When the trigger aborts the insert,
  // Result is Refused and both flags are false.
  const std::vector<Case> cases = {
      {"full rights already",
       kDoc1,
       kSid1,
       "ADMIN",
       "",
       Outcome::Stands,
       false,
       false,
       {"21|63", "1001|255"}},
      {"lesser rights raised",
       kDoc1,
       kSid1,
       "ADMIN",
       "UPDATE DOCSADM.SECURITY SET ACCESSRIGHTS = 31 WHERE THING = 5001 AND PERSONORGROUP = 1001",
       Outcome::Stands,
       true,
       false,
       {"21|63", "1001|255"}},
      {"row added beside others",
       kDoc1,
       kSid1,
       "JSMITH",
       "",
       Outcome::Stands,
       true,
       false,
       {"21|63", "1001|255", "1002|255"}},
      {"row added to a document without rows",
       kDoc3,
       kSid3,
       "ADMIN",
       "",
       Outcome::Stands,
       true,
       true,
       {"1001|255"}},
      {"only row already",
       kDoc2,
       kSid2,
       "ADMIN",
       "DELETE FROM DOCSADM.SECURITY WHERE THING = 5002 AND PERSONORGROUP = 0",
       Outcome::Stands,
       false,
       true,
       {"1001|255"}},
      {"insert refused",
       kDoc3,
       kSid3,
       "ADMIN",
       "CREATE TRIGGER DOCSADM.REJECT_SECURITY BEFORE INSERT ON SECURITY BEGIN SELECT "
       "RAISE(ABORT, 'rejected by the server'); END",
       Outcome::Refused,
       false,
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WritersWorld world;
    if (!c.Prepare.empty()) world.Lib1().Exec(c.Prepare);
    world.Start();
    const ClosingRow closing = world.W().WriteClosingRow(c.Doc, c.Sid, c.User);
    EXPECT_EQ(closing.Result, c.Result);
    EXPECT_EQ(closing.Written, c.Written);
    EXPECT_EQ(closing.Alone, c.Alone);
    EXPECT_THAT(world.Security(c.Sid), ElementsAreArray(c.Security));
  }
}

TEST_F(WritersTest, ClosingRowTakenBackButNeverAsTheLastRow) {
  Start();
  ASSERT_EQ(W().WriteClosingRow(kDoc3, kSid3, "ADMIN").Result, ClosingRow::Outcome::Stands);
  // The row is the document's only one, so it is kept and the call still returns true. Success
  // therefore does not mean that the row is gone.
  EXPECT_TRUE(W().RemoveClosingRow(kSid3, "ADMIN"));
  EXPECT_THAT(Security(kSid3), ElementsAre("1001|255"));

  ASSERT_TRUE(W().WriteClosingRow(kDoc1, kSid1, "JSMITH").Written);
  // Other trustees remain here, so JSMITH's row is deleted.
  EXPECT_TRUE(W().RemoveClosingRow(kSid1, "JSMITH"));
  EXPECT_THAT(Security(kSid1), ElementsAre("21|63", "1001|255"));
  // Lowering keeps the row and changes only its rights, 255 to 63; the group's row is not touched.
  EXPECT_TRUE(W().LowerClosingRow(kSid1, "ADMIN", 63));
  EXPECT_THAT(Security(kSid1), ElementsAre("21|63", "1001|63"));
}

}  // namespace
}  // namespace stockade::writers_test
