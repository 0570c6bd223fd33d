#pragma once

// Values assigned to variables, converted to the variables' types as the server converts them.

#include <string>
#include <variant>

#include "dmsim/program/tsql_program.h"
#include "dmsim/sql/sql_functions.h"
#include "dmsim/tsql/tsql_runner.h"

namespace dmsim::tsql {

// Whether a type (its name in capitals) holds characters: VARCHAR, NVARCHAR, CHAR, NCHAR.
bool IsCharacter(const std::string& type);

// A value assigned to a variable of the type, converted as the server converts it.
std::variant<sql::SqlValue, RunError> ToType(sql::SqlValue value, const DataType& type);

}  // namespace dmsim::tsql
