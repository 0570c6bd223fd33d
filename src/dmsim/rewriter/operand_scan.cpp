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
