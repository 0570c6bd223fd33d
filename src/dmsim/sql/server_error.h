#pragma once

// SQLite's errors as the server reports them: message number and text.

#include <cstdint>
#include <string>

#include "dmsim/sql/server_codes.h"

namespace dmsim {

struct ServerError {
  std::int32_t Code = 0;    // kSqlBusy or kSqlError
  std::int32_t Number = 0;  // the server's message number (208, 207, 102, ...)
  std::string Message;      // without the driver prefix
};

// The server's answer for an SQLite error code and message. `dropping`: the statement was a
// DROP, whose missing object the server reports as 3701.
ServerError ServerErrorFromSqlite(int rc, const std::string& message, bool dropping);

// Whether SQLite's message says that a name could not be resolved (a missing table or column),
// which the server finds when it compiles a statement, not when it runs it.
bool IsNameResolutionError(const std::string& message);

}  // namespace dmsim
