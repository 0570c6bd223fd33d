/*
 * Finds out whether the current library has a given table and how many link or queue rows it
 * holds. Static builders make the SQL text from plain arguments; the running methods hand that
 * text to the session's SQL object and turn the first value of the result into an answer or a
 * count. A PlatformError is logged and becomes Unknown or 0, so a count of 0 does not prove that
 * the table is empty.
 */
#include "session/existence_queries.h"

#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"

namespace stockade {

namespace {
const std::string& kSep = kSeparatorLine;
}  // namespace

std::string ExistenceQueries::TableExistsStatement(std::int32_t engine,
                                                   const std::string& table_name) {
  // Quoted because the name is placed inside a string literal in each statement built here.
  const std::string name = SqlQuote(table_name);
  if (IsOracleEngine(engine)) {
    // Only the schema in force: a table of the same name in another schema is not ours.
    return "SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = '" + name +
           "' AND OWNER = '[OWNER]'";
  }
  if (engine == 6) {
    return "select count(*) from sysobjects where id = object_id('[OWNER]." + name + "') ";
  }
  // Here the name is looked up in the library's own DOCSTABLE. Both sides are upper-cased, so
  // "Profile" also finds a row stored as PROFILE.
  if (engine == 0) {
    return "SELECT COUNT(*) FROM [OWNER].DOCSTABLE WHERE UPPER(TABLE_NAME) = '" +
           SqlQuote(ToUpper(table_name)) + "'";
  }
  // The mask keeps only the low four bits of sysstat: 0x53 gives 3 and counts, 0x52 gives 2 and
  // does not.
  return "select count(*) from sysobjects where id = object_id('[OWNER]." + name +
         "') and sysstat & 0xf = 3 ";
}

std::string ExistenceQueries::CountLinkRowsStatement(const std::optional<std::string>& table_name,
                                                     std::optional<std::int32_t> thing) {
  std::string statement = "SELECT COUNT(*) FROM [OWNER].STOCKADE_LINK";
  if (table_name) statement += " WHERE TABLE_NAME = '" + SqlQuote(*table_name) + "'";
  if (thing) {
    // The keyword depends on whether the table condition was written: a THING of 12 alone follows
    // WHERE, but after a table name it follows AND.
    statement += table_name ? " AND " : " WHERE ";
    statement += " THING = " + FormatWhole(*thing);
  }
  return statement;
}

std::string ExistenceQueries::CountQueueRowsStatement(std::optional<std::int32_t> status) {
  std::string statement =
      "SELECT COUNT(*) FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = '[OWNER].PROFILE'";
  if (status) statement += " AND STATUS = " + FormatWhole(*status);
  return statement;
}

TableAnswer ExistenceQueries::TableExistence(const std::string& table_name) {
  Session& s = m_session;
  SessionLog::VerboseSuspension quiet(s.Log, true);
  try {
    const SqlResult result = s.Sql.Run(TableExistsStatement(s.Library.DatabaseEngine, table_name));
    // Must come before the value is read: a refused statement has to end as Unknown and not pass
    // for a count that means Missing.
    if (!result.Accepted()) return TableAnswer::Unknown;
    const std::string count = result.CopyRows().FirstValue();
    return NumericValue(count) > 0 ? TableAnswer::Exists : TableAnswer::Missing;
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
    return TableAnswer::Unknown;
  }
}

bool ExistenceQueries::TableExists(const std::string& table_name) {
  return TableExistence(table_name) == TableAnswer::Exists;
}

std::int32_t ExistenceQueries::CountLinkRows(const std::optional<std::string>& table_name,
                                             std::optional<std::int32_t> thing) {
  Session& s = m_session;
  // Unlike the other queries here, this one leaves verbose logging alone when the user has asked
  // to see errors.
  SessionLog::VerboseSuspension quiet(s.Log, !s.Options.DisplayErrors);
  std::int32_t count = 0;
  try {
    const std::string library = s.CurrentLibraryName();
    if (!s.Library.StockadeInstalled) {
      s.WriteLog(
          "Error: Stockade_Link count could not execute because Stockade not installed in "
          "library " +
          library);
      s.WriteLog(kSep);
      return 0;
    }
    if (!s.TableExists("STOCKADE_LINK")) {
      s.WriteLog(
          "Error: Stockade_Link count could not execute because Stockade_Link table not "
          "installed in library " +
          library);
      s.WriteLog(kSep);
      return 0;
    }
    s.ShowStatus("Counting STOCKADE_LINK rows at " + FormatTimeAmPm(s.Clock().LocalNow()));
    s.WriteLog(kSep);
    const std::string statement = CountLinkRowsStatement(table_name, thing);
    // A lost passthrough object has no error number and no rows: the count is 0.
    const SqlResult result = s.Sql.Run(statement);
    // An SQL error is only logged here; the count is still taken from whatever rows the result
    // carries.
    if (const std::int32_t number = result.ErrNumber(); number != 0) {
      s.WriteLog("Error: (" + FormatWhole(number) + ") Executing SQL Statement " + statement);
      s.WriteLog(kSep);
    }
    count = WholeValue(result.CopyRows().FirstValue());
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
  }
  return count;
}

std::int32_t ExistenceQueries::CountQueueRows(std::optional<std::int32_t> status) {
  Session& s = m_session;
  // Leaves before any statement runs, so a library that is not set up produces no SQL error for
  // the queue table.
  if (!s.Library.StockadeInstalled) return 0;
  SessionLog::VerboseSuspension quiet(s.Log, true);
  std::int32_t count = 0;
  try {
    count = WholeValue(s.Sql.Run(CountQueueRowsStatement(status)).CopyRows().FirstValue());
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
  }
  return count;
}

}  // namespace stockade
