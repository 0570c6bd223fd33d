// The scheduler's run on a library whose documents are written through the DM profile's trustee
// list (network security on, documents on a document server): the library set up by the Setup
// menu's command, documents queued by the installed triggers as DM users edit and add them, the
// program started as a scheduler starts it. The DM's own save of each profile fires the trigger
// again; the run must still leave the queue empty.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/qt_settings_store.h"
#include "install/library_install_commands.h"
#include "program_process.h"
#include "session/session_harness.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr int kSupervisors = 1, kLitigation = 30;
constexpr int kAdmin = 1001, kSmith = 1002;
constexpr int kMatter = 4001;

TEST(ProfileRoadRun, TriggerQueuedDocumentsAreSecuredThroughTheirProfilesAndLeaveNoRow) {
  testsupport::SessionHarness h;
  auto& lib = h.fx.AddLibrary("LIB1", {.NetworkSecurity = "Y"});
  lib.Group(kSupervisors, "DOCS_SUPERVISORS", 255)
      .Person(kAdmin, "ADMIN", kSupervisors)
      .Member(kAdmin, kSupervisors)
      .Group(kLitigation, "LITIGATION")
      .Person(kSmith, "JSMITH", kLitigation)
      .Member(kSmith, kLitigation)
      .Client(3001, "00123")
      .Matter(kMatter, "00123-01", 3001);
  // Documents on a document server whose only version is nearline (its file is not probed), so
  // each is written through its profile. 102's edit dates are NULL: every write of its row passes
  // the trigger's date test.
  for (const int doc : {101, 102}) {
    testsupport::ProfileSpec profile{.SystemId = 5000 + doc,
                                     .DocNumber = doc,
                                     .Author = kSmith,
                                     .Typist = kSmith,
                                     .Matter = kMatter,
                                     .DocServerOs = 1};
    if (doc == 102) profile.LastEditDate = profile.LastPrfEditDate = std::nullopt;
    lib.Profile(profile).NearlineVersion(doc);
  }
  stockade::Session& s = h.StartFusion();
  stockade::LibraryInstallCommands(s).MNStockadeSetup_Click();
  ASSERT_THAT(h.ui.Messages.back().Prompt, HasSubstr("Stockade Setup complete for LIB1"));
  lib.Wall(kMatter, "MATTER", {{kLitigation, 255}});

  const std::filesystem::path config = h.fx.Home() / "config";
  const QProcessEnvironment env =
      e2etest::WorkstationEnvironment(h.fx.Home(), config, h.fx.Home() / "state");
  host::QtSettingsStore settings(config / "stockade");
  settings.SaveSetting("Stockade for rUDEZ", "General", "LogFile",
                       (h.fx.Home() / "Stockade.LOG").string());
  settings.SaveSetting("Stockade for rUDEZ", "General", "LogMethod", "-1");
  auto run = [&](const std::string& program, const QStringList& arguments) {
    return e2etest::RunProgram(e2etest::Binary(program), arguments, env);
  };
  const auto queue = [&] {
    return lib.Query("SELECT SID FROM DOCSADM.NEEDS_SECURING ORDER BY SID");
  };

  // DM users at work: both documents edited (102 by a tool that leaves its edit dates NULL), a
  // new one added on the walled matter.
  for (const QStringList& edit : {QStringList{"edit", "LIB1", "101", "DOCNAME=Edited"},
                                  QStringList{"edit", "LIB1", "102", "DOCNAME=Edited",
                                              "LAST_EDIT_DATE=NULL", "LAST_PRF_EDIT_DATE=NULL"}}) {
    const e2etest::Outcome edited = run("dmsim", edit);
    ASSERT_EQ(edited.ExitCode, 0) << edited.Output;
  }
  const e2etest::Outcome added =
      run("dmsim", {"add", "LIB1", "DOCNUMBER=103", "SYSTEM_ID=5103", "DOCNAME=New", "AUTHOR=1002",
                    "TYPIST=1002", "MATTER=4001", "CLIENT=3001", "PD_OBJ_TYPE=0", "STORAGETYPE=A",
                    "DOCSERVER_OS=1"});
  ASSERT_EQ(added.ExitCode, 0) << added.Output;
  lib.NearlineVersion(103);
  ASSERT_THAT(queue(), ElementsAre("101", "102", "103"));

  const e2etest::Outcome secured = run("stockade", {"/G", "/X", "/L=LIB1"});
  ASSERT_EQ(secured.ExitCode, 0) << secured.Output;

  EXPECT_THAT(queue(), IsEmpty());
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(h.fx.Home())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("Stockade_") && name.ends_with(".LOG")) {
      log = e2etest::ReadAll(entry.path());
    }
  }
  for (const int doc : {101, 102, 103}) {
    SCOPED_TRACE(doc);
    const std::string sid = std::to_string(5000 + doc);
    EXPECT_THAT(log, HasSubstr("Commencing edit of trustees for Item #" + std::to_string(doc)));
    EXPECT_THAT(
        lib.Query("SELECT PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = " + sid),
        Contains(std::to_string(kLitigation) + "|255"));
    EXPECT_THAT(lib.Query("SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE SYSTEM_ID = " + sid),
                ElementsAre("1"));
  }
  EXPECT_THAT(lib.Query("SELECT LAST_EDIT_DATE FROM DOCSADM.PROFILE WHERE DOCNUMBER = 102"),
              ElementsAre("NULL"));
  EXPECT_THAT(log, testing::Not(HasSubstr("Error:")));
}

}  // namespace
