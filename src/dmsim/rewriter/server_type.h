#pragma once

// The server's data types as the rewriter reasons about them: their precedence, which decides
// the type that two operands meet in, and the helper call that converts an operand's SQLite
// value to a type where SQLite would otherwise compare or compute it differently.

#include <cstdint>
#include <string>
#include <string_view>

namespace dmsim::sql::rewriter {

// The types by the server's data type precedence, lowest first. Unknown is an operand the
// rewriter cannot type; it takes part in no conversion.
enum class TypeRank : std::uint8_t {
  Unknown,
  Char,
  VarChar,
  NChar,
  NVarChar,
  TinyInt,
  SmallInt,
  Int,
  BigInt,
  Decimal,
  Float,
  Date,
  SmallDateTime,
  DateTime,
  DateTime2,
};

struct ServerType {
  TypeRank Rank = TypeRank::Unknown;
  std::int32_t Length = -1;  // characters of a character type; -1 when it sets no limit
  bool Null = false;         // the NULL literal: it takes the type of what it meets

  bool Known() const { return Rank != TypeRank::Unknown; }
  bool IsText() const { return Rank >= TypeRank::Char && Rank <= TypeRank::NVarChar; }
  bool IsNational() const { return Rank == TypeRank::NChar || Rank == TypeRank::NVarChar; }
  bool IsInteger() const { return Rank >= TypeRank::TinyInt && Rank <= TypeRank::BigInt; }
  bool IsNumber() const { return Rank >= TypeRank::TinyInt && Rank <= TypeRank::Float; }
  bool IsDate() const { return Rank >= TypeRank::Date; }
  bool operator==(const ServerType&) const = default;
};

// The NULL literal's type: none of its own until it meets another operand.
inline ServerType NullType() { return ServerType{.Null = true}; }

// A type as a column, a variable or a conversion declares it: "INT", "VARCHAR(32)",
// "DECIMAL(5,2)", "DATETIME"; Unknown for a type the rewriter does not reason about.
ServerType ParseServerType(std::string_view declared);

// The type two operands meet in: the higher by precedence. A NULL literal gives way to the
// other; Unknown beside anything is Unknown.
ServerType Higher(const ServerType& a, const ServerType& b);

// Whether an operand of type `from` must be converted to meet `to`: text or a number beside a
// date, text beside a number, a DATE beside a date-time. Numbers beside numbers and text beside
// text compare alike in SQLite, and so do the date-time types, held in one form.
bool NeedsConversion(const ServerType& from, const ServerType& to);

// The SQLite text that converts `value` to the type as the server converts it (245, 8114 or 241
// when it does not convert), a character type cut to its length.
std::string ConversionCall(const std::string& value, const ServerType& to);

}  // namespace dmsim::sql::rewriter
