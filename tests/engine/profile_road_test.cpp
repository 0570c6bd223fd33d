// Documents whose trustees are written through the DM profile object: the same security as the
// SQL road, the running user's own rights taken back, and every failure of the profile leaving
// the document closed and the profile released.

#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct ParityCase {
  const char* name;
  std::int32_t default_rights;
  std::vector<std::pair<std::int32_t, std::int32_t>> security;  // the document's rows before
  std::vector<std::pair<std::int32_t, std::int32_t>> wall;      // the matter's wall
  bool append = false;
};

TEST(ProfileRoadTest, SecuresLikeTheSqlRoad) {
  for (const ParityCase& c : {
           ParityCase{"secured, wall replaces", 1, {{kAdmin, 255}, {kErin, 63}}, {{kCarol, 63}}},
           ParityCase{"public with its row", 0, {{0, 255}}, {{kCarol, 63}, {kLitigation, 45}}},
           ParityCase{"public without rows", 0, {}, {{kCarol, 255}}},
           ParityCase{"exclusionary wall", 1, {{kErin, 255}}, {{kDave, kDeny}}},
           ParityCase{"running user on the wall", 1, {{kErin, 255}}, {{kAdmin, 255}, {kCarol, 63}}},
           ParityCase{"append to secured", 1, {{kErin, 255}, {kAdmin, 255}}, {{kCarol, 63}}, true},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> rows[2];
    std::string rights[2];
    for (const bool profile_road : {false, true}) {
      RoadWorld w(profile_road);
      w.AddDoc(c.default_rights);
      for (const auto& [trustee, access] : c.security) w.lib->Security(kSid, trustee, access);
      for (const auto& [trustee, access] : c.wall) {
        w.lib->WallRow({.PersonOrGroup = trustee, .Thing = kMatter, .AccessRights = access});
      }
      w.Start().Options.AppendRights = c.append;

      EXPECT_TRUE(w.Secure());
      EXPECT_EQ(w.Logged("Commencing edit of trustees for Item #101"), profile_road);
      EXPECT_EQ(w.S().Dm.CurrentProfile, nullptr);
      rows[profile_road] = w.SecurityOf();
      rights[profile_road] = w.DefaultRights();
    }
    EXPECT_EQ(rows[1], rows[0]);
    EXPECT_EQ(rights[1], rights[0]);
  }
}

TEST(ProfileRoadTest, RunningUserKeepsOnlyTheRightsTheWallsGive) {
  RoadWorld w(true);
  w.AddDoc(1).lib->Security(kSid, kErin, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
  w.Start();

  EXPECT_TRUE(w.Secure());
  EXPECT_TRUE(w.Logged("Removing ADMIN from trustee list for this document"));
  EXPECT_THAT(w.SecurityOf(), Not(Contains("ADMIN=255")));
  EXPECT_THAT(w.SecurityOf(), Contains("CAROL=63"));
  EXPECT_EQ(w.DefaultRights(), "1");
}

TEST(ProfileRoadTest, ProfileHeldFromAnEarlierDocumentIsClosedFirst) {
  RoadWorld w(true);
  w.AddDoc(1).lib->Security(kSid, kErin, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
  w.lib->Profile({.SystemId = 5002, .DocNumber = 102, .Author = kAlice, .Typist = kBob});
  Session& s = w.Start();
  s.Dm.CurrentProfile = s.Dm.LibObject->GetProfile(102);
  ASSERT_EQ(s.Dm.CurrentProfile->Open(19), 1);
  const std::shared_ptr<platform::dm::DmProfile> earlier = s.Dm.CurrentProfile;

  EXPECT_TRUE(w.Secure());
  EXPECT_FALSE(dynamic_cast<dmsim::SimProfile&>(*earlier).IsOpen());
  EXPECT_EQ(s.Dm.CurrentProfile, nullptr);
}

TEST(ProfileRoadTest, RunningUserOnTheWallIsWrittenLast) {
  // The running user's own entry is saved after every other trustee: until then their full
  // rights let the DM save the others, whether or not their primary group has full universal
  // access, and the lesser rights the wall gives them arrive with the last save.
  struct Case {
    const char* name;
    std::int32_t wall_rights;
    std::int32_t primary_group_access;
    bool secured;
    std::vector<std::string> security;
  };
  for (const Case& c : {
           Case{"lesser rights", 63, 255, true, {"ADMIN=63", "ALICE=255", "BOB=255", "CAROL=63"}},
           Case{"full rights", 255, 255, true, {"ADMIN=255", "ALICE=255", "BOB=255", "CAROL=63"}},
           Case{"no universal access",
                63,
                0,
                true,
                {"ADMIN=63", "ALICE=255", "BOB=255", "CAROL=63"}},
       }) {
    SCOPED_TRACE(c.name);
    RoadWorld w(true);
    w.lib->Exec("DELETE FROM DOCSADM.PEOPLEGROUPS WHERE PEOPLE_SYSTEM_ID = 1001")
        .Exec("UPDATE DOCSADM.GROUPS SET UNIV_ACCESS = " + std::to_string(c.primary_group_access) +
              " WHERE SYSTEM_ID = 20");
    w.AddDoc(1)
        .lib->Security(kSid, kErin, 255)
        .Wall(kMatter, "MATTER", {{kAdmin, c.wall_rights}, {kCarol, 63}});
    w.Start();

    EXPECT_EQ(w.Secure(), c.secured);
    EXPECT_EQ(w.SecurityOf(), c.security);
    EXPECT_EQ(w.DefaultRights(), "1");
    EXPECT_EQ(w.LoggedError("Saving changes to profile for Document #101"), !c.secured);
    EXPECT_EQ(w.S().Dm.CurrentProfile, nullptr);
  }
}

TEST(ProfileRoadTest, ProfileOpensInTheModeOfTheDisplayErrorsBox) {
  for (const auto& [display_errors, mode] : {std::pair{true, 18}, std::pair{false, 19}}) {
    SCOPED_TRACE(mode);
    RoadWorld w(true);
    w.AddDoc(1).lib->Security(kSid, kErin, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
    w.Start();
    // As the queue driver sets it for each claimed row.
    w.document = {.Mode = display_errors ? stockade::ProfileMode::ShowErrors
                                         : stockade::ProfileMode::Quiet};

    EXPECT_TRUE(w.Secure());
    // Opened to edit the trustees, and again once the running user may control access.
    EXPECT_EQ(w.h.sim->Events().ProfileOpenModes, (std::vector<std::int32_t>{mode, mode}));
  }
}

TEST(ProfileRoadTest, SecuredProfileWithTrusteesIsNotEnabledAgain) {
  // Appending to a secured document: its profile is already secured in the DM's view, so the
  // running user is not added and the profile is not saved before the trustees are written.
  RoadWorld w(true);
  w.AddDoc(1).lib->Security(kSid, kErin, 255).Security(kSid, kAdmin, 255);
  w.lib->Wall(kMatter, "MATTER", {{kCarol, 63}});
  w.Start().Options.AppendRights = true;

  EXPECT_TRUE(w.Secure());
  EXPECT_FALSE(w.Logged("Enabling Security for Item #"));
  EXPECT_TRUE(w.Logged("Verifying rights for ADMIN to control access to Item #101"));
  // The running user's own row goes like any the walls do not give, though it was there before.
  EXPECT_THAT(w.SecurityOf(), ElementsAre("CAROL=63", "ERIN=255"));
}

TEST(ProfileRoadTest, FailedProfileLeavesTheDocumentClosedAndReleased) {
  struct Case {
    const char* name;
    void (*fault)(RoadWorld&);
    const char* error;  // text of the "Error:" line
  };
  for (const Case& c : {
           Case{"profile does not open",
                [](RoadWorld& w) { w.Faults().ProfilesNotOpening.insert(kDoc); },
                "Unable to open profile for Item #101 to edit trustees"},
           Case{"profile cannot be fetched",
                [](RoadWorld& w) { w.Faults().GetProfileRaises.insert(kDoc); },
                "Unable to run the Lib.GetProfile or Lib.GetProject API object call on Item #101"},
           Case{"save refused", [](RoadWorld& w) { w.Faults().ProfilesNotSaving.insert(kDoc); },
                "Saving changes to profile for Document #101"},
       }) {
    SCOPED_TRACE(c.name);
    RoadWorld w(true);
    w.AddDoc(1).lib->Security(kSid, kErin, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
    w.Start();
    c.fault(w);

    EXPECT_FALSE(w.Secure());
    EXPECT_TRUE(w.LoggedError(c.error));
    EXPECT_EQ(w.DefaultRights(), "1");
    EXPECT_THAT(w.SecurityOf(), Not(Contains("DOCS_USERS=255")));
    EXPECT_THAT(w.SecurityOf(), Not(Contains("CAROL=63")));
    EXPECT_EQ(w.S().Dm.CurrentProfile, nullptr);
    EXPECT_EQ(w.lib->Scalar("SELECT COUNT(*) FROM DOCSADM.ACTIVITYLOG"), "0");
  }
}

TEST(ProfileRoadTest, ReadOnlyDocumentIsReadOnlyAgainOnEveryRoadOut) {
  // The profile can be written only while the document is not read-only; the finish, and the
  // error exit after a run-time error, put the read-only state back.
  struct Case {
    const char* name;
    void (*fault)(RoadWorld&);
    bool secured;
  };
  for (const Case& c : {
           Case{"secured", [](RoadWorld&) {}, true},
           Case{"profile does not open",
                [](RoadWorld& w) { w.Faults().ProfilesNotOpening.insert(kDoc); }, false},
           Case{"open raises a run-time error",
                [](RoadWorld& w) {
                  w.Faults().ProfilesNotOpening.insert(kDoc);
                  w.Faults().ProfileOpenRaises = true;
                },
                false},
       }) {
    SCOPED_TRACE(c.name);
    RoadWorld w(true);
    w.AddDoc(1).lib->Security(kSid, kErin, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
    w.lib->Exec(
        "UPDATE DOCSADM.PROFILE SET STATUS = 19, READONLY_DATE = '2024-02-01 00:00:00.000' WHERE "
        "DOCNUMBER = 101");
    w.Start();
    c.fault(w);

    EXPECT_EQ(w.Secure(), c.secured);
    EXPECT_TRUE(w.Logged("Removing Read-Only Attribute for Item #101"));
    EXPECT_EQ(w.lib->Scalar("SELECT STATUS FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101"), "19");
    EXPECT_EQ(w.lib->Scalar("SELECT substr(READONLY_DATE, 1, 10) FROM DOCSADM.PROFILE WHERE "
                            "DOCNUMBER = 101"),
              "2024-02-01");
    EXPECT_EQ(w.DefaultRights(), "1");
    EXPECT_EQ(w.S().Dm.CurrentProfile, nullptr);
  }
}

// The read-only date goes back as it was read, in a form the server reads alike under any
// language, and a document without one gets none.
TEST(ProfileRoadTest, ReadOnlyDateComesBackAsItWas) {
  struct Case {
    const char* name;
    const char* date;  // SQL of the date before the securing
    const char* after;
    const char* sent;  // what the restore sends for it
    std::int32_t engine = 0;
  };
  for (const Case& c : {
           Case{"no date", "NULL", "NULL", "READONLY_DATE = NULL WHERE"},
           Case{"date and time", "'2024-02-01 09:30:15.123'", "2024-02-01 09:30:15.123",
                "READONLY_DATE = TRY_CAST('2024-02-01T09:30:15.123' AS DATETIME) WHERE"},
           // The simulated server runs no Oracle text: only what is sent shows.
           Case{"oracle", "'2024-02-01 09:30:15.123'", "",
                "READONLY_DATE = TO_DATE('2024-02-01 09:30:15', 'YYYY-MM-DD HH24:MI:SS') WHERE", 2},
       }) {
    SCOPED_TRACE(c.name);
    RoadWorld w(true);
    w.AddDoc(1).lib->Security(kSid, kErin, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
    w.lib->Exec(std::string("UPDATE DOCSADM.PROFILE SET STATUS = 19, READONLY_DATE = ") + c.date +
                " WHERE DOCNUMBER = 101");
    w.Start().Library.DatabaseEngine = c.engine;

    w.Secure();
    const std::vector<std::string>& sent = w.h.factory->Executed;
    EXPECT_THAT(sent, Contains(AllOf(StartsWith("UPDATE DOCSADM.PROFILE SET STATUS = 19,"),
                                     HasSubstr(c.sent))));
    if (c.engine == 0) {
      EXPECT_EQ(w.lib->Scalar("SELECT STATUS || '|' || IFNULL(READONLY_DATE, 'NULL') FROM "
                              "DOCSADM.PROFILE WHERE DOCNUMBER = 101"),
                std::string("19|") + c.after);
    }
  }
}

// Both roads give a document the same rows, whether the walls replace or add to its rows, whether
// it was secured, and whatever the running user held: the profile road edits the profile on a
// full-rights row of the running user's own and takes that row back at the end.
TEST(ProfileRoadTest, SecuresLikeTheSqlRoadInEveryAppendAndSecuredState) {
  enum class Me { NoTrustee, HoldsLesserRights, OnTheWall };
  for (const bool append : {false, true}) {
    for (const bool secured : {false, true}) {
      for (const Me me : {Me::NoTrustee, Me::HoldsLesserRights, Me::OnTheWall}) {
        SCOPED_TRACE(std::string(append ? "append, " : "replace, ") +
                     (secured ? "secured, " : "public, ") +
                     (me == Me::NoTrustee           ? "running user no trustee"
                      : me == Me::HoldsLesserRights ? "running user holds 63"
                                                    : "running user on the wall"));
        std::vector<std::string> rows[2];
        std::string rights[2];
        for (const bool profile_road : {false, true}) {
          RoadWorld w(profile_road);
          w.AddDoc(secured ? 1 : 0);
          if (secured) {
            w.lib->Security(kSid, kErin, 255).Security(kSid, kDave, kDeny);
          } else {
            w.lib->Security(kSid, 0, 255);
          }
          if (me == Me::HoldsLesserRights) w.lib->Security(kSid, kAdmin, 63);
          w.lib->Wall(kMatter, "MATTER", {{kCarol, 63}, {kPartners, 45}});
          if (me == Me::OnTheWall) {
            w.lib->WallRow({.PersonOrGroup = kAdmin, .Thing = kMatter, .AccessRights = 45});
          }
          w.Start().Options.AppendRights = append;

          EXPECT_TRUE(w.Secure());
          EXPECT_EQ(w.Logged("Commencing edit of trustees for Item #101"), profile_road);
          EXPECT_FALSE(w.LoggedError("ADMIN"));
          rows[profile_road] = w.SecurityOf();
          rights[profile_road] = w.DefaultRights();
        }
        EXPECT_EQ(rows[1], rows[0]);
        EXPECT_EQ(rights[1], rights[0]);
        EXPECT_THAT(rows[1], Contains("CAROL=63"));
        if (me == Me::NoTrustee) {
          EXPECT_THAT(rows[1], Not(Contains(HasSubstr("ADMIN="))));
        }
      }
    }
  }
}

// A profile road that fails after the running user got its full-rights row (or had lesser rights
// raised to it) takes the row back while the document's other rows keep it closed; when that row
// is all the document has, it stays as its closing row. The document ends as secured as it was
// taken up: a public one public again, without DOCS_USERS and with the default author and typist
// that Append Rights gives it before it is marked secured.
TEST(ProfileRoadTest, FailureTakesBackTheRunningUsersRowUnlessItIsTheClosingRow) {
  struct Case {
    const char* name;
    std::int32_t default_rights;
    std::vector<std::pair<std::int32_t, std::int32_t>> security;
    std::vector<std::string> after;
  };
  for (const Case& c : {
           Case{"user held lesser rights", 1, {{kErin, 255}, {kAdmin, 63}}, {"ERIN=255"}},
           Case{"user held none", 1, {{kErin, 255}}, {"ERIN=255"}},
           Case{"public with everyone's row", 0, {{0, 255}}, {"ALICE=255", "BOB=255"}},
           Case{"public without rows", 0, {}, {"ADMIN=255", "ALICE=255", "BOB=255"}},
       }) {
    SCOPED_TRACE(c.name);
    RoadWorld w(true);
    w.AddDoc(c.default_rights).lib->Wall(kMatter, "MATTER", {{kCarol, 63}});
    for (const auto& [trustee, rights] : c.security) w.lib->Security(kSid, trustee, rights);
    w.Start().Options.AppendRights = true;
    w.Faults().ProfilesNotOpening.insert(kDoc);

    EXPECT_FALSE(w.Secure());
    EXPECT_EQ(w.SecurityOf(), c.after);
    EXPECT_EQ(w.DefaultRights(), std::to_string(c.default_rights));
    EXPECT_EQ(w.S().Dm.CurrentProfile, nullptr);
  }
}

TEST(ProfileRoadTest, TrusteesMissingOnTheServerLeaveTheQueueRowForLater) {
  // The server drops CAROL and DAVE whenever they are written: fewer trustees arrive than the
  // securing added.
  RoadWorld w(true);
  w.AddDoc(1).lib->Security(kSid, kErin, 255).Wall(kMatter, "MATTER", {{kCarol, 63}, {kDave, 63}});
  w.lib->Exec(
      "CREATE TRIGGER DOCSADM.DROP_TWO AFTER INSERT ON SECURITY WHEN NEW.PERSONORGROUP IN (1004, "
      "1005) BEGIN DELETE FROM SECURITY WHERE ROWID = NEW.ROWID; END");
  w.Start();

  EXPECT_FALSE(w.Secure());
  EXPECT_TRUE(w.LeftRow());
  EXPECT_TRUE(w.LoggedError("Only 3 trustee(s) found for Item #101"));
  EXPECT_EQ(w.DefaultRights(), "1");
  EXPECT_EQ(w.S().Dm.CurrentProfile, nullptr);
}

TEST(ProfileRoadTest, TrusteeMissingFromTheLibraryDoesNotFailTheDocument) {
  // A person deleted from the library but still on the wall is named MISSING and never written;
  // the trustee count must not expect it, or the document would fail on every run.
  RoadWorld w(true);
  w.AddDoc(1).lib->Security(kSid, kErin, 255).Wall(kMatter, "MATTER", {{kCarol, 63}, {1999, 63}});
  w.Start();

  EXPECT_TRUE(w.Secure());
  EXPECT_FALSE(w.LeftRow());
  EXPECT_TRUE(w.Logged("Verifying Trustee Count for Item #101"));
  EXPECT_THAT(w.SecurityOf(), Contains("CAROL=63"));
}

}  // namespace
}  // namespace enginetest
