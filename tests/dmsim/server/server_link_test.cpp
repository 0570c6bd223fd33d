// The network between a workstation and the DM server: the round trip that every statement, key
// fetch and profile save spends, and the counts a measure of the real program reads from its
// meter file, also after the program ended without unwinding.

#include "dmsim/server/server_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "dmsim/dm_objects_world.h"
#include "dmsim/server/library_db.h"
#include "host/scoped_env.h"
#include "platform/dm/dm_client.h"
#include "support/child_processes.h"

namespace {

using dmobjects::DmWorld;
using namespace std::chrono_literals;

using hosttest::ScopedEnv;

TEST(ServerLinkTest, RoundTripIsReadInMillisecondsAndAnythingElseIsNone) {
  const struct {
    std::optional<QByteArray> text;
    std::chrono::nanoseconds expected;
  } cases[] = {
      {std::nullopt, 0ns}, {"", 0ns},     {"0", 0ns},   {"0.5", 500us},
      {"2", 2ms},          {"1e-3", 1us}, {"-1", 0ns},  {"0.5ms", 0ns},
      {"abc", 0ns},        {"5000", 0ns}, {"nan", 0ns}, {"inf", 0ns},
  };
  for (const auto& c : cases) {
    ScopedEnv variable("DMSIM_ROUND_TRIP_MS", c.text);
    EXPECT_EQ(dmsim::ServerLink::RoundTripFromEnvironment(), c.expected)
        << c.text.value_or("(unset)").toStdString();
  }
}

// One statement, one key fetch and one profile save, each a round trip; a statement for a library
// that is not there never leaves the workstation.
void WorkAsAWorkstation(dmsim::SimDm& dm) {
  auto sql = dm.Factory().CreatePcdSql(platform::dm::kPcdSqlProgId);
  sql->SetLibrary("LIB1");
  sql->Execute("SELECT COUNT(*) FROM DOCSADM.PROFILE");
  sql->getNextKey("SYSTEMKEY");
  auto app = dm.Factory().CreateApplication(platform::dm::kApplicationProgId);
  app->LogOn(1);
  auto profile = app->PrimaryLibrary()->GetProfile(101);
  profile->Open(16 + 3);
  profile->Trustees()->SetPerson("CLERK", 45);
  profile->Save(3);
  sql->SetLibrary("NOSUCHLIB");
  sql->Execute("SELECT 1");
}

TEST(ServerLinkTest, EachRequestCrossesOnceAndTheMeterFileKeepsTheCountsPastAnAbruptEnd) {
  DmWorld world;
  const std::string meter = (world.Fixture.Home() / "meter").string();
  ScopedEnv delay("DMSIM_ROUND_TRIP_MS", "0.2");
  ScopedEnv file("DMSIM_METER_FILE", QByteArray(meter.c_str()));

  // The program ends with _exit: nothing is unwound, nothing flushed.
  testsupport::ChildProcesses program;
  ASSERT_TRUE(program.Spawn([&](int) {
    auto dm = world.OtherProcess("ADMIN");
    WorkAsAWorkstation(*dm);
    return 0;
  }));
  ASSERT_EQ(program.StartAndWait(), std::vector<int>{0});

  dmsim::ServerCounts counts;
  ASSERT_TRUE(dmsim::ServerLink::ReadCounts(meter, counts));
  EXPECT_EQ(counts.Statements, 1);
  EXPECT_EQ(counts.KeyFetches, 1);
  EXPECT_EQ(counts.Saves, 1);
  EXPECT_EQ(counts.RoundTrips, 3);
  // Never less than asked for: a sleep does not end early.
  EXPECT_GE(counts.RoundTripNanoseconds, std::chrono::nanoseconds(600us).count());
  EXPECT_EQ(world.Security(5001), (std::vector<std::string>{"13:63", "1002:255", "1003:45"}));
}

TEST(ServerLinkTest, WithoutTheSettingNoTimeIsSpentAndNoFileWritten) {
  DmWorld world;
  ScopedEnv delay("DMSIM_ROUND_TRIP_MS", std::nullopt);
  ScopedEnv file("DMSIM_METER_FILE", std::nullopt);
  dmsim::ServerLink link;
  for (auto request : {dmsim::Request::Statement, dmsim::Request::Save}) link.Cross(request);
  EXPECT_EQ(link.Counts().RoundTrips, 2);
  EXPECT_EQ(link.Counts().RoundTripNanoseconds, 0);
  WorkAsAWorkstation(*world.OtherProcess("ADMIN"));
  EXPECT_FALSE(std::filesystem::exists(world.Fixture.Home() / "meter"));
}

// A write that finds another workstation's lock waits for it, is counted as one wait, and goes
// through once the lock is let go.
TEST(ServerLinkTest, AWriteWaitsForAnotherConnectionsLockAndTheWaitIsCounted) {
  DmWorld world;
  const dmsim::LibraryConfig config = world.Fixture.Library("LIB1").Config();
  dmsim::LibraryDb holder(config, &world.Fixture.Clock());
  dmsim::LibraryDb writer(config, &world.Fixture.Clock());
  dmsim::ServerLink link;
  writer.SetServerLink(&link);
  ASSERT_TRUE(holder.ExecuteNative("BEGIN IMMEDIATE").Ok());

  dmsim::SqlOutcome written;
  std::thread other([&] {
    written = writer.Execute("UPDATE DOCSADM.PROFILE SET DOCNAME = 'Moved' WHERE DOCNUMBER = 101");
  });
  while (link.Counts().LockWaitNanoseconds == 0) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(holder.ExecuteNative("COMMIT").Ok());
  other.join();

  EXPECT_TRUE(written.Ok()) << written.ErrDescription;
  EXPECT_EQ(written.RowsAffected, 1);
  EXPECT_EQ(link.Counts().LockWaits, 1);
  EXPECT_GT(link.Counts().LockWaitNanoseconds, 0);
}

}  // namespace
