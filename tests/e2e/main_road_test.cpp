// The main road of the product as one administrator walks it, each step through the program's own
// code: a library without the system is set up from the Setup menu's command; walls and a proxy
// user are written; DM users create and edit documents with the dmsim command, and the installed
// triggers queue them; "Add All Documents to Queue" queues the walled documents older than the
// system; the program itself, started as a scheduler starts it, secures the queue; the pending
// queue window then has nothing to show; and after the system is removed the DM still saves
// profiles and file parts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/pending_queue.h"
#include "host/qt_settings_store.h"
#include "install/library_install_commands.h"
#include "install/library_removal.h"
#include "platform/ui/ui_port.h"
#include "program_process.h"
#include "session/session.h"
#include "session/session_harness.h"
#include "tools/add_all_documents.h"
#include "writers/security_writers.h"

namespace {

using e2etest::Binary;
using e2etest::Outcome;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr int kSupervisors = 1, kLitigation = 30, kCorporate = 40;
constexpr int kAdmin = 1001, kSmith = 1002, kJones = 1003, kAssistant = 1004;
constexpr int kClient = 3001, kMatterA = 4001, kMatterB = 4002;
constexpr int kFilePart = 601;

class MainRoadTest : public testing::Test {
 protected:
  void SetUp() override {
    // A library of a DM installation in which the system was never set up; two documents exist
    // from before it.
    h.fx.AddLibrary("LIB1", {.AuditTable = true})
        .Group(kSupervisors, "DOCS_SUPERVISORS", 255)
        .Person(kAdmin, "ADMIN", kSupervisors)
        .Member(kAdmin, kSupervisors)
        .Group(kLitigation, "LITIGATION")
        .Group(kCorporate, "CORPORATE")
        .Person(kSmith, "JSMITH", kLitigation)
        .Member(kSmith, kLitigation)
        .Person(kJones, "MJONES", kCorporate)
        .Member(kJones, kCorporate)
        .Person(kAssistant, "ASSIST", kCorporate)
        .Member(kAssistant, kCorporate)
        .Client(kClient, "00123")
        .Matter(kMatterA, "00123-01", kClient)
        .Matter(kMatterB, "00123-02", kClient)
        .FilePart(kFilePart, kMatterA);
    Lib().Profile({.SystemId = 5101,
                   .DocNumber = 101,
                   .Author = kSmith,
                   .Typist = kJones,
                   .Matter = kMatterA,
                   .Client = kClient,
                   .FilePart = kFilePart});
    Lib().Profile({.SystemId = 5102,
                   .DocNumber = 102,
                   .Author = kJones,
                   .Typist = kJones,
                   .Matter = kMatterB,
                   .Client = kClient});
    config = h.fx.Home() / "config";
    state = h.fx.Home() / "state";
    host::QtSettingsStore settings(config / "stockade");
    settings.SaveSetting("Stockade for rUDEZ", "General", "LogFile",
                         (h.fx.Home() / "Stockade.LOG").string());
    settings.SaveSetting("Stockade for rUDEZ", "General", "LogMethod", "-1");
  }

  testsupport::LibraryFixture& Lib() { return h.fx.Library("LIB1"); }
  std::vector<std::string> Query(const std::string& sql) { return h.Query("LIB1", sql); }
  std::string Scalar(const std::string& sql) { return Lib().Scalar(sql); }
  std::vector<std::string> Queue() {
    return Query("SELECT SID, TABLE_NAME FROM DOCSADM.NEEDS_SECURING ORDER BY SID, TABLE_NAME");
  }

  Outcome Run(const std::string& program, const QStringList& arguments) {
    return e2etest::RunProgram(Binary(program), arguments,
                               e2etest::WorkstationEnvironment(h.fx.Home(), config, state));
  }
  Outcome Dmsim(const QStringList& arguments) { return Run("dmsim", arguments); }

  // The trustees of a document (by PROFILE.SYSTEM_ID) as "PERSONORGROUP|ACCESSRIGHTS".
  std::vector<std::string> Trustees(int system_id) {
    return Query("SELECT PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = " +
                 std::to_string(system_id) + " ORDER BY PERSONORGROUP");
  }

  testsupport::SessionHarness h;
  std::filesystem::path config;
  std::filesystem::path state;
};

TEST_F(MainRoadTest, FromSetUpToSecuredDocumentsAndBackOut) {
  stockade::Session& s = h.StartFusion();

  // Set-up from the Setup menu.
  ASSERT_FALSE(s.Library.StockadeInstalled);
  stockade::LibraryInstallCommands(s).MNStockadeSetup_Click();
  ASSERT_THAT(h.ui.Messages.back().Prompt, HasSubstr("Stockade Setup complete for LIB1"));
  ASSERT_TRUE(s.Library.StockadeInstalled);
  ASSERT_THAT(Queue(), IsEmpty());

  // The walls: matter A for litigation with full rights and for MJONES with 63; the client for
  // corporate, read only (45). MJONES's proxy, his assistant, gets MJONES's own rights (999).
  for (const auto& [thing, table, trustee, rights] :
       std::vector<std::tuple<int, std::string, int, int>>{{kMatterA, "MATTER", kLitigation, 255},
                                                           {kMatterA, "MATTER", kJones, 63},
                                                           {kClient, "CLIENT", kCorporate, 45}}) {
    ASSERT_TRUE(Lib()
                    .Sql("INSERT INTO DOCSADM.STOCKADE_LINK (PERSONORGROUP, THING, TABLE_NAME, "
                         "ACCESSRIGHTS) VALUES (" +
                         std::to_string(trustee) + ", " + std::to_string(thing) + ", 'DOCSADM." +
                         table + "', " + std::to_string(rights) + ")")
                    .Ok());
  }
  Lib().Proxy(kJones, kAssistant, 999);

  // DM users at work: a new document on matter A and an edit of the older document 102; the
  // installed triggers queue both.
  const Outcome added =
      Dmsim({"add", "LIB1", "DOCNUMBER=201", "SYSTEM_ID=5201", "DOCNAME=New brief",
             "AUTHOR=" + QString::number(kSmith), "TYPIST=" + QString::number(kSmith),
             "MATTER=" + QString::number(kMatterA), "CLIENT=" + QString::number(kClient),
             "STATUS=0", "DEFAULT_RIGHTS=0", "PD_OBJ_TYPE=0"});
  ASSERT_EQ(added.ExitCode, 0) << added.Output;
  const Outcome edited = Dmsim({"edit", "LIB1", "102", "DOCNAME=Renamed memo"});
  ASSERT_EQ(edited.ExitCode, 0) << edited.Output;
  ASSERT_THAT(Queue(), ElementsAre("102|DOCSADM.PROFILE", "201|DOCSADM.PROFILE"));

  // Document 101 predates the system: the Tools menu's loader queues it, and nothing twice.
  h.ui.MessageAnswers = {platform::ui::kAnswerYes};
  stockade::AddAllDocuments(s).MNStockadeAddAllDocs_Click();
  ASSERT_THAT(Queue(),
              ElementsAre("101|DOCSADM.PROFILE", "102|DOCSADM.PROFILE", "201|DOCSADM.PROFILE"));

  // The scheduler's run.
  const Outcome run = Run("stockade", {"/G", "/X", "/L=LIB1"});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;

  // Nothing waits, and nothing was queued again by the securing's own writes.
  EXPECT_THAT(Queue(), IsEmpty());
  h.ui.Messages.clear();
  stockade::PendingQueue pending(s);
  EXPECT_FALSE(pending.Form_Load(stockade::PendingQueue::kByDocument));
  ASSERT_FALSE(h.ui.Messages.empty());
  EXPECT_EQ(h.ui.Messages.back().Prompt, "Nothing to display");

  // Every document carries its walls' trustees and its author; no trustee is left without
  // rights; MJONES's assistant stands in for him where the wall names him.
  for (const int system_id : {5101, 5102, 5201}) {
    SCOPED_TRACE(system_id);
    EXPECT_THAT(Trustees(system_id), testing::Not(testing::Contains(testing::EndsWith("|0"))));
    EXPECT_EQ(Scalar("SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE SYSTEM_ID = " +
                     std::to_string(system_id)),
              "1");
  }
  for (const int system_id : {5101, 5201}) {
    SCOPED_TRACE(system_id);
    const std::vector<std::string> trustees = Trustees(system_id);
    EXPECT_THAT(trustees, testing::Contains(std::to_string(kLitigation) + "|255"));
    EXPECT_THAT(trustees, testing::Contains(std::to_string(kAssistant) + "|63"));
    EXPECT_THAT(trustees, testing::Contains(testing::StartsWith(std::to_string(kSmith) + "|")));
  }
  // Document 102 is on matter B: the client's wall and its author; no litigation and no proxy.
  EXPECT_THAT(Trustees(5102), ElementsAre(std::to_string(kCorporate) + "|45",
                                          testing::StartsWith(std::to_string(kJones) + "|")));

  // The history holds each document's new trustees as SECURITY holds them; the audit names each
  // document; one activity entry each says it was secured.
  for (const int system_id : {5101, 5102, 5201}) {
    SCOPED_TRACE(system_id);
    const std::string thing = std::to_string(system_id);
    EXPECT_EQ(Query("SELECT PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.TARN_SECURITY WHERE THING = " +
                    thing + " AND ACCESSRIGHTS > 0 ORDER BY PERSONORGROUP"),
              Trustees(system_id));
    const std::string doc = std::to_string(system_id - 5000);
    EXPECT_NE(Scalar("SELECT COUNT(*) FROM DOCSADM.TARN_AUDIT_SEC WHERE ITEM_ID = " + doc), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.ACTIVITYLOG WHERE DOCNUMBER = " + doc +
                     " AND ACTIVITY_TYPE = " + std::to_string(stockade::kSecuredActivityType)),
              "1");
  }

  // The system removed: the DM goes on saving profiles and file parts, and nothing is queued.
  h.ui.MessageAnswers = {platform::ui::kAnswerYes, platform::ui::kAnswerNo};
  stockade::LibraryRemoval(s).MNStockadeRemove_Click();
  EXPECT_FALSE(s.Library.StockadeInstalled);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.sqlite_master WHERE name IN ('NEEDS_SECURING', "
                   "'STOCKADE_LINK')"),
            "0");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM DOCSADM.DMSIM_TRIGGERS"), "0");
  const Outcome profile_saved = Dmsim({"edit", "LIB1", "101", "DOCNAME=After removal"});
  EXPECT_EQ(profile_saved.ExitCode, 0) << profile_saved.Output;
  const Outcome file_part_saved =
      Dmsim({"sql", "LIB1",
             "UPDATE DOCSADM.PD_FILE_PART SET MATTER = " + QString::number(kMatterB) +
                 " WHERE SYSTEM_ID = " + QString::number(kFilePart)});
  EXPECT_EQ(file_part_saved.ExitCode, 0) << file_part_saved.Output;
  const Outcome profile_added = Dmsim({"add", "LIB1", "DOCNAME=After removal"});
  EXPECT_EQ(profile_added.ExitCode, 0) << profile_added.Output;
  EXPECT_EQ(Scalar("SELECT DOCNAME FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101"), "After removal");
}

}  // namespace
