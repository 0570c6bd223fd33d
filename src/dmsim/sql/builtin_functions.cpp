#include "dmsim/sql/builtin_functions.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "dmsim/sql/sql_functions.h"
#include "dmsim/sql/sql_lexer.h"

namespace dmsim::sql {

namespace {

constexpr std::int32_t kDefaultCharLength = 30;  // CAST(x AS VARCHAR) without a length
constexpr std::int32_t kDefaultPrecision = 18;

std::string Text(sqlite3_value* v) {
  const unsigned char* text = sqlite3_value_text(v);
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_value_bytes(v)))
              : std::string();
}

bool IsNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

void Error(sqlite3_context* ctx, int number, const std::string& message) {
  const std::string text =
      std::string(kFunctionErrorPrefix) + std::to_string(number) + ":" + message;
  sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
}

void Result(sqlite3_context* ctx, const std::string& text) {
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Characters of UTF-8 text.
std::int64_t Characters(std::string_view text) {
  std::int64_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// The bytes of the first `count` characters of UTF-8 text.
std::size_t BytesOf(std::string_view text, std::int64_t count) {
  std::size_t at = 0;
  for (std::int64_t n = 0; n < count && at < text.size(); ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

void IsNullFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_value(ctx, IsNull(argv[0]) ? argv[1] : argv[0]);
}

// LEN: characters without the trailing blanks.
void LenFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNull(argv[0])) return sqlite3_result_null(ctx);
  std::string text = Text(argv[0]);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  sqlite3_result_int64(ctx, Characters(text));
}

// DATALENGTH(value [, bytes a character]): the bytes the value takes, trailing blanks included;
// an INT takes 4. A national character type takes two bytes a character.
void DataLengthFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: {
      const sqlite3_int64 n = sqlite3_value_int64(argv[0]);
      return sqlite3_result_int(ctx, n >= INT32_MIN && n <= INT32_MAX ? 4 : 8);
    }
    case SQLITE_FLOAT:
      return sqlite3_result_int(ctx, 8);
    default:
      if (argc > 1) {
        return sqlite3_result_int64(ctx, Characters(Text(argv[0])) * sqlite3_value_int64(argv[1]));
      }
      return sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
  }
}

// CHARINDEX(find, text [, start]): where find begins in text, from 1; 0 when it is not there.
void CharIndexFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    if (IsNull(argv[i])) return sqlite3_result_null(ctx);
  }
  const std::string find = Lower(Text(argv[0]));
  const std::string text = Lower(Text(argv[1]));
  const std::int64_t start =
      argc > 2 ? std::max<sqlite3_int64>(sqlite3_value_int64(argv[2]), 1) : 1;
  const std::size_t from = BytesOf(text, start - 1);
  const std::size_t at = find.empty() ? std::string::npos : text.find(find, from);
  sqlite3_result_int64(ctx, at == std::string::npos ? 0 : Characters(text.substr(0, at)) + 1);
}

// REPLACE(text, find, with): every occurrence, found without regard to case.
void ReplaceFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i) {
    if (IsNull(argv[i])) return sqlite3_result_null(ctx);
  }
  const std::string text = Text(argv[0]);
  const std::string find = Lower(Text(argv[1]));
  const std::string with = Text(argv[2]);
  if (find.empty()) return Result(ctx, text);
  const std::string lower = Lower(text);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = lower.find(find, from)) != std::string::npos;
       from = at + find.size()) {
    out += text.substr(from, at - from) + with;
  }
  Result(ctx, out + text.substr(from));
}

// LEFT(text, n) and RIGHT(text, n); user data says which.
void LeftRightFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
  const bool left = sqlite3_user_data(ctx) == nullptr;
  const sqlite3_int64 count = sqlite3_value_int64(argv[1]);
  if (count < 0) {
    return Error(ctx, 536,
                 std::string("Invalid length parameter passed to the ") +
                     (left ? "left" : "right") + " function.");
  }
  const std::string text = Text(argv[0]);
  const std::int64_t total = Characters(text);
  if (left) return Result(ctx, text.substr(0, BytesOf(text, count)));
  Result(ctx, text.substr(BytesOf(text, std::max<std::int64_t>(total - count, 0))));
}

// A date-time argument, text read as DATETIME2; nothing after an error, which is set.
std::optional<Stamp> StampOf(sqlite3_context* ctx, sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_INTEGER) {  // days since 1900-01-01
    auto base = ParseDateTime("1900-01-01");
    return DateAdd("DAY", sqlite3_value_int64(v), *base);
  }
  auto stamp = ParseDateTime(Text(v), DateTimeType::DateTime2);
  if (!stamp) {
    Error(ctx, 241, "Conversion failed when converting date and/or time from character string.");
  }
  return stamp;
}

int Field(const std::string& formatted, std::size_t at, std::size_t length) {
  return std::stoi(formatted.substr(at, length));
}

// DATEPART(part, date); YEAR, MONTH and DAY are registered with their part as user data.
void DatePartFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const char* fixed = static_cast<const char*>(sqlite3_user_data(ctx));
  sqlite3_value* date = argv[argc - 1];
  if (IsNull(date) || (fixed == nullptr && IsNull(argv[0]))) return sqlite3_result_null(ctx);
  const std::string part = fixed != nullptr ? fixed : ToUpperAscii(Text(argv[0]));
  const std::optional<Stamp> stamp = StampOf(ctx, date);
  if (!stamp) return;
  const std::string f = FormatDateTime(*stamp);  // YYYY-MM-DD HH:MM:SS.fff
  const Stamp year_start = *ParseDateTime(f.substr(0, 4) + "-01-01");
  auto is = [&part](std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
      if (part == name) return true;
    }
    return false;
  };
  std::int64_t value = 0;
  if (is({"YEAR", "YY", "YYYY"})) {
    value = Field(f, 0, 4);
  } else if (is({"QUARTER", "QQ", "Q"})) {
    value = (Field(f, 5, 2) + 2) / 3;
  } else if (is({"MONTH", "MM", "M"})) {
    value = Field(f, 5, 2);
  } else if (is({"DAYOFYEAR", "DY", "Y"})) {
    value = stamp->Day - year_start.Day + 1;
  } else if (is({"DAY", "DD", "D"})) {
    value = Field(f, 8, 2);
  } else if (is({"WEEK", "WK", "WW"})) {
    value = *DateDiff("WEEK", year_start, *stamp) + 1;
  } else if (is({"WEEKDAY", "DW"})) {  // Sunday is 1, as with the server's default DATEFIRST
    value = ((stamp->Day % 7 + 7) % 7 + 4) % 7 + 1;
  } else if (is({"HOUR", "HH"})) {
    value = Field(f, 11, 2);
  } else if (is({"MINUTE", "MI", "N"})) {
    value = Field(f, 14, 2);
  } else if (is({"SECOND", "SS", "S"})) {
    value = Field(f, 17, 2);
  } else if (is({"MILLISECOND", "MS"})) {
    value = Field(f, 20, 3);
  } else {
    return Error(ctx, 155, "'" + part + "' is not a recognized datepart option.");
  }
  sqlite3_result_int64(ctx, value);
}

// A DATETIME in the default style 0 (100): 'mon dd yyyy hh:miAM', the day and the hour of the
// twelve-hour clock right-aligned in two places ('Jan  5 2024  9:00AM').
std::string DefaultStyledDate(const std::string& f) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int hour = Field(f, 11, 2);
  const int twelve = hour % 12 == 0 ? 12 : hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "%s %2d %s %2d:%s%s", kMonths[Field(f, 5, 2) - 1],
                Field(f, 8, 2), f.substr(0, 4).c_str(), twelve, f.substr(14, 2).c_str(),
                hour < 12 ? "AM" : "PM");
  return text;
}

// A DATETIME as CONVERT writes it in a style; nothing for a style it does not know.
std::optional<std::string> StyledDate(const std::string& f, std::int64_t style) {
  const std::string y = f.substr(0, 4), m = f.substr(5, 2), d = f.substr(8, 2);
  switch (style) {
    case 0:
    case 100:
      return DefaultStyledDate(f);
    case 23:
      return y + "-" + m + "-" + d;
    case 101:
      return m + "/" + d + "/" + y;
    case 102:
      return y + "." + m + "." + d;
    case 103:
      return d + "/" + m + "/" + y;
    case 104:
      return d + "." + m + "." + y;
    case 108:
      return f.substr(11, 8);
    case 112:
      return y + m + d;
    case 120:
      return f.substr(0, 19);
    case 121:
      return f;
    case 126:
      return f.substr(0, 10) + "T" + f.substr(11);
    default:
      return std::nullopt;
  }
}

// Text in a style as the ISO text the date parser reads the same under any language.
std::string UnstyledDate(std::string text, std::int64_t style) {
  const bool dmy = style == 103 || style == 104;
  const bool mdy = style == 101;
  if (!dmy && !mdy) return text;
  const std::size_t first = text.find_first_of("/.-");
  const std::size_t second = text.find_first_of("/.-", first + 1);
  if (first == std::string::npos || second == std::string::npos) return text;
  const std::string a = text.substr(0, first);
  const std::string b = text.substr(first + 1, second - first - 1);
  const std::size_t year_end = text.find(' ', second);
  const std::string year = text.substr(second + 1, year_end - second - 1);
  const std::string rest = year_end == std::string::npos ? "" : text.substr(year_end);
  auto two = [](const std::string& n) { return n.size() == 1 ? "0" + n : n; };
  const std::string day = dmy ? a : b, month = dmy ? b : a;
  return year + "-" + two(month) + "-" + two(day) + rest;
}

bool IsCharacterType(const std::string& type) {
  return type == "VARCHAR" || type == "CHAR" || type == "NVARCHAR" || type == "NCHAR";
}

void ToCharacter(sqlite3_context* ctx, sqlite3_value** argv, const std::string& type) {
  const std::int64_t length = IsNull(argv[2]) ? kDefaultCharLength : sqlite3_value_int64(argv[2]);
  const bool national = type[0] == 'N';
  std::string text = Text(argv[0]);
  const int kind = sqlite3_value_type(argv[0]);
  if (kind == SQLITE_FLOAT) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", sqlite3_value_double(argv[0]));
    text = buffer;
  }
  if (kind == SQLITE_TEXT && !IsNull(argv[4]) && IsCanonicalDateTime(text)) {
    const auto styled = StyledDate(text, sqlite3_value_int64(argv[4]));
    if (!styled) {
      return Error(ctx, 281,
                   std::to_string(sqlite3_value_int64(argv[4])) +
                       " is not a valid style number when converting from datetime to a "
                       "character string.");
    }
    text = *styled;
  }
  const bool too_long = length >= 0 && Characters(text) > length;
  if (too_long && kind == SQLITE_INTEGER) {
    if (national) {
      return Error(
          ctx, 8115,
          "Arithmetic overflow error converting expression to data type " + Lower(type) + ".");
    }
    return Result(ctx, "*");
  }
  if (too_long && kind == SQLITE_FLOAT) {
    return Error(ctx, 8115,
                 "Arithmetic overflow error converting numeric to data type " + Lower(type) + ".");
  }
  if (too_long) text.resize(BytesOf(text, length));
  if ((type == "CHAR" || type == "NCHAR") && length > 0 && Characters(text) < length) {
    text.append(static_cast<std::size_t>(length - Characters(text)), ' ');
  }
  Result(ctx, text);
}

// DECIMAL(p, s): rounded half away from zero to s places; 8115 when the whole part does not fit.
void ToDecimal(sqlite3_context* ctx, sqlite3_value** argv) {
  const std::int64_t precision = IsNull(argv[2]) ? kDefaultPrecision : sqlite3_value_int64(argv[2]);
  const std::int64_t scale = IsNull(argv[3]) ? 0 : sqlite3_value_int64(argv[3]);
  if (precision < 1 || precision > 38 || scale < 0 || scale > precision) {
    return Error(ctx, 2750,
                 "Column or parameter #1: Specified column precision " + std::to_string(precision) +
                     " is greater than the maximum "
                     "precision of 38.");
  }
  const int kind = sqlite3_value_type(argv[0]);
  long double value = 0;
  const char* source = kind == SQLITE_INTEGER ? "int"
                       : kind == SQLITE_FLOAT ? "numeric"
                                              : "varchar";
  if (kind == SQLITE_INTEGER) {
    value = static_cast<long double>(sqlite3_value_int64(argv[0]));
  } else if (kind == SQLITE_FLOAT) {
    value = sqlite3_value_double(argv[0]);
  } else {
    std::string text = Text(argv[0]);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::size_t start = text.find_first_not_of(' ');
    char* end = nullptr;
    const char* begin = text.c_str() + (start == std::string::npos ? text.size() : start);
    value = std::strtold(begin, &end);
    if (*begin == '\0' || end == begin || *end != '\0' ||
        text.find_first_of("xXeEnN") != std::string::npos) {
      return Error(ctx, 8114, "Error converting data type varchar to numeric.");
    }
  }
  const long double factor = std::pow(10.0L, static_cast<long double>(scale));
  long double scaled = value * factor;
  // Binary fractions such as 2.345 lie just below the decimal they stand for.
  scaled += (scaled >= 0 ? 1 : -1) * std::fabs(scaled) * 1e-15L;
  const long double rounded = std::round(scaled);
  if (std::fabs(rounded) >= std::pow(10.0L, static_cast<long double>(precision))) {
    return Error(
        ctx, 8115,
        std::string("Arithmetic overflow error converting ") + source + " to data type numeric.");
  }
  if (scale == 0) return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(rounded));
  sqlite3_result_double(ctx, static_cast<double>(rounded / factor));
}

void ResultValue(sqlite3_context* ctx, const SqlValue& value) {
  switch (value.Type) {
    case SqlValue::Kind::Null:
      return sqlite3_result_null(ctx);
    case SqlValue::Kind::Integer:
      return sqlite3_result_int64(ctx, value.Integer);
    case SqlValue::Kind::Real:
      return sqlite3_result_double(ctx, value.Real);
    case SqlValue::Kind::Text:
      return Result(ctx, value.Text);
  }
}

// DMSIM_CONVERT(value, 'TYPE', length, scale, style).
void ConvertFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNull(argv[0])) return sqlite3_result_null(ctx);
  const std::string type = ToUpperAscii(Text(argv[1]));
  if (IsCharacterType(type)) return ToCharacter(ctx, argv, type);
  if (type == "DECIMAL" || type == "NUMERIC") return ToDecimal(ctx, argv);
  SqlValue value;
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER:
      value.Type = SqlValue::Kind::Integer;
      value.Integer = sqlite3_value_int64(argv[0]);
      break;
    case SQLITE_FLOAT:
      value.Type = SqlValue::Kind::Real;
      value.Real = sqlite3_value_double(argv[0]);
      break;
    default:
      value.Type = SqlValue::Kind::Text;
      value.Text = Text(argv[0]);
      if (!IsNull(argv[4])) value.Text = UnstyledDate(value.Text, sqlite3_value_int64(argv[4]));
  }
  auto converted = CastValue(value, type);
  if (auto* failure = std::get_if<CastFailure>(&converted)) {
    return Error(ctx, failure->Number, failure->Message);
  }
  ResultValue(ctx, std::get<SqlValue>(converted));
}

struct Builtin {
  const char* Server;
  const char* Sqlite;
};

constexpr Builtin kBuiltins[] = {{"ISNULL", "DMSIM_ISNULL"},
                                 {"LEN", "DMSIM_LEN"},
                                 {"DATALENGTH", "DMSIM_DATALENGTH"},
                                 {"CHARINDEX", "DMSIM_CHARINDEX"},
                                 {"REPLACE", "DMSIM_REPLACE"},
                                 {"LEFT", "DMSIM_LEFT"},
                                 {"RIGHT", "DMSIM_RIGHT"},
                                 {"DATEPART", "DMSIM_DATEPART"},
                                 {"YEAR", "DMSIM_YEAR"},
                                 {"MONTH", "DMSIM_MONTH"},
                                 {"DAY", "DMSIM_DAY"}};

}  // namespace

const char* BuiltinFunctionName(const char* server_name) {
  const std::string name = ToUpperAscii(server_name);
  for (const Builtin& builtin : kBuiltins) {
    if (name == builtin.Server) return builtin.Sqlite;
  }
  return nullptr;
}

bool RegisterBuiltinFunctions(sqlite3* db) {
  const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = SQLITE_OK;
  auto add = [&](const char* name, int args, void* data,
                 void (*fn)(sqlite3_context*, int, sqlite3_value**)) {
    if (rc == SQLITE_OK) {
      rc = sqlite3_create_function_v2(db, name, args, det, data, fn, nullptr, nullptr, nullptr);
    }
  };
  static char year[] = "YEAR", month[] = "MONTH", day[] = "DAY", right[] = "RIGHT";
  add("DMSIM_ISNULL", 2, nullptr, IsNullFn);
  add("DMSIM_LEN", 1, nullptr, LenFn);
  add("DMSIM_DATALENGTH", 1, nullptr, DataLengthFn);
  add("DMSIM_DATALENGTH", 2, nullptr, DataLengthFn);
  add("DMSIM_CHARINDEX", 2, nullptr, CharIndexFn);
  add("DMSIM_CHARINDEX", 3, nullptr, CharIndexFn);
  add("DMSIM_REPLACE", 3, nullptr, ReplaceFn);
  add("DMSIM_LEFT", 2, nullptr, LeftRightFn);
  add("DMSIM_RIGHT", 2, right, LeftRightFn);
  add("DMSIM_DATEPART", 2, nullptr, DatePartFn);
  add("DMSIM_YEAR", 1, year, DatePartFn);
  add("DMSIM_MONTH", 1, month, DatePartFn);
  add("DMSIM_DAY", 1, day, DatePartFn);
  add(kConvertFunction, 5, nullptr, ConvertFn);
  return rc == SQLITE_OK;
}

}  // namespace dmsim::sql
