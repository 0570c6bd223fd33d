/*
 * Builds a small document library installation in a temporary folder and checks its contents by
 * running SQL and comparing the rows as text. The demonstration is made once, then the system's
 * own set-up runs on it, and the tests of that suite share the two opened databases, so a test
 * must leave their rows as it found them. The remaining tests make a folder and clock of their own
 * or, for the script splitter, use no database. Row counts that must be zero are compared with the
 * text "0", so a query without rows fails instead of passing.
 */
#include "dmsim/command/demo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "demo/system_setup.h"
#include "dmsim/installation/schema.h"
#include "support/dm_fixture.h"
#include "support/fake_clock.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::ElementsAre;
using testing::Ge;
using testing::IsEmpty;
using testing::Le;
using testing::Pair;

// Each row becomes one string, its columns joined with a bar and a database null written as NULL:
// the values 1 and null give "1|NULL". The text NULL and a real null therefore look alike. The SQL
// runs natively, and a failing statement throws, so callers need not check the outcome.
std::vector<std::string> Rows(dmsim::LibraryDb& db, const std::string& sql) {
  const dmsim::SqlOutcome outcome = dmsim::ExecuteNativeOrThrow(db, sql);
  std::vector<std::string> rows;
  for (const auto& row : outcome.Rows) {
    std::string line;
    // The parentheses keep the choice of separator apart from the addition; the first column gets
    // none.
    for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i].value_or("NULL");
    rows.push_back(line);
  }
  return rows;
}

// Gives the whole first row, so a query of two columns yields text such as "1|1". Further rows are
// ignored, and no row at all gives an empty string, which differs from "0".
std::string Scalar(dmsim::LibraryDb& db, const std::string& sql) {
  const std::vector<std::string> rows = Rows(db, sql);
  return rows.empty() ? "" : rows.front();
}

// One demonstration installation, made once for all tests of the suite.
class DemoInstallation : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder and the clock come first because the installation is created from both.
    s_folder = new testsupport::TempFolder();
    s_clock = new testsupport::FakeClock();
    s_installation =
        new dmsim::Installation(dmsim::CreateInstallation(s_folder->Path(), true, s_clock));
    // Runs before the databases below are opened, so what they show includes the results of the
    // set-up. The outcome is kept because the set-up happens once, while its questions and
    // messages are checked in a later test.
    s_setup = demo::SetUpDemonstration(*s_installation, *s_clock);
    for (const dmsim::LibraryConfig& lib : s_installation->Config().Libraries) {
      // Opened in the order of the configuration, which is what Lib1 and Lib2 index by.
      s_dbs.push_back(std::make_unique<dmsim::LibraryDb>(lib, s_clock));
    }
  }
  static void TearDownTestSuite() {
    // Released in reverse order of creation: the databases and the installation were given the
    // clock, and the installation was made in the folder, so those two go last. Clearing the list
    // also lets a repeated run of the suite fill it from index 0 again.
    s_dbs.clear();
    delete s_installation;
    delete s_clock;
    delete s_folder;
  }

  // Uses at(), so a test that runs after an incomplete set-up gets an exception instead of a read
  // past the end.
  static dmsim::LibraryDb& Lib1() { return *s_dbs.at(0); }
  static dmsim::LibraryDb& Lib2() { return *s_dbs.at(1); }

  static inline testsupport::TempFolder* s_folder = nullptr;
  static inline testsupport::FakeClock* s_clock = nullptr;
  static inline dmsim::Installation* s_installation = nullptr;
  static inline dmsim::SystemSetupOutcome s_setup;
  static inline std::vector<std::unique_ptr<dmsim::LibraryDb>> s_dbs;
};

// Every SYSTEM_ID of the DM tables that hold the demonstration's own ids (the system's set-up
// registers its tables under keys from the counter).
constexpr const char* kAllSystemIds =
    "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE UNION ALL SELECT SYSTEM_ID FROM DOCSADM.GROUPS "
    "UNION ALL SELECT SYSTEM_ID FROM DOCSADM.CLIENT UNION ALL SELECT SYSTEM_ID FROM DOCSADM.MATTER "
    "UNION ALL SELECT SYSTEM_ID FROM DOCSADM.DOCUMENTTYPES "
    "UNION ALL SELECT SYSTEM_ID FROM DOCSADM.APPS UNION ALL SELECT SYSTEM_ID FROM "
    "DOCSADM.PD_FILE_PART UNION ALL SELECT SYSTEM_ID FROM DOCSADM.PROFILE UNION ALL SELECT "
    "SYSTEM_ID FROM DOCSADM.DOCSTABLE WHERE TBL_DESCRIPTION NOT LIKE '% created %' UNION ALL "
    "SELECT SYSTEM_ID FROM DOCSADM.DOCSCOLUMN WHERE CREATOR <> 'DOCSADM' "
    "UNION ALL SELECT SYSTEM_ID FROM DOCSADM.REMOTE_LIBRARIES";

TEST_F(DemoInstallation, ConfigHasTwoSqlServerLibrariesWithProfileLevelSecurity) {
  // Loads from the folder again instead of using the shared object, so the checks see what was
  // written to disk.
  const dmsim::Installation loaded = dmsim::Installation::Load(s_folder->Path()).value();
  EXPECT_EQ(loaded.Config().PrimaryLibrary, "LIB1");
  // Stops here on a wrong count; with an empty list the loop below would pass without checking
  // anything.
  ASSERT_EQ(loaded.Config().Libraries.size(), 2u);
  for (const dmsim::LibraryConfig& lib : loaded.Config().Libraries) {
    SCOPED_TRACE(lib.Name);
    EXPECT_EQ(lib.EngineCode, dmsim::kEngineSqlServer);
    EXPECT_EQ(lib.Owner, "DOCSADM");
    EXPECT_THAT(lib.Parameters, ElementsAre(Pair("DOCSParms.ProfileLevelSecurity", "True")));
    EXPECT_TRUE(fs::exists(lib.FilePath));
  }
  EXPECT_TRUE(fs::exists(loaded.RegistryPath()));
}

TEST_F(DemoInstallation, IdsStayBelowTheKeyCounterAndAreUniqueAcrossTables) {
  for (dmsim::LibraryDb* db : {&Lib1(), &Lib2()}) {
    SCOPED_TRACE(db->Config().Name);
    // The id query joins its tables with UNION ALL because a plain UNION would drop the duplicates
    // being looked for. Ids 5, 5 and 7 count as 3 rows but 2 distinct values, so the first column
    // would be 0. A null id also makes the counts differ. Both comparisons holding gives "1|1".
    EXPECT_EQ(Scalar(*db, std::string("SELECT COUNT(*) = COUNT(DISTINCT SYSTEM_ID), "
                                      "MAX(SYSTEM_ID) < 100000 FROM (") +
                              kAllSystemIds + ")"),
              "1|1");
    // A wall's PERSONORGROUP may hold the id of either a person or a group, so an id found in both
    // tables would be ambiguous.
    EXPECT_EQ(Scalar(*db,
                     "SELECT COUNT(*) FROM DOCSADM.PEOPLE P, DOCSADM.GROUPS G WHERE "
                     "P.SYSTEM_ID = G.SYSTEM_ID"),
              "0");
    // A document number never equals an id: mixing them up must show.
    EXPECT_EQ(Scalar(*db, std::string("SELECT COUNT(*) FROM DOCSADM.PROFILE WHERE DOCNUMBER IN (") +
                              kAllSystemIds + ")"),
              "0");
    EXPECT_GT(db->NextKey(), 100000);
  }
}

TEST_F(DemoInstallation, LoggedOnUserIsAnAdministrator) {
  for (dmsim::LibraryDb* db : {&Lib1(), &Lib2()}) {
    SCOPED_TRACE(db->Config().Name);
    // Expects exactly one row, so a missing user, a missing primary group or a second match fails
    // as well as a wrong access value.
    EXPECT_THAT(Rows(*db,
                     "SELECT G.UNIV_ACCESS FROM DOCSADM.PEOPLE P, DOCSADM.GROUPS G WHERE "
                     "P.USER_ID = 'admin' AND G.SYSTEM_ID = P.PRIMARY_GROUP"),
                ElementsAre("255"));
    // These two ids are fixed: the walls use 0 for everyone, and the set-up check looks up the
    // supervisors as 1.
    EXPECT_THAT(Rows(*db,
                     "SELECT SYSTEM_ID || ':' || GROUP_ID FROM DOCSADM.GROUPS WHERE "
                     "SYSTEM_ID IN (0, 1) ORDER BY SYSTEM_ID"),
                ElementsAre("0:DOCS_USERS", "1:DOCS_SUPERVISORS"));
  }
}

TEST_F(DemoInstallation, DocumentsReferToExistingPeopleAndLookups) {
  for (dmsim::LibraryDb* db : {&Lib1(), &Lib2()}) {
    SCOPED_TRACE(db->Config().Name);
    // The lower bound also guarantees that the zero counts below are taken over a table with rows
    // in it.
    EXPECT_THAT(std::stoi(Scalar(*db, "SELECT COUNT(*) FROM DOCSADM.PROFILE")),
                AllOf(Ge(100), Le(1000)));
    EXPECT_EQ(Scalar(*db, "SELECT COUNT(*) FROM DOCSADM.PROFILE WHERE SYSTEM_ID = DOCNUMBER"), "0");
    struct Dangling {
      const char* name;
      const char* sql;
    };
    // Each condition selects the offending documents. In SQL a comparison with null is not true,
    // so an empty column is not counted. For the same reason the client check skips a document
    // whose matter does not exist; the matter check before it catches that one.
    const Dangling checks[] = {
        {"author", "AUTHOR NOT IN (SELECT SYSTEM_ID FROM DOCSADM.PEOPLE)"},
        {"typist", "TYPIST NOT IN (SELECT SYSTEM_ID FROM DOCSADM.PEOPLE)"},
        {"matter", "MATTER NOT IN (SELECT SYSTEM_ID FROM DOCSADM.MATTER)"},
        {"client_of_matter",
         "CLIENT <> (SELECT CLIENT_ID FROM DOCSADM.MATTER M WHERE M.SYSTEM_ID = MATTER)"},
        {"application", "APPLICATION NOT IN (SELECT SYSTEM_ID FROM DOCSADM.APPS)"},
        {"document_type", "DOCUMENTTYPE NOT IN (SELECT SYSTEM_ID FROM DOCSADM.DOCUMENTTYPES)"},
        {"file_part", "PD_FILE_PART NOT IN (SELECT SYSTEM_ID FROM DOCSADM.PD_FILE_PART)"},
    };
    for (const Dangling& check : checks) {
      SCOPED_TRACE(check.name);
      EXPECT_EQ(Scalar(*db, std::string("SELECT COUNT(*) FROM DOCSADM.PROFILE WHERE ") + check.sql),
                "0");
    }
    EXPECT_EQ(Scalar(*db,
                     "SELECT COUNT(*) FROM DOCSADM.MATTER WHERE CLIENT_ID NOT IN (SELECT "
                     "SYSTEM_ID FROM DOCSADM.CLIENT)"),
              "0");
    // With a single author or typist, a query filtered by that person would return the same rows
    // as one without the filter.
    EXPECT_EQ(Scalar(*db,
                     "SELECT COUNT(DISTINCT AUTHOR) > 1 AND COUNT(DISTINCT TYPIST) > 1 FROM "
                     "DOCSADM.PROFILE"),
              "1");
  }
}

// The system's own set-up ran on LIB1: its five tables registered under keys from the counter,
// both queue triggers, profile-level security and full universal access for the supervisors.
TEST_F(DemoInstallation, FirstLibraryIsSetUpByTheSystemAndTheSecondIsNot) {
  // On failure the messages of the set-up are printed, since they tell where it stopped.
  ASSERT_TRUE(s_setup.Completed) << testing::PrintToString(s_setup.Messages);
  EXPECT_THAT(s_setup.Questions, ElementsAre("Continue setting up Stockade in library LIB1?"));
  EXPECT_THAT(s_setup.Messages, ElementsAre("Stockade Setup complete for LIB1 - Check " +
                                            s_setup.LogFile + " for any errors."));
  EXPECT_EQ(fs::path(s_setup.LogFile).parent_path(), s_folder->Path());
  // Keys above 100000 came from the counter, which leaves out the demonstration's own rows.
  // Sorting by key makes the expected list the order of registration as well.
  EXPECT_THAT(Rows(Lib1(),
                   "SELECT TABLE_NAME FROM DOCSADM.DOCSTABLE WHERE SYSTEM_ID > 100000 ORDER BY "
                   "SYSTEM_ID"),
              ElementsAre("TARN_SETTINGS", "NEEDS_SECURING", "STOCKADE_LINK", "TARN_SECURITY",
                          "TARN_PROXY"));
  EXPECT_THAT(Rows(Lib1(),
                   "SELECT TBNAME, COUNT(*) FROM DOCSADM.DOCSCOLUMN WHERE SYSTEM_ID > 100000 "
                   "GROUP BY TBNAME ORDER BY TBNAME"),
              ElementsAre("NEEDS_SECURING|8", "STOCKADE_LINK|11", "TARN_PROXY|4", "TARN_SECURITY|5",
                          "TARN_SETTINGS|8"));
  // The table sysobjects belongs to SQL Server's catalogue, so this goes through Execute and not
  // through Rows, which runs SQL natively. Execute reports an error in its outcome, so each result
  // needs its own check.
  const std::string triggers = "SELECT name FROM sysobjects WHERE xtype = 'TR' ORDER BY name";
  const dmsim::SqlOutcome lib1 = Lib1().Execute(triggers);
  ASSERT_TRUE(lib1.Ok()) << lib1.ErrDescription;
  // The rows are indexed next, so a wrong count has to end the test here.
  ASSERT_EQ(lib1.Rows.size(), 2u);
  EXPECT_EQ(lib1.Rows[0][0], "PD_FILE_PART_NEEDS_SECURING");
  EXPECT_EQ(lib1.Rows[1][0], "PROFILE_NEEDS_SECURING");
  EXPECT_THAT(Rows(Lib1(), "SELECT PROFSEC FROM DOCSADM.DOCSPARMS"), ElementsAre("Y"));
  EXPECT_THAT(Rows(Lib1(), "SELECT UNIV_ACCESS FROM DOCSADM.GROUPS WHERE SYSTEM_ID = 1"),
              ElementsAre("255"));

  const dmsim::SqlOutcome lib2 = Lib2().Execute(triggers);
  // Without this check a failed query that returned no rows would look like a library without
  // triggers.
  ASSERT_TRUE(lib2.Ok()) << lib2.ErrDescription;
  EXPECT_THAT(lib2.Rows, IsEmpty());
  EXPECT_EQ(Scalar(Lib2(),
                   "SELECT COUNT(*) FROM DOCSADM.sqlite_master WHERE name IN ('TARN_SETTINGS', "
                   "'NEEDS_SECURING', 'STOCKADE_LINK', 'TARN_SECURITY', 'TARN_PROXY')"),
            "0");
}

TEST_F(DemoInstallation, FirstLibraryHasWallsAProxyAndQueuedDocuments) {
  // A walled client or matter has a row for each trustee, hence the count of distinct things. The
  // total of 1 client and 3 matters agrees with client 3004 and matters 4001, 4005 and 4008 in the
  // last query of this test. The join after this one pairs the everyone row with each denied row
  // of the same thing, so a second denied person would list 4008 twice and fail.
  EXPECT_THAT(Rows(Lib1(),
                   "SELECT TABLE_NAME, COUNT(DISTINCT THING) FROM DOCSADM.STOCKADE_LINK "
                   "GROUP BY TABLE_NAME ORDER BY TABLE_NAME"),
              ElementsAre("DOCSADM.CLIENT|1", "DOCSADM.MATTER|3"));
  // The exclusionary wall: everyone, and one person denied.
  EXPECT_THAT(Rows(Lib1(),
                   "SELECT E.THING FROM DOCSADM.STOCKADE_LINK E, DOCSADM.STOCKADE_LINK D "
                   "WHERE E.THING = D.THING AND E.PERSONORGROUP = 0 AND D.PERSONORGROUP > 0 "
                   "AND D.ACCESSRIGHTS IN (0, 16711680)"),
              ElementsAre("4008"));
  EXPECT_THAT(Rows(Lib1(), "SELECT PROXY_TYPE, ACCESSRIGHTS FROM DOCSADM.TARN_PROXY"),
              ElementsAre("1|999"));
  // Every walled trustee exists.
  EXPECT_EQ(Scalar(Lib1(),
                   "SELECT COUNT(*) FROM DOCSADM.STOCKADE_LINK WHERE PERSONORGROUP > 0 AND "
                   "PERSONORGROUP NOT IN (SELECT SYSTEM_ID FROM DOCSADM.PEOPLE UNION "
                   "SELECT SYSTEM_ID FROM DOCSADM.GROUPS)"),
            "0");

  // DISTINCT leaves one row only if all queued documents agree in these columns. The brackets make
  // an empty LOCKED_BY visible as "[]", whereas a null would turn the whole expression into NULL.
  EXPECT_THAT(Rows(Lib1(),
                   "SELECT DISTINCT TABLE_NAME, STATUS, '[' || LOCKED_BY || ']', "
                   "RETRY_COUNT, LAST_UPDATE FROM DOCSADM.NEEDS_SECURING"),
              ElementsAre("DOCSADM.PROFILE|0|[]|0|2024-01-05 10:00:00.000"));
  EXPECT_GT(std::stoi(Scalar(Lib1(), "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING")), 20);
  // SID holds a document number. No document number equals a system id in this data, so an id
  // queued by mistake would be counted here.
  EXPECT_EQ(Scalar(Lib1(),
                   "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING WHERE SID NOT IN (SELECT "
                   "DOCNUMBER FROM DOCSADM.PROFILE)"),
            "0");
  // A SID without a document compares with null and is not counted here; the check before this one
  // covers it.
  EXPECT_EQ(Scalar(Lib1(),
                   "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING N WHERE DOCSTATUS <> "
                   "(SELECT STATUS FROM DOCSADM.PROFILE P WHERE P.DOCNUMBER = N.SID)"),
            "0");
  // The trigger queued the walled documents it takes (not a document of status 19, say) and
  // nothing else.
  EXPECT_EQ(Scalar(Lib1(),
                   "SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING N WHERE SID NOT IN (SELECT "
                   "DOCNUMBER FROM DOCSADM.PROFILE WHERE MATTER IN (4001, 4005, 4008) OR CLIENT = "
                   "3004)"),
            "0");
}

TEST(DemoCreation, PlainInstallationHasTheAdministratorButNoContent) {
  testsupport::TempFolder folder;
  testsupport::FakeClock clock;
  const dmsim::Installation installation = dmsim::CreateInstallation(folder.Path(), false, &clock);
  ASSERT_EQ(installation.Config().Libraries.size(), 2u);
  for (const dmsim::LibraryConfig& config : installation.Config().Libraries) {
    SCOPED_TRACE(config.Name);
    // Declared inside the loop, so each database is closed before the next is opened and before
    // the clock and folder go away.
    dmsim::LibraryDb db(config, &clock);
    EXPECT_THAT(Rows(db,
                     "SELECT P.USER_ID, G.UNIV_ACCESS FROM DOCSADM.PEOPLE P, DOCSADM.GROUPS G "
                     "WHERE G.SYSTEM_ID = P.PRIMARY_GROUP"),
                ElementsAre("ADMIN|255"));
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM DOCSADM.PROFILE"), "0");
    EXPECT_EQ(
        Scalar(db, "SELECT COUNT(*) FROM DOCSADM.sqlite_master WHERE name = 'NEEDS_SECURING'"),
        "0");
  }
}

TEST(DemoCreation, RefusesAFolderThatHoldsAnInstallation) {
  testsupport::TempFolder folder;
  testsupport::FakeClock clock;
  dmsim::CreateInstallation(folder.Path(), false, &clock);
  // The second call asks for the demonstration content, unlike the first, so any overwriting would
  // show in the data.
  EXPECT_THROW(dmsim::CreateInstallation(folder.Path(), true, &clock), std::runtime_error);
  // The first installation is untouched.
  dmsim::LibraryDb db(dmsim::Installation::Load(folder.Path())->Config().Libraries.at(0), &clock);
  // One person means the plain installation is still there; the demonstration has more than one
  // author and so more than one person.
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM DOCSADM.PEOPLE"), "1");
}

TEST(SqlScript, StatementsAreSplitAtGoAndTheOwnerFilledIn) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> statements;
  };
  // Lines within a statement are joined with a carriage return and line feed whichever ending the
  // script uses, and a GO line that ends in a carriage return still splits. In the third case only
  // a blank line stands between the two GO lines, so no empty statement results.
  const std::vector<Case> cases = {
      {"lines_joined_with_crlf", "SELECT 1\nFROM [OWNER].T\nGO\n", {"SELECT 1\r\nFROM OWN.T"}},
      {"last_statement_needs_no_go", "A\nGO\nB", {"A", "B"}},
      {"comments_and_blank_edges_dropped", "-- note\n\nA\n\nGO\n\nGO\n", {"A"}},
      {"owner_inside_quotes_too", "X '[OWNER].PROFILE'", {"X 'OWN.PROFILE'"}},
      {"windows_line_ends", "A\r\nB\r\nGO\r\nC\r\n", {"A\r\nB", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole list, so an extra, missing or reordered statement fails too.
    EXPECT_EQ(dmsim::ExpandScript(c.script, "OWN"), c.statements);
  }
}

}  // namespace
