// "Remove Duplicate Security": the rights a pair keeps and the SECURITY rows left behind.

#include "tools/duplicate_security.h"

#include <map>
#include <set>

#include "tools_world.h"

namespace stockade::tools_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The library's name is part of the text, so it fits only tests that work on LIB1.
constexpr const char* kFirstQuestion =
    "Are you sure you want to remove duplicate security entries in library LIB1?";

// RightsToKeep gets the ACCESSRIGHTS values of one pair and returns the value its single row will
// hold, so the rule can be checked here without a database.
TEST(DuplicateSecurityRightsTest, ADenyWinsAndNoAccessIsInvented) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> values;
    std::int32_t plain;     // ENHANCED_ACL not 'Y': 0 takes every right away
    std::int32_t enhanced;  // ENHANCED_ACL 'Y'
  };
  // For {45, 63, 63} the largest value wins, 63. For {0, 45} the answer depends on the flag: plain
  // lists keep 0, enhanced ones the grant of 45. 16711680 wins over both 255 and 0 in either mode.
  // Negative values are not kept, so a pair with nothing else falls to 0, which gives no access.
  const Case cases[] = {
      {"largest_grant", {45, 63, 63}, 63, 63},
      {"deny_over_full_access", {255, 16711680}, 16711680, 16711680},
      {"deny_over_zero", {0, 16711680}, 16711680, 16711680},
      {"zeros_stay_zero", {0, 0}, 0, 0},
      {"zero_beside_a_grant", {0, 45}, 0, 45},
      {"negative_only", {-1, -3}, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DuplicateSecurityRemoval::RightsToKeep(c.values, false), c.plain) << c.name;
    EXPECT_EQ(DuplicateSecurityRemoval::RightsToKeep(c.values, true), c.enhanced) << c.name;
  }
}

// Build sets up LIB1 but does not start the session; a test calls w.Start() itself, after any rows
// it still wants to add. Run then clicks the command in that session.
class DuplicateSecurityTest : public testing::Test {
 protected:
  // THING 500 (12: 45, 63, 63), 501 (12: 255, 16711680), 502 (12: 0, 0), 503 (12: 0, 45),
  // 504 (12: 45; 14: 45), and the public row (0, 0, 255) that the library switch keeps.
  testsupport::LibraryFixture& Build(const std::string& enhanced_acl = "N") {
    dmsim::SchemaOptions schema;
    schema.EnhancedAcl = enhanced_acl;
    // The rows of 504 agree in THING and ACCESSRIGHTS but have different trustees. They are two
    // pairs, not duplicates, and must both survive.
    return w.AddLibrary("LIB1", schema)
        .Security(500, 12, 45)
        .Security(500, 12, 63)
        .Security(500, 12, 63)
        .Security(501, 12, 255)
        .Security(501, 12, 16711680)
        .Security(502, 12, 0)
        .Security(502, 12, 0)
        .Security(503, 12, 0)
        .Security(503, 12, 45)
        .Security(504, 12, 45)
        .Security(504, 14, 45);
  }
  // A new removal object is made for each run, so a second run can rely only on what stands in the
  // table.
  void Run() { DuplicateSecurityRemoval(w.S()).MNStockadeRemoveDupSecurity_Click(); }

  ToolsWorld w;
};

// Takes Build and Run from the fixture above and adds the ENHANCED_ACL value as parameter. Tests
// on the plain fixture are therefore not repeated for both values.
class DuplicateSecurityAclTest : public DuplicateSecurityTest,
                                 public testing::WithParamInterface<const char*> {};

// The library starts with 12 rows, the public one included. Reducing 500 takes away two of them,
// and 501, 502 and 503 one each, which leaves the 7 expected.
TEST_P(DuplicateSecurityAclTest, EachPairBecomesOneRowAndASecondRunChangesNothing) {
  const std::string acl = GetParam();
  Build(acl);
  w.Start();

  Run();

  // With enhanced access lists 0 is no deny, so the grant beside it is kept.
  const std::vector<std::string> expected = {"0|0|255",
                                             "500|12|63",
                                             "501|12|16711680",
                                             "502|12|0",
                                             acl == "Y" ? "503|12|45" : "503|12|0",
                                             "504|12|45",
                                             "504|14|45"};
  EXPECT_EQ(w.Security(), expected);
  // The 4 counts pairs that hold duplicates, 500 to 503, not the 5 rows that disappear.
  // TakeMessages empties the list, so the check after the second run sees that run's messages
  // alone.
  EXPECT_THAT(w.TakeMessages(),
              ElementsAre(kFirstQuestion,
                          "You are about to remove 4 security entries from library LIB1 - do you "
                          "want to continue?",
                          "A total of 4 duplicate security items were processed"));
  EXPECT_THAT(w.Problems(), IsEmpty());

  Run();

  // Each pair now has a single row, so the second run ends after its first question and never asks
  // the one with the count.
  EXPECT_EQ(w.Security(), expected);
  EXPECT_THAT(w.TakeMessages(),
              ElementsAre(kFirstQuestion, "No duplicate security entries found in library LIB1"));
}

// Of the expected rows only the one for 503 differs between the two values.
INSTANTIATE_TEST_SUITE_P(EnhancedAcl, DuplicateSecurityAclTest, testing::Values("N", "Y"));

TEST_F(DuplicateSecurityTest, NoToTheSecondQuestionChangesNothing) {
  Build();
  w.Start();
  const std::vector<std::string> before = w.Security();
  // The answers are used in order: yes to the general question, no to the one that names the
  // count. The table must still be untouched at that point.
  w.h.ui.MessageAnswers = {platform::ui::kAnswerYes, platform::ui::kAnswerNo};

  Run();

  EXPECT_EQ(w.Security(), before);
  ASSERT_EQ(w.h.ui.Messages.size(), 3u);
  EXPECT_EQ(w.h.ui.Messages[0].Style, 4);
  EXPECT_EQ(w.h.ui.Messages[1].Style, 36);
  EXPECT_EQ(w.h.ui.Messages[2].Prompt, "Procedure canceled");
  EXPECT_EQ(w.h.ui.Messages[2].Style, 64);
}

// The distinct ACCESSRIGHTS of every (THING, PERSONORGROUP) pair.
std::map<std::string, std::set<std::string>> ValuesByPair(ToolsWorld& w) {
  // The row "500|12|63" is cut at its last bar into the pair "500|12" and the value "63". A set
  // drops repeats, so callers see which values a pair holds but not in how many rows.
  std::map<std::string, std::set<std::string>> values;
  for (const std::string& row : w.Security()) {
    const std::size_t cut = row.rfind('|');
    values[row.substr(0, cut)].insert(row.substr(cut + 1));
  }
  return values;
}

// The first function builds a world, the second runs the command that gets interrupted, and the
// third checks what the interruption left and then runs the command again.
TEST(DuplicateSecurityStopTest, NoPairLosesItsKeptValueOrADenyAndTheNextRunFinishes) {
  // 500 keeps 63; 501 keeps its deny; 505 holds no value it could keep and gets 0.
  auto build = [](ToolsWorld& w) {
    w.AddLibrary("LIB1")
        .Security(500, 12, 45)
        .Security(500, 12, 63)
        .Security(500, 12, 63)
        .Security(501, 12, 255)
        .Security(501, 12, 16711680)
        .Security(501, 12, 16711680)
        .Security(505, 12, -1)
        .Security(505, 12, -3);
    w.Start();
  };
  // 63 and 16711680 already stand in their pairs, so those two need deletes only. The 0 for 505 is
  // in no row yet and has to be written before the old rows may go.
  const std::map<std::string, std::string> kept = {
      {"500|12", "63"}, {"501|12", "16711680"}, {"505|12", "0"}};
  const std::vector<std::string> repaired = {"0|0|255", "500|12|63", "501|12|16711680", "505|12|0"};
  // Kept outside the functions because the set-up fills it and the check reads it.
  std::map<std::string, std::set<std::string>> before;
  InterruptAtEachStatement(
      [&](ToolsWorld& w) {
        build(w);
        before = ValuesByPair(w);
      },
      [](ToolsWorld& w) { DuplicateSecurityRemoval(w.S()).MNStockadeRemoveDupSecurity_Click(); },
      [&](ToolsWorld& w) {
        std::map<std::string, std::set<std::string>> now = ValuesByPair(w);
        for (const auto& [pair, keep] : kept) {
          SCOPED_TRACE(pair);
          // A pair may hold its old values and the one to keep, nothing else. For 505 that is -1,
          // -3 and 0.
          std::set<std::string> allowed = before[pair];
          allowed.insert(keep);
          EXPECT_THAT(now[pair], testing::IsSubsetOf(allowed));
          // An empty set passes the subset check above, so a pair that lost all its rows has to be
          // caught separately.
          EXPECT_FALSE(now[pair].empty());
          // What the pair keeps stands from the moment it stood; a deny never goes.
          if (before[pair].contains(keep)) {
            EXPECT_TRUE(now[pair].contains(keep));
          }
          if (before[pair].contains("16711680")) {
            EXPECT_TRUE(now[pair].contains("16711680"));
          }
        }
        // Run in the same library, from whatever state the interruption left, and it must reach
        // the same end from each of them.
        DuplicateSecurityRemoval(w.S()).MNStockadeRemoveDupSecurity_Click();
        EXPECT_EQ(w.Security(), repaired);
      });
}

TEST_F(DuplicateSecurityTest, AValueWrittenBetweenTheReadAndTheDeleteSurvives) {
  w.AddLibrary("LIB1").Security(500, 12, 45).Security(500, 12, 63).Security(500, 12, 63);
  w.Start();
  // Another workstation's securing denies the trustee after the pair was read.
  bool written = false;
  // The hook sees a statement before it runs and is used here for its timing alone: returning
  // nothing lets the statement through. The flag makes the foreign row appear once, ahead of the
  // first DELETE.
  w.h.factory->RejectWhen = [&](const std::string& sql) -> std::optional<std::int32_t> {
    if (!written && sql.starts_with("DELETE")) {
      written = true;
      w.Lib().Security(500, 12, 16711680);
    }
    return std::nullopt;
  };

  Run();

  EXPECT_TRUE(written);
  // The old 45 and the spare 63 are gone, but the deny stays. Deletes must therefore name the
  // values that were read; one by THING and PERSONORGROUP alone would have wiped out the new row.
  EXPECT_THAT(w.Security(), ElementsAre("0|0|255", "500|12|63", "500|12|16711680"));

  Run();

  // The pair now holds 63 and the deny, which makes it a duplicate again, and the deny wins.
  EXPECT_THAT(w.Security(), ElementsAre("0|0|255", "500|12|16711680"));
}

TEST_F(DuplicateSecurityTest, ARowThatCannotBeWrittenLeavesThePairAndIsNamed) {
  // 500 holds the value it keeps, so a delete is enough. 505 needs a new row with 0, and that is
  // the insert refused below.
  w.AddLibrary("LIB1")
      .Security(500, 12, 45)
      .Security(500, 12, 45)
      .Security(505, 12, -1)
      .Security(505, 12, -3);
  w.Start();
  w.h.factory->RejectWhen = [&](const std::string& sql) -> std::optional<std::int32_t> {
    // A returned number makes the statement fail with that error. The deletes still work, so the
    // rows of 505 survive because the command leaves them, not because the database refuses.
    if (sql.starts_with("INSERT INTO DOCSADM.SECURITY")) return 2627;
    return std::nullopt;
  };

  Run();

  EXPECT_THAT(w.Security(), ElementsAre("0|0|255", "500|12|45", "505|12|-3", "505|12|-1"));
  EXPECT_THAT(w.Problems(),
              ElementsAre(Err("SECURITY row THING 505 PERSONORGROUP 12 ACCESSRIGHTS 0 could not "
                              "be written - the rows of the pair were left as they were")));
  const std::vector<std::string> messages = w.TakeMessages();
  ASSERT_EQ(messages.size(), 3u);
  // Only 500 counts as processed; 505 is counted in the error part. The log's path is known at run
  // time only, so it is taken from the session.
  EXPECT_EQ(messages[2],
            "A total of 1 duplicate security items were processed\r\nError: 1 "
            "row(s) could not be written back - see " +
                w.S().Log.CurrentLogFile());
}

TEST_F(DuplicateSecurityTest, RowsWithAnEmptyValueAreNeverTakenForEveryone) {
  // If NULL were read as 0, the two NULL rows of 600 would fall in with its row for trustee 0 and
  // everyone could end up with 255. For 601 the trustee is known, but one of its values is not, so
  // no rights can be worked out.
  w.AddLibrary("LIB1")
      .Security(600, 0, 45)
      .Exec(
          "INSERT INTO DOCSADM.SECURITY (THING, PERSONORGROUP, ACCESSRIGHTS) VALUES "
          "(600, NULL, 255), (600, NULL, 255), (601, 12, NULL), (601, 12, 63)");
  w.Start();
  const std::vector<std::string> before = w.Security();

  Run();

  // Nothing may change, not even the two equal NULL rows of 600. The command names both cases in
  // the log instead.
  EXPECT_EQ(w.Security(), before);
  EXPECT_THAT(w.Problems(),
              ElementsAre(Warn("duplicate SECURITY rows with THING '600' and PERSONORGROUP '' "
                               "skipped - an empty value is not a trustee"),
                          Warn("SECURITY rows of THING 601 PERSONORGROUP 12 include an empty "
                               "ACCESSRIGHTS - left unchanged")));
}

TEST_F(DuplicateSecurityTest, ProgressForEveryPairAndAYieldAtEveryTenth) {
  testsupport::LibraryFixture& lib = w.AddLibrary("LIB1");
  // Things 700 to 724 give 25 pairs of two equal rows.
  for (int thing = 700; thing < 725; ++thing) lib.Security(thing, 12, 45).Security(thing, 12, 45);
  w.Start();
  w.RecordYields();

  Run();

  // One row for each of the 25 pairs, and the public row.
  EXPECT_EQ(w.Security().size(), 26u);
  std::vector<std::string> progress;
  for (const std::string& text : w.h.ui.StatusHistory) {
    // The trailing word matters: "Removing 25 duplicate security entries" does not start with this
    // text and stays out of the count.
    if (text.starts_with("Removing duplicate ")) progress.push_back(text);
  }
  ASSERT_EQ(progress.size(), 25u);
  EXPECT_EQ(progress.front(), "Removing duplicate 1 of 25");
  EXPECT_EQ(progress.back(), "Removing duplicate 25 of 25");
  // Progress is written for all 25 pairs, but the yields fall on 10 and 20. As 25 is no multiple
  // of ten, the last yield already shows the total.
  EXPECT_THAT(w.StatusAtYields,
              ElementsAre("Preparing to remove duplicate user or group entries from Security in "
                          "library LIB1",
                          "Removing 25 duplicate security entries from library LIB1",
                          "Removing duplicate 10 of 25", "Removing duplicate 20 of 25",
                          "A total of 25 duplicate security items were processed"));
}

}  // namespace
}  // namespace stockade::tools_test
