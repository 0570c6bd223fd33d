#pragma once

// Where operands and sums of an expression end, found on the tokens before anything is written.

#include <cstddef>
#include <map>
#include <vector>

#include "dmsim/rewriter/token_cursor.h"

namespace dmsim::sql::rewriter {

// Operands joined by + - & | ^, which T-SQL ranks alike, at least one of them by a +: from
// where the sum starts to End, its operators at Operators.
struct Sum {
  std::size_t End = 0;
  std::vector<std::size_t> Operators;
};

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
};

}  // namespace dmsim::sql::rewriter
