/*
 * Gives a SQLite connection the server's rules for storing text in character columns and for
 * cutting substrings. RegisterValueFunctions installs two SQL functions: one parses a declared
 * type and fits the value to it, the other checks its arguments and cuts the text. Lengths and
 * positions count UTF-8 characters, so they are turned into byte offsets before text is cut.
 * Failures go back through SQLite as error text that carries the server's message number.
 */
#include "dmsim/sql/value_functions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "dmsim/sql/sql_lexer.h"

namespace dmsim::sql {

namespace {

// Whether the byte starts a character of UTF-8 text (is no continuation byte).
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Counts code points by their first bytes: é in two bytes counts once, but a separate combining
// accent counts as its own character.
std::int64_t CharacterCount(std::string_view text) {
  return std::count_if(text.begin(), text.end(), StartsCharacter);
}

// The byte offset of the character at index (0 the first); the text's size past its end.
std::size_t OffsetOfCharacter(std::string_view text, std::int64_t index) {
  // Starting at -1 gives the first character index 0. In "aéb", index 2 is reached at byte 3,
  // because the second byte of é does not advance the count.
  std::int64_t seen = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (StartsCharacter(text[i]) && ++seen == index) return i;
  }
  return text.size();
}

// The view points into memory that SQLite owns, so it must not be kept after the function call.
// The text is fetched before the byte count, so that the count is that of the UTF-8 form. NULL
// gives an empty view.
std::string_view Text(sqlite3_value* v) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(v)))
               : std::string_view();
}

void Fail(sqlite3_context* ctx, int number, const std::string& message) {
  const std::string text =
      std::string(kFunctionErrorPrefix) + std::to_string(number) + ":" + message;
  sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
}

// The server's message for a value too long for its column.
void FailTooLong(sqlite3_context* ctx, sqlite3_value** argv, std::string_view text,
                 std::int64_t length) {
  const auto* dialect = static_cast<const ValueDialect*>(sqlite3_user_data(ctx));
  // Without a dialect the newer message is used, with no database name before the table.
  if (dialect != nullptr && dialect->CompatibilityLevel < 150) {
    Fail(ctx, 8152, "String or binary data would be truncated.");
    return;
  }
  const std::string database = dialect != nullptr ? dialect->Database + "." : std::string();
  Fail(ctx, 2628,
       "String or binary data would be truncated in table '" + database +
           std::string(Text(argv[2])) + "', column '" + std::string(Text(argv[3])) +
           "'. Truncated value: '" + std::string(text.substr(0, OffsetOfCharacter(text, length))) +
           "'.");
}

// DMSIM_STORE(value, type, table, column).
void StoreFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // The type is read before Text is called, because converting a number to text can change what
  // SQLite reports as its type.
  const int value_type = sqlite3_value_type(argv[0]);
  const auto type = ParseCharacterType(Text(argv[1]));
  if (value_type == SQLITE_NULL || !type || type->Length < 0) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  // A number is stored as the text it converts to.
  const std::string_view text = Text(argv[0]);
  // Text never has more characters than bytes, so a byte size within the limit proves that it
  // fits. CHAR is left out because it may need padding, and numbers because they must be returned
  // as text.
  if (!type->Fixed && value_type == SQLITE_TEXT &&
      static_cast<std::int64_t>(text.size()) <= type->Length) {
    sqlite3_result_value(ctx, argv[0]);  // fits, whatever its characters: no copy
    return;
  }
  const auto stored = FitToColumn(text, *type);
  if (!stored) {
    FailTooLong(ctx, argv, text, type->Length);
    return;
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, since `stored` is gone when this function
  // returns.
  sqlite3_result_text(ctx, stored->c_str(), static_cast<int>(stored->size()), SQLITE_TRANSIENT);
}

// SUBSTRING(expression, start, length) of character data.
void SubstringFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  for (int i = 0; i < 3; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  }
  const int value_type = sqlite3_value_type(argv[0]);
  if (value_type == SQLITE_INTEGER || value_type == SQLITE_FLOAT) {
    Fail(ctx, 8116,
         std::string("Argument data type ") + (value_type == SQLITE_INTEGER ? "int" : "float") +
             " is invalid for argument 1 of substring function.");
    return;
  }
  const std::int64_t length = sqlite3_value_int64(argv[2]);
  // A negative length is an error, while a start below 1 is not. Substring relies on this check,
  // as its overflow test needs a length of at least 0.
  if (length < 0) {
    Fail(ctx, 537, "Invalid length parameter passed to the LEFT or SUBSTRING function.");
    return;
  }
  const std::string part = Substring(Text(argv[0]), sqlite3_value_int64(argv[1]), length);
  sqlite3_result_text(ctx, part.c_str(), static_cast<int>(part.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::optional<CharacterType> ParseCharacterType(std::string_view type) {
  const std::size_t open = type.find('(');
  const std::string name = ToUpperAscii(type.substr(0, open));
  CharacterType out;
  if (name == "CHAR" || name == "NCHAR") {
    out.Fixed = true;
  } else if (name != "VARCHAR" && name != "NVARCHAR" && name != "TEXT" && name != "NTEXT") {
    return std::nullopt;
  }
  if (open != std::string_view::npos) {
    const std::string digits(type.substr(open + 1));
    char* end = nullptr;
    const long long length = std::strtoll(digits.c_str(), &end, 10);
    // For VARCHAR(32) the parse stops at the closing parenthesis and gives 32. MAX has no digits,
    // so Length stays -1.
    if (end != digits.c_str() && *end == ')' && length > 0) out.Length = length;
  }
  return out;
}

std::optional<std::string> FitToColumn(std::string_view text, const CharacterType& type) {
  if (type.Length < 0) return std::string(text);
  const std::int64_t count = CharacterCount(text);
  std::string out(text);
  if (count > type.Length) {
    const std::size_t cut = OffsetOfCharacter(text, type.Length);
    // For VARCHAR(3), "abc  " is cut to "abc", while "abcd" gives nothing because the d would be
    // lost.
    if (text.find_first_not_of(' ', cut) != std::string_view::npos) return std::nullopt;
    out.resize(cut);
  } else if (type.Fixed) {
    out.append(static_cast<std::size_t>(type.Length - count), ' ');
  }
  return out;
}

std::string Substring(std::string_view text, std::int64_t start, std::int64_t length) {
  // Positions start .. start + length - 1, of which only those from 1 on hold characters.
  const std::int64_t first = std::max<std::int64_t>(start, 1);
  // `end` is one past the last position, held at INT64_MAX instead of overflowing. For "hello",
  // start 0 and length 3, first is 1 and end is 3, so the result is "he": position 0 uses up one
  // of the three.
  const std::int64_t end = start > INT64_MAX - length ? INT64_MAX : start + length;
  if (end <= first) return {};
  const std::size_t from = OffsetOfCharacter(text, first - 1);
  const std::size_t to = OffsetOfCharacter(text, end - 1);
  return std::string(text.substr(from, to - from));
}

bool RegisterValueFunctions(sqlite3* db, const ValueDialect* dialect) {
  const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  // SQLite takes a plain void pointer, but FailTooLong reads the dialect only through a const one.
  // The pointer is stored, not the contents, so later changes to the dialect take effect.
  void* data = const_cast<ValueDialect*>(dialect);
  return sqlite3_create_function_v2(db, kStoreFunction, 4, det, data, StoreFn, nullptr, nullptr,
                                    nullptr) == SQLITE_OK &&
         sqlite3_create_function_v2(db, "SUBSTRING", 3, det, nullptr, SubstringFn, nullptr, nullptr,
                                    nullptr) == SQLITE_OK;
}

}  // namespace dmsim::sql
