// The `dmsim` command, run as a separate process the way people and scripts run it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dmsim/command/dmsim_process.h"

namespace {

namespace fs = std::filesystem;
using dmsim_command_test::DmsimOnFixture;
using dmsim_command_test::Result;
using dmsim_command_test::RunDmsim;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::StartsWith;

// Runs the command as a child process and checks three things each time: exit code, standard
// output and standard error. Some tests make their own installation in a temporary folder; the
// others share a fixture with two libraries, saved before the first run. After a write, those
// tests mostly query the fixture directly instead of trusting the printed text. The expected exit
// codes are 0 for success, 1 for a failure while running and 2 for a malformed command line.
TEST(DmsimInit, CreatesTheInstallationOnceUnlessForced) {
  testsupport::TempFolder root;
  const fs::path home = root.Path() / "dm";

  const Result created = RunDmsim(home, {"init"});
  EXPECT_EQ(created.Exit, 0) << created.Err;
  EXPECT_TRUE(fs::exists(home / "dmsim.ini"));
  EXPECT_TRUE(fs::exists(home / "registry.ini"));

  // Something to lose: a document added to the first installation.
  ASSERT_EQ(RunDmsim(home, {"add", "LIB1", "DOCNAME=keep me"}).Exit, 0);
  // A plain `init` leaves no documents, so the count of 1 checked below is the document just
  // added. It shows that the refused run stopped before it replaced any data.
  const Result again = RunDmsim(home, {"init", "--demo"});
  EXPECT_EQ(again.Exit, 1);
  EXPECT_THAT(again.Err, HasSubstr("already exists"));
  EXPECT_EQ(RunDmsim(home, {"sql", "LIB1", "SELECT COUNT(*) AS N FROM DOCSADM.PROFILE"}).Out,
            "N\n1\n");

  const Result forced = RunDmsim(home, {"init", "--demo", "--force"});
  EXPECT_EQ(forced.Exit, 0) << forced.Err;
  // The demo data brings documents of its own, so a total count could not show that the old
  // installation is gone. Looking for the one known name does: the header is followed by 0.
  const Result demo_docs = RunDmsim(
      home, {"sql", "LIB1", "SELECT COUNT(*) AS N FROM DOCSADM.PROFILE WHERE DOCNAME = 'keep me'"});
  EXPECT_EQ(demo_docs.Out, "N\n0\n");
}

TEST(DmsimInit, DemoDataIsThereToQuery) {
  testsupport::TempFolder root;
  const fs::path home = root.Path() / "demo";
  ASSERT_EQ(RunDmsim(home, {"init", "--demo"}).Exit, 0);

  EXPECT_EQ(RunDmsim(home, {"libraries"}).Out, "LIB1\t3\tDOCSADM\nLIB2\t3\tDOCSADM\n");
  // The library is given in lower case although it is listed as LIB1, so the name has to match in
  // any case. TOP 1 with the descending order picks one fixed row out of the demo links.
  const Result walls = RunDmsim(
      home, {"sql", "lib1",
             "SELECT TOP 1 THING, TABLE_NAME FROM DOCSADM.STOCKADE_LINK ORDER BY THING DESC"});
  EXPECT_EQ(walls.Exit, 0) << walls.Err;
  EXPECT_EQ(walls.Out, "THING\tTABLE_NAME\n4008\tDOCSADM.MATTER\n");
  const Result queue = RunDmsim(home, {"sql", "LIB1",
                                       "SELECT COUNT(*) AS \"COUNT\" FROM DOCSADM.NEEDS_SECURING "
                                       "WHERE STATUS = 0 AND LOCKED_BY = ''"});
  // Any count without a leading zero passes, so the demo queue can grow without breaking the test,
  // while an empty queue (0) fails.
  EXPECT_THAT(queue.Out, MatchesRegex("COUNT\n[1-9][0-9]*\n"));
}

TEST(DmsimCommand, UsageErrorsExitWithTwo) {
  testsupport::DmFixture fx;
  fx.AddLibrary("LIB1");
  fx.Save();
  // In order: no command, an unknown command, an unknown option, a surplus argument, a missing
  // statement, a missing assignment, a document number that is not a number, an assignment without
  // '=', two column names with characters that are not allowed, one column given twice in
  // different case, and `add` with no values. The installation is valid, so only the arguments can
  // be at fault.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"init", "--bogus"},
      {"libraries", "extra"},
      {"sql", "LIB1"},
      {"edit", "LIB1", "101"},
      {"edit", "LIB1", "abc", "DOCNAME=x"},
      {"edit", "LIB1", "101", "DOCNAME"},
      {"edit", "LIB1", "101", "DOC NAME=x"},
      {"edit", "LIB1", "101", "STATUS;--=1"},
      {"add", "LIB1", "DOCNAME=a", "docname=b"},
      {"add", "LIB1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Result result = RunDmsim(fx.Home(), args);
    EXPECT_EQ(result.Exit, 2);
    EXPECT_THAT(result.Err, HasSubstr("usage: dmsim"));
  }
}

TEST(DmsimCommand, WithoutInstallationNothingRuns) {
  testsupport::TempFolder root;
  // The folder "none" is never created, but its parent is, and that is where RunDmsim puts the
  // captured output.
  const Result result = RunDmsim(root.Path() / "none", {"libraries"});
  EXPECT_EQ(result.Exit, 1);
  EXPECT_THAT(result.Err, HasSubstr("dmsim init"));
}

TEST_F(DmsimOnFixture, SqlPrintsRowsWithAHeaderAndNullAsEmpty) {
  const Result result = RunDmsim(
      fx.Home(),
      {"sql", "LIB1", "SELECT DOCNUMBER, TYPIST, DOCNAME FROM DOCSADM.PROFILE ORDER BY DOCNUMBER"});
  EXPECT_EQ(result.Exit, 0) << result.Err;
  // Document 102 has no typist, which gives two tabs in a row. The empty field keeps its place, so
  // a script can still split the line by column.
  EXPECT_EQ(result.Out,
            "DOCNUMBER\tTYPIST\tDOCNAME\n101\t1001\tDocument 101\n102\t\tDocument 102\n");

  // A query without rows still prints its header, so an empty result differs from a rejected
  // statement, which prints nothing to standard output.
  const Result none =
      RunDmsim(fx.Home(), {"sql", "LIB1", "SELECT DOCNUMBER FROM DOCSADM.PROFILE WHERE 1 = 0"});
  EXPECT_EQ(none.Out, "DOCNUMBER\n");
}

TEST_F(DmsimOnFixture, SqlReportsRowsAffectedOrTheRejection) {
  const Result update = RunDmsim(
      fx.Home(), {"sql", "LIB1", "UPDATE DOCSADM.PROFILE SET STATUS = 19 WHERE AUTHOR = 1001"});
  EXPECT_EQ(update.Exit, 0) << update.Err;
  EXPECT_EQ(update.Out, "2 row(s) affected\n");
  // DISTINCT gives a single row only if both documents now hold 19, which confirms the printed
  // count of 2 in the data itself.
  EXPECT_THAT(lib.Query("SELECT DISTINCT STATUS FROM DOCSADM.PROFILE"), ElementsAre("19"));

  struct Case {
    const char* name;
    const char* statement;
  };
  const Case rejected[] = {
      {"syntax", "SELEKT * FROM DOCSADM.PROFILE"},
      {"unknown_owner", "SELECT * FROM OTHER.PROFILE"},
      {"unknown_table", "SELECT * FROM DOCSADM.NOPE"},
  };
  for (const Case& c : rejected) {
    SCOPED_TRACE(c.name);
    const Result result = RunDmsim(fx.Home(), {"sql", "LIB1", c.statement});
    EXPECT_EQ(result.Exit, 1);
    EXPECT_THAT(result.Err, StartsWith("dmsim: error "));
    // Standard output stays empty on a rejection, so a script that reads it cannot take the error
    // text for rows.
    EXPECT_THAT(result.Out, IsEmpty());
  }
}

TEST_F(DmsimOnFixture, EditChangesTheProfileAsADmUserAndStampsTheEditDates) {
  // No shell or SQL quoting is applied here, so the command itself must escape the apostrophe in
  // O'Brien. The bare word NULL has to be stored as a real null, not as text, and library and
  // column names are accepted in lower case.
  const Result result = RunDmsim(
      fx.Home(), {"edit", "lib1", "101", "docname=O'Brien's memo", "STATUS=3", "MATTER=NULL"});
  EXPECT_EQ(result.Exit, 0) << result.Err;
  EXPECT_EQ(result.Out, "1 row(s) affected\n");
  EXPECT_THAT(
      lib.Query("SELECT DOCNAME, STATUS, MATTER FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101"),
      ElementsAre("O'Brien's memo|3|NULL"));
  // Stamped with the server's current time, so a trigger sees an edit.
  const std::string edited =
      lib.Scalar("SELECT LAST_EDIT_DATE FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101");
  EXPECT_THAT(edited, MatchesRegex("20[0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9:.]+"));
  // Text comparison is enough because the format runs from year down to fraction. The fixture's
  // own date is 2024-01-01 09:00, so an unstamped row would fail here.
  EXPECT_GT(edited, "2024-01-02");
  EXPECT_EQ(lib.Scalar("SELECT LAST_PRF_EDIT_DATE FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101"),
            edited);
  // The neighbouring document keeps its fixture date, so the stamp is limited to the edited row.
  EXPECT_THAT(lib.Query("SELECT LAST_EDIT_DATE FROM DOCSADM.PROFILE WHERE DOCNUMBER = 102"),
              ElementsAre("2024-01-01 09:00:00.000"));
}

TEST_F(DmsimOnFixture, RunTimeErrorsPrintTheErrorNotTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // These command lines are well formed and fail only when they meet the data: a missing document
  // or library, an unknown column (207), text for a number (245) and text for a date (241). That
  // is why the exit code is 1 and no usage text may appear.
  const Case cases[] = {
      {{"edit", "LIB1", "999", "STATUS=0"}, "no document 999"},
      {{"sql", "NOLIB", "SELECT 1"}, "no library NOLIB"},
      {{"edit", "LIB1", "101", "NOSUCH=1"}, "error 207: "},
      {{"add", "LIB1", "DOCNAME=x", "NOSUCH=1"}, "error 207: "},
      {{"edit", "LIB1", "101", "STATUS=three"}, "error 245: "},
      {{"edit", "LIB1", "101", "LAST_EDIT_DATE=yesterday"}, "error 241: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Result result = RunDmsim(fx.Home(), c.args);
    EXPECT_EQ(result.Exit, 1);
    EXPECT_THAT(result.Err, HasSubstr(c.error));
    EXPECT_THAT(result.Err, testing::Not(HasSubstr("usage:")));
  }
  // Still the two fixture documents, so the failed `add` left no partial row behind.
  EXPECT_THAT(lib.Query("SELECT COUNT(*) FROM DOCSADM.PROFILE"), ElementsAre("2"));
  // Document 101 was the target of three failed edits. Its status and its edit date are both
  // unchanged, so a rejected edit does not stamp the row either.
  EXPECT_THAT(lib.Query("SELECT STATUS, LAST_EDIT_DATE FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101"),
              ElementsAre("0|2024-01-01 09:00:00.000"));
}

TEST_F(DmsimOnFixture, AddCreatesAProfileWithNewKeys) {
  const Result added =
      RunDmsim(fx.Home(), {"add", "LIB1", "DOCNAME=New ' one", "AUTHOR=1001", "TYPIST=1001"});
  ASSERT_EQ(added.Exit, 0) << added.Err;
  std::string doc_number;
  std::string system_id;
  std::istringstream lines(added.Out);
  std::string header;
  std::getline(lines, header);
  EXPECT_EQ(header, "DOCNUMBER\tSYSTEM_ID");
  // The values are split at the tab. If the second line were missing, both strings would stay
  // empty and std::stoi would throw.
  lines >> doc_number >> system_id;
  // Generated keys start above 100000, well clear of fixture numbers such as 101 and 5001.
  EXPECT_GT(std::stoi(doc_number), 100000);
  EXPECT_GT(std::stoi(system_id), 100000);
  EXPECT_NE(doc_number, system_id);
  // Only name, author and typist were given. Status and default rights must come out as 0, and
  // both edit dates must be filled in.
  EXPECT_THAT(lib.Query("SELECT SYSTEM_ID, DOCNAME, AUTHOR, STATUS, DEFAULT_RIGHTS, "
                        "LAST_EDIT_DATE IS NOT NULL, LAST_PRF_EDIT_DATE IS NOT NULL FROM "
                        "DOCSADM.PROFILE WHERE DOCNUMBER = " +
                        doc_number),
              ElementsAre(system_id + "|New ' one|1001|0|0|1|1"));

  // A DOCNUMBER given by the caller is kept instead of a generated one. LIB2 starts without
  // documents, so the query needs no WHERE to find just this row.
  const Result given = RunDmsim(fx.Home(), {"add", "LIB2", "DOCNUMBER=777", "STATUS=19"});
  ASSERT_EQ(given.Exit, 0) << given.Err;
  EXPECT_THAT(fx.Library("LIB2").Query("SELECT DOCNUMBER, STATUS FROM DOCSADM.PROFILE"),
              ElementsAre("777|19"));
}

}  // namespace
