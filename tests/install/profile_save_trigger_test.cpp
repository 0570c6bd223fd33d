// The installed queue trigger fired by a save of the simulated document profile: what it queues,
// and a failing trigger failing the save and losing nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dmsim/dm/dm_profile_fixture.h"
#include "install/queue_trigger_texts.h"
#include "platform/dm/dm_client.h"

namespace {

using dmobjects::DmProfileTest;
using dmobjects::kSaveMode;
using Strings = std::vector<std::string>;

TEST_F(DmProfileTest, ASaveFiresTheInstalledProfileTrigger) {
  auto& lib = world.Fixture.Library("LIB1");
  lib.InstallSystemTablesForTests();
  ASSERT_TRUE(lib.SqlAsSystem(stockade::ProfileTriggerText("")).Ok());
  lib.Exec("UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = NULL WHERE DOCNUMBER = 102");

  // The save writes DEFAULT_RIGHTS: with the edit dates unchanged nothing is queued, unless an
  // old edit date is NULL.
  for (int doc : {101, 102}) {
    auto profile = Open(doc);
    profile->Trustees()->SetPerson("ADMIN", 255);
    ASSERT_TRUE(profile->Save(kSaveMode)) << profile->ErrorInfo().ErrDescription;
  }
  EXPECT_EQ(world.Rows("LIB1", "SELECT SID FROM DOCSADM.NEEDS_SECURING"), (Strings{"102"}));

  // A trigger that fails makes the save fail and leaves the document's security as it was.
  lib.Exec("DROP TABLE DOCSADM.NEEDS_SECURING");
  auto profile = Open(102);
  profile->Trustees()->SetPerson("JSMITH", 63);
  EXPECT_FALSE(profile->Save(kSaveMode));
  EXPECT_EQ(world.Security(5002), (Strings{"0:255", "1001:255"}));
}

// The installed trigger runs with XACT_ABORT ON and queues inside TRY with an empty CATCH: a
// queue insert that fails (here: it waits past the trigger's LOCK_TIMEOUT) still dooms the
// user's transaction, so the save fails and is undone as a whole. Nothing is lost: the document
// keeps its security and its queue row, and the same save goes through once the lock is gone.
TEST_F(DmProfileTest, AQueueInsertThatFailsInTheTriggerFailsTheUsersSaveAndLosesNothing) {
  auto& lib = world.Fixture.Library("LIB1");
  lib.InstallSystemTablesForTests();
  ASSERT_TRUE(lib.SqlAsSystem(stockade::ProfileTriggerText("")).Ok());
  lib.Exec("UPDATE DOCSADM.PROFILE SET LAST_EDIT_DATE = NULL WHERE DOCNUMBER = 102");
  lib.QueueRow({.Sid = 102, .RetryCount = 2});
  const Strings queue = world.Rows("LIB1", "SELECT SID, RETRY_COUNT FROM DOCSADM.NEEDS_SECURING");
  const Strings security = world.Security(5002);
  const Strings row = ProfileRow(5002);
  lib.Exec(
      "CREATE TRIGGER DOCSADM.LOCKED BEFORE INSERT ON NEEDS_SECURING BEGIN SELECT "
      "RAISE(ABORT, 'dmsim:1222:Lock request time out period exceeded.'); END");

  auto profile = Open(102);
  profile->Columns()->Item("$DEFAULT_RIGHTS")->SetValue(platform::Variant(0));
  profile->Trustees()->SetPerson("JSMITH", 63);
  EXPECT_FALSE(profile->Save(kSaveMode));
  EXPECT_NE(profile->ErrorInfo().ErrDescription.find("error was raised during trigger execution"),
            std::string::npos)
      << profile->ErrorInfo().ErrDescription;
  EXPECT_EQ(world.Security(5002), security);
  EXPECT_EQ(ProfileRow(5002), row);
  EXPECT_EQ(world.Rows("LIB1", "SELECT SID, RETRY_COUNT FROM DOCSADM.NEEDS_SECURING"), queue);

  lib.Exec("DROP TRIGGER DOCSADM.LOCKED");
  auto again = Open(102);
  again->Trustees()->SetPerson("JSMITH", 63);
  ASSERT_TRUE(again->Save(kSaveMode)) << again->ErrorInfo().ErrDescription;
  EXPECT_NE(world.Security(5002), security);
  EXPECT_EQ(world.Rows("LIB1", "SELECT SID, RETRY_COUNT FROM DOCSADM.NEEDS_SECURING"),
            (Strings{"102|0"}));
}

}  // namespace
