#pragma once

// Where operands and sums of an expression end, found on the tokens before anything is written.

#include <cstddef>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "dmsim/rewriter/token_cursor.h"

namespace dmsim::sql::rewriter {

// Operands joined by + - & | ^, which T-SQL ranks alike, at least one of them by a +: from
// where the sum starts to End, its operators at Operators.
struct Sum {
  std::size_t End = 0;
  std::vector<std::size_t> Operators;
};

// Tokens [Begin, End) of an expression.
struct Span {
  std::size_t Begin = 0;
  std::size_t End = 0;
  auto operator<=>(const Span&) const = default;
};

// The parts of CASE ... END: the input of a simple CASE (empty when it is a searched CASE), the
// WHEN values or conditions, and the THEN and ELSE results, in order.
struct CaseParts {
  std::optional<Span> Input;
  std::vector<Span> Whens;
  std::vector<Span> Results;
};

// How tightly a binary operator binds: 1 for * / %, 2 for + - & | ^, 3 for a comparison; 0 for
// a token that is none of them.
int OperatorLevel(const Token& t);
inline constexpr int kComparisonLevel = 3;

class OperandScanner : public TokenCursor {
 public:
  explicit OperandScanner(const TokenCursor& cursor) : TokenCursor(cursor) {}

  // The sums of [b, e) outside parentheses (those inside are found when their group is
  // emitted), by where each starts. T-SQL's + adds or joins by its operands' types, which
  // SQLite's operators cannot tell apart, so a trigger body's sums are written with the + helper.
  std::map<std::size_t, Sum> Sums(std::size_t b, std::size_t e) const;

  // The end of the operand that starts at i, what a binary operator of the highest precedence
  // takes on its right: signs, then a value, a name, a call, a parenthesized expression or a
  // CASE ... END, then a COLLATE.
  std::size_t OperandEnd(std::size_t i, std::size_t e) const;

  // The end of the right operand, starting at i, of an operator of the level: the operand and
  // what operators that bind tighter join to it.
  std::size_t OperandEndAt(std::size_t i, std::size_t e, int level) const;

  // Where the left operand of the operator (or IN, BETWEEN) at op starts, the operators of the
  // level and tighter joined to it (T-SQL's operators of a level are taken from the left); npos
  // when no operand stands there (a sign, or a keyword before the operator).
  std::size_t OperandStart(std::size_t op, std::size_t b, int level) const;

  // The parts of the CASE at i whose END is at end.
  CaseParts Case(std::size_t i, std::size_t end) const;

  // Whether the token at i ends an operand: a sign after it is an operator.
  bool EndsOperand(std::size_t i) const;

 private:
  // A sum the scan is in: where it started, what it found so far.
  struct OpenSum {
    std::size_t Start = std::string::npos;
    Sum Found;
    bool Plus = false;
    bool AfterOperand = false;
  };

  // After an operand, the token at j: the index to go on from when it carries the sum on (a
  // name's next part, a call's arguments, an operator), npos when the sum ends before it.
  std::size_t AfterOperand(OpenSum& sum, std::size_t j, std::size_t e) const;
  std::size_t ScanOperandStart(std::size_t op, std::size_t b, int level) const;
  // Where the value (name, literal, call, group, CASE) that ends at last starts; npos for none.
  std::size_t ValueStart(std::size_t last, std::size_t b) const;
  // The token before i that opens the group or CASE which the token at i closes.
  std::size_t Opening(std::size_t i, std::size_t b) const;

  // The left operands found so far, by operator, start of the span and level: each operator of
  // a chain asks for its own, which reaches back over the operators before it.
  mutable std::map<std::tuple<std::size_t, std::size_t, int>, std::size_t> m_starts;
};

}  // namespace dmsim::sql::rewriter
