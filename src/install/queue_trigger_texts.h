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
// The stand-in ("PROFILE_NEEDS_SECURING_2"): a second trigger with the new text that queues what
// is saved while the table's trigger is dropped and created again, then is dropped itself.
std::string StandInTriggerName(const std::string& table);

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
// The text of the table's cursor trigger created under its stand-in's name.
std::string StandInTriggerText(const std::string& table, const std::string& build_date);
// The Oracle row trigger on PROFILE. It passes over the securing's own taking a read-only document
// out of that state (STATUS from 19 to 0 with both edit dates as they were), as the cursor
// triggers pass over every update that leaves both dates as they were. The override clause (empty,
// or " AND (NEW.X NOT IN ...)") joins its WHEN condition.
std::string OracleProfileTriggerText(const std::string& override_clause);

// " AND (NEW.<column> NOT IN ('1', 'Y'))" for a bypass column, " AND (NEW.<column> IN ('1',
// 'Y'))" for an include column.
std::string OverrideClause(const std::string& column, bool include);

// Drops of the named trigger, named with its owner as it was created: the plain form (Oracle and
// Sybase) and the form guarded by the catalogue.
std::string PlainDropTriggerStatement(const std::string& name);
std::string GuardedDropTriggerStatement(const std::string& name);
// The catalogue count of the named trigger (SQL Server and Sybase).
std::string TriggerCountStatement(const std::string& name);
// The Oracle trigger's status as the catalogue gives it; the owner is put in as a quoted text.
std::string OracleTriggerStatusStatement(const std::string& owner);

}  // namespace stockade
