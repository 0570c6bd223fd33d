/*
 * Pins down the small text functions that the session code builds on: reading numbers from text,
 * writing numbers and times, quoting values for SQL, and comparing or trimming text. Most tests
 * are tables of input and expected output, with the input added to the failure message. The three
 * number readers differ in strictness, so the same text can give a number in one and nothing in
 * another. The quoting tests follow a value from SqlLiteral, which marks it, through separation
 * and restoring to the plain statement text.
 */
#include "session/text_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "session/whole_value.h"

namespace stockade {
namespace {

using platform::host::DateTime;

// Expected values are doubles because the reader also handles fractions, exponents and numbers
// beyond 32 bits.
struct NumericCase {
  const char* text;
  double expected;
};

// Reading starts after leading white space and stops at the first character that no longer fits;
// what follows is ignored, and 0 stands for no number. So "2d-1" is 2 times 10 to the power -1, or
// 0.2, "&o178" stops before the 8 and gives octal 17, or 15, and "- 5" gives 0 because a blank may
// not follow the sign.
TEST(NumericValueTest, ReadsTheNumberATextBeginsWith) {
  const NumericCase cases[] = {
      // plain numbers and what may follow them
      {"12", 12},
      {"  12abc", 12},
      {"\t\r\n 42", 42},
      {"+7", 7},
      {"-3", -3},
      {"007", 7},
      {"12 34", 12},
      {"1,000", 1},
      // decimal point: a full stop only, and only one
      {".5", 0.5},
      {"5.", 5},
      {"-0.25x", -0.25},
      {"1.2.3", 1.2},
      // exponents with E or D, either case, optional sign; incomplete ones are left unread
      {"-3.5e2", -350},
      {"1D3", 1000},
      {"2d-1", 0.2},
      {"1E+2", 100},
      {"12e", 12},
      {"12e+", 12},
      {"12ex5", 12},
      {"1.5E3.7", 1500},
      // hexadecimal and octal
      {"&HFF", 255},
      {"&hff", 255},
      {"  &H1A", 26},
      {"&HFFFFFFFF", 4294967295.0},
      {"&O17", 15},
      {"&o178", 15},
      {"&H", 0},
      {"&HG", 0},
      {"&X12", 0},
      // no number at all
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"-", 0},
      {"+.", 0},
      {".", 0},
      {"e5", 0},
      {"- 5", 0},
      {"$5", 0},
  };
  for (const auto& c : cases) {
    // The quotes in the message make leading blanks and an empty text visible.
    EXPECT_DOUBLE_EQ(NumericValue(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(NumericValueTest, ZeroNeverCarriesASign) {
  for (const char* text : {"-0", "-0.0", "-0e5", "-", "-1e-400"}) {
    const double value = NumericValue(text);
    EXPECT_EQ(value, 0) << text;
    // Needed besides the comparison above, because -0.0 == 0 holds and would hide a negative zero.
    EXPECT_FALSE(std::signbit(value)) << text;
  }
}

// The exponent applies to the number as a whole: 21 decimal places with e21 give exactly 1, not 0.
// 0.0001e-320 is 1e-324, less than half the smallest double, and so becomes 0.
TEST(NumericValueTest, OutOfRangeNumbersSaturate) {
  EXPECT_EQ(NumericValue("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(NumericValue("-1D400"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(NumericValue("0.0001e-320"), 0);
  EXPECT_DOUBLE_EQ(NumericValue("0.000000000000000000001e21"), 1);
}

// White space around the number is allowed, but anything else left over gives no value, where
// NumericValue would read 12 from "12abc". A number too large for 32 bits is not refused:
// 99999999999 is cut to the largest value, 2147483647.
TEST(StrictWholeValueTest, ReadsOnlyATextThatIsAWholeNumber) {
  const struct {
    const char* text;
    std::optional<std::int32_t> expected;
  } cases[] = {
      {"255", 255},
      {"-7", -7},
      {"+12", 12},
      {" 1004 ", 1004},
      {"\t-16\r\n", -16},
      {"0", 0},
      {"99999999999", std::numeric_limits<std::int32_t>::max()},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"-", std::nullopt},
      {"12abc", std::nullopt},
      {"abc", std::nullopt},
      {"1 2", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"&H10", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrictWholeValue(c.text), c.expected) << "'" << c.text << "'";
  }
}

// An identifier keeps every digit a double holds, beyond 32 bits too; a fraction, an infinity or a
// number beyond 64 bits is none.
TEST(IdValueTest, ReadsTheWholeNumberNumericValueReads) {
  // Empty or non-numeric text gives 0 and not an empty optional, so a caller cannot tell it from a
  // real "0"; StrictWholeValue can. The limits are uneven: -9223372036854775808 is the smallest
  // 64-bit number and is read, while the same digits without the sign are one past the largest and
  // give nothing.
  const struct {
    const char* text;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"1004", 1004},
      {" -7 ", -7},
      {"12.0", 12},
      {"12abc", 12},
      {"&H10", 16},
      {"", 0},
      {"abc", 0},
      {"4294967296", 4294967296LL},
      {"-99999999999", -99999999999LL},
      {"9007199254740993", 9007199254740992LL},  // as the double NumericValue reads holds it
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"12.5", std::nullopt},
      {"0.3", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"1e400", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IdValue(c.text), c.expected) << "'" << c.text << "'";
  }
}

// 0.49999999999999994 is the largest double below one half; adding 0.5 and cutting off would make
// it 1. -0.4 must give "0" without a sign, and 1e20 does not fit in 64 bits, so the value cannot
// pass through a 64-bit integer.
TEST(FormatWholeTest, RoundsHalvesAwayFromZero) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {2.5, "3"},
      {-2.5, "-3"},
      {3.5, "4"},
      {0.4, "0"},
      {-0.4, "0"},
      {-0.5, "-1"},
      {0.49999999999999994, "0"},
      {1234567, "1234567"},
      {-1234.5, "-1235"},
      {1e15 + 0.5, "1000000000000001"},
      {1e20, "100000000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatWhole(c.value), c.expected) << c.value;
  }
}

TEST(FormatWholeTest, WritesWholeNumbersAsTheyAre) {
  EXPECT_EQ(FormatWhole(0), "0");
  EXPECT_EQ(FormatWhole(-42), "-42");
  EXPECT_EQ(FormatWhole(123456789012345LL), "123456789012345");
  EXPECT_EQ(FormatWhole(static_cast<std::int32_t>(2000)), "2000");
}

// The sign is not counted as a digit, so -5 becomes "-05", and longer numbers such as 123 are not
// cut.
TEST(FormatTwoDigitsTest, PadsToTwoDigits) {
  const struct {
    long long value;
    const char* expected;
  } cases[] = {{0, "00"}, {7, "07"}, {10, "10"}, {123, "123"}, {-5, "-05"}, {-12, "-12"}};
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTwoDigits(c.value), c.expected) << c.value;
  }
}

// The rows sit on the edges of the 12-hour clock: hour 0 is written as 12 AM, hour 12 as 12 PM and
// hour 13 as 01 PM. The 999 in the last field of the first row must not round the seconds up.
TEST(TimeFormatTest, WritesTheFixedFormats) {
  const struct {
    DateTime t;
    const char* stamp;
    const char* am_pm;
    const char* h24;
    const char* compact;
  } cases[] = {
      {{2024, 1, 5, 0, 5, 0, 999}, "2024-01-05 12:05:00 AM", "12:05:00 AM", "00:05:00", "20240105"},
      {{2024, 12, 31, 12, 0, 0, 0},
       "2024-12-31 12:00:00 PM",
       "12:00:00 PM",
       "12:00:00",
       "20241231"},
      {{2023, 7, 9, 9, 8, 7, 0}, "2023-07-09 09:08:07 AM", "09:08:07 AM", "09:08:07", "20230709"},
      {{2023, 7, 9, 11, 59, 59, 0},
       "2023-07-09 11:59:59 AM",
       "11:59:59 AM",
       "11:59:59",
       "20230709"},
      {{2023, 7, 9, 13, 0, 1, 0}, "2023-07-09 01:00:01 PM", "01:00:01 PM", "13:00:01", "20230709"},
      {{2023, 7, 9, 23, 59, 59, 0},
       "2023-07-09 11:59:59 PM",
       "11:59:59 PM",
       "23:59:59",
       "20230709"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatLogStamp(c.t), c.stamp);
    EXPECT_EQ(FormatTimeAmPm(c.t), c.am_pm);
    EXPECT_EQ(FormatTime24(c.t), c.h24);
    EXPECT_EQ(FormatDateCompact(c.t), c.compact);
  }
}

// As the server receives it, once the gateway has taken the value marks out.
TEST(SqlTextTest, QuotesEveryApostrophe) {
  const struct {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"O'Brien", "O''Brien"},
      {"'", "''"},
      {"''", "''''"},
      {"x'; DROP TABLE PROFILE; --", "x''; DROP TABLE PROFILE; --"},
  };
  for (const auto& c : cases) {
    // SqlQuote only doubles apostrophes, while SqlLiteral also adds the surrounding quotes. Both
    // leave value marks in their output, so it is compared after PlainStatementText has removed
    // them.
    EXPECT_EQ(PlainStatementText(SqlQuote(c.text)), c.quoted) << c.text;
    EXPECT_EQ(PlainStatementText(SqlLiteral(c.text)), std::string("'") + c.quoted + "'") << c.text;
  }
}

// The marks of a quoted value are found again whatever the value holds, its own mark characters
// included, and the text around the values is left as it was.
TEST(SqlTextTest, ValuesAreTakenOutAndPutBackAsWritten) {
  // The three mark characters themselves serve as test data. A value that contains them must not
  // end early or lose a character.
  const std::string marks = {kValueOpen, kValueClose, kValueEscape};
  const std::vector<std::string> values = {"", "[OWNER]X", "a'b", "x" + marks + "y", marks};
  std::string statement = "SELECT 1 FROM [OWNER].T WHERE ";
  std::string expected = statement;
  for (const std::string& value : values) {
    statement += "A = " + SqlLiteral(value) + " AND ";
    std::string doubled;
    // Only apostrophes are doubled in the expected text. Mark characters appear once, so whatever
    // escaping SqlLiteral adds must be undone again.
    for (char c : value) doubled += c == '\'' ? std::string("''") : std::string(1, c);
    expected += "A = '" + doubled + "' AND ";
  }
  // Quoted, but not made by SqlLiteral: it has to stay in the text and must not be counted among
  // the values.
  statement += "B = '[OWNER].PROFILE'";
  expected += "B = '[OWNER].PROFILE'";

  const StatementValues parts = SeparateValues(statement);
  EXPECT_EQ(parts.Values.size(), values.size());
  // This fragment occurs in a value only, so finding it would mean that a rewrite of the remaining
  // text could still change a value.
  EXPECT_EQ(parts.Text.find("OWNER]X"), std::string::npos);
  EXPECT_EQ(RestoreValues(parts.Text, parts.Values), expected);
  EXPECT_EQ(PlainStatementText(statement), expected);
}

// Letters, digits and underscores pass. A dotted name fails, so owner and table have to be checked
// one at a time, and so does the empty text. The last bad entry is a letter outside ASCII, given
// as its two UTF-8 bytes.
TEST(SqlTextTest, AcceptsOnlyPlainIdentifiers) {
  for (const char* ok : {"PROFILE", "stockade_link", "A1", "_", "DOCSADM1"}) {
    EXPECT_TRUE(IsSafeIdentifier(ok)) << ok;
  }
  for (const char* bad :
       {"", "DOCSADM.PROFILE", "A B", "X'", "X;", "[OWNER]", "A-B", "TAB\t", "\xC3\x84"}) {
    EXPECT_FALSE(IsSafeIdentifier(bad)) << bad;
  }
}

TEST(TextHelpersTest, TrimAndCaseHelpers) {
  EXPECT_EQ(Trim("  \t a b \r\n"), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
  // Only ASCII letters change case; the two bytes of the UTF-8 letter stay as they are.
  EXPECT_EQ(ToUpper("Library lib1 \xC3\xA4"), "LIBRARY LIB1 \xC3\xA4");
  EXPECT_TRUE(EqualsNoCase("DocsAdm", "DOCSADM"));
  // The comparison ignores case but not length: a trailing blank makes the texts differ, so
  // callers must trim first.
  EXPECT_FALSE(EqualsNoCase("DocsAdm", "DOCSADM "));
  EXPECT_FALSE(EqualsNoCase("a", "b"));
  EXPECT_TRUE(StartsWithNoCase("/g /x", "/G"));
  EXPECT_TRUE(StartsWithNoCase("abc", ""));
  // A text shorter than the prefix is no match, while an empty prefix, as above, matches.
  EXPECT_FALSE(StartsWithNoCase("/", "/G"));
  EXPECT_FALSE(StartsWithNoCase("/X", "/G"));
}

}  // namespace
}  // namespace stockade
