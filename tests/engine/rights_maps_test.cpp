/*
 * Checks two functions that turn a rights value, passed and returned as text, into another one:
 * one for workspaces, one for file parts that also returns a log line. Each has a case struct, a
 * parameterized fixture and one test body that runs once per row of its table. The tables hold the
 * expectations, so a changed boundary is edited there and not in the test bodies. Rows sit on both
 * sides of most boundaries, so a limit moved by one fails by name.
 */
#include "engine/rights_maps.h"

#include <gtest/gtest.h>

#include <string>

namespace stockade {
namespace {

struct WorkspaceCase {
  // Becomes the test's name through the lambda at the end of the table, so it must be unique there
  // and hold only letters, digits and underscores.
  std::string Name;
  // Text rather than a number, which lets a row pass a fraction such as -0.5.
  std::string Rights;
  std::string Expected;
};

// A failing case names itself rather than dumping its bytes.
void PrintTo(const WorkspaceCase& c, std::ostream* os) { *os << c.Name; }

class WorkspaceRightsMapTest : public testing::TestWithParam<WorkspaceCase> {};

TEST_P(WorkspaceRightsMapTest, MapsRights) {
  EXPECT_EQ(WorkspaceRightsMap(GetParam().Rights), GetParam().Expected);
}

// The rows pin a step function: below 0 gives -1, 0 to 126 gives 45, 127 to 254 gives 127, 255
// stays, and anything above gives -1. So 254 drops to 127 rather than rounding up to 255, and 256
// removes rather than counting as full.
INSTANTIATE_TEST_SUITE_P(Rows, WorkspaceRightsMapTest,
                         testing::Values(WorkspaceCase{"negative_removes", "-1", "-1"},
                                         WorkspaceCase{"just_below_zero_removes", "-0.5", "-1"},
                                         WorkspaceCase{"no_access_reads", "0", "45"},
                                         WorkspaceCase{"view_reads", "1", "45"},
                                         WorkspaceCase{"normal_reads", "63", "45"},
                                         WorkspaceCase{"just_below_127_reads", "126", "45"},
                                         WorkspaceCase{"all_but_control", "127", "127"},
                                         WorkspaceCase{"just_below_full", "254", "127"},
                                         WorkspaceCase{"full", "255", "255"},
                                         WorkspaceCase{"just_above_full_removes", "256", "-1"},
                                         WorkspaceCase{"file_part_level_removes", "451", "-1"},
                                         WorkspaceCase{"deny_removes", "16711680", "-1"}),
                         [](const auto& info) { return info.param.Name; });

struct FilePartCase {
  std::string Name;
  std::string Rights;
  std::string Expected;
  // Compared whole, so an empty text demands silence rather than skipping the check.
  std::string LogLine;  // "" for none
};

// A failing case names itself rather than dumping its bytes.
void PrintTo(const FilePartCase& c, std::ostream* os) { *os << c.Name; }

class FilePartRightsMapTest : public testing::TestWithParam<FilePartCase> {};

TEST_P(FilePartRightsMapTest, MapsRightsAndSaysSo) {
  const FilePartMapping mapped = FilePartRightsMap("JSMITH", GetParam().Rights);
  EXPECT_EQ(mapped.Rights, GetParam().Expected);
  EXPECT_EQ(mapped.LogLine, GetParam().LogLine);
}

// The name in it must match the one the test body passes, or every row that expects a log line
// fails.
const std::string kMap = "Mapping security for JSMITH from ";

// Low values do not rise in order: 3, 7 and 11 give 259 with an "Edit allowed" line, while 12 and
// 13 give only 257. From 14 the result goes by range: 259 up to 63, 323 up to 127, 451 up to 255.
// Values outside the scale, negative or fractional ones included, come back unchanged with a "NOT"
// line; 16711680 also stays, but logs nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, FilePartRightsMapTest,
    testing::Values(
        FilePartCase{"no_access_denies", "0", "16711680", kMap + "0 to DENY (16711680)"},
        FilePartCase{"deny_stays_silently", "16711680", "16711680", ""},
        FilePartCase{"edit_3", "3", "259", "Edit allowed - " + kMap + "3 to NORMAL (259)"},
        FilePartCase{"edit_7", "7", "259", "Edit allowed - " + kMap + "7 to NORMAL (259)"},
        FilePartCase{"edit_11", "11", "259", "Edit allowed - " + kMap + "11 to NORMAL (259)"},
        FilePartCase{"view_1", "1", "1", kMap + "1 to VIEW (1)"},
        FilePartCase{"view_2", "2", "1", kMap + "2 to VIEW (1)"},
        FilePartCase{"view_4", "4", "1", kMap + "4 to VIEW (1)"},
        FilePartCase{"view_5", "5", "1", kMap + "5 to VIEW (1)"},
        FilePartCase{"read_only_6", "6", "257", kMap + "6 to READ-ONLY (257)"},
        FilePartCase{"read_only_8", "8", "257", kMap + "8 to READ-ONLY (257)"},
        FilePartCase{"read_only_9", "9", "257", kMap + "9 to READ-ONLY (257)"},
        FilePartCase{"read_only_10", "10", "257", kMap + "10 to READ-ONLY (257)"},
        FilePartCase{"read_only_12", "12", "257", kMap + "12 to READ-ONLY (257)"},
        FilePartCase{"read_only_13", "13", "257", kMap + "13 to READ-ONLY (257)"},
        FilePartCase{"normal_from_14", "14", "259", kMap + "14 to NORMAL (259)"},
        FilePartCase{"read_only_document_45", "45", "259", kMap + "45 to NORMAL (259)"},
        FilePartCase{"normal_to_63", "63", "259", kMap + "63 to NORMAL (259)"},
        FilePartCase{"all_but_from_64", "64", "323",
                     kMap + "64 to ALL BUT DELETE AND CONTROL ACCESS (323)"},
        FilePartCase{"all_but_to_127", "127", "323",
                     kMap + "127 to ALL BUT DELETE AND CONTROL ACCESS (323)"},
        FilePartCase{"full_from_128", "128", "451", kMap + "128 to FULL ACCESS (451)"},
        FilePartCase{"full_to_255", "255", "451", kMap + "255 to FULL ACCESS (451)"},
        FilePartCase{"above_255_stays", "256", "256", "NOT " + kMap + "256"},
        FilePartCase{"file_part_normal_stays", "259", "259", "NOT " + kMap + "259"},
        FilePartCase{"docs_users_level_stays", "301", "301", "NOT " + kMap + "301"},
        FilePartCase{"full_file_part_stays", "451", "451", "NOT " + kMap + "451"},
        FilePartCase{"records_managers_level_stays", "511", "511", "NOT " + kMap + "511"},
        FilePartCase{"negative_stays", "-1", "-1", "NOT " + kMap + "-1"},
        FilePartCase{"between_levels_stays", "13.5", "13.5", "NOT " + kMap + "13.5"}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace stockade
