// The simulated document profile: its trustee list, "$DEFAULT_RIGHTS", and what Save writes or
// refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dmsim/dm/dm_profile_fixture.h"
#include "dmsim/dm/sim_errors.h"
#include "dmsim/dm_objects_world.h"
#include "platform/dm/dm_client.h"
#include "platform/error.h"

namespace {

using dmobjects::DefaultRights;
using dmobjects::DmProfileTest;
using dmobjects::DmWorld;
using dmobjects::kOpenMode;
using dmobjects::kSaveMode;
using dmobjects::OpenProfile;
using platform::PlatformError;
using platform::dm::DmProfile;
using Strings = std::vector<std::string>;

TEST_F(DmProfileTest, OpenLoadsTrusteesAndDefaultRights) {
  auto profile = Open(101);
  EXPECT_EQ(DefaultRights(*profile), "1");
  auto trustees = profile->Trustees();
  ASSERT_NE(trustees, nullptr);
  EXPECT_EQ(trustees->Count(), 2);

  // The lower-case name finds the entry, and Name() still gives the library's spelling.
  auto jsmith = trustees->Item("jsmith");
  ASSERT_NE(jsmith, nullptr) << "persons are found by USER_ID in any case";
  EXPECT_EQ(jsmith->Name(), "JSMITH");
  EXPECT_EQ(jsmith->AccessRights(), 255);
  EXPECT_TRUE(jsmith->CanControlAccess());
  EXPECT_EQ(trustees->Item("CLERKS"), nullptr) << "Item looks up persons, not groups";
  EXPECT_EQ(trustees->Item("ADMIN"), nullptr);

  auto clerk = Open(103)->Trustees()->Item("CLERK");
  ASSERT_NE(clerk, nullptr);
  // The 45 comes from CLERK's own entry on document 103. It lacks some of the low eight bits, so
  // it gives no control of access.
  EXPECT_EQ(clerk->AccessRights(), 45);
  EXPECT_FALSE(clerk->CanControlAccess());

  auto public_doc = Open(102);
  EXPECT_EQ(DefaultRights(*public_doc), "0");
  EXPECT_EQ(public_doc->Trustees()->Count(), 1);
}

// GetProfile alone is enough to read the list; Open is needed for Save, as SaveNeedsAnOpenProfile
// shows.
TEST_F(DmProfileTest, TrusteesAreReadableBeforeOpen) {
  auto app = world.Dm->Factory().CreateApplication(platform::dm::kApplicationProgId);
  auto profile = app->PrimaryLibrary()->GetProfile(101);
  ASSERT_NE(profile->Trustees(), nullptr);
  EXPECT_TRUE(profile->Trustees()->Item("JSMITH")->CanControlAccess());
}

TEST_F(DmProfileTest, ProfileWithoutTrusteesHasNoList) {
  world.AddDocument(104, 5004, 0, {});
  EXPECT_EQ(Open(104)->Trustees(), nullptr);

  // Document 101 starts with two trustees, one person and one group. Each call to Trustees()
  // reflects the edits made so far, so after both removals the answer changes from a list to null,
  // without any save.
  auto profile = Open(101);
  profile->Trustees()->RemovePerson("JSMITH");
  profile->Trustees()->RemoveGroup("CLERKS");
  EXPECT_EQ(profile->Trustees(), nullptr) << "a list emptied by edits is no list either";
}

// Full control means that all of the low eight bits (255) are set, whatever the higher bits hold.
// 511 is 0x1FF and passes; 127 lacks bit 128. 16711680 is 0xFF0000, with an empty low byte, and
// 451 is 0x1C3, whose low byte is 0xC3. -255 ends in the byte 0x01 in two's complement. A plain
// comparison such as rights >= 255 would wrongly accept 16711680 and 451.
TEST_F(DmProfileTest, FullControlNeedsEveryRightsBit) {
  const struct {
    int rights;
    bool full;
  } cases[] = {{255, true}, {511, true},       {127, false}, {63, false},
               {0, false},  {16711680, false}, {451, false}, {-255, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rights);
    // Opened anew for each case: the rights set below are not saved, so every case starts from the
    // stored list.
    auto profile = Open(101);
    profile->Trustees()->SetPerson("JSMITH", c.rights);
    EXPECT_EQ(profile->Trustees()->Item("JSMITH")->CanControlAccess(), c.full);
  }
}

TEST_F(DmProfileTest, EditsStayInTheProfileUntilSave) {
  auto profile = Open(101);
  auto trustees = profile->Trustees();
  // Other tests edit without BeginEdit and EndEdit and their changes show up all the same, so the
  // pair is not a condition for an edit to count.
  trustees->BeginEdit();
  trustees->SetPerson("admin", 255);
  trustees->SetPerson("JSMITH", 63);
  trustees->SetGroup("Lawyers", 127);
  trustees->RemoveGroup("CLERKS");
  // Removing a name that is not on the list has no effect and raises no error; the count below
  // depends on that.
  trustees->RemovePerson("NOT_A_TRUSTEE");
  trustees->EndEdit(-1);
  // The column name is matched in any case, and the new value stays pending like the trustee
  // edits.
  profile->Columns()->Item("$Default_Rights")->SetValue(platform::Variant(0));

  // Two trustees at first, plus ADMIN and LAWYERS, minus CLERKS, makes 3. JSMITH is changed in
  // place and adds no entry.
  EXPECT_EQ(profile->Trustees()->Count(), 3) << "a fresh list shows the pending edits";
  EXPECT_EQ(profile->Trustees()->Item("JSMITH")->AccessRights(), 63);
  EXPECT_EQ(DefaultRights(*profile), "0");

  EXPECT_EQ(world.Security(5001), (Strings{"13:63", "1002:255"})) << "nothing written yet";
  EXPECT_EQ(ProfileRow(5001)[0], "1|0|Doc 101|2023-12-01 09:00:00.000|2023-12-01 09:00:00.000");
  EXPECT_TRUE(Indexing().empty());

  // A second SimDm over the same installation folder shares no profile object with the first, so
  // it can show only what is stored.
  auto reread = OpenProfile(*world.OtherProcess("ADMIN"), 101);
  EXPECT_EQ(reread->Trustees()->Count(), 2) << "another profile object sees the library";
}

TEST_F(DmProfileTest, SaveRewritesSecurityAndDefaultRightsOnly) {
  // A second document with a CLERK entry is there to catch a save that touches SECURITY rows
  // beyond those of its own THING.
  world.AddDocument(105, 5005, 1, {{1003, 45}});
  auto profile = Open(101);
  auto trustees = profile->Trustees();
  trustees->SetPerson("admin", 255);
  trustees->SetPerson("JSMITH", 63);
  trustees->SetGroup("lawyers", 127);
  // DOCS_USERS has group id 0, so this edit ends up as the row "0:1"; an id of zero must count as
  // a real trustee.
  trustees->SetGroup("DOCS_USERS", 1);
  trustees->RemoveGroup("CLERKS");
  profile->Columns()->Item("$DEFAULT_RIGHTS")->SetValue(platform::Variant(0));

  ASSERT_TRUE(profile->Save(kSaveMode)) << profile->ErrorInfo().ErrDescription;
  EXPECT_EQ(profile->ErrorInfo().ErrNumber, 0);
  // The stored rows now match the edited list: CLERKS (13) is gone, JSMITH went from 255 to 63,
  // and the three new trustees were resolved from their names to ids. The ids sort as numbers, so
  // 12 comes before 1001.
  EXPECT_EQ(world.Security(5001), (Strings{"0:1", "12:127", "1001:255", "1002:63"}));
  EXPECT_EQ(ProfileRow(5001)[0], "0|0|Doc 101|2023-12-01 09:00:00.000|2023-12-01 09:00:00.000")
      << "the edit dates stay as they were";
  // The indexing queue receives the document number 101, not the SYSTEM_ID 5001 that keys the
  // SECURITY rows.
  EXPECT_EQ(Indexing(), (Strings{"101"}));
  EXPECT_EQ(world.Security(5005), (Strings{"1003:45"})) << "other documents untouched";
  EXPECT_EQ(world.Security(5003), (Strings{"12:255", "1003:45"}));

  // The trustee was set as "admin" and is looked up here as "Admin". The row stores just the id
  // 1001, so the name has to come from the library's people.
  auto saved = Open(101)->Trustees()->Item("Admin");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->Name(), "ADMIN") << "the library's spelling after the save";
}

TEST_F(DmProfileTest, SavingTheFirstTrusteeSecuresADocument) {
  // The enabling step of a securing run: a public document gets the running user and
  // DEFAULT_RIGHTS 1.
  auto profile = Open(102);
  // Both the column and the trustee must be pending before the one Save, so that the document does
  // not pass through a half-secured state.
  profile->Columns()->Item("$DEFAULT_RIGHTS")->SetValue(platform::Variant(1));
  profile->Trustees()->SetPerson("ADMIN", 255);
  ASSERT_TRUE(profile->Save(kSaveMode)) << profile->ErrorInfo().ErrDescription;
  // Adding a trustee leaves the others alone: the DOCS_USERS row 0:255 is still there beside the
  // new one. A caller that wants the public entry gone has to remove it itself.
  EXPECT_EQ(world.Security(5002), (Strings{"0:255", "1001:255"}));
  EXPECT_EQ(ProfileRow(5002)[0].substr(0, 2), "1|");
}

TEST_F(DmProfileTest, ProfileBeingSecuredHasAnEmptyListToFill) {
  // A document without any trustee: once its edit secures it, the list is there to add to.
  world.AddDocument(104, 5004, 0, {});
  auto unsecured = Open(104);
  ASSERT_EQ(unsecured->Trustees(), nullptr);
  // The pending value is enough to make the list appear. Without this step Trustees() is null for
  // a document that has no trustees, and SetPerson would have nothing to be called on.
  unsecured->Columns()->Item("$DEFAULT_RIGHTS")->SetValue(platform::Variant(1));
  ASSERT_NE(unsecured->Trustees(), nullptr);
  EXPECT_EQ(unsecured->Trustees()->Count(), 0);

  // A secured profile whose save removed its last trustee keeps the list while it is open, so
  // the trustee can be added back; the next reading of the document has no list.
  auto profile = Open(101);
  profile->Trustees()->RemoveGroup("CLERKS");
  ASSERT_TRUE(profile->Save(kSaveMode)) << profile->ErrorInfo().ErrDescription;
  // The first save left JSMITH as the last trustee, so this removal empties the list.
  // DEFAULT_RIGHTS is still 1, which is what keeps Trustees() from turning null below.
  profile->Trustees()->RemovePerson("JSMITH");
  ASSERT_TRUE(profile->Save(kSaveMode)) << profile->ErrorInfo().ErrDescription;
  EXPECT_EQ(world.Security(5001), (Strings{}));
  ASSERT_NE(profile->Trustees(), nullptr);
  // The same profile object is edited and saved a third time, so a successful save must leave it
  // open and ready for more edits.
  profile->Trustees()->SetPerson("JSMITH", 255);
  ASSERT_TRUE(profile->Save(kSaveMode)) << profile->ErrorInfo().ErrDescription;
  EXPECT_EQ(world.Security(5001), (Strings{"1002:255"}));

  EXPECT_EQ(Open(104)->Trustees(), nullptr) << "nothing was saved for this document";
}

TEST_F(DmProfileTest, SaveWithoutAnIndexingTableWritesTheRest) {
  // A library may lack the indexing table altogether. Save then has to skip the queue entry and
  // still write the trustees, unlike the next test, where the table exists but refuses the row.
  world.Native("LIB1", "DROP TABLE DOCSADM.NEEDS_INDEXING");
  auto profile = Open(101);
  profile->Trustees()->RemoveGroup("CLERKS");
  ASSERT_TRUE(profile->Save(kSaveMode)) << profile->ErrorInfo().ErrDescription;
  EXPECT_EQ(world.Security(5001), (Strings{"1002:255"}));
}

TEST_F(DmProfileTest, SaveIsAllOrNothing) {
  // An indexing table whose row cannot be written makes the whole save fail.
  world.Native("LIB1", "DROP TABLE DOCSADM.NEEDS_INDEXING");
  // QUEUE is NOT NULL and has no default, so an insert that fills DOCNUMBER alone breaks the
  // constraint. This gives a failure inside the save that must undo the changes to SECURITY and
  // PROFILE too.
  world.Native("LIB1", "CREATE TABLE DOCSADM.NEEDS_INDEXING (DOCNUMBER INT, QUEUE INT NOT NULL)");
  auto profile = Open(101);
  profile->Trustees()->RemoveGroup("CLERKS");
  profile->Columns()->Item("$DEFAULT_RIGHTS")->SetValue(platform::Variant(0));
  EXPECT_FALSE(profile->Save(kSaveMode));
  EXPECT_EQ(profile->ErrorInfo().ErrNumber, dmsim::kDmErrDatabase);
  // Both stores are checked, since a save that wrote the rows one by one without a transaction
  // could leave either of them changed.
  EXPECT_EQ(world.Security(5001), (Strings{"13:63", "1002:255"}));
  EXPECT_EQ(ProfileRow(5001)[0].substr(0, 2), "1|");
}

// Control can come from several sources: membership of the supervisors group, the user's own
// entry, the primary group, a PEOPLEGROUPS membership, or DOCS_USERS, which covers everyone.
// MJONES, for example, has CLERKS as primary group and reaches the LAWYERS 255 of document 103
// through PEOPLEGROUPS. CLERK fails on 101 because CLERKS has 63 there, which lacks bits 64 and
// 128.
TEST_F(DmProfileTest, SaveNeedsAUserWhoMayControlAccess) {
  struct Case {
    const char* name;
    const char* user;
    int doc_number;
    bool allowed;
  };
  const Case cases[] = {
      {"administrator_group_member", "ADMIN", 101, true},
      {"person_trustee_with_full_control", "jsmith", 101, true},
      {"member_of_a_group_trustee_without_full_control", "CLERK", 101, false},
      {"member_through_peoplegroups_of_a_full_control_group", "MJONES", 103, true},
      {"primary_group_is_a_full_control_trustee", "JSMITH", 103, true},
      {"person_trustee_without_full_control", "CLERK", 103, false},
      {"everyone_has_full_control_of_a_public_document", "CLERK", 102, true},
      {"user_unknown_to_the_library", "STRANGER", 101, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The allowed cases really write, so each case gets its own world instead of the fixture's;
    // otherwise one case would change the trustees that the next is judged by.
    DmWorld fresh;
    auto dm = fresh.OtherProcess(c.user);
    auto profile = OpenProfile(*dm, c.doc_number);
    ASSERT_NE(profile, nullptr);
    // The snapshot covers the SECURITY rows of all documents, so a refused save that strays into
    // another document is noticed as well.
    const Strings before = fresh.Rows(
        "LIB1",
        "SELECT THING || ':' || PERSONORGROUP || ':' || ACCESSRIGHTS FROM DOCSADM.SECURITY "
        "ORDER BY THING, PERSONORGROUP");
    // MJONES is a person the library knows, so a refusal can be put down to the user's access and
    // not to an unknown trustee.
    profile->Trustees()->SetPerson("MJONES", 45);

    EXPECT_EQ(profile->Save(kSaveMode), c.allowed);
    if (c.allowed) continue;
    EXPECT_EQ(profile->ErrorInfo().ErrNumber, dmsim::kDmErrAccessDenied);
    EXPECT_FALSE(profile->ErrorInfo().ErrDescription.empty());
    EXPECT_EQ(fresh.Rows("LIB1",
                         "SELECT THING || ':' || PERSONORGROUP || ':' || ACCESSRIGHTS FROM "
                         "DOCSADM.SECURITY ORDER BY THING, PERSONORGROUP"),
              before);
    EXPECT_TRUE(fresh.Rows("LIB1", "SELECT DOCNUMBER FROM DOCSADM.NEEDS_INDEXING").empty());
  }
}

TEST_F(DmProfileTest, AccessIsJudgedOnTheListAsRead) {
  auto clerk = world.OtherProcess("CLERK");
  auto profile = OpenProfile(*clerk, 103);
  // Stored rights for CLERK on 103 are 45. The pending 255 must not be what Save checks, or any
  // user able to open a profile could give himself control.
  profile->Trustees()->SetPerson("CLERK", 255);
  EXPECT_FALSE(profile->Save(kSaveMode)) << "a user cannot grant himself control";

  auto jsmith = world.OtherProcess("JSMITH");
  profile = OpenProfile(*jsmith, 101);
  // JSMITH's primary group LAWYERS is not a trustee of 101, so his own entry is his one source of
  // control, and this edit gives it up.
  profile->Trustees()->RemovePerson("JSMITH");
  ASSERT_TRUE(profile->Save(kSaveMode)) << "he still had control when the profile was read";
  // The successful save made the list without JSMITH the new basis for the check. CLERKS with 63
  // is left, a group he does not belong to, so the second save is refused and the row stays 13:63.
  profile->Trustees()->SetGroup("CLERKS", 45);
  EXPECT_FALSE(profile->Save(kSaveMode)) << "after his own save he has none";
  EXPECT_EQ(profile->ErrorInfo().ErrNumber, dmsim::kDmErrAccessDenied);
  EXPECT_EQ(world.Security(5001), (Strings{"13:63"}));
}

// Persons and groups are looked up separately, so a group name passed to SetPerson is as unknown
// as a made-up one, and the same holds the other way round. O'BRIEN checks that a quote in a name
// still ends in the unknown-trustee error and not in a database error from broken SQL.
TEST_F(DmProfileTest, SaveFailsForTrusteesTheLibraryDoesNotKnow) {
  struct Case {
    const char* name;
    bool group;
    const char* trustee;
  };
  const Case cases[] = {
      {"unknown_person", false, "NOBODY"},       {"unknown_group", true, "NO_GROUP"},
      {"group_set_as_person", false, "LAWYERS"}, {"person_set_as_group", true, "JSMITH"},
      {"quote_in_name", false, "O'BRIEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto profile = Open(101);
    // A valid edit goes along with the bad one, so a save that writes trustees until it meets an
    // unknown name would leave a 1001 row behind.
    profile->Trustees()->SetPerson("ADMIN", 255);
    if (c.group) {
      profile->Trustees()->SetGroup(c.trustee, 63);
    } else {
      profile->Trustees()->SetPerson(c.trustee, 63);
    }
    EXPECT_FALSE(profile->Save(kSaveMode));
    EXPECT_EQ(profile->ErrorInfo().ErrNumber, dmsim::kDmErrUnknownTrustee);
    EXPECT_NE(profile->ErrorInfo().ErrDescription.find(c.trustee), std::string::npos);
    EXPECT_EQ(world.Security(5001), (Strings{"13:63", "1002:255"}));
    // JSMITH and CLERKS from the library, plus ADMIN and the unknown name, make 4.
    EXPECT_EQ(profile->Trustees()->Count(), 4) << "the pending list is kept";
  }
}

TEST_F(DmProfileTest, SaveNeedsAnOpenProfile) {
  auto app = world.Dm->Factory().CreateApplication(platform::dm::kApplicationProgId);
  auto profile = app->PrimaryLibrary()->GetProfile(101);
  // The list can be edited before Open, but Save still refuses until the profile is open.
  profile->Trustees()->RemoveGroup("CLERKS");
  EXPECT_FALSE(profile->Save(kSaveMode));
  EXPECT_EQ(profile->ErrorInfo().ErrNumber, dmsim::kDmErrNotOpen);

  // Open must merge with the pending removal instead of replacing it: two stored trustees less
  // CLERKS gives 1.
  ASSERT_EQ(profile->Open(kOpenMode), 1);
  EXPECT_EQ(profile->Trustees()->Count(), 1) << "opening keeps edits already made";
  // Close goes the other way and falls back to the stored list, so edits have to be saved before
  // it.
  profile->Close();
  EXPECT_FALSE(profile->Save(kSaveMode));
  EXPECT_EQ(profile->Trustees()->Count(), 2) << "closing drops unsaved edits";
  EXPECT_EQ(world.Security(5001), (Strings{"13:63", "1002:255"}));
}

TEST_F(DmProfileTest, OpenShowsChangesMadeSinceTheFetch) {
  auto app = world.Dm->Factory().CreateApplication(platform::dm::kApplicationProgId);
  auto profile = app->PrimaryLibrary()->GetProfile(101);
  // The row is added between GetProfile and Open, so ADMIN (1001) can appear only if Open reads
  // the trustees again.
  world.Native("LIB1",
               "INSERT INTO DOCSADM.SECURITY (THING, PERSONORGROUP, ACCESSRIGHTS) "
               "VALUES (5001, 1001, 255)");
  ASSERT_EQ(profile->Open(kOpenMode), 1);
  EXPECT_NE(profile->Trustees()->Item("ADMIN"), nullptr);
}

TEST_F(DmProfileTest, ColumnsKnowOnlyDefaultRights) {
  auto profile = Open(101);
  EXPECT_THROW(profile->Columns()->Item("DOCNAME"), PlatformError);
  auto column = profile->Columns()->Item("$DEFAULT_RIGHTS");
  // Values are converted to a number: false becomes 0 and the text "1" becomes 1, while text that
  // is no number raises an error at once instead of at Save.
  EXPECT_THROW(column->SetValue(platform::Variant("yes")), PlatformError);
  column->SetValue(platform::Variant(false));
  EXPECT_EQ(column->Value(), platform::Variant(0));
  column->SetValue(platform::Variant("1"));
  EXPECT_EQ(column->Value(), platform::Variant(1));
}

TEST_F(DmProfileTest, OpenFaults) {
  // An ordinary open failure is reported through the return value and ErrorInfo, without an
  // exception. Callers therefore have to compare the result with 1.
  world.Dm->GetFaults().ProfilesNotOpening = {101};
  auto app = world.Dm->Factory().CreateApplication(platform::dm::kApplicationProgId);
  auto profile = app->PrimaryLibrary()->GetProfile(101);
  EXPECT_NE(profile->Open(kOpenMode), 1);
  EXPECT_EQ(profile->ErrorInfo().ErrNumber, dmsim::kDmErrOpenFailed);
  EXPECT_FALSE(profile->ErrorInfo().ErrDescription.empty());
  // The fault is tied to the listed document numbers, so 102 still opens.
  EXPECT_EQ(app->PrimaryLibrary()->GetProfile(102)->Open(kOpenMode), 1);

  // Document 101 is still in the fault list; this switch turns its failure from a return value
  // into an exception.
  world.Dm->GetFaults().ProfileOpenRaises = true;
  EXPECT_THROW(profile->Open(kOpenMode), PlatformError);

  // kAnyDocument matches every number, so 102, which opened a moment ago, now fails.
  // ProfileOpenRaises has to be reset as well, or the call would throw instead of returning.
  world.Dm->GetFaults().ProfilesNotOpening = {dmsim::kAnyDocument};
  world.Dm->GetFaults().ProfileOpenRaises = false;
  EXPECT_NE(app->PrimaryLibrary()->GetProfile(102)->Open(kOpenMode), 1);
}

TEST_F(DmProfileTest, SaveFault) {
  auto profile = Open(101);
  profile->Trustees()->RemoveGroup("CLERKS");
  // Set after Open, so the fault meets a profile that is already open and has a pending edit.
  world.Dm->GetFaults().ProfilesNotSaving = {101};
  EXPECT_FALSE(profile->Save(kSaveMode));
  EXPECT_EQ(profile->ErrorInfo().ErrNumber, dmsim::kDmErrSaveFailed);
  EXPECT_EQ(world.Security(5001), (Strings{"13:63", "1002:255"}));
  EXPECT_TRUE(Indexing().empty());

  world.Dm->GetFaults().ProfilesNotSaving.clear();
  EXPECT_TRUE(profile->Save(kSaveMode)) << "the edits were kept for a later save";
  EXPECT_EQ(world.Security(5001), (Strings{"1002:255"}));
}

// Another writer holds the library's lock for longer than a save waits: the save is refused as
// the server refuses a write that waited too long, writes nothing and keeps its edits.
TEST_F(DmProfileTest, SaveWaitsOutAnotherWritersLockOrIsRefused) {
  // Must come before Open to shorten the wait to 50 ms for this library, and is removed right
  // after so that it does not reach later opens or other tests in the process.
  setenv("DMSIM_BUSY_TIMEOUT_MS", "50", 1);  // read as the library opens
  auto profile = Open(101);
  unsetenv("DMSIM_BUSY_TIMEOUT_MS");
  profile->Trustees()->RemoveGroup("CLERKS");
  // In SQLite this takes the write lock at once, before any row is changed. The lock stays with
  // the fixture's own connection until the ROLLBACK below, so the profile's save has to compete
  // with it.
  world.Native("LIB1", "BEGIN IMMEDIATE");

  EXPECT_FALSE(profile->Save(kSaveMode));
  EXPECT_EQ(profile->ErrorInfo().ErrNumber, dmsim::kDmErrDatabase);
  EXPECT_THAT(profile->ErrorInfo().ErrDescription,
              testing::HasSubstr("Lock request time out period exceeded."));

  world.Native("LIB1", "ROLLBACK");
  EXPECT_EQ(world.Security(5001), (Strings{"13:63", "1002:255"}));
  // The same edit goes through once the lock is free, without reopening the profile or repeating
  // the removal.
  EXPECT_TRUE(profile->Save(kSaveMode)) << profile->ErrorInfo().ErrDescription;
  EXPECT_EQ(world.Security(5001), (Strings{"1002:255"}));
}

}  // namespace
