// AddActLog: the activity entry of a secured document, in the document's library.

#include "writers/writers_fixture.h"

namespace stockade::writers_test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Two hours before the 10:00 at which new entries are dated in these tests. The quotes belong to
// the value, as Entry() puts it into the statement unchanged.
const std::string kToday = "'2024-01-05 08:00:00.000'";

class ActivityLogTest : public WritersTest {
 protected:
  // An ACTIVITYLOG row; the typist is its author too, the date an SQL literal.
  struct LogRow {
    std::int32_t Id;
    std::int32_t Doc;
    std::string Text;
    std::int32_t Code;
    std::int32_t Typist;
    std::string Date;
  };

  // The INSERT names no columns, so the values must stay in the order of the table: id, document,
  // text, code, two references, author, typist, date, pages, keystrokes.
  void Entry(const LogRow& row, const std::string& library = "LIB1") {
    h.fx.Library(library).Exec("INSERT INTO DOCSADM.ACTIVITYLOG VALUES (" + std::to_string(row.Id) +
                               ", " + std::to_string(row.Doc) + ", " + dmsim::SqlQuote(row.Text) +
                               ", " + std::to_string(row.Code) + ", 0, 0, " +
                               std::to_string(row.Typist) + ", " + std::to_string(row.Typist) +
                               ", " + row.Date + ", 0, 0)");
  }
  // ACTIVITYLOG as "DOCNUMBER|ACTIVITY_DESC|ACTIVITY_TYPE|AUTHOR|TYPIST|START_DATE", by SYSTEM_ID.
  std::vector<std::string> Entries(const std::string& library = "LIB1") {
    // SYSTEM_ID sorts the rows but is not returned, since a new entry's key is not fixed. Entries
    // put in by a test have small ids and so come before the ones AddActLog writes.
    return h.Query(library,
                   "SELECT DOCNUMBER, ACTIVITY_DESC, ACTIVITY_TYPE, AUTHOR, TYPIST, START_DATE "
                   "FROM DOCSADM.ACTIVITYLOG ORDER BY SYSTEM_ID");
  }
  bool Add(const std::string& description, const std::string& library = "LIB1") {
    return W().AddActLog(library, kDoc1, kSecuredActivityType, description);
  }
};

// Row 1 matches on document, code, typist and day and is replaced. Each of the other four differs
// in just one of these and has to stay. Row 2 is only 11 hours older than the new entry but falls
// on the previous calendar day, and DATEDIFF(DAY, ...) counts midnights crossed, not spans of 24
// hours.
TEST_F(ActivityLogTest, ReplacesTheUsersEntryOfTheDay) {
  Entry({1, kDoc1, "earlier today", 23, kAdmin, kToday});
  Entry({2, kDoc1, "yesterday", 23, kAdmin, "'2024-01-04 23:00:00.000'"});
  Entry({3, kDoc1, "another user", 23, kJSmith, kToday});
  Entry({4, kDoc1, "another code", 24, kAdmin, kToday});
  Entry({5, kDoc2, "another document", 23, kAdmin, kToday});
  Start();
  ASSERT_TRUE(Add(kSecuredActivityDescription));

  EXPECT_THAT(Entries(),
              ElementsAre("101|yesterday|23|1001|1001|2024-01-04 23:00:00.000",
                          "101|another user|23|1002|1002|2024-01-05 08:00:00.000",
                          "101|another code|24|1001|1001|2024-01-05 08:00:00.000",
                          "102|another document|23|1001|1001|2024-01-05 08:00:00.000",
                          "101|Secured by Stockade|23|1001|1001|2024-01-05 10:00:00.000"));
  // The key is read back so that the expected INSERT below can contain it.
  const std::string key = Lib1().Scalar(
      "SELECT SYSTEM_ID FROM DOCSADM.ACTIVITYLOG WHERE ACTIVITY_DESC LIKE 'Secured%'");
  EXPECT_GT(std::stoi(key), 100000);
  // The order matters: the DELETE needs the user's id from the first statement, and it must run
  // before the INSERT, or it would remove the new entry too.
  EXPECT_THAT(
      Statements(),
      ElementsAre("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE UPPER(USER_ID) = 'ADMIN'",
                  "DELETE FROM DOCSADM.ACTIVITYLOG WHERE ACTIVITY_TYPE = 23 AND DOCNUMBER = "
                  "101 AND TYPIST = 1001 AND DATEDIFF(DAY, START_DATE, GETUTCDATE()) = 0",
                  "INSERT INTO DOCSADM.ACTIVITYLOG (SYSTEM_ID, DOCNUMBER, ACTIVITY_DESC, "
                  "ACTIVITY_TYPE, REF_DOCUMENT, REF_LIBRARY, AUTHOR, TYPIST, START_DATE, "
                  "PAGES, KEYSTROKES) VALUES (" +
                      key +
                      ", 101, 'Secured by Stockade', 23, 0, 0, 1001, 1001, GETUTCDATE(), "
                      "0, 0)"));
  EXPECT_THAT(h.ui.StatusHistory,
              Contains("Adding activitylog entry for document #101 code 23 description \"Secured "
                       "by Stockade\" in library LIB1"));
}

TEST_F(ActivityLogTest, OracleStatements) {
  // The engine is switched after the session has opened, so only the statements of AddActLog take
  // the Oracle form, with TRUNC on both dates in place of DATEDIFF.
  Start().Library.DatabaseEngine = 2;
  Add(kSecuredActivityDescription);
  const auto statements = Statements();
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_EQ(statements[1],
            "DELETE FROM DOCSADM.ACTIVITYLOG WHERE ACTIVITY_TYPE = 23 AND DOCNUMBER = 101 AND "
            "TYPIST = 1001 AND TRUNC(START_DATE) = TRUNC(SYSDATE)");
  // Only the end is compared, because the text before it contains the new key.
  EXPECT_THAT(statements[2], testing::EndsWith(", 101, 'Secured by Stockade', 23, 0, 0, 1001, "
                                               "1001, SYSDATE, 0, 0)"));
}

// The 70 characters are written trimmed to 68 without looking up the column length. The 75 cause a
// lookup, fit into 80 and keep their outer blanks. The 90 are cut to 80, which leaves 78 letters
// and two blanks, and the blanks are then trimmed. A recorded length of 0 cuts nothing, so the
// server refuses the 90.
TEST_F(ActivityLogTest, DescriptionLengthRule) {
  const std::string seventy = " " + std::string(68, 'x') + " ";
  const std::string seventy_five = " " + std::string(73, 'y') + " ";
  const std::string ninety = std::string(78, 'z') + "  " + std::string(10, 'w');
  struct Case {
    std::string Description;
    int ColumnLength;
    std::string Written;  // empty: the server refuses the text, longer than its column
    bool LengthAsked;
  };
  for (const Case& c :
       {Case{seventy, 80, std::string(68, 'x'), false}, Case{seventy_five, 80, seventy_five, true},
        Case{ninety, 80, std::string(78, 'z'), true}, Case{ninety, 0, "", true}}) {
    SCOPED_TRACE(c.Description);
    WritersWorld world;
    // Changes only the length recorded in DOCSCOLUMN. The column itself stays as it is, which is
    // why the last case can still be refused.
    world.Lib1().Exec(
        "UPDATE DOCSADM.DOCSCOLUMN SET COL_LENGTH = " + std::to_string(c.ColumnLength) +
        " WHERE TBNAME = 'ACTIVITYLOG' AND COLNAME = 'ACTIVITY_DESC'");
    world.Start();
    // An empty Written stands for a refused text, so AddActLog has to return false there and the
    // query below finds no entry.
    EXPECT_EQ(world.W().AddActLog("LIB1", kDoc1, 23, c.Description), !c.Written.empty());
    EXPECT_EQ(world.Lib1().Scalar("SELECT ACTIVITY_DESC FROM DOCSADM.ACTIVITYLOG"), c.Written);
    const auto statements = world.Statements();
    EXPECT_EQ(std::count_if(statements.begin(), statements.end(),
                            [](const std::string& s) { return s.find("COL_LENGTH") != s.npos; }),
              c.LengthAsked ? 1 : 0);
  }
}

// A single quote would end the SQL literal early, so it has to be escaped in the statement and
// come back from the table as one character.
TEST_F(ActivityLogTest, QuoteInTheDescriptionIsKept) {
  Start();
  ASSERT_TRUE(Add("Secured by O'Brien's wall"));
  EXPECT_EQ(Lib1().Scalar("SELECT ACTIVITY_DESC FROM DOCSADM.ACTIVITYLOG"),
            "Secured by O'Brien's wall");
}

// Without the user's SYSTEM_ID the entries of the day cannot be told apart: none is removed.
TEST_F(ActivityLogTest, UserWithoutAPeopleRowDeletesNothing) {
  // The typist is 0, the same value the new entry gets when the user is not found. A DELETE with
  // TYPIST = 0 would remove this row.
  Entry({1, kDoc1, "somebody else", 23, 0, kToday});
  Lib1().Exec("UPDATE DOCSADM.PEOPLE SET USER_ID = 'SOMEONE' WHERE SYSTEM_ID = 1001");
  Start();
  ASSERT_TRUE(Add(kSecuredActivityDescription));
  EXPECT_THAT(Entries(), ElementsAre("101|somebody else|23|0|0|2024-01-05 08:00:00.000",
                                     "101|Secured by Stockade|23|0|0|2024-01-05 10:00:00.000"));
  EXPECT_THAT(Statements(), Not(Contains(HasSubstr("DELETE"))));
}

// The same user has id 2001 in LIB2 and 1001 in LIB1. The entry must carry the id of the library
// it is written to.
TEST_F(ActivityLogTest, WritesInTheDocumentsLibraryAndComesBack) {
  h.fx.AddLibrary("LIB2").Group(30, "ADMINS", 255).Person(2001, "ADMIN", 30);
  Start();
  ASSERT_TRUE(Add(kSecuredActivityDescription, "LIB2"));
  EXPECT_THAT(Entries("LIB2"),
              ElementsAre("101|Secured by Stockade|23|2001|2001|2024-01-05 10:00:00.000"));
  EXPECT_THAT(Entries(), IsEmpty());
  EXPECT_EQ(S().CurrentLibraryName(), "LIB1");
}

// The user's SYSTEM_ID is read once in each library; every entry after that is written with the
// same id as the first.
TEST_F(ActivityLogTest, TheUsersIdIsReadOnceInEachLibrary) {
  h.fx.AddLibrary("LIB2").Group(30, "ADMINS", 255).Person(2001, "ADMIN", 30);
  Start();
  // Going back to each library a second time shows that its id is kept across the switch. The
  // second round replaces the entries of the first, so each library ends with two rows and not
  // four.
  for (const char* library : {"LIB1", "LIB2", "LIB1", "LIB2"}) {
    ASSERT_TRUE(W().AddActLog(library, kDoc1, kSecuredActivityType, kSecuredActivityDescription));
    ASSERT_TRUE(W().AddActLog(library, kDoc2, kSecuredActivityType, "again"));
  }
  EXPECT_THAT(Entries(), ElementsAre("101|Secured by Stockade|23|1001|1001|2024-01-05 10:00:00.000",
                                     "102|again|23|1001|1001|2024-01-05 10:00:00.000"));
  EXPECT_THAT(Entries("LIB2"),
              ElementsAre("101|Secured by Stockade|23|2001|2001|2024-01-05 10:00:00.000",
                          "102|again|23|2001|2001|2024-01-05 10:00:00.000"));
  const auto statements = Statements();
  // The lookup has the same text in both libraries, so 2 means one for each, out of eight calls.
  EXPECT_EQ(std::count(statements.begin(), statements.end(),
                       "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE UPPER(USER_ID) = 'ADMIN'"),
            2);
}

TEST_F(ActivityLogTest, UnknownLibraryFailsAndLeavesTheLibraryCurrent) {
  Start();
  EXPECT_FALSE(Add(kSecuredActivityDescription, "NOLIB"));
  EXPECT_THAT(h.LinesSinceMark(), Contains(Err("unable to connect to library NOLIB")));
  EXPECT_EQ(S().CurrentLibraryName(), "LIB1");
  EXPECT_THAT(Entries(), IsEmpty());
}

// A key of 0 counts as none. It is noticed before the DELETE, so a failed call does not cost the
// user the existing entry of the day.
TEST_F(ActivityLogTest, NoNewKeyFailsWithoutAStatement) {
  h.fx.AddLibrary("LIB2").Group(30, "ADMINS", 255).Person(2001, "ADMIN", 30);
  Start();
  h.sim->GetFaults().NextKeyZero = true;
  EXPECT_FALSE(Add(kSecuredActivityDescription, "LIB2"));
  const auto lines = h.LinesSinceMark();
  const auto error =
      std::find(lines.begin(), lines.end(),
                Err("Unable to retrieve System_ID for inserting new row - cannot continue."));
  ASSERT_NE(error, lines.end());
  // The note has to follow the error directly, so there must be a line after it before the
  // iterator is read.
  ASSERT_NE(error + 1, lines.end());
  EXPECT_EQ(*(error + 1),
            "(Note: If you are using Windows XP, this is a known DM vendor issue described in "
            "SD017875)");
  EXPECT_THAT(Statements(), Not(Contains(HasSubstr("ACTIVITYLOG"))));
  // The switch back to the first library must happen on the failing path too.
  EXPECT_EQ(S().CurrentLibraryName(), "LIB1");
}

}  // namespace
}  // namespace stockade::writers_test
