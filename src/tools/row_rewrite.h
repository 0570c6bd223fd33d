#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stockade {

class Session;

// The statements of a bulk repair that loses nothing. The passthrough runs each statement by
// itself, so a repair is ordered so that the process may stop after any of them: a new row is
// written before the rows it replaces go, a DELETE names the values that were read (a row that
// another writer adds meanwhile survives), and copies of one row are reduced to one by a single
// statement that always leaves one standing.
class RowRewrite {
 public:
  explicit RowRewrite(Session& session) : m_session(session) {}

  // Runs an INSERT, once more when it was refused or wrote fewer than `at_least` rows; the rows it
  // wrote. Rows that still could not be written are counted and logged as unwritten_line (an
  // error line naming them), so that the command's summary can say so; nothing then.
  std::optional<std::int32_t> Insert(const std::string& insert_stmt,
                                     const std::string& unwritten_line, std::int32_t at_least = 1);
  // Runs a DELETE; the rows it removed are counted. False when it was not accepted.
  bool Delete(const std::string& delete_stmt);
  // Removes all but one of the rows of `table` ("[OWNER].TABLE") that meet `condition`, of which
  // `copies` were counted when they were read. Nothing to do for fewer than two copies.
  bool ReduceToOne(const std::string& table, const std::string& condition, std::int64_t copies);

  // The statement of ReduceToOne for a library's engine: DELETE TOP on SQL Server, SET ROWCOUNT
  // on Sybase, ROWNUM on Oracle. It deletes only while the rows still number `copies` or more,
  // so rows that another writer removed meanwhile never make it take the last one.
  static std::string ReduceToOneStatement(const std::string& table, const std::string& condition,
                                          std::int64_t copies, std::int32_t engine);

  std::int64_t Removed() const { return m_removed; }
  std::int64_t Added() const { return m_added; }
  std::int64_t Unwritten() const { return m_unwritten; }
  // Empty when every row was written; otherwise a line break and the error line that goes below
  // a command's summary, naming the log file that lists the rows.
  std::string UnwrittenNotice() const;

 private:
  Session& m_session;
  std::int64_t m_removed = 0;
  std::int64_t m_added = 0;
  std::int64_t m_unwritten = 0;
};

}  // namespace stockade
