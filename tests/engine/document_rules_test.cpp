// The documents the walls do not secure as usual: skipped by kind or status, bypassed or
// included by the override column, without walls (the remove-security option), deleted.

#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Runs single documents through the securing engine where something besides the wall decides the
// outcome: kind, status, an override column, a missing profile, a matter without a wall, or
// deletion. A test fills the library first, then calls Start, which creates the session and loads
// the link rows, then sets options on that session, and calls Secure last. The outcome is read
// back from the SECURITY rows, DEFAULT_RIGHTS, the log, the results list or the activity log.
// Tests with a table of cases build a fresh EngineWorld for each case, so that rows and log lines
// of one case cannot satisfy the next.
class DocumentRulesTest : public EngineTest {};

TEST_F(DocumentRulesTest, KindAndStatusRulesSkipOrSecureTheDocument) {
  struct Case {
    const char* name;
    std::string pd_obj_type;
    std::vector<std::pair<std::string, std::string>> extra;
    std::int32_t status;
    // In these cases 2 skips a record and 1 skips a file part; 0 skips neither.
    int records_option;
    const char* item_type;
    // The mark left in the results list: Y for secured, X for skipped by the option, U for an
    // unsupported kind.
    const char* wall;
    bool secured;
  };
  for (const Case& c : {
           Case{"document", "0", {}, 0, 0, "", "Y", true},
           Case{"record skipped", "1", {{"RECORD", "'Y'"}}, 0, 2, "Record", "X", false},
           Case{"record without RECORD Y", "1", {{"RECORD", "'N'"}}, 0, 2, "Record", "Y", true},
           Case{"file part skipped", "4", {}, 0, 1, "File Part", "X", false},
           Case{"unsupported", "7", {}, 0, 0, "", "U", false},
           Case{"checked out, secured by SQL", "0", {}, 3, 0, "", "Y", true},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    auto doc = w.Doc();
    doc.PdObjType = c.pd_obj_type;
    doc.Extra = c.extra;
    doc.Status = c.status;
    // The document starts open through the everyone row (trustee 0), and the wall grants CAROL 63,
    // so a CAROL=63 row afterwards can only come from the wall having been applied.
    w.lib->Profile(doc).Security(kSid, 0, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
    Session& s = w.Start();
    s.Options.RecordsOption = c.records_option;
    const auto row = s.ListResults.Add(stockade::ResultsListRow{
        .Item = "101", .ItemType = "", .DateTime = "", .Wall = "", .Results = ""});
    // Secure hands this on to the engine, which reports through the row id; without it the
    // ItemType and Wall checks below would find the empty strings the row was added with.
    w.document = {.ResultRow = row};

    // Skipped and unsupported documents count as done too, so this result alone does not tell
    // whether the wall was applied; the SECURITY rows do.
    EXPECT_TRUE(w.Secure());
    EXPECT_EQ(s.ListResults.Find(row)->ItemType, c.item_type);
    EXPECT_EQ(s.ListResults.Find(row)->Wall, c.wall);
    const auto rows = w.SecurityOf();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "CAROL=63"), c.secured ? 1 : 0);
  }
}

TEST_F(DocumentRulesTest, FolderOptionSkipsFoldersOrSecuresThemBySql) {
  struct Case {
    const char* name;
    // 0 secures folders, 1 skips only those whose path is under DMFOLDERS, whatever its case, and
    // 2 skips every folder but not a workspace.
    int folder_option;
    const char* path;
    const char* item_type;  // PROFILE.ITEM_TYPE
    const char* line;       // after "Item #101"
    bool secured;
  };
  for (const Case& c : {
           Case{"DM folder in lower case", 1, "dmfolders\\a", "F", " is a DMFolder - Skipping",
                false},
           Case{"other path", 1, "CLIENTS\\A", "F", " is a Folder", true},
           Case{"skip all folders", 2, "CLIENTS\\A", "F", " is a Folder - Skipping", false},
           Case{"secure folders", 0, "DMFOLDERS\\A", "F", " is a Folder", true},
           Case{"workspace is no folder", 2, "DMFOLDERS\\A", "W", " is a Workspace", true},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    auto doc = w.Doc();
    doc.Application = 90;
    doc.Extra = {{"ITEM_TYPE", std::string("'") + c.item_type + "'"}};
    w.lib->App(90, "FOLDER")
        .Profile(doc)
        .Security(kSid, 0, 255)
        .Wall(kMatter, "MATTER", {{kCarol, 63}})
        .Exec(std::string("INSERT INTO DOCSADM.FOLDER (DOCNUMBER, PATH) VALUES (101, '") + c.path +
              "')");
    Session& s = w.Start();
    s.Options.FolderOption = c.folder_option;
    const auto row = s.ListResults.Add(stockade::ResultsListRow{
        .Item = "101", .ItemType = "", .DateTime = "", .Wall = "", .Results = ""});
    w.document = {.ResultRow = row};

    EXPECT_TRUE(w.Secure());
    // This is a substring search: " is a Folder" would also match the line ending in "- Skipping".
    // The Wall mark and CAROL's row below are what tell a secured folder from a skipped one.
    EXPECT_TRUE(w.Logged(std::string("Item #101") + c.line));
    EXPECT_EQ(s.ListResults.Find(row)->Wall, c.secured ? "Y" : "F");
    if (c.secured) {
      EXPECT_TRUE(w.Logged("This item will not be secured via the API"));
    }
    // (A workspace maps CAROL's 63 to 45.)
    const auto rows = w.SecurityOf();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const std::string& r) { return r.starts_with("CAROL="); }),
              c.secured ? 1 : 0);
  }
}

// Workspace rights are translated rather than copied: CAROL's 63 becomes 45 and ERIN's 200 becomes
// 127, while DAVE's deny leaves no row at all. The author and typist still get 255.
TEST_F(DocumentRulesTest, WorkspaceRightsAreMappedAndEveryoneRemoved) {
  auto doc = Doc();
  doc.Extra = {{"ITEM_TYPE", "'W'"}};
  lib->Profile(doc)
      .Security(kSid, 0, 255)
      .Wall(kMatter, "MATTER", {{kCarol, 63}, {kErin, 200}, {kDave, kDeny}});
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "CAROL=45", "ERIN=127"));
}

TEST_F(DocumentRulesTest, OverrideColumnBypassesOrIncludesTheDocument) {
  struct Case {
    const char* name;
    // BYPASS leaves the document out when the column says yes; INCLUDE leaves it out unless the
    // column says yes, so NULL bypasses it as N does. Y, 1 and lower-case y are the yes values
    // tried here.
    const char* mode;  // SUB_KEY of the override definition
    const char* value;
    bool secured;
  };
  for (const Case& c :
       {Case{"bypass Y", "BYPASS", "'Y'", false}, Case{"bypass 1", "BYPASS", "'1'", false},
        Case{"bypass N", "BYPASS", "'N'", true}, Case{"include y", "INCLUDE", "'y'", true},
        Case{"include N", "INCLUDE", "'N'", false},
        Case{"include empty", "INCLUDE", "NULL", false}}) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    auto doc = w.Doc();
    doc.Extra = {{"BYPASS_WALLS", c.value}};
    w.lib->Profile(doc).Security(kSid, 0, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
    w.lib->Setting("STOCKADE", "OVERRIDE_DEFINITION", c.mode, "BYPASS_WALLS");
    w.Start();

    EXPECT_TRUE(w.Secure());
    EXPECT_EQ(w.Logged("Bypassing Item #101 because column BYPASS_WALLS"), !c.secured);
    // Secured means three rows, for ALICE, BOB and CAROL; bypassed means the everyone row is still
    // the only one.
    EXPECT_EQ(w.SecurityOf().size(), c.secured ? 3u : 1u);
  }
}

TEST_F(DocumentRulesTest, ProfileNoLongerThereIsDone) {
  Start();
  // A document without a profile gives Done rather than a failure or LeftAlone.
  EXPECT_TRUE(Secure(999));
  EXPECT_TRUE(Logged("Document Number 999 is no longer found in Profile table"));
}

// A secured document the system secured before (it has history rows), on a matter without a
// wall: CAROL denied, ERIN 63.
void AddPreviouslySecuredDoc(EngineWorld& w, const std::string& storage_type = "A") {
  // The matter has no wall unless the test adds one. Storage type D makes the document a deleted
  // one.
  auto doc = w.Doc(kOtherMatter);
  doc.DefaultRights = 1;
  doc.StorageType = storage_type;
  w.lib->Profile(doc)
      .Security(kSid, kCarol, kDeny)
      .Security(kSid, kErin, 63)
      .Exec(
          "INSERT INTO DOCSADM.TARN_SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING, "
          "SOURCE_TIMESTAMP, SOURCE_APP) VALUES (1006, 63, 5001, '2024-01-01', 'STOCKADE')");
}

std::string ActivityRows(EngineWorld& w) {
  return w.lib->Scalar(
      "SELECT COUNT(*) FROM DOCSADM.ACTIVITYLOG WHERE DOCNUMBER = 101 AND ACTIVITY_TYPE = 23");
}

class NoWallTest : public EngineTest {};

TEST_F(NoWallTest, RemoveSecurityOptionDecidesWhatBecomesOfAPreviouslySecuredDocument) {
  struct Case {
    const char* name;
    int option;
    // 0 and -1 keep both rows, 1 drops only CAROL's deny, 2 replaces everything with the author
    // and typist, and 3 reopens the document with the everyone row and DEFAULT_RIGHTS 0.
    std::vector<std::string> rows;
    const char* default_rights;
  };
  for (const Case& c : {
           Case{"do not remove", 0, {"CAROL=16711680", "ERIN=63"}, "1"},
           Case{"remove deny rights", 1, {"ERIN=63"}, "1"},
           Case{"author and typist", 2, {"ALICE=255", "BOB=255"}, "1"},
           Case{"remove all", 3, {"DOCS_USERS=255"}, "0"},
           Case{"nothing chosen", -1, {"CAROL=16711680", "ERIN=63"}, "1"},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    AddPreviouslySecuredDoc(w);
    w.Start().Options.RemoveSecurity = c.option;

    EXPECT_TRUE(w.Secure());
    EXPECT_THAT(w.SecurityOf(), ElementsAreArray(c.rows));
    EXPECT_EQ(w.DefaultRights(), c.default_rights);
    // Every choice, "do not remove" included, gets the activity entry.
    EXPECT_EQ(ActivityRows(w), "1");
  }
}

TEST_F(NoWallTest, RemoveDenyRightsSetsDefaultRightsByWhatRemains) {
  // DEFAULT_RIGHTS is 0 before, so a 1 afterwards was set by the option and a 0 left alone or
  // cleared.
  struct Case {
    const char* name;
    std::vector<std::pair<std::int32_t, std::int32_t>> rows;
    std::vector<std::string> expected;
    const char* default_rights;
  };
  // With only denies, nothing is left after the removal, so the everyone row is written and the
  // document stays open. With CAROL denied and ERIN at 63, one trustee remains and DEFAULT_RIGHTS
  // goes from 0 to 1.
  for (const Case& c : {
           Case{"only denies", {{kCarol, kDeny}, {kDave, kDeny}}, {"DOCS_USERS=255"}, "0"},
           Case{"one other trustee", {{kCarol, kDeny}, {kErin, 63}}, {"ERIN=63"}, "1"},
           Case{"two other trustees",
                {{kCarol, kDeny}, {kErin, 63}, {kDave, 45}},
                {"DAVE=45", "ERIN=63"},
                "0"},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    // AddPreviouslySecuredDoc does not fit here, as it sets DEFAULT_RIGHTS to 1 and brings its own
    // trustees. The history row is still needed: without one the document would count as never
    // secured by the system and be left alone.
    w.lib->Profile(w.Doc(kOtherMatter))
        .Exec(
            "INSERT INTO DOCSADM.TARN_SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING, "
            "SOURCE_TIMESTAMP, SOURCE_APP) VALUES (1006, 63, 5001, '2024-01-01', 'STOCKADE')");
    for (const auto& [trustee, rights] : c.rows) w.lib->Security(kSid, trustee, rights);
    w.Start().Options.RemoveSecurity = 1;

    EXPECT_TRUE(w.Secure());
    EXPECT_THAT(w.SecurityOf(), ElementsAreArray(c.expected));
    EXPECT_EQ(w.DefaultRights(), c.default_rights);
  }
}

TEST_F(NoWallTest, SecureToAuthorAndTypistWritesEachPersonOnce) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> author;
    std::vector<std::string> expected;
  };
  // When the author is also the typist, one row is written instead of two for the same person. An
  // author id without a PEOPLE row is dropped, and the typist alone keeps access.
  for (const Case& c : {
           Case{"author is the typist", kBob, {"BOB=255"}},
           Case{"author not in PEOPLE", 7777, {"BOB=255"}},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    AddPreviouslySecuredDoc(w);
    w.lib->Exec("UPDATE DOCSADM.PROFILE SET AUTHOR = " + std::to_string(*c.author));
    w.Start().Options.RemoveSecurity = 2;

    EXPECT_TRUE(w.Secure());
    EXPECT_TRUE(w.Logged("Securing Item #101 to Author and Typist"));
    EXPECT_THAT(w.SecurityOf(), ElementsAreArray(c.expected));
    EXPECT_EQ(w.DefaultRights(), "1");
  }
}

// The matter has no wall in these cases, so HideDeletedWalledDocs goes by the history rows: with
// them the document is left to DOCS_SUPERVISORS alone, without them its trustees stay untouched.
// HideDeletedDocs is not tried without history here.
TEST_F(NoWallTest, HideDeletedDocsWinsAndHideDeletedWalledDocsNeedsHistory) {
  struct Case {
    const char* name;
    bool hide_all, hide_walled, history;
    bool hidden;
  };
  for (const Case& c : {
           Case{"both ticked", true, true, true, true},
           Case{"walled only, secured before", false, true, true, true},
           Case{"walled only, never secured", false, true, false, false},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    AddPreviouslySecuredDoc(w, "D");
    // The history rows are the only trace of an earlier securing, so deleting them turns this into
    // a document the system never secured.
    if (!c.history) w.lib->Exec("DELETE FROM DOCSADM.TARN_SECURITY");
    Session& s = w.Start();
    s.Options.HideDeletedDocs = c.hide_all;
    s.Options.HideDeletedWalledDocs = c.hide_walled;

    EXPECT_TRUE(w.Secure());
    if (c.hidden) {
      EXPECT_THAT(w.SecurityOf(), ElementsAre("DOCS_SUPERVISORS=255"));
    } else {
      EXPECT_THAT(w.SecurityOf(), ElementsAre("CAROL=16711680", "ERIN=63"));
    }
  }
}

TEST_F(NoWallTest, DocumentNotSecuredByTheSystemIsLeftAlone) {
  auto doc = Doc(kOtherMatter);
  doc.DefaultRights = 1;
  lib->Profile(doc).Security(kSid, kCarol, kDeny);
  // Remove all is the option that would change the most, replacing CAROL's deny with the everyone
  // row, so an unchanged row shows that the history check comes before the option.
  Start().Options.RemoveSecurity = 3;

  EXPECT_TRUE(Secure());
  EXPECT_TRUE(Logged("This document was not secured by Stockade"));
  EXPECT_THAT(SecurityOf(), ElementsAre("CAROL=16711680"));
  EXPECT_EQ(ActivityRows(*this), "0");
}

TEST_F(NoWallTest, DeletedDocumentIsLeftToTheSupervisorsWhenAskedTo) {
  AddPreviouslySecuredDoc(*this, "D");
  // A wall that would grant CAROL 255 shows that hiding takes precedence over it: she gets no row.
  // The missing log line below shows that the document was not handled as one without walls
  // either.
  lib->Wall(kOtherMatter, "MATTER", {{kCarol, 255}});
  Start().Options.HideDeletedDocs = true;

  EXPECT_TRUE(Secure());
  EXPECT_THAT(SecurityOf(), ElementsAre("DOCS_SUPERVISORS=255"));
  EXPECT_EQ(DefaultRights(), "1");
  EXPECT_FALSE(Logged("No Stockade relationships exist"));
}

// The wall's 255 for CAROL is not applied to the deleted document. The remove-security option
// decides instead: 1 drops her deny, keeps ERIN's 63 and leaves one activity entry, just as on a
// matter without a wall.
TEST_F(NoWallTest, DeletedWalledDocumentWithoutHideOptionsIsTreatedAsWithoutWalls) {
  AddPreviouslySecuredDoc(*this, "D");
  lib->Wall(kOtherMatter, "MATTER", {{kCarol, 255}});
  Start().Options.RemoveSecurity = 1;

  EXPECT_TRUE(Secure());
  EXPECT_THAT(SecurityOf(), ElementsAre("ERIN=63"));
  EXPECT_EQ(ActivityRows(*this), "1");
}

}  // namespace
}  // namespace enginetest
