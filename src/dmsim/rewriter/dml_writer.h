#pragma once

// INSERT, UPDATE and DELETE: the statement forms SQLite does not have (DELETE TOP, DELETE
// <alias> FROM <joins>, UPDATE ... FROM) and the conversion of the values written to the
// column types, as the server converts them.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dmsim/rewriter/expression_writer.h"
#include "dmsim/rewriter/token_cursor.h"

namespace dmsim::sql::rewriter {

class DmlWriter : public TokenCursor {
 public:
  DmlWriter(const TokenCursor& cursor, ExpressionWriter& expressions)
      : TokenCursor(cursor), m_expressions(expressions) {}

  // The statement in [b, e), its verb at b.
  Step Insert(std::size_t b, std::size_t e);
  Step Update(std::size_t b, std::size_t e);
  Step Delete(std::size_t b, std::size_t e);

 private:
  // A table reference of a FROM clause.
  struct TableRef {
    std::string Text;   // the table's name as written; empty for a derived table
    std::string Last;   // its last part
    std::string Alias;  // empty when none
    std::string Owner;  // the part before the last; empty when none
  };

  // How an INSERT's values are converted: each column's cast, and the table the server's
  // messages name.
  struct InsertCasts {
    std::string_view Table;
    std::span<const ColumnType> Casts;
  };

  // Where the clauses of an UPDATE begin: SET, FROM, WHERE (or the end when missing), and its end.
  struct UpdateClauses {
    std::size_t Set;
    std::size_t From;
    std::size_t Where;
    std::size_t End;
  };

  std::string Emit(std::size_t b, std::size_t e) { return m_expressions.Emit(b, e, false); }

  std::string Value(std::size_t b, std::size_t e, const ColumnType& column);
  std::optional<std::vector<std::string>> ColumnList(std::size_t* source, std::size_t e) const;
  std::string ConvertedValues(std::string sql, std::size_t values, std::size_t e,
                              InsertCasts casts);
  std::string ConvertedQuery(const std::string& head, std::size_t k, std::size_t source,
                             std::size_t e, InsertCasts casts);
  std::optional<std::vector<ColumnType>> TableColumns(const Name& target) const;
  std::string Written(const Name& target) const;
  std::string Assignments(std::size_t b, std::size_t e, const std::string& table,
                          const std::optional<std::vector<ColumnType>>& columns);
  void RejectOutput(std::size_t b, std::size_t e) const;
  void RejectUpdatedTableInFrom(const Name& target, std::size_t from, std::size_t from_end) const;
  std::vector<TableRef> TableRefs(std::size_t b, std::size_t e) const;
  std::optional<TableRef> NamedTable(const Name& target, std::size_t from, std::size_t where,
                                     std::string* handle) const;
  Step UpdateFromAlias(const TableRef& table, const std::string& handle, UpdateClauses clauses);
  TableRef DeletedTable(const Name& target, std::size_t from, std::size_t where,
                        std::string* handle) const;

  ExpressionWriter& m_expressions;
};

}  // namespace dmsim::sql::rewriter
