#include "dmsim/rewriter/expression_writer.h"

#include <algorithm>
#include <vector>

#include "dmsim/sql/builtin_functions.h"
#include "dmsim/sql/date_literals.h"
#include "dmsim/sql/sql_functions.h"
#include "dmsim/sql/value_functions.h"

namespace dmsim::sql::rewriter {

namespace {

// The date type a conversion to DATE or DATETIME gives.
TypeRank DateRank(const std::string& type_name) {
  return type_name == "DATE" ? TypeRank::Date : TypeRank::DateTime;
}

}  // namespace

std::string ExpressionWriter::EmitGroup(std::size_t b, std::size_t e) {
  const std::size_t first = NextSig(b, e);
  if (WordAt(first, e, "SELECT") || WordAt(first, e, "WITH")) return EmitQuery(b, e);
  return Emit(b, e, false);
}

// Whether a parenthesized subquery after the token at prev is used as a value.
// At the start of an expression (a value written to a column, a CAST's argument) it is; at
// the start of a query it is the query.
bool ExpressionWriter::ValueContext(std::size_t prev, bool query_level) const {
  if (prev == std::string::npos) return !query_level;
  const Token& t = m_tokens[prev];
  static constexpr std::string_view kOperators[] = {
      "=", "<>", "!=", "<", ">", "<=", ">=", "+", "-", "*", "/", "%"};
  for (std::string_view op : kOperators) {
    if (t.IsPunct(op)) return true;
  }
  if (t.IsPunct(",")) return ListOfValues(prev);
  return t.IsWord("SELECT") || t.IsWord("THEN") || t.IsWord("ELSE") || t.IsWord("WHEN");
}

// Whether the comma at `comma` separates values: those of a select list or of a parenthesized
// list (a function's arguments, IN, VALUES), not the tables of a FROM clause.
bool ExpressionWriter::ListOfValues(std::size_t comma) const {
  int depth = 0;
  for (std::size_t i = comma; i-- > 0;) {
    const Token& t = m_tokens[i];
    if (t.IsPunct(")")) ++depth;
    if (t.IsPunct("(")) {
      if (depth == 0) return true;
      --depth;
    }
    if (depth != 0 || t.kind != TokenKind::Word) continue;
    if (t.IsWord("SELECT")) return true;
    if (t.IsWord("FROM") || t.IsWord("JOIN")) return false;
  }
  return false;
}

// A subquery used as a value, [b, e) inside its parentheses: its one column goes through the
// single-value check, which counts the rows the subquery finds (a window over its result, so
// GROUP BY and aggregates count as the server counts them). TOP, DISTINCT, compound queries,
// several columns and a query without FROM are left as they are.
std::string ExpressionWriter::ScalarQuery(std::size_t b, std::size_t e) {
  const std::size_t select = NextSig(b, e);
  std::size_t first = NextSig(select + 1, e);
  if (WordAt(first, e, "ALL")) first = NextSig(first + 1, e);
  const bool plain = !WordAt(first, e, "DISTINCT") && !WordAt(first, e, "TOP") &&
                     FindTop(select, e, [](const Token& t) {
                       return t.IsWord("UNION") || t.IsWord("EXCEPT") || t.IsWord("INTERSECT");
                     }) == e;
  const std::size_t from = FindTopWord(first, e, "FROM");
  if (!plain || first >= from || from == e || FindTopComma(first, from) < from) {
    return EmitQuery(b, e);
  }
  std::size_t value_end = from;
  std::set<std::size_t> skip;
  const std::size_t as = FindTopWord(first, from, "AS");
  if (as < from) {
    value_end = as;
    for (std::size_t j = as; j < from; ++j) skip.insert(j);
  }
  std::map<std::size_t, std::string> before;
  before[first] = std::string(kSingleValueFunction) + "(";
  before[value_end] = ", COUNT(*) OVER ()) ";
  return EmitQuery(b, e, &skip, &before);
}

std::string ExpressionWriter::EmitQuery(std::size_t b, std::size_t e,
                                        const std::set<std::size_t>* extra_skip,
                                        const std::map<std::size_t, std::string>* before) {
  std::set<std::size_t> skip;
  std::optional<std::string> limit;
  bool compound = false;
  int depth = 0;
  for (std::size_t i = b; i < e; ++i) {
    const Token& t = m_tokens[i];
    if (t.IsPunct("(")) ++depth;
    if (t.IsPunct(")")) --depth;
    if (depth != 0 || t.kind != TokenKind::Word) continue;
    if (t.IsWord("UNION") || t.IsWord("EXCEPT") || t.IsWord("INTERSECT")) compound = true;
    if (t.IsWord("INTO")) Unsupported("SELECT ... INTO");
    if (!t.IsWord("SELECT")) continue;
    std::size_t k = NextSig(i + 1, e);
    if (WordAt(k, e, "ALL") || WordAt(k, e, "DISTINCT")) k = NextSig(k + 1, e);
    if (!WordAt(k, e, "TOP")) continue;
    if (limit) Unsupported("TOP in more than one SELECT of a query");
    const auto [n, after] = TopClause(k, e);
    limit = n;
    for (std::size_t j = k; j < after; ++j) skip.insert(j);
  }
  if (limit && compound) Unsupported("TOP in a UNION, EXCEPT or INTERSECT");
  if (extra_skip) skip.insert(extra_skip->begin(), extra_skip->end());
  std::string out = Emit(b, e, true, &skip, before);
  if (limit) {
    while (!out.empty() &&
           (out.back() == ' ' || out.back() == '\r' || out.back() == '\n' || out.back() == '\t')) {
      out.pop_back();
    }
    out += " LIMIT " + *limit;
  }
  return out;
}

std::pair<std::string, std::size_t> ExpressionWriter::TopClause(std::size_t i,
                                                                std::size_t e) const {
  std::size_t k = NextSig(i + 1, e);
  std::string limit;
  std::size_t after;
  if (PunctAt(k, e, "(")) {
    const std::size_t close = Match(k, e);
    const std::size_t n = NextSig(k + 1, close);
    if (n >= close || m_tokens[n].kind != TokenKind::Number || NextSig(n + 1, close) != close) {
      Unsupported("TOP with an expression");
    }
    limit = m_tokens[n].text;
    after = close + 1;
  } else if (k < e && m_tokens[k].kind == TokenKind::Number) {
    limit = m_tokens[k].text;
    after = k + 1;
  } else {
    SyntaxError("TOP");
  }
  if (limit.find_first_not_of("0123456789") != std::string::npos) {
    Unsupported("TOP with a fraction");
  }
  const std::size_t n = NextSig(after, e);
  if (WordAt(n, e, "PERCENT")) Unsupported("TOP ... PERCENT");
  if (WordAt(n, e, "WITH")) {
    const std::size_t ties = NextSig(n + 1, e);
    if (WordAt(ties, e, "TIES")) Unsupported("TOP ... WITH TIES");
  }
  return {limit, after};
}

// A list of three or more numbers after IN in a trigger's statement, with its last number
// as a subquery: SQLite then compares the value with each number in turn, where for a list
// of constants it would fill a temporary table on every run of the statement, at ten times
// the cost. Nothing when [b, e) is not such a list.
std::optional<std::string> ExpressionWriter::NumberList(std::size_t b, std::size_t e) const {
  std::vector<std::string> numbers;
  bool expect_number = true;
  for (std::size_t i = NextSig(b, e); i < e; i = NextSig(i + 1, e)) {
    const Token& t = m_tokens[i];
    if (expect_number && t.kind != TokenKind::Number) return std::nullopt;
    if (!expect_number && !t.IsPunct(",")) return std::nullopt;
    if (expect_number) numbers.push_back(t.text);
    expect_number = !expect_number;
  }
  if (numbers.size() < 3 || expect_number) return std::nullopt;
  std::string out = "(";
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) out += numbers[i] + ", ";
  return out + "(SELECT " + numbers.back() + "))";
}

std::string ExpressionWriter::Emit(std::size_t b, std::size_t e, bool query_level,
                                   const std::set<std::size_t>* skip,
                                   const std::map<std::size_t, std::string>* before) {
  return EmitSpan(b, e, {query_level, skip, before, false});
}

std::string ExpressionWriter::EmitSpan(std::size_t b, std::size_t e, const EmitScope& scope) {
  std::string out;
  const std::map<std::size_t, Sum> sums =
      m_options.Variables != nullptr ? m_operands.Sums(b, e) : std::map<std::size_t, Sum>{};
  const Conversions conversions = m_types.Find(b, e, scope.Bare);
  std::size_t i = b;
  while (i < e) {
    if (scope.Before) {
      const auto text = scope.Before->find(i);
      if (text != scope.Before->end()) out += text->second;
    }
    if (scope.Skip && scope.Skip->count(i)) {
      ++i;
      continue;
    }
    const auto sum = sums.find(i);
    const auto conversion = conversions.find(i);
    // Where a sum and a converted operand start alike, the longer is written around the other.
    if (conversion != conversions.end() &&
        (sum == sums.end() || conversion->second.End >= sum->second.End)) {
      out += EmitConversion(i, conversion->second, scope.Skip);
      i = conversion->second.End;
    } else if (sum != sums.end()) {
      out += EmitSum(i, sum->second, scope.Skip);
      i = sum->second.End;
    } else {
      i = EmitToken(i, b, {e, scope.QueryLevel, scope.Skip, &out, &conversions});
    }
  }
  return out;
}

// An operand converted to the type it meets, as the server converts it.
std::string ExpressionWriter::EmitConversion(std::size_t i, const Conversion& conversion,
                                             const std::set<std::size_t>* skip) {
  if (conversion.In != std::string::npos) return EmitInByItem(conversion.In, skip);
  const ServerType& to = conversion.Target;
  return ConversionCall(to.IsDate() ? EmitDateValue(i, conversion.End, to.Rank, true)
                                    : EmitSpan(i, conversion.End, {false, skip, nullptr, true}),
                        to);
}

// x [NOT] IN (list) whose x meets its items in different types, as the OR of one IN for each
// conversion of x: `(CAST(x) IN (items met as numbers) OR x IN (items met as text))`, NOT IN
// the negation of it all, which keeps the server's NULL logic of a list.
std::string ExpressionWriter::EmitInByItem(std::size_t in, const std::set<std::size_t>* skip) {
  const InList list = m_types.InItems(in);
  std::vector<std::pair<ServerType, std::string>> groups;  // x's conversion, its items' text
  for (std::size_t k = 0; k < list.Items.size(); ++k) {
    const Span item = list.Items[k];
    const ServerType& target = list.Targets[k];
    const std::string text = NeedsConversion(m_typer.TypeOf(item), target)
                                 ? EmitConversion(item.Begin, {item.End, target}, skip)
                                 : Emit(item.Begin, item.End, false, skip);
    const ServerType x_to = XConversion(list, k);
    const auto group =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == x_to; });
    if (group == groups.end()) {
      groups.emplace_back(x_to, text);
    } else {
      group->second += ", " + text;
    }
  }
  std::string out = list.Not ? "NOT (" : "(";
  for (std::size_t k = 0; k < groups.size(); ++k) {
    const ServerType& x_to = groups[k].first;
    out += (k > 0 ? " OR " : "") +
           (x_to.Known() ? EmitConversion(list.X.Begin, {list.X.End, x_to}, skip)
                         : Emit(list.X.Begin, list.X.End, false, skip)) +
           " IN (" + groups[k].second + ")";
  }
  return out + ")";
}

std::size_t ExpressionWriter::EmitToken(std::size_t i, std::size_t b, const EmitRun& run) {
  const std::size_t e = run.End;
  std::string* out = run.Out;
  const Token& t = m_tokens[i];
  const std::size_t next = NextSig(i + 1, e);
  const std::size_t prev = PrevSig(i, b);
  const bool after_dot = prev != std::string::npos && m_tokens[prev].IsPunct(".");
  switch (t.kind) {
    case TokenKind::Space:
      *out += t.IsComment() ? " " : t.text;
      return i + 1;
    case TokenKind::Variable:
      *out += VariableReference(t);
      return i + 1;
    case TokenKind::Parameter:
      Unsupported("parameter markers (" + t.text + ")");
    case TokenKind::String:
      EmitString(t, prev, next, e, out);
      return i + 1;
    case TokenKind::Punct:
      return EmitPunct(i, prev, run);
    case TokenKind::Number:
    case TokenKind::QuotedName:
      if (t.kind == TokenKind::QuotedName && !after_dot && ToUpperAscii(NameOf(t)) == "SYS" &&
          PunctAt(next, e, ".")) {
        return SysCatalogue(i, e, out);
      }
      *out += t.text;
      return i + 1;
    case TokenKind::Word:
      break;
  }
  return EmitWord(i, next, after_dot, run);
}

// A trigger body's variable: the parameter that stands for it.
std::string ExpressionWriter::VariableReference(const Token& t) const {
  if (m_options.Variables == nullptr) Unsupported("variables (" + t.text + ") outside a trigger");
  auto reference = m_options.Variables->Reference(ToUpperAscii(t.text));
  if (!reference) throw Failure{137, "Must declare the scalar variable \"" + t.text + "\"."};
  return std::move(*reference);
}

// A string literal, compared under the server's collation; as a column's alias it stays a name.
void ExpressionWriter::EmitString(const Token& t, std::size_t prev, std::size_t next, std::size_t e,
                                  std::string* out) const {
  if ((prev != std::string::npos && m_tokens[prev].IsPunct("+")) || PunctAt(next, e, "+")) {
    Unsupported("'+' on character strings");
  }
  *out += Literal(t, LiteralUse::Anywhere);
  if (prev == std::string::npos || !m_tokens[prev].IsWord("AS")) *out += kLiteralCollate;
}

// A string literal's text as the login's date format reads it where it stands. A day or month
// out of range is 242 where the literal becomes a DATETIME, 241 where it becomes a DATETIME2.
std::string ExpressionWriter::Literal(const Token& t, LiteralUse use, TypeRank target) const {
  const std::optional<DayFirstReading> reading =
      m_options.DayFirst && !m_styled ? ReadDayFirst(StringValue(t), use) : std::nullopt;
  if (reading && reading->OutOfRange && target == TypeRank::DateTime2) {
    throw Failure{241, "Conversion failed when converting date and/or time from character string."};
  }
  if (reading && reading->OutOfRange) {
    throw Failure{242,
                  "The conversion of a varchar data type to a datetime data type resulted in an "
                  "out-of-range value."};
  }
  return reading ? QuoteString(reading->Text) : t.text;
}

std::string ExpressionWriter::EmitDateValue(std::size_t b, std::size_t e, TypeRank type,
                                            bool bare) {
  const std::size_t first = NextSig(b, e);
  if (first < e && m_tokens[first].kind == TokenKind::String && NextSig(first + 1, e) == e) {
    const LiteralUse use = type == TypeRank::Date ? LiteralUse::Date : LiteralUse::DateTime;
    return Literal(m_tokens[first], use, type) + std::string(kLiteralCollate);
  }
  return EmitSpan(b, e, {false, nullptr, nullptr, bare});
}

std::size_t ExpressionWriter::EmitPunct(std::size_t i, std::size_t prev, const EmitRun& run) {
  const std::size_t e = run.End;
  std::string* out = run.Out;
  const Token& t = m_tokens[i];
  if (t.IsPunct("(")) return EmitGroupAt(i, prev, e, run.QueryLevel, out);
  if (t.IsPunct("*=") || t.IsPunct("!<") || t.IsPunct("!>")) {
    Unsupported("the operator " + t.text);
  }
  if (t.IsPunct("/") || t.IsPunct("%")) {
    // Division by zero is the server's error 8134 (ARITHABORT and ANSI_WARNINGS ON, the
    // defaults), where SQLite gives NULL.
    const std::size_t end = m_operands.OperandEnd(i + 1, e);
    const std::size_t divisor = NextSig(i + 1, end);
    const auto conversion = run.Converted->find(divisor);
    const std::string value = conversion != run.Converted->end() && conversion->second.End == end
                                  ? EmitConversion(divisor, conversion->second, run.Skip)
                                  : Emit(i + 1, end, false, run.Skip);
    *out += t.text + " " + kDivisorFunction + "(" + value + ")";
    return end;
  }
  *out += t.text;
  return i + 1;
}

// The parenthesized group at i: a list of numbers after IN, a subquery used as a value, or
// what EmitGroup writes.
std::size_t ExpressionWriter::EmitGroupAt(std::size_t i, std::size_t prev, std::size_t e,
                                          bool query_level, std::string* out) {
  const std::size_t close = Match(i, e);
  if (m_options.Variables != nullptr && prev != std::string::npos && m_tokens[prev].IsWord("IN")) {
    if (auto list = NumberList(i + 1, close)) {
      *out += *list;
      return close + 1;
    }
  }
  const bool subquery = WordAt(NextSig(i + 1, close), close, "SELECT");
  *out += "(" +
          (subquery && ValueContext(prev, query_level) ? ScalarQuery(i + 1, close)
                                                       : EmitGroup(i + 1, close)) +
          ")";
  return close + 1;
}

std::size_t ExpressionWriter::EmitWord(std::size_t i, std::size_t next, bool after_dot,
                                       const EmitRun& run) {
  const std::size_t e = run.End;
  std::string* out = run.Out;
  const Token& t = m_tokens[i];
  if (after_dot) {
    *out += t.text;
    return i + 1;
  }
  if (!m_options.InsertedTable.empty() && (t.IsWord("INSERTED") || t.IsWord("DELETED"))) {
    *out += t.IsWord("INSERTED") ? m_options.InsertedTable : m_options.DeletedTable;
    return i + 1;
  }
  const bool call = PunctAt(next, e, "(");
  if (t.IsWord("SELECT") && !run.QueryLevel) {
    *out += EmitQuery(i, e);
    return e;
  }
  if (call && (t.IsWord("CAST") || t.IsWord("TRY_CAST"))) return Cast(i, next, e, out);
  if (call && (t.IsWord("DATEDIFF") || t.IsWord("DATEADD") || t.IsWord("DATEPART"))) {
    return DateFunction(i, next, e, out);
  }
  if (call && t.IsWord("CONVERT")) return Convert(i, next, e, out);
  if (call && t.IsWord("DATALENGTH")) return DataLength(next, e, out);
  if (call && t.kind == TokenKind::Word) {
    if (const char* builtin = BuiltinFunctionName(t.text.c_str())) {
      *out += builtin;
      return i + 1;
    }
  }
  if (call && (t.IsWord("TRY_CONVERT") || t.IsWord("PARSE") || t.IsWord("TRY_PARSE") ||
               t.IsWord("NEWID") || t.IsWord("DATENAME"))) {
    Unsupported("the function " + ToUpperAscii(t.text));
  }
  if ((t.IsWord("SESSION_USER") || t.IsWord("SYSTEM_USER")) && !call && !PunctAt(next, e, ".")) {
    *out += QuoteString(m_options.Login) + std::string(kLiteralCollate);
    return i + 1;
  }
  if (t.IsWord("sys") && PunctAt(next, e, ".")) return SysCatalogue(i, e, out);
  if (t.IsWord("MERGE") || t.IsWord("OUTPUT") || t.IsWord("OPENQUERY") || t.IsWord("OPENROWSET")) {
    Unsupported(ToUpperAscii(t.text));
  }
  if (t.IsWord("TOP")) Unsupported("TOP here");
  *out += t.text;
  return i + 1;
}

// A sum: every + a call of the + helper on what stands left of it and its right operand.
std::string ExpressionWriter::EmitSum(std::size_t start, const Sum& sum,
                                      const std::set<std::size_t>* skip) {
  std::string out = Emit(start, sum.Operators.front(), false, skip);
  for (std::size_t k = 0; k < sum.Operators.size(); ++k) {
    const std::size_t op = sum.Operators[k];
    const std::size_t end = k + 1 < sum.Operators.size() ? sum.Operators[k + 1] : sum.End;
    const std::string operand = Emit(op + 1, end, false, skip);
    out = m_tokens[op].IsPunct("+") ? std::string(kAddFunction) + "(" + out + ", " + operand + ")"
                                    : "(" + out + ") " + m_tokens[op].text + operand;
  }
  return out;
}

// sys.<view> at i: the connection's view for it.
std::size_t ExpressionWriter::SysCatalogue(std::size_t i, std::size_t e, std::string* out) const {
  const std::size_t dot = NextSig(i + 1, e);
  const std::size_t view = NextSig(dot + 1, e);
  if (view >= e || !m_tokens[view].IsName()) SyntaxError(".");
  const std::string name = ToUpperAscii(NameOf(m_tokens[view]));
  if (name == "INDEXES") {
    *out += kSysIndexesView;
  } else if (name == "DATABASES") {
    *out += kSysDatabasesView;
  } else {
    Unsupported("the catalogue view sys." + NameOf(m_tokens[view]));
  }
  return view + 1;
}

// CAST(x AS type) / TRY_CAST(x AS type) at i, '(' at open.
std::size_t ExpressionWriter::Cast(std::size_t i, std::size_t open, std::size_t e,
                                   std::string* out) {
  const std::size_t close = Match(open, e);
  const std::size_t as = FindTopWord(open + 1, close, "AS");
  if (as >= close) SyntaxError(m_tokens[i].text);
  const std::size_t type = NextSig(as + 1, close);
  if (type >= close || m_tokens[type].kind != TokenKind::Word) SyntaxError("AS");
  const std::string type_name = ToUpperAscii(m_tokens[type].text);
  std::size_t after = NextSig(type + 1, close);
  if (PunctAt(after, close, "(")) after = NextSig(Match(after, close) + 1, close);
  if (after != close) SyntaxError(m_tokens[after].text);
  static constexpr std::string_view kTypes[] = {"INT",     "INTEGER",  "BIGINT", "SMALLINT",
                                                "TINYINT", "DATETIME", "DATE"};
  bool known = false;
  for (std::string_view k : kTypes) known = known || type_name == k;
  const bool try_cast = m_tokens[i].IsWord("TRY_CAST");
  if (!known && !try_cast) {
    *out += ConvertCall(type, close, Emit(open + 1, as, false),
                        CharacterStyle(type, open + 1, as, "NULL"));
    return close + 1;
  }
  if (!known) Unsupported("conversion to " + type_name);
  const bool date = type_name == "DATETIME" || type_name == "DATE";
  *out += std::string(kCastFunction) + "(" +
          (date ? EmitDateValue(open + 1, as, DateRank(type_name)) : Emit(open + 1, as, false)) +
          ", '" + (type_name == "INTEGER" ? "INT" : type_name) + "', " + (try_cast ? "1" : "0") +
          ")";
  return close + 1;
}

// DATEDIFF(part, a, b) / DATEADD(part, n, d) at i: the date part becomes text.
std::size_t ExpressionWriter::DateFunction(std::size_t i, std::size_t open, std::size_t e,
                                           std::string* out) {
  const std::size_t close = Match(open, e);
  const std::size_t part = NextSig(open + 1, close);
  if (part >= close || m_tokens[part].kind != TokenKind::Word) {
    SyntaxError(part < close ? m_tokens[part].text : "(");
  }
  const std::size_t comma = NextSig(part + 1, close);
  if (!PunctAt(comma, close, ",")) SyntaxError(m_tokens[part].text);
  const char* builtin = BuiltinFunctionName(m_tokens[i].text.c_str());
  std::string call = (builtin != nullptr ? std::string(builtin) : ToUpperAscii(m_tokens[i].text)) +
                     "(" + QuoteString(ToUpperAscii(m_tokens[part].text));
  // The dates: DATEADD's last argument, DATEDIFF's two, DATEPART's one.
  const std::size_t numbers = m_tokens[i].IsWord("DATEADD") ? 1 : 0;
  std::size_t index = 0;
  ForEachItem(comma + 1, close, [&](std::size_t b, std::size_t c) {
    call += "," + (index++ < numbers ? Emit(b, c, false) : EmitDateValue(b, c, TypeRank::DateTime));
  });
  call += ")";
  // DATEADD gives its date's type: a DATE stays a date.
  const bool date = numbers > 0 && m_typer.TypeOf(i, close + 1).Rank == TypeRank::Date;
  *out += date ? ConversionCall(call, m_typer.TypeOf(i, close + 1)) : call;
  return close + 1;
}

// The call of the conversion helper for the type written at `type` (with its length, or its
// precision and scale, in parentheses) of the value `value`, in a style or "NULL".
std::string ExpressionWriter::ConvertCall(std::size_t type, std::size_t e, const std::string& value,
                                          const std::string& style) const {
  const std::string name = ToUpperAscii(m_tokens[type].text);
  static constexpr std::string_view kTypes[] = {
      "VARCHAR", "CHAR",   "NVARCHAR", "NCHAR",   "DECIMAL",  "NUMERIC", "INT",
      "INTEGER", "BIGINT", "SMALLINT", "TINYINT", "DATETIME", "DATE"};
  bool known = false;
  for (std::string_view k : kTypes) known = known || name == k;
  if (!known) Unsupported("conversion to " + name);
  std::string length = "NULL", scale = "NULL";
  std::size_t k = NextSig(type + 1, e);
  if (PunctAt(k, e, "(")) {
    const std::size_t close = Match(k, e);
    const std::size_t first = NextSig(k + 1, close);
    if (first < close && m_tokens[first].IsWord("MAX")) {
      length = "-1";
    } else if (first < close && m_tokens[first].kind == TokenKind::Number) {
      length = m_tokens[first].text;
      const std::size_t comma = NextSig(first + 1, close);
      const std::size_t second = NextSig(comma + 1, close);
      if (PunctAt(comma, close, ",") && second < close &&
          m_tokens[second].kind == TokenKind::Number) {
        scale = m_tokens[second].text;
      }
    } else {
      SyntaxError("(");
    }
  }
  return std::string(kConvertFunction) + "(" + value + ", '" + (name == "INTEGER" ? "INT" : name) +
         "', " + length + ", " + scale + ", " + style + ")";
}

// The style a conversion of the value [b, e) to the type written at `type` is written with,
// given the style written ("NULL" when none). The server takes text as it is whatever the style,
// and writes a date-time without a style in its default style 0. A DATETIME is held as text, so
// the helper is told which of the two it has: no style for text, style 0 for anything else
// (which changes only a value in the held date-time form).
std::string ExpressionWriter::CharacterStyle(std::size_t type, std::size_t b, std::size_t e,
                                             const std::string& style) {
  const std::string name = ToUpperAscii(m_tokens[type].text);
  if (name != "SYSNAME" && !ParseCharacterType(name)) return style;
  if (m_typer.TypeOf(b, e).IsText()) return "NULL";
  return style == "NULL" ? "0" : style;
}

// CONVERT(type, value [, style]) at i, '(' at open.
std::size_t ExpressionWriter::Convert(std::size_t i, std::size_t open, std::size_t e,
                                      std::string* out) {
  const std::size_t close = Match(open, e);
  const std::size_t type = NextSig(open + 1, close);
  if (type >= close || m_tokens[type].kind != TokenKind::Word) SyntaxError(m_tokens[i].text);
  std::size_t comma = NextSig(type + 1, close);
  if (PunctAt(comma, close, "(")) comma = NextSig(Match(comma, close) + 1, close);
  if (!PunctAt(comma, close, ",")) SyntaxError(m_tokens[type].text);
  std::size_t style_comma = close;
  int depth = 0;
  for (std::size_t k = comma + 1; k < close; ++k) {
    if (m_tokens[k].IsPunct("(")) ++depth;
    if (m_tokens[k].IsPunct(")")) --depth;
    if (depth == 0 && m_tokens[k].IsPunct(",")) {
      style_comma = k;
      break;
    }
  }
  const std::string style = style_comma < close ? Emit(style_comma + 1, close, false) : "NULL";
  // A style says how the text is read, whatever the login's date format.
  const bool styled = m_styled;
  m_styled = styled || style_comma < close;
  const std::string type_name = ToUpperAscii(m_tokens[type].text);
  const std::string value = type_name == "DATETIME" || type_name == "DATE"
                                ? EmitDateValue(comma + 1, style_comma, DateRank(type_name))
                                : Emit(comma + 1, style_comma, false);
  m_styled = styled;
  *out += ConvertCall(type, comma, value, CharacterStyle(type, comma + 1, style_comma, style));
  return close + 1;
}

}  // namespace dmsim::sql::rewriter

namespace dmsim::sql::rewriter {

// DATALENGTH(x), '(' at open: a national character type takes two bytes a character.
std::size_t ExpressionWriter::DataLength(std::size_t open, std::size_t e, std::string* out) {
  const std::size_t close = Match(open, e);
  const bool national = m_typer.TypeOf(open + 1, close).IsNational();
  *out += std::string(BuiltinFunctionName("DATALENGTH")) + "(" + Emit(open + 1, close, false) +
          (national ? ", 2)" : ")");
  return close + 1;
}

}  // namespace dmsim::sql::rewriter
