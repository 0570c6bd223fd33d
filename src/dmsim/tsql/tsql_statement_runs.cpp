// Running a program's statements: the variables bound as parameters, a pure statement's
// answers kept and taken again, the rows read.

#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dmsim/tsql/tsql_execution.h"
#include "dmsim/tsql/tsql_run_errors.h"

namespace dmsim::tsql {

namespace {

using Value = sql::SqlValue;
using Kind = sql::SqlValue::Kind;

// Binds a value; its text is copied unless `lasting` says it stays unchanged until the statement
// is reset and bound again.
void Bind(sqlite3_stmt* stmt, int index, const Value& value, bool lasting = false) {
  switch (value.Type) {
    case Kind::Null:
      sqlite3_bind_null(stmt, index);
      break;
    case Kind::Integer:
      sqlite3_bind_int64(stmt, index, value.Integer);
      break;
    case Kind::Real:
      sqlite3_bind_double(stmt, index, value.Real);
      break;
    case Kind::Text:
      sqlite3_bind_text(stmt, index, value.Text.c_str(), static_cast<int>(value.Text.size()),
                        lasting ? SQLITE_STATIC : SQLITE_TRANSIENT);
      break;
  }
}

Value Integer(std::int64_t number) {
  Value value;
  value.Type = Kind::Integer;
  value.Integer = number;
  return value;
}

bool SameValue(const Value& a, const Value& b) {
  if (a.Type != b.Type) return false;
  switch (a.Type) {
    case Kind::Null:
      return true;
    case Kind::Integer:
      return a.Integer == b.Integer;
    case Kind::Real:
      return std::bit_cast<std::uint64_t>(a.Real) == std::bit_cast<std::uint64_t>(b.Real);
    case Kind::Text:
      return a.Text == b.Text;
  }
  return false;
}

}  // namespace

sql::SqlValue ColumnValue(sqlite3_stmt* stmt, int column) {
  Value value;
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
      break;
    case SQLITE_INTEGER:
      value.Type = Kind::Integer;
      value.Integer = sqlite3_column_int64(stmt, column);
      break;
    case SQLITE_FLOAT:
      value.Type = Kind::Real;
      value.Real = sqlite3_column_double(stmt, column);
      break;
    default: {
      // Read as bytes: text needs no terminating zero here, which SQLite would otherwise copy
      // the value to add.
      value.Type = Kind::Text;
      const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt, column));
      value.Text.assign(text != nullptr ? text : "",
                        static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
      break;
    }
  }
  return value;
}

int ReadRows(sqlite3_stmt* stmt, ResultRows* rows, Value* first, int* count) {
  if (first) *first = Value{};
  *count = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (first && *count == 0 && sqlite3_column_count(stmt) > 0) *first = ColumnValue(stmt, 0);
    ++*count;
    if (!rows) continue;
    const int columns = sqlite3_column_count(stmt);
    rows->Width = static_cast<std::size_t>(columns);
    for (int c = 0; c < columns; ++c) rows->Cells.push_back(ColumnValue(stmt, c));
  }
  return rc;
}

Value PreparedProgram::Execution::Variable(int slot) const {
  switch (slot) {
    case kFetchStatusSlot:
      return Integer(m_fetch_status);
    case kRowCountSlot:
      return Integer(m_row_count);
    case kTranCountSlot:
      return Integer(m_tran_count);
    case kErrorSlot:
      return Integer(m_error);
    case kXactStateSlot:
      return Integer(m_doomed ? -1 : m_tran_count > 0 ? 1 : 0);
    case kErrorNumberSlot:
    case kErrorMessageSlot:
    case kErrorSeveritySlot:
    case kErrorStateSlot:
      return CaughtError(slot);
    default:
      if (slot <= kUpdatedSlot) {
        const auto column = static_cast<std::size_t>(kUpdatedSlot - slot);
        return Integer(m_host.StatementSets(m_p.m_program.UpdatedColumns[column]) ? 1 : 0);
      }
      return m_vars[static_cast<std::size_t>(slot)];
  }
}

// What ERROR_NUMBER() and its kind read: the error of the innermost CATCH block the run is in,
// NULL outside every CATCH block.
Value PreparedProgram::Execution::CaughtError(int slot) const {
  if (m_caught.empty()) return Value{};
  const RunError& error = m_caught.back();
  if (slot == kErrorMessageSlot) {
    Value message;
    message.Type = Kind::Text;
    message.Text = error.Message;
    return message;
  }
  return Integer(slot == kErrorNumberSlot     ? error.Number
                 : slot == kErrorSeveritySlot ? error.Severity
                                              : error.State);
}

const Value& PreparedProgram::Execution::Parameter(int slot, Value& scratch) const {
  if (slot >= 0) return m_vars[static_cast<std::size_t>(slot)];
  scratch = Variable(slot);
  return scratch;
}

std::variant<PreparedProgram::Statement*, RunError> PreparedProgram::Execution::Bound(
    std::size_t index) {
  if (auto error = Prepared(index)) return *error;
  Statement* s = m_p.m_statements[index].get();
  sqlite3_reset(s->Stmt);
  for (std::size_t i = 0; i < s->Params.size(); ++i) {
    const int slot = s->Params[i];
    // A declared variable changes only after the statement has run and been reset, so its
    // text is bound without a copy.
    if (slot >= 0) {
      Bind(s->Stmt, static_cast<int>(i + 1), m_vars[static_cast<std::size_t>(slot)], true);
    } else {
      Bind(s->Stmt, static_cast<int>(i + 1), Variable(slot));
    }
  }
  return s;
}

std::optional<RunError> PreparedProgram::Execution::Query(std::size_t index, ResultRows* rows,
                                                          Value* first) {
  Statement* pure = nullptr;
  if (rows == nullptr && first != nullptr) {
    if (auto error = Prepared(index)) return error;
    Statement* s = m_p.m_statements[index].get();
    if (s->Pure && s->Kept->Remembers()) {
      pure = s;
      const Statement::Answer* answer = Remembered(*s);
      s->Kept->Judge(answer != nullptr);
      if (answer != nullptr) {
        *first = answer->First;
        m_row_count = answer->Rows;
        return std::nullopt;
      }
    }
  }
  auto bound = Bound(index);
  if (auto* error = std::get_if<RunError>(&bound)) return *error;
  sqlite3_stmt* stmt = std::get<Statement*>(bound)->Stmt;
  int count = 0;
  const int rc = ReadRows(stmt, rows, first, &count);
  if (rc != SQLITE_DONE) {
    const RunError error = StatementError(rc, sqlite3_errmsg(m_p.m_db));
    sqlite3_reset(stmt);
    return error;
  }
  sqlite3_reset(stmt);
  // The answer is kept under the values the statement read, before it sets @@ROWCOUNT.
  if (pure != nullptr) Remember(*pure, *first, count);
  m_row_count = count;
  return std::nullopt;
}

const PreparedProgram::Statement::Answer* PreparedProgram::Execution::Remembered(
    const Statement& s) const {
  Value scratch;
  for (const Statement::Answer& answer : s.Kept->Answers) {
    bool same = true;
    for (std::size_t i = 0; same && i < s.Params.size(); ++i) {
      same = SameValue(answer.Params[i], Parameter(s.Params[i], scratch));
    }
    if (same) return &answer;
  }
  return nullptr;
}

void PreparedProgram::Execution::Remember(Statement& s, const Value& first,
                                          std::int64_t rows) const {
  // Once all are taken, the oldest answer is overwritten in place, keeping its storage.
  Statement::Memory& kept = *s.Kept;
  Statement::Answer* answer = nullptr;
  if (kept.Answers.size() < Statement::Memory::kAnswers) {
    answer = &kept.Answers.emplace_back();
  } else {
    answer = &kept.Answers[kept.NextAnswer];
    kept.NextAnswer = (kept.NextAnswer + 1) % Statement::Memory::kAnswers;
  }
  Value scratch;
  answer->Params.resize(s.Params.size());
  for (std::size_t i = 0; i < s.Params.size(); ++i) {
    answer->Params[i] = Parameter(s.Params[i], scratch);
  }
  answer->First = first;
  answer->Rows = rows;
}

std::optional<RunError> PreparedProgram::Execution::Write(std::size_t index) {
  if (m_doomed) return UncommittableTransaction();
  auto bound = Bound(index);
  if (auto* error = std::get_if<RunError>(&bound)) return *error;
  Statement* s = std::get<Statement*>(bound);
  int changes = 0;
  auto error = m_host.RunWrite(s->Stmt, s->Table, s->Change, m_tran_count, &changes);
  sqlite3_reset(s->Stmt);
  if (error) return error;
  m_row_count = changes;
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::Execution::ReadTableVariables(
    std::vector<ResultRows>& kept) {
  for (const TableVariable& table : m_p.m_program.Tables) {
    const std::string sql = "SELECT * FROM temp." + table.Table + " ORDER BY rowid";
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_p.m_db, sql.c_str(), -1, &stmt, nullptr);
    int count = 0;
    if (rc == SQLITE_OK) rc = ReadRows(stmt, &kept.emplace_back(), nullptr, &count);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) return StatementError(rc, sqlite3_errmsg(m_p.m_db));
  }
  return std::nullopt;
}

// The tables are made again, as the rollback may have taken them away, and emptied, as it may
// have brought back the rows of an earlier run.
std::optional<RunError> PreparedProgram::Execution::WriteTableVariables(
    const std::vector<ResultRows>& kept) {
  if (auto error = m_p.MakeTables(true)) return error;
  for (std::size_t t = 0; t < kept.size(); ++t) {
    const ResultRows& rows = kept[t];
    if (rows.Count() == 0) continue;
    std::string sql = "INSERT INTO temp." + m_p.m_program.Tables[t].Table + " VALUES (?";
    for (std::size_t c = 1; c < rows.Width; ++c) sql += ", ?";
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_p.m_db, (sql + ")").c_str(), -1, &stmt, nullptr);
    for (std::size_t r = 0; rc == SQLITE_OK && r < rows.Count(); ++r) {
      for (std::size_t c = 0; c < rows.Width; ++c) {
        Bind(stmt, static_cast<int>(c + 1), rows.Cells[r * rows.Width + c]);
      }
      rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(m_p.m_db);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) return StatementError(rc, sqlite3_errmsg(m_p.m_db));
  }
  return std::nullopt;
}

}  // namespace dmsim::tsql
