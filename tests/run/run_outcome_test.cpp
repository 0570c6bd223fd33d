// The end line's figures for the queue: what is said of rows left, counted or not.

#include "run/run_outcome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace stockade {
namespace {

TEST(RunOutcomeTest, TheQueueIsToldOnlyWhenRowsAreLeftOrTheRunWasStopped) {
  struct Case {
    const char* Name;
    // Empty means the queue could not be counted, which is different from a count of 0: a stopped
    // run reports the first in words and the second as "0 still queued".
    std::optional<std::int64_t> StillQueued;
    bool Cancelled;
    std::string Expected;
  };
  const Case cases[] = {
      {"uncounted", std::nullopt, false, "2 secured, 0 failed"},
      {"uncounted_when_stopped", std::nullopt, true,
       "2 secured, 0 failed, the queue could not be counted"},
      {"empty", 0, false, "2 secured, 0 failed"},
      {"empty_when_stopped", 0, true, "2 secured, 0 failed, 0 still queued"},
      {"rows_left", 15, false, "2 secured, 0 failed, 15 still queued"},
  };
  for (const Case& c : cases) {
    // A fresh outcome for each case, so no value carries over; the failed count is never set, and
    // its default gives the "0 failed" in each text.
    RunOutcome outcome;
    outcome.DocumentsSecured = 2;
    outcome.StillQueued = c.StillQueued;
    outcome.Cancelled = c.Cancelled;
    // EXPECT lets the remaining cases run after a mismatch, so the case name is needed to tell
    // which one failed.
    EXPECT_EQ(RunCountsText(outcome), c.Expected) << c.Name;
  }
}

}  // namespace
}  // namespace stockade
