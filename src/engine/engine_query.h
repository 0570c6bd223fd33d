#pragma once

// Reading statements for the securing engine. A result is copied out of the shared passthrough
// object at once and released, so nothing that yields or runs another statement can lose it.

#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_services.h"

namespace stockade {

class Session;

struct QueryRows {
  std::vector<std::string> Columns;  // the names the passthrough reports
  std::vector<std::vector<std::string>> Rows;

  bool Empty() const { return Rows.empty(); }
  // Column `column` (1-based) of the first row; empty when there is none.
  std::string First(std::size_t column = 1) const;
  // The first row's first value as a number; 0 when there is none.
  double Count() const;
};

// Runs a statement through the gateway and copies its rows. Nothing when the statement could not
// be run or the server rejected it (error code neither 0 nor 9): a caller whose decision depends
// on the answer must not read that as "no rows".
std::optional<QueryRows> RunQuery(Session& session, const std::string& statement);

// Runs a statement whose result is not read, and releases it. True when it was accepted.
bool RunStatement(Session& session, const std::string& statement);

// Whole seconds from `from` to `to` (0 when `to` is earlier).
long long WholeSecondsBetween(const platform::host::DateTime& from,
                              const platform::host::DateTime& to);

}  // namespace stockade
