#pragma once

// CREATE, ALTER and DROP: tables with the server's collation on their character columns,
// indexes with the owner moved onto the index name as SQLite wants it, triggers as steps of
// their own, and the server's checks on the owner of what they name.

#include <cstddef>
#include <string>
#include <vector>

#include "dmsim/rewriter/token_cursor.h"

namespace dmsim::sql::rewriter {

class DdlWriter : public TokenCursor {
 public:
  explicit DdlWriter(const TokenCursor& cursor) : TokenCursor(cursor) {}

  // The statement in [b, e), its verb at b.
  std::vector<Step> Create(std::size_t b, std::size_t e);
  std::vector<Step> Alter(std::size_t b, std::size_t e);
  std::vector<Step> Drop(std::size_t b, std::size_t e);

 private:
  std::string ColumnDefinition(std::size_t b, std::size_t e) const;
  Step CreateTable(std::size_t table_kw, std::size_t e);
  Name OwnedTable(std::size_t i, std::size_t e) const;
  Step CreateIndex(std::size_t index_kw, std::size_t e, bool unique);
  Step CreateTrigger(std::size_t trigger_kw, std::size_t e);
  bool StartsConstraint(std::size_t k, std::size_t e) const;
  std::vector<Step> DropTablesOrTriggers(std::size_t what, std::size_t k, std::size_t e,
                                         bool if_exists);
  Step DropIndex(std::size_t k, std::size_t e, bool if_exists);
};

}  // namespace dmsim::sql::rewriter
