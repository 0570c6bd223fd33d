// PostPOG: one trustee change on one document, by SQL or through the open profile.

#include "writers/writers_fixture.h"

namespace stockade::writers_test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

// Posts single trustee changes through PostPOG in both write modes and reads back the SECURITY
// rows, the audit rows, the SQL and the log. In SQL mode a post resolves the trustee's id, through
// a cache, changes SECURITY by statement and then adds an audit row. In profile mode the
// document's profile must already be open; the change is saved through it, audited and, for a wall
// item, mirrored to LOOKUP_SECURITY. Tests that loop over settings or removals build a new
// WritersWorld per case, because rows, triggers and cached ids would otherwise carry over.
constexpr bool kSql = true;
constexpr bool kProfile = false;

// The trustee posted: the document, the name and its kind (1 a person, any other a group).
struct Grant {
  // The DOCNUMBER, such as 101, not the SYSTEM_ID, such as 5001, that SECURITY stores in THING.
  std::int32_t Doc;
  std::string Name;
  std::int32_t Kind;
};
// The wall row a post comes from; none by default.
struct Wall {
  std::string Table;
  std::int32_t Item = -1;
};

class TrusteeWriterTest : public WritersTest {
 protected:
  // Only a post_flag of -1 removes; 0 and 1 both add. The result is PostPOG's own, so tests can
  // tell a refusal or failure from a change that was handled.
  bool Post(const Grant& grant, std::int32_t post_flag, std::int32_t rights, bool use_sql,
            const Wall& wall = {}) {
    const std::string pog = grant.Name;
    return W().PostPOG({grant.Doc, pog, TrusteeKindOf(grant.Kind)},
                       post_flag == -1 ? TrusteeChange::Remove : TrusteeChange::Post, rights,
                       use_sql ? WriteBy::Sql : WriteBy::Profile, WallItem{wall.Table, wall.Item});
  }
  // Opens the document's profile as the securing engine does before a profile-mode write.
  void OpenProfile(std::int32_t doc) {
    // Needs Start() first, since the profile comes from the session's library object. A failed
    // ASSERT here returns from this helper only: the calling test is marked as failed but runs on.
    S().Dm.CurrentProfile = S().Dm.LibObject->GetProfile(doc);
    ASSERT_TRUE(S().Dm.CurrentProfile);
    ASSERT_EQ(S().Dm.CurrentProfile->Open(19), 1);
  }
};

TEST_F(TrusteeWriterTest, RefusesAnEmptyNameOrDocumentZeroWithoutAWord) {
  Start();
  // No profile is open in the second pass, yet no error about that is logged, so the name and
  // document are checked before the write mode matters.
  for (const bool use_sql : {kSql, kProfile}) {
    EXPECT_FALSE(Post({kDoc1, "", 1}, 1, 255, use_sql));
    EXPECT_FALSE(Post({0, "JSMITH", 1}, 1, 255, use_sql));
  }
  EXPECT_THAT(h.LinesSinceMark(), IsEmpty());
  EXPECT_THAT(Security(kSid1), ElementsAre("21|63", "1001|255"));
}

TEST_F(TrusteeWriterTest, SqlAdditionReplacesTheTrusteesRowsAndIsAudited) {
  Start();
  ASSERT_TRUE(Post({kDoc1, "JSMITH", 1}, 1, 127, kSql));
  // The insert comes before the delete, so the trustee is not left without a row between the two.
  // It adds nothing if the exact row is there, and the delete then clears rows with other rights.
  // NULL needs its own test because a comparison with NULL is not true in SQL. The document number
  // is resolved inside the statements, and the audit row takes the running user's id, 1001, from
  // PEOPLE.
  EXPECT_THAT(
      Statements(),
      ElementsAre("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'JSMITH'",
                  "INSERT INTO DOCSADM.SECURITY (THING, PERSONORGROUP, ACCESSRIGHTS) SELECT "
                  "SYSTEM_ID, 1002, 127 FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101 AND NOT "
                  "EXISTS (SELECT PERSONORGROUP FROM DOCSADM.SECURITY WHERE THING = (SELECT "
                  "SYSTEM_ID FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101) AND PERSONORGROUP = "
                  "1002 AND ACCESSRIGHTS = 127)",
                  "DELETE FROM DOCSADM.SECURITY WHERE THING = (SELECT SYSTEM_ID FROM "
                  "DOCSADM.PROFILE WHERE DOCNUMBER = 101) AND PERSONORGROUP = 1002 AND "
                  "(ACCESSRIGHTS <> 127 OR ACCESSRIGHTS IS NULL)",
                  "INSERT INTO DOCSADM.TARN_AUDIT_SEC (ITEM_TABLE, ITEM_TYPE, ITEM_ID, "
                  "ITEM_LIBRARY, PERSONORGROUP, ACCESSRIGHTS, USER_SYSTEM_ID, "
                  "USER_APPLICATION, AUDIT_DATE, AUDIT_STATUS, AUDIT_TYPE) SELECT "
                  "'PROFILE', NULL, 101, 0, 1002, 127, SYSTEM_ID, 'Stockade', "
                  "GETUTCDATE(), 0, 1 FROM DOCSADM.PEOPLE WHERE UPPER(USER_ID) = 'ADMIN'"));
  EXPECT_THAT(WriterLines(),
              ElementsAre("Preparing to secure item #101 for user JSMITH", kSep,
                          "Adding Security for item #101 to User JSMITH with Rights 127", kSep,
                          "Adding audit information to TARN_AUDIT_SEC", kSep));

  // Again with other rights: the cached id is used and one row is left.
  h.Mark();
  // The insert adds 1002|63 beside 1002|127, then the delete removes the 127 row. The audit keeps
  // both changes.
  ASSERT_TRUE(Post({kDoc1, "JSMITH", 1}, 1, 63, kSql));
  EXPECT_THAT(Statements(), Not(Contains(testing::HasSubstr("USER_ID = 'JSMITH'"))));
  EXPECT_THAT(Security(kSid1), ElementsAre("21|63", "1001|255", "1002|63"));
  EXPECT_THAT(Audit(), ElementsAre("101|1002|127|1001|1", "101|1002|63|1001|1"));
}

// A removal, whatever rights come with it (a removal of rights 0 denies nothing); the audit
// holds the rights that were removed.
TEST_F(TrusteeWriterTest, SqlRemovalDeletesTheRowAndAuditsItsRights) {
  for (const std::int32_t rights : {255, 0, -1}) {
    SCOPED_TRACE(rights);
    // The removal uses up the seeded LITIGATION row, so each value needs a fresh library. The
    // audited 63 comes from that row and not from the rights passed in.
    WritersWorld world;
    world.Start();
    ASSERT_TRUE(world.W().PostPOG({kDoc1, "LITIGATION", TrusteeKind::Group}, TrusteeChange::Remove,
                                  rights, WriteBy::Sql));
    EXPECT_THAT(world.Security(kSid1), ElementsAre("1001|255"));
    EXPECT_THAT(world.Audit(), ElementsAre("101|21|63|1001|-1"));
    EXPECT_THAT(world.Statements(),
                Contains("DELETE FROM DOCSADM.SECURITY WHERE PERSONORGROUP = 21 AND THING = "
                         "(SELECT SYSTEM_ID FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101)"));
    EXPECT_THAT(world.WriterLines(),
                Contains("Removing any existing Security for Document #101 Group LITIGATION"));
  }
}

TEST_F(TrusteeWriterTest, PostFlagZeroAdds) {
  Start();
  ASSERT_TRUE(Post({kDoc3, "LITIGATION", 0}, 0, 63, kSql));
  EXPECT_THAT(Security(kSid3), ElementsAre("21|63"));
}

TEST_F(TrusteeWriterTest, RemovingATrusteeTheDocumentLacksWritesNoAuditRow) {
  Start();
  // Having nothing to remove counts as success: the post returns true, and the audit stays empty
  // because no rights were taken away.
  ASSERT_TRUE(Post({kDoc1, "JSMITH", 1}, -1, 0, kSql));
  EXPECT_THAT(Audit(), IsEmpty());
  EXPECT_THAT(h.LinesSinceMark(), Not(Contains(testing::HasSubstr("Warning:"))));
  EXPECT_THAT(WriterLines(), Contains("Removing any existing Security for item #101 User JSMITH"));
}

// Rights 0 and the deny value are denies only where the library uses enhanced ACLs.
TEST_F(TrusteeWriterTest, DenyOnlyUnderEnhancedAcl) {
  struct Case {
    std::string Acl;
    std::int32_t Rights;
    std::string Row;
    std::string Line;
  };
  const std::string deny_line = "Enhanced ACL enabled - Denying access to User JSMITH";
  // With "Y", rights 0 are stored as 16711680 and logged as a denial. With "N", 0 is stored as it
  // is. With an empty setting the deny value is also stored unchanged, but the log treats it as
  // ordinary rights, so the log line tells the paths apart where the row cannot.
  for (const Case& c :
       {Case{"Y", 0, "1002|16711680", deny_line},
        Case{"Y", kRightsDeny, "1002|16711680", deny_line},
        Case{"N", 0, "1002|0", "Adding Security for item #103 to User JSMITH with Rights 0"},
        Case{"", kRightsDeny, "1002|16711680",
             "Adding Security for item #103 to User JSMITH with Rights 16711680"}}) {
    SCOPED_TRACE(c.Acl + "/" + std::to_string(c.Rights));
    WritersWorld world;
    world.Start().Library.EnhancedACL = c.Acl;
    // An allow first: the deny must replace it, and a repeated deny must not pile up.
    ASSERT_TRUE(world.W().PostPOG({kDoc3, "JSMITH", TrusteeKind::Person}, TrusteeChange::Post, 255,
                                  WriteBy::Sql));
    // Leaves out the log lines of the allow, so the expected line must come from one of the two
    // denies.
    world.h.Mark();
    ASSERT_TRUE(world.W().PostPOG({kDoc3, "JSMITH", TrusteeKind::Person}, TrusteeChange::Post,
                                  c.Rights, WriteBy::Sql));
    ASSERT_TRUE(world.W().PostPOG({kDoc3, "JSMITH", TrusteeKind::Person}, TrusteeChange::Post,
                                  c.Rights, WriteBy::Sql));
    EXPECT_THAT(world.Security(kSid3), ElementsAre(c.Row));
    EXPECT_THAT(world.WriterLines(), Contains(c.Line));
    // The audit records the value stored, so a deny posted as 0 is audited as 16711680 under
    // enhanced ACLs.
    EXPECT_EQ(world.Audit().back(), "103|" + c.Row + "|1001|1");
  }
}

TEST_F(TrusteeWriterTest, PersonAndGroupOfOneNameHaveTheirOwnIds) {
  Start();
  ASSERT_TRUE(Post({kDoc3, "SMITH", 1}, 1, 255, kSql));
  ASSERT_TRUE(Post({kDoc3, "SMITH", 2}, 1, 63, kSql));
  // This replaces the group's 63 with 31 and leaves person 1003 alone. The rows are sorted by id,
  // while the audit keeps the order of the posts.
  ASSERT_TRUE(Post({kDoc3, "SMITH", 0}, 1, 31, kSql));  // any kind other than 1 is a group
  EXPECT_THAT(Security(kSid3), ElementsAre("22|31", "1003|255"));
  EXPECT_THAT(Audit(), ElementsAre("103|1003|255|1001|1", "103|22|63|1001|1", "103|22|31|1001|1"));
}

TEST_F(TrusteeWriterTest, CacheKeepsIdsByLibraryAndExactName) {
  // LIB2 reuses the name JSMITH and document number 101 under other ids, so an id or document
  // taken from the wrong library would show.
  h.fx.AddLibrary("LIB2")
      .Group(30, "ADMINS", 255)
      .Person(2001, "ADMIN", 30)
      .Person(2002, "JSMITH", 30)
      .Profile({.SystemId = 6001, .DocNumber = kDoc1});
  Start();
  ASSERT_TRUE(Post({kDoc3, "JSMITH", 1}, 1, 255, kSql));
  // A trustee deleted after it was cached keeps its id for the life of the process.
  Lib1().Exec("DELETE FROM DOCSADM.PEOPLE WHERE SYSTEM_ID = 1002");
  // A new lookup would now find nobody, so a row for 1002 can only come from the cached id.
  ASSERT_TRUE(Post({kDoc2, "JSMITH", 1}, 1, 255, kSql));
  EXPECT_THAT(Security(kSid2), Contains("1002|255"));

  // Another library looks the name up again and gets its own id.
  ASSERT_TRUE(S().ConnectLibrary("LIB2"));
  ASSERT_TRUE(Post({kDoc1, "JSMITH", 1}, 1, 127, kSql));
  EXPECT_THAT(Security(6001, "LIB2"), ElementsAre("2002|127"));
}

TEST_F(TrusteeWriterTest, NamesDifferingInCaseAreCachedApartButMatchTheSameRow) {
  Start();
  // The lookup for "jsmith" finds the JSMITH row, as the database ignores case here, but the cache
  // files the id under the spelling given. The second spelling therefore sends its own query,
  // resolves to 1002 again and replaces 255 with 127.
  ASSERT_TRUE(Post({kDoc3, "jsmith", 1}, 1, 255, kSql));
  h.Mark();
  ASSERT_TRUE(Post({kDoc3, "JSMITH", 1}, 1, 127, kSql));
  EXPECT_THAT(Statements(),
              Contains("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'JSMITH'"));
  EXPECT_THAT(Security(kSid3), ElementsAre("1002|127"));
}

TEST_F(TrusteeWriterTest, UnknownTrusteeIsWarnedAboutNotWrittenAndNotCached) {
  Start();
  // An unknown name is skipped with a warning and still returns true, unlike a lookup that fails.
  // The second post must warn again, which shows that the miss was not remembered.
  EXPECT_TRUE(Post({kDoc1, "NOBODY", 1}, 1, 255, kSql));
  EXPECT_TRUE(Post({kDoc1, "NOBODY", 1}, 1, 255, kSql));
  const auto lines = h.LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       Warn("User NOBODY does not exist in library LIB1 - no security written for "
                            "item #101")),
            2);
  EXPECT_THAT(Statements(), Not(Contains(testing::HasSubstr("DOCSADM.SECURITY"))));
  EXPECT_THAT(Security(kSid1), ElementsAre("21|63", "1001|255"));
  EXPECT_EQ(W().TrusteeIds().Count(), 0u);
}

TEST_F(TrusteeWriterTest, QuoteInANameIsDoubledAndTheTrusteeFound) {
  Start();
  ASSERT_TRUE(Post({kDoc3, "O'BRIEN", 1}, 1, 63, kSql));
  EXPECT_THAT(Statements(),
              Contains("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'O''BRIEN'"));
  EXPECT_THAT(Security(kSid3), ElementsAre("1004|63"));
  EXPECT_THAT(Audit(), ElementsAre("103|1004|63|1001|1"));
}

// A change the server rejects is a failure, for an addition and for a deny alike.
TEST_F(TrusteeWriterTest, RejectedInsertReturnsFalseAndIsNotAudited) {
  for (const std::string acl : {"N", "Y"}) {
    SCOPED_TRACE(acl);
    WritersWorld world;
    // The trigger rejects rows for JSMITH (1002) alone. Posting rights 0 sends a plain 0 under "N"
    // and the deny value under "Y", so both kinds of insert meet the rejection.
    world.RejectInserts("SECURITY", "NEW.PERSONORGROUP = 1002");
    world.Start().Library.EnhancedACL = acl;
    EXPECT_FALSE(world.W().PostPOG({kDoc1, "JSMITH", TrusteeKind::Person}, TrusteeChange::Post, 0,
                                   WriteBy::Sql));
    EXPECT_THAT(world.Security(kSid1), ElementsAre("21|63", "1001|255"));
    EXPECT_THAT(world.Audit(), IsEmpty());
    EXPECT_THAT(world.h.LogLines(),
                Contains(Err("The server rejected the security change for item #101 User JSMITH")));
    // Another trustee is still written.
    EXPECT_TRUE(world.W().PostPOG({kDoc1, "SMITH", TrusteeKind::Person}, TrusteeChange::Post, 0,
                                  WriteBy::Sql));
  }
}

TEST_F(TrusteeWriterTest, FailedIdLookupReturnsFalseWithoutWriting) {
  Start();
  h.factory->ColumnValueRaises = true;
  // A lookup that raises is an error and returns false, because nothing is known about the name.
  // No id may be cached, so a later post can look it up again.
  EXPECT_FALSE(Post({kDoc1, "JSMITH", 1}, 1, 255, kSql));
  h.factory->ColumnValueRaises = false;
  EXPECT_THAT(Security(kSid1), ElementsAre("21|63", "1001|255"));
  EXPECT_EQ(W().TrusteeIds().Count(), 0u);
  EXPECT_THAT(h.LogLines(), Contains(Err("Unable to look up User JSMITH in library LIB1 - no "
                                         "security written for item #101")));
}

TEST_F(TrusteeWriterTest, ProfileModeNeedsAnOpenProfile) {
  Start();
  // The open profile is checked before the trustee's id is looked up, hence no statement at all.
  EXPECT_FALSE(Post({kDoc1, "JSMITH", 1}, 1, 255, kProfile));
  EXPECT_THAT(WriterLines(), ElementsAre(Err("Profile object not open for item #101"), kSep));
  EXPECT_THAT(Statements(), IsEmpty());
}

TEST_F(TrusteeWriterTest, ProfileModeSavesEachChangeAuditsAndMirrors) {
  Lib1().Matter(4001, "00123-01", 0);
  Start();
  OpenProfile(kDoc1);
  // The mirror needs matter 4001 to exist, which is why it is seeded before Start(). Rights 127
  // become an ACCESS_VAL of 1.
  ASSERT_TRUE(Post({kDoc1, "JSMITH", 1}, 1, 127, kProfile, {"MATTER", 4001}));
  EXPECT_THAT(Security(kSid1), ElementsAre("21|63", "1001|255", "1002|127"));
  EXPECT_THAT(h.Query("LIB1",
                      "SELECT PEOPLE_LINK, LOOKUP_ID, ACCESS_VAL FROM "
                      "DOCSADM.LOOKUP_SECURITY"),
              ElementsAre("1002|4001|1"));

  // A removal is a removal for the mirror too; its audit holds the old rights.
  ASSERT_TRUE(Post({kDoc1, "JSMITH", 1}, -1, -1, kProfile, {"MATTER", 4001}));
  // The mirror would store an addition with rights -1 as an allow, so its empty table shows that
  // the kind of change was passed on, not just the rights.
  EXPECT_THAT(Security(kSid1), ElementsAre("21|63", "1001|255"));
  EXPECT_THAT(h.Query("LIB1", "SELECT COUNT(*) FROM DOCSADM.LOOKUP_SECURITY"), ElementsAre("0"));
  EXPECT_THAT(Audit(), ElementsAre("101|1002|127|1001|1", "101|1002|127|1001|-1"));
}

TEST_F(TrusteeWriterTest, ProfileModeDeniesUnderEnhancedAcl) {
  Start().Library.EnhancedACL = "Y";
  OpenProfile(kDoc1);
  ASSERT_TRUE(Post({kDoc1, "LITIGATION", 2}, 1, 0, kProfile));
  EXPECT_THAT(Security(kSid1), ElementsAre("21|16711680", "1001|255"));
}

TEST_F(TrusteeWriterTest, ProfileSaveFailureReturnsFalseWithTheDmError) {
  Lib1().Matter(4001, "00123-01", 0);
  Start();
  // Makes only the save fail: the profile still opens, so the post gets past the open check.
  h.sim->GetFaults().ProfilesNotSaving = {kDoc1};
  OpenProfile(kDoc1);
  EXPECT_FALSE(Post({kDoc1, "JSMITH", 1}, 1, 127, kProfile, {"MATTER", 4001}));
  const auto lines = h.LogLines();
  const auto error = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("Error: (");
  });
  // An ASSERT, because the iterator is dereferenced next. The error's number is left unchecked;
  // only the text after it is compared.
  ASSERT_NE(error, lines.end());
  EXPECT_TRUE(
      error->ends_with(" [The profile of document #101 could not be saved] - Saving "
                       "changes to profile for Document #101"))
      << *error;
  // Neither the mirror nor the audit may record a change that was not saved, so both depend on the
  // save succeeding.
  EXPECT_THAT(Security(kSid1), ElementsAre("21|63", "1001|255"));
  EXPECT_THAT(h.Query("LIB1", "SELECT COUNT(*) FROM DOCSADM.LOOKUP_SECURITY"), ElementsAre("0"));
  EXPECT_THAT(Audit(), IsEmpty());
}

TEST_F(TrusteeWriterTest, SqlModeNeverTouchesLookupSecurity) {
  Lib1().Matter(4001, "00123-01", 0);
  Start();
  // The wall item is valid and would be mirrored in profile mode, so the write mode alone keeps
  // LOOKUP_SECURITY out of the statements.
  ASSERT_TRUE(Post({kDoc1, "JSMITH", 1}, 1, 127, kSql, {"MATTER", 4001}));
  EXPECT_THAT(Statements(), Not(Contains(testing::HasSubstr("LOOKUP_SECURITY"))));
}

}  // namespace
}  // namespace stockade::writers_test
