#pragma once

// Writes expressions and queries of SQL Server as SQLite text: TOP becomes LIMIT, conversions,
// date functions and divisions call the server-like helpers, string literals get the server's
// collation, a subquery used as a value gets the single-row check, and in a trigger body
// variables, INSERTED/DELETED and + are written for the body's run.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "dmsim/rewriter/expression_typer.h"
#include "dmsim/rewriter/operand_scan.h"
#include "dmsim/rewriter/operand_types.h"
#include "dmsim/rewriter/token_cursor.h"
#include "dmsim/sql/date_literals.h"

namespace dmsim::sql::rewriter {

class ExpressionWriter : public TokenCursor {
 public:
  explicit ExpressionWriter(const TokenCursor& cursor)
      : TokenCursor(cursor),
        m_operands(cursor),
        m_typer(cursor, m_operands),
        m_types(cursor, m_operands, m_typer) {}

  // Tokens [b, e) with the expression rewrites. In a query, its own SELECT keywords are kept;
  // elsewhere a SELECT at this level starts a query that runs to e (INSERT ... SELECT). The
  // tokens at skip are left out; the texts of before go before the tokens they are keyed by.
  std::string Emit(std::size_t b, std::size_t e, bool query_level,
                   const std::set<std::size_t>* skip = nullptr,
                   const std::map<std::size_t, std::string>* before = nullptr);

  // A query: TOP n of its SELECT becomes LIMIT n at its end.
  std::string EmitQuery(std::size_t b, std::size_t e,
                        const std::set<std::size_t>* extra_skip = nullptr,
                        const std::map<std::size_t, std::string>* before = nullptr);

  // What stands inside parentheses: a query, or an expression or list.
  std::string EmitGroup(std::size_t b, std::size_t e);

  // The value [b, e) where it becomes a date of the type (DATE, DATETIME, DATETIME2, ...): a
  // lone string literal as the login's date format reads it there, a bare date too; anything
  // else as Emit writes it (without the conversion of the whole value when `bare`).
  std::string EmitDateValue(std::size_t b, std::size_t e, TypeRank type, bool bare = false);

  // TOP n or TOP (n) at i: the limit and the index after it.
  std::pair<std::string, std::size_t> TopClause(std::size_t i, std::size_t e) const;

 private:
  // One run of Emit over tokens up to End: whether they are a query's own level, the tokens it
  // leaves out, and the text it writes.
  struct EmitRun {
    std::size_t End;
    bool QueryLevel;
    const std::set<std::size_t>* Skip;
    std::string* Out;
    const Conversions* Converted;  // the operands of the run that are converted
  };

  // How Emit writes a span: whether it is a query's own level, the tokens it leaves out, the
  // texts it writes before tokens, and whether it leaves out the conversion of the whole span
  // (which its caller writes around it).
  struct EmitScope {
    bool QueryLevel;
    const std::set<std::size_t>* Skip;
    const std::map<std::size_t, std::string>* Before;
    bool Bare;
  };

  std::string EmitSpan(std::size_t b, std::size_t e, const EmitScope& scope);
  std::string EmitConversion(std::size_t i, const Conversion& conversion,
                             const std::set<std::size_t>* skip);
  std::string EmitInByItem(std::size_t in, const std::set<std::size_t>* skip);

  // The token at i (of the run's tokens from b) written out; the index of the token to go on
  // with.
  std::size_t EmitToken(std::size_t i, std::size_t b, const EmitRun& run);
  std::string VariableReference(const Token& t) const;
  void EmitString(const Token& t, std::size_t prev, std::size_t next, std::size_t e,
                  std::string* out) const;
  std::string Literal(const Token& t, LiteralUse use, TypeRank target = TypeRank::DateTime) const;
  std::size_t EmitPunct(std::size_t i, std::size_t prev, const EmitRun& run);
  std::size_t EmitGroupAt(std::size_t i, std::size_t prev, std::size_t e, bool query_level,
                          std::string* out);
  std::size_t EmitWord(std::size_t i, std::size_t next, bool after_dot, const EmitRun& run);
  std::string EmitSum(std::size_t start, const Sum& sum, const std::set<std::size_t>* skip);

  bool ValueContext(std::size_t prev, bool query_level) const;
  bool ListOfValues(std::size_t comma) const;
  std::string ScalarQuery(std::size_t b, std::size_t e);
  std::optional<std::string> NumberList(std::size_t b, std::size_t e) const;
  std::size_t SysCatalogue(std::size_t i, std::size_t e, std::string* out) const;
  std::size_t Cast(std::size_t i, std::size_t open, std::size_t e, std::string* out);
  std::size_t DateFunction(std::size_t i, std::size_t open, std::size_t e, std::string* out);
  std::size_t Convert(std::size_t i, std::size_t open, std::size_t e, std::string* out);
  std::string CharacterStyle(std::size_t type, std::size_t b, std::size_t e,
                             const std::string& style);
  std::string ConvertCall(std::size_t type, std::size_t e, const std::string& value,
                          const std::string& style) const;

  std::size_t DataLength(std::size_t open, std::size_t e, std::string* out);

  OperandScanner m_operands;
  ExpressionTyper m_typer;
  OperandTypes m_types;
  bool m_styled = false;  // inside CONVERT with a style: literals are read as written
};

}  // namespace dmsim::sql::rewriter
