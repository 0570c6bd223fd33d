#pragma once

// What every stage of the simulated server shares: the codes of a statement's answer and the
// collation that its text columns compare by.

#include <cstdint>

namespace dmsim {

// Text columns compare without regard to case and ignore trailing blanks, as SQL Server's
// default collation does. Every VARCHAR column of a library declares it.
inline constexpr const char* kCollation = "SQLSERVER_CI";

// Error codes of a rejected statement.
inline constexpr std::int32_t kSqlOk = 0;
inline constexpr std::int32_t kSqlBusy = 3;   // database busy or locked: try again
inline constexpr std::int32_t kSqlError = 1;  // any other rejection

}  // namespace dmsim
