#pragma once

// The simulated SQL passthrough: statements run on the bound library's database through its SQL
// Server dialect, and the result is held as a copy, so reading it never holds a database lock.

#include <cstdint>
#include <memory>
#include <string>

#include "dmsim/dm/sim_core.h"
#include "dmsim/server/library_db.h"
#include "platform/dm/dm_client.h"

namespace dmsim {

class SimPcdSql : public platform::dm::PcdSql {
 public:
  // Until SetLibrary binds it, the passthrough works on the primary library.
  explicit SimPcdSql(std::shared_ptr<SimCore> core);

  std::int32_t SetDST(const std::string& security_token) override;
  // 0 when the library exists; an unknown name leaves the passthrough unbound, so every later
  // Execute fails.
  std::int32_t SetLibrary(const std::string& library_name) override;
  // The bound library's engine code; 0 when unbound.
  std::int32_t DatabaseVendor() const override;
  std::int32_t Execute(const std::string& statement) override;
  std::int32_t ErrorCode() const override { return m_result.ErrorCode; }
  std::int32_t ErrNumber() const override { return m_result.ErrNumber; }
  std::string ErrDescription() const override { return m_result.ErrDescription; }
  std::int32_t RowsAffected() const override { return m_result.RowsAffected; }
  std::int32_t RowCount() const override { return static_cast<std::int32_t>(m_result.Rows.size()); }
  std::int32_t ColumnCount() const override {
    return static_cast<std::int32_t>(m_result.ColumnNames.size());
  }
  // Out-of-range columns and rows read as an empty text.
  // Raises the lost-server error where Faults::ColumnNameRaisesContaining says.
  std::string ColumnName(std::int32_t column) const override;
  std::string ColumnValue(std::int32_t column) const override;
  // 0 when the row exists; otherwise nonzero and no row is current.
  std::int32_t SetRow(std::int32_t row) override;
  std::int32_t NextRow() override;
  // Drops the rows and columns; the error and rows-affected values of the statement stay.
  void ReleaseResults() override;
  std::int32_t getNextKey(const std::string& key_name) override;

 private:
  // The bound library's database, or nothing.
  LibraryDb* Database() const;
  bool ServerInterfaceFaultApplies(const std::string& statement);
  // Arms the raise of ColumnName when the statement is the one Faults names.
  void ArmColumnNameFault(const std::string& statement);

  std::shared_ptr<SimCore> m_core;
  std::string m_library;          // the bound library's configured name; empty = unbound
  std::string m_unknown_library;  // the name of a failed SetLibrary
  SqlOutcome m_result;
  std::int32_t m_row = 0;  // 0-based current row; == RowCount() when none is current
  // The next ColumnName of this result raises; reading it disarms it, so the raise is a read's.
  mutable bool m_column_name_raises = false;
};

}  // namespace dmsim
