// The scheduler's run over a person whom one row denies and another grants: two PS_LINK rows of
// one HR key, one wall holding both rows, or the client's wall granting what the matter's wall
// denies. Written by SQL or through the DM profile, the person ends denied and does not read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_process.h"
#include "scheduled_run.h"
#include "support/dm_fixture.h"

namespace {

using testing::ElementsAre;

constexpr int kDeny = 16711680;
constexpr int kSmith = 1002, kCarol = 1004, kDave = 1005;  // as AddRunPeople makes them

// A document of JSMITH's, public as it stands and queued; on a document server whose only version
// is nearline, so that with network security on it is written through its profile.
void AddQueuedDocument(testsupport::LibraryFixture& lib, testsupport::ProfileSpec profile) {
  profile.Author = profile.Typist = kSmith;
  profile.DocServerOs = 1;
  lib.Profile(profile)
      .NearlineVersion(profile.DocNumber)
      .Security(profile.SystemId, 0, 255)
      .Queue(profile.DocNumber);
}

// HR link mode: document 101's key holds CAROL's grant and then her deny, 102's the deny first;
// both give DAVE 63.
void AddHrDocuments(testsupport::LibraryFixture& lib) {
  lib.DocumentType(70, "PERSONNEL", "Y");
  const auto link = [&](int trustee, int rights, int confidential) {
    lib.Exec(
        "INSERT INTO DOCSADM.PS_LINK (SYSTEM_ID, PERSONORGROUP, PORG, HRBP, CONFIDENTIAL, "
        "ACCESSRIGHTS) VALUES (1, " +
        std::to_string(trustee) + ", 'P', 'HR1', " + std::to_string(confidential) + ", " +
        std::to_string(rights) + ")");
  };
  for (const int doc : {101, 102}) {
    const int confidential = doc - 100;
    lib.Exec(
        "INSERT INTO DOCSADM.PS_UPLOAD_PR (SYSTEM_ID, HRBP, CONFIDENTIAL, EMPLOYEE_ID) VALUES (" +
        std::to_string(80 + confidential) + ", 'HR1', " + std::to_string(confidential) +
        ", 'E100')");
    const std::vector<int> carol =
        doc == 101 ? std::vector<int>{255, kDeny} : std::vector<int>{kDeny, 255};
    for (const int rights : carol) link(kCarol, rights, confidential);
    link(kDave, 63, confidential);
    AddQueuedDocument(lib, {.SystemId = 5000 + doc,
                            .DocNumber = doc,
                            .DocumentType = 70,
                            .Extra = {{"PS_UPLOAD_PR", std::to_string(80 + confidential)}}});
  }
}

// Walls: document 101's matter holds CAROL's grant and her deny; 102's client grants her what its
// matter denies (the client's wall is read first, and the matter lets it merge).
void AddWalledDocuments(testsupport::LibraryFixture& lib) {
  lib.Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .Client(3002, "00124")
      .Matter(4002, "00124-01", 3002)
      .Wall(4001, "MATTER", {{kCarol, 255}, {kCarol, kDeny}, {kDave, 63}})
      .Wall(3002, "CLIENT", {{kCarol, 255}})
      .Wall(4002, "MATTER", {{-7, 1}, {kCarol, kDeny}, {kDave, 63}});
  AddQueuedDocument(lib, {.SystemId = 5101, .DocNumber = 101, .Matter = 4001, .Client = 3001});
  AddQueuedDocument(lib, {.SystemId = 5102, .DocNumber = 102, .Matter = 4002, .Client = 3002});
}

TEST(DenyBesideGrantRun, TheDeniedPersonStaysOutOnBothRoads) {
  for (const bool hr : {true, false}) {
    for (const bool profile_road : {false, true}) {
      SCOPED_TRACE(std::string(hr ? "HR link rows" : "wall rows") +
                   (profile_road ? ", profile road" : ", SQL road"));
      testsupport::DmFixture fx;
      dmsim::SchemaOptions schema;
      schema.Hr = hr;
      schema.NetworkSecurity = profile_road ? "Y" : "N";
      testsupport::LibraryFixture& lib = e2etest::AddRunPeople(fx.AddLibrary("LIB1", schema));
      lib.InstallSystemTablesForTests();
      if (hr) {
        AddHrDocuments(lib);
      } else {
        AddWalledDocuments(lib);
      }

      const e2etest::Outcome outcome = e2etest::RunScheduled(fx);

      ASSERT_EQ(outcome.ExitCode, 0) << outcome.Output;
      EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "0");
      const std::string log = e2etest::RunLog(fx);
      for (const int doc : {101, 102}) {
        SCOPED_TRACE(doc);
        EXPECT_THAT(lib.Query("SELECT PERSONORGROUP || '=' || ACCESSRIGHTS FROM DOCSADM.SECURITY "
                              "WHERE THING = " +
                              std::to_string(5000 + doc) + " ORDER BY PERSONORGROUP"),
                    ElementsAre("1002=255", "1004=" + std::to_string(kDeny), "1005=63"));
        EXPECT_EQ(lib.Scalar("SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE DOCNUMBER = " +
                             std::to_string(doc)),
                  "1");
        EXPECT_EQ(log.find("Commencing edit of trustees for Item #" + std::to_string(doc)) !=
                      std::string::npos,
                  profile_road);
      }
    }
  }
}

}  // namespace
