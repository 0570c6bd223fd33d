#include "dmsim/rewriter/operand_scan.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace dmsim::sql::rewriter {

namespace {

// Whether a word can stand for a value: a name, a function's, NULL; not a keyword of a
// statement's clauses.
bool IsValueWord(const Token& t) {
  static constexpr std::string_view kKeywords[] = {
      "SELECT",  "FROM",    "WHERE",     "AND",  "OR",     "NOT",    "IS",       "IN",
      "LIKE",    "ESCAPE",  "BETWEEN",   "AS",   "ON",     "JOIN",   "INNER",    "FULL",
      "OUTER",   "CROSS",   "APPLY",     "CASE", "WHEN",   "THEN",   "ELSE",     "END",
      "EXISTS",  "SET",     "VALUES",    "INTO", "BY",     "ORDER",  "GROUP",    "HAVING",
      "UNION",   "EXCEPT",  "INTERSECT", "ALL",  "ANY",    "SOME",   "DISTINCT", "TOP",
      "PERCENT", "WITH",    "ASC",       "DESC", "UPDATE", "INSERT", "DELETE",   "LIMIT",
      "OFFSET",  "COLLATE", "OVER"};
  if (t.kind != TokenKind::Word) return t.kind != TokenKind::Punct && !t.IsSpace();
  return !IsAnyWord(t, kKeywords);
}

}  // namespace

int OperatorLevel(const Token& t) {
  if (t.kind != TokenKind::Punct) return 0;
  static constexpr std::string_view kLevels[][7] = {
      {"*", "/", "%"}, {"+", "-", "&", "|", "^"}, {"=", "<>", "!=", "<", ">", "<=", ">="}};
  for (int level = 0; level < 3; ++level) {
    for (std::string_view op : kLevels[level]) {
      if (!op.empty() && t.text == op) return level + 1;
    }
  }
  return 0;
}

std::map<std::size_t, Sum> OperandScanner::Sums(std::size_t b, std::size_t e) const {
  std::map<std::size_t, Sum> sums;
  std::vector<OpenSum> open(1);  // a sum of each CASE ... END the scan is in, innermost last
  auto close = [&sums](OpenSum& sum, std::size_t end) {
    if (sum.Plus && sum.AfterOperand) {
      sum.Found.End = end;
      sums[sum.Start] = std::move(sum.Found);
    }
    sum = OpenSum{};
  };
  std::size_t j = NextSig(b, e);
  while (j < e) {
    const Token& t = m_tokens[j];
    OpenSum& sum = open.back();
    if (sum.AfterOperand) {
      const std::size_t next = AfterOperand(sum, j, e);
      if (next != std::string::npos) {
        j = next;
        continue;
      }
      close(sum, j);  // and t begins anew
    }
    const bool starts = sum.Start == std::string::npos;
    if (t.IsWord("END") && open.size() > 1) {
      close(sum, j);
      open.pop_back();
      open.back().AfterOperand = true;  // CASE ... END was the operand
    } else if (t.IsWord("CASE")) {
      if (starts) sum.Start = j;
      open.emplace_back();
    } else if (t.IsPunct("-") || t.IsPunct("+") || t.IsPunct("~")) {
      if (starts) sum.Start = j;  // a sign
    } else if (t.IsPunct("(") || IsValueWord(t)) {
      if (starts) sum.Start = j;
      sum.AfterOperand = true;
      if (t.IsPunct("(")) j = Match(j, e);
    } else {
      close(sum, j);
    }
    j = NextSig(j + 1, e);
  }
  close(open.front(), e);
  return sums;
}

std::size_t OperandScanner::AfterOperand(OpenSum& sum, std::size_t j, std::size_t e) const {
  const Token& t = m_tokens[j];
  if (t.IsPunct(".") || t.IsWord("COLLATE")) {  // a name's next part, or a collation
    return NextSig(NextSig(j + 1, e) + 1, e);
  }
  if (t.IsPunct("(") || t.IsWord("OVER")) {  // a call's arguments, or its window
    const std::size_t paren = t.IsPunct("(") ? j : NextSig(j + 1, e);
    return PunctAt(paren, e, "(") ? NextSig(Match(paren, e) + 1, e) : paren;
  }
  const bool multiplies = t.IsPunct("*") || t.IsPunct("/") || t.IsPunct("%");
  const bool adds =
      t.IsPunct("+") || t.IsPunct("-") || t.IsPunct("&") || t.IsPunct("|") || t.IsPunct("^");
  if (!multiplies && !adds) return std::string::npos;
  if (adds) sum.Found.Operators.push_back(j);
  sum.Plus = sum.Plus || t.IsPunct("+");
  sum.AfterOperand = false;
  return NextSig(j + 1, e);
}

std::size_t OperandScanner::OperandEnd(std::size_t i, std::size_t e) const {
  std::size_t j = NextSig(i, e);
  while (PunctAt(j, e, "-") || PunctAt(j, e, "+") || PunctAt(j, e, "~")) j = NextSig(j + 1, e);
  if (j >= e) return e;
  std::size_t end = j + 1;
  if (m_tokens[j].IsPunct("(")) {
    end = Match(j, e) + 1;
  } else if (m_tokens[j].IsWord("CASE")) {
    end = Closing(j, e, "CASE", "END") + 1;
  } else if (m_tokens[j].IsName()) {
    end = ParseName(j, e).End;
    const std::size_t open = NextSig(end, e);
    if (PunctAt(open, e, "(")) end = Match(open, e) + 1;
  }
  const std::size_t collate = NextSig(end, e);
  if (WordAt(collate, e, "COLLATE")) end = std::min(e, NextSig(collate + 1, e) + 1);
  return end;
}

}  // namespace dmsim::sql::rewriter

namespace dmsim::sql::rewriter {

std::size_t OperandScanner::OperandEndAt(std::size_t i, std::size_t e, int level) const {
  std::size_t end = OperandEnd(i, e);
  while (true) {
    const std::size_t n = NextSig(end, e);
    if (n >= e) return end;
    const int tighter = OperatorLevel(m_tokens[n]);
    if (tighter == 0 || tighter >= level) return end;
    end = OperandEnd(n + 1, e);
  }
}

std::size_t OperandScanner::OperandStart(std::size_t op, std::size_t b, int level) const {
  const auto known = m_starts.find({op, b, level});
  if (known != m_starts.end()) return known->second;
  return m_starts[{op, b, level}] = ScanOperandStart(op, b, level);
}

std::size_t OperandScanner::ScanOperandStart(std::size_t op, std::size_t b, int level) const {
  std::size_t at = op;
  while (true) {
    const std::size_t last = PrevSig(at, b);
    if (last == std::string::npos) return std::string::npos;
    std::size_t start = ValueStart(last, b);
    if (start == std::string::npos) return std::string::npos;
    for (std::size_t sign = PrevSig(start, b);
         sign != std::string::npos && (m_tokens[sign].IsPunct("-") || m_tokens[sign].IsPunct("+") ||
                                       m_tokens[sign].IsPunct("~"));
         sign = PrevSig(start, b)) {
      const std::size_t before = PrevSig(sign, b);
      if (before != std::string::npos && EndsOperand(before)) break;  // an operator, no sign
      start = sign;
    }
    const std::size_t before = PrevSig(start, b);
    if (before == std::string::npos) return start;
    const int joined = OperatorLevel(m_tokens[before]);
    if (joined == 0 || joined > level) return start;
    // The operator before joins its own left operand: where that starts, if already found.
    const auto known = m_starts.find({before, b, level});
    if (known != m_starts.end()) return known->second;
    at = before;
  }
}

std::size_t OperandScanner::ValueStart(std::size_t last, std::size_t b) const {
  const Token& t = m_tokens[last];
  if (t.IsPunct(")") || t.IsWord("END")) {
    const std::size_t open = Opening(last, b);
    if (open == std::string::npos || m_tokens[open].IsWord("CASE")) return open;
    const std::size_t name = PrevSig(open, b);
    if (name == std::string::npos || !m_tokens[name].IsName()) return open;
    if (!IsValueWord(m_tokens[name])) {  // IN (list), EXISTS (query), AS (...): no value
      return m_tokens[name].IsWord("IN") || m_tokens[name].IsWord("EXISTS") ||
                     m_tokens[name].IsWord("ANY") || m_tokens[name].IsWord("SOME") ||
                     m_tokens[name].IsWord("ALL")
                 ? std::string::npos
                 : open;
    }
    return ValueStart(name, b);  // a call: from its name
  }
  if (t.kind == TokenKind::Number || t.kind == TokenKind::String || t.kind == TokenKind::Variable) {
    return last;
  }
  if (!t.IsName() || !IsValueWord(t)) return std::string::npos;
  std::size_t start = last;
  while (true) {  // back over the parts of OWNER.TABLE.COLUMN
    const std::size_t dot = PrevSig(start, b);
    if (dot == std::string::npos) return start;
    if (m_tokens[dot].IsWord("COLLATE")) {
      const std::size_t value = PrevSig(dot, b);
      return value == std::string::npos ? value : ValueStart(value, b);
    }
    if (!m_tokens[dot].IsPunct(".")) return start;
    const std::size_t part = PrevSig(dot, b);
    if (part == std::string::npos || !m_tokens[part].IsName()) return std::string::npos;
    start = part;
  }
}

std::size_t OperandScanner::Opening(std::size_t i, std::size_t b) const {
  const bool group = m_tokens[i].IsPunct(")");
  int depth = 0;
  for (std::size_t j = i + 1; j-- > b;) {
    const Token& t = m_tokens[j];
    if (group ? t.IsPunct(")") : t.IsWord("END")) ++depth;
    if ((group ? t.IsPunct("(") : t.IsWord("CASE")) && --depth == 0) return j;
  }
  return std::string::npos;
}

bool OperandScanner::EndsOperand(std::size_t i) const {
  const Token& t = m_tokens[i];
  if (t.kind == TokenKind::Punct) return t.IsPunct(")");
  return t.IsWord("END") || IsValueWord(t);
}

CaseParts OperandScanner::Case(std::size_t i, std::size_t end) const {
  auto next_part = [&](std::size_t from) {
    return FindTop(from, end, [](const Token& t) {
      return t.IsWord("WHEN") || t.IsWord("THEN") || t.IsWord("ELSE");
    });
  };
  CaseParts parts;
  std::size_t k = next_part(i + 1);
  if (NextSig(i + 1, end) < k) parts.Input = Span{i + 1, k};
  while (k < end) {
    const std::size_t next = next_part(k + 1);
    (m_tokens[k].IsWord("WHEN") ? parts.Whens : parts.Results).push_back(Span{k + 1, next});
    k = next;
  }
  return parts;
}

}  // namespace dmsim::sql::rewriter
