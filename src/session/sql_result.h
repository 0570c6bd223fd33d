#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::dm {
class PcdSql;
}  // namespace platform::dm

namespace stockade {

class SqlGateway;

// The rows of a result as text, one vector of column values per row.
using SqlRows = std::vector<std::vector<std::string>>;

// A result copied out of the passthrough object: its rows and the column names the passthrough
// reports. It reads as the list of its rows; a row's columns are read from 0, by the constants
// that name the statement's columns (row[kSystemId]).
struct QueryRows {
  std::vector<std::string> Columns;
  SqlRows Rows;

  // The first column of the first row, empty when there is none: the answer of a statement that
  // asks for one value.
  std::string FirstValue() const;
  // The first row of an answer whose SELECT names `columns` columns, read by the statement's
  // column constants. A column the row lacks, and every column when there is no row, reads empty,
  // as the passthrough reads NULL.
  std::vector<std::string> FirstRow(std::size_t columns) const;

  bool empty() const { return Rows.empty(); }
  std::size_t size() const { return Rows.size(); }
  const std::vector<std::string>& at(std::size_t row) const { return Rows.at(row); }
  const std::vector<std::string>& operator[](std::size_t row) const { return Rows[row]; }
  const std::vector<std::string>& front() const { return Rows.front(); }
  SqlRows::const_iterator begin() const { return Rows.begin(); }
  SqlRows::const_iterator end() const { return Rows.end(); }
  SqlRows::iterator begin() { return Rows.begin(); }
  SqlRows::iterator end() { return Rows.end(); }
};

// The result of one statement run through the gateway (only the gateway makes one, so that its
// generation is always the statement's own). The passthrough object holds one result at a time;
// this object reads it there and releases it when it goes out of scope, so no caller releases by
// hand.
//
// Every reader below may throw:
// - std::logic_error when a later statement ran after this one (the passthrough then holds that
//   statement's rows): reading it is a programming error. Such a result releases nothing either.
// - platform::PlatformError when the passthrough object fails the call, as the DM client's
//   objects can.
class [[nodiscard]] SqlResult {
 public:
  SqlResult(SqlResult&& other) noexcept
      : m_gateway(other.m_gateway), m_ran(other.m_ran), m_generation(other.m_generation) {
    other.m_gateway = nullptr;
  }
  SqlResult(const SqlResult&) = delete;
  SqlResult& operator=(const SqlResult&) = delete;
  SqlResult& operator=(SqlResult&&) = delete;
  ~SqlResult();

  // The statement was empty or reached the server; false when the session objects are lost or a
  // DM call failed.
  bool Ran() const { return m_ran; }
  // The passthrough object that holds the result is gone (none was there to run the statement,
  // or it was let go since). The error code and the counts below then read 0 and the texts and
  // rows empty, as for an accepted statement without rows (though Accepted says false): a caller
  // to whom the difference matters asks this.
  bool PassthroughLost() const;
  // It reached the server and the server accepted it (error code 0 or 9).
  bool Accepted() const;
  // The passthrough's error code and text; 0 and empty when the passthrough object is lost.
  std::int32_t ErrorCode() const;
  std::string ErrDescription() const;
  // The DM's own error number beside the error code; 0 when the passthrough object is lost.
  std::int32_t ErrNumber() const;
  std::int32_t RowsAffected() const;
  std::int32_t RowCount() const;
  // Every row from the current one on, with the column names. Run gives a result on its first row
  // and only this reader moves on, so the first copy holds every row.
  QueryRows CopyRows() const;

  // The rows when the statement was accepted; nothing when it could not be run or was rejected.
  std::optional<QueryRows> AcceptedRows() const;
  // The rows the statement changed when it was accepted; nothing otherwise.
  std::optional<std::int32_t> ChangedRows() const;

 private:
  friend class SqlGateway;
  SqlResult(SqlGateway& gateway, bool ran, std::uint64_t generation)
      : m_gateway(&gateway), m_ran(ran), m_generation(generation) {}

  // The passthrough object holding this result; null when it is lost. Throws when a later
  // statement has replaced the result.
  platform::dm::PcdSql* Passthrough() const;

  SqlGateway* m_gateway;  // null once moved from
  bool m_ran;
  std::uint64_t m_generation;
};

}  // namespace stockade
