/*
 * Tests how a library's DOCSCOLUMN link rows become one SELECT that reads the linked values of a
 * document, with a join for each further table whose links are followed. Most tests write a small
 * dictionary into a simulated library, start a session, build the statement for PROFILE and
 * compare its exact text; several also run it for document 101 to show that the server accepts it.
 * The rest cover the alias sequence, the statement kept for each library, and what happens when
 * the dictionary has no links, cannot be read or holds unusable names. The dictionary must be in
 * place before the statement is built, since a kept statement is used again without reading it.
 */
#include "engine/profile_link_query.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/session_harness.h"

namespace stockade {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testsupport::LibraryFixture;

// The line of dashes that closes an error entry in the log.
const std::string kSep(70, '-');
// Error lines are stamped with the fixture clock's time.
const std::string kError = "Error: (2024-01-05 10:00:00 AM) ";

// Counts the lines that begin with the text, for messages that must appear an exact number of
// times, where Contains would accept repeats.
int CountStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  int count = 0;
  for (const std::string& line : lines) count += line.starts_with(start) ? 1 : 0;
  return count;
}

// One DOCSCOLUMN row: `table`.`column` points to `ftable`.SYSTEM_ID (no foreign table: "").
struct DictRow {
  // The SYSTEM_ID of the row. The dictionary is read in this order, so it decides the order of the
  // columns in the statement and which alias each link gets.
  int Id;
  std::string Table;
  std::string Column;
  std::string ForeignTable;
  std::string Key = "X";  // 'F' for a first-level link of PROFILE
};

// Replaces the library's link rows ('F' and 'X') with `rows`, so a test shows its whole
// dictionary.
void SetDictionary(LibraryFixture& lib, const std::vector<DictRow>& rows) {
  // Rows with other keys stay, since only these two kinds are link rows. Without the delete, the
  // library's own links would show up in the expected statements.
  lib.Exec("DELETE FROM DOCSADM.DOCSCOLUMN WHERE CMSKEY IN ('F', 'X')");
  for (const DictRow& row : rows) {
    // A row without a foreign table gets an empty FCOLNAME too. The names are quoted as SQL text,
    // so that a test can store a name holding a quote mark, such as CLIENT'--.
    lib.Exec(
        "INSERT INTO DOCSADM.DOCSCOLUMN (SYSTEM_ID, TBNAME, COLNAME, FTBNAME, FCOLNAME, "
        "CMSKEY) VALUES (" +
        std::to_string(row.Id) + ", " + dmsim::SqlQuote(row.Table) + ", " +
        dmsim::SqlQuote(row.Column) + ", " + dmsim::SqlQuote(row.ForeignTable) + ", " +
        (row.ForeignTable.empty() ? "''" : "'SYSTEM_ID'") + ", " + dmsim::SqlQuote(row.Key) + ")");
  }
}

// Two links on PROFILE and one below MATTER. In this order they take the aliases AA, AB and AC, so
// CLIENT_ID is read through AC.
const std::vector<DictRow> kMatterClient = {
    {601, "PROFILE", "AUTHOR", "PEOPLE", "F"},
    {602, "PROFILE", "MATTER", "MATTER", "F"},
    {603, "MATTER", "CLIENT_ID", "CLIENT"},
};

class ProfileLinkQueryTest : public testing::Test {
 protected:
  // The values form a chain that the expected rows rely on: document 101 has author 1001 and
  // matter 4001, and that matter has client 3001.
  LibraryFixture& AddLibrary(const std::string& name) {
    return h.fx.AddLibrary(name)
        .Group(20, "ADMINS", 255)
        .Person(1001, "ADMIN", 20)
        .Client(3001, "00123")
        .Matter(4001, "00123-01", 3001)
        .Profile(
            {.SystemId = 5001, .DocNumber = 101, .Author = 1001, .Typist = 1001, .Matter = 4001});
  }
  // Marks the log after the session has started, so that LinesSinceMark gives only what the test
  // itself causes. Whatever a library needs must be added before this call.
  Session& Start() {
    Session& s = h.StartFusion();
    h.Mark();
    return s;
  }
  // The statement as the engine completes it, run on the current library: the row's values.
  std::vector<std::string> RunForDocument(const std::string& statement, int doc_number) {
    Session& s = *h.session;
    // The built statement has no WHERE of its own, so the condition can simply be appended, and
    // [OWNER] stays in the text for the session to fill in.
    const SqlResult result =
        s.Sql.Run(statement + " WHERE [OWNER].PROFILE.DOCNUMBER = " + std::to_string(doc_number));
    EXPECT_TRUE(result.Ran());
    EXPECT_EQ(s.pSQL()->ErrorCode(), 0) << s.pSQL()->ErrDescription();
    const auto rows = result.CopyRows();
    // Anything but exactly one row gives an empty list, which then fails the comparison in the
    // test. A join that multiplied the document's row would be noticed this way.
    return rows.size() == 1 ? rows.front() : std::vector<std::string>{};
  }
  // Dictionary queries are known by their first two columns. An empty result means that the
  // statement came from the cache.
  std::vector<std::string> DictionaryQueriesSinceMark() const {
    std::vector<std::string> found;
    for (const std::string& line : h.LinesSinceMark()) {
      if (line.starts_with("SELECT COLNAME, TBNAME")) found.push_back(line);
    }
    return found;
  }

  testsupport::SessionHarness h;
};

// Each link takes the next alias, but a table is joined only for a link that starts from it, and
// under that link's alias. CLIENT_ID is the third link, so MATTER is joined as AC. AUTHOR and
// MATTER are read from PROFILE itself, so AA and AB never appear in the statement, and PEOPLE is
// not joined because no link starts there.
TEST_F(ProfileLinkQueryTest, BuildsTheStatementAndTheParentLinksAndItRuns) {
  SetDictionary(AddLibrary("LIB1"), kMatterClient);
  Session& s = Start();
  ProfileLinkQuery q(s);

  const std::string statement = q.BuildSQLStmt("PROFILE");

  EXPECT_EQ(statement,
            "SELECT [OWNER].PROFILE.AUTHOR, [OWNER].PROFILE.MATTER, AC.CLIENT_ID "
            "FROM [OWNER].PROFILE "
            "LEFT OUTER JOIN [OWNER].MATTER AC ON AC.SYSTEM_ID = [OWNER].PROFILE.MATTER");
  // Only links below the first level become parent and child pairs, so AUTHOR and MATTER add none.
  ASSERT_EQ(q.ParentChildLinks.size(), 1u);
  const ParentChildLink& link = q.ParentChildLinks[0];
  EXPECT_EQ(link.COLNAME, "CLIENT_ID");
  EXPECT_EQ(link.TBNAME, "MATTER");
  EXPECT_EQ(link.FCOLNAME, "SYSTEM_ID");
  EXPECT_EQ(link.FTBNAME, "CLIENT");
  // The state before a document has been looked at: the merge setting is -1 and the three other
  // values are empty.
  EXPECT_EQ(link.MergeSetting, "-1");
  EXPECT_EQ(link.ChildValue + link.ParentValue + link.ExplicitSetting, "");

  EXPECT_THAT(h.ui.StatusHistory,
              Contains("Building the SQL Query for getting the profile link columns in library "
                       "LIB1"));
  const auto log = h.LinesSinceMark();
  // No wall stands on a PD_ table in this library, so the query leaves links to such tables out.
  EXPECT_THAT(log, Contains("SELECT COLNAME, TBNAME, FCOLNAME, FTBNAME FROM DOCSADM.DOCSCOLUMN "
                            "WHERE TBNAME = 'PROFILE' AND COLNAME NOT LIKE 'LAST_%' AND CMSKEY = "
                            "'F' AND FTBNAME NOT LIKE 'PD_%' ORDER BY SYSTEM_ID"));
  EXPECT_THAT(log, Contains("Found foreign link PEOPLE.SYSTEM_ID as 'AA' to PROFILE.AUTHOR"));
  EXPECT_THAT(log, Contains("Found foreign link CLIENT.SYSTEM_ID as 'AC' to MATTER.CLIENT_ID"));
  EXPECT_THAT(log, Contains("Adding ParentChild relationship between MATTER.CLIENT_ID and "
                            "CLIENT.SYSTEM_ID"));

  ASSERT_EQ(q.ProfileSQLCache().size(), 1u);
  EXPECT_EQ(q.ProfileSQLCache()[0].LibraryName, "LIB1");
  EXPECT_EQ(q.ProfileSQLCache()[0].Statement, statement);

  // The values come in the order of the columns: the author, the matter and, through the join, the
  // matter's client.
  EXPECT_THAT(RunForDocument(statement, 101), ElementsAre("1001", "4001", "3001"));
}

// Statements for small dictionaries, each run on the library for document 101 (matter 4001 of
// client 3001, author 1001).
struct GoldenCase {
  const char* Name;
  // Run before the dictionary is replaced and the session started. The statement could not run if
  // a column named by a link did not exist.
  std::vector<std::string> Setup;  // native statements that add the columns the links name
  std::vector<DictRow> Dictionary;
  std::string Statement;
  // Counts links by table and column, not by joins: a table joined twice for the same link still
  // adds one.
  std::size_t ParentLinks;
  std::vector<std::string> Row;
};

// A failing case names itself rather than dumping its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.Name; }

class GoldenStatementTest : public ProfileLinkQueryTest,
                            public testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenStatementTest, BuildsAndRuns) {
  auto& lib = AddLibrary("LIB1");
  // A second matter with its own client, so that a document with two matters gives two different
  // clients, 3001 and 3002.
  lib.Matter(4002, "00456-01", 3002).Client(3002, "00456");
  for (const std::string& sql : GetParam().Setup) lib.Exec(sql);
  SetDictionary(lib, GetParam().Dictionary);
  ProfileLinkQuery q(Start());

  const std::string statement = q.BuildSQLStmt("PROFILE");

  EXPECT_EQ(statement, GetParam().Statement);
  EXPECT_EQ(q.ParentChildLinks.size(), GetParam().ParentLinks);
  // The log must tell of each pair once, also where its table is joined twice.
  EXPECT_EQ(CountStartingWith(h.LinesSinceMark(), "Adding ParentChild relationship"),
            static_cast<int>(GetParam().ParentLinks));
  EXPECT_EQ(RunForDocument(statement, 101), GetParam().Row);
}

// All links of one level are named before the next level is followed. In the cycle case MATTER is
// AA, its links CLIENT_ID and PARENT_MATTER are AB and AC, and only then does CLIENT's HOME_MATTER
// get AD. Its join hangs on AB.CLIENT_ID, the link by which CLIENT was reached. A link that is
// left out uses up no alias, so in the typist case MATTER.TYPIST gets AB. Columns that were added
// but not filled are NULL and read as empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoldenStatementTest,
    testing::Values(
        GoldenCase{"deeper_link_joins_through_its_parents_alias",
                   {"ALTER TABLE DOCSADM.CLIENT ADD COLUMN PARTNER INT",
                    "UPDATE DOCSADM.CLIENT SET PARTNER = 1001"},
                   {{602, "PROFILE", "MATTER", "MATTER", "F"},
                    {603, "MATTER", "CLIENT_ID", "CLIENT"},
                    {604, "CLIENT", "PARTNER", "PEOPLE"}},
                   "SELECT [OWNER].PROFILE.MATTER, AB.CLIENT_ID, AC.PARTNER FROM [OWNER].PROFILE "
                   "LEFT OUTER JOIN [OWNER].MATTER AB ON AB.SYSTEM_ID = [OWNER].PROFILE.MATTER "
                   "LEFT OUTER JOIN [OWNER].CLIENT AC ON AC.SYSTEM_ID = AB.CLIENT_ID",
                   2,
                   {"4001", "3001", "1001"}},
        // Only PROFILE's typist is left out; another table's column of that name is a link.
        GoldenCase{"typist_of_profiles_and_last_columns_left_out",
                   {"ALTER TABLE DOCSADM.MATTER ADD COLUMN TYPIST INT",
                    "ALTER TABLE DOCSADM.MATTER ADD COLUMN LAST_CLIENT INT"},
                   {{601, "PROFILE", "TYPIST", "PEOPLE", "F"},
                    {602, "PROFILE", "LAST_EDIT_ID", "PEOPLE", "F"},
                    {603, "PROFILE", "MATTER", "MATTER", "F"},
                    {604, "MATTER", "LAST_CLIENT", "CLIENT"},
                    {605, "MATTER", "TYPIST", "PEOPLE"}},
                   "SELECT [OWNER].PROFILE.MATTER, AB.TYPIST FROM [OWNER].PROFILE "
                   "LEFT OUTER JOIN [OWNER].MATTER AB ON AB.SYSTEM_ID = [OWNER].PROFILE.MATTER",
                   1,
                   {"4001", ""}},
        GoldenCase{"table_reached_by_two_links_is_joined_twice",
                   {"ALTER TABLE DOCSADM.PROFILE ADD COLUMN OTHER_MATTER INT",
                    "UPDATE DOCSADM.PROFILE SET OTHER_MATTER = 4002"},
                   {{602, "PROFILE", "MATTER", "MATTER", "F"},
                    {603, "PROFILE", "OTHER_MATTER", "MATTER", "F"},
                    {604, "MATTER", "CLIENT_ID", "CLIENT"}},
                   "SELECT [OWNER].PROFILE.MATTER, [OWNER].PROFILE.OTHER_MATTER, AC.CLIENT_ID, "
                   "AD.CLIENT_ID FROM [OWNER].PROFILE "
                   "LEFT OUTER JOIN [OWNER].MATTER AC ON AC.SYSTEM_ID = [OWNER].PROFILE.MATTER "
                   "LEFT OUTER JOIN [OWNER].MATTER AD ON AD.SYSTEM_ID = "
                   "[OWNER].PROFILE.OTHER_MATTER",
                   1,
                   {"4001", "4002", "3001", "3002"}},
        // A table already expanded on the way down is not expanded again, whatever its case.
        GoldenCase{"dictionary_cycle_ends",
                   {"ALTER TABLE DOCSADM.CLIENT ADD COLUMN HOME_MATTER INT",
                    "ALTER TABLE DOCSADM.MATTER ADD COLUMN PARENT_MATTER INT"},
                   {{602, "PROFILE", "MATTER", "MATTER", "F"},
                    {603, "MATTER", "CLIENT_ID", "CLIENT"},
                    {604, "MATTER", "PARENT_MATTER", "matter"},
                    {605, "CLIENT", "HOME_MATTER", "MATTER"}},
                   "SELECT [OWNER].PROFILE.MATTER, AB.CLIENT_ID, AC.PARENT_MATTER, AD.HOME_MATTER "
                   "FROM [OWNER].PROFILE "
                   "LEFT OUTER JOIN [OWNER].MATTER AB ON AB.SYSTEM_ID = [OWNER].PROFILE.MATTER "
                   "LEFT OUTER JOIN [OWNER].MATTER AC ON AC.SYSTEM_ID = [OWNER].PROFILE.MATTER "
                   "LEFT OUTER JOIN [OWNER].CLIENT AD ON AD.SYSTEM_ID = AB.CLIENT_ID",
                   3,
                   {"4001", "3001", "", ""}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Here the dictionary is not replaced, so the filters meet the link rows the simulated library
// comes with. Client 3001 in the row shows that links below the first level are still followed.
TEST_F(ProfileLinkQueryTest, TheLibrarysOwnDictionaryGivesAStatementThatRuns) {
  AddLibrary("LIB1");
  ProfileLinkQuery q(Start());

  const std::string statement = q.BuildSQLStmt("PROFILE");

  ASSERT_THAT(statement, Not(IsEmpty()));
  EXPECT_THAT(statement, Not(HasSubstr("TYPIST")));
  EXPECT_THAT(statement, Not(HasSubstr("LAST_")));
  EXPECT_THAT(statement, Not(HasSubstr("PD_FILE_PART")));
  EXPECT_THAT(RunForDocument(statement, 101), Contains("3001"));
}

// Two-letter aliases in order, passing over SQL keywords.
struct AliasCase {
  const char* Name;
  const char* Given;
  // Empty when no alias is left after the given one.
  const char* Next;
};

// A failing case names itself rather than dumping its bytes.
void PrintTo(const AliasCase& c, std::ostream* os) { *os << c.Name; }

class AliasSequenceTest : public testing::TestWithParam<AliasCase> {};

TEST_P(AliasSequenceTest, NextAlias) {
  EXPECT_EQ(ProfileLinkQuery::NextAlias(GetParam().Given), GetParam().Next);
}

// Nine two-letter words are passed over, one case for each, next to the plain steps: the second
// letter moves first, and after Z the first letter moves on and the second starts again at A. ZZ
// is the last alias.
INSTANTIATE_TEST_SUITE_P(
    Cases, AliasSequenceTest,
    testing::Values(AliasCase{"second_letter_advances", "AA", "AB"},
                    AliasCase{"skips_AS", "AR", "AT"},
                    AliasCase{"first_letter_advances", "AZ", "BA"},
                    AliasCase{"skips_BY", "BX", "BZ"}, AliasCase{"skips_IF", "IE", "IG"},
                    AliasCase{"skips_IN", "IM", "IO"}, AliasCase{"skips_IS", "IR", "IT"},
                    AliasCase{"skips_OF", "OE", "OG"}, AliasCase{"skips_ON", "OM", "OO"},
                    AliasCase{"skips_OR", "OQ", "OS"}, AliasCase{"skips_TO", "TN", "TP"},
                    AliasCase{"last_pair", "ZY", "ZZ"}, AliasCase{"none_after_ZZ", "ZZ", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// Walks the whole sequence from AA until NextAlias gives the empty text. AA to AR are 18 aliases,
// so index 18 would be AS, which is a keyword, and AT takes its place. Of the 26 x 26 = 676 pairs,
// the nine keywords fall out and 667 remain.
TEST(AliasSequence, NineteenthIsATAndThereAre667) {
  std::vector<std::string> given{"AA"};
  while (!given.back().empty()) given.push_back(ProfileLinkQuery::NextAlias(given.back()));
  // Takes off the empty text that ended the loop, so that only real aliases are counted.
  given.pop_back();
  EXPECT_EQ(given[18], "AT");
  EXPECT_EQ(given.size(), 26u * 26u - 9u);
}

// 667 aliases in all: the last first-level link takes ZZ, so its own link below finds none left.
TEST_F(ProfileLinkQueryTest, WhenAliasesRunOutTheLinksBeforeAreUsed) {
  auto& lib = AddLibrary("LIB1");
  std::vector<DictRow> rows;
  // These 666 links use up AA to ZY. They name no foreign table, so nothing is followed below
  // them, and their columns need not exist because this statement is never run.
  for (int i = 1; i <= 666; ++i) {
    rows.push_back({1000 + i, "PROFILE", "C" + std::to_string(i), "", "F"});
  }
  // The highest id on PROFILE, so this link is read last and gets ZZ.
  rows.push_back({1667, "PROFILE", "MATTER", "MATTER", "F"});
  rows.push_back({1668, "MATTER", "CLIENT_ID", "CLIENT"});
  SetDictionary(lib, rows);
  ProfileLinkQuery q(Start());

  const std::string statement = q.BuildSQLStmt("PROFILE");

  // MATTER itself is still read from PROFILE. It is not joined, because the only link that starts
  // from it got no alias.
  EXPECT_THAT(statement, testing::EndsWith(
                             "[OWNER].PROFILE.C666, [OWNER].PROFILE.MATTER FROM [OWNER].PROFILE"));
  const auto log = h.LinesSinceMark();
  EXPECT_THAT(log, Contains("Found foreign link MATTER.SYSTEM_ID as 'ZZ' to PROFILE.MATTER"));
  EXPECT_EQ(CountStartingWith(log, kError + "No table alias left for link MATTER.CLIENT_ID in "
                                            "library LIB1 - the links found before it are used"),
            1);
  // The shortened statement is kept for the library, unlike one whose dictionary query was
  // refused.
  EXPECT_EQ(q.ProfileSQLCache().size(), 1u);
}

// Goes from LIB1 to LIB2 and back with one query object. The statement and the links must follow
// the library that is connected, without mixing the two.
TEST_F(ProfileLinkQueryTest, EachLibraryKeepsItsOwnStatementAndLinks) {
  SetDictionary(AddLibrary("LIB1"), kMatterClient);
  SetDictionary(AddLibrary("LIB2"), {{602, "PROFILE", "MATTER", "MATTER", "F"}});
  Session& s = Start();
  ProfileLinkQuery q(s);

  const std::string first = q.BuildSQLStmt("PROFILE");
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  const std::string second = q.BuildSQLStmt("PROFILE");
  EXPECT_EQ(second, "SELECT [OWNER].PROFILE.MATTER FROM [OWNER].PROFILE");
  // LIB2 has no link below MATTER, so LIB1's pair must not be left standing in the list.
  EXPECT_THAT(q.ParentChildLinks, IsEmpty());

  ASSERT_TRUE(s.ConnectLibrary("LIB1"));
  // From here on both calls must be answered from the cache; the check for dictionary queries
  // below covers them together.
  h.Mark();
  EXPECT_EQ(q.BuildSQLStmt("PROFILE"), first);
  ASSERT_EQ(q.ParentChildLinks.size(), 1u);
  EXPECT_EQ(q.ParentChildLinks[0].TBNAME, "MATTER");

  // A hit clears what the last document left in the links, and reads no dictionary.
  q.ParentChildLinks[0].MergeSetting = "1";
  q.ParentChildLinks[0].ChildValue = "4001";
  q.ParentChildLinks[0].ParentValue = "3001";
  q.ParentChildLinks[0].ExplicitSetting = "1";
  EXPECT_EQ(q.BuildSQLStmt("PROFILE"), first);
  EXPECT_EQ(q.ParentChildLinks[0].MergeSetting, "-1");
  EXPECT_EQ(q.ParentChildLinks[0].ChildValue + q.ParentChildLinks[0].ParentValue +
                q.ParentChildLinks[0].ExplicitSetting,
            "");
  EXPECT_THAT(DictionaryQueriesSinceMark(), IsEmpty());

  // Still one entry for each library, in the order they were first built: the repeated calls for
  // LIB1 added nothing.
  ASSERT_EQ(q.ProfileSQLCache().size(), 2u);
  EXPECT_EQ(q.ProfileSQLCache()[0].LibraryName, "LIB1");
  EXPECT_EQ(q.ProfileSQLCache()[1].LibraryName, "LIB2");
}

// Links into PD_ tables are followed only while a wall stands on such a table.
struct PdCase {
  const char* Name;
  const char* WallTable;  // "" for no wall on a PD_ table
  bool Followed;
};

// A failing case names itself rather than dumping its bytes.
void PrintTo(const PdCase& c, std::ostream* os) { *os << c.Name; }

class PdFilterTest : public ProfileLinkQueryTest, public testing::WithParamInterface<PdCase> {};

TEST_P(PdFilterTest, FollowsPdLinksOnlyWithAWallOnThem) {
  auto& lib = AddLibrary("LIB1");
  // A wall on MATTER stands in each case, so the case without a PD_ wall shows that a wall on some
  // other table does not open the PD_ links.
  lib.FilePart(7001, 4001).InstallSystemTablesForTests().Wall(4001, "MATTER", {{20, 255}});
  if (*GetParam().WallTable != '\0') {
    // Written as a plain insert so that the table name is stored exactly as the case gives it,
    // with or without the owner in front. Both forms must be recognised.
    lib.Exec(std::string("INSERT INTO DOCSADM.STOCKADE_LINK (PERSONORGROUP, THING, TABLE_NAME, "
                         "ACCESSRIGHTS) VALUES (20, 7001, '") +
             GetParam().WallTable + "', 255)");
  }
  SetDictionary(lib, {{602, "PROFILE", "MATTER", "MATTER", "F"},
                      {603, "PROFILE", "PD_FILE_PART", "PD_FILE_PART", "F"},
                      {604, "PD_FILE_PART", "MATTER", "MATTER"}});
  ProfileLinkQuery q(Start());

  const std::string statement = q.BuildSQLStmt("PROFILE");

  if (GetParam().Followed) {
    // The two PROFILE links take AA and AB, so the link below PD_FILE_PART gets AC and its table
    // is joined under that name.
    EXPECT_EQ(statement,
              "SELECT [OWNER].PROFILE.MATTER, [OWNER].PROFILE.PD_FILE_PART, AC.MATTER "
              "FROM [OWNER].PROFILE LEFT OUTER JOIN [OWNER].PD_FILE_PART AC "
              "ON AC.SYSTEM_ID = [OWNER].PROFILE.PD_FILE_PART");
    EXPECT_EQ(q.ParentChildLinks.size(), 1u);
    // With such a wall the filter must be gone from each dictionary query, not only from the one
    // for PROFILE.
    EXPECT_THAT(DictionaryQueriesSinceMark(), testing::Each(Not(HasSubstr("NOT LIKE 'PD_%'"))));
  } else {
    // Leaving out the link to PD_FILE_PART also cuts off the MATTER column below it, since nothing
    // else leads to that table.
    EXPECT_EQ(statement, "SELECT [OWNER].PROFILE.MATTER FROM [OWNER].PROFILE");
    EXPECT_THAT(q.ParentChildLinks, IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PdFilterTest,
                         testing::Values(PdCase{"no_pd_wall", "", false},
                                         PdCase{"owner_qualified", "DOCSADM.PD_FILE_PART", true},
                                         PdCase{"unqualified", "PD_FILE_PART", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ProfileLinkQueryTest, NoLinkColumnBuildsNothingAndTriesAgainNextTime) {
  // The only link starts from MATTER, and without a link from PROFILE that table is never reached.
  SetDictionary(AddLibrary("LIB1"), {{603, "MATTER", "CLIENT_ID", "CLIENT"}});
  ProfileLinkQuery q(Start());

  EXPECT_EQ(q.BuildSQLStmt("PROFILE"), "");
  EXPECT_THAT(q.ProfileSQLCache(), IsEmpty());
  const auto log = h.LinesSinceMark();
  ASSERT_GE(log.size(), 2u);
  // The error and the closing dashes must be the last two lines, so nothing more is logged after
  // giving up.
  EXPECT_EQ(log[log.size() - 2], kError + "Unable to create SQL Statement for table PROFILE");
  EXPECT_EQ(log.back(), kSep);

  h.Mark();
  // An empty result is not kept, so the second call asks the dictionary again. It sends one query,
  // because without first-level links there is no next level to read.
  EXPECT_EQ(q.BuildSQLStmt("PROFILE"), "");
  EXPECT_EQ(DictionaryQueriesSinceMark().size(), 1u);
}

// A dictionary that could not be read is not a dictionary without links: nothing is kept, so
// documents are never secured by a statement missing some of their walled items.
TEST_F(ProfileLinkQueryTest, RejectedDictionaryQueryBuildsNothing) {
  SetDictionary(AddLibrary("LIB1"), kMatterClient);
  Session& s = Start();
  ProfileLinkQuery q(s);
  h.sim->GetFaults().ExecuteServerInterface = true;
  // Only the query for the deeper links is refused. PROFILE's own links are read before that, so
  // the test shows that a half-read dictionary is thrown away and not used as far as it goes.
  h.sim->GetFaults().ExecuteFailsContaining = "CMSKEY = 'X'";

  EXPECT_EQ(q.BuildSQLStmt("PROFILE"), "");
  EXPECT_THAT(q.ProfileSQLCache(), IsEmpty());
  EXPECT_THAT(q.ParentChildLinks, IsEmpty());

  // Once the server answers again, the next call must build the full statement, with the client's
  // column, and keep it.
  h.sim->GetFaults().ExecuteServerInterface = false;
  EXPECT_THAT(q.BuildSQLStmt("PROFILE"), HasSubstr("AC.CLIENT_ID"));
  EXPECT_EQ(q.ProfileSQLCache().size(), 1u);
}

TEST_F(ProfileLinkQueryTest, RunTimeErrorIsLoggedAndBuildsNothing) {
  SetDictionary(AddLibrary("LIB1"), kMatterClient);
  ProfileLinkQuery q(Start());
  // Set only after Start, so that the session opens normally and the error first comes up while
  // the statement is being built.
  h.factory->ColumnValueRaises = true;

  EXPECT_EQ(q.BuildSQLStmt("PROFILE"), "");
  EXPECT_THAT(q.ProfileSQLCache(), IsEmpty());
  // The name of the method is logged as a line of its own, and the error does not reach the
  // caller.
  EXPECT_THAT(h.LinesSinceMark(), Contains("BuildSQLStmt:"));
}

// Names read from the dictionary go into the statement only when they are plain identifiers.
TEST_F(ProfileLinkQueryTest, LinksWithUnusableNamesAreLeftOut) {
  // One bad name is the column of a first-level link, the other the foreign table of a deeper one,
  // so both levels and both ends of a link are tried.
  SetDictionary(AddLibrary("LIB1"), {{601, "PROFILE", "AUTHOR; DROP TABLE X", "PEOPLE", "F"},
                                     {602, "PROFILE", "MATTER", "MATTER", "F"},
                                     {603, "MATTER", "CLIENT_ID", "CLIENT'--"}});
  ProfileLinkQuery q(Start());

  // The good link between the two is still used; a bad name costs only its own link, not the whole
  // statement.
  EXPECT_EQ(q.BuildSQLStmt("PROFILE"), "SELECT [OWNER].PROFILE.MATTER FROM [OWNER].PROFILE");
  const auto log = h.LinesSinceMark();
  // The log shows the name as it stands in the dictionary, so that the row can be found there.
  EXPECT_THAT(
      log, Contains(kError + "Link PROFILE.AUTHOR; DROP TABLE X to PEOPLE.SYSTEM_ID in DOCSCOLUMN "
                             "has a name that cannot go into a statement and is left out"));
  EXPECT_THAT(log, Contains(kError +
                            "Link MATTER.CLIENT_ID to CLIENT'--.SYSTEM_ID in DOCSCOLUMN has a name "
                            "that cannot go into a statement and is left out"));
}

}  // namespace
}  // namespace stockade
