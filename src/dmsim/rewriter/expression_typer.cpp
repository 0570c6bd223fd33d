#include "dmsim/rewriter/expression_typer.h"

#include <string_view>

namespace dmsim::sql::rewriter {

namespace {

bool IsNamed(const std::string& name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (name == n) return true;
  }
  return false;
}

ServerType OfRank(TypeRank rank) {
  ServerType type;
  type.Rank = rank;
  return type;
}

}  // namespace

ServerType ExpressionTyper::TypeOf(std::size_t b, std::size_t e) {
  b = NextSig(b, e);
  while (e > b && m_tokens[e - 1].IsSpace()) --e;
  const Span span{b, e};
  if (const auto known = m_known.find(span); known != m_known.end()) return known->second;
  m_known[span] = ServerType{};  // while it is typed: a column that stands for itself is Unknown
  ServerType type;
  try {
    type = Expression(b, e);
  } catch (const Failure&) {
    type = ServerType{};  // what the writer refuses, it refuses when it writes it
  }
  return m_known[span] = type;
}

std::vector<Span> ExpressionTyper::Arguments(std::size_t open) const {
  const std::size_t close = Match(open, m_tokens.size());
  std::vector<Span> args;
  ForEachItem(open + 1, close, [&](std::size_t b, std::size_t e) { args.push_back(Span{b, e}); });
  return args;
}

ServerType ExpressionTyper::Expression(std::size_t b, std::size_t e) {
  ServerType type = NullType();
  for (std::size_t i = b; i < e;) {
    const std::size_t end = m_scanner.OperandEnd(i, e);
    type = Higher(type, Value(i, end));
    const std::size_t n = NextSig(end, e);
    if (n >= e) break;
    const int level = OperatorLevel(m_tokens[n]);
    if (level == 0 || level == kComparisonLevel) return {};
    // Each operator of a chain asks for the type of what stands left of it: kept on the way, so
    // that a long chain is typed once rather than once for each of its operators.
    m_known.emplace(Span{b, PrevSig(n, b) + 1}, type);
    i = NextSig(n + 1, e);
  }
  return type;
}

// One value with its signs, [i, end).
ServerType ExpressionTyper::Value(std::size_t i, std::size_t end) {
  std::size_t j = i;
  while (PunctAt(j, end, "-") || PunctAt(j, end, "+") || PunctAt(j, end, "~")) {
    j = NextSig(j + 1, end);
  }
  if (j >= end) return {};
  const Token& t = m_tokens[j];
  if (t.kind == TokenKind::String || t.kind == TokenKind::Number) return Literal(t);
  if (t.kind == TokenKind::Variable) return Variable(t);
  if (t.IsPunct("(")) {
    const std::size_t close = Match(j, end);
    const std::size_t first = NextSig(j + 1, close);
    return WordAt(first, close, "SELECT") ? Subquery(j + 1, close) : TypeOf(j + 1, close);
  }
  if (!t.IsName()) return {};
  if (t.IsWord("CASE")) return Highest(m_scanner.Case(j, Closing(j, end, "CASE", "END")).Results);
  if (t.IsWord("NULL")) return NullType();
  if (t.IsWord("SESSION_USER") || t.IsWord("SYSTEM_USER")) return ParseServerType("SYSNAME");
  const Name name = ParseName(j, end);
  const std::size_t open = NextSig(name.End, end);
  return PunctAt(open, end, "(") ? Call(name, open) : m_columns.TypeOf(name, j);
}

// A literal by its form: text (N'...' national), a whole number that fits an int, a decimal
// (a point, or a whole number too long for an int), a float (an exponent).
ServerType ExpressionTyper::Literal(const Token& t) const {
  if (t.kind == TokenKind::String) {
    const char first = m_source[t.offset];
    ServerType type = OfRank(first == 'N' || first == 'n' ? TypeRank::NVarChar : TypeRank::VarChar);
    type.Length = 0;
    for (char c : StringValue(t)) type.Length += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return type;
  }
  const std::string& text = t.text;
  if (text.size() > 1 && (text[1] == 'x' || text[1] == 'X')) return {};
  if (text.find_first_of("eE") != std::string::npos) return OfRank(TypeRank::Float);
  if (text.find('.') != std::string::npos) return OfRank(TypeRank::Decimal);
  const bool fits = text.size() < 10 || (text.size() == 10 && text <= "2147483647");
  return OfRank(fits ? TypeRank::Int : TypeRank::Decimal);
}

ServerType ExpressionTyper::Variable(const Token& t) const {
  const std::string name = ToUpperAscii(t.text);
  if (IsNamed(name, {"@@ROWCOUNT", "@@TRANCOUNT", "@@ERROR", "@@FETCH_STATUS"})) {
    return OfRank(TypeRank::Int);
  }
  if (m_options.Variables == nullptr) return {};
  return ParseServerType(m_options.Variables->TypeOf(name));
}

// What a function gives, from its arguments where it gives their type.
ServerType ExpressionTyper::Call(const Name& name, std::size_t open) {
  const std::string f = ToUpperAscii(name.Last());
  std::vector<Span> args = Arguments(open);
  for (Span& arg : args) {  // MIN(DISTINCT x), COUNT(ALL x): the value after the word
    const std::size_t first = NextSig(arg.Begin, arg.End);
    if (WordAt(first, arg.End, "DISTINCT") || WordAt(first, arg.End, "ALL")) arg.Begin = first + 1;
  }
  auto arg = [&](std::size_t k) { return k < args.size() ? TypeOf(args[k]) : ServerType{}; };
  if (IsNamed(f, {"CAST", "TRY_CAST"}) && !args.empty()) {
    const std::size_t as = FindTopWord(args[0].Begin, args[0].End, "AS");
    return as < args[0].End ? ParseServerType(Raw(as + 1, args[0].End)) : ServerType{};
  }
  if (IsNamed(f, {"CONVERT", "TRY_CONVERT"}) && !args.empty()) {
    return ParseServerType(Raw(args[0].Begin, args[0].End));
  }
  if (IsNamed(f, {"ISNULL", "NULLIF", "MIN", "MAX", "SUM", "AVG", "ABS"})) return arg(0);
  if (f == "COALESCE") return Highest(args);
  if (IsNamed(f, {"LEFT", "RIGHT", "SUBSTRING", "REPLACE", "UPPER", "LOWER", "LTRIM", "RTRIM"})) {
    return OfRank(arg(0).IsNational() ? TypeRank::NVarChar : TypeRank::VarChar);
  }
  if (IsNamed(f, {"LEN", "CHARINDEX", "DATALENGTH", "DATEDIFF", "DATEPART", "YEAR", "MONTH", "DAY",
                  "OBJECT_ID", "COUNT"})) {
    return OfRank(TypeRank::Int);
  }
  if (f == "DATEADD") {
    const ServerType date = arg(2);
    return date.IsDate() || !date.Known() ? date : OfRank(TypeRank::DateTime);
  }
  if (IsNamed(f, {"GETDATE", "GETUTCDATE"})) return OfRank(TypeRank::DateTime);
  return {};
}

// The type of values that meet: the highest of them.
ServerType ExpressionTyper::Highest(const std::vector<Span>& spans) {
  ServerType type = NullType();
  for (const Span& span : spans) type = Higher(type, TypeOf(span));
  return type;
}

// A subquery used as a value: the type of its one column.
ServerType ExpressionTyper::Subquery(std::size_t b, std::size_t e) {
  const std::vector<SelectItem> items = m_columns.SelectList(NextSig(b, e), e);
  return items.size() == 1 ? TypeOf(items[0].Value) : ServerType{};
}

}  // namespace dmsim::sql::rewriter
