#pragma once

// The row of an answer that asks for a single row, read by the named columns of its SELECT.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "session/sql_result.h"

namespace stockade {

// The first row of an answer whose SELECT names `columns` columns. A column the row lacks, and
// every column when there is no row, reads empty, as the passthrough reads NULL.
inline std::vector<std::string> SingleRow(const QueryRows& rows, std::size_t columns) {
  std::vector<std::string> row = rows.empty() ? std::vector<std::string>() : rows.front();
  if (row.size() < columns) row.resize(columns);
  return row;
}

// The same for an answer that may not have come: without one every column reads empty.
inline std::vector<std::string> SingleRow(const std::optional<QueryRows>& rows,
                                          std::size_t columns) {
  return rows ? SingleRow(*rows, columns) : std::vector<std::string>(columns);
}

}  // namespace stockade
