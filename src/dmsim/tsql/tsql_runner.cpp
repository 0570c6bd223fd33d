#include "dmsim/tsql/tsql_runner.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <variant>

#include "dmsim/sql/server_error.h"
#include "dmsim/sql/sql_functions.h"
#include "dmsim/sql/sql_lexer.h"

namespace dmsim::tsql {

namespace {

using Value = sql::SqlValue;
using Kind = sql::SqlValue::Kind;

bool IsCharacter(const std::string& type) {
  return type == "VARCHAR" || type == "NVARCHAR" || type == "CHAR" || type == "NCHAR";
}

RunError CompileError(int number, std::string message) {
  return RunError{kSqlError, number, std::move(message), false};
}

// SQLite's error on a statement, as the server reports it; names that cannot be resolved are
// compile errors, which no CATCH of the batch catches.
RunError StatementError(int rc, const std::string& message) {
  const ServerError error = ServerErrorFromSqlite(rc, message, false);
  const bool catchable = error.Code != kSqlBusy && !IsNameResolutionError(message);
  return RunError{error.Code, error.Number, error.Message, catchable};
}

// Text cut to a character type's length, and a CHAR's padded to it.
Value FitText(Value value, const DataType& type) {
  if (type.Length > 0) {
    const auto length = static_cast<std::size_t>(type.Length);
    if (value.Text.size() > length) value.Text.resize(length);
    if ((type.Name == "CHAR" || type.Name == "NCHAR") && value.Text.size() < length) {
      value.Text.resize(length, ' ');
    }
  }
  return value;
}

// A value assigned to a variable of the type, converted as the server converts it.
std::variant<Value, RunError> ToType(Value value, const DataType& type) {
  if (value.Type == Kind::Null) return value;
  const std::string& name = type.Name;
  // The common cases of a cursor's columns, without the general conversion.
  if (value.Type == Kind::Integer && (name == "INT" || name == "INTEGER") &&
      value.Integer >= INT32_MIN && value.Integer <= INT32_MAX) {
    return value;
  }
  if (value.Type == Kind::Text && name == "DATETIME" && sql::IsCanonicalDateTime(value.Text)) {
    return value;
  }
  if (value.Type == Kind::Text && IsCharacter(name)) return FitText(std::move(value), type);
  std::string cast;
  if (name == "INT" || name == "INTEGER") cast = "INT";
  if (name == "BIGINT" || name == "SMALLINT" || name == "TINYINT") cast = name;
  if (name == "DATETIME" || name == "SMALLDATETIME") cast = "DATETIME";
  if (name == "DATE") cast = "DATE";
  if (IsCharacter(name)) cast = "VARCHAR";
  if (!cast.empty()) {
    auto converted = sql::CastValue(value, cast);
    if (auto* failure = std::get_if<sql::CastFailure>(&converted)) {
      return RunError{kSqlError, failure->Number, failure->Message, true};
    }
    Value out = std::get<Value>(std::move(converted));
    return IsCharacter(name) ? FitText(std::move(out), type) : out;
  }
  // BIT and the approximate and exact numbers.
  Value out;
  double number = 0;
  if (value.Type == Kind::Integer) {
    number = static_cast<double>(value.Integer);
  } else if (value.Type == Kind::Real) {
    number = value.Real;
  } else {
    char* end = nullptr;
    number = std::strtod(value.Text.c_str(), &end);
    if (value.Text.empty() || end == nullptr || *end != '\0') {
      return RunError{kSqlError, 8114,
                      std::string("Error converting data type varchar to ") +
                          (name == "BIT" ? "bit" : "numeric") + ".",
                      true};
    }
  }
  if (name == "BIT") {
    out.Type = Kind::Integer;
    out.Integer = number != 0 ? 1 : 0;
  } else {
    out.Type = Kind::Real;
    out.Real = number;
  }
  return out;
}

Value ColumnValue(sqlite3_stmt* stmt, int column) {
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

// A query's rows, one after the other in a single run of values.
struct ResultRows {
  std::vector<Value> Cells;
  std::size_t Width = 0;  // values a row

  std::size_t Count() const { return Width == 0 ? 0 : Cells.size() / Width; }
  Value* Row(std::size_t row) { return Cells.data() + row * Width; }
};

// Steps a statement to its end: its rows into `rows` when asked for, the first row's first value
// into `first` (NULL when there is none), how many rows into `count`. SQLite's last answer.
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

// Turns the batch's variables into parameters while a statement is rewritten.
class Binder : public sql::VariableBinder {
 public:
  explicit Binder(const Program& program) : m_program(program) {}

  std::optional<std::string> Reference(const std::string& name) override {
    const auto slot = m_program.Slot(name);
    if (!slot) return std::nullopt;
    std::size_t index = 0;
    while (index < Slots.size() && Slots[index] != *slot) ++index;
    if (index == Slots.size()) Slots.push_back(*slot);
    std::string reference = "?" + std::to_string(index + 1);
    // Text variables compare under the server's collation, as text columns do.
    if (*slot >= 0 && IsCharacter(m_program.Variables[static_cast<std::size_t>(*slot)].Type.Name)) {
      reference += sql::kLiteralCollate;
    }
    return reference;
  }

  std::vector<int> Slots;  // the variable of each parameter, ?1 first

 private:
  const Program& m_program;
};

// Whether a statement's value depends on nothing but its parameters: a SELECT that reads no
// table (no FROM anywhere, so neither does any subquery) and calls only functions that give
// the same answer for the same arguments. Not GETUTCDATE, nothing of the session or the
// catalogue: any function not listed here makes the statement impure.
bool IsPureQuery(const std::string& sqlite_text) {
  static const char* const kDeterministic[] = {
      // words that may stand before "(" without calling anything
      "SELECT", "IN", "AND", "OR", "NOT", "WHEN", "THEN", "ELSE", "CASE", "IS", "CAST", "LIKE",
      "BETWEEN", "COLLATE",
      // SQLite's own deterministic functions and the dialect's (registered deterministic)
      "ABS", "COALESCE", "IFNULL", "NULLIF", "LENGTH", "LOWER", "UPPER", "SUBSTR", "SUBSTRING",
      "TRIM", "LTRIM", "RTRIM", "REPLACE", "INSTR", "ROUND", "TYPEOF", "DATEDIFF", "DATEADD",
      sql::kCastFunction, sql::kDivisorFunction, sql::kAddFunction};
  const sql::LexResult lex = sql::Tokenize(sqlite_text);
  if (!lex.error.empty()) return false;
  const sql::Token* previous = nullptr;
  bool first = true;
  for (const sql::Token& t : lex.tokens) {
    if (t.IsSpace()) continue;
    if (first && !t.IsWord("SELECT")) return false;
    first = false;
    if (t.IsWord("FROM") || t.IsWord("WITH") || t.IsWord("VALUES") || t.IsWord("CURRENT_DATE") ||
        t.IsWord("CURRENT_TIME") || t.IsWord("CURRENT_TIMESTAMP") ||
        t.kind == sql::TokenKind::Variable) {
      return false;
    }
    if (t.IsPunct("(") && previous != nullptr && previous->IsName()) {
      const bool listed =
          std::any_of(std::begin(kDeterministic), std::end(kDeterministic),
                      [previous](const char* word) { return previous->IsWord(word); });
      if (!listed || previous->kind != sql::TokenKind::Word) return false;
    }
    previous = &t;
  }
  return !first;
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

constexpr const char* kDoomedMessage =
    "The current transaction cannot be committed and cannot support operations that write to the "
    "log file. Roll back the transaction.";

RunError NoBeginTransaction(const char* statement, int number) {
  return RunError{kSqlError, number,
                  std::string("The ") + statement +
                      " TRANSACTION request has no corresponding BEGIN TRANSACTION.",
                  true};
}

}  // namespace

struct PreparedProgram::Statement {
  sqlite3_stmt* Stmt = nullptr;
  std::vector<int> Params;
  sql::StepKind Kind = sql::StepKind::Query;
  sql::Dml Change = sql::Dml::None;
  std::string Table;
  std::int64_t Schema = -1;
  // A cursor's query that reads only rows which cannot change while the program runs (a
  // trigger's INSERTED and DELETED) and calls no function: its rows are the same whenever they
  // are read, so the cursor reads them from SQLite as it fetches instead of copying them all
  // when it opens.
  bool ReadsFixedRows = false;
  // A pure statement (IsPureQuery) keeps its last few answers by the values of its parameters;
  // a run with values seen before takes the answer SQLite gave them. Errors are never kept.
  // Statements of one text with the same variables as parameters (the same assignment twice in
  // a body) keep their answers together.
  bool Pure = false;
  struct Answer {
    std::vector<Value> Params;
    Value First;
    std::int64_t Rows = 0;
  };
  struct Memory {
    static constexpr std::size_t kAnswers = 4;
    std::vector<Answer> Answers;
    std::size_t NextAnswer = 0;  // the one replaced next once all are taken
    // Answers that do not come back (a parameter that differs on every row) are not kept for a
    // while, which spares comparing and copying values for nothing.
    static constexpr int kTrial = 64;   // runs judged at a time
    static constexpr int kRest = 1024;  // runs without keeping answers after a trial without use
    int TrialRuns = 0;
    int TrialHits = 0;
    int Resting = 0;

    // Whether this run may use and keep answers.
    bool Remembers() {
      if (Resting == 0) return true;
      --Resting;
      return false;
    }
    void Judge(bool hit) {
      TrialHits += hit ? 1 : 0;
      if (++TrialRuns < kTrial) return;
      if (TrialHits == 0) Resting = kRest;
      TrialRuns = TrialHits = 0;
    }
  };
  std::shared_ptr<Memory> Kept;  // a pure statement's answers

  ~Statement() { sqlite3_finalize(Stmt); }
};

PreparedProgram::PreparedProgram(Program program, sqlite3* db)
    : m_program(std::move(program)), m_db(db) {
  for (const Variable& variable : m_program.Variables) {
    const std::string& type = variable.Type.Name;
    m_kinds.push_back(type == "INT" || type == "INTEGER"        ? VariableKind::Int
                      : type == "DATETIME"                      ? VariableKind::DateTime
                      : type == "VARCHAR" || type == "NVARCHAR" ? VariableKind::VarChar
                                                                : VariableKind::Other);
  }
  m_statements.resize(m_program.Code.size());
  // Reading a cursor's rows as it fetches leaves @@ROWCOUNT after OPEN unknown, so a program
  // that reads @@ROWCOUNT copies them when it opens.
  for (const Instruction& ins : m_program.Code) {
    m_reads_row_count =
        m_reads_row_count || sql::ToUpperAscii(ins.Sql).find("@@ROWCOUNT") != std::string::npos;
  }
}

PreparedProgram::~PreparedProgram() = default;

std::optional<RunError> PreparedProgram::Prepare(std::size_t index, Host& host,
                                                 std::int64_t schema) {
  auto& slot = m_statements[index];
  if (slot && slot->Stmt && slot->Schema == schema) return std::nullopt;
  slot = std::make_unique<Statement>();
  Binder binder(m_program);
  sql::RewriteOptions options = host.StatementOptions();
  options.Variables = &binder;
  const sql::Batch batch = sql::RewriteBatch(m_program.Code[index].Sql, options);
  if (batch.Error) return CompileError(batch.Error->Number, batch.Error->Message);
  if (batch.Steps.size() != 1 ||
      (batch.Steps[0].Kind != sql::StepKind::Query &&
       !(batch.Steps[0].Kind == sql::StepKind::Write && batch.Steps[0].Change != sql::Dml::None))) {
    return CompileError(sql::kErrUnsupported,
                        "The simulated server does not support this statement in a trigger.");
  }
  const sql::Step& step = batch.Steps[0];
  const char* tail = nullptr;
  // What a cursor's query reads and calls, as SQLite reports it while it compiles the query.
  struct Reads {
    Host* HostOf = nullptr;
    bool Fixed = true;
    bool Any = false;
  } reads{&host};
  const bool cursor = m_program.Code[index].Code == Op::DeclareCursor && !m_reads_row_count;
  if (cursor) {
    sqlite3_set_authorizer(
        m_db,
        [](void* data, int action, const char* table, const char*, const char* database,
           const char*) {
          auto* r = static_cast<Reads*>(data);
          if (action == SQLITE_READ) {
            r->Any = true;
            r->Fixed = r->Fixed && table != nullptr && database != nullptr &&
                       r->HostOf->RowsFixedDuringRun(database, table);
          } else if (action != SQLITE_SELECT) {
            r->Fixed = false;  // a function, or anything else
          }
          return SQLITE_OK;
        },
        &reads);
  }
  const int rc = sqlite3_prepare_v2(m_db, step.Sql.c_str(), -1, &slot->Stmt, &tail);
  if (cursor) sqlite3_set_authorizer(m_db, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    const RunError error = StatementError(rc, sqlite3_errmsg(m_db));
    slot.reset();
    return RunError{error.Code, error.Number, error.Message, false};
  }
  slot->Params = std::move(binder.Slots);
  slot->Kind = step.Kind;
  slot->Change = step.Change;
  slot->Table = step.Table;
  slot->Schema = schema;
  slot->Pure = step.Kind == sql::StepKind::Query && IsPureQuery(step.Sql);
  if (slot->Pure) {
    for (const std::unique_ptr<Statement>& other : m_statements) {
      if (other && other != slot && other->Pure && other->Kept && other->Schema == schema &&
          other->Params == slot->Params && step.Sql == sqlite3_sql(other->Stmt)) {
        slot->Kept = other->Kept;
        break;
      }
    }
    if (!slot->Kept) slot->Kept = std::make_shared<Statement::Memory>();
  }
  slot->ReadsFixedRows = cursor && reads.Any && reads.Fixed;
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::Compile(Host& host) {
  const std::int64_t schema = host.SchemaVersion();
  for (std::size_t i = 0; i < m_program.Code.size(); ++i) {
    if (m_program.Code[i].Sql.empty()) continue;
    auto error = Prepare(i, host, schema);
    if (error && error->Number != 208) return error;  // a table made later is fine
  }
  return std::nullopt;
}

// One run of a program: its variables, cursors and transaction state.
class PreparedProgram::Execution {
 public:
  Execution(PreparedProgram& program, Host& host, int tran_count, std::int64_t row_count)
      : m_p(program),
        m_code(program.m_program.Code),
        m_host(host),
        m_schema(host.SchemaVersion()),
        m_tran_count(tran_count),
        m_vars(program.m_program.Variables.size()),
        m_cursors(program.m_program.Cursors.size()),
        m_row_count(row_count) {}

  ~Execution() {
    for (Cursor& cursor : m_cursors) Stop(cursor);
  }
  Execution(const Execution&) = delete;
  Execution& operator=(const Execution&) = delete;

  std::optional<RunError> Run() {
    std::size_t pc = 0;
    while (pc < m_code.size()) {
      const Instruction& ins = m_code[pc];
      while (m_try.size() > static_cast<std::size_t>(ins.TryDepth)) m_try.pop_back();
      std::size_t next = pc + 1;
      std::optional<RunError> error = Step(pc, ins, next);
      if (error) {
        if (!error->Catchable) return Failure(*error);
        m_error = error->Number;
        if (!m_try.empty()) {
          if (m_xact_abort) m_doomed = true;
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
    if (m_ended) {
      return RunError{kSqlError, 3609,
                      "The transaction ended in the trigger. The batch has been aborted.", false};
    }
    return std::nullopt;
  }

 private:
  struct Cursor {
    bool Declared = false;
    int Query = -1;  // the instruction that declared it
    bool Open = false;
    ResultRows Rows;
    std::size_t Next = 0;
    // Rows read from SQLite as they are fetched (Statement::ReadsFixedRows): the query's
    // statement stays running between fetches until it is done or the cursor closes.
    sqlite3_stmt* Live = nullptr;
    bool Done = false;
  };

  void Stop(Cursor& cursor) {
    if (cursor.Live != nullptr) sqlite3_reset(cursor.Live);
    cursor.Live = nullptr;
  }

  // The run ends with this error; in an uncommittable transaction the server reports 3616.
  RunError Failure(const RunError& error) const {
    if (!m_doomed) return error;
    return RunError{kSqlError, 3616,
                    "An error was raised during trigger execution. The batch has been aborted and "
                    "the user transaction, if any, has been rolled back.",
                    false};
  }

  Value Variable(int slot) const {
    switch (slot) {
      case kFetchStatusSlot:
        return Integer(m_fetch_status);
      case kRowCountSlot:
        return Integer(m_row_count);
      case kTranCountSlot:
        return Integer(m_tran_count);
      case kErrorSlot:
        return Integer(m_error);
      default:
        return m_vars[static_cast<std::size_t>(slot)];
    }
  }

  std::optional<RunError> Assign(int slot, Value value) {
    // The common cases of a cursor's columns, without the general conversion: an INT into an
    // INT variable, and a stored date-time into a DATETIME one (the same text as the variable
    // holds passed the test before).
    Value& variable = m_vars[static_cast<std::size_t>(slot)];
    switch (m_p.m_kinds[static_cast<std::size_t>(slot)]) {
      case VariableKind::Int:
        if (value.Type == Kind::Integer && value.Integer >= INT32_MIN &&
            value.Integer <= INT32_MAX) {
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

  // Prepares the statement of instruction `index` unless it is prepared for this schema.
  std::optional<RunError> Prepared(std::size_t index) {
    const std::unique_ptr<Statement>& slot = m_p.m_statements[index];
    if (slot && slot->Stmt && slot->Schema == m_schema) return std::nullopt;
    return m_p.Prepare(index, m_host, m_schema);
  }

  // The prepared statement of instruction `index`, its parameters bound.
  std::variant<Statement*, RunError> Bound(std::size_t index) {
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

  // Runs the query of instruction `index` to its end; rows are kept when asked for, or only the
  // first row's first value (NULL when there is none), which spares a condition or an
  // assignment run for every row of a cursor the copying of its result.
  std::optional<RunError> Query(std::size_t index, ResultRows* rows, Value* first = nullptr) {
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

  const Value& Parameter(int slot, Value& scratch) const {
    if (slot >= 0) return m_vars[static_cast<std::size_t>(slot)];
    scratch = Variable(slot);
    return scratch;
  }

  // The answer kept for the current values of the statement's parameters, if any.
  const Statement::Answer* Remembered(const Statement& s) const {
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

  void Remember(Statement& s, const Value& first, std::int64_t rows) const {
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

  std::optional<RunError> Write(std::size_t index) {
    if (m_doomed) return RunError{kSqlError, 3930, kDoomedMessage, true};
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

  RunError FetchMismatch() const {
    return RunError{kSqlError, 16924,
                    "Cursorfetch: The number of variables declared in the INTO list must match "
                    "that of selected columns.",
                    true};
  }

  std::optional<RunError> FetchLive(Cursor& cursor, const Instruction& ins) {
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
  std::optional<RunError> AssignColumn(int slot, sqlite3_stmt* stmt, int column) {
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

  Cursor* DeclaredCursor(const Instruction& ins) {
    Cursor& cursor = m_cursors[static_cast<std::size_t>(ins.Cursor)];
    return cursor.Declared ? &cursor : nullptr;
  }

  RunError NoCursor(const Instruction& ins) const {
    return RunError{kSqlError, 16916,
                    "A cursor with the name '" +
                        m_p.m_program.Cursors[static_cast<std::size_t>(ins.Cursor)] +
                        "' does not exist.",
                    true};
  }

  // Ends the transaction the body runs in, the firing statement's own: the body goes on
  // without one. A cursor still reading its rows from SQLite copies the rest of them first,
  // since a rollback may stop the statement that reads them.
  std::optional<RunError> EndTransaction(bool commit) {
    for (Cursor& cursor : m_cursors) {
      if (cursor.Live == nullptr) continue;
      ResultRows rows;
      int count = 0;
      const int rc = cursor.Done ? SQLITE_DONE : ReadRows(cursor.Live, &rows, nullptr, &count);
      if (rc != SQLITE_DONE) {
        const RunError error = StatementError(rc, sqlite3_errmsg(m_p.m_db));
        Stop(cursor);
        return error;
      }
      Stop(cursor);
      cursor.Rows = std::move(rows);
      cursor.Next = 0;
    }
    m_ended = true;
    return m_host.EndTransaction(commit);
  }

  std::optional<RunError> Step(std::size_t pc, const Instruction& ins, std::size_t& next) {
    switch (ins.Code) {
      case Op::Assign: {
        Value value;
        if (auto error = Query(pc, nullptr, &value)) return error;
        return Assign(ins.Vars[0], std::move(value));
      }
      case Op::SelectAssign: {
        ResultRows rows;
        if (auto error = Query(pc, &rows)) return error;
        if (rows.Count() == 0) return std::nullopt;
        const Value* last = rows.Row(rows.Count() - 1);
        for (std::size_t i = 0; i < ins.Vars.size() && i < rows.Width; ++i) {
          if (auto error = Assign(ins.Vars[i], last[i])) return error;
        }
        return std::nullopt;
      }
      case Op::Run: {
        if (auto error = Prepared(pc)) return error;
        if (m_p.m_statements[pc]->Kind == sql::StepKind::Write) return Write(pc);
        return Query(pc, nullptr);
      }
      case Op::Print: {
        Value message;
        if (auto error = Query(pc, nullptr, &message)) return error;
        m_row_count = 0;
        return std::nullopt;
      }
      case Op::JumpUnless: {
        Value value;
        if (auto error = Query(pc, nullptr, &value)) return error;
        const bool holds = value.Type == Kind::Integer && value.Integer == 1;
        if (!holds) next = static_cast<std::size_t>(ins.Target);
        return std::nullopt;
      }
      case Op::Jump:
        next = static_cast<std::size_t>(ins.Target);
        return std::nullopt;
      case Op::DeclareCursor: {
        Cursor& cursor = m_cursors[static_cast<std::size_t>(ins.Cursor)];
        if (cursor.Declared) {
          return RunError{kSqlError, 16915,
                          "A cursor with the name '" +
                              m_p.m_program.Cursors[static_cast<std::size_t>(ins.Cursor)] +
                              "' already exists.",
                          true};
        }
        cursor = Cursor{};
        cursor.Declared = true;
        cursor.Query = static_cast<int>(pc);
        m_row_count = 1;
        return std::nullopt;
      }
      case Op::Open: {
        Cursor* cursor = DeclaredCursor(ins);
        if (!cursor) return NoCursor(ins);
        if (cursor->Open) return RunError{kSqlError, 16905, "The cursor is already open.", true};
        const std::size_t query = static_cast<std::size_t>(cursor->Query);
        if (auto error = Prepared(query)) return error;
        if (m_p.m_statements[query]->ReadsFixedRows) {
          auto bound = Bound(query);
          if (auto* error = std::get_if<RunError>(&bound)) return *error;
          cursor->Live = std::get<Statement*>(bound)->Stmt;
          cursor->Done = false;
          cursor->Open = true;
          return std::nullopt;
        }
        // STATIC: the rows are copied when the cursor opens.
        ResultRows rows;
        if (auto error = Query(static_cast<std::size_t>(cursor->Query), &rows)) return error;
        cursor->Rows = std::move(rows);
        cursor->Next = 0;
        cursor->Open = true;
        return std::nullopt;
      }
      case Op::Fetch: {
        Cursor* cursor = DeclaredCursor(ins);
        if (!cursor) return NoCursor(ins);
        if (!cursor->Open) return RunError{kSqlError, 16917, "Cursor is not open.", true};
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
      case Op::Close: {
        Cursor* cursor = DeclaredCursor(ins);
        if (!cursor) return NoCursor(ins);
        if (!cursor->Open) return RunError{kSqlError, 16917, "Cursor is not open.", true};
        Stop(*cursor);
        cursor->Open = false;
        cursor->Rows = ResultRows{};
        m_row_count = 0;
        return std::nullopt;
      }
      case Op::Deallocate: {
        Cursor* cursor = DeclaredCursor(ins);
        if (!cursor) return NoCursor(ins);
        Stop(*cursor);
        *cursor = Cursor{};
        m_row_count = 0;
        return std::nullopt;
      }
      case Op::BeginTran:
        if (m_tran_count == 0) {
          if (auto error = m_host.BeginTransaction()) return error;
        }
        ++m_tran_count;
        m_row_count = 0;
        return std::nullopt;
      case Op::CommitTran:
        if (m_doomed) return RunError{kSqlError, 3930, kDoomedMessage, true};
        if (m_tran_count == 0) return NoBeginTransaction("COMMIT", 3902);
        if (m_tran_count == 1) {
          if (auto error = EndTransaction(true)) return error;
        }
        --m_tran_count;
        m_row_count = 0;
        return std::nullopt;
      case Op::RollbackTran:
        if (m_tran_count == 0) return NoBeginTransaction("ROLLBACK", 3903);
        if (auto error = EndTransaction(false)) return error;
        m_tran_count = 0;
        m_doomed = false;
        return std::nullopt;
      case Op::SetXactAbort:
        m_xact_abort = ins.Flag;
        m_row_count = 0;
        return std::nullopt;
      case Op::SetOption:
        m_row_count = 0;
        return std::nullopt;
      case Op::TryBegin:
        m_try.push_back(ins.Target);
        return std::nullopt;
      case Op::TryEnd:
        if (!m_try.empty()) m_try.pop_back();
        next = static_cast<std::size_t>(ins.Target);
        return std::nullopt;
      case Op::Raise: {
        int severity = ins.Severity;
        if (!ins.Sql.empty()) {
          Value value;
          if (auto error = Query(pc, nullptr, &value)) return error;
          auto number = ToType(std::move(value), DataType{"INT"});
          if (auto* error = std::get_if<RunError>(&number)) return *error;
          if (std::get<Value>(number).Type == Kind::Integer) {
            severity = static_cast<int>(std::get<Value>(number).Integer);
          }
        }
        m_row_count = 0;
        // Severity 10 or lower is an informational message: no CATCH, and @@ERROR stays 0.
        if (severity <= 10) return std::nullopt;
        return RunError{kSqlError, ins.Number, ins.Text, true, true};
      }
      case Op::Return:
        m_returned = true;
        return std::nullopt;
    }
    return std::nullopt;
  }

  PreparedProgram& m_p;
  const std::vector<Instruction>& m_code;
  Host& m_host;
  std::int64_t m_schema;
  int m_tran_count;
  std::vector<Value> m_vars;
  std::vector<Cursor> m_cursors;
  std::vector<int> m_try;    // CATCH blocks of the TRY blocks entered, innermost last
  bool m_xact_abort = true;  // a trigger runs with XACT_ABORT ON unless its body turns it off
  bool m_doomed = false;     // an error under XACT_ABORT made the transaction uncommittable
  bool m_returned = false;
  bool m_ended = false;  // the firing statement's transaction ended in the body
  std::int64_t m_row_count;
  std::int64_t m_fetch_status = -1;
  std::int64_t m_error = 0;
};

std::optional<RunError> PreparedProgram::Run(Host& host, int tran_count, std::int64_t row_count) {
  return Execution(*this, host, tran_count, row_count).Run();
}

}  // namespace dmsim::tsql
