// The queue driver's claim on the simulated server: its text, and which rows each form of it
// takes from a queue with rows in every state.

#include <gtest/gtest.h>

#include "dmsim/rewriter/sql_write_fixture.h"
#include "support/sql_claim_statement.h"

namespace dmsim_test {
namespace {

class SqlWriteTest : public SqlWriteFixture {
 protected:
  std::vector<std::string> Claimed(const std::string& machine) {
    std::vector<std::string> sids;
    for (const auto& row : Query(ReadBackStatement(machine))) sids.push_back(row[0]);
    return sids;
  }
};

TEST_F(SqlWriteTest, ClaimTextIsTheQueueDriversText) {
  EXPECT_EQ(
      ClaimStatement({}),
      "UPDATE DOCSADM.NEEDS_SECURING SET STATUS = 1, LOCKED_BY = 'M' FROM (SELECT TOP 50 * FROM "
      "DOCSADM.NEEDS_SECURING WHERE (STATUS = 0 OR STATUS IS NULL OR LOCKED_BY = 'M') ORDER BY "
      "RETRY_COUNT ASC, SID) AS NS WHERE NS.SID = "
      "DOCSADM.NEEDS_SECURING.SID AND ((NEEDS_SECURING.STATUS = 0 OR NEEDS_SECURING.STATUS IS "
      "NULL) OR (NEEDS_SECURING.LOCKED_BY = 'M')) AND NEEDS_SECURING.SID NOT IN (SELECT DISTINCT "
      "DOCNUMBER FROM DOCSADM.CHECKOUT WHERE CHECKOUT_DATE = GETUTCDATE()) AND "
      "NEEDS_SECURING.SID NOT IN (SELECT SID FROM DOCSADM.NEEDS_SECURING WHERE STATUS = 1 AND "
      "LOCKED_BY <> 'M' AND LOCKED_BY <> '' AND SID IS NOT NULL) AND (NEEDS_SECURING.LOCKED_BY = "
      "'M' OR NOT EXISTS (SELECT H.SID FROM DOCSADM.NEEDS_SECURING H WHERE H.SID = "
      "NEEDS_SECURING.SID AND H.TABLE_NAME = NEEDS_SECURING.TABLE_NAME AND H.STATUS = 1 AND "
      "H.LOCKED_BY = 'M')) AND NEEDS_SECURING.SID IN (SELECT DOCNUMBER FROM DOCSADM.PROFILE WHERE "
      "STATUS IN (0, 3)) AND NEEDS_SECURING.TABLE_NAME = 'DOCSADM.PROFILE'");
}

struct ClaimCase {
  const char* name;
  ClaimOptions options;
  int claimed;
  std::vector<std::string> read_back;
};

// A failing case names itself rather than dumping its bytes.
void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

class SqlClaimCases : public SqlWriteTest, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(SqlClaimCases, ClaimsFreeAndOwnRowsOnly) {
  const ClaimCase& c = GetParam();
  // Document 103, which W2 holds, is written to the queue again while W2 secures it: that row
  // waits for W2 to let go. So does one of 104, which M itself held over from an earlier batch.
  Native(
      "INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, LOCKED_BY, SID, RETRY_COUNT, STATUS) "
      "VALUES ('DOCSADM.PROFILE', '', 103, 0, 0), ('DOCSADM.PROFILE', '', 104, 0, 0)");
  const dmsim::SqlOutcome outcome = Run(ClaimStatement(c.options));
  EXPECT_EQ(outcome.RowsAffected, c.claimed);
  EXPECT_EQ(Claimed("M"), c.read_back);
  // The other workstation's row is never taken.
  EXPECT_EQ(Claimed("W2"), std::vector<std::string>{"103"});
  const auto waiting = Query(
      "SELECT SID FROM DOCSADM.NEEDS_SECURING WHERE STATUS = 0 AND SID IN (103, 104) ORDER BY SID");
  EXPECT_EQ(waiting.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Claim, SqlClaimCases,
    ::testing::Values(
        ClaimCase{"profile_claim", {"M", 50, true}, 4, {"101", "102", "104", "107"}},
        ClaimCase{
            "plain_claim", {"M", 50, false}, 7, {"101", "102", "104", "105", "107", "108", "109"}},
        ClaimCase{"plain_claim_without_batch_size",
                  {"M", 0, false},
                  7,
                  {"101", "102", "104", "105", "107", "108", "109"}},
        // The TOP window (fewest retries, then SID) holds 101, 102 and the waiting row of 103,
        // which W2 holds: the claim's own guard leaves that row.
        ClaimCase{"window_partly_held_by_another", {"M", 3, true}, 2, {"101", "102", "104"}},
        // Descending: the window 109, 108, 106 has nothing the profile claim may take.
        ClaimCase{"descending_window", {"M", 3, true, true}, 0, {"104"}},
        ClaimCase{
            "odd_sids", {"M", 50, false, false, true}, 4, {"101", "104", "105", "107", "109"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dmsim_test
