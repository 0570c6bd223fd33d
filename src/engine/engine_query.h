#pragma once

// Reading statements for the securing engine. A result is copied out of the shared passthrough
// object at once and released, so nothing that yields or runs another statement can lose it.

#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_services.h"
#include "session/sql_result.h"

namespace stockade {

class Session;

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
