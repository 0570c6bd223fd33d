// "Build PS_LINK table": reading PS_LINK.CSV, the PS_LINK and queue rows it writes, and its
// refusals.

#include "tools/hr_link_import.h"

#include <filesystem>
#include <fstream>

#include "support/marked_names.h"
#include "tools_world.h"

namespace stockade::tools_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Fields = HrLinkImport::Fields;

// An unquoted empty first field, as in ",HR1,u1001,63", blanks all five fields, while a quoted
// empty one keeps the rest of its row, so the two must stay distinct. Quotes do not protect a
// comma: "a,b",c gives a, b and c. Fields past the fifth are dropped and missing ones come back as
// empty strings.
TEST(HrLinkFieldsTest, LinesCutIntoFiveFields) {
  struct Case {
    const char* name;
    const char* line;
    Fields fields;
  };
  const Case cases[] = {
      {"blanks_around_commas", "HR1 , N , u1001", {"HR1", "N", "u1001", "", ""}},
      {"quoted", "\"HR1\",\"Y\",\"grp\",\"63\",\"G\"", {"HR1", "Y", "grp", "63", "G"}},
      {"blanks_inside_quotes_stay", "\" HR1 \",N", {" HR1 ", "N", "", "", ""}},
      {"two_quotes_are_empty", "HR1,\"\",u1", {"HR1", "", "u1", "", ""}},
      {"sixth_field_ignored", "a,b,c,d,e,f,g", {"a", "b", "c", "d", "e"}},
      {"fifth_field_is_the_rest", "a,b,c,d,e", {"a", "b", "c", "d", "e"}},
      {"comma_inside_quotes_separates", "\"a,b\",c", {"a", "b", "c", "", ""}},
      {"no_comma", "HR1", {"HR1", "", "", "", ""}},
      {"trailing_comma", "a,b,", {"a", "b", "", "", ""}},
      {"leading_comma_empties_the_row", ",HR1,u1001,63", {"", "", "", "", ""}},
      {"quoted_empty_first_field_kept", "\"\",N,u1", {"", "N", "u1", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(HrLinkImport::SplitFields(c.line), c.fields) << c.name;
}

// Bytes C9, 80, 93 and 94 become the two- and three-byte UTF-8 forms of their Windows-1252
// characters. Byte 81 has no character in that code page and comes out as U+0081, hence C2 81,
// rather than being dropped or replaced.
TEST(HrLinkFieldsTest, WindowsCodePageText) {
  EXPECT_EQ(HrLinkImport::Windows1252ToUtf8("JOS\xC9 \x80 \x93x\x94 \x81"),
            "JOS\xC3\x89 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC2\x81");
}

// The program's folder, where the import file is looked for.
class FolderSystem : public testsupport::RecordingSystem {
 public:
  std::string ProgramFolder() override { return Folder.string(); }
  std::filesystem::path Folder;
};

// Tests call Build, Start, WriteFile and Run in that order: Start works on the library Build made,
// creates the folder WriteFile writes to and hands the session the system that names this folder.
class HrLinkWorld {
 public:
  // Documents 101 and 103 of HRBP HR1, 102 of HR2, 104 of HR'3, 105 of none.
  testsupport::LibraryFixture& Build(bool hr = true) {
    // With Hr off the library has no PS_LINK table, which is what the refusal test needs.
    dmsim::SchemaOptions schema;
    schema.Hr = hr;
    testsupport::LibraryFixture& lib = w.AddLibrary("LIB1", schema);
    lib.Person(1002, "u1002")
        .Person(1004, "O'BRIEN")
        .Person(1005, "JOS\xC3\x89")
        .Group(30, "grp")
        .InstallSystemTablesForTests();
    // The profiles' upload column and the PS_UPLOAD_PR rows below belong to the HR schema, so a
    // library without it stops here.
    if (!hr) return lib;
    // SYSTEM_ID is 5000 above the document number, so a queue row with 101 proves that the
    // document number was queued and not 5101. Without an upload value the document is tied to no
    // HRBP.
    auto doc = [&](int number, std::optional<int> upload) {
      testsupport::ProfileSpec profile{.SystemId = 5000 + number, .DocNumber = number};
      if (upload) profile.Extra = {{"PS_UPLOAD_PR", std::to_string(*upload)}};
      lib.Profile(profile);
    };
    // 101 and 103 share upload row 701, so a single new HR1 link has to queue both.
    doc(101, 701);
    doc(102, 702);
    doc(103, 701);
    doc(104, 703);
    doc(105, std::nullopt);
    return lib.Exec(
        "INSERT INTO DOCSADM.PS_UPLOAD_PR (SYSTEM_ID, HRBP, CONFIDENTIAL) VALUES (701, 'HR1', 1), "
        "(702, 'HR2', 0), (703, 'HR''3', 0)");
  }
  void Start() {
    w.Start();
    system.Folder = w.h.fx.Home() / "program";
    std::filesystem::create_directories(system.Folder);
    // The session gets a plain pointer to this object's member, so the world must stay where it is
    // and outlive each Run.
    w.S().Host().Sys = &system;
    // A known text lets ExpectWindowRestored tell a restored status line from one that was merely
    // cleared.
    w.h.ui.SetStatusText("Waiting for user input");
  }
  std::filesystem::path WriteFile(const std::string& bytes,
                                  const std::string& name = "PS_LINK.CSV") {
    const std::filesystem::path path = system.Folder / name;
    // Binary mode keeps the mixed line ends and the Windows-1252 bytes as given. The temporary
    // stream closes at the end of the statement, so the file is complete before the import opens
    // it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Each run gets a new importer, so a second run can't recognise earlier rows from the importer's
  // own fields.
  void Run() { HrLinkImport(w.S()).MNSetupBuildPS_Link_Click(); }
  // PERSONORGROUP sorts as a number, 30 before 1005, and HR'3 comes before HR1 because the
  // apostrophe sorts below the digits. SYSTEM_ID is not selected, so its uniqueness needs a check
  // of its own.
  std::vector<std::string> Links() {
    return w.h.Query("LIB1",
                     "SELECT PERSONORGROUP, PORG, HRBP, CONFIDENTIAL, ACCESSRIGHTS FROM "
                     "DOCSADM.PS_LINK ORDER BY HRBP, PERSONORGROUP");
  }
  // The command ends with the labels empty, the status line and the pointer as they were.
  void ExpectWindowRestored() {
    EXPECT_EQ(w.h.ui.StatusText(), "Waiting for user input");
    EXPECT_EQ(w.h.ui.LabelTotal, "");
    EXPECT_EQ(w.h.ui.LabelErrors, "");
    EXPECT_EQ(w.h.ui.GetMousePointer(), platform::ui::MousePointer::Default);
  }

  ToolsWorld w;
  FolderSystem system;
};

TEST(HrLinkImportTest, NewPairsAddedAndTheirDocumentsQueuedOnceAcrossTwoRuns) {
  HrLinkWorld t;
  // A queue row without a document must not keep the others out of the queue.
  t.Build().Exec(
      "INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT) "
      "VALUES ('DOCSADM.PROFILE', NULL, 0, '', 0)");
  t.Start();
  const std::string path = t.WriteFile(
                                "HR1 , N , u1002 , 0\r\n"
                                "\"HR2\",\"Y\",\"grp\",\"63\",\"G\"\n"
                                "\r\n"
                                "   \r\n"
                                "HR2,Y,JOS\xC9,45,P,extra,more\r\n"
                                ",HR1,u1002,63\r\n"
                                "HR1 , N , u1002 , 0\r\n"
                                "HR1,Y,nobody,63\r\n"
                                "HR'3,N,O'BRIEN,63")
                               .string();

  t.Run();

  // Without a fifth field the name is looked up as a person and PORG stays empty, as for 1004 and
  // 1002; G leads to the group's number and P to a person.
  const std::vector<std::string> links = {"1004||HR'3|N|63", "1002||HR1|N|0", "30|G|HR2|Y|63",
                                          "1005|P|HR2|Y|45"};
  // The new links cover HR1, HR2 and HR'3, so documents 101 to 104 are queued and 105, which has
  // no HRBP, is not. The NULL row matters because in SQL a NOT IN over a list holding NULL is
  // never true, which would leave the queue without new rows.
  const std::vector<std::string> queue = {
      "DOCSADM.PROFILE|NULL|0||0|NULL",
      "DOCSADM.PROFILE|101|0||0|2024-01-05 10:00:00.000",
      "DOCSADM.PROFILE|102|0||0|2024-01-05 10:00:00.000",
      "DOCSADM.PROFILE|103|0||0|2024-01-05 10:00:00.000",
      "DOCSADM.PROFILE|104|0||0|2024-01-05 10:00:00.000",
  };
  EXPECT_EQ(t.Links(), links);
  // Four links need four different keys; a key used twice would not show in Links().
  EXPECT_EQ(t.w.Lib().Scalar("SELECT COUNT(DISTINCT SYSTEM_ID) FROM DOCSADM.PS_LINK"), "4");
  EXPECT_EQ(t.w.Queue(), queue);
  EXPECT_THAT(t.w.TakeMessages(),
              ElementsAre("Ready to proceed uploading " + path + " to build the PS_LINK table?",
                          "PS_LINK upload complete with 7 row(s) read, 4 row(s) added, 1 row(s) "
                          "skipped,4 document(s) added to NEEDS_SECURING, and 2 error(s)."));
  // Lines are numbered as they stand in the file, blank ones included.
  EXPECT_THAT(t.w.Problems(),
              ElementsAre(Err("PS_LINK.CSV line 6 (HRBP '') not added - no user '' in PEOPLE"),
                          Err("PS_LINK.CSV line 8 (HRBP 'HR1') not added - no user 'nobody' in "
                              "PEOPLE")));
  t.ExpectWindowRestored();

  // The same file again: the four links now exist, so they are skipped along with the repeated
  // line, giving 5 skipped and 0 added. The two bad lines fail again, and no document is queued a
  // second time.
  t.Run();

  EXPECT_EQ(t.Links(), links);
  EXPECT_EQ(t.w.Queue(), queue);
  EXPECT_THAT(t.w.TakeMessages(),
              ElementsAre("Ready to proceed uploading " + path + " to build the PS_LINK table?",
                          "PS_LINK upload complete with 7 row(s) read, 0 row(s) added, 5 row(s) "
                          "skipped,0 document(s) added to NEEDS_SECURING, and 2 error(s)."));
}

TEST(HrLinkImportTest, RightsThatAreNoNumberAreRefusedAndEveryFailedLineIsNamed) {
  struct Case {
    const char* name;
    const char* line;  // the file's second line, after a blank one
    std::vector<std::string> links;
    std::string problem;  // the error line's text after "Error: "; empty when none
  };
  // Rights left out count as 0 and a fraction is rounded, 62.6 to 63. Text that merely starts with
  // a number, such as 63x, is refused whole instead of being cut to 63. The G in the last case
  // sends the lookup to GROUPS, so the error names that table and not PEOPLE.
  const Case cases[] = {
      {"text", "HR1,N,u1002,abc", {}, "ACCESSRIGHTS 'abc' is not a number"},
      {"no_rights_field", "HR1 , N , u1002", {"1002||HR1|N|0"}, ""},
      {"number_then_text", "HR1,N,u1002,63x", {}, "ACCESSRIGHTS '63x' is not a number"},
      {"hexadecimal", "HR1,N,u1002,&H3F", {}, "ACCESSRIGHTS '&H3F' is not a number"},
      {"two_points", "HR1,N,u1002,6.3.1", {}, "ACCESSRIGHTS '6.3.1' is not a number"},
      {"fraction_rounds", "HR1,N,u1002,62.6", {"1002||HR1|N|63"}, ""},
      {"quoted_number", "\"HR1\",\"N\",\"u1002\",\"45\"", {"1002||HR1|N|45"}, ""},
      {"unknown_group", "HR1,N,nogroup,63,G", {}, "no group 'nogroup' in GROUPS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HrLinkWorld t;
    t.Build();
    t.Start();
    t.WriteFile(std::string("\r\n") + c.line + "\r\n");

    t.Run();

    EXPECT_EQ(t.Links(), c.links);
    if (c.problem.empty()) {
      EXPECT_THAT(t.w.Problems(), IsEmpty());
    } else {
      EXPECT_THAT(t.w.Problems(),
                  ElementsAre(Err("PS_LINK.CSV line 2 (HRBP 'HR1') not added - " + c.problem)));
      EXPECT_THAT(t.w.Queue(), IsEmpty());
      // The last message is the summary; the question about the upload comes before it.
      EXPECT_EQ(t.w.TakeMessages().back(),
                "PS_LINK upload complete with 1 row(s) read, 0 row(s) added, 0 row(s) "
                "skipped,0 document(s) added to NEEDS_SECURING, and 1 error(s).");
    }
  }
}

TEST(HrLinkImportTest, ALineWithoutAKeyIsNamedToo) {
  HrLinkWorld t;
  t.Build();
  t.Start();
  t.WriteFile("HR1,N,u1002,63\r\nHR2,Y,grp,63,G\r\n");
  // Counted from the calls made so far, because setting up may already have drawn keys. With 5
  // calls behind it, call 6 serves the HR1 line and call 7 returns zero for the HR2 line.
  t.w.h.factory->Keys.ZeroAtCall = t.w.h.factory->Keys.Calls + 2;

  t.Run();

  // A failed key costs only its own line: the row added before it stays.
  EXPECT_THAT(t.Links(), ElementsAre("1002||HR1|N|63"));
  EXPECT_THAT(t.w.Problems(),
              ElementsAre(Err("Unable to obtain a system_id for inserting new row into PS_LINK"),
                          Err("PS_LINK.CSV line 2 (HRBP 'HR2') not added - no system_id")));
}

TEST(HrLinkImportTest, TheFileIsFoundWhateverTheCaseOfItsName) {
  HrLinkWorld t;
  t.Build();
  t.Start();
  // The prompt must show the name as it stands on disk, in lower case, not the PS_LINK.CSV the
  // command looks for.
  const std::string path = t.WriteFile("HR2,Y,grp,63,G\r\n", "ps_link.csv").string();

  t.Run();

  EXPECT_THAT(t.Links(), ElementsAre("30|G|HR2|Y|63"));
  EXPECT_EQ(t.w.TakeMessages().front(),
            "Ready to proceed uploading " + path + " to build the PS_LINK table?");
}

// The names and HRBPs of the file are values: each reaches PS_LINK as written, and the link is to
// the person the file names, whatever the name holds.
TEST(HrLinkImportTest, NamesHoldingTheOwnerMarkerAreLookedUpAsWritten) {
  for (const testsupport::MarkedName& c : testsupport::kMarkedNames) {
    SCOPED_TRACE(c.Name);
    HrLinkWorld t;
    // Both the name as written and its misreading exist as persons. A lookup that altered the name
    // would therefore find 2002 and link the wrong person without any error, so the number is what
    // has to be checked.
    t.Build().Person(2001, c.Name).Person(2002, c.Misread);
    t.Start();
    t.WriteFile(std::string(c.Name) + ",N," + c.Name + ",63\r\n");

    t.Run();

    EXPECT_THAT(t.Links(), ElementsAre("2001||" + std::string(c.Name) + "|N|63"));
  }
}

// The cases follow the order of the command's checks: the table, the file, the user's answer, then
// the contents. Each expected list ends where its check stops the command, so a missing table or
// file is reported without the question being asked.
TEST(HrLinkImportTest, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    bool hr;
    std::optional<std::string> file;  // the file's bytes; nothing: no file
    // The path then links to a file that can be opened but not read from its start, so file stays
    // empty in that case.
    bool unreadable;
    // When empty, the question gets the default answer, which lets the command go on.
    std::vector<int> answers;
    std::vector<std::string> messages;  // with {path} and {file} for the paths
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"no_ps_link_table",
       false,
       "HR1,N,u1002",
       false,
       {},
       {"Error: Unable to locate the PS_LINK table in library LIB1"},
       {}},
      {"no_file",
       true,
       std::nullopt,
       false,
       {},
       {"This process will build the PS_LINK table values from a comma-separated text file "
        "called {path} but that file cannot be found."},
       {}},
      {"answer_no",
       true,
       "HR1,N,u1002",
       false,
       {platform::ui::kAnswerNo},
       {"Ready to proceed uploading {path} to build the PS_LINK table?"},
       {}},
      {"only_blank_lines",
       true,
       "\r\n  \r\n\n",
       false,
       {},
       {"Ready to proceed uploading {path} to build the PS_LINK table?",
        "Error: Unable to identify the correct columns from {path}"},
       {}},
      {"unreadable",
       true,
       std::nullopt,
       true,
       {},
       {"Ready to proceed uploading {path} to build the PS_LINK table?",
        "Error: Unable to identify the correct columns from {path}"},
       {"Error: Unable to read {path}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HrLinkWorld t;
    t.Build(c.hr);
    t.Start();
    // Built here rather than taken from WriteFile, since some cases write no file and their
    // messages still name the path.
    const std::string path = (t.system.Folder / "PS_LINK.CSV").string();
    if (c.file) t.WriteFile(*c.file);
    // Found, but every read fails.
    if (c.unreadable) std::filesystem::create_symlink("/proc/self/mem", path);
    t.w.h.ui.MessageAnswers.assign(c.answers.begin(), c.answers.end());
    t.w.h.Mark();

    t.Run();

    auto fill = [&](std::string text) {
      if (const auto at = text.find("{path}"); at != std::string::npos) text.replace(at, 6, path);
      return text;
    };
    std::vector<std::string> messages, problems;
    for (const auto& m : c.messages) messages.push_back(fill(m));
    // The 7 characters cut off are "Error: ", because Err takes just the text after that prefix.
    for (const auto& p : c.problems) problems.push_back(Err(fill(p).substr(7)));
    EXPECT_EQ(t.w.TakeMessages(), messages);
    EXPECT_EQ(t.w.Problems(), problems);
    // Links() would fail on a library that has no PS_LINK table to query.
    if (c.hr) {
      EXPECT_THAT(t.Links(), IsEmpty());
    }
    EXPECT_THAT(t.w.Queue(), IsEmpty());
    t.ExpectWindowRestored();
  }
}

}  // namespace
}  // namespace stockade::tools_test
