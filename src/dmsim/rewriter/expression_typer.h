#pragma once

// The server's type of an expression, found on the tokens: a literal by its form, a variable by
// its declaration, a column by its table, a call by its function, a CASE, a subquery or a
// parenthesized expression by what it holds, arithmetic by the higher of its operands. Each
// span is typed once: the writer asks again for the spans it writes nested.

#include <cstddef>
#include <map>

#include "dmsim/rewriter/column_types.h"
#include "dmsim/rewriter/operand_scan.h"
#include "dmsim/rewriter/server_type.h"
#include "dmsim/rewriter/token_cursor.h"

namespace dmsim::sql::rewriter {

class ExpressionTyper : public TokenCursor {
 public:
  ExpressionTyper(const TokenCursor& cursor, const OperandScanner& scanner)
      : TokenCursor(cursor), m_scanner(scanner), m_columns(cursor, *this) {}

  // The type of the expression [b, e): operands joined by arithmetic operators. Unknown for
  // anything else (a condition, a list) and for an operand it cannot type.
  ServerType TypeOf(std::size_t b, std::size_t e);
  ServerType TypeOf(const Span& span) { return TypeOf(span.Begin, span.End); }

  // The arguments of the call whose parenthesis opens at open.
  std::vector<Span> Arguments(std::size_t open) const;

 private:
  ServerType Expression(std::size_t b, std::size_t e);
  ServerType Value(std::size_t i, std::size_t end);
  ServerType Literal(const Token& t) const;
  ServerType Variable(const Token& t) const;
  ServerType Call(const Name& name, std::size_t open);
  ServerType Highest(const std::vector<Span>& spans);
  ServerType Subquery(std::size_t b, std::size_t e);

  const OperandScanner& m_scanner;
  StatementColumns m_columns;
  std::map<Span, ServerType> m_known;  // the spans typed so far
};

}  // namespace dmsim::sql::rewriter
