// The `dmsim` command on a library with the system's queue triggers installed: its edits and
// additions fire them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dmsim/command/dmsim_process.h"
#include "install/queue_trigger_texts.h"

namespace {

using dmsim_command_test::DmsimOnFixture;
using dmsim_command_test::Result;
using dmsim_command_test::RunDmsim;
using testing::ElementsAre;

TEST_F(DmsimOnFixture, EditOnALibraryWithTheQueueTriggersQueuesTheDocument) {
  lib.InstallSystemTablesForTests();
  ASSERT_TRUE(lib.SqlAsSystem(stockade::ProfileTriggerText("")).Ok());
  const Result result = RunDmsim(fx.Home(), {"edit", "LIB1", "101", "DOCNAME=Edited"});
  EXPECT_EQ(result.Exit, 0) << result.Err;
  EXPECT_EQ(result.Out, "1 row(s) affected\n");  // the statement's own count, not the trigger's
  EXPECT_THAT(lib.Query("SELECT SID, STATUS, LOCKED_BY FROM DOCSADM.NEEDS_SECURING"),
              ElementsAre("101|0|"));

  const Result added = RunDmsim(fx.Home(), {"add", "LIB1", "DOCNAME=New", "DOCNUMBER=777"});
  EXPECT_EQ(added.Exit, 0) << added.Err;
  EXPECT_THAT(lib.Query("SELECT SID FROM DOCSADM.NEEDS_SECURING ORDER BY SID"),
              ElementsAre("101", "777"));
}

}  // namespace
