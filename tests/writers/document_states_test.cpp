// Set_Default_Rights, Unsecure, HideDeleted and the history snapshots around them.

#include "writers/writers_fixture.h"

namespace stockade::writers_test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

// The snapshot kind a history call names by text: a text beginning with b or B is a before copy.
SecuritySnapshot SnapshotOf(const std::string& text) {
  // Only the first character counts, so "Bx" is a before copy, while an empty text is an after
  // copy.
  return !text.empty() && (text[0] == 'B' || text[0] == 'b') ? SecuritySnapshot::Before
                                                             : SecuritySnapshot::After;
}

// Reads back the PROFILE marks, SECURITY rows, history and audit that the state changes leave
// behind. The fixture does not call Start itself, so each test can first change the data in LIB1.
class DocumentStatesTest : public WritersTest {
 protected:
  // PROFILE as "DEFAULT_RIGHTS|SECURITY_LINK|SEC_REASON_LINK".
  std::string Marks(std::int32_t sid) {
    // In SQL, joining NULL to a text gives NULL, so IFNULL keeps one unset link from hiding the
    // other values.
    return Lib1().Scalar(
        "SELECT DEFAULT_RIGHTS || '|' || IFNULL(SECURITY_LINK, 'NULL') || '|' || "
        "IFNULL(SEC_REASON_LINK, 'NULL') FROM DOCSADM.PROFILE WHERE SYSTEM_ID = " +
        std::to_string(sid));
  }
  // The SEC_REASON row the library switch gives every library.
  std::string Reason() {
    // The reason's SYSTEM_ID is looked up by its description, so that no test depends on a fixed
    // number.
    return Lib1().Scalar("SELECT SYSTEM_ID FROM DOCSADM.SEC_REASON WHERE DESCRIPTION = 'Stockade'");
  }
};

// Securing sets DEFAULT_RIGHTS to 1, points SECURITY_LINK at the document's own SYSTEM_ID and
// fills in the reason; unsecuring sets all three to 0. The public row 0|255 is added only when
// unsecuring with MakePublic finds no trustees.
TEST_F(DocumentStatesTest, SecuredAndUnsecuredMarks) {
  struct Case {
    // Any value other than 0 secures, so 1, 2 and -1 lead to the same marks.
    std::int32_t OnOff;
    bool CheckDU;
    std::int32_t Doc, Sid;
    std::string Marks;  // "<reason>" stands for the security reason's SYSTEM_ID
    std::vector<std::string> Security;
  };
  const std::vector<Case> cases = {
      {1, false, kDoc1, kSid1, "1|5001|<reason>", {"21|63", "1001|255"}},
      {2, false, kDoc1, kSid1, "1|5001|<reason>", {"21|63", "1001|255"}},
      {-1, true, kDoc3, kSid3, "1|5003|<reason>", {}},  // the public row only when unsecuring
      {0, false, kDoc3, kSid3, "0|0|0", {}},
      {0, true, kDoc3, kSid3, "0|0|0", {"0|255"}},
      {0, true, kDoc1, kSid1, "0|0|0", {"21|63", "1001|255"}},  // trustees left: no public row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.OnOff) + (c.CheckDU ? " CheckDU " : " ") + std::to_string(c.Doc));
    WritersWorld world;
    world.Start();
    world.W().Set_Default_Rights(c.Doc,
                                 c.OnOff != 0 ? SecuredMark::Secured : SecuredMark::Unsecured,
                                 c.CheckDU ? EmptyDocument::MakePublic : EmptyDocument::Leave);
    std::string expected = c.Marks;
    if (const auto at = expected.find("<reason>"); at != std::string::npos) {
      // 8 is the length of "<reason>", which is replaced by the SYSTEM_ID this case's world holds.
      expected.replace(at, 8,
                       world.Lib1().Scalar("SELECT SYSTEM_ID FROM DOCSADM.SEC_REASON WHERE "
                                           "DESCRIPTION = 'Stockade'"));
    }
    EXPECT_EQ(world.Lib1().Scalar("SELECT DEFAULT_RIGHTS || '|' || SECURITY_LINK || '|' || "
                                  "SEC_REASON_LINK FROM DOCSADM.PROFILE WHERE SYSTEM_ID = " +
                                  std::to_string(c.Sid)),
              expected);
    EXPECT_EQ(world.Security(c.Sid), c.Security);
  }
}

// SECURITY_LINK is copied from the same row's SYSTEM_ID and the reason comes from a subquery, so
// one UPDATE by document number does it all without an earlier lookup.
TEST_F(DocumentStatesTest, SecuredMarkStatement) {
  Start();
  W().Set_Default_Rights(kDoc1, SecuredMark::Secured);
  EXPECT_THAT(
      Statements(),
      ElementsAre("UPDATE DOCSADM.PROFILE SET DEFAULT_RIGHTS = 1, SECURITY_LINK = SYSTEM_ID, "
                  "SEC_REASON_LINK = (SELECT MIN(SYSTEM_ID) FROM DOCSADM.SEC_REASON WHERE "
                  "DESCRIPTION LIKE 'Stockade') WHERE DOCNUMBER = 101"));
  // Nothing of its own goes to the log.
  EXPECT_THAT(WriterLines(), ElementsAre(kSep));
}

TEST_F(DocumentStatesTest, SecurityReasonIsTheFirstMatchOrNone) {
  Start();
  // LIKE matches the lower-case description too, and MIN then picks the lowest SYSTEM_ID, here 7.
  Lib1().Exec("INSERT INTO DOCSADM.SEC_REASON VALUES (7, 98, 'stockade')");
  W().Set_Default_Rights(kDoc1, SecuredMark::Secured);
  EXPECT_EQ(Marks(kSid1), "1|5001|7");

  // MIN over no rows is NULL, so the document is still secured, with an empty reason link.
  Lib1().Exec("DELETE FROM DOCSADM.SEC_REASON");
  W().Set_Default_Rights(kDoc2, SecuredMark::Secured);
  EXPECT_EQ(Marks(kSid2), "1|5002|NULL");
}

// The link columns are written only where the library has them, and the security reason only
// where it has SEC_REASON.
TEST_F(DocumentStatesTest, LinksFollowTheLibrarysFacts) {
  // The value 78 shows whether the column was left alone, since a write would put a reason, 0 or
  // NULL there.
  Lib1().Exec("UPDATE DOCSADM.PROFILE SET SEC_REASON_LINK = 78");
  Start();
  S().Library.SecReasonTablePresent = false;
  W().Set_Default_Rights(kDoc1, SecuredMark::Secured);
  EXPECT_EQ(Marks(kSid1), "1|5001|78");
  EXPECT_THAT(Statements(), ElementsAre("UPDATE DOCSADM.PROFILE SET DEFAULT_RIGHTS = 1, "
                                        "SECURITY_LINK = SYSTEM_ID WHERE DOCNUMBER = 101"));

  S().Library.SecurityLinkPresent = false;
  // The first call set document 1's link to 5001, so both columns are filled again before the
  // second half. With both flags off, securing, unsecuring and Unsecure may change DEFAULT_RIGHTS
  // only.
  Lib1().Exec("UPDATE DOCSADM.PROFILE SET SECURITY_LINK = 77, SEC_REASON_LINK = 78");
  W().Set_Default_Rights(kDoc2, SecuredMark::Secured);
  W().Set_Default_Rights(kDoc3, SecuredMark::Unsecured);
  ASSERT_TRUE(W().Unsecure(kSid1));
  EXPECT_EQ(Marks(kSid2), "1|77|78");
  EXPECT_EQ(Marks(kSid3), "0|77|78");
  EXPECT_EQ(Marks(kSid1), "0|77|78");
}

TEST_F(DocumentStatesTest, UnsecureMakesTheDocumentPublicBetweenSnapshots) {
  Lib1().Security(kSid1, kJSmith, 31);
  Start();
  W().Set_Default_Rights(kDoc1, SecuredMark::Secured);
  // Drops the lines and statements of the securing call, so that the checks below see Unsecure
  // alone.
  h.Mark();
  ASSERT_TRUE(W().Unsecure(kSid1));

  EXPECT_THAT(Security(kSid1), ElementsAre("0|255"));
  EXPECT_EQ(Marks(kSid1), "0|0|0");
  // A before copy stores rights multiplied by -1 and an after copy stores them as they are. The
  // three old trustees therefore appear as -255, -63 and -31, followed by the new public row as
  // 255.
  EXPECT_THAT(History(), ElementsAre("5001|1001|-255|STOCKADE", "5001|21|-63|STOCKADE",
                                     "5001|1002|-31|STOCKADE", "5001|0|255|STOCKADE"));
  // The snapshot records person trustees only; then DOCS_USERS added with 255.
  EXPECT_THAT(Audit(),
              ElementsAre("101|1001|255|1001|-1", "101|1002|31|1001|-1", "101|0|255|1001|1"));
  EXPECT_THAT(Statements(),
              Contains("INSERT INTO DOCSADM.SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES "
                       "(0, 255, 5001)"));
  EXPECT_EQ(WriterLines().front(), "Document is not secure - setting Profile and Security values");
}

// Zero and negative ids are turned away before any statement is sent. A negated SYSTEM_ID such as
// -5001, which Set_Tarn_Audit accepts for its item, is not valid here.
TEST_F(DocumentStatesTest, UnsecureAndHideDeletedRefuseABadSid) {
  Start();
  for (const std::int32_t sid : {0, -5001}) {
    EXPECT_FALSE(W().Unsecure(sid));
    EXPECT_EQ(W().HideDeleted(kDoc1, sid, DeletedDocument::NotWalled, 0), HideOutcome::Unwritable);
  }
  EXPECT_THAT(Statements(), IsEmpty());
  EXPECT_THAT(Security(kSid1), ElementsAre("21|63", "1001|255"));
  EXPECT_THAT(h.LinesSinceMark(),
              Contains(Err("Unable to make a document public - invalid System_ID 0")));
}

TEST_F(DocumentStatesTest, HideDeletedLeavesTheDocumentToTheSupervisors) {
  // Setting UNIV_ACCESS to 127 shows that the rights written come from the group's row and are not
  // a fixed 255.
  Lib1().Exec("UPDATE DOCSADM.GROUPS SET UNIV_ACCESS = 127 WHERE SYSTEM_ID = 1");
  Start();
  const ResultRowHandle row = S().ListResults.Add(
      ResultsListRow{.Item = "101", .ItemType = "", .DateTime = "", .Wall = "", .Results = ""});
  EXPECT_EQ(W().HideDeleted(kDoc1, kSid1, DeletedDocument::NotWalled, row), HideOutcome::Hidden);

  EXPECT_THAT(Security(kSid1), ElementsAre("1|127"));
  EXPECT_EQ(Marks(kSid1), "1|5001|" + Reason());
  EXPECT_THAT(History(), ElementsAre("5001|1001|-255|STOCKADE", "5001|21|-63|STOCKADE",
                                     "5001|1|127|STOCKADE"));
  // The after-audit records the rights actually written.
  EXPECT_THAT(Audit(), ElementsAre("101|1001|255|1001|-1", "101|1|127|1001|1"));
  // The handle passed to HideDeleted identifies this row, and its Wall text is set once the
  // document is hidden.
  EXPECT_EQ(S().ListResults.Find(row)->Wall, "MD");
  // The supervisors' row before the others go, the mark last: a refusal never leaves the
  // document without a row.
  std::vector<std::string> writes;
  for (const std::string& statement : Statements()) {
    // Leaves out the history and audit inserts and the lookups, so that only the writes to
    // SECURITY and PROFILE are compared, in order.
    if (!statement.starts_with("INSERT INTO DOCSADM.TARN_") && !statement.starts_with("SELECT")) {
      writes.push_back(statement);
    }
  }
  // The insert adds 1|127, then the delete removes 21|63 and 1001|255. NOT EXISTS prevents a
  // second copy when the row is already there, and the delete also clears a supervisors' row whose
  // rights differ from the group's current UNIV_ACCESS.
  EXPECT_THAT(
      writes,
      ElementsAre("INSERT INTO DOCSADM.SECURITY (THING, ACCESSRIGHTS, PERSONORGROUP) SELECT 5001, "
                  "G.UNIV_ACCESS, G.SYSTEM_ID FROM DOCSADM.GROUPS G WHERE G.SYSTEM_ID = 1 AND NOT "
                  "EXISTS (SELECT S.THING FROM DOCSADM.SECURITY S WHERE S.THING = 5001 AND "
                  "S.PERSONORGROUP = 1 AND S.ACCESSRIGHTS = G.UNIV_ACCESS)",
                  "DELETE FROM DOCSADM.SECURITY WHERE THING = 5001 AND (PERSONORGROUP <> 1 OR "
                  "ACCESSRIGHTS <> (SELECT UNIV_ACCESS FROM DOCSADM.GROUPS WHERE SYSTEM_ID = 1))",
                  testing::StartsWith("UPDATE DOCSADM.PROFILE SET DEFAULT_RIGHTS = 1")));
}

TEST_F(DocumentStatesTest, HideDeletedLogTextFollowsDelType) {
  Start();
  // Only 1 stands for a document that is not walled; the other values are passed as Walled.
  for (const std::int32_t del_type : {1, 0, 2, -1}) {
    h.Mark();
    W().HideDeleted(kDoc1, kSid1,
                    del_type == 1 ? DeletedDocument::NotWalled : DeletedDocument::Walled, 0);
    const std::string where = del_type == 1 ? "not behind a wall" : "behind a wall";
    EXPECT_EQ(WriterLines().front(),
              "Item #101 is a Deleted Document that is " + where + " - removing user access");
    // Hidden again, the document keeps its one row.
    EXPECT_THAT(Security(kSid1), ElementsAre("1|255"));
  }
  // No results-list row: no list changes.
  EXPECT_EQ(S().ListResults.Count(), 0u);
}

// Without group 1 there is no UNIV_ACCESS to copy, so no supervisors' row can be written.
// HideDeleted must then stop before deleting the other trustees, or document 2 would end up with
// no rows at all.
TEST_F(DocumentStatesTest, HideDeletedWithoutASupervisorsGroupLeavesTheDocumentAsItWas) {
  Lib1().Exec("DELETE FROM DOCSADM.GROUPS WHERE SYSTEM_ID = 1");
  Start();
  // Read before the call, so the later comparison shows that a failed hide does not set the
  // secured mark.
  const std::string marks = Marks(kSid2);
  EXPECT_EQ(W().HideDeleted(kDoc2, kSid2, DeletedDocument::Walled, 0), HideOutcome::Unwritable);
  EXPECT_THAT(Security(kSid2), ElementsAre("0|255", "1001|255"));
  EXPECT_EQ(Marks(kSid2), marks);
  EXPECT_THAT(Audit(), IsEmpty());
}

TEST_F(DocumentStatesTest, HistorySnapshotKinds) {
  // Rights of 0 stay 0 when multiplied by -1, so such a row looks the same in both kinds of
  // snapshot; the deny value shows the change of sign.
  Lib1().Security(kSid3, kJSmith, 0).Security(kSid3, kLitigation, kRightsDeny);
  Start();
  for (const std::string before : {"B", "b", "before", "Bx"}) {
    W().Set_Tarn_Security(kSid3, SnapshotOf(before));
  }
  for (const std::string after : {"", "A", "a", "X"}) {
    W().Set_Tarn_Security(kSid3, SnapshotOf(after));
  }
  std::vector<std::string> expected;
  // The four before calls come first, each copying both trustees with negated rights; the after
  // calls follow with the rights unchanged.
  for (int i = 0; i < 4; ++i) {
    expected.insert(expected.end(), {"5003|1002|0|STOCKADE", "5003|21|-16711680|STOCKADE"});
  }
  for (int i = 0; i < 4; ++i) {
    expected.insert(expected.end(), {"5003|1002|0|STOCKADE", "5003|21|16711680|STOCKADE"});
  }
  EXPECT_EQ(History(), expected);
  // Eight calls with two rows each make 16, all stamped with the session clock's time.
  EXPECT_EQ(Lib1().Scalar("SELECT COUNT(*) FROM DOCSADM.TARN_SECURITY WHERE SOURCE_TIMESTAMP = "
                          "'2024-01-05 10:00:00.000'"),
            "16");
}

// The two statements differ in two places: the before copy multiplies ACCESSRIGHTS by -1, and
// engine 2 uses SYSDATE where the first engine uses GETUTCDATE().
TEST_F(DocumentStatesTest, HistoryStatementOnEachEngine) {
  Start();
  W().Set_Tarn_Security(kSid1, SecuritySnapshot::Before);
  S().Library.DatabaseEngine = 2;
  W().Set_Tarn_Security(kSid1, SecuritySnapshot::After);
  EXPECT_THAT(
      Statements(),
      ElementsAre("INSERT INTO DOCSADM.TARN_SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING,  "
                  "SOURCE_TIMESTAMP, SOURCE_APP) SELECT PERSONORGROUP, ACCESSRIGHTS * -1, "
                  "THING, GETUTCDATE(), 'STOCKADE' FROM DOCSADM.SECURITY WHERE THING = 5001",
                  "INSERT INTO DOCSADM.TARN_SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING,  "
                  "SOURCE_TIMESTAMP, SOURCE_APP) SELECT PERSONORGROUP, ACCESSRIGHTS, "
                  "THING, SYSDATE, 'STOCKADE' FROM DOCSADM.SECURITY WHERE THING = 5001"));
}

TEST_F(DocumentStatesTest, NoHistoryWithoutRowsOrTable) {
  Start();
  // Document 3 has no SECURITY rows, so the copy has nothing to store.
  W().Set_Tarn_Security(kSid3, SecuritySnapshot::Before);
  S().Library.TarnSecurityPresent = false;
  // Clears the statements of the first call, so the empty list below shows that a library without
  // the table is sent nothing.
  h.Mark();
  W().Set_Tarn_Security(kSid1, SecuritySnapshot::Before);
  EXPECT_THAT(Statements(), IsEmpty());
  EXPECT_THAT(History(), IsEmpty());
}

}  // namespace
}  // namespace stockade::writers_test
