/*
 * Checks the pure text rules behind the option boxes and the build texts with tables of input and
 * expected output. The rules need no window or session, so each row is one call, and a failing row
 * prints its input. In the tables an empty expected text stands for a refused entry or, for the
 * version text, for no text at all.
 */
#include "app/input_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/build_info.h"

namespace stockade {
namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

// An empty result: the entry is refused and the box keeps its last good value.
TEST(InputRules, NumberBoxesTakeWholeNonNegativeNumbersWithinTheirRange) {
  // Signs and inner spaces are dropped ("-5" gives 5, "1 0" gives 10) and halves round up, so ".5"
  // gives 1 and "2.5" gives 3. 9999 is the last number taken here and 10000 is refused, not cut
  // down to the limit.
  const Cases cases = {{"12", "12"},  {"-5", "5"},           {"3.7", "4"},     {"2.5", "3"},
                       {"1 0", "10"}, {".5", "1"},           {"9999", "9999"}, {"0", "0"},
                       {"7 sec", ""}, {"1,5", ""},           {"abc", ""},      {"", ""},
                       {"1e999", ""}, {"abc-5x", ""},        {"0x10", ""},     {"-", ""},
                       {"10000", ""}, {"99999999999999", ""}};
  for (const auto& [entry, result] : cases) {
    EXPECT_EQ(WholeNumberEntry(entry, 9999).value_or(""), result) << entry;
  }
}

// An empty result: the entry forms no time of day and is refused.
TEST(InputRules, PauseTimesBecomeTimesOfDay) {
  // Bare digits are read from the right: "7" is seven minutes past midnight, "930" is 9 and 30. A
  // dot works as a colon and seconds are dropped. An empty entry is midnight here, while a number
  // box refuses it.
  const Cases cases = {
      {"7", "00:07"},     {"", "00:00"},         {"12:00", "12:00"}, {"9:30", "09:30"},
      {"9.30", "09:30"},  {"21:05:59", "21:05"}, {"0930", "09:30"},  {"1730", "17:30"},
      {"930", "09:30"},   {"2400", ""},          {"25:00", ""},      {"12:60", ""},
      {"2359", "23:59"},  {"2575", ""},          {"0000", "00:00"},  {"12", "00:12"},
      {"93a", ""},        {" 930", "09:30"},     {"ab:cd", ""},      {"-1:00", ""},
      {"12345", "12:45"}, {"25:99", ""},         {"abc", ""},        {"23:59", "23:59"},
  };
  for (const auto& [entry, result] : cases) {
    EXPECT_EQ(PauseTimeEntry(entry).value_or(""), result) << entry;
  }
}

// The serial counts days from December 30, 1899, which makes January 11, 2022 day 44572.
TEST(BuildInfo, DateSerialAndDmVersionTexts) {
  EXPECT_EQ(BuildDateText({2022, 1, 11}), "Jan 11, 2022");
  EXPECT_EQ(BuildSerialText({2022, 1, 11}), "44572");
  // Each input is version, bar, build. The first "(Release)" goes together with the spaces around
  // it, so "1 (Release) 2 (Release)" closes up to "12 (Release)". With both parts empty even the
  // line break is left out.
  const Cases versions = {{"16.2|5", "\r\n(rUDEZ 16.2 build 5)"},
                          {"10.2 (Release)|", "\r\n(rUDEZ 10.2)"},
                          {"|5", "\r\n(rUDEZ  build 5)"},
                          {"|", ""},
                          {"1 (Release) 2 (Release)|", "\r\n(rUDEZ 12 (Release))"}};
  for (const auto& [input, text] : versions) {
    const std::size_t bar = input.find('|');
    EXPECT_EQ(DmVersionText(input.substr(0, bar), input.substr(bar + 1)), text) << input;
  }
}

}  // namespace
}  // namespace stockade
