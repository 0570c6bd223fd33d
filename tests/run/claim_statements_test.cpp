// The claim statements as each engine receives them (before the gateway puts the owner in).

#include <gtest/gtest.h>

#include "run/run_statements.h"
#include "session/text_util.h"
#include "support/process_switches.h"

namespace stockade {
namespace {

// Pins the SQL text with which a workstation claims queue rows, reads them back, settles them and
// sizes its cleanup. A claim marks free rows, or rows already its own, with STATUS 1 and the
// machine name; the read-back then finds them by that pair, and the settle statements delete or
// update them by SID, table name and the same pair. The expected texts differ by engine in how the
// batch is limited, in the current-date function and in the test for an empty holder. The longer
// cases are assembled from shared fragments.
const std::string kSqlServerProfileClaim =
    "UPDATE [OWNER].NEEDS_SECURING SET STATUS = 1, LOCKED_BY = 'M' FROM (SELECT TOP 50 * FROM "
    "[OWNER].NEEDS_SECURING WHERE (STATUS = 0 OR STATUS IS NULL OR LOCKED_BY = 'M') ORDER BY "
    "RETRY_COUNT ASC, SID) AS NS WHERE NS.SID = "
    "[OWNER].NEEDS_SECURING.SID AND ((NEEDS_SECURING.STATUS = 0 OR NEEDS_SECURING.STATUS IS NULL) "
    "OR (NEEDS_SECURING.LOCKED_BY = 'M')) AND NEEDS_SECURING.SID NOT IN (SELECT DISTINCT "
    "DOCNUMBER FROM [OWNER].CHECKOUT WHERE CHECKOUT_DATE = GETUTCDATE()) AND NEEDS_SECURING.SID "
    "NOT IN (SELECT SID FROM [OWNER].NEEDS_SECURING WHERE STATUS = 1 AND LOCKED_BY <> 'M' AND "
    "LOCKED_BY <> '' AND SID IS NOT NULL) AND (NEEDS_SECURING.LOCKED_BY = 'M' OR NOT EXISTS "
    "(SELECT H.SID FROM [OWNER].NEEDS_SECURING H WHERE H.SID = NEEDS_SECURING.SID AND "
    "H.TABLE_NAME = NEEDS_SECURING.TABLE_NAME AND H.STATUS = 1 AND H.LOCKED_BY = 'M')) AND "
    "NEEDS_SECURING.SID IN (SELECT DOCNUMBER FROM [OWNER].PROFILE WHERE STATUS IN (0, 3)) AND "
    "NEEDS_SECURING.TABLE_NAME = '[OWNER].PROFILE'";

// Oracle has no TOP, so the limit is a ROWNUM condition in the WHERE clause itself. Nothing orders
// the rows here, so unlike the SQL Server form this one does not prefer rows with fewer retries.
const std::string kOracleProfileClaim =
    "UPDATE [OWNER].NEEDS_SECURING SET STATUS = 1, LOCKED_BY = 'M' WHERE ((NEEDS_SECURING.STATUS "
    "= 0 OR NEEDS_SECURING.STATUS IS NULL) OR (NEEDS_SECURING.LOCKED_BY = 'M')) AND "
    "NEEDS_SECURING.SID NOT IN (SELECT DISTINCT DOCNUMBER FROM [OWNER].CHECKOUT WHERE "
    "CHECKOUT_DATE = SYSDATE) AND NEEDS_SECURING.SID NOT IN (SELECT SID FROM "
    "[OWNER].NEEDS_SECURING WHERE STATUS = 1 AND LOCKED_BY <> 'M' AND SID IS NOT NULL) AND "
    "(NEEDS_SECURING.LOCKED_BY = 'M' OR NOT EXISTS (SELECT H.SID FROM [OWNER].NEEDS_SECURING H "
    "WHERE H.SID = NEEDS_SECURING.SID AND H.TABLE_NAME = NEEDS_SECURING.TABLE_NAME AND H.STATUS = "
    "1 AND H.LOCKED_BY = 'M')) AND ROWNUM <= 50 AND NEEDS_SECURING.SID IN (SELECT DOCNUMBER FROM "
    "[OWNER].PROFILE WHERE STATUS IN (0, "
    "3)) AND NEEDS_SECURING.TABLE_NAME = '[OWNER].PROFILE'";

// Begins with " AND " so that it can be cut off the end of a profile claim and leave a complete
// statement.
const std::string kProfileTail =
    " AND NEEDS_SECURING.SID IN (SELECT DOCNUMBER FROM [OWNER].PROFILE WHERE STATUS IN (0, 3)) AND "
    "NEEDS_SECURING.TABLE_NAME = '[OWNER].PROFILE'";

// The default batch of 50 is the one written into the TOP 50 and ROWNUM <= 50 texts above; order
// and parity keep their defaults, which add no parity term and sort SID ascending.
ClaimParams Params(std::int32_t engine, std::int32_t batch = 50) {
  ClaimParams p;
  p.Engine = engine;
  p.Machine = "M";
  p.BatchSize = batch;
  return p;
}

TEST(ClaimStatementTest, ProfileClaimPerEngine) {
  // Sybase and an undetermined engine take the SQL Server form; 2 and 5 are Oracle.
  for (std::int32_t engine : {0, 1, 6, 10}) {
    EXPECT_EQ(PlainStatementText(ProfileClaimStatement(Params(engine))), kSqlServerProfileClaim)
        << engine;
  }
  for (std::int32_t engine : {2, 5}) {
    EXPECT_EQ(PlainStatementText(ProfileClaimStatement(Params(engine))), kOracleProfileClaim)
        << engine;
  }
}

TEST(ClaimStatementTest, PlainClaimIsTheProfileClaimWithoutItsTail) {
  for (std::int32_t engine : {1, 2}) {
    const std::string profile = ProfileClaimStatement(Params(engine));
    // Must stop the test on failure: the unsigned subtraction below would wrap if the statement
    // were shorter than the tail.
    ASSERT_TRUE(profile.ends_with(kProfileTail));
    EXPECT_EQ(PlainClaimStatement(Params(engine)),
              profile.substr(0, profile.size() - kProfileTail.size()));
  }
}

TEST(ClaimStatementTest, ParityOrderAndBatchSize) {
  struct Case {
    const char* name;
    std::int32_t engine;
    std::int32_t batch;
    bool descending;
    SidParity parity;
    std::string expected;
  };
  const std::string sql_head = "UPDATE [OWNER].NEEDS_SECURING SET STATUS = 1, LOCKED_BY = 'M' ";
  // Stops right before the current-date function, so each case supplies GETUTCDATE() or SYSDATE
  // and the closing parenthesis.
  const std::string free_or_mine =
      "((NEEDS_SECURING.STATUS = 0 OR NEEDS_SECURING.STATUS IS NULL) OR "
      "(NEEDS_SECURING.LOCKED_BY = 'M')) AND NEEDS_SECURING.SID NOT IN (SELECT DISTINCT DOCNUMBER "
      "FROM [OWNER].CHECKOUT WHERE CHECKOUT_DATE = ";
  // Rows of a document that another workstation holds are left alone, and so is a waiting row
  // beside one this workstation holds itself.
  const std::string not_held =
      " AND NEEDS_SECURING.SID NOT IN (SELECT SID FROM [OWNER].NEEDS_SECURING WHERE STATUS = 1 AND "
      "LOCKED_BY <> 'M'";
  // A row this workstation already holds passes at once. A free row passes only if the workstation
  // holds no row with the same SID and TABLE_NAME, so a profile row queued again during the
  // securing waits, while a file-part row of that document can still be claimed.
  const std::string not_beside_own =
      " AND (NEEDS_SECURING.LOCKED_BY = 'M' OR NOT EXISTS (SELECT H.SID FROM "
      "[OWNER].NEEDS_SECURING H WHERE H.SID = NEEDS_SECURING.SID AND H.TABLE_NAME = "
      "NEEDS_SECURING.TABLE_NAME AND H.STATUS = 1 AND H.LOCKED_BY = 'M'))";
  // The SID IS NOT NULL term matters because a single NULL in the list of a NOT IN makes the test
  // true for no row, and the claim would then take nothing.
  const std::string sql_not_held =
      not_held + " AND LOCKED_BY <> '' AND SID IS NOT NULL)" + not_beside_own;
  const std::string oracle_not_held = not_held + " AND SID IS NOT NULL)" + not_beside_own;
  // The window filters only on free-or-own and parity; the checkout and holder guards apply
  // outside it, so fewer than 200 of its rows may be claimed. It joins on SID alone, so another
  // row of a chosen document can match as well. Descending turns only the SID order; low retry
  // counts still come first.
  const std::string top200desc =
      "FROM (SELECT TOP 200 * FROM [OWNER].NEEDS_SECURING WHERE (STATUS = 0 OR STATUS IS NULL OR "
      "LOCKED_BY = 'M') AND (SID % 2) = 0 ORDER BY RETRY_COUNT ASC, SID DESC) AS NS WHERE NS.SID "
      "= [OWNER].NEEDS_SECURING.SID AND ";
  // Odd is tested as <> 0 rather than = 1, which also holds for a negative SID, whose remainder is
  // -1. A batch of 0 or -3 drops the limit altogether, and with it the ordered window. Descending
  // leaves no trace in the Oracle text.
  const Case cases[] = {
      {"sqlserver_odd", 1, 0, false, SidParity::Odd,
       sql_head + "WHERE " + free_or_mine + "GETUTCDATE())" + sql_not_held +
           " AND (NEEDS_SECURING.SID % 2) <> 0"},
      {"sqlserver_even_descending_top", 1, 200, true, SidParity::Even,
       sql_head + top200desc + free_or_mine + "GETUTCDATE())" + sql_not_held +
           " AND (NEEDS_SECURING.SID % 2) = 0"},
      {"oracle_odd_rownum_after_parity", 2, 200, true, SidParity::Odd,
       sql_head + "WHERE " + free_or_mine + "SYSDATE)" + oracle_not_held +
           " AND MOD(NEEDS_SECURING.SID, 2) <> 0 AND ROWNUM <= 200"},
      {"oracle_even_no_limit", 5, 0, false, SidParity::Even,
       sql_head + "WHERE " + free_or_mine + "SYSDATE)" + oracle_not_held +
           " AND MOD(NEEDS_SECURING.SID, 2) = 0"},
      {"sybase_negative_batch_takes_all", 6, -3, false, SidParity::Any,
       sql_head + "WHERE " + free_or_mine + "GETUTCDATE())" + sql_not_held},
  };
  for (const Case& c : cases) {
    ClaimParams p = Params(c.engine, c.batch);
    p.Descending = c.descending;
    p.Parity = c.parity;
    EXPECT_EQ(PlainStatementText(PlainClaimStatement(p)), c.expected) << c.name;
  }
}

TEST(ClaimStatementTest, OddWinsOverEven) {
  EXPECT_EQ(ParityOf(testsupport::Switches("/G /EVEN /ODD")), SidParity::Odd);
  EXPECT_EQ(ParityOf(testsupport::Switches("/EVEN")), SidParity::Even);
  EXPECT_EQ(ParityOf(testsupport::Switches("/G /X")), SidParity::Any);
}

TEST(ClaimStatementTest, AQuoteInTheMachineNameStaysInsideItsLiteral) {
  ClaimParams p = Params(1);
  p.Machine = "O'HARA-PC";
  const std::string claim = PlainStatementText(PlainClaimStatement(p));
  EXPECT_NE(claim.find("LOCKED_BY = 'O''HARA-PC' "), std::string::npos);
  EXPECT_NE(claim.find("LOCKED_BY <> 'O''HARA-PC' "), std::string::npos);
  // Only the TOP window has this unqualified form, so this checks the escaping there as well as in
  // the outer conditions. An undoubled quote would end the literal after the O.
  EXPECT_NE(claim.find("OR LOCKED_BY = 'O''HARA-PC')"), std::string::npos);
  EXPECT_EQ(PlainStatementText(ReadBackStatement("O'HARA-PC", true)),
            "SELECT DISTINCT SID, TABLE_NAME FROM [OWNER].NEEDS_SECURING WHERE STATUS = 1 AND "
            "LOCKED_BY = 'O''HARA-PC' ORDER BY SID DESC");
}

// The settle names the entry's TABLE_NAME, and its own waiting row only while the edit dates are as
// taken up; a date goes in the ISO form every server reads alike whatever the login's language.
TEST(SettleStatementTest, EntryRowsAndTheOwnWaitingRow) {
  // STATUS = 1 and the machine name keep this delete off a waiting row for the same document,
  // which has STATUS 0.
  EXPECT_EQ(PlainStatementText(DeleteHeldRowsStatement("77", "DOCSADM.PD_FILE_PART", "M")),
            "DELETE FROM [OWNER].NEEDS_SECURING WHERE SID = 77 AND TABLE_NAME = "
            "'DOCSADM.PD_FILE_PART' AND STATUS = 1 AND LOCKED_BY = 'M'");
  EXPECT_EQ(PlainStatementText(UpdateRetryCountStatement("77", "DOCSADM.PROFILE", 3, "M")),
            "UPDATE [OWNER].NEEDS_SECURING SET RETRY_COUNT = 3 WHERE SID = 77 AND TABLE_NAME = "
            "'DOCSADM.PROFILE' AND STATUS = 1 AND LOCKED_BY = 'M'");
  // An empty date becomes IS NULL, since comparing a column with NULL using = is never true. The
  // other date has its space replaced by a T.
  const std::string unchanged = EditDatesUnchangedCondition("", "2024-01-05 09:00:00.000");
  EXPECT_EQ(PlainStatementText(unchanged),
            "LAST_EDIT_DATE IS NULL AND LAST_PRF_EDIT_DATE = CAST('2024-01-05T09:00:00.000' AS "
            "DATETIME)");
  // The row goes only while the profile still meets the condition passed in; once it no longer
  // does, EXISTS is false and the row stays queued. MATTER IS NULL merely stands in for an
  // edit-date condition.
  EXPECT_EQ(PlainStatementText(DeleteOwnWaitingRowStatement(77, "MATTER IS NULL")),
            "DELETE FROM [OWNER].NEEDS_SECURING WHERE SID = 77 AND STATUS = 0 AND TABLE_NAME = "
            "'[OWNER].PROFILE' AND EXISTS (SELECT DOCNUMBER FROM [OWNER].PROFILE WHERE DOCNUMBER "
            "= 77 AND MATTER IS NULL)");
}

TEST(ClaimStatementTest, CleanupSliceIsTenBatchesHeldBetween2000And4000) {
  // 250 gives 2500 directly, while 50 gives 500 and is raised to 2000, and 1000 gives 10000 and is
  // cut to 4000. The fraction counts before multiplying: 333.3 gives 3333, not 3330. Empty or
  // non-numeric text ends at the lower bound.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"50", 2000}, {"250", 2500}, {"400", 4000}, {"1000", 4000}, {"", 2000},
      {"0", 2000},  {"abc", 2000}, {"-20", 2000}, {"333.3", 3333}};
  for (const auto& [text, slice] : cases) EXPECT_EQ(CleanupBatchSizeFor(text), slice) << text;
}

}  // namespace
}  // namespace stockade
