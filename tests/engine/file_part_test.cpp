// A PD_FILE_PART queue row: the queued document's file part is traced to its matter and client,
// the row is marked by what their walls hold, nothing is written, and the row is done.

#include <gmock/gmock.h>

#include "engine_fixture.h"
#include "platform/ui/ui_port.h"

namespace enginetest {
namespace {

struct FilePartCase {
  const char* name;
  std::optional<std::int32_t> file_part;  // the document's PD_FILE_PART
  std::optional<std::int32_t> matter;     // the file part's matter
  const char* wall;
  const char* logged;  // a line that must be logged, or nullptr for none of the two notices
};

TEST(FilePartTest, RowIsMarkedByTheWallsOfItsMatterAndClient) {
  // Walls: matter 4001 names CAROL; client 6001 (of matter 4005) names DAVE; matter 4002 only
  // denies and sets an option.
  for (const FilePartCase& c : {
           FilePartCase{"matter walled", 8001, kMatter, "T", nullptr},
           FilePartCase{"client walled", 8001, kLowMatter, "T", nullptr},
           FilePartCase{"only denied or options", 8001, kOtherMatter, "T",
                        "No trustees identified - not securing this item"},
           FilePartCase{"file part without matter", 8001, std::nullopt, "N",
                        "No client or matter identified - not securing this item"},
           FilePartCase{"document without file part", std::nullopt, kMatter, "N",
                        "No client or matter identified - not securing this item"},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    auto doc = w.Doc(std::nullopt);
    doc.FilePart = c.file_part;
    w.lib->FilePart(8001, c.matter)
        .Profile(doc)
        .Security(kSid, kErin, 255)
        .Wall(kMatter, "MATTER", {{kCarol, 63}})
        .Wall(kHighClient, "CLIENT", {{kDave, 255}})
        .Wall(kOtherMatter, "MATTER", {{kErin, kDeny}, {-1, 1}});
    stockade::Session& s = w.Start();
    const stockade::ResultRowHandle row = s.ListResults.Add({.Item = "101"});
    s.Ui().SetStatusText("Processing item #101");

    EXPECT_EQ(w.engine->ReassignFilePart(kDoc, {.ResultRow = row}).Result,
              stockade::SecuringResult::Done);
    EXPECT_EQ(s.ListResults.Find(row)->Wall, c.wall);
    EXPECT_EQ(s.Ui().StatusText(), "Processing item #101");
    for (const char* notice : {"No trustees identified - not securing this item",
                               "No client or matter identified - not securing this item"}) {
      EXPECT_EQ(w.Logged(notice), c.logged != nullptr && std::string(c.logged) == notice);
    }
    EXPECT_THAT(w.SecurityOf(), ::testing::ElementsAre("ERIN=255"));
  }
}

TEST(FilePartTest, EmptyStatusLineIsEmptyAgainAfterwards) {
  EngineWorld w;
  auto doc = w.Doc(std::nullopt);
  doc.FilePart = 8001;
  w.lib->FilePart(8001, kMatter).Profile(doc).Wall(kMatter, "MATTER", {{kCarol, 63}});
  stockade::Session& s = w.Start();
  s.Ui().SetStatusText("");

  EXPECT_EQ(w.engine->ReassignFilePart(kDoc, {}).Result, stockade::SecuringResult::Done);
  EXPECT_TRUE(w.Logged("Retrieving PD_FILE_PART.MATTER trustees (if any)"));
  EXPECT_EQ(s.Ui().StatusText(), "");
}

TEST(FilePartTest, RejectedStatementStillEndsTheRow) {
  EngineWorld w;
  auto doc = w.Doc(std::nullopt);
  doc.FilePart = 8001;
  w.lib->FilePart(8001, kMatter).Profile(doc);
  w.Start();
  w.Faults().ExecuteServerInterface = true;
  w.Faults().ExecuteFailsContaining = "PD_FILE_PART PD";

  EXPECT_EQ(w.engine->ReassignFilePart(kDoc, {}).Result, stockade::SecuringResult::Done);
  EXPECT_TRUE(w.Logged("No client or matter identified - not securing this item"));
}

}  // namespace
}  // namespace enginetest
