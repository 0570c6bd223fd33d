// The loaders beside a row a workstation holds: the document gets one waiting row of the table
// beside the claim, and never a second one, however often the loader runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "loader_fixture.h"
#include "session/session.h"
#include "tools/add_all_documents.h"
#include "tools/add_file_parts.h"
#include "tools/add_query_documents.h"

namespace toolstest {
namespace {

using stockade::AddAllDocuments;
using stockade::AddFileParts;
using stockade::AddQueryDocuments;
using testing::ElementsAre;

TEST(LoadersBesideAHeldRow, QueueOneWaitingRowOfTheTable) {
  struct Case {
    const char* name;
    const char* table;  // of the held row and the loader's rows
    std::function<std::string()> insert;
  };
  const Case cases[] = {
      {"add_all_documents", "PROFILE",
       [] { return AddAllDocuments::InsertStatement("MATTER = 42", true, true, 1); }},
      {"add_query_documents", "PROFILE",
       [] { return AddQueryDocuments::InsertStatement({101}, true); }},
      {"add_file_parts", "PD_FILE_PART",
       [] { return AddFileParts::InsertStatement("MATTER", true, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::SessionHarness h;
    LoaderLibrary(h.fx)
        .FilePart(601, 42)
        .Exec("UPDATE DOCSADM.PROFILE SET PD_FILE_PART = 601 WHERE DOCNUMBER = 101")
        .QueueRow({.Sid = 101, .Status = 1, .LockedBy = "WS9", .Table = c.table})
        .Wall(42, "MATTER", {{30, 255}});
    stockade::Session& s = h.StartFusion();

    for (int run = 0; run < 2; ++run) ASSERT_TRUE(s.Sql.Execute(c.insert()));

    EXPECT_THAT(h.Query("LIB1",
                        "SELECT STATUS || '|' || LOCKED_BY FROM DOCSADM.NEEDS_SECURING WHERE SID "
                        "= 101 AND TABLE_NAME = 'DOCSADM." +
                            std::string(c.table) + "' ORDER BY STATUS"),
                ElementsAre("0|", "1|WS9"));
  }
}

}  // namespace
}  // namespace toolstest
