#pragma once

#include <cstdint>
#include <string>

namespace stockade {

class Session;

// Replaces a set of equal rows by one row: a DELETE of the set, then an INSERT of the row. The
// passthrough runs each statement by itself, so an INSERT that fails after its DELETE would lose
// the row; it is tried once more, and a row that still could not be written is logged as an error
// line that names its values, so that an administrator can put it back.
class RowRewrite {
 public:
  explicit RowRewrite(Session& session) : m_session(session) {}

  // Runs the DELETE and, when it removed rows, the INSERT (twice at most); logs lost_line when
  // the row could not be written back. Nothing is inserted when the DELETE was rejected or found
  // no row, so a rerun never adds a row that was not there.
  void Replace(const std::string& delete_stmt, const std::string& insert_stmt,
               const std::string& lost_line);

  std::int64_t Removed() const { return m_removed; }
  std::int64_t Added() const { return m_added; }
  std::int64_t Lost() const { return m_lost; }
  // Empty when no row was lost; otherwise a line break and the error line that goes below a
  // command's summary, naming the log file that holds the lost rows.
  std::string LostNotice() const;

 private:
  Session& m_session;
  std::int64_t m_removed = 0;
  std::int64_t m_added = 0;
  std::int64_t m_lost = 0;
};

}  // namespace stockade
