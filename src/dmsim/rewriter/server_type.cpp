#include "dmsim/rewriter/server_type.h"

#include <cstdlib>
#include <utility>

#include "dmsim/sql/builtin_functions.h"
#include "dmsim/sql/sql_functions.h"
#include "dmsim/sql/sql_lexer.h"

namespace dmsim::sql::rewriter {

namespace {

struct NamedRank {
  std::string_view Name;
  TypeRank Rank;
};

constexpr NamedRank kRanks[] = {
    {"CHAR", TypeRank::Char},         {"VARCHAR", TypeRank::VarChar},
    {"TEXT", TypeRank::VarChar},      {"NCHAR", TypeRank::NChar},
    {"NVARCHAR", TypeRank::NVarChar}, {"NTEXT", TypeRank::NVarChar},
    {"SYSNAME", TypeRank::NVarChar},  {"TINYINT", TypeRank::TinyInt},
    {"SMALLINT", TypeRank::SmallInt}, {"INT", TypeRank::Int},
    {"INTEGER", TypeRank::Int},       {"BIGINT", TypeRank::BigInt},
    {"DECIMAL", TypeRank::Decimal},   {"NUMERIC", TypeRank::Decimal},
    {"MONEY", TypeRank::Decimal},     {"SMALLMONEY", TypeRank::Decimal},
    {"FLOAT", TypeRank::Float},       {"REAL", TypeRank::Float},
    {"DATE", TypeRank::Date},         {"SMALLDATETIME", TypeRank::SmallDateTime},
    {"DATETIME", TypeRank::DateTime}, {"DATETIME2", TypeRank::DateTime2},
};

// The name the conversion helpers know a type by.
std::string_view HelperName(TypeRank rank) {
  switch (rank) {
    case TypeRank::Char:
      return "CHAR";
    case TypeRank::VarChar:
      return "VARCHAR";
    case TypeRank::NChar:
      return "NCHAR";
    case TypeRank::NVarChar:
      return "NVARCHAR";
    case TypeRank::TinyInt:
      return "TINYINT";
    case TypeRank::SmallInt:
      return "SMALLINT";
    case TypeRank::Int:
      return "INT";
    case TypeRank::BigInt:
      return "BIGINT";
    case TypeRank::Decimal:
      return "DECIMAL";
    case TypeRank::Float:
      return "FLOAT";
    case TypeRank::Date:
      return "DATE";
    case TypeRank::SmallDateTime:
      return "SMALLDATETIME";
    case TypeRank::DateTime2:
      return "DATETIME2";
    case TypeRank::Unknown:
      break;
    default:
      return "DATETIME";
  }
  return {};
}

}  // namespace

ServerType ParseServerType(std::string_view declared) {
  std::string text;
  for (char c : declared) {
    if (c != ' ' && c != '\t') text += c;
  }
  text = ToUpperAscii(text);
  const std::size_t open = text.find('(');
  const std::string_view name = std::string_view(text).substr(0, open);
  ServerType type;
  for (const NamedRank& named : kRanks) {
    if (named.Name == name) type.Rank = named.Rank;
  }
  if (name == "SYSNAME") type.Length = 128;
  if (type.IsText() && open != std::string::npos && text.compare(open, 4, "(MAX") != 0) {
    type.Length = static_cast<std::int32_t>(std::atoi(text.c_str() + open + 1));
  }
  return type;
}

ServerType Higher(const ServerType& a, const ServerType& b) {
  if (a.Null) return b;
  if (b.Null) return a;
  if (!a.Known() || !b.Known()) return ServerType{};
  if (a.Rank != b.Rank) return a.Rank > b.Rank ? a : b;
  ServerType both = a;
  if (a.Length < 0 || b.Length < 0) {
    both.Length = -1;
  } else {
    both.Length = std::max(a.Length, b.Length);
  }
  return both;
}

bool NeedsConversion(const ServerType& from, const ServerType& to) {
  if (!from.Known() || !to.Known() || from.Rank >= to.Rank) return false;
  if (to.IsDate()) return !from.IsDate() || from.Rank == TypeRank::Date;
  return to.IsNumber() && from.IsText();
}

std::string ConversionCall(const std::string& value, const ServerType& to) {
  const std::string name(HelperName(to.Rank));
  if (to.IsText()) {
    return std::string(kConvertFunction) + "(" + value + ", '" + name + "', " +
           (to.Length < 0 ? std::string("-1") : std::to_string(to.Length)) + ", NULL, NULL)";
  }
  return std::string(kCastFunction) + "(" + value + ", '" + name + "', 0)";
}

}  // namespace dmsim::sql::rewriter
