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

// The rows of a result as text, column 1 first.
using SqlRows = std::vector<std::vector<std::string>>;

// Column 1 of the first row as a number (as NumericValue reads it); 0 when there is none.
double FirstNumber(const SqlRows& rows);

// A result copied out of the passthrough object: its rows and the column names the passthrough
// reports. It reads as the list of its rows, so that a loop or an index goes over the rows.
struct QueryRows {
  std::vector<std::string> Columns;
  SqlRows Rows;

  bool Empty() const { return Rows.empty(); }
  // Column `column` (1-based) of the first row; empty when there is none.
  std::string First(std::size_t column = 1) const;
  // The first row's first value as a number; 0 when there is none.
  double Count() const { return FirstNumber(Rows); }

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

inline double FirstNumber(const QueryRows& rows) { return rows.Count(); }

// The result of one statement run through the gateway. The passthrough object holds one result
// at a time; this object reads it and releases it when it goes out of scope, so no caller releases
// by hand. Reading it after a later statement ran is a programming error (the passthrough then
// holds that statement's rows) and throws std::logic_error; such a result no longer releases
// anything either.
class [[nodiscard]] SqlResult {
 public:
  SqlResult(SqlGateway& gateway, bool ran, std::uint64_t generation)
      : m_gateway(&gateway), m_ran(ran), m_generation(generation) {}
  SqlResult(SqlResult&& other) noexcept
      : m_gateway(other.m_gateway), m_ran(other.m_ran), m_generation(other.m_generation) {
    other.m_gateway = nullptr;
  }
  SqlResult(const SqlResult&) = delete;
  SqlResult& operator=(const SqlResult&) = delete;
  SqlResult& operator=(SqlResult&&) = delete;
  ~SqlResult();

  // The statement was empty or reached the server (RunSQL's answer); false when the session
  // objects are lost or a DM call failed.
  bool Ran() const { return m_ran; }
  // It reached the server and the server accepted it (error code 0 or 9).
  bool Accepted() const;
  // The passthrough's error code and text; 0 and empty when the passthrough object is lost.
  std::int32_t ErrorCode() const;
  std::string ErrDescription() const;
  // The DM's own error number beside the error code; 0 when the passthrough object is lost.
  std::int32_t ErrNumber() const;
  std::int32_t RowsAffected() const;
  std::int32_t RowCount() const;
  // Column 1 of the current row; empty when there is no row.
  std::string FirstValue() const { return Value(1); }
  // Column `column` (1-based) of the current row; empty when there is no row or no such column.
  std::string Value(std::int32_t column) const;
  // Every row from the current one on, with the column names.
  QueryRows CopyRows() const;

  // The rows when the statement was accepted; nothing when it could not be run or was rejected.
  std::optional<QueryRows> AcceptedRows() const;
  // The rows the statement changed when it was accepted; nothing otherwise.
  std::optional<std::int32_t> ChangedRows() const;

 private:
  // The passthrough object holding this result; null when it is lost. Throws when a later
  // statement has replaced the result.
  platform::dm::PcdSql* Passthrough() const;

  SqlGateway* m_gateway;  // null once moved from
  bool m_ran;
  std::uint64_t m_generation;
};

}  // namespace stockade
