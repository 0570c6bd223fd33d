#include "dmsim/sql/sql_functions.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <variant>
#include <vector>

#include "dmsim/sql/server_codes.h"
#include "dmsim/sql/sql_lexer.h"

namespace dmsim::sql {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// 1900-01-01, the server's day 0 for numbers converted to DATETIME.
constexpr std::int64_t kDay1900 = -25567;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t Year, Month, Day;
};

Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp + (mp < 10 ? 3 : -9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t DaysInMonth(std::int64_t y, std::int64_t m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && IsLeap(y)) ? 29 : kDays[m - 1];
}

// A cursor over date-time text.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : m_text(text) {}
  bool AtEnd() const { return m_pos >= m_text.size(); }
  std::size_t Pos() const { return m_pos; }
  void Reset(std::size_t pos) { m_pos = pos; }
  char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++m_pos;
    return true;
  }
  bool SkipBlanks() {
    const std::size_t start = m_pos;
    while (!AtEnd() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t')) ++m_pos;
    return m_pos > start;
  }
  // Up to max_digits digits; the number of digits read in *count.
  std::optional<std::int64_t> Digits(int min_digits, int max_digits, int* count = nullptr) {
    std::int64_t value = 0;
    int n = 0;
    while (n < max_digits && !AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) {
      value = value * 10 + (Peek() - '0');
      ++m_pos;
      ++n;
    }
    if (count) *count = n;
    if (n < min_digits) return std::nullopt;
    return value;
  }
  std::string Letters() {
    std::string out;
    while (!AtEnd() && std::isalpha(static_cast<unsigned char>(Peek()))) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(Peek())));
      ++m_pos;
    }
    return out;
  }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
};

std::optional<std::int64_t> MonthFromName(const std::string& word) {
  static constexpr const char* kNames[] = {"january",   "february", "march",    "april",
                                           "may",       "june",     "july",     "august",
                                           "september", "october",  "november", "december"};
  if (word.size() < 3) return std::nullopt;
  for (int i = 0; i < 12; ++i) {
    const std::string_view name = kNames[i];
    if (word.size() <= name.size() && name.substr(0, word.size()) == word) return i + 1;
  }
  return std::nullopt;
}

// Time of day: h[:mm[:ss[.fff|:fff]]] [AM|PM]. A bare hour needs AM or PM. After the '.' come
// up to max_fraction digits, of which the milliseconds are kept.
std::optional<std::int64_t> ParseTime(Scanner& s, int max_fraction) {
  auto hour = s.Digits(1, 2);
  if (!hour) return std::nullopt;
  std::int64_t minute = 0, second = 0, ms = 0;
  bool has_minutes = false;
  if (s.Take(':')) {
    auto m = s.Digits(2, 2);
    if (!m) return std::nullopt;
    minute = *m;
    has_minutes = true;
    if (s.Take(':')) {
      auto sec = s.Digits(2, 2);
      if (!sec) return std::nullopt;
      second = *sec;
      if (s.Take('.')) {
        int count = 0;
        auto frac = s.Digits(1, max_fraction, &count);
        if (!frac) return std::nullopt;
        if (std::isdigit(static_cast<unsigned char>(s.Peek()))) return std::nullopt;
        ms = *frac;
        for (int digits = count; digits < 3; ++digits) ms *= 10;
        for (int digits = count; digits > 3; --digits) ms /= 10;
      } else if (s.Take(':')) {
        auto frac = s.Digits(1, 3);
        if (!frac) return std::nullopt;
        ms = *frac;
      }
    }
  }
  s.SkipBlanks();
  const std::size_t mark = s.Pos();
  const std::string suffix = s.Letters();
  std::int64_t h = *hour;
  if (suffix == "am" || suffix == "pm") {
    if (h > 12) return std::nullopt;
    if (h == 12) h = 0;
    if (suffix == "pm") h += 12;
  } else {
    s.Reset(mark);
    if (!has_minutes) return std::nullopt;
  }
  if (h > 23 || minute > 59 || second > 59) return std::nullopt;
  return ((h * 60 + minute) * 60 + second) * 1000 + ms;
}

std::optional<std::int64_t> MakeDay(std::int64_t y, std::int64_t m, std::int64_t d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
  return DaysFromCivil(y, m, d);
}

std::int64_t TwoDigitYear(std::int64_t yy) { return yy < 50 ? 2000 + yy : 1900 + yy; }

// The date at the start of the text, in any of the forms the server reads.
std::optional<std::int64_t> ParseDate(Scanner& s) {
  const std::size_t start = s.Pos();
  if (std::isalpha(static_cast<unsigned char>(s.Peek()))) {
    // Jan 5 2024, January 5, 2024
    auto month = MonthFromName(s.Letters());
    if (!month || !s.SkipBlanks()) return std::nullopt;
    auto day = s.Digits(1, 2);
    if (!day) return std::nullopt;
    s.Take(',');
    s.SkipBlanks();
    auto year = s.Digits(4, 4);
    if (!year) return std::nullopt;
    return MakeDay(*year, *month, *day);
  }
  int count = 0;
  auto first = s.Digits(1, 8, &count);
  if (!first) return std::nullopt;
  if (count == 8) {  // 20240105
    return MakeDay(*first / 10000, (*first / 100) % 100, *first % 100);
  }
  if (count == 4) {  // 2024-01-05, 2024/01/05, 2024.01.05
    const char sep = s.Peek();
    if (sep != '-' && sep != '/' && sep != '.') return std::nullopt;
    s.Take(sep);
    auto month = s.Digits(1, 2);
    if (!month || !s.Take(sep)) return std::nullopt;
    auto day = s.Digits(1, 2);
    if (!day) return std::nullopt;
    return MakeDay(*first, *month, *day);
  }
  if (count <= 2) {
    const char sep = s.Peek();
    if (sep == '-' || sep == '/' || sep == '.') {  // 1/5/2024 (month first)
      s.Take(sep);
      auto day = s.Digits(1, 2);
      if (!day || !s.Take(sep)) return std::nullopt;
      int ycount = 0;
      auto year = s.Digits(2, 4, &ycount);
      if (!year || ycount == 3) return std::nullopt;
      return MakeDay(ycount == 2 ? TwoDigitYear(*year) : *year, *first, *day);
    }
    if (s.SkipBlanks() && std::isalpha(static_cast<unsigned char>(s.Peek()))) {  // 5 Jan 2024
      auto month = MonthFromName(s.Letters());
      if (!month || !s.SkipBlanks()) return std::nullopt;
      auto year = s.Digits(4, 4);
      if (!year) return std::nullopt;
      return MakeDay(*year, *month, *first);
    }
  }
  s.Reset(start);
  return std::nullopt;
}

char32_t FoldAscii(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

std::vector<char32_t> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int extra = (c >= 0xC0 && c < 0xE0)   ? 1
                      : (c >= 0xE0 && c < 0xF0) ? 2
                      : (c >= 0xF0 && c < 0xF8) ? 3
                                                : 0;
    char32_t cp = extra ? (c & (0x3F >> extra)) : c;
    bool valid = i + extra < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) {
        valid = false;
      } else {
        cp = (cp << 6) | (cc & 0x3F);
      }
    }
    if (!valid) {  // a stray byte stands for itself
      out.push_back(c);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

struct PatternItem {
  enum Kind { Any, One, Literal, Set };
  PatternItem(Kind k, char32_t c = 0) : kind(k), ch(c) {}
  Kind kind;
  char32_t ch = 0;
  bool negate = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
};

std::vector<PatternItem> ParsePattern(const std::vector<char32_t>& p, char32_t escape) {
  std::vector<PatternItem> items;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (escape != 0 && c == escape && i + 1 < p.size()) {
      items.emplace_back(PatternItem::Literal, FoldAscii(p[++i]));
    } else if (c == '%') {
      if (items.empty() || items.back().kind != PatternItem::Any)
        items.emplace_back(PatternItem::Any);
    } else if (c == '_') {
      items.emplace_back(PatternItem::One);
    } else if (c == '[') {
      std::size_t close = i + 1;
      while (close < p.size() && p[close] != ']') ++close;
      if (close >= p.size()) {
        items.emplace_back(PatternItem::Literal, c);
        continue;
      }
      PatternItem set(PatternItem::Set);
      std::size_t j = i + 1;
      if (j < close && p[j] == '^') {
        set.negate = true;
        ++j;
      }
      for (; j < close; ++j) {
        char32_t lo = FoldAscii(p[j]);
        char32_t hi = lo;
        if (j + 2 < close && p[j + 1] == '-') {
          hi = FoldAscii(p[j + 2]);
          j += 2;
        }
        set.ranges.emplace_back(lo, hi);
      }
      items.push_back(std::move(set));
      i = close;
    } else {
      items.emplace_back(PatternItem::Literal, FoldAscii(c));
    }
  }
  return items;
}

bool MatchOne(const PatternItem& item, char32_t c) {
  c = FoldAscii(c);
  switch (item.kind) {
    case PatternItem::One:
      return true;
    case PatternItem::Literal:
      return item.ch == c;
    case PatternItem::Set: {
      bool in = false;
      for (const auto& [lo, hi] : item.ranges) {
        if (c >= lo && c <= hi) in = true;
      }
      return in != item.negate;
    }
    case PatternItem::Any:
      break;
  }
  return false;
}

bool MatchItems(const std::vector<PatternItem>& items, const std::vector<char32_t>& text) {
  std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < items.size() && items[p].kind == PatternItem::Any) {
      star = p++;
      mark = t;
    } else if (p < items.size() && MatchOne(items[p], text[t])) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < items.size() && items[p].kind == PatternItem::Any) ++p;
  return p == items.size();
}

// ---- SQLite glue ----------------------------------------------------------------------------

std::string ValueText(sqlite3_value* v) {
  const unsigned char* text = sqlite3_value_text(v);
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_value_bytes(v)))
              : std::string();
}

void ResultError(sqlite3_context* ctx, int number, const std::string& message) {
  const std::string text =
      std::string(kFunctionErrorPrefix) + std::to_string(number) + ":" + message;
  sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
}

void ResultText(sqlite3_context* ctx, const std::string& text) {
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A function argument as a date-time, text read as the type given; nothing for NULL. Sets an
// error and returns false when the value cannot be converted.
bool ArgumentStamp(sqlite3_context* ctx, sqlite3_value* v, DateTimeType type,
                   std::optional<Stamp>* out) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      *out = std::nullopt;
      return true;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
      const double days = sqlite3_value_double(v);
      const double whole = std::floor(days);
      const auto ms = static_cast<std::int64_t>(std::llround((days - whole) * kMsPerDay));
      *out = RoundToDateTime(Stamp{kDay1900 + static_cast<std::int64_t>(whole), ms});
      return true;
    }
    default: {
      auto stamp = ParseDateTime(ValueText(v), type);
      if (!stamp) {
        ResultError(ctx, 241,
                    "Conversion failed when converting date and/or time from character string.");
        return false;
      }
      *out = stamp;
      return true;
    }
  }
}

void GetUtcDateFn(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* clock = static_cast<DialectClock*>(sqlite3_user_data(ctx));
  ResultText(ctx, FormatDateTime(RoundToDateTime(clock->UtcNow())));
}

void GetDateFn(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* clock = static_cast<DialectClock*>(sqlite3_user_data(ctx));
  ResultText(ctx, FormatDateTime(RoundToDateTime(clock->LocalNow())));
}

void DateDiffFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const std::string part = ValueText(argv[0]);
  std::optional<Stamp> a, b;
  // DATEDIFF reads text as DATETIME2, DATEADD as DATETIME.
  if (!ArgumentStamp(ctx, argv[1], DateTimeType::DateTime2, &a) ||
      !ArgumentStamp(ctx, argv[2], DateTimeType::DateTime2, &b)) {
    return;
  }
  if (!a || !b) {
    sqlite3_result_null(ctx);
    return;
  }
  auto diff = DateDiff(part, *a, *b);
  if (!diff) {
    ResultError(ctx, 155, "'" + part + "' is not a recognized datediff option.");
    return;
  }
  sqlite3_result_int64(ctx, *diff);
}

// Whether the stamp lies in DATETIME's range, 1753-01-01 to 9999-12-31.
bool InDateTimeRange(Stamp stamp) {
  const std::int64_t year = CivilFromDays(stamp.Day).Year;
  return year >= 1753 && year <= 9999;
}

SqlValue FromSqlite(sqlite3_value* v);

void DateAddFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const std::string part = ValueText(argv[0]);
  std::optional<Stamp> value;
  if (!ArgumentStamp(ctx, argv[2], DateTimeType::DateTime, &value)) return;
  if (!value || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // The number is an int: its fraction is cut, and one past int's range is 8115, whatever date
  // it would give.
  const auto number = CastValue(FromSqlite(argv[1]), "INT");
  if (const auto* failure = std::get_if<CastFailure>(&number)) {
    ResultError(ctx, failure->Number, failure->Message);
    return;
  }
  auto result = DateAdd(part, std::get<SqlValue>(number).Integer, *value);
  if (!result) {
    ResultError(ctx, 155, "'" + part + "' is not a recognized dateadd option.");
    return;
  }
  if (!InDateTimeRange(*result)) {
    ResultError(ctx, 517, "Adding a value to a 'datetime' column caused an overflow.");
    return;
  }
  ResultText(ctx, FormatDateTime(RoundToDateTime(*result)));
}

struct IntRange {
  const char* name;
  std::int64_t min, max;
};

std::optional<IntRange> IntTypeRange(const std::string& type) {
  if (type == "INT" || type == "INTEGER")
    return IntRange{"int", std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max()};
  if (type == "BIGINT")
    return IntRange{"bigint", std::numeric_limits<std::int64_t>::min(),
                    std::numeric_limits<std::int64_t>::max()};
  if (type == "SMALLINT") return IntRange{"smallint", -32768, 32767};
  if (type == "TINYINT") return IntRange{"tinyint", 0, 255};
  return std::nullopt;
}

SqlValue FromSqlite(sqlite3_value* v) {
  SqlValue value;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      break;
    case SQLITE_INTEGER:
      value.Type = SqlValue::Kind::Integer;
      value.Integer = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT:
      value.Type = SqlValue::Kind::Real;
      value.Real = sqlite3_value_double(v);
      break;
    default:
      value.Type = SqlValue::Kind::Text;
      value.Text = ValueText(v);
      break;
  }
  return value;
}

void ResultValue(sqlite3_context* ctx, const SqlValue& value) {
  switch (value.Type) {
    case SqlValue::Kind::Null:
      sqlite3_result_null(ctx);
      break;
    case SqlValue::Kind::Integer:
      sqlite3_result_int64(ctx, value.Integer);
      break;
    case SqlValue::Kind::Real:
      sqlite3_result_double(ctx, value.Real);
      break;
    case SqlValue::Kind::Text:
      ResultText(ctx, value.Text);
      break;
  }
}

// DMSIM_CAST(value, type, try): CAST and TRY_CAST to the integer types, DATETIME and DATE.
void CastFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // The casts of a statement's every row, an INT to INT and a stored date-time to DATETIME,
  // give their argument back (as CastValue would) without copying it.
  const auto* type_bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  const std::string_view type(type_bytes != nullptr ? type_bytes : "",
                              static_cast<std::size_t>(sqlite3_value_bytes(argv[1])));
  const int value_type = sqlite3_value_type(argv[0]);
  if (value_type == SQLITE_INTEGER && type == "INT") {
    const sqlite3_int64 value = sqlite3_value_int64(argv[0]);
    if (value >= INT32_MIN && value <= INT32_MAX) {
      sqlite3_result_int64(ctx, value);
      return;
    }
  }
  if (value_type == SQLITE_TEXT && type == "DATETIME") {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string_view text(bytes != nullptr ? bytes : "",
                                static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    if (IsCanonicalDateTime(text)) {
      sqlite3_result_value(ctx, argv[0]);
      return;
    }
  }
  const bool try_cast = sqlite3_value_int(argv[2]) != 0;
  auto result = CastValue(FromSqlite(argv[0]), ValueText(argv[1]));
  if (auto* failure = std::get_if<CastFailure>(&result)) {
    if (try_cast) {
      sqlite3_result_null(ctx);
    } else {
      ResultError(ctx, failure->Number, failure->Message);
    }
    return;
  }
  ResultValue(ctx, std::get<SqlValue>(result));
}

// DMSIM_SINGLE_VALUE(value, rows): a subquery's value, refused when the subquery found more
// than one row.
void SingleValueFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_int64(argv[1]) > 1) {
    ResultError(ctx, 512,
                "Subquery returned more than 1 value. This is not permitted when the subquery "
                "follows =, !=, <, <= , >, >= or when the subquery is used as an expression.");
    return;
  }
  sqlite3_result_value(ctx, argv[0]);
}

// DMSIM_DIVISOR(value): a divisor, refused when it is zero, where SQLite would give NULL.
void DivisorFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int type = sqlite3_value_numeric_type(argv[0]);
  if ((type == SQLITE_INTEGER && sqlite3_value_int64(argv[0]) == 0) ||
      (type == SQLITE_FLOAT && sqlite3_value_double(argv[0]) == 0.0)) {
    ResultError(ctx, 8134, "Divide by zero error encountered.");
    return;
  }
  sqlite3_result_value(ctx, argv[0]);
}

// DMSIM_ADD(a, b): '+' by data type precedence, in which every number stands above text.
void AddFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SqlValue a = FromSqlite(argv[0]);
  SqlValue b = FromSqlite(argv[1]);
  using Kind = SqlValue::Kind;
  if (a.Type == Kind::Null || b.Type == Kind::Null) {
    sqlite3_result_null(ctx);
    return;
  }
  if (a.Type == Kind::Text && b.Type == Kind::Text) {
    ResultText(ctx, a.Text + b.Text);
    return;
  }
  for (SqlValue* text : {&a, &b}) {
    if (text->Type != Kind::Text) continue;
    const Kind number = (text == &a ? b : a).Type;
    auto converted = CastValue(*text, number == Kind::Integer ? "INT" : "FLOAT");
    if (auto* failure = std::get_if<CastFailure>(&converted)) {
      ResultError(ctx, failure->Number, failure->Message);
      return;
    }
    *text = std::get<SqlValue>(converted);
  }
  std::int64_t sum = 0;
  if (a.Type == Kind::Integer && b.Type == Kind::Integer &&
      !__builtin_add_overflow(a.Integer, b.Integer, &sum)) {
    sqlite3_result_int64(ctx, sum);
    return;
  }
  auto real = [](const SqlValue& v) {
    return v.Type == Kind::Integer ? static_cast<double>(v.Integer) : v.Real;
  };
  sqlite3_result_double(ctx, real(a) + real(b));
}

void LikeFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  }
  char32_t escape = 0;
  if (argc == 3) {
    const auto esc = DecodeUtf8(ValueText(argv[2]));
    if (esc.size() != 1) {
      sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
      return;
    }
    escape = esc[0];
  }
  // SQLite calls like(pattern, text).
  sqlite3_result_int(ctx, LikeMatch(ValueText(argv[0]), ValueText(argv[1]), escape) ? 1 : 0);
}

void ObjectIdHelperFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_int(ctx, ObjectIdFor(ValueText(argv[0]), ValueText(argv[1])));
}

int CollationFn(void*, int n1, const void* p1, int n2, const void* p2) {
  return CompareServerText(std::string_view(static_cast<const char*>(p1), n1),
                           std::string_view(static_cast<const char*>(p2), n2));
}

// The text a number or text converts to.
std::string TextOf(const SqlValue& v) {
  if (v.Type == SqlValue::Kind::Text) return v.Text;
  if (v.Type == SqlValue::Kind::Integer) return std::to_string(v.Integer);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v.Real);
  return std::string(buf);
}

// Text converted to an integer type: optional blanks, a sign and digits. The server's 245 when it
// is no number, 248 when it overflows the type.
std::variant<std::int64_t, CastFailure> IntegerFromText(const std::string& text,
                                                        const IntRange& range) {
  auto not_a_number = [&]() {
    return CastFailure{245, "Conversion failed when converting the varchar value '" + text +
                                "' to data type " + range.name + "."};
  };
  const std::string_view s = TrimBlanks(text);
  std::int64_t value = 0;
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size() && i > 0) return not_a_number();
  bool overflow = false;
  for (; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return not_a_number();
    if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) overflow = true;
    value = value * 10 + (s[i] - '0');
  }
  if (negative) value = -value;
  if (overflow)
    value = negative ? std::numeric_limits<std::int64_t>::min()
                     : std::numeric_limits<std::int64_t>::max();
  if (overflow || value < range.min || value > range.max) {
    return CastFailure{248, "The conversion of the varchar value '" + text + "' overflowed an " +
                                range.name + " column."};
  }
  return value;
}

// A number or text converted to an integer type; a REAL loses its fraction.
std::variant<SqlValue, CastFailure> CastToInteger(const SqlValue& v, const IntRange& range) {
  std::int64_t value = 0;
  if (v.Type == SqlValue::Kind::Integer) {
    value = v.Integer;
  } else if (v.Type == SqlValue::Kind::Real) {
    const double d = std::trunc(v.Real);
    if (d < static_cast<double>(range.min) || d > static_cast<double>(range.max)) {
      return CastFailure{8115,
                         std::string("Arithmetic overflow error converting float to data type ") +
                             range.name + "."};
    }
    value = static_cast<std::int64_t>(d);
  } else {
    auto parsed = IntegerFromText(v.Text, range);
    if (auto* failure = std::get_if<CastFailure>(&parsed)) return std::move(*failure);
    value = std::get<std::int64_t>(parsed);
  }
  if (value < range.min || value > range.max) {
    // An int narrowed to a smaller integer type names its value; anything wider does not.
    if (v.Type == SqlValue::Kind::Integer && value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max()) {
      return CastFailure{220, std::string("Arithmetic overflow error for data type ") + range.name +
                                  ", value = " + std::to_string(value) + "."};
    }
    return CastFailure{
        8115, std::string("Arithmetic overflow error converting expression to data type ") +
                  range.name + "."};
  }
  SqlValue out;
  out.Type = SqlValue::Kind::Integer;
  out.Integer = value;
  return out;
}

// A number (days since 1900-01-01) or text converted to DATETIME, or to DATE. Text read as a
// DATETIME2 takes seven digits of a second's fraction and years before 1753, and is held in
// DATETIME's form.
std::variant<SqlValue, CastFailure> CastToDate(const SqlValue& v, bool datetime,
                                               DateTimeType read = DateTimeType::DateTime) {
  std::optional<Stamp> stamp;
  if (v.Type == SqlValue::Kind::Integer || v.Type == SqlValue::Kind::Real) {
    const double days = v.Type == SqlValue::Kind::Integer ? static_cast<double>(v.Integer) : v.Real;
    const double whole = std::floor(days);
    const auto ms = static_cast<std::int64_t>(std::llround((days - whole) * kMsPerDay));
    stamp = RoundToDateTime(Stamp{kDay1900 + static_cast<std::int64_t>(whole), ms});
    if (!InDateTimeRange(*stamp)) {
      return CastFailure{8115,
                         "Arithmetic overflow error converting expression to data type "
                         "datetime."};
    }
  } else {
    stamp = ParseDateTime(v.Text, read);
  }
  if (!stamp) {
    return CastFailure{241,
                       "Conversion failed when converting date and/or time from character string."};
  }
  SqlValue out;
  out.Type = SqlValue::Kind::Text;
  if (datetime) {
    if (read == DateTimeType::DateTime && CivilFromDays(stamp->Day).Year < 1753) {
      return CastFailure{
          242,
          "The conversion of a varchar data type to a datetime data type resulted in "
          "an out-of-range value."};
    }
    out.Text = FormatDateTime(RoundToDateTime(*stamp));
  } else {
    out.Text = FormatDate(*stamp);
  }
  return out;
}

// A number or text converted to SMALLDATETIME: a DATETIME rounded to the minute, 29.998
// seconds down and 29.999 up, held in DATETIME's form.
std::variant<SqlValue, CastFailure> CastToSmallDateTime(const SqlValue& v) {
  auto converted = CastToDate(v, true);
  auto* value = std::get_if<SqlValue>(&converted);
  if (value == nullptr || value->Type != SqlValue::Kind::Text) return converted;
  Stamp stamp = *ParseDateTime(value->Text);
  const std::int64_t within = stamp.Millisecond % 60000;
  stamp.Millisecond += (within >= 29999 ? 60000 : 0) - within;
  if (stamp.Millisecond >= kMsPerDay) stamp = Stamp{stamp.Day + 1, stamp.Millisecond - kMsPerDay};
  value->Text = FormatDateTime(stamp);
  return converted;
}

// A number or text converted to DECIMAL (digits with an optional sign and point) or FLOAT (also
// an exponent; blank text is 0), held as a fraction, so that it divides as one. The server's 8114
// when the text is no such number.
std::variant<SqlValue, CastFailure> CastToNumber(const SqlValue& v, bool to_float) {
  SqlValue out;
  out.Type = SqlValue::Kind::Real;
  if (v.Type == SqlValue::Kind::Integer) {
    out.Real = static_cast<double>(v.Integer);
    return out;
  }
  if (v.Type != SqlValue::Kind::Text) return v;
  const std::string digits(TrimBlanks(v.Text));
  if (digits.empty() && to_float) return out;
  std::size_t i = digits[0] == '+' || digits[0] == '-' ? 1 : 0;
  const bool plain = i < digits.size() &&
                     digits.find_first_not_of("0123456789.", i) == std::string::npos &&
                     digits.find('.') == digits.rfind('.') &&
                     digits.find_first_of("0123456789") != std::string::npos;
  char* end = nullptr;
  out.Real = std::strtod(digits.c_str(), &end);
  const bool read = !digits.empty() && end == digits.c_str() + digits.size() &&
                    digits.find_first_of("xXnNiI") == std::string::npos;
  if (to_float ? !read : !plain) {
    return CastFailure{8114, std::string("Error converting data type varchar to ") +
                                 (to_float ? "float." : "numeric.")};
  }
  return out;
}

}  // namespace

std::variant<SqlValue, CastFailure> CastValue(const SqlValue& v, std::string_view type_text) {
  const std::string type = ToUpperAscii(type_text);
  if (v.Type == SqlValue::Kind::Null) return SqlValue{};
  if (auto range = IntTypeRange(type)) return CastToInteger(v, *range);
  if (type == "DATETIME" && v.Type == SqlValue::Kind::Text && IsCanonicalDateTime(v.Text)) {
    return v;
  }
  if (type == "DATETIME" || type == "DATE") return CastToDate(v, type == "DATETIME");
  if (type == "SMALLDATETIME") return CastToSmallDateTime(v);
  if (type == "DATETIME2") return CastToDate(v, true, DateTimeType::DateTime2);
  if (type == "DECIMAL" || type == "NUMERIC" || type == "FLOAT") {
    return CastToNumber(v, type == "FLOAT");
  }
  if (type == "VARCHAR" || type == "NVARCHAR" || type == "CHAR" || type == "NCHAR" ||
      type == "TEXT") {
    SqlValue out;
    out.Type = SqlValue::Kind::Text;
    out.Text = TextOf(v);
    return out;
  }
  return CastFailure{50000, "Conversion to " + type + " is not supported."};
}

std::optional<Stamp> ParseDateTime(std::string_view text, DateTimeType type) {
  const std::string_view trimmed = TrimBlanks(text);
  if (trimmed.empty()) return Stamp{kDay1900, 0};
  const int max_fraction = type == DateTimeType::DateTime2 ? 7 : 3;
  Scanner s(trimmed);
  std::int64_t day = kDay1900;
  std::int64_t ms = 0;
  if (auto date = ParseDate(s)) {
    day = *date;
    if (!s.AtEnd()) {
      const bool separated = s.Take('T') || s.SkipBlanks();
      if (!separated) return std::nullopt;
      if (!s.AtEnd()) {
        auto time = ParseTime(s, max_fraction);
        if (!time) return std::nullopt;
        ms = *time;
      }
    }
  } else {
    s.Reset(0);
    auto time = ParseTime(s, max_fraction);
    if (!time) return std::nullopt;
    ms = *time;
  }
  s.SkipBlanks();
  if (!s.AtEnd()) return std::nullopt;
  return Stamp{day, ms};
}

Stamp RoundToDateTime(Stamp stamp) {
  const std::int64_t second = FloorDiv(stamp.Millisecond, 1000);
  const std::int64_t within = stamp.Millisecond - second * 1000;
  const std::int64_t ticks = (within * 300 + 500) / 1000;  // 1/300 s
  std::int64_t total = second * 1000 + (ticks * 1000 + 150) / 300;
  const std::int64_t extra_days = FloorDiv(total, kMsPerDay);
  return Stamp{stamp.Day + extra_days, total - extra_days * kMsPerDay};
}

Stamp FromDateTime(const platform::host::DateTime& value) {
  return Stamp{DaysFromCivil(value.Year, value.Month, value.Day),
               ((value.Hour * 60LL + value.Minute) * 60 + value.Second) * 1000 + value.Millisecond};
}

std::string FormatDateTime(Stamp stamp) {
  const Civil c = CivilFromDays(stamp.Day);
  const std::int64_t ms = stamp.Millisecond;
  if (c.Year < 0 || c.Year > 9999 || ms < 0 || ms >= kMsPerDay) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(c.Year), static_cast<long long>(c.Month),
                  static_cast<long long>(c.Day), static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return buf;
  }
  // Written digit by digit: dates are converted for every value a trigger reads or writes.
  std::string text = "0000-00-00 00:00:00.000";
  auto put = [&text](std::size_t end, std::int64_t value, int digits) {
    for (int i = 0; i < digits; ++i, value /= 10)
      text[end - i] = static_cast<char>('0' + value % 10);
  };
  put(3, c.Year, 4);
  put(6, c.Month, 2);
  put(9, c.Day, 2);
  put(12, ms / 3600000, 2);
  put(15, ms / 60000 % 60, 2);
  put(18, ms / 1000 % 60, 2);
  put(22, ms % 1000, 3);
  return text;
}

bool IsCanonicalDateTime(std::string_view text) {
  // "yyyy-mm-dd hh:mi:ss.mmm"; asked for every date a trigger's cursor fetches, so it reads the
  // digits in place.
  if (text.size() != 23 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':' || text[19] != '.') {
    return false;
  }
  auto digit = [text](std::size_t at) { return static_cast<unsigned>(text[at] - '0'); };
  for (std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22}) {
    if (digit(at) > 9) return false;
  }
  const std::int64_t year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
  const std::int64_t month = digit(5) * 10 + digit(6), day = digit(8) * 10 + digit(9);
  const std::int64_t ms = digit(20) * 100 + digit(21) * 10 + digit(22);
  if (year < 1753 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      digit(11) * 10 + digit(12) > 23 || digit(14) * 10 + digit(15) > 59 ||
      digit(17) * 10 + digit(18) > 59) {
    return false;
  }
  // Milliseconds that the rounding to 1/300 second leaves as they are.
  const std::int64_t ticks = (ms * 300 + 500) / 1000;
  return (ticks * 1000 + 150) / 300 == ms;
}

std::string FormatDate(Stamp stamp) { return FormatDateTime(stamp).substr(0, 10); }

std::optional<std::int64_t> DateDiff(std::string_view part_text, Stamp a, Stamp b) {
  const std::string part = ToUpperAscii(part_text);
  const Civil ca = CivilFromDays(a.Day);
  const Civil cb = CivilFromDays(b.Day);
  auto total = [](Stamp s, std::int64_t unit_ms) {
    return s.Day * (kMsPerDay / unit_ms) + s.Millisecond / unit_ms;
  };
  if (part == "YEAR" || part == "YY" || part == "YYYY") return cb.Year - ca.Year;
  if (part == "QUARTER" || part == "QQ" || part == "Q")
    return (cb.Year * 4 + (cb.Month - 1) / 3) - (ca.Year * 4 + (ca.Month - 1) / 3);
  if (part == "MONTH" || part == "MM" || part == "M")
    return (cb.Year * 12 + cb.Month) - (ca.Year * 12 + ca.Month);
  if (part == "DAY" || part == "DD" || part == "D" || part == "DAYOFYEAR" || part == "DY" ||
      part == "Y")
    return b.Day - a.Day;
  if (part == "WEEK" || part == "WK" || part == "WW")  // weeks begin on Sunday
    return FloorDiv(b.Day + 4, 7) - FloorDiv(a.Day + 4, 7);
  if (part == "HOUR" || part == "HH") return total(b, 3600000) - total(a, 3600000);
  if (part == "MINUTE" || part == "MI" || part == "N") return total(b, 60000) - total(a, 60000);
  if (part == "SECOND" || part == "SS" || part == "S") return total(b, 1000) - total(a, 1000);
  if (part == "MILLISECOND" || part == "MS") return total(b, 1) - total(a, 1);
  return std::nullopt;
}

std::optional<Stamp> DateAdd(std::string_view part_text, std::int64_t amount, Stamp value) {
  const std::string part = ToUpperAscii(part_text);
  auto add_months = [&](std::int64_t months) {
    const Civil c = CivilFromDays(value.Day);
    const std::int64_t index = c.Year * 12 + (c.Month - 1) + months;
    const std::int64_t y = FloorDiv(index, 12);
    const std::int64_t m = index - y * 12 + 1;
    const std::int64_t d = std::min(c.Day, DaysInMonth(y, m));
    return Stamp{DaysFromCivil(y, m, d), value.Millisecond};
  };
  auto add_ms = [&](std::int64_t ms) {
    const std::int64_t total = value.Millisecond + ms;
    const std::int64_t days = FloorDiv(total, kMsPerDay);
    return Stamp{value.Day + days, total - days * kMsPerDay};
  };
  if (part == "YEAR" || part == "YY" || part == "YYYY") return add_months(amount * 12);
  if (part == "QUARTER" || part == "QQ" || part == "Q") return add_months(amount * 3);
  if (part == "MONTH" || part == "MM" || part == "M") return add_months(amount);
  if (part == "DAY" || part == "DD" || part == "D" || part == "DAYOFYEAR" || part == "DY" ||
      part == "Y")
    return Stamp{value.Day + amount, value.Millisecond};
  if (part == "WEEK" || part == "WK" || part == "WW")
    return Stamp{value.Day + amount * 7, value.Millisecond};
  if (part == "HOUR" || part == "HH") return add_ms(amount * 3600000);
  if (part == "MINUTE" || part == "MI" || part == "N") return add_ms(amount * 60000);
  if (part == "SECOND" || part == "SS" || part == "S") return add_ms(amount * 1000);
  if (part == "MILLISECOND" || part == "MS") return add_ms(amount);
  return std::nullopt;
}

int CompareServerText(std::string_view a, std::string_view b) {
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
  if (a == b) return 0;  // the common case of index searches, without folding
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(FoldAscii(static_cast<unsigned char>(a[i])));
    const auto cb = static_cast<unsigned char>(FoldAscii(static_cast<unsigned char>(b[i])));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool LikeMatch(std::string_view pattern, std::string_view text, char32_t escape) {
  const auto items = ParsePattern(DecodeUtf8(pattern), escape);
  if (MatchItems(items, DecodeUtf8(text))) return true;
  std::string_view trimmed = text;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  return trimmed.size() != text.size() && MatchItems(items, DecodeUtf8(trimmed));
}

std::int32_t ObjectIdFor(std::string_view kind, std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const std::string key = ToUpperAscii(kind) + ":" + ToUpperAscii(name);
  std::uint32_t h = 2166136261u;
  for (unsigned char c : key) {
    h ^= c;
    h *= 16777619u;
  }
  const auto id = static_cast<std::int32_t>(h & 0x7FFFFFFFu);
  return id == 0 ? 1 : id;
}

bool RegisterDialectFunctions(sqlite3* db, DialectClock* clock) {
  const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_collation_v2(db, kCollation, SQLITE_UTF8, nullptr, CollationFn, nullptr);
  auto add = [&](const char* name, int args, int flags, void* data,
                 void (*fn)(sqlite3_context*, int, sqlite3_value**)) {
    if (rc == SQLITE_OK) {
      rc = sqlite3_create_function_v2(db, name, args, flags, data, fn, nullptr, nullptr, nullptr);
    }
  };
  add("like", 2, det, nullptr, LikeFn);
  add("like", 3, det, nullptr, LikeFn);
  add("GETUTCDATE", 0, SQLITE_UTF8, clock, GetUtcDateFn);
  add("GETDATE", 0, SQLITE_UTF8, clock, GetDateFn);
  add("DATEDIFF", 3, det, nullptr, DateDiffFn);
  add("DATEADD", 3, det, nullptr, DateAddFn);
  add(kCastFunction, 3, det, nullptr, CastFn);
  add(kSingleValueFunction, 2, det, nullptr, SingleValueFn);
  add(kDivisorFunction, 1, det, nullptr, DivisorFn);
  add(kAddFunction, 2, det, nullptr, AddFn);
  add(kObjectIdHelper, 2, det, nullptr, ObjectIdHelperFn);
  return rc == SQLITE_OK;
}

}  // namespace dmsim::sql
