#include "dmsim/rewriter/operand_types.h"

namespace dmsim::sql::rewriter {

namespace {

// The operands of IN and BETWEEN: what arithmetic joins, not a comparison.
constexpr int kArithmeticLevel = kComparisonLevel - 1;

// Whether ISNULL's replacement must be converted to its first argument's type, which is the
// type ISNULL gives whatever the replacement's: cut to a character type's length, padded to a
// CHAR's, a fraction cut from a whole number, the time from a DATE.
bool ReplacementConverts(const ServerType& replacement, const ServerType& target) {
  if (!target.Known() || replacement.Null || replacement == target) return false;
  if (target.IsText()) {
    const bool fixed = target.Rank == TypeRank::Char || target.Rank == TypeRank::NChar;
    return !replacement.IsText() || fixed ||
           (target.Length >= 0 && (replacement.Length < 0 || replacement.Length > target.Length));
  }
  if (target.IsNumber()) return !replacement.IsNumber() || replacement.Rank > target.Rank;
  return !replacement.IsDate() ||
         (target.Rank == TypeRank::Date) != (replacement.Rank == TypeRank::Date);
}

}  // namespace

Conversions OperandTypes::Find(std::size_t b, std::size_t e, bool bare) {
  Conversions out;
  m_whole = bare ? Trimmed(Span{b, e}) : Span{};
  // The inside of a call's or IN's parentheses: its items meet what stands outside.
  const std::size_t open = PrevSig(b, 0);
  const std::size_t word = open == std::string::npos ? open : PrevSig(open, 0);
  if (word != std::string::npos && m_tokens[open].IsPunct("(") &&
      (m_tokens[word].IsWord("IN") || m_tokens[word].IsWord("COALESCE") ||
       m_tokens[word].IsWord("NULLIF") || m_tokens[word].IsWord("ISNULL")) &&
      Match(open, m_tokens.size()) == e) {
    if (!m_tokens[word].IsWord("IN")) {
      Arguments(open, out);
    } else if (!WordAt(NextSig(b, e), e, "SELECT")) {
      InListItems(word, out);
    }
  }
  for (std::size_t i = NextSig(b, e); i < e; i = NextSig(i + 1, e)) {
    const Token& t = m_tokens[i];
    if (t.IsPunct("(")) {
      i = Match(i, e);
    } else if (t.IsWord("CASE")) {
      Case(i, e, out);
    } else if (t.IsWord("IN")) {
      InOperand(i, b, out);
    } else if (t.IsWord("BETWEEN")) {
      Between(i, b, e, out);
    } else if (OperatorLevel(t) > 0) {
      Operator(i, b, e, out);
    }
  }
  return out;
}

// A comparison or arithmetic operator at op. In a trigger body the + helper converts its
// operands itself as it runs; arithmetic on a date-time is left as it is.
void OperandTypes::Operator(std::size_t op, std::size_t b, std::size_t e, Conversions& out) {
  const int level = OperatorLevel(m_tokens[op]);
  if (m_options.Variables != nullptr && m_tokens[op].IsPunct("+")) return;
  const std::size_t left = m_scanner.OperandStart(op, b, level);
  const std::size_t right = NextSig(op + 1, e);
  if (left == std::string::npos || right >= e) return;
  const Span l{left, PrevSig(op, b) + 1};
  const ServerType left_type = m_typer.TypeOf(l);
  if (!left_type.Known()) return;
  const Span r{right, m_scanner.OperandEndAt(op + 1, e, level)};
  const ServerType right_type = m_typer.TypeOf(r);
  const ServerType target = Higher(left_type, right_type);
  if (level < kComparisonLevel && target.IsDate()) return;
  if (NeedsConversion(left_type, target)) Add(l, target, out);
  // A decimal (or a float) divides as one whatever value it holds, where SQLite divides two
  // whole numbers as integers (a DECIMAL(5,2) holding 1.00 is held as 1): the divisor becomes
  // one.
  const bool fraction = target.IsNumber() && !target.IsInteger() && m_tokens[op].IsPunct("/");
  if (fraction || NeedsConversion(right_type, target)) Add(r, target, out);
}

// x [NOT] BETWEEN low AND high at between: the three meet.
void OperandTypes::Between(std::size_t between, std::size_t b, std::size_t e, Conversions& out) {
  const std::size_t left = LeftOperand(between, b, kArithmeticLevel);
  const std::size_t low_end = FindTopWord(between + 1, e, "AND");
  if (left == std::string::npos || low_end >= e) return;
  const std::size_t before = PrevSig(between, b);
  const std::size_t x_end = m_tokens[before].IsWord("NOT") ? PrevSig(before, b) + 1 : before + 1;
  Meet({{left, x_end},
        {between + 1, low_end},
        {low_end + 1, m_scanner.OperandEndAt(low_end + 1, e, kComparisonLevel)}},
       out);
}

// x [NOT] IN (list) at in: x, converted to the type it meets the items in (the items are
// converted when the list is written). Where x is converted for some items and not for others
// (`c IN (1, '2')` over text compares c as a number with 1 and as text with '2'), the whole test
// is marked to be written item by item.
void OperandTypes::InOperand(std::size_t in, std::size_t b, Conversions& out) {
  const InList list = InItems(in);
  if (list.Items.empty() || list.X.Begin < b) return;
  const ServerType x_to = XConversion(list, 0);
  for (std::size_t k = 1; k < list.Items.size(); ++k) {
    if (!(XConversion(list, k) == x_to)) {
      return Add({list.X.Begin, list.Items.back().End + 1}, {}, out, in);
    }
  }
  if (x_to.Known()) Add(list.X, x_to, out);
}

InList OperandTypes::InItems(std::size_t in) {
  InList list;
  const std::size_t n = m_tokens.size();
  const std::size_t open = NextSig(in + 1, n);
  const std::size_t left = LeftOperand(in, 0, kArithmeticLevel);
  if (!PunctAt(open, n, "(") || left == std::string::npos) return list;
  const std::size_t before = PrevSig(in, 0);
  list.Not = m_tokens[before].IsWord("NOT");
  list.X = Span{left, list.Not ? PrevSig(before, 0) + 1 : before + 1};
  list.XType = m_typer.TypeOf(list.X);
  const std::size_t close = Match(open, n);
  const auto item = [&](std::size_t b, std::size_t e) {
    list.Items.push_back(Span{b, e});
    list.Targets.push_back(Higher(list.XType, m_typer.TypeOf(b, e)));
  };
  if (WordAt(NextSig(open + 1, close), close, "SELECT")) {
    item(open, close + 1);  // a subquery's one column is its one item
  } else {
    ForEachItem(open + 1, close, item);
  }
  return list;
}

ServerType XConversion(const InList& list, std::size_t k) {
  return NeedsConversion(list.XType, list.Targets[k]) ? list.Targets[k] : ServerType{};
}

// The items of the IN list at in, each converted to the type it meets x in.
void OperandTypes::InListItems(std::size_t in, Conversions& out) {
  const InList list = InItems(in);
  for (std::size_t k = 0; k < list.Items.size(); ++k) {
    if (NeedsConversion(m_typer.TypeOf(list.Items[k]), list.Targets[k])) {
      Add(list.Items[k], list.Targets[k], out);
    }
  }
}

// The start of the left operand of IN or BETWEEN at k, with a NOT before it.
std::size_t OperandTypes::LeftOperand(std::size_t k, std::size_t b, int level) const {
  const std::size_t before = PrevSig(k, b);
  if (before != std::string::npos && m_tokens[before].IsWord("NOT")) k = before;
  return m_scanner.OperandStart(k, b, level);
}

// COALESCE's arguments meet, and so do NULLIF's, which it compares; ISNULL's replacement takes
// its first argument's type.
void OperandTypes::Arguments(std::size_t open, Conversions& out) {
  const std::vector<Span> args = m_typer.Arguments(open);
  if (!m_tokens[PrevSig(open, 0)].IsWord("ISNULL")) return Meet(args, out);
  if (args.size() != 2) return;
  const ServerType target = m_typer.TypeOf(args[0]);
  if (ReplacementConverts(m_typer.TypeOf(args[1]), target)) Add(args[1], target, out);
}

// CASE ... END at i: a simple CASE's input and its WHEN values meet, and so do its results.
void OperandTypes::Case(std::size_t i, std::size_t e, Conversions& out) {
  const CaseParts parts = m_scanner.Case(i, Closing(i, e, "CASE", "END"));
  if (parts.Input) {
    std::vector<Span> compared = parts.Whens;
    compared.push_back(*parts.Input);
    Meet(compared, out);
  }
  Meet(parts.Results, out);
}

// Values that meet: each of a lower type is converted to the highest.
void OperandTypes::Meet(const std::vector<Span>& spans, Conversions& out) {
  std::vector<ServerType> types;
  ServerType target = NullType();
  for (const Span& span : spans) {
    types.push_back(m_typer.TypeOf(span));
    target = Higher(target, types.back());
  }
  if (!target.Known()) return;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    if (NeedsConversion(types[k], target)) Add(spans[k], target, out);
  }
}

// The span without the spaces and comments around it.
Span OperandTypes::Trimmed(Span span) const {
  span.Begin = NextSig(span.Begin, span.End);
  while (span.End > span.Begin && m_tokens[span.End - 1].IsSpace()) --span.End;
  return span;
}

// The conversion of [span) to target (or the IN at in written item by item), kept where no
// longer one starts at the same token.
void OperandTypes::Add(Span span, const ServerType& target, Conversions& out,
                       std::size_t in) const {
  span = Trimmed(span);
  if (span.Begin >= span.End || span == m_whole) return;
  Conversion& conversion = out[span.Begin];
  if (conversion.End < span.End) conversion = {span.End, target, in};
}

}  // namespace dmsim::sql::rewriter
