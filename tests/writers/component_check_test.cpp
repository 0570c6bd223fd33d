// ComponentCheck: the files of a document's active versions on the document server.

#include <map>

#include "writers/writers_fixture.h"

namespace stockade::writers_test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

// Checks how ComponentCheck decides whether a document's files can be reached. The fixture writes
// a location into PROFILE, adds version and component rows, and starts a session whose host system
// is a fake server that knows file sizes and records each probe. The check composes a path per
// active version, probes it, and either marks bad versions unavailable or reports that the
// document must be written by SQL, depending on MarkUnavailable. Tests compare the return value,
// VERSIONS.STATUS, the log and the probes.
const std::string kServer = R"(\\docsrv\share\)";
const std::string kFile = R"(\\docsrv\share\docs\a.doc)";

// The document server: files by the path the check asks for, and the probes it made.
class FakeDocServer : public testsupport::RecordingSystem {
 public:
  // The probe is recorded before the throw, so a test can count probes that raised as well.
  bool FileExists(const std::string& path) override {
    Probes.push_back(path);
    if (Raises) throw platform::PlatformError(52, "FileSystem", "Bad file name or number");
    return Files.count(path) != 0;
  }
  // A missing file gives -1 and an empty one 0, which keeps the two cases apart.
  std::int64_t FileLength(const std::string& path) override {
    const auto found = Files.find(path);
    return found == Files.end() ? -1 : found->second;
  }
  // Keys are compared exactly, case included, so a test must enter a path just as the check
  // composes it.
  std::map<std::string, std::int64_t> Files;
  std::vector<std::string> Probes;
  bool Raises = false;
};

class ComponentCheckTest : public WritersTest {
 protected:
  // Only kDoc1 gets a server location here; tests that need one for another document call Location
  // themselves.
  ComponentCheckTest() { Location(kDoc1, kServer, "docs\\", 0); }

  // Sets the PROFILE columns from which the check builds a path: server, then directory, plus the
  // server's operating system number.
  void Location(std::int32_t doc, const std::string& server, const std::string& path,
                std::int32_t os) {
    Lib1().Exec("UPDATE DOCSADM.PROFILE SET DOCSERVER_LOC = " + dmsim::SqlQuote(server) +
                ", PATH = " + dmsim::SqlQuote(path) + ", DOCSERVER_OS = " + std::to_string(os) +
                " WHERE DOCNUMBER = " + std::to_string(doc));
  }
  // A VERSIONS row and its COMPONENTS row.
  struct VersionRow {
    std::int32_t Id;
    std::int32_t Version;
    std::string Sub;
    std::int32_t Status;
    std::string Component;
    std::int32_t Doc = kDoc1;
  };

  void Version(const VersionRow& row) {
    // Both inserts share the same VERSION_ID and DOCNUMBER, since the check's query joins
    // COMPONENTS to VERSIONS by the first and filters COMPONENTS by the second.
    const std::string ids = std::to_string(row.Id) + ", " + std::to_string(row.Doc);
    Lib1()
        .Exec("INSERT INTO DOCSADM.VERSIONS VALUES (" + ids + ", " + std::to_string(row.Version) +
              ", " + dmsim::SqlQuote(row.Sub) + ", " + std::to_string(row.Status) + ")")
        .Exec("INSERT INTO DOCSADM.COMPONENTS VALUES (" + ids + ", " +
              dmsim::SqlQuote(row.Component) + ")");
  }
  // Starts the session with the fake document server in place of the host's.
  void StartChecking(bool mark_unavailable) {
    Start();
    // Sys receives the address of the fixture's own member, so the fake must outlive each check
    // made through this session.
    S().Host().Sys = &server;
    S().Options.MarkUnavailable = mark_unavailable;
  }
  // VERSIONS as "VERSION_ID|STATUS".
  std::vector<std::string> Statuses() {
    return h.Query("LIB1", "SELECT VERSION_ID, STATUS FROM DOCSADM.VERSIONS ORDER BY VERSION_ID");
  }

  FakeDocServer server;
};

// Status 4 is outside the selected statuses 0 and 17, so the query finds no row. The check then
// returns true without probing anything.
TEST_F(ComponentCheckTest, NoActiveComponentMeansWritingBySql) {
  Version({1, 1, "A", 4, "docs\\old.doc"});  // already unavailable: not selected
  StartChecking(true);
  EXPECT_TRUE(W().ComponentCheck(kDoc1));
  EXPECT_THAT(Statements(),
              ElementsAre("SELECT DISTINCT B.DOCSERVER_LOC, B.PATH, A.PATH, B.DOCSERVER_OS, "
                          "C.STATUS, C.VERSION, C.SUBVERSION FROM DOCSADM.COMPONENTS A, "
                          "DOCSADM.PROFILE B, DOCSADM.VERSIONS C WHERE (A.VERSION_ID = "
                          "C.VERSION_ID AND C.DOCNUMBER = B.DOCNUMBER) AND C.STATUS IN (0, 17) AND "
                          "A.DOCNUMBER = 101 ORDER BY B.DOCSERVER_LOC, A.PATH, B.PATH"));
  EXPECT_THAT(WriterLines(), ElementsAre("Checking components and version status for Item #101",
                                         kSep, "No active components found for Item #101"));
  EXPECT_THAT(server.Probes, IsEmpty());
}

// A file is bad when it is missing, has zero length, or its probe throws. With the option on, the
// version goes to status 4 and the check returns false; with it off, the status stays 0 and the
// check returns true.
TEST_F(ComponentCheckTest, OneFileByStateAndOption) {
  const std::string component = "Document 101 Component " + kFile;
  const std::string marked =
      "UPDATE DOCSADM.VERSIONS SET STATUS = 4 WHERE DOCNUMBER = 101 AND "
      "VERSION = 1 AND SUBVERSION = 'A'";
  struct Case {
    std::string Name;
    std::optional<std::int64_t> Length;  // nothing: missing
    bool Raises;
    bool Ticked;
    // The expected return value of ComponentCheck.
    bool SqlOnly;
    std::string Status;
    std::string Line;  // "" : no warning
  };
  // Two rows are easy to misread. The empty file with the option on logs a plain line, not a
  // warning, and the unreadable file has length 10 but still counts as bad because the probe
  // throws before any length matters.
  const std::vector<Case> cases = {
      {"present", 10, false, true, false, "1|0", ""},
      {"missing, ticked", std::nullopt, false, true, false, "1|4",
       Warn(component +
            " was not found or cannot be accessed - Stockade will mark the version unavailable")},
      {"missing", std::nullopt, false, false, true, "1|0",
       Warn(component +
            " was not found or cannot be accessed - may not be able to secure this document")},
      {"empty, ticked", 0, false, true, false, "1|4",
       component + " is zero bytes - Stockade will mark the version unavailable"},
      {"empty", 0, false, false, true, "1|0",
       Warn(component + " is zero bytes - may not be able to secure thie document")},
      {"unreadable, ticked", 10, true, true, false, "1|4",
       Warn(component +
            " was not found or cannot be accessed - Stockade will mark the version unavailable")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Marking changes both VERSIONS and the writer's count of unavailable versions, so each case
    // gets a world of its own.
    WritersWorld world;
    FakeDocServer files;
    if (c.Length) files.Files[kFile] = *c.Length;
    files.Raises = c.Raises;
    world.Lib1().Exec("UPDATE DOCSADM.PROFILE SET DOCSERVER_LOC = " + dmsim::SqlQuote(kServer) +
                      ", PATH = 'docs\\' WHERE DOCNUMBER = 101");
    world.Lib1()
        .Exec("INSERT INTO DOCSADM.VERSIONS VALUES (1, 101, 1, 'A', 0)")
        .Exec("INSERT INTO DOCSADM.COMPONENTS VALUES (1, 101, 'a.doc')");
    world.Start();
    world.S().Host().Sys = &files;
    world.S().Options.MarkUnavailable = c.Ticked;

    EXPECT_EQ(world.W().ComponentCheck(kDoc1), c.SqlOnly);
    EXPECT_THAT(world.h.Query("LIB1", "SELECT VERSION_ID, STATUS FROM DOCSADM.VERSIONS"),
                ElementsAre(c.Status));
    // One probe is enough for a verdict; a missing or raising file is not tried again.
    EXPECT_THAT(files.Probes, ElementsAre(kFile));
    const auto lines = world.WriterLines();
    EXPECT_THAT(lines, Contains("Checking document path " + kFile + " (O.S. is 0)"));
    // Only a file reported as missing logs this line. A probe that throws ends in the same status
    // without it, and an empty file does not log it either.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Choosing PathError Branch"),
              !c.Length && !c.Raises ? 1 : 0);
    if (!c.Line.empty()) {
      EXPECT_THAT(lines, Contains(c.Line));
    }
    EXPECT_EQ(world.W().UnavailableVersionCount(), c.Status == "1|4" ? 1 : 0);
    if (c.Status == "1|4") {
      EXPECT_THAT(lines, Contains("Marking 1 version(s) unavailable"));
      // The update is the last statement of the check and picks the version by DOCNUMBER, VERSION
      // and SUBVERSION, not by VERSION_ID.
      EXPECT_EQ(world.Statements().back(), marked);
    }
  }
}

// A bad file marks every version stored under it, whatever the case of its path; it is probed
// once.
TEST_F(ComponentCheckTest, EveryVersionOfABadPathIsMarked) {
  Version({1, 1, "A", 0, "a.doc"});
  Version({2, 2, "A", 0, "a.doc"});
  // A.DOC differs from a.doc only in case, so it shares the verdict of the first probe and gets
  // none of its own.
  Version({3, 2, "B", 0, "A.DOC"});
  Version({4, 3, "A", 0, "b.doc"});
  server.Files[R"(\\docsrv\share\docs\b.doc)"] = 20;
  StartChecking(true);
  EXPECT_FALSE(W().ComponentCheck(kDoc1));
  EXPECT_THAT(Statuses(), ElementsAre("1|4", "2|4", "3|4", "4|0"));
  // The count is of versions, not files: one missing path accounts for versions 1, 2 and 3.
  EXPECT_EQ(W().UnavailableVersionCount(), 3);
  EXPECT_THAT(server.Probes, ElementsAre(kFile, R"(\\docsrv\share\docs\b.doc)"));
}

// Neither a.doc nor c.doc is on the fake server. With marking off, that makes the check return
// true and leaves all three versions at status 0.
TEST_F(ComponentCheckTest, UntickedTheFirstBadFileDecidesAndNothingIsMarked) {
  Version({1, 1, "A", 0, "a.doc"});
  Version({2, 2, "A", 0, "a.doc"});
  Version({3, 3, "A", 0, "c.doc"});
  StartChecking(false);
  EXPECT_TRUE(W().ComponentCheck(kDoc1));
  EXPECT_THAT(Statuses(), ElementsAre("1|0", "2|0", "3|0"));
  EXPECT_THAT(Statements(), Not(Contains(testing::HasSubstr("UPDATE"))));
}

// Marking is switched on, yet all four versions keep their status, because a row that is skipped
// is not treated as a bad file.
TEST_F(ComponentCheckTest, RowsThatAreNeverProbed) {
  Version({1, 1, "A", 17, "a.doc"});        // nearline
  Version({2, 2, "A", 0, ""});              // no component path
  Version({3, 3, "A", 0, "c.doc", kDoc2});  // on a drive letter
  Version({4, 4, "A", 0, "   ", kDoc3});    // nothing to compose a path from
  Location(kDoc2, "D:\\docs\\", "", 0);
  StartChecking(true);
  // Skipped rows return false, unlike a document with no active components, which returns true.
  for (const std::int32_t doc : {kDoc1, kDoc2, kDoc3}) EXPECT_FALSE(W().ComponentCheck(doc));
  EXPECT_THAT(server.Probes, IsEmpty());
  EXPECT_THAT(Statuses(), ElementsAre("1|17", "2|0", "3|0", "4|0"));
  const auto lines = WriterLines();
  EXPECT_THAT(
      lines,
      Contains("Notice: Version 1 A is stored on a nearline device - will not check status"));
  EXPECT_THAT(lines, Contains("Document 102 Version 3 SubVersion A is stored on D:\\docs\\  - "
                              "Stockade will not check files stored on drives identified by a "
                              "drive letter."));
  // A component path of blanks is logged as an error, but it neither marks the version nor changes
  // the result.
  EXPECT_THAT(lines, Contains(Err("No document path identified for Item #103 Version 4 "
                                  "SubVersion A")));
}

// With operating system number 1, one or two leading slashes of either kind become exactly two
// backslashes, and later separators stay as stored. So /docsrv/share/ plus a.doc is probed as
// \\docsrv/share/a.doc.
TEST_F(ComponentCheckTest, NetworkServerPathsBecomeUncPaths) {
  struct Case {
    std::string Server, Probed;
  };
  for (const Case& c : {Case{"/docsrv/share/", R"(\\docsrv/share/a.doc)"},
                        Case{"//docsrv/share/", R"(\\docsrv/share/a.doc)"},
                        Case{"\\docsrv\\share\\", R"(\\docsrv\share\a.doc)"},
                        Case{kServer, R"(\\docsrv\share\a.doc)"}}) {
    SCOPED_TRACE(c.Server);
    WritersWorld world;
    FakeDocServer files;
    // One byte is enough for a good file, since only a missing or zero-length file is bad.
    files.Files[c.Probed] = 1;
    world.Lib1()
        .Exec("UPDATE DOCSADM.PROFILE SET DOCSERVER_LOC = " + dmsim::SqlQuote(c.Server) +
              ", PATH = '', DOCSERVER_OS = 1 WHERE DOCNUMBER = 101")
        .Exec("INSERT INTO DOCSADM.VERSIONS VALUES (1, 101, 1, 'A', 0)")
        .Exec("INSERT INTO DOCSADM.COMPONENTS VALUES (1, 101, 'a.doc')");
    world.Start();
    world.S().Host().Sys = &files;
    EXPECT_FALSE(world.W().ComponentCheck(kDoc1));
    EXPECT_THAT(files.Probes, ElementsAre(c.Probed));
    EXPECT_THAT(world.WriterLines(),
                Contains("Checking document path " + c.Probed + " (O.S. is 1)"));
  }
}

}  // namespace
}  // namespace stockade::writers_test
