/*
 * Reads a statement's outcome from the shared passthrough object, or copies its rows out so that
 * they outlive it. A result holds the gateway's statement number, and its readers fetch the object
 * through a check that this number is still the latest. The destructor makes the same check before
 * it releases the rows.
 */
#include "session/sql_result.h"

#include <stdexcept>

#include "platform/dm/dm_client.h"
#include "platform/error.h"
#include "session/sql_gateway.h"

namespace stockade {

std::string QueryRows::FirstValue() const {
  // No rows, a row without columns and an empty first value all give the same empty string.
  if (Rows.empty() || Rows.front().empty()) return {};
  return Rows.front().front();
}

std::vector<std::string> QueryRows::FirstRow(std::size_t columns) const {
  std::vector<std::string> row = Rows.empty() ? std::vector<std::string>() : Rows.front();
  // Pads but never cuts: asked for 3, a row of 2 gains an empty third value and a row of 5 stays
  // whole, so indexes below the count are valid.
  if (row.size() < columns) row.resize(columns);
  return row;
}

SqlResult::~SqlResult() {
  // Once a later statement has run, the rows in the object are that statement's and must not be
  // released here.
  if (m_gateway == nullptr || !m_gateway->IsCurrent(m_generation)) return;
  // A release that fails leaves the rows to the next statement, which releases them before it
  // runs; it is no reason to end the program from a destructor.
  try {
    if (platform::dm::PcdSql* sql = m_gateway->Passthrough()) sql->ReleaseResults();
  } catch (const platform::PlatformError&) {
  }
}

platform::dm::PcdSql* SqlResult::Passthrough() const {
  if (m_gateway == nullptr || !m_gateway->IsCurrent(m_generation)) {
    // A logic_error is not a PlatformError, so handlers for DM failures let this misuse through.
    throw std::logic_error("an SQL result was read after a later statement replaced it");
  }
  return m_gateway->Passthrough();
}

bool SqlResult::PassthroughLost() const { return Passthrough() == nullptr; }

bool SqlResult::Accepted() const {
  // A statement that was not run may leave an earlier one's error code in the object, which could
  // read as accepted.
  if (!m_ran) return false;
  const platform::dm::PcdSql* sql = Passthrough();
  return sql != nullptr && SqlGateway::IsAccepted(sql->ErrorCode());
}

std::int32_t SqlResult::ErrorCode() const {
  const platform::dm::PcdSql* sql = Passthrough();
  // The 0 for a lost object looks like success; PassthroughLost tells the two apart.
  return sql != nullptr ? sql->ErrorCode() : 0;
}

std::string SqlResult::ErrDescription() const {
  const platform::dm::PcdSql* sql = Passthrough();
  return sql != nullptr ? sql->ErrDescription() : std::string();
}

std::int32_t SqlResult::ErrNumber() const {
  const platform::dm::PcdSql* sql = Passthrough();
  return sql != nullptr ? sql->ErrNumber() : 0;
}

std::int32_t SqlResult::RowsAffected() const {
  const platform::dm::PcdSql* sql = Passthrough();
  return sql != nullptr ? sql->RowsAffected() : 0;
}

std::int32_t SqlResult::RowCount() const {
  const platform::dm::PcdSql* sql = Passthrough();
  return sql != nullptr ? sql->RowCount() : 0;
}

QueryRows SqlResult::CopyRows() const {
  QueryRows result;
  platform::dm::PcdSql* sql = Passthrough();
  // An empty result comes back without column names too.
  if (sql == nullptr || sql->RowCount() == 0) return result;
  const std::int32_t columns = sql->ColumnCount();
  result.Columns.reserve(static_cast<std::size_t>(columns));
  for (std::int32_t c = 1; c <= columns; ++c) result.Columns.push_back(sql->ColumnName(c));
  // The first row is already current, so it is read before NextRow is called; testing NextRow
  // first would skip it.
  do {
    std::vector<std::string> row;
    row.reserve(static_cast<std::size_t>(columns));
    for (std::int32_t c = 1; c <= columns; ++c) row.push_back(sql->ColumnValue(c));
    result.Rows.push_back(std::move(row));
  } while (sql->NextRow() != 0);
  return result;
}

std::optional<QueryRows> SqlResult::AcceptedRows() const {
  if (!Accepted()) return std::nullopt;
  return CopyRows();
}

std::optional<std::int32_t> SqlResult::ChangedRows() const {
  if (!Accepted()) return std::nullopt;
  // Nothing means refused or not run, while 0 means accepted with no row changed.
  return RowsAffected();
}

}  // namespace stockade
