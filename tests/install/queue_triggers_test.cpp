// Installing the queue triggers: refusals, the queue columns and the Oracle path.

#include "install/queue_triggers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "session/session_harness.h"

namespace stockade {
namespace {

using platform::ui::kMbExclamation;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

constexpr const char* kOldTrigger =
    "CREATE TRIGGER DOCSADM.PROFILE_NEEDS_SECURING ON DOCSADM.PROFILE FOR INSERT, UPDATE AS SET "
    "NOCOUNT ON";

class QueueTriggersTest : public testing::Test {
 protected:
  // LIB1, primary and current, administered by ADMIN, with the system's tables as asked and an
  // older PROFILE trigger installed.
  testsupport::LibraryFixture& Library(const testsupport::SystemTablesOptions& tables = {},
                                       const std::string& login = "") {
    dmsim::LibraryConfig config;
    config.Name = "LIB1";
    config.Login = login;
    auto& lib = h->fx.AddLibrary(config)
                    .Group(20, "ADMINS", 255)
                    .Person(1001, "ADMIN", 20)
                    .Member(1001, 20)
                    .InstallSystemTablesForTests(tables);
    EXPECT_TRUE(lib.Sql(kOldTrigger).Ok());
    return lib;
  }
  std::vector<std::string> Query(const std::string& sql) { return h->Query("LIB1", sql); }
  // The body of the PROFILE trigger installed now, or nothing.
  std::vector<std::string> ProfileTriggerBodies() {
    std::vector<std::string> bodies;
    for (const auto& t : h->fx.Library("LIB1").Db().TriggersOn("PROFILE")) bodies.push_back(t.Body);
    return bodies;
  }
  std::vector<std::string> Registered(const char* column) {
    return Query(std::string("SELECT PROMPT, CMSTYPE FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = "
                             "'NEEDS_SECURING' AND COLNAME = '") +
                 column + "'");
  }
  bool Executed(const std::string& fragment) {
    for (const auto& statement : h->factory->Executed) {
      if (statement.find(fragment) != std::string::npos) return true;
    }
    return false;
  }

  std::unique_ptr<testsupport::SessionHarness> h = std::make_unique<testsupport::SessionHarness>();
};

// Refusals that leave the old trigger as it was.
TEST_F(QueueTriggersTest, AColumnThatCannotBeAddedKeepsTheOldTrigger) {
  struct Case {
    const char* Name;
    std::string Login;
    bool AlterRejected;
    bool KeyZero;
    std::string Logged;  // the line written instead of a box, if any
    std::string Shown;
  };
  const Case cases[] = {
      {"not_the_owner", "CLERK", false, false, "",
       "Error: Stockade needs to add a new LAST_UPDATE column to the NEEDS_SECURING table in "
       "library LIB1 but cannot because you are not logged in as the SQL databsae owner. You "
       "cannot continue to use this version of Stockade until this column is added."},
      {"alter_rejected", "", true, false,
       "Unable to add LAST_UPDATE column to NEEDS_UPDATING - cannot continue", ""},
      {"no_key", "", false, true, "Unable to obtain a System_ID for DOCSCOLUMN in library LIB1",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    h = std::make_unique<testsupport::SessionHarness>();
    Library({.QueueLastUpdate = false}, c.Login);
    Session& s = h->StartFusion();
    const auto old_bodies = ProfileTriggerBodies();
    ASSERT_EQ(old_bodies.size(), 1u);
    if (c.AlterRejected) {
      h->factory->RejectWhen = [](const std::string& statement) -> std::optional<std::int32_t> {
        if (statement.starts_with("ALTER TABLE")) return 1;
        return std::nullopt;
      };
    }
    if (c.KeyZero) h->factory->Keys.ZeroAtCall = h->factory->Keys.Calls + 1;

    EXPECT_FALSE(StockadeSetupTriggers(s, "LIB1"));

    EXPECT_EQ(ProfileTriggerBodies(), old_bodies);
    EXPECT_FALSE(Executed("drop trigger"));
    EXPECT_THAT(Registered("LAST_UPDATE"), IsEmpty());
    EXPECT_FALSE(s.Library.QueueHasLastUpdate);
    if (c.Shown.empty()) {
      EXPECT_THAT(h->ui.Messages, IsEmpty());
      EXPECT_THAT(h->ReadLog(), HasSubstr(c.Logged));
    } else {
      ASSERT_EQ(h->ui.Messages.size(), 1u);
      EXPECT_EQ(h->ui.Messages[0].Prompt, c.Shown);
      EXPECT_EQ(h->ui.Messages[0].Style, kMbExclamation);
    }
    EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
  }
}

TEST_F(QueueTriggersTest, MissingColumnsAreAddedOnceAndAnUnregisteredOneIsRegistered) {
  Library({.QueueLastUpdate = false, .QueueDocStatus = false});
  Session& s = h->StartFusion();
  // The first attempt gets no key; the next one mends the library.
  h->factory->Keys.ZeroAtCall = h->factory->Keys.Calls + 1;
  EXPECT_FALSE(StockadeSetupTriggers(s, "LIB1"));
  h->factory->Keys.ZeroAtCall.reset();

  EXPECT_TRUE(StockadeSetupTriggers(s, "LIB1"));
  EXPECT_THAT(Registered("LAST_UPDATE"), ElementsAre("Last Update|2"));
  EXPECT_THAT(Registered("DOCSTATUS"), ElementsAre("DocStatus|4"));
  EXPECT_TRUE(s.Library.QueueHasLastUpdate);
  EXPECT_TRUE(s.Library.QueueHasDocStatus);
  EXPECT_EQ(s.Facts.Cell(1, cell::kQueueLastUpdate), "-1");
  EXPECT_EQ(s.Facts.Cell(1, cell::kQueueDocStatus), "-1");
  ASSERT_EQ(ProfileTriggerBodies().size(), 1u);
  EXPECT_THAT(ProfileTriggerBodies()[0], HasSubstr("DECLARE IC CURSOR"));

  // A column present without its registration (an earlier failure) is registered again; a
  // complete library gets no ALTER.
  h->fx.Library("LIB1").Exec(
      "DELETE FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'NEEDS_SECURING' AND COLNAME = 'DOCSTATUS'");
  h->factory->Executed.clear();
  EXPECT_TRUE(StockadeSetupTriggers(s, "LIB1"));
  EXPECT_THAT(Registered("DOCSTATUS"), ElementsAre("DocStatus|4"));
  EXPECT_FALSE(Executed("ALTER TABLE"));
}

TEST_F(QueueTriggersTest, RefusalsBeforeAnyChange) {
  struct Case {
    const char* Name;
    const char* DropTable;  // native, before the session starts
    std::string Shown;
  };
  const Case cases[] = {
      {"no_wall_table", "DOCSADM.STOCKADE_LINK",
       "STOCKADE_LINK table does not exist in library LIB1 - cannot continue"},
      {"no_queue_table", "DOCSADM.NEEDS_SECURING",
       "NEEDS_SECURING table does not exist in library LIB1 - cannot continue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    h = std::make_unique<testsupport::SessionHarness>();
    Library().Exec(std::string("DROP TABLE ") + c.DropTable);
    Session& s = h->StartFusion();
    EXPECT_FALSE(StockadeSetupTriggers(s, "LIB1"));
    ASSERT_EQ(h->ui.Messages.size(), 1u);
    EXPECT_EQ(h->ui.Messages[0].Prompt, c.Shown);
    EXPECT_FALSE(Executed("drop trigger"));
    EXPECT_FALSE(Executed("PROFSEC"));
  }
}

TEST(QueueTriggersEngine, UnknownEngineDoesNothingAtAll) {
  testsupport::SessionHarness h;
  dmsim::LibraryConfig config;
  config.Name = "LIB1";
  config.EngineCode = 0;
  h.fx.AddLibrary(config).Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
  Session& s = h.StartFusion();
  h.Mark();
  EXPECT_FALSE(StockadeSetupTriggers(s, "LIB1"));
  EXPECT_THAT(h.LinesSinceMark(), IsEmpty());
  EXPECT_THAT(h.ui.Messages, IsEmpty());
}

TEST(QueueTriggersOracle, ARejectedOrInvalidTriggerIsReportedAndNotLeftBehind) {
  struct Case {
    const char* Name;
    bool CreateAccepted;
    const char* Status;  // the catalogue's answer; nullptr: no row
    bool Expected;
    bool DroppedAgain;
  };
  const Case cases[] = {
      {"valid", true, "VALID", true, false},
      {"compiled_with_errors", true, "INVALID", false, true},
      {"rejected", false, nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::SessionHarness h;
    dmsim::LibraryConfig config;
    config.Name = "ORA";
    config.EngineCode = 2;
    h.fx.AddLibrary(config)
        .Group(20, "ADMINS", 255)
        .Person(1001, "ADMIN", 20)
        .Member(1001, 20)
        .InstallSystemTablesForTests()
        .Setting("STOCKADE", "OVERRIDE_DEFINITION", "BYPASS", " BYPASS_WALLS ");
    Session& s = h.StartFusion();
    // The simulated server cannot compile Oracle triggers: it accepts or refuses as told.
    const bool accepted = c.CreateAccepted;
    h.factory->RejectWhen = [accepted](const std::string& sql) -> std::optional<std::int32_t> {
      if (sql.starts_with("CREATE OR REPLACE TRIGGER") || sql.starts_with("drop trigger")) {
        return accepted ? 0 : 1;
      }
      return std::nullopt;
    };
    // Nor has it Oracle's catalogue: the tables are there, the trigger's status as the case says.
    const char* status = c.Status;
    h.factory->StandIn = [status](const std::string& sql) -> std::optional<std::string> {
      if (sql.find("FROM ALL_TABLES") != std::string::npos) return "SELECT 1";
      if (sql.find("FROM ALL_OBJECTS") != std::string::npos) {
        return status ? "SELECT '" + std::string(status) + "' AS STATUS"
                      : "SELECT 'X' AS STATUS WHERE 1 = 0";
      }
      return std::nullopt;
    };
    // The start-up looked for the settings table before the stand-in answered for the catalogue.
    s.Library.SettingsTablePresent = true;
    h.factory->Executed.clear();

    EXPECT_EQ(StockadeSetupTriggers(s, "ORA"), c.Expected);

    const auto& executed = h.factory->Executed;
    ASSERT_GE(executed.size(), 2u);
    EXPECT_THAT(executed, Contains(HasSubstr("WHEN (NEW.STATUS = 0 AND (NEW.BYPASS_WALLS NOT IN "
                                             "('1', 'Y')) AND (OLD.STATUS IS NULL")));
    // CREATE OR REPLACE replaces the old trigger in one statement: nothing drops it first, and
    // only a trigger left invalid is dropped, by the name it was created under.
    EXPECT_EQ(
        std::count(executed.begin(), executed.end(), "drop trigger DOCSADM.PROFILE_NEEDS_SECURING"),
        c.DroppedAgain ? 1 : 0);
    if (c.Expected) {
      EXPECT_THAT(h.ui.Messages, IsEmpty());
    } else {
      ASSERT_EQ(h.ui.Messages.size(), 1u);
      EXPECT_EQ(h.ui.Messages[0].Prompt, "Error: Unable to create trigger on the PROFILE table");
    }
    // No queue column work on Oracle.
    EXPECT_THAT(executed, Not(Contains(HasSubstr("SYSCOLUMNS"))));
  }
}

}  // namespace
}  // namespace stockade
