// A program's run: the instruction loop, which sends errors to CATCH or ends the run with them,
// and the steps that run for every row of a trigger's cursor (conditions, assignments, writes,
// FETCH), here with the loop so that they go into it.

#include "dmsim/tsql/tsql_runner.h"

#include <sqlite3.h>

#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "dmsim/sql/server_codes.h"
#include "dmsim/sql/sql_functions.h"
#include "dmsim/tsql/tsql_conversion.h"
#include "dmsim/tsql/tsql_execution.h"
#include "dmsim/tsql/tsql_raised_message.h"
#include "dmsim/tsql/tsql_run_errors.h"

namespace dmsim::tsql {

namespace {

using Value = sql::SqlValue;
using Kind = sql::SqlValue::Kind;

}  // namespace

PreparedProgram::Execution::Execution(PreparedProgram& program, Host& host, int tran_count,
                                      std::int64_t row_count)
    : m_p(program),
      m_code(program.m_program.Code),
      m_host(host),
      m_schema(host.SchemaVersion()),
      m_tran_count(tran_count),
      m_vars(program.m_program.Variables.size()),
      m_cursors(program.m_program.Cursors.size()),
      m_row_count(row_count) {}

PreparedProgram::Execution::~Execution() {
  for (Cursor& cursor : m_cursors) Stop(cursor);
}

std::optional<RunError> PreparedProgram::Execution::Run() {
  if (!m_p.m_program.Tables.empty()) {
    if (auto error = m_p.MakeTables(true)) return Failure(*error);
  }
  std::size_t pc = 0;
  while (pc < m_code.size()) {
    const Instruction& ins = m_code[pc];
    while (m_try.size() > static_cast<std::size_t>(ins.TryDepth)) m_try.pop_back();
    while (m_caught.size() > static_cast<std::size_t>(ins.CatchDepth)) m_caught.pop_back();
    std::size_t next = pc + 1;
    std::optional<RunError> error = Step(pc, ins, next);
    if (error) {
      if (!error->Catchable) return Failure(*error);
      m_error = error->Number;
      if (!m_try.empty()) {
        if (m_xact_abort) m_doomed = true;
        m_caught.push_back(*error);
        next = static_cast<std::size_t>(m_try.back());
        m_try.pop_back();
      } else if (m_xact_abort && !error->Raised) {
        return Failure(*error);
      } else {
        m_host.Returned(*error);
      }
    } else if (ins.Code != Op::Jump && ins.Code != Op::JumpUnless && ins.Code != Op::TryBegin &&
               ins.Code != Op::TryEnd) {
      m_error = 0;
    }
    if (m_returned) break;
    pc = next;
  }
  if (m_doomed) return Failure(RunError{});
  // Once the firing statement's transaction ended here, the batch ends when the body does,
  // also when the body began another transaction since (which the batch's end rolls back).
  if (m_ended) return TransactionEndedInTrigger();
  return std::nullopt;
}

RunError PreparedProgram::Execution::Failure(const RunError& error) const {
  if (!m_doomed) return error;
  return AbortedInUncommittableTransaction();
}

std::optional<RunError> PreparedProgram::Execution::Step(std::size_t pc, const Instruction& ins,
                                                         std::size_t& next) {
  switch (ins.Code) {
    case Op::Assign:
      return AssignStep(pc, ins);
    case Op::SelectAssign:
      return SelectAssignStep(pc, ins);
    case Op::Run:
      return RunStep(pc);
    case Op::Print:
      return PrintStep(pc);
    case Op::JumpUnless:
      return JumpUnlessStep(pc, ins, next);
    case Op::Jump:
      next = static_cast<std::size_t>(ins.Target);
      return std::nullopt;
    case Op::DeclareCursor:
      return DeclareCursorStep(pc, ins);
    case Op::Open:
      return OpenStep(ins);
    case Op::Fetch:
      return FetchStep(ins);
    case Op::Close:
      return CloseStep(ins);
    case Op::Deallocate:
      return DeallocateStep(ins);
    case Op::BeginTran:
      return BeginTranStep();
    case Op::CommitTran:
      return CommitTranStep();
    case Op::RollbackTran:
      return RollbackTranStep();
    case Op::SetXactAbort:
      m_xact_abort = ins.Flag;
      [[fallthrough]];
    case Op::SetOption:  // any other option only resets @@ROWCOUNT
      m_row_count = 0;
      return std::nullopt;
    case Op::TryBegin:
      m_try.push_back(ins.Target);
      return std::nullopt;
    case Op::TryEnd:
      if (!m_try.empty()) m_try.pop_back();
      next = static_cast<std::size_t>(ins.Target);
      return std::nullopt;
    case Op::Raise:
      return RaiseStep(pc, ins);
    case Op::Return:
      m_returned = true;
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::Execution::AssignStep(std::size_t pc,
                                                               const Instruction& ins) {
  Value value;
  if (auto error = Query(pc, nullptr, &value)) return error;
  return Assign(ins.Vars[0], std::move(value));
}

std::optional<RunError> PreparedProgram::Execution::SelectAssignStep(std::size_t pc,
                                                                     const Instruction& ins) {
  ResultRows rows;
  if (auto error = Query(pc, &rows)) return error;
  if (rows.Count() == 0) return std::nullopt;
  const Value* last = rows.Row(rows.Count() - 1);
  for (std::size_t i = 0; i < ins.Vars.size() && i < rows.Width; ++i) {
    if (auto error = Assign(ins.Vars[i], last[i])) return error;
  }
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::Execution::RunStep(std::size_t pc) {
  if (auto error = Prepared(pc)) return error;
  if (m_p.m_statements[pc]->Kind == sql::StepKind::Write) return Write(pc);
  return Query(pc, nullptr);
}

// PRINT: the message is evaluated and goes nowhere.
std::optional<RunError> PreparedProgram::Execution::PrintStep(std::size_t pc) {
  Value message;
  if (auto error = Query(pc, nullptr, &message)) return error;
  m_row_count = 0;
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::Execution::JumpUnlessStep(std::size_t pc,
                                                                   const Instruction& ins,
                                                                   std::size_t& next) {
  Value value;
  if (auto error = Query(pc, nullptr, &value)) return error;
  const bool holds = value.Type == Kind::Integer && value.Integer == 1;
  if (!holds) next = static_cast<std::size_t>(ins.Target);
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::Execution::FetchStep(const Instruction& ins) {
  Cursor* cursor = DeclaredCursor(ins);
  if (!cursor) return NoCursor(CursorName(ins));
  if (!cursor->Open) return CursorNotOpen();
  if (cursor->Live != nullptr) return FetchLive(*cursor, ins);
  // FETCH sets @@ROWCOUNT to 1 also past the last row: the server documents no exception.
  m_row_count = 1;
  if (cursor->Next >= cursor->Rows.Count()) {
    m_fetch_status = -1;
    return std::nullopt;
  }
  // FETCH NEXT only: a row is read once, so its values move into the variables.
  Value* row = cursor->Rows.Row(cursor->Next++);
  if (!ins.Vars.empty() && ins.Vars.size() != cursor->Rows.Width) return FetchMismatch();
  for (std::size_t i = 0; i < ins.Vars.size(); ++i) {
    if (auto error = Assign(ins.Vars[i], std::move(row[i]))) return error;
  }
  m_fetch_status = 0;
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::Execution::FetchLive(Cursor& cursor,
                                                              const Instruction& ins) {
  m_row_count = 1;
  if (cursor.Done) {
    m_fetch_status = -1;
    return std::nullopt;
  }
  sqlite3_stmt* stmt = cursor.Live;
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW) {
    cursor.Done = true;
    m_fetch_status = -1;
    if (rc == SQLITE_DONE) return std::nullopt;
    const RunError error = StatementError(rc, sqlite3_errmsg(m_p.m_db));
    sqlite3_reset(stmt);
    return error;
  }
  const auto columns = static_cast<std::size_t>(sqlite3_column_count(stmt));
  if (!ins.Vars.empty() && ins.Vars.size() != columns) return FetchMismatch();
  for (std::size_t i = 0; i < ins.Vars.size(); ++i) {
    if (auto error = AssignColumn(ins.Vars[i], stmt, static_cast<int>(i))) return error;
  }
  m_fetch_status = 0;
  return std::nullopt;
}

// Assign of a column of the current row: an INT, and a date-time text the variable holds
// already or takes into the room it has, go straight into the variable.
std::optional<RunError> PreparedProgram::Execution::AssignColumn(int slot, sqlite3_stmt* stmt,
                                                                 int column) {
  Value& variable = m_vars[static_cast<std::size_t>(slot)];
  sqlite3_value* value = sqlite3_column_value(stmt, column);
  const int type = sqlite3_value_type(value);
  if (type == SQLITE_NULL) {
    variable.Type = Kind::Null;
    variable.Integer = 0;
    variable.Real = 0;
    variable.Text.clear();
    return std::nullopt;
  }
  switch (m_p.m_kinds[static_cast<std::size_t>(slot)]) {
    case VariableKind::Int:
      if (type == SQLITE_INTEGER) {
        const sqlite3_int64 number = sqlite3_value_int64(value);
        if (number >= INT32_MIN && number <= INT32_MAX) {
          variable.Type = Kind::Integer;
          variable.Integer = number;
          return std::nullopt;
        }
      }
      break;
    case VariableKind::DateTime:
      if (type == SQLITE_TEXT) {
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
        const std::string_view text(bytes != nullptr ? bytes : "",
                                    static_cast<std::size_t>(sqlite3_value_bytes(value)));
        if (variable.Type == Kind::Text && variable.Text == text) return std::nullopt;
        if (sql::IsCanonicalDateTime(text)) {
          variable.Type = Kind::Text;
          variable.Text.assign(text);
          return std::nullopt;
        }
      }
      break;
    case VariableKind::VarChar:
      if (type == SQLITE_TEXT) {
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
        std::size_t length = static_cast<std::size_t>(sqlite3_value_bytes(value));
        const std::int32_t room =
            m_p.m_program.Variables[static_cast<std::size_t>(slot)].Type.Length;
        if (room > 0 && length > static_cast<std::size_t>(room)) {
          length = static_cast<std::size_t>(room);
        }
        variable.Type = Kind::Text;
        variable.Text.assign(bytes != nullptr ? bytes : "", length);
        return std::nullopt;
      }
      break;
    case VariableKind::Other:
      break;
  }
  return Assign(slot, ColumnValue(stmt, column));
}

std::optional<RunError> PreparedProgram::Execution::Assign(int slot, Value value) {
  // The common cases of a cursor's columns, without the general conversion: an INT into an
  // INT variable, and a stored date-time into a DATETIME one (the same text as the variable
  // holds passed the test before).
  Value& variable = m_vars[static_cast<std::size_t>(slot)];
  switch (m_p.m_kinds[static_cast<std::size_t>(slot)]) {
    case VariableKind::Int:
      if (value.Type == Kind::Integer && value.Integer >= INT32_MIN && value.Integer <= INT32_MAX) {
        variable.Type = Kind::Integer;
        variable.Integer = value.Integer;
        return std::nullopt;
      }
      break;
    case VariableKind::DateTime:
      if (value.Type == Kind::Text) {
        if (variable.Type == Kind::Text && variable.Text == value.Text) return std::nullopt;
        if (sql::IsCanonicalDateTime(value.Text)) {
          variable.Type = Kind::Text;
          variable.Text = std::move(value.Text);
          return std::nullopt;
        }
      }
      break;
    case VariableKind::VarChar:
    case VariableKind::Other:
      break;
  }
  auto converted =
      ToType(std::move(value), m_p.m_program.Variables[static_cast<std::size_t>(slot)].Type);
  if (auto* error = std::get_if<RunError>(&converted)) return *error;
  m_vars[static_cast<std::size_t>(slot)] = std::get<Value>(std::move(converted));
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::Execution::RaiseStep(std::size_t pc,
                                                              const Instruction& ins) {
  int severity = ins.Severity;
  int state = ins.State;
  std::vector<Value> arguments;
  if (!ins.Sql.empty()) {
    ResultRows rows;
    if (auto error = Query(pc, &rows)) return error;
    Value* values = rows.Row(0);
    for (int* number : {&severity, &state}) {
      auto converted = ToType(std::move(*values++), DataType{"INT"});
      if (auto* error = std::get_if<RunError>(&converted)) return *error;
      if (std::get<Value>(converted).Type == Kind::Integer) {
        *number = static_cast<int>(std::get<Value>(converted).Integer);
      }
    }
    arguments.assign(std::make_move_iterator(values),
                     std::make_move_iterator(rows.Row(0) + rows.Width));
  }
  std::string text = ins.Text;
  if (!ins.Vars.empty()) {  // a character variable's text; NULL raises an empty message
    const Value& held = m_vars[static_cast<std::size_t>(ins.Vars[0])];
    text = held.Type == Kind::Text ? held.Text : std::string();
  }
  auto message = RaisedMessage(text, arguments);
  if (auto* error = std::get_if<RunError>(&message)) return *error;
  m_row_count = 0;
  // Severity 10 or lower is an informational message: no CATCH, and @@ERROR stays 0. A negative
  // state is 1.
  if (severity <= 10) return std::nullopt;
  RunError raised{kSqlError, ins.Number, std::get<std::string>(std::move(message)), true, true};
  raised.Severity = severity;
  raised.State = state < 0 ? 1 : state;
  return raised;
}

std::optional<RunError> PreparedProgram::Run(Host& host, int tran_count, std::int64_t row_count) {
  return Execution(*this, host, tran_count, row_count).Run();
}

}  // namespace dmsim::tsql
