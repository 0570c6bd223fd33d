#pragma once

// The types of the columns a statement names: columns of the library's tables (by alias, by
// table or bare, when every table of the statement that has the column declares it alike),
// INSERTED and DELETED with their table's columns, the columns of a derived table by its select
// list, and the columns of the catalogue views.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dmsim/rewriter/operand_scan.h"
#include "dmsim/rewriter/server_type.h"
#include "dmsim/rewriter/token_cursor.h"

namespace dmsim::sql::rewriter {

class ExpressionTyper;

// A value of a select list, and the name it gives its column (empty for none).
struct SelectItem {
  Span Value;
  std::string Name;  // in capitals
};

class StatementColumns : public TokenCursor {
 public:
  StatementColumns(const TokenCursor& cursor, ExpressionTyper& typer)
      : TokenCursor(cursor), m_typer(typer) {}

  // The type of the column the name at token `at` stands for; Unknown when the statement does
  // not show it.
  ServerType TypeOf(const Name& name, std::size_t at);

  // The select list of the query whose SELECT is at select, up to its FROM (or e).
  std::vector<SelectItem> SelectList(std::size_t select, std::size_t e) const;

 private:
  // A table that the statement names, with its alias (empty for none).
  struct TableRef {
    std::string Table;  // in capitals; empty for a derived table
    std::string Owner;  // in capitals; empty when none is written
    std::string Alias;  // in capitals
    std::optional<Span> Derived;
  };
  // A column of a table: nothing when the table has no column of the name, Unknown when the
  // table's columns are not known.
  using Found = std::optional<ServerType>;

  Found ColumnOf(const TableRef& ref, const std::string& column);
  Found DerivedColumn(const Span& query, const std::string& column);
  const std::vector<TableRef>& Tables();
  std::size_t TableRefAt(std::size_t i, std::size_t e);
  const std::optional<std::vector<ColumnType>>& ColumnsOf(const std::string& table);

  ExpressionTyper& m_typer;
  std::optional<std::vector<TableRef>> m_tables;                            // found on first use
  std::map<std::string, std::optional<std::vector<ColumnType>>> m_columns;  // by table
};

}  // namespace dmsim::sql::rewriter
