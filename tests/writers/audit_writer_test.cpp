// Set_Tarn_Audit: TARN_AUDIT_SEC rows for trustee changes and snapshots.

#include <limits>

#include "writers/writers_fixture.h"

namespace stockade::writers_test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

// Checks what Set_Tarn_Audit writes to TARN_AUDIT_SEC, by reading back both the SQL text and the
// stored rows. A call names an item, given as a document number or as a negated SYSTEM_ID,
// together with an action, a trustee and optional rights. Snapshots and removals take missing
// rights from the document's SECURITY rows, while an addition records the rights it is given. The
// running user's PEOPLE row supplies USER_SYSTEM_ID, so the insert selects from PEOPLE and may
// write nothing yet succeed.
class AuditWriterTest : public WritersTest {
 protected:
  // Start runs before each test body, so rows added through Lib1 and flags set on S().Library in a
  // test take effect on a session that has already begun.
  AuditWriterTest() { Start(); }
};

// An item type other than DocumentTrustee and a library without the table both return false, and
// neither leaves a log line or a row.
TEST_F(AuditWriterTest, SilentWithoutTheTableOrForAnotherItemType) {
  EXPECT_FALSE(W().Set_Tarn_Audit(static_cast<AuditItem>(3),
                                  {AuditAction::Added, {.Id = kJSmith}, 255, kDoc1}));
  S().Library.AuditSecTablePresent = false;
  EXPECT_FALSE(W().Set_Tarn_Audit(AuditItem::DocumentTrustee,
                                  {AuditAction::Added, {.Id = kJSmith}, 255, kDoc1}));
  EXPECT_THAT(h.LinesSinceMark(), IsEmpty());
  EXPECT_THAT(Audit(), IsEmpty());
  EXPECT_EQ(S().Process.CurrentAuditTable, "");
}

// The item is passed as -kSid1, so the writer first turns SYSTEM_ID 5001 into document number 101
// and then uses 101 in the insert. With no rights given, each row copies S.ACCESSRIGHTS: 255 for
// 1001 and 31 for 1002.
TEST_F(AuditWriterTest, SnapshotStatementAndItsPersonRows) {
  Lib1().Security(kSid1, kJSmith, 31);
  ASSERT_TRUE(W().Set_Tarn_Audit(AuditItem::DocumentTrustee,
                                 {AuditAction::PersonsRemoved, {}, std::nullopt, -kSid1}));
  EXPECT_EQ(S().Process.CurrentAuditTable, "TARN_AUDIT_SEC");
  EXPECT_THAT(
      Statements(),
      ElementsAre("SELECT DOCNUMBER FROM DOCSADM.PROFILE WHERE SYSTEM_ID = 5001",
                  "INSERT INTO DOCSADM.TARN_AUDIT_SEC (ITEM_TABLE, ITEM_TYPE, ITEM_ID, "
                  "ITEM_LIBRARY, PERSONORGROUP, ACCESSRIGHTS, USER_SYSTEM_ID, USER_APPLICATION, "
                  "AUDIT_DATE, AUDIT_STATUS, AUDIT_TYPE) SELECT 'PROFILE', NULL, 101, 0, "
                  "S.PERSONORGROUP, S.ACCESSRIGHTS, P.SYSTEM_ID, 'Stockade', GETUTCDATE(), 0, -1 "
                  "FROM DOCSADM.PEOPLE P, DOCSADM.SECURITY S WHERE (S.THING IN (SELECT SYSTEM_ID "
                  "FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101 AND S.PERSONORGROUP IN (SELECT "
                  "SYSTEM_ID FROM DOCSADM.PEOPLE))) AND UPPER(P.USER_ID) = 'ADMIN'"));
  // Groups are not recorded.
  EXPECT_THAT(Audit(), ElementsAre("101|1001|255|1001|-1", "101|1002|31|1001|-1"));
  // None of these columns depends on the trustee, so both snapshot rows hold the same values and
  // it does not matter which one is read.
  EXPECT_EQ(Lib1().Scalar("SELECT ITEM_TABLE || '|' || IFNULL(ITEM_TYPE, 'NULL') || '|' || "
                          "ITEM_LIBRARY || '|' || USER_APPLICATION || '|' || AUDIT_DATE || '|' || "
                          "AUDIT_STATUS FROM DOCSADM.TARN_AUDIT_SEC"),
            "PROFILE|NULL|0|Stockade|2024-01-05 10:00:00.000|0");
}

// Person 1001 holds 255 on the document, but the row records the 7 passed in. The group trustee is
// still left out.
TEST_F(AuditWriterTest, SnapshotWithGivenRightsRecordsThemForEveryPerson) {
  ASSERT_TRUE(
      W().Set_Tarn_Audit(AuditItem::DocumentTrustee, {AuditAction::PersonsRemoved, {}, 7, kDoc1}));
  EXPECT_THAT(Audit(), ElementsAre("101|1001|7|1001|-1"));
}

// Neither 0 nor the group is a person, so the insert selects no rows. That counts as success, so a
// true result does not prove that a row was written.
TEST_F(AuditWriterTest, SnapshotOfGroupsAndDocsUsersOnlyWritesNothing) {
  Lib1().Security(kSid3, 0, 255).Security(kSid3, kLitigation, 63);
  EXPECT_TRUE(W().Set_Tarn_Audit(AuditItem::DocumentTrustee,
                                 {AuditAction::PersonsRemoved, {}, std::nullopt, -kSid3}));
  EXPECT_THAT(Audit(), IsEmpty());
}

// Without given rights, a removal looks up what the trustee holds at that moment: 63 for the group
// found by id, 255 for ADMIN found by name. It therefore has to be audited while the SECURITY row
// still exists; JSMITH has none, and the call succeeds without recording anything.
TEST_F(AuditWriterTest, RemovalRecordsTheCurrentRightsByIdOrName) {
  ASSERT_TRUE(W().Set_Tarn_Audit(AuditItem::DocumentTrustee,
                                 {AuditAction::Removed, {.Id = kLitigation}, std::nullopt, kDoc1}));
  ASSERT_TRUE(W().Set_Tarn_Audit(AuditItem::DocumentTrustee,
                                 {AuditAction::Removed,
                                  {.Name = "ADMIN", .Kind = TrusteeKind::Person},
                                  std::nullopt,
                                  -kSid1}));
  ASSERT_TRUE(W().Set_Tarn_Audit(AuditItem::DocumentTrustee,
                                 {AuditAction::Removed,
                                  {.Name = "JSMITH", .Kind = TrusteeKind::Person},
                                  std::nullopt,
                                  kDoc1}));  // no row: nothing to record
  EXPECT_THAT(Audit(), ElementsAre("101|21|63|1001|-1", "101|1001|255|1001|-1"));
  EXPECT_THAT(h.LinesSinceMark(), Not(Contains(testing::HasSubstr("Warning:"))));
}

// With 1001 renamed, no PEOPLE row matches USER_ID 'ADMIN'. All three actions draw the user's id
// from that row, so their inserts add nothing and still return true.
TEST_F(AuditWriterTest, RunningUserWithoutAPeopleRowWritesNothingButSucceeds) {
  Lib1().Exec("UPDATE DOCSADM.PEOPLE SET USER_ID = 'SOMEONE' WHERE SYSTEM_ID = 1001");
  EXPECT_TRUE(W().Set_Tarn_Audit(AuditItem::DocumentTrustee,
                                 {AuditAction::PersonsRemoved, {}, std::nullopt, kDoc1}));
  EXPECT_TRUE(W().Set_Tarn_Audit(AuditItem::DocumentTrustee,
                                 {AuditAction::Removed, {.Id = kLitigation}, std::nullopt, kDoc1}));
  EXPECT_TRUE(W().Set_Tarn_Audit(AuditItem::DocumentTrustee,
                                 {AuditAction::Added, {.Id = kLitigation}, 63, kDoc1}));
  EXPECT_THAT(Audit(), IsEmpty());
}

// A trustee or document that cannot be found ends the call with a warning and no row.
TEST_F(AuditWriterTest, UnknownTrusteeOrDocumentFailsWithAWarning) {
  struct Case {
    std::int32_t ID01, ID03;
    std::string ID04;
  };
  // The first two cases fail on the trustee: no person is called NOBODY, and JSMITH is a person
  // but is looked up as a group. The last two fail on the document: no SYSTEM_ID is 9999, and the
  // smallest int32 has no positive counterpart in 32 bits, so it must fail like any other unknown
  // document.
  for (const Case& c :
       {Case{-1, kDoc1, "NOBODY"}, Case{-2, kDoc1, "JSMITH"}, Case{kJSmith, -9999, ""},
        Case{kJSmith, std::numeric_limits<std::int32_t>::min(), ""}}) {
    SCOPED_TRACE(c.ID04 + std::to_string(c.ID03));
    // A new mark for each case keeps the warning of an earlier case from satisfying the check
    // below.
    h.Mark();
    EXPECT_FALSE(W().Set_Tarn_Audit(
        AuditItem::DocumentTrustee,
        {AuditAction::Added,
         {c.ID01, c.ID04, c.ID01 == -1 ? TrusteeKind::Person : TrusteeKind::Group},
         255,
         c.ID03}));
    const auto lines = WriterLines();
    // This must be an ASSERT: with fewer than two lines, lines.end() - 2 would point before the
    // start of the vector.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
                ElementsAre(Warn("Unable to add audit item"), kSep));
  }
  EXPECT_THAT(Audit(), IsEmpty());
  // Names that were not found leave no entry in TrusteeIds.
  EXPECT_EQ(W().TrusteeIds().Count(), 0u);
}

// Engine 5 replaces GETUTCDATE() with SYSDATE in all three kinds of insert. Only the statement
// text is compared here, not the return values.
TEST_F(AuditWriterTest, OracleStatementsUseTheServersLocalClock) {
  S().Library.DatabaseEngine = 5;
  W().Set_Tarn_Audit(AuditItem::DocumentTrustee,
                     {AuditAction::PersonsRemoved, {}, std::nullopt, kDoc1});
  W().Set_Tarn_Audit(AuditItem::DocumentTrustee,
                     {AuditAction::Removed, {.Id = kLitigation}, std::nullopt, kDoc1});
  W().Set_Tarn_Audit(AuditItem::DocumentTrustee, {AuditAction::Added, {.Id = kJSmith}, 255, kDoc1});
  std::vector<std::string> inserts;
  // Lookups may run between the inserts, so only the INSERT statements are kept, in call order:
  // snapshot, removal, addition.
  for (const std::string& statement : Statements()) {
    if (statement.starts_with("INSERT")) inserts.push_back(statement);
  }
  ASSERT_EQ(inserts.size(), 3u);
  // An addition writes trustee 1002 and rights 255 as literals and ends in audit type 1; only
  // SYSTEM_ID is read from PEOPLE.
  EXPECT_THAT(inserts[2], testing::EndsWith(
                              "SELECT 'PROFILE', NULL, 101, 0, 1002, 255, SYSTEM_ID, 'Stockade', "
                              "SYSDATE, 0, 1 FROM DOCSADM.PEOPLE WHERE UPPER(USER_ID) = 'ADMIN'"));
  for (const std::string& insert : inserts) {
    // The compared text stops before the last number because the audit type differs: -1 for the
    // snapshot and the removal, 1 for the addition.
    EXPECT_THAT(insert, testing::HasSubstr("'Stockade', SYSDATE, 0, "));
  }
}

}  // namespace
}  // namespace stockade::writers_test
