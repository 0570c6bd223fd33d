#pragma once

// The server's built-in functions that trigger texts call, as SQLite functions that the rewriter
// calls by the names below: ISNULL, LEN, DATALENGTH, CHARINDEX, REPLACE, LEFT, RIGHT, DATEPART
// (YEAR, MONTH and DAY are DATEPART of their part), and CONVERT, which also serves CAST to the
// types the conversion helper does not take (VARCHAR(n), CHAR(n), DECIMAL(p,s), ...).
//
// Texts compare as the server's default collation compares them: CHARINDEX and REPLACE find
// their text without regard to ASCII case.

struct sqlite3;

namespace dmsim::sql {

// DMSIM_CONVERT(value, 'TYPE', length, scale, style): length is the declared length of a
// character type (NULL when none is given: 30) or the precision of DECIMAL (NULL: 18), scale
// DECIMAL's scale (NULL: 0), style CONVERT's style or NULL.
inline constexpr const char* kConvertFunction = "DMSIM_CONVERT";

// The SQLite name of a built-in function of the server's (any case); nothing when it is none of
// those above.
const char* BuiltinFunctionName(const char* server_name);

bool RegisterBuiltinFunctions(sqlite3* db);

}  // namespace dmsim::sql
