// How much a looping workstation claims while other workstations hold rows of the queue.

#include <gtest/gtest.h>

#include "run/run_statements.h"
#include "run_harness.h"
#include "session/text_util.h"
#include "support/process_switches.h"

namespace runtest {
namespace {

// Checks how a looping workstation limits its claim so that others find rows too, from the
// arithmetic, through the SQL that supplies its inputs, to a whole run. The statement yields the
// rows this workstation may take and the number of other workstations holding rows. The claim is
// then the smaller of the stored batch and an equal share of those rows, rounded up. The last test
// queues free and held rows and reads the resulting size from the run's log.
TEST(LoopingBatchSize, NoMoreThanItsShareOfTheRowsItMayTake) {
  struct Case {
    const char* name;
    std::int32_t stored;
    std::int32_t rows;
    std::int32_t others;
    std::int32_t expected;
  };
  // A stored size of zero or less means every row, so any share is smaller: 9 rows with 2 others
  // give 9 / 3 = 3, and 10 rows give 4 by rounding up. With no others, or no rows to take, the
  // stored value comes back unchanged.
  const Case cases[] = {
      {"alone_keeps_the_stored_batch", 10000, 10000, 0, 10000},
      {"alone_every_row_stays_every_row", 0, 10000, 0, 0},
      {"three_others_cut_a_larger_batch", 10000, 10000, 3, 2500},
      {"every_row_counts_as_larger", 0, 10000, 3, 2500},
      {"a_negative_batch_counts_as_every_row", -5, 9, 2, 3},
      {"a_smaller_batch_stands", 1000, 10000, 3, 1000},
      {"the_share_is_rounded_up", 0, 10, 2, 4},
      {"a_single_row_is_still_taken", 50, 1, 3, 1},
      {"nothing_to_take_keeps_the_stored_batch", 200, 0, 3, 200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stockade::LoopingBatchSize(c.stored, c.rows, c.others), c.expected) << c.name;
  }
}

TEST(ClaimShareStatement, CountsTheRowsOfItsHalfAndTheirOtherHolders) {
  stockade::ClaimParams p;
  p.Engine = 1;
  p.Machine = "M";
  p.Parity = stockade::SidParity::Odd;
  EXPECT_EQ(stockade::PlainStatementText(stockade::ClaimShareStatement(p)),
            "SELECT COUNT(*), (SELECT COUNT(DISTINCT LOCKED_BY) FROM [OWNER].NEEDS_SECURING "
            "WHERE STATUS = 1 AND LOCKED_BY <> 'M' AND LOCKED_BY <> '' AND (SID % 2) <> 0) FROM "
            "[OWNER].NEEDS_SECURING WHERE (STATUS = 0 OR STATUS IS NULL OR LOCKED_BY = 'M') AND "
            "(SID % 2) <> 0");
  // Oracle treats an empty string as NULL, so LOCKED_BY <> '' would hold for no row there and the
  // holder count would be zero; its form leaves that term out.
  p.Engine = 2;
  p.Parity = stockade::SidParity::Any;
  EXPECT_EQ(stockade::PlainStatementText(stockade::ClaimShareStatement(p)),
            "SELECT COUNT(*), (SELECT COUNT(DISTINCT LOCKED_BY) FROM [OWNER].NEEDS_SECURING "
            "WHERE STATUS = 1 AND LOCKED_BY <> 'M') FROM [OWNER].NEEDS_SECURING WHERE (STATUS = "
            "0 OR STATUS IS NULL OR LOCKED_BY = 'M')");
}

// Documents 101-130 are queued; WS2 holds 101-105 and WS3 the even rows 126, 128 and 130, so 22
// rows are free (12 odd, 10 even), and only WS2 holds odd rows. The first batch WS1 works shows
// what its claim took.
TEST(LoopingWorkstation, ClaimsItsShareWhileOthersHoldRows) {
  struct Case {
    const char* name;
    bool loop;
    const char* stored;
    const char* command_line;
    std::int32_t expected;
  };
  // Three workstations share 22 rows: 22 / 3 rounds up to 8. For /ODD it is 12 / 2 = 6, for /EVEN
  // 10 / 3 rounded up to 4.
  const Case cases[] = {
      {"every_row_split_three_ways", true, "0", "", 8},
      {"a_larger_batch_split_three_ways", true, "100", "", 8},
      {"a_smaller_batch_stands", true, "3", "", 3},
      {"odd_counts_only_holders_of_odd_rows", true, "0", "/ODD", 6},
      {"even_counts_both_holders", true, "0", "/EVEN", 4},
      {"a_single_pass_takes_the_stored_batch", false, "0", "", 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::SessionHarness h;
    testsupport::LibraryFixture& lib = SecuredLibrary(h.fx, "LIB1", 30);
    for (int doc = 101; doc <= 130; ++doc) {
      std::string holder;
      if (doc <= 105) holder = "WS2";
      if (doc >= 126 && doc % 2 == 0) holder = "WS3";
      lib.QueueRow({.Sid = doc, .Status = holder.empty() ? 0 : 1, .LockedBy = holder});
    }
    Workstation<> w(h);
    w.Tick("LIB1");
    stockade::Session& s = w.S();
    s.Options.BatchSize = c.stored;
    s.Options.Loop = c.loop;
    s.Process.Switches = testsupport::Switches(c.command_line);
    // Clearing Loop once the run starts waiting lets Go return.
    h.ui.OnYield = [&] {
      if (h.ui.StatusText().starts_with("Waiting ")) s.Options.Loop = false;
    };
    w.Go();

    std::string first_batch;
    // Later passes log lines of the same form, so the search stops at the first.
    for (const std::string& line : h.LogLines()) {
      if (line.starts_with("Processing ") && line.ends_with(" NEEDS_SECURING Row(s) for LIB1")) {
        first_batch = line;
        break;
      }
    }
    EXPECT_EQ(first_batch,
              "Processing " + std::to_string(c.expected) + " NEEDS_SECURING Row(s) for LIB1");
  }
}

}  // namespace
}  // namespace runtest
