#pragma once

// Where two types meet, found on the tokens: the operands of a comparison or an arithmetic
// operator, the three of BETWEEN, x [NOT] IN (list) with each item as `=` would meet them, a
// simple CASE's input with its WHEN values, the results of a CASE, the arguments of COALESCE,
// and ISNULL's replacement beside its first argument. The operand of the lower type is converted to
// the higher, by the server's data type precedence (ISNULL's replacement to the first argument's
// type), where SQLite would compare or compute it otherwise: text that is no number then fails with
// 245 or 8114, text that is no date with 241, as on the server.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "dmsim/rewriter/expression_typer.h"
#include "dmsim/rewriter/operand_scan.h"
#include "dmsim/rewriter/server_type.h"
#include "dmsim/rewriter/token_cursor.h"

namespace dmsim::sql::rewriter {

// An operand [start, End) to be converted to Target. Or, when In is set, x [NOT] IN (list)
// from x to the list's closing parenthesis, whose x meets its items in more than one type: x is
// converted for some items and not for others, so the test is written item by item.
struct Conversion {
  std::size_t End = 0;
  ServerType Target;
  std::size_t In = std::string::npos;
};
using Conversions = std::map<std::size_t, Conversion>;

// x [NOT] IN (list) taken item by item: x, each item (a subquery is one), and the type each item
// meets x in, as `x = item` would meet them.
struct InList {
  Span X;
  ServerType XType;
  bool Not = false;
  std::vector<Span> Items;
  std::vector<ServerType> Targets;
};

// The type x must be converted to for item k of the list; Unknown when it stays as it is.
ServerType XConversion(const InList& list, std::size_t k);

class OperandTypes : public TokenCursor {
 public:
  OperandTypes(const TokenCursor& cursor, const OperandScanner& scanner, ExpressionTyper& typer)
      : TokenCursor(cursor), m_scanner(scanner), m_typer(typer) {}

  // The operands of [b, e) to convert, by where each starts: those that meet at this level
  // (outside parentheses, whose insides are found when their group is written), and the items
  // of the IN list or the arguments of COALESCE and ISNULL that [b, e) is. When `bare`, not the
  // conversion of the whole of [b, e), which the caller writes around it.
  Conversions Find(std::size_t b, std::size_t e, bool bare);

  // The IN at in with its operand and items; no items when no operand stands before it.
  InList InItems(std::size_t in);

 private:
  void Operator(std::size_t op, std::size_t b, std::size_t e, Conversions& out);
  void Between(std::size_t between, std::size_t b, std::size_t e, Conversions& out);
  void InOperand(std::size_t in, std::size_t b, Conversions& out);
  void Arguments(std::size_t open, Conversions& out);
  void Case(std::size_t i, std::size_t e, Conversions& out);
  void Meet(const std::vector<Span>& spans, Conversions& out);
  void InListItems(std::size_t in, Conversions& out);
  std::size_t LeftOperand(std::size_t op, std::size_t b, int level) const;
  void Add(Span span, const ServerType& target, Conversions& out,
           std::size_t in = std::string::npos) const;
  Span Trimmed(Span span) const;

  const OperandScanner& m_scanner;
  ExpressionTyper& m_typer;
  Span m_whole;  // the span Find writes no conversion of
};

}  // namespace dmsim::sql::rewriter
