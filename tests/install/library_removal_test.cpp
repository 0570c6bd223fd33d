// Removing the system from one library or from every library of the session.

#include "install/library_removal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/library_install_commands.h"
#include "session/session_harness.h"

namespace stockade {
namespace {

using platform::ui::kAnswerNo;
using platform::ui::kAnswerYes;
using platform::ui::kMbCritical;
using platform::ui::kMbExclamation;
using platform::ui::kMbInformation;
using platform::ui::MousePointer;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

// Yes and No with the question icon, No the default button.
constexpr int kQuestion = 36 + 256;
// Start puts this text in the status line before a command runs, and ExpectRestored looks for it
// afterwards, so a command that leaves a progress text of its own behind fails the test.
constexpr const char* kWaiting = "Waiting for user input";
std::string FirstQuestion(const std::string& library) {
  return "This procedure will remove the Stockade Trigger and the associated tables from the "
         "library " +
         library + ". Are you absolutely certain that you want to do this?";
}
// The second question names the other libraries of the session.
std::string EveryLibraryQuestion(const std::string& others) {
  // The list in brackets is part of the compared text. With LIB2 chosen out of three libraries it
  // reads "LIB1, LIB3"; with a single library it reads "there are none", and the question is asked
  // all the same.
  return "Stockade can also check to make sure that these tables and triggers do not exist in "
         "any other libraries (" +
         others + "). Do you want to have Stockade do this?";
}
const std::string kEveryLibraryQuestion = EveryLibraryQuestion("there are none");
// The closing text when the chosen library was removed and no other was tried. A run over several
// libraries names them instead, and a run that removed nothing says so.
const std::string kFinished = "Finished removing Stockade information from selected libraries";

// One message box reduced to what the tests compare. The defaulted equality lets ElementsAre,
// std::count and whole vectors compare boxes directly, so both the wording and the style must
// match exactly.
struct Shown {
  std::string Prompt;
  int Style = 0;
  bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Shown. Without it a failed comparison would print raw bytes instead of the prompt and style.
void PrintTo(const Shown& shown, std::ostream* out) {
  *out << "{" << shown.Prompt << ", " << shown.Style << "}";
}

// A library as the set-up leaves it: the five tables, the two queue triggers, a wall, a proxy, a
// settings row and a TARN_SECURITY row.
testsupport::LibraryFixture& Install(testsupport::LibraryFixture& lib) {
  // The rows matter as much as the tables. The settings row and THING 5001 are read back after a
  // removal, which tells a table that was kept from one that was emptied or dropped and created
  // again.
  lib.InstallSystemTablesForTests()
      .Wall(4001, "MATTER", {{20, 255}})
      .Proxy(1001, 20, 255)
      .Setting("STOCKADE", "OVERRIDE_DEFINITION", "BYPASS", "BYPASS_WALLS")
      .Exec("INSERT INTO " + lib.Owner() +
            ".TARN_SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES (20, 255, 5001)");
  const std::string owner = lib.Owner();
  // The triggers only have to exist, so their bodies do nothing. Their names are upper case while
  // the removal drops PROFILE_Needs_Securing, so these tests also rely on trigger names matching
  // whatever the case.
  for (const std::string table : {"PROFILE", "PD_FILE_PART"}) {
    const auto outcome =
        lib.Sql("CREATE TRIGGER " + owner + "." + table + "_NEEDS_SECURING ON " + owner + "." +
                table + " FOR INSERT, UPDATE AS\r\nBEGIN\r\nSET NOCOUNT ON\r\nEND\r\n");
    // The function returns a reference, and GoogleTest's ASSERT macros work only in functions
    // returning void. Throwing stops the test at once, rather than letting it run on a library
    // that is only half set up.
    if (!outcome.Ok()) throw std::runtime_error(outcome.ErrDescription);
  }
  return lib;
}

// The fixture keeps one harness in h, which is null until Fresh or Start has run, so a test calls
// one of them before anything else. Answers and library choices are queued on h->ui before the
// command runs, and the helpers then read the boxes, statements and library contents back.
class RemovalTest : public testing::Test {
 protected:
  // LIB1 (current) and, as the case needs them, LIB2 and LIB3; ADMIN administers each.
  Session& Start(int libraries = 1, bool lib2_set_up = true,
                 std::int32_t lib2_engine = dmsim::kEngineSqlServer) {
    // This destroys the previous harness together with its session and libraries. References taken
    // in an earlier round of a loop are dead from here on, which is why each round takes the
    // returned Session anew.
    Fresh();
    // The libraries are filled before StartFusion so that the session finds them set up when it
    // starts; tests assert StockadeInstalled straight after this call.
    Install(Administered("LIB1"));
    if (libraries >= 2) {
      auto& lib2 = Administered("LIB2", lib2_engine);
      if (lib2_set_up) Install(lib2);
    }
    // LIB3 gets the people but none of the system's tables, which makes it the library where a
    // removal over the whole session finds nothing to do.
    if (libraries >= 3) Administered("LIB3");
    Session& s = h->StartFusion();
    h->ui.SetStatusText(kWaiting);
    return s;
  }

  // A library of the installation in which ADMIN is a member of ADMINS (UNIV_ACCESS 255).
  testsupport::LibraryFixture& Administered(const std::string& name,
                                            std::int32_t engine = dmsim::kEngineSqlServer) {
    dmsim::LibraryConfig config;
    config.Name = name;
    config.EngineCode = engine;
    // The removal is allowed because ADMIN's group has 255 here; ChecksThatStopTheRemoval gives
    // the group 0 instead. Ids 20 and 1001 are also the ones Install uses in its wall, proxy and
    // security rows, so change them together.
    return h->fx.AddLibrary(config)
        .Group(20, "ADMINS", 255)
        .Person(1001, "ADMIN", 20)
        .Member(1001, 20);
  }

  // A new installation and harness, so that a table of cases can start one per case.
  void Fresh() { h = std::make_unique<testsupport::SessionHarness>(); }

  std::vector<Shown> Messages() const {
    std::vector<Shown> out;
    for (const auto& m : h->ui.Messages) out.push_back({m.Prompt, m.Style});
    return out;
  }

  std::vector<std::string> Query(const std::string& library, const std::string& sql) {
    // Each row comes back as one string with its columns joined by a bar, for instance
    // "BYPASS|BYPASS_WALLS" for two columns.
    return h->Query(library, sql);
  }

  // The system's objects left in a library: tables, triggers and registered tables.
  std::vector<std::string> Objects(const std::string& library) {
    // The list is built in four blocks: tables, triggers, dictionary column counts and
    // registrations. Each block is sorted by its query, so the whole can be compared for equality
    // with kInstalled or kUntouched. Moving a block or changing an ORDER BY breaks those lists.
    std::vector<std::string> objects = Query(library,
                                             "SELECT name FROM DOCSADM.sqlite_master WHERE type = "
                                             "'table' AND (name LIKE 'TARN%' OR name IN "
                                             "('NEEDS_SECURING', 'STOCKADE_LINK')) ORDER BY name");
    for (const std::string& row : Query(library,
                                        "SELECT NAME FROM DOCSADM.DMSIM_TRIGGERS "
                                        "ORDER BY NAME")) {
      objects.push_back("trigger " + row);
    }
    // The dictionary is counted apart from the tables themselves, so rows left in DOCSCOLUMN after
    // their table was dropped still show up. A table with no rows there forms no group and gives
    // no line.
    for (const std::string& row :
         Query(library,
               "SELECT TBNAME || ' ' || COUNT(*) FROM DOCSADM.DOCSCOLUMN WHERE TBNAME "
               "IN ('NEEDS_SECURING', 'STOCKADE_LINK', 'TARN_PROXY', 'TARN_SETTINGS', "
               "'TARN_SECURITY') GROUP BY TBNAME ORDER BY TBNAME")) {
      objects.push_back("columns " + row);
    }
    // Only registrations with an id above 100000 are listed; one with a lower id would go
    // unnoticed here.
    for (const std::string& row :
         Query(library,
               "SELECT TABLE_NAME FROM DOCSADM.DOCSTABLE WHERE SYSTEM_ID > 100000 "
               "ORDER BY TABLE_NAME")) {
      objects.push_back("registered " + row);
    }
    return objects;
  }

  // The statements after the administrator check that drop objects or delete dictionary rows.
  std::vector<std::string> Drops() const {
    std::vector<std::string> drops;
    // The match is by exact prefix and is case-sensitive: lower-case drop and if exists,
    // upper-case DELETE. The prefix DOCSADM.DOCS takes in both DOCSCOLUMN and DOCSTABLE. A
    // statement reworded at its start would vanish from this list, and tests expecting an empty
    // one would then pass wrongly.
    for (const std::string& statement : h->factory->Executed) {
      if (statement.starts_with("drop") || statement.starts_with("if exists") ||
          statement.starts_with("DELETE FROM DOCSADM.DOCS")) {
        drops.push_back(statement);
      }
    }
    return drops;
  }

  // The closing left what the command found: LIB1 current, the status and the pointer.
  void ExpectRestored(Session& s, bool status = true) {
    EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
    // ChecksThatStopTheRemoval passes false, because it calls StockadeRemove itself and not the
    // menu command, and makes no claim about the status text in that case.
    if (status) {
      EXPECT_EQ(h->ui.StatusText(), kWaiting);
    }
    EXPECT_EQ(h->ui.GetMousePointer(), MousePointer::Default);
    // Zero means that each level of work begun was also ended. This is checked after early exits
    // as well as after full removals.
    EXPECT_EQ(s.Work.Depth(), 0);
  }

  std::unique_ptr<testsupport::SessionHarness> h;
};

// What Objects returns for a library filled by Install: five tables, two triggers, five column
// counts and five registrations, 17 lines in that order. Comparing with it after a command shows
// that nothing at all was removed.
const std::vector<std::string> kInstalled = {"NEEDS_SECURING",
                                             "STOCKADE_LINK",
                                             "TARN_PROXY",
                                             "TARN_SECURITY",
                                             "TARN_SETTINGS",
                                             "trigger PD_FILE_PART_NEEDS_SECURING",
                                             "trigger PROFILE_NEEDS_SECURING",
                                             "columns NEEDS_SECURING 8",
                                             "columns STOCKADE_LINK 11",
                                             "columns TARN_PROXY 4",
                                             "columns TARN_SECURITY 5",
                                             "columns TARN_SETTINGS 8",
                                             "registered NEEDS_SECURING",
                                             "registered STOCKADE_LINK",
                                             "registered TARN_PROXY",
                                             "registered TARN_SECURITY",
                                             "registered TARN_SETTINGS"};
// What a full removal leaves. TARN_SECURITY and TARN_SETTINGS stay with their dictionary rows,
// while the queue, link and proxy tables and both triggers go.
const std::vector<std::string> kUntouched = {"TARN_SECURITY",
                                             "TARN_SETTINGS",
                                             "columns TARN_SECURITY 5",
                                             "columns TARN_SETTINGS 8",
                                             "registered TARN_SECURITY",
                                             "registered TARN_SETTINGS"};

TEST_F(RemovalTest, RemovesOneLibraryOnSqlServer) {
  Session& s = Start();
  // These two must be true beforehand, or the checks at the end that the same facts have become
  // false would prove nothing.
  ASSERT_TRUE(s.Library.StockadeInstalled);
  ASSERT_TRUE(s.Window.MNStockadeProxy_Visible);
  // Answers are used up in the order the boxes appear: Yes to removing from LIB1, then No to
  // looking in the other libraries.
  h->ui.MessageAnswers = {kAnswerYes, kAnswerNo};
  h->Mark();

  LibraryRemoval(s).MNStockadeRemove_Click();

  EXPECT_EQ(Objects("LIB1"), kUntouched);
  EXPECT_THAT(Query("LIB1", "SELECT SUB_KEY, CHAR_VAL FROM DOCSADM.TARN_SETTINGS"),
              ElementsAre("BYPASS|BYPASS_WALLS"));
  EXPECT_THAT(Query("LIB1", "SELECT THING FROM DOCSADM.TARN_SECURITY"), ElementsAre("5001"));
  EXPECT_THAT(Messages(), ElementsAre(Shown{FirstQuestion("LIB1"), kQuestion},
                                      Shown{kEveryLibraryQuestion, kQuestion},
                                      Shown{kFinished, kMbInformation}));
  // On SQL Server every drop is guarded by the catalogue and names the owner: two triggers and
  // the stand-ins a stopped set-up may have left, three tables and the dictionary rows of each
  // table.
  const std::string crlf = "\r\n";
  // Builds the guarded statement for one trigger, line breaks included, because Drops is compared
  // character by character. The guard tests for 8 before dropping a trigger and the table guard
  // below tests for 3, so an object of another kind under the same name is not taken for the one
  // to drop.
  auto guarded = [&crlf](const std::string& name) {
    return "if exists (select * from sysobjects " + crlf + "where id = object_id('DOCSADM." + name +
           "') " + crlf + "and sysstat & 0xf = 8) " + crlf + "drop trigger DOCSADM." + name;
  };
  // ElementsAre fixes the order as well as the content. The four trigger statements come before
  // the first table, since a trigger that outlived the queue table would make saves fail. With
  // three statements for each of three tables that makes 13.
  EXPECT_THAT(
      Drops(),
      ElementsAre(guarded("PROFILE_Needs_Securing"), guarded("PROFILE_NEEDS_SECURING_2"),
                  guarded("PD_FILE_PART_Needs_Securing"), guarded("PD_FILE_PART_NEEDS_SECURING_2"),
                  "if exists " + crlf + "(select * from sysobjects " + crlf +
                      "where id = object_id('DOCSADM.Needs_Securing') " + crlf +
                      "and sysstat & 0xf = 3) " + crlf + "drop table DOCSADM.Needs_Securing",
                  "DELETE FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'NEEDS_SECURING'",
                  "DELETE FROM DOCSADM.DOCSTABLE WHERE TABLE_NAME = 'NEEDS_SECURING'",
                  testing::HasSubstr("drop table DOCSADM.Stockade_Link"),
                  "DELETE FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'STOCKADE_LINK'",
                  "DELETE FROM DOCSADM.DOCSTABLE WHERE TABLE_NAME = 'STOCKADE_LINK'",
                  testing::HasSubstr("drop table DOCSADM.TARN_PROXY"),
                  "DELETE FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'TARN_PROXY'",
                  "DELETE FROM DOCSADM.DOCSTABLE WHERE TABLE_NAME = 'TARN_PROXY'"));

  const auto lines = h->LinesSinceMark();
  EXPECT_THAT(lines, Contains(testing::HasSubstr("Remove Stockade Information from LIB1")));
  EXPECT_THAT(lines, Contains(testing::EndsWith("Dropping existing trigger for PD_FILE_PART")));
  EXPECT_THAT(lines, Contains(testing::EndsWith(
                         "LIB1 Stockade triggers and tables have been removed from library "
                         "LIB1")));

  // Nothing goes on treating the library as set up.
  EXPECT_FALSE(s.Library.StockadeInstalled);
  EXPECT_FALSE(s.Library.ProxyTablePresent);
  // The menu item goes with the proxy table here. In the foldering case, where that table is kept,
  // the item stays visible although the library no longer counts as installed.
  EXPECT_FALSE(s.Window.MNStockadeProxy_Visible);
  EXPECT_EQ(s.Window.LabelTarnStatus, "");
  EXPECT_TRUE(s.Library.SettingsTablePresent);
  ExpectRestored(s);
}

TEST_F(RemovalTest, EveryLibraryOfTheSessionInCollectionOrder) {
  Session& s = Start(3);
  // LIB2 is chosen while LIB1 is current, so the run has to switch libraries and come back. The
  // closing box still says "LIB1, LIB2": the order is that of the session's collection, not the
  // chosen library first. LIB3 had nothing to remove, which turns the closing icon into an
  // exclamation mark.
  h->ui.LibraryChoices = {"LIB2"};
  h->ui.MessageAnswers = {kAnswerYes, kAnswerYes};

  LibraryRemoval(s).MNStockadeRemove_Click();

  EXPECT_EQ(Objects("LIB1"), kUntouched);
  EXPECT_EQ(Objects("LIB2"), kUntouched);
  EXPECT_THAT(Messages(),
              ElementsAre(Shown{FirstQuestion("LIB2"), kQuestion},
                          Shown{EveryLibraryQuestion("LIB1, LIB3"), kQuestion},
                          Shown{"The Stockade tables do not appear to exist in library LIB3",
                                kMbInformation},
                          Shown{"Finished removing Stockade information from LIB1, LIB2.\r\n"
                                "LIB3: nothing removed (the Stockade tables are not there)",
                                kMbExclamation}));
  ExpectRestored(s);
  // The current library's facts at once; LIB2's at its next switch.
  EXPECT_FALSE(s.Library.StockadeInstalled);
  // An ASSERT, because after a failed switch the checks below would read the facts of LIB1, which
  // are false already, and would pass without saying anything about LIB2.
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  EXPECT_FALSE(s.Library.StockadeInstalled);
  EXPECT_FALSE(s.Library.ProxyTablePresent);
  EXPECT_FALSE(s.Library.QueueHasLastUpdate);
}

TEST_F(RemovalTest, PendingQueueRows) {
  struct Case {
    const char* Name;
    std::vector<testsupport::QueueSpec> Rows;
    std::vector<int> Answers;  // after the two questions of the command
    bool Asked;
    bool Removed;
  };
  // The first case has one plain row and one with status 1 locked by WS2, and the text still says
  // 2, so neither a status nor a lock takes a row out of the count.
  const std::string pending =
      "There are 2 Needs_Securing rows still pending for update in library LIB1 - do you want to "
      "continue anyway?";
  const Case cases[] = {
      {"accepted",
       {{.Sid = 101}, {.Sid = 102, .Status = 1, .LockedBy = "WS2"}},
       {kAnswerYes},
       true,
       true},
      {"declined", {{.Sid = 101}, {.Sid = 102}}, {kAnswerNo}, true, false},
      // Only profile rows count; file-part rows go with the table unasked.
      {"file_parts_only", {{.Sid = 7, .Table = "PD_FILE_PART"}}, {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Session& s = Start();
    // The rows are queued after the session has started, so the number in the question has to come
    // from the table at the time of the removal and not from anything read at start.
    for (const auto& row : c.Rows) h->fx.Library("LIB1").QueueRow(row);
    h->ui.MessageAnswers = {kAnswerYes, kAnswerNo};
    // The answer to the pending question comes third, after the two questions of the command. The
    // file-part case adds none because no third question is expected.
    h->ui.MessageAnswers.insert(h->ui.MessageAnswers.end(), c.Answers.begin(), c.Answers.end());
    h->Mark();

    LibraryRemoval(s).MNStockadeRemove_Click();

    const std::vector<Shown> shown = Messages();
    // Only the number of times the question appears is checked, one or none, so its place among
    // the other boxes is left open here.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), Shown{pending, kQuestion}), c.Asked ? 1 : 0);
    EXPECT_EQ(s.TableExists("NEEDS_SECURING"), !c.Removed);
    EXPECT_EQ(s.TableExists("STOCKADE_LINK"), !c.Removed);
    EXPECT_EQ(s.Library.StockadeInstalled, !c.Removed);
    if (!c.Removed) {
      // Declining must leave the triggers as well as the tables. The question therefore has to
      // come before the first drop, or a library the user chose to keep would stop queuing its
      // edits.
      EXPECT_THAT(Query("LIB1", "SELECT NAME FROM DOCSADM.DMSIM_TRIGGERS ORDER BY NAME"),
                  ElementsAre("PD_FILE_PART_NEEDS_SECURING", "PROFILE_NEEDS_SECURING"));
      EXPECT_THAT(Drops(), IsEmpty());
    }
    // A declined library is never said to be finished: the box and the log say it was left.
    const std::string left = "LIB1: nothing removed (rows still pending)";
    const Shown end = c.Removed ? Shown{kFinished, kMbInformation}
                                : Shown{"No Stockade information was removed.\r\n" + left,
                                        platform::ui::kMbExclamation};
    EXPECT_EQ(shown.back(), end);
    const std::vector<std::string> logged = h->LinesSinceMark();
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [&](const std::string& line) { return line.ends_with(left); }),
              c.Removed ? 0 : 1);
    ExpectRestored(s);
  }
}

TEST_F(RemovalTest, FolderingLibraryKeepsItsProxyTable) {
  Session& s = Start();
  // The presence of this table is enough to keep TARN_PROXY; its contents play no part. It is
  // created after the session has started, so the removal has to look for it when it runs.
  h->fx.Library("LIB1").Exec("CREATE TABLE DOCSADM.NEEDS_FOLDERING (SID INT)");
  h->ui.MessageAnswers = {kAnswerYes, kAnswerNo};
  h->Mark();

  LibraryRemoval(s).MNStockadeRemove_Click();

  EXPECT_EQ(Objects("LIB1"),
            (std::vector<std::string>{"TARN_PROXY", "TARN_SECURITY", "TARN_SETTINGS",
                                      "columns TARN_PROXY 4", "columns TARN_SECURITY 5",
                                      "columns TARN_SETTINGS 8", "registered TARN_PROXY",
                                      "registered TARN_SECURITY", "registered TARN_SETTINGS"}));
  // The proxy row written by Install is still there, so the table was really left alone and not
  // dropped and created again.
  EXPECT_THAT(Query("LIB1", "SELECT PROXY_SOURCE FROM DOCSADM.TARN_PROXY"), ElementsAre("1001"));
  // The four trigger statements and three for each of the queue and link tables. The full removal
  // has 13; the three for TARN_PROXY are missing.
  EXPECT_EQ(Drops().size(), 10u);
  EXPECT_THAT(h->LinesSinceMark(),
              Contains(testing::EndsWith(
                  "LIB1 Stockade triggers and tables have been removed from library LIB1")));
  EXPECT_FALSE(s.Library.StockadeInstalled);
  EXPECT_TRUE(s.Library.ProxyTablePresent);
  EXPECT_TRUE(s.Window.MNStockadeProxy_Visible);
}

// Sybase names each object plainly; a missing one is a logged SQL error and the next statement
// still runs.
TEST_F(RemovalTest, SybaseDropsPlainlyAndGoesOnPastAMissingTrigger) {
  // Only LIB2 is Sybase and LIB1, the current library, is SQL Server. The plain statements
  // expected below therefore show that the form follows the library being cleaned, not the one
  // that was current when the command began.
  Session& s = Start(2, true, dmsim::kEngineSybase);
  // Taken away directly in the library beforehand, so that the removal's own drop of this trigger
  // meets a missing object.
  h->fx.Library("LIB2").Sql("drop trigger DOCSADM.PD_FILE_PART_NEEDS_SECURING");
  h->ui.LibraryChoices = {"LIB2"};
  h->ui.MessageAnswers = {kAnswerYes, kAnswerNo};
  h->Mark();

  LibraryRemoval(s).MNStockadeRemove_Click();

  EXPECT_EQ(Objects("LIB2"), kUntouched);
  EXPECT_EQ(Objects("LIB1"), kInstalled) << "LIB1 is left alone";
  // The full list is expected although one trigger was missing, which shows that an error does not
  // end the run. The two statements for names ending in _2 are matched by substring, leaving any
  // text around the drop open.
  EXPECT_THAT(Drops(),
              ElementsAre("drop trigger DOCSADM.PROFILE_Needs_Securing",
                          testing::HasSubstr("drop trigger DOCSADM.PROFILE_NEEDS_SECURING_2"),
                          "drop trigger DOCSADM.PD_FILE_PART_Needs_Securing",
                          testing::HasSubstr("drop trigger DOCSADM.PD_FILE_PART_NEEDS_SECURING_2"),
                          "drop table DOCSADM.Needs_Securing",
                          "DELETE FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'NEEDS_SECURING'",
                          "DELETE FROM DOCSADM.DOCSTABLE WHERE TABLE_NAME = 'NEEDS_SECURING'",
                          "drop table DOCSADM.Stockade_Link",
                          "DELETE FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'STOCKADE_LINK'",
                          "DELETE FROM DOCSADM.DOCSTABLE WHERE TABLE_NAME = 'STOCKADE_LINK'",
                          "drop table DOCSADM.TARN_PROXY",
                          "DELETE FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'TARN_PROXY'",
                          "DELETE FROM DOCSADM.DOCSTABLE WHERE TABLE_NAME = 'TARN_PROXY'"));
  EXPECT_THAT(h->LinesSinceMark(),
              Contains(testing::AllOf(testing::StartsWith("SQL Error"),
                                      testing::HasSubstr("PD_FILE_PART_Needs_Securing"))));
  ExpectRestored(s);
  // The facts read here are those of LIB1, which is current again. Clearing them because LIB2 was
  // cleaned would hide the system in a library that still has it.
  EXPECT_TRUE(s.Library.StockadeInstalled) << "LIB1 is still set up";
}

// Both builders are called without a session and leave [OWNER] in the text; the executed
// statements show DOCSADM in its place. Codes 2, 5 and 6 give the plain form and 0 the guarded
// one. In the last case the 17 letters lose P and Q, and 15 letters plus the 15 of the suffix make
// 30 characters.
TEST(RemovalStatements, OracleAndUnknownEngines) {
  EXPECT_EQ(LibraryRemoval::DropTriggerStatement("PROFILE", 2),
            "drop trigger [OWNER].PROFILE_Needs_Securing");
  EXPECT_EQ(LibraryRemoval::DropTableStatement("Stockade_Link", 5),
            "drop table [OWNER].Stockade_Link");
  // An engine that could not be determined gets the guarded forms.
  EXPECT_EQ(LibraryRemoval::DropTriggerStatement("PROFILE", 0),
            "if exists (select * from sysobjects \r\nwhere id = "
            "object_id('[OWNER].PROFILE_Needs_Securing') \r\nand sysstat & 0xf = 8) \r\ndrop "
            "trigger [OWNER].PROFILE_Needs_Securing");
  EXPECT_THAT(LibraryRemoval::DropTableStatement("TARN_PROXY", 0),
              testing::StartsWith("if exists \r\n(select * from sysobjects "));
  // A long table name is cut to 15 characters before the suffix.
  EXPECT_EQ(LibraryRemoval::DropTriggerStatement("ABCDEFGHIJKLMNOPQ", 6),
            "drop trigger [OWNER].ABCDEFGHIJKLMNO_Needs_Securing");
}

TEST_F(RemovalTest, ChecksThatStopTheRemoval) {
  struct Case {
    const char* Name;
    std::string PrimaryGroup;  // of ADMIN in LIB2, who is in no group with UNIV_ACCESS 255
    std::vector<Shown> Expected;
    // UNIV_ACCESS of group 30 after the attempt. It starts at 0 in both cases; only the
    // supervisors group is raised to 255, and even then this attempt stops without removing
    // anything.
    std::string GroupAccessAfter;
  };
  const Case cases[] = {
      {"supervisors_group_is_raised",
       "dm_supervisors",
       {{"Note: Your primary group (dm_supervisors) in library LIB2 did not have UNIV_ACCESS = "
         "255. I changed this value for you; please exit and restart Stockade and re-try this "
         "function",
         kMbInformation}},
       "255"},
      {"not_authorised",
       "CLERKS",
       {{"Error: You are not authorized to administer Stockade in library LIB2", kMbExclamation}},
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    Install(h->fx.AddLibrary("LIB1")
                .Group(20, "ADMINS", 255)
                .Person(1001, "ADMIN", 20)
                .Member(1001, 20));
    Install(h->fx.AddLibrary("LIB2")
                .Group(30, c.PrimaryGroup, 0)
                .Person(1001, "ADMIN", 30)
                .Member(1001, 30));
    Session& s = h->StartFusion();
    // The first visit's repair raises a supervisors primary group; lowered again afterwards,
    // the removal's own check meets it.
    ASSERT_TRUE(s.ConnectLibrary("LIB2"));
    // Back to LIB1 before the removal, because ExpectRestored wants LIB1 current at the end and
    // the command returns to the library it found.
    ASSERT_TRUE(s.ConnectLibrary("LIB1"));
    h->fx.Library("LIB2").Exec("UPDATE DOCSADM.GROUPS SET UNIV_ACCESS = 0 WHERE SYSTEM_ID = 30");
    // Drops any boxes from the start and the two switches, so that the comparison below sees only
    // those of the removal.
    h->ui.Messages.clear();
    h->ui.SetStatusText(kWaiting);

    // Called directly, without the library dialog and the two questions. No answers are queued,
    // and the expected list holds just the box of the check that stops the removal.
    LibraryRemoval(s).StockadeRemove("LIB2");

    EXPECT_EQ(Messages(), c.Expected);
    EXPECT_EQ(Objects("LIB2"), kInstalled) << "nothing removed";
    EXPECT_THAT(Query("LIB2", "SELECT UNIV_ACCESS FROM DOCSADM.GROUPS WHERE SYSTEM_ID = 30"),
                ElementsAre(c.GroupAccessAfter));
    ExpectRestored(s, false);
  }
}

TEST_F(RemovalTest, EndsWithoutRemovingWhenTheUserDoesNotGoOn) {
  struct Case {
    const char* Name;
    // An empty optional stands for a canceled library dialog, a name for the library picked in it.
    std::deque<std::optional<std::string>> Choices;
    std::deque<int> Answers;
    std::vector<Shown> Expected;
  };
  const Case cases[] = {
      {"dialog_canceled", {std::nullopt}, {}, {}},
      {"first_question_declined", {"LIB1"}, {kAnswerNo}, {{FirstQuestion("LIB1"), kQuestion}}},
      {"connect_fails", {"LIB2"}, {}, {{"Error: Unable to connect to library LIB2", kMbCritical}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Session& s = Start(2);
    // Set after Start, so the session itself starts normally. The fault is there in all three
    // cases but shows only in the one that picks LIB2, where the error comes before the first
    // question and no answer is needed.
    h->sim->GetFaults().LibrariesWithoutUserName = {"LIB2"};
    h->ui.LibraryChoices = c.Choices;
    h->ui.MessageAnswers = c.Answers;
    h->Mark();

    LibraryRemoval(s).MNStockadeRemove_Click();

    EXPECT_EQ(Messages(), c.Expected);
    EXPECT_THAT(Drops(), IsEmpty());
    // A canceled dialog must leave no trace in the log either. The test reads the case's own list,
    // which is still full because the harness was given a copy.
    if (c.Choices.front() == std::nullopt) {
      EXPECT_THAT(h->LinesSinceMark(), IsEmpty());
    }
    ExpectRestored(s);
  }
}

// A library set up by the program, with its real queue triggers: once they are removed, the DM
// goes on saving profiles and file parts (a trigger left behind would write into the dropped
// queue and fail the save), and nothing is queued any more.
TEST_F(RemovalTest, AfterRemovalTheDmSavesProfilesAndFilePartsAndQueuesNothing) {
  // Both engines are run because their drop statements differ: guarded on SQL Server, plain on
  // Sybase. Either form has to take away the triggers that the real set-up created.
  for (const std::int32_t engine : {dmsim::kEngineSqlServer, dmsim::kEngineSybase}) {
    SCOPED_TRACE(engine);
    Fresh();
    auto& lib = Administered("LIB1", engine)
                    .Client(3001, "00123")
                    .Matter(4001, "00123-01", 3001)
                    .FilePart(601, 4001)
                    .Profile({.SystemId = 5101,
                              .DocNumber = 101,
                              .Author = 1001,
                              .Typist = 1001,
                              .Matter = 4001,
                              .FilePart = 601})
                    .Security(5101, 20, 255);
    Session& s = h->StartFusion();
    LibraryInstallCommands(s).MNStockadeSetup_Click();
    ASSERT_THAT(Query("LIB1", "SELECT NAME FROM DOCSADM.DMSIM_TRIGGERS ORDER BY NAME"),
                ElementsAre("PD_FILE_PART_NEEDS_SECURING", "PROFILE_NEEDS_SECURING"));
    // The triggers work: an edit queues its document.
    const std::string edit =
        "UPDATE DOCSADM.PROFILE SET DOCNAME = 'Edited', LAST_EDIT_DATE = GETUTCDATE(), "
        "LAST_PRF_EDIT_DATE = GETUTCDATE() WHERE DOCNUMBER = 101";
    ASSERT_TRUE(lib.Sql(edit).Ok());
    // The queue holds the document number 101, not the profile's system id 5101. This has to work
    // first, or finding nothing queued after the removal would prove nothing.
    ASSERT_THAT(Query("LIB1", "SELECT SID FROM DOCSADM.NEEDS_SECURING"), ElementsAre("101"));

    // Remove, from this library only, although a document is still queued.
    h->ui.Messages.clear();
    // Yes to the removal, No to other libraries, and Yes to going on although document 101 is
    // still pending from the edit above.
    h->ui.MessageAnswers = {kAnswerYes, kAnswerNo, kAnswerYes};
    LibraryRemoval(s).MNStockadeRemove_Click();
    ASSERT_EQ(Messages().back(), (Shown{kFinished, kMbInformation}));
    EXPECT_THAT(Query("LIB1", "SELECT NAME FROM DOCSADM.DMSIM_TRIGGERS"), IsEmpty());
    ASSERT_FALSE(s.TableExists("NEEDS_SECURING"));

    // A DM user's profile edit, a trustee change saved through the DM's own profile object, and
    // a file part changed and added.
    const dmsim::SqlOutcome edited = lib.Sql(edit);
    // The same edit that was queued before must now succeed and touch exactly one row, with no
    // trigger left to write to the missing queue table.
    EXPECT_TRUE(edited.Ok()) << edited.ErrDescription;
    EXPECT_EQ(edited.RowsAffected, 1);
    auto profile = s.Dm.LibObject->GetProfile(101);
    ASSERT_NE(profile, nullptr);
    ASSERT_EQ(profile->Open(16 + 3), 1);
    auto trustees = profile->Trustees();
    ASSERT_NE(trustees, nullptr);
    trustees->SetPerson("ADMIN", 255);
    EXPECT_TRUE(profile->Save(3)) << profile->ErrorInfo().ErrDescription;
    // ADMIN is person 1001, and the document started with a trustee row for group 20 only. Finding
    // 1001 shows that the save really wrote the change and did not just report success.
    EXPECT_THAT(Query("LIB1", "SELECT PERSONORGROUP FROM DOCSADM.SECURITY WHERE THING = 5101"),
                Contains("1001"));
    // One update and one insert, since either can fire a trigger on PD_FILE_PART.
    for (const std::string& statement :
         {std::string("UPDATE DOCSADM.PD_FILE_PART SET PD_PART_NAME = 'Renamed' WHERE "
                      "SYSTEM_ID = 601"),
          std::string("INSERT INTO DOCSADM.PD_FILE_PART (SYSTEM_ID, PD_PART_NAME, MATTER) "
                      "VALUES (602, 'New part', 4001)")}) {
      const dmsim::SqlOutcome outcome = lib.Sql(statement);
      EXPECT_TRUE(outcome.Ok()) << statement << ": " << outcome.ErrDescription;
      EXPECT_EQ(outcome.RowsAffected, 1) << statement;
    }
    // Nothing queued anywhere: no queue table came back and no trigger is left to fill one.
    EXPECT_THAT(Query("LIB1",
                      "SELECT name FROM DOCSADM.sqlite_master WHERE name IN ('NEEDS_SECURING', "
                      "'STOCKADE_LINK')"),
                IsEmpty());
    EXPECT_THAT(Query("LIB1", "SELECT NAME FROM DOCSADM.DMSIM_TRIGGERS"), IsEmpty());
  }
}

TEST_F(RemovalTest, RefusedWhileASecuringRunIsBusy) {
  Session& s = Start();
  // Set directly, without a real run. No choices or answers are queued, because the command should
  // stop before it asks for any.
  s.Process.IsBusy = true;

  LibraryRemoval(s).MNStockadeRemove_Click();

  EXPECT_THAT(Messages(),
              ElementsAre(Shown{"A securing run is in progress - try again when it has finished",
                                kMbInformation}));
  EXPECT_TRUE(s.TableExists("NEEDS_SECURING"));
  // The dialog records the status text when it opens, so an empty record means that the command
  // was refused before the user could pick a library.
  EXPECT_THAT(h->ui.StatusAtLibraryDialog, IsEmpty());
}

}  // namespace
}  // namespace stockade
