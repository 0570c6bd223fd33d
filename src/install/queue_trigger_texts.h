#pragma once

// The texts of the queue triggers: the two cursor triggers of SQL Server and Sybase libraries and
// the row trigger of Oracle libraries, and the statements around their installation. Names stand
// as "[OWNER].NAME" for the SQL gateway, which also turns TRY_CAST into CAST on old servers.

#include <string>

namespace stockade {

// The trigger tables and the triggers named after them.
inline constexpr const char* kProfileTable = "PROFILE";
inline constexpr const char* kFilePartTable = "PD_FILE_PART";
std::string TriggerName(const std::string& table);  // "PROFILE_NEEDS_SECURING"

// The cursor trigger on PROFILE: queues a profile that is inserted, or whose edit dates changed,
// under the document-type and status rules of its text. Every line ends with CR LF. A build date
// that is not empty is written, in capitals, into a comment near the top.
//
// Each trigger replaces the document's queue rows by one waiting row, except a row that a
// workstation holds (STATUS 1, its name in LOCKED_BY): that claim survives the edit, so no other
// workstation takes the document up while it is being secured; the waiting row beside it is
// worked once the holder lets go.
std::string ProfileTriggerText(const std::string& build_date);
// The cursor trigger on PD_FILE_PART: queues every profile that refers to an inserted or updated
// file part.
std::string FilePartTriggerText(const std::string& build_date);
// The Oracle row trigger on PROFILE; the override clause (empty, or " AND (NEW.X NOT IN ...)")
// joins its WHEN condition.
std::string OracleProfileTriggerText(const std::string& override_clause);

// " AND (NEW.<column> NOT IN ('1', 'Y'))" for a bypass column, " AND (NEW.<column> IN ('1',
// 'Y'))" for an include column.
std::string OverrideClause(const std::string& column, bool include);

// Drops: the plain form (Oracle and Sybase) and the form guarded by the catalogue.
std::string PlainDropTriggerStatement(const std::string& table);
std::string GuardedDropTriggerStatement(const std::string& table);
// The catalogue count of the table's trigger (SQL Server and Sybase).
std::string TriggerCountStatement(const std::string& table);
// The Oracle trigger's status as the catalogue gives it; the owner is put in as a quoted text.
std::string OracleTriggerStatusStatement(const std::string& owner);

}  // namespace stockade
