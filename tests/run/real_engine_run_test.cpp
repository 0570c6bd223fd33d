// A whole securing run with the real engine: the driver and the engine agree on the queue.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_harness.h"

namespace runtest {
namespace {

TEST(RealEngineRunTest, AWalledLibrarysQueueIsWorkedToTheEnd) {
  testsupport::SessionHarness h;
  SecuredLibrary(h.fx, "LIB1", 3).Queue(101).Queue(102).Queue(103);
  Workstation<stockade::SecuringEngine> w(h);
  w.Tick("LIB1");

  w.Go();

  EXPECT_THAT(h.Query("LIB1", "SELECT SID FROM DOCSADM.NEEDS_SECURING"), testing::IsEmpty());
  ASSERT_EQ(w.S().ListResults.Count(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(w.S().ListResults.At(i).Results, "Processed");
  EXPECT_EQ(h.ui.Messages.back().Prompt, "Security generation complete.");
}

}  // namespace
}  // namespace runtest
