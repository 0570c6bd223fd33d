#pragma once

// RAISERROR's message: its arguments substituted into the placeholders of the
// text, as the server substitutes them.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dmsim/sql/sql_functions.h"
#include "dmsim/tsql/tsql_runner.h"

namespace dmsim::tsql {

// The text with every `%[flags][width][.precision][h|l|I64]type` replaced by the next argument
// (types d, i, u, o, x, X and s; `*` as the width or precision takes it from an argument) and
// `%%` by `%`. A NULL argument, or one not given, shows "(null)". An integer where a string is
// expected, or text where an integer is, is error 2786; a number with a fraction is 2748.
std::variant<std::string, RunError> RaisedMessage(std::string_view text,
                                                  const std::vector<sql::SqlValue>& arguments);

}  // namespace dmsim::tsql
