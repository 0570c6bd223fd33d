// The scheduler's run over walls that a firm leaves behind as people leave: a wall row whose
// person was deleted, a wall whose only row has no PERSONORGROUP, and a wall that names a group
// called like the running user beside denies of the running user and of a person whose USER_ID
// begins with a blank, and HR link rows that cannot be read. No document may be opened to
// everyone, every deny is written, and the run tells the scheduler: exit status 1 and each Error
// line on standard error. A proxy row whose target nobody has is no fault of the walls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "program_process.h"
#include "scheduled_run.h"
#include "support/dm_fixture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr int kDeny = 16711680;
constexpr int kAdmin = 1001, kSmith = 1002, kCarol = 1004, kDave = 1005, kFrank = 1007,
              kXavier = 1008;
constexpr int kAdminGroup = 24;

// The SECURITY rows of document `doc` (SYSTEM_ID 5000 + doc) as "PERSONORGROUP=ACCESSRIGHTS".
std::vector<std::string> RowsOf(testsupport::LibraryFixture& lib, int doc) {
  return lib.Query(
      "SELECT PERSONORGROUP || '=' || ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = " +
      std::to_string(5000 + doc) + " ORDER BY PERSONORGROUP");
}

TEST(UnresolvedWallsRun, NoDocumentIsOpenedAndTheRunExitsOneNamingEachRow) {
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
  lib.Group(20, "DOCS_SUPERVISORS", 255)
      .Person(kAdmin, "ADMIN", 20)
      .Member(kAdmin, 20)
      .Group(30, "LITIGATION")
      .Group(kAdminGroup, "ADMIN")
      .Person(kSmith, "JSMITH", 30)
      .Person(kDave, "DAVE", 30)
      .Person(kXavier, " XAVIER", 30)
      .Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .Matter(4002, "00123-02", 3001)
      .Matter(4003, "00123-03", 3001)
      .InstallSystemTablesForTests()
      // FRANK has left the firm; his PEOPLE row is gone, his wall row stays.
      .Wall(4001, "MATTER", {{kFrank, 63}, {kDave, kDeny}})
      .Wall(4003, "MATTER", {{kAdminGroup, 45}, {kAdmin, kDeny}, {kXavier, kDeny}})
      .Exec(
          "INSERT INTO DOCSADM.STOCKADE_LINK (PERSONORGROUP, THING, TABLE_NAME, ACCESSRIGHTS) "
          "VALUES (NULL, 4002, 'DOCSADM.MATTER', 255)");
  // Public documents: 101 and 102 on the first matter, 103 on the second, 104 on the third.
  const std::vector<std::pair<int, int>> documents = {
      {101, 4001}, {102, 4001}, {103, 4002}, {104, 4003}};
  for (const auto& [doc, matter] : documents) {
    lib.Profile({.SystemId = 5000 + doc,
                 .DocNumber = doc,
                 .Author = kSmith,
                 .Typist = kSmith,
                 .Matter = matter})
        .Security(5000 + doc, 0, 255)
        .Queue(doc);
  }
  const e2etest::Outcome outcome = e2etest::RunScheduled(fx);

  ASSERT_EQ(outcome.ExitCode, 1) << outcome.Output;
  const auto rows = [&](int doc) { return RowsOf(lib, doc); };
  const std::string denied = std::to_string(kDeny);
  EXPECT_THAT(rows(101), ElementsAre("1002=255", "1005=" + denied));
  EXPECT_THAT(rows(102), ElementsAre("1002=255", "1005=" + denied));
  EXPECT_THAT(rows(103), ElementsAre("1002=255"));
  EXPECT_THAT(rows(104), ElementsAre("24=45", "1001=" + denied, "1002=255", "1008=" + denied));
  EXPECT_THAT(lib.Query("SELECT DOCNUMBER FROM DOCSADM.PROFILE WHERE DEFAULT_RIGHTS <> 1"),
              IsEmpty());
  // Settled: a retry cannot change what the walls say.
  EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "0");

  EXPECT_THAT(outcome.Errors,
              HasSubstr("Error: Unable to identify a valid User or Group ID for PersonOrGroup "
                        "1007 (STOCKADE_LINK row THING 4001, TABLE_NAME MATTER) of Item #101"));
  EXPECT_THAT(outcome.Errors, HasSubstr("PersonOrGroup 1007 (STOCKADE_LINK row THING 4001, "
                                        "TABLE_NAME MATTER) of Item #102"));
  EXPECT_THAT(outcome.Errors, HasSubstr("Error: STOCKADE_LINK row THING 4002, TABLE_NAME MATTER, "
                                        "PERSONORGROUP NULL of Item #103"));
  EXPECT_THAT(outcome.Errors, HasSubstr("Error: The walls of Item #103 (MATTER 4002) name no "
                                        "person or group the library knows"));
  EXPECT_THAT(outcome.Errors, HasSubstr("Error: exit status 1: "));
  EXPECT_THAT(outcome.Errors, testing::Not(HasSubstr("Item #104")));
}

// HR link mode: a PS_LINK row whose trustee or rights cannot be read (NULL) may have been a
// grant. Beside a deny it keeps the document from going to everyone but the denied person; alone
// it leaves the document closed. Its Error line names the HR key and the trustee.
TEST(UnresolvedWallsRun, HrLinkRowsThatCannotBeReadNeverOpenADocument) {
  testsupport::DmFixture fx;
  dmsim::SchemaOptions hr_link;
  hr_link.Hr = true;
  testsupport::LibraryFixture& lib = e2etest::AddRunPeople(fx.AddLibrary("LIB1", hr_link));
  lib.DocumentType(70, "PERSONNEL", "Y").InstallSystemTablesForTests();
  struct Case {
    int doc;  // its HR upload row has CONFIDENTIAL doc - 100
    const char* trustee;
    const char* rights;
    bool beside_a_deny;
    const char* error;
  };
  const Case cases[] = {
      {101, "1004", "NULL", true,
       "Error: PS_LINK row HRBP 'HR1', CONFIDENTIAL 1, PERSONORGROUP 1004 of Item #101: "
       "ACCESSRIGHTS is empty (NULL)"},
      {102, "1004", "NULL", false,
       "Error: PS_LINK row HRBP 'HR1', CONFIDENTIAL 2, PERSONORGROUP 1004 of Item #102: "
       "ACCESSRIGHTS is empty (NULL)"},
      {103, "NULL", "255", true,
       "Error: PS_LINK row HRBP 'HR1', CONFIDENTIAL 3, PERSONORGROUP NULL of Item #103: names no "
       "person or group"},
      {104, "NULL", "255", false,
       "Error: PS_LINK row HRBP 'HR1', CONFIDENTIAL 4, PERSONORGROUP NULL of Item #104: names no "
       "person or group"},
  };
  const auto link = [&](const std::string& trustee, const std::string& rights, int confidential) {
    lib.Exec(
        "INSERT INTO DOCSADM.PS_LINK (SYSTEM_ID, PERSONORGROUP, PORG, HRBP, CONFIDENTIAL, "
        "ACCESSRIGHTS) VALUES (1, " +
        trustee + ", 'P', 'HR1', " + std::to_string(confidential) + ", " + rights + ")");
  };
  for (const Case& c : cases) {
    const int confidential = c.doc - 100;
    lib.Exec(
        "INSERT INTO DOCSADM.PS_UPLOAD_PR (SYSTEM_ID, HRBP, CONFIDENTIAL, EMPLOYEE_ID) VALUES (" +
        std::to_string(80 + confidential) + ", 'HR1', " + std::to_string(confidential) +
        ", 'E100')");
    if (c.beside_a_deny) link(std::to_string(kDave), std::to_string(kDeny), confidential);
    link(c.trustee, c.rights, confidential);
    lib.Profile({.SystemId = 5000 + c.doc,
                 .DocNumber = c.doc,
                 .Author = kSmith,
                 .Typist = kSmith,
                 .DocumentType = 70,
                 .Extra = {{"PS_UPLOAD_PR", std::to_string(80 + confidential)}}})
        .Security(5000 + c.doc, 0, 255)
        .Queue(c.doc);
  }

  const e2etest::Outcome outcome = e2etest::RunScheduled(fx);

  ASSERT_EQ(outcome.ExitCode, 1) << outcome.Output;
  const std::string denied = std::to_string(kDeny);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    if (c.beside_a_deny) {
      EXPECT_THAT(RowsOf(lib, c.doc), ElementsAre("1002=255", "1005=" + denied));
    } else {
      EXPECT_THAT(RowsOf(lib, c.doc), ElementsAre("1002=255"));
    }
    EXPECT_THAT(outcome.Errors, HasSubstr(c.error));
  }
  EXPECT_THAT(lib.Query("SELECT DOCNUMBER FROM DOCSADM.PROFILE WHERE DEFAULT_RIGHTS <> 1"),
              IsEmpty());
  EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING"), "0");
  EXPECT_THAT(outcome.Errors, HasSubstr("Error: The walls of Item #102 (PS_LINK HRBP 'HR1', "
                                        "CONFIDENTIAL 2) name no person or group"));
}

// A proxy row whose target no person or group has is a fault of the proxy table, not of the
// walls: its line goes to the log, naming the proxy row, and the run still exits 0 with nothing
// on standard error. The wall and its proxy user of a known target are written as ever.
TEST(UnresolvedWallsRun, UnknownProxyTargetIsLoggedWithoutFailingTheRun) {
  constexpr int kNobody = 9999;
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = e2etest::AddRunPeople(fx.AddLibrary("LIB1"));
  lib.Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .InstallSystemTablesForTests()
      .Wall(4001, "MATTER", {{kDave, 63}})
      .Proxy(kDave, kNobody, 999)
      .Proxy(kDave, kCarol, 45)
      .Profile(
          {.SystemId = 5101, .DocNumber = 101, .Author = kSmith, .Typist = kSmith, .Matter = 4001})
      .Security(5101, 0, 255)
      .Queue(101);

  const e2etest::Outcome outcome = e2etest::RunScheduled(fx);

  ASSERT_EQ(outcome.ExitCode, 0) << outcome.Output;
  EXPECT_THAT(outcome.Errors, IsEmpty());
  EXPECT_THAT(RowsOf(lib, 101), ElementsAre("1002=255", "1004=45", "1005=63"));
  EXPECT_THAT(e2etest::RunLog(fx),
              HasSubstr(") Unable to identify a valid User or Group ID for "
                        "PersonOrGroup 9999 (TARN_PROXY row PROXY_SOURCE 1005, "
                        "PROXY_TARGET 9999) of Item #101"));
}

}  // namespace
