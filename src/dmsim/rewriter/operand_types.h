#pragma once

// Text beside a number, found on the tokens: the server converts the text side of a comparison
// or an arithmetic operator to the number's type (data type precedence) and refuses text that is
// no number (245), where SQLite would compare it as text or take it for 0.
//
// Only what the statement itself shows is typed: literals, variables of a trigger body and
// columns of the library's tables that the statement names (by alias, table or, when every table
// of the statement that has the column agrees, bare). An operand of any other kind (a call, a
// parenthesized expression, a column of a derived table) is left as SQLite would take it.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dmsim/rewriter/token_cursor.h"

namespace dmsim::sql::rewriter {

// A text operand [start, End) to be converted to the integer type Type (INT, SMALLINT, ...).
struct Conversion {
  std::size_t End = 0;
  std::string Type;
};

class OperandTypes : public TokenCursor {
 public:
  explicit OperandTypes(const TokenCursor& cursor) : TokenCursor(cursor) {}

  // The text operands of [b, e), outside parentheses, that stand beside a whole number in a
  // comparison, arithmetic or before an IN list of numbers, by where each starts. The left
  // operand of / and % only: the right one is written by the divisor's check.
  std::map<std::size_t, Conversion> Conversions(std::size_t b, std::size_t e);

 private:
  enum class Kind { Unknown, Text, Integer };
  struct Operand {
    std::size_t Begin = 0;
    std::size_t End = 0;
    Kind Type = Kind::Unknown;
    std::string IntegerType;  // of an Integer operand
  };
  // A table that the statement names, with its alias (empty for none).
  struct TableRef {
    std::string Table;  // in capitals; empty for a derived table
    std::string Alias;  // in capitals
  };

  std::optional<Operand> LeftOperand(std::size_t op, std::size_t b, int precedence);
  void ListConversion(std::size_t in, std::size_t b, std::size_t e,
                      std::map<std::size_t, Conversion>& out);
  std::optional<Operand> RightOperand(std::size_t op, std::size_t e);
  bool Bounds(std::size_t neighbour, int precedence) const;
  void Classify(Operand& operand);
  void ClassifyColumn(Operand& operand, const Name& name);
  void ClassifyType(Operand& operand, const std::string& cast_type) const;
  const std::vector<TableRef>& Tables();
  std::size_t TableRefAt(std::size_t i, std::size_t e);
  const std::optional<std::vector<ColumnType>>& ColumnsOf(const std::string& table);
  std::optional<std::string> TypeOfColumn(const std::string& table, const std::string& column);

  std::optional<std::vector<TableRef>> m_tables;                            // found on first use
  std::map<std::string, std::optional<std::vector<ColumnType>>> m_columns;  // by table
};

}  // namespace dmsim::sql::rewriter
