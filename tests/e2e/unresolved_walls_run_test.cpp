// The scheduler's run over walls that a firm leaves behind as people leave: a wall row whose
// person was deleted, a wall whose only row has no PERSONORGROUP, and a wall that names a group
// called like the running user beside denies of the running user and of a person whose USER_ID
// begins with a blank. No document may be opened to everyone, every deny is written, and the run
// tells the scheduler: exit status 1 and each Error line on standard error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/qt_settings_store.h"
#include "program_process.h"
#include "support/dm_fixture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr int kDeny = 16711680;
constexpr int kAdmin = 1001, kSmith = 1002, kDave = 1005, kFrank = 1007, kXavier = 1008;
constexpr int kAdminGroup = 24;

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
  fx.Save();
  const std::filesystem::path config = fx.Home() / "config";
  host::QtSettingsStore settings(config / "stockade");
  settings.SaveSetting("Stockade for rUDEZ", "General", "LogFile",
                       (fx.Home() / "Stockade.LOG").string());
  settings.SaveSetting("Stockade for rUDEZ", "General", "LogMethod", "-1");

  const e2etest::Outcome outcome =
      e2etest::RunProgram(e2etest::Binary("stockade"), {"/G", "/X", "/L=LIB1"},
                          e2etest::WorkstationEnvironment(fx.Home(), config, fx.Home() / "state"));

  ASSERT_EQ(outcome.ExitCode, 1) << outcome.Output;
  const auto rows = [&](int doc) {
    return lib.Query(
        "SELECT PERSONORGROUP || '=' || ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = " +
        std::to_string(5000 + doc) + " ORDER BY PERSONORGROUP");
  };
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

}  // namespace
