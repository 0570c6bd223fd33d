#include "dmsim/sql/server_error.h"

#include <sqlite3.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "dmsim/sql/sql_functions.h"

namespace dmsim {

namespace {

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The message after its prefix.
std::string After(const std::string& message, std::string_view prefix) {
  return message.substr(prefix.size());
}

// A column that is not there: unknown, or of a table the query does not name.
std::optional<ServerError> ColumnError(const std::string& message) {
  if (StartsWith(message, "no such column: ")) {
    // A column of a known alias (I.X) is an invalid column; an owner-qualified name whose table
    // is not in the query (OTHER.PROFILE.X) cannot be bound.
    const std::string name = After(message, "no such column: ");
    const auto dot = name.find('.');
    if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) {
      return ServerError{kSqlError, 4104,
                         "The multi-part identifier \"" + name + "\" could not be bound."};
    }
    return ServerError{
        kSqlError, 207,
        "Invalid column name '" + name.substr(dot == std::string::npos ? 0 : dot + 1) + "'."};
  }
  // "table PROFILE has no column named X" (an INSERT's column list)
  if (const auto named = message.find(" has no column named "); named != std::string::npos) {
    return ServerError{kSqlError, 207, "Invalid column name '" + message.substr(named + 21) + "'."};
  }
  return std::nullopt;
}

// An object (table, index, function, schema) that is not there, or is there already.
std::optional<ServerError> ObjectError(const std::string& message, bool dropping) {
  struct Pattern {
    std::string_view prefix;
    int number;
    std::string before, after;
  };
  const Pattern patterns[] = {
      {"no such table: ", dropping ? 3701 : 208,
       dropping ? "Cannot drop the table '" : "Invalid object name '",
       dropping ? "', because it does not exist or you do not have permission." : "'."},
      {"ambiguous column name: ", 209, "Ambiguous column name '", "'."},
      {"no such function: ", 195, "'", "' is not a recognized built-in function name."},
      {"table ", 2714, "There is already an object named '", "' in the database."},
      {"index ", 1913, "The operation failed because an index or statistics with name '",
       "' already exists."},
      {"duplicate column name: ", 2705, "Column names in each table must be unique. Column name '",
       "' is specified more than once."},
      {"no such index: ", 3701, "Cannot drop the index '",
       "', because it does not exist or you do not have permission."},
      {"unknown database ", 2760, "The specified schema name \"",
       "\" either does not exist or you do not have permission to use it."},
  };
  for (const Pattern& p : patterns) {
    if (!StartsWith(message, p.prefix)) continue;
    std::string name = After(message, p.prefix);
    if (p.number == 2714 || p.number == 1913) {  // "table X already exists"
      const auto pos = name.find(" already exists");
      if (pos == std::string::npos) continue;
      name = name.substr(0, pos);
    }
    return ServerError{kSqlError, p.number, p.before + name + p.after};
  }
  return std::nullopt;
}

// A statement that does not parse, or a row that breaks a constraint or does not fit.
std::optional<ServerError> StatementError(const std::string& message) {
  const auto near = message.find("near \"");
  if (near != std::string::npos && message.find("syntax error") != std::string::npos) {
    const auto end = message.find('"', near + 6);
    return ServerError{kSqlError, 102,
                       "Incorrect syntax near '" + message.substr(near + 6, end - near - 6) + "'."};
  }
  if (message == "incomplete input") {
    return ServerError{kSqlError, 102, "Incorrect syntax near the end of the statement."};
  }
  if (StartsWith(message, "NOT NULL constraint failed: ")) {
    const std::string column = After(message, "NOT NULL constraint failed: ");
    return ServerError{
        kSqlError, 515,
        "Cannot insert the value NULL into column '" + column + "'; column does not allow nulls."};
  }
  if (StartsWith(message, "UNIQUE constraint failed") || StartsWith(message, "PRIMARY KEY")) {
    return ServerError{kSqlError, 2627,
                       "Violation of UNIQUE KEY constraint. Cannot insert duplicate key."};
  }
  // A row that breaks a CHECK constraint or a foreign key.
  if (StartsWith(message, "CHECK constraint failed: ")) {
    return ServerError{kSqlError, 547,
                       "The statement conflicted with the CHECK constraint \"" +
                           After(message, "CHECK constraint failed: ") + "\"."};
  }
  if (StartsWith(message, "FOREIGN KEY constraint failed")) {
    return ServerError{kSqlError, 547, "The statement conflicted with the FOREIGN KEY constraint."};
  }
  if (message.find("values were supplied") != std::string::npos ||
      message.find(" values for ") != std::string::npos) {
    return ServerError{kSqlError, 213,
                       "Column name or number of supplied values does not match table definition."};
  }
  if (StartsWith(message, "sub-select returns")) {
    return ServerError{kSqlError, 116,
                       "Only one expression can be specified in the select list when the subquery "
                       "is not introduced with EXISTS."};
  }
  return std::nullopt;
}

}  // namespace

bool IsNameResolutionError(const std::string& message) {
  return StartsWith(message, "no such table: ") || StartsWith(message, "no such column: ") ||
         message.find(" has no column named ") != std::string::npos;
}

ServerError ServerErrorFromSqlite(int rc, const std::string& message, bool dropping) {
  const int primary = rc & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    return {kSqlBusy, 1222, "Lock request time out period exceeded."};
  }
  if (StartsWith(message, sql::kFunctionErrorPrefix)) {
    const std::string rest = After(message, sql::kFunctionErrorPrefix);
    const auto colon = rest.find(':');
    return {kSqlError, std::atoi(rest.substr(0, colon).c_str()), rest.substr(colon + 1)};
  }
  if (auto error = ColumnError(message)) return *error;
  if (auto error = ObjectError(message, dropping)) return *error;
  if (auto error = StatementError(message)) return *error;
  return {kSqlError, 50000, message};
}

}  // namespace dmsim
