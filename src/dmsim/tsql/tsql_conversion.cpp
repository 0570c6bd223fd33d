/*
 * Converts a value to a variable's declared type and returns either the new value or the error to
 * raise. NULL and a few frequent matches leave early; integer, date and remaining character
 * conversions go through sql::CastValue, and whatever type is left is treated as a number.
 * Character results are fitted to the declared length on both paths that produce them.
 */
#include "dmsim/tsql/tsql_conversion.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "dmsim/sql/server_codes.h"

namespace dmsim::tsql {

namespace {

using Value = sql::SqlValue;
using Kind = sql::SqlValue::Kind;

// Text cut to a character type's length, and a CHAR's padded to it.
Value FitText(Value value, const DataType& type) {
  // A length of zero or less sets no limit. For a length of 5, 'abcdefg' becomes 'abcde', and 'ab'
  // gets three spaces as CHAR but stays 'ab' as VARCHAR.
  if (type.Length > 0) {
    const auto length = static_cast<std::size_t>(type.Length);
    if (value.Text.size() > length) value.Text.resize(length);
    if ((type.Name == "CHAR" || type.Name == "NCHAR") && value.Text.size() < length) {
      value.Text.resize(length, ' ');
    }
  }
  return value;
}

}  // namespace

bool IsCharacter(const std::string& type) {
  return type == "VARCHAR" || type == "NVARCHAR" || type == "CHAR" || type == "NCHAR";
}

std::variant<Value, RunError> ToType(Value value, const DataType& type) {
  if (value.Type == Kind::Null) return value;
  const std::string& name = type.Name;
  // The common cases of a cursor's columns, without the general conversion.
  if (value.Type == Kind::Integer && (name == "INT" || name == "INTEGER") &&
      value.Integer >= INT32_MIN && value.Integer <= INT32_MAX) {
    return value;
  }
  if (value.Type == Kind::Text && name == "DATETIME" && sql::IsCanonicalDateTime(value.Text)) {
    return value;
  }
  if (value.Type == Kind::Text && IsCharacter(name)) return FitText(std::move(value), type);
  // Stays empty for a type that CastValue is not asked about, which sends the value to the number
  // branch below.
  std::string cast;
  if (name == "INT" || name == "INTEGER") cast = "INT";
  if (name == "BIGINT" || name == "SMALLINT" || name == "TINYINT") cast = name;
  if (name == "DATETIME" || name == "SMALLDATETIME") cast = "DATETIME";
  if (name == "DATE") cast = "DATE";
  if (IsCharacter(name)) cast = "VARCHAR";
  if (!cast.empty()) {
    auto converted = sql::CastValue(value, cast);
    if (auto* failure = std::get_if<sql::CastFailure>(&converted)) {
      return RunError{kSqlError, failure->Number, failure->Message, true};
    }
    Value out = std::get<Value>(std::move(converted));
    return IsCharacter(name) ? FitText(std::move(out), type) : out;
  }
  // BIT and the approximate and exact numbers.
  Value out;
  double number = 0;
  if (value.Type == Kind::Integer) {
    number = static_cast<double>(value.Integer);
  } else if (value.Type == Kind::Real) {
    number = value.Real;
  } else {
    char* end = nullptr;
    number = std::strtod(value.Text.c_str(), &end);
    // The whole text must be a number: '12abc' stops at 'a' and fails. The empty text needs its
    // own test, because strtod leaves the end on its terminating zero and returns 0.
    if (value.Text.empty() || end == nullptr || *end != '\0') {
      return RunError{kSqlError, 8114,
                      std::string("Error converting data type varchar to ") +
                          (name == "BIT" ? "bit" : "numeric") + ".",
                      true};
    }
  }
  if (name == "BIT") {
    out.Type = Kind::Integer;
    // Anything but zero counts as 1, so both 2 and 0.5 give 1.
    out.Integer = number != 0 ? 1 : 0;
  } else {
    // Every other type name ends here as a real, so the integer 7 becomes 7.0.
    out.Type = Kind::Real;
    out.Real = number;
  }
  return out;
}

}  // namespace dmsim::tsql
