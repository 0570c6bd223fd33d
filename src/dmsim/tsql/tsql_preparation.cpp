// Preparing a program's statements: each is rewritten with the batch's variables as parameters,
// prepared once by SQLite and kept with the program until the library's schema changes.

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "dmsim/sql/builtin_functions.h"
#include "dmsim/sql/sql_lexer.h"
#include "dmsim/tsql/tsql_conversion.h"
#include "dmsim/tsql/tsql_run_errors.h"
#include "dmsim/tsql/tsql_statement.h"

namespace dmsim::tsql {

namespace {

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

  std::string TypeOf(const std::string& name) const override {
    const auto slot = m_program.Slot(name);
    if (!slot || *slot < 0) return {};
    const DataType& type = m_program.Variables[static_cast<std::size_t>(*slot)].Type;
    return type.Length > 0 ? type.Name + "(" + std::to_string(type.Length) + ")" : type.Name;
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
      sql::kCastFunction, sql::kDivisorFunction, sql::kAddFunction, sql::kConvertFunction,
      "DMSIM_ISNULL", "DMSIM_LEN", "DMSIM_DATALENGTH", "DMSIM_CHARINDEX", "DMSIM_REPLACE",
      "DMSIM_LEFT", "DMSIM_RIGHT", "DMSIM_DATEPART", "DMSIM_YEAR", "DMSIM_MONTH", "DMSIM_DAY"};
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

// The one statement the rewriter made of an instruction's text, or why it cannot run.
std::optional<RunError> OneStatementError(const sql::Batch& batch) {
  if (batch.Error) return CompileError(batch.Error->Number, batch.Error->Message);
  if (batch.Steps.size() != 1 ||
      (batch.Steps[0].Kind != sql::StepKind::Query &&
       !(batch.Steps[0].Kind == sql::StepKind::Write && batch.Steps[0].Change != sql::Dml::None))) {
    return CompileError(sql::kErrUnsupported,
                        "The simulated server does not support this statement in a trigger.");
  }
  return std::nullopt;
}

// What a cursor's query reads and calls, as SQLite reports it while it compiles the query.
struct CursorReads {
  Host* HostOf = nullptr;
  bool Fixed = true;
  bool Any = false;
};

int NoteRead(void* data, int action, const char* table, const char*, const char* database,
             const char*) {
  auto* r = static_cast<CursorReads*>(data);
  if (action == SQLITE_READ) {
    r->Any = true;
    r->Fixed = r->Fixed && table != nullptr && database != nullptr &&
               r->HostOf->RowsFixedDuringRun(database, table);
  } else if (action != SQLITE_SELECT) {
    r->Fixed = false;  // a function, or anything else
  }
  return SQLITE_OK;
}

// Prepares SQLite's text of a statement; with `reads`, notes what it reads and calls.
int PrepareNotingReads(sqlite3* db, const std::string& sql, CursorReads* reads,
                       sqlite3_stmt** stmt) {
  if (reads != nullptr) sqlite3_set_authorizer(db, &NoteRead, reads);
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, stmt, &tail);
  if (reads != nullptr) sqlite3_set_authorizer(db, nullptr, nullptr);
  return rc;
}

}  // namespace

void PreparedProgram::Statement::KeepAnswersWith(
    const std::vector<std::unique_ptr<Statement>>& statements, const std::string& sql) {
  for (const std::unique_ptr<Statement>& other : statements) {
    if (other && other.get() != this && other->Pure && other->Kept && other->Schema == Schema &&
        other->Params == Params && sql == sqlite3_sql(other->Stmt)) {
      Kept = other->Kept;
      break;
    }
  }
  if (!Kept) Kept = std::make_shared<Memory>();
}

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
  if (!m_program.Tables.empty()) {
    if (auto error = MakeTables(false)) return error;
  }
  slot = std::make_unique<Statement>();
  Binder binder(m_program);
  sql::RewriteOptions options = host.StatementOptions();
  options.Variables = &binder;
  const sql::Batch batch = sql::RewriteBatch(m_program.Code[index].Sql, options);
  if (auto error = OneStatementError(batch)) return error;
  const sql::Step& step = batch.Steps[0];
  const bool cursor = m_program.Code[index].Code == Op::DeclareCursor && !m_reads_row_count;
  CursorReads reads{&host};
  const int rc = PrepareNotingReads(m_db, step.Sql, cursor ? &reads : nullptr, &slot->Stmt);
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
  if (slot->Pure) slot->KeepAnswersWith(m_statements, step.Sql);
  slot->ReadsFixedRows = cursor && reads.Any && reads.Fixed;
  return std::nullopt;
}

std::optional<RunError> PreparedProgram::MakeTables(bool empty) {
  std::string script;
  for (const TableVariable& table : m_program.Tables) {
    script += "CREATE TEMP TABLE IF NOT EXISTS " + table.Table + " (" + table.Columns + ");";
    if (empty) script += "DELETE FROM temp." + table.Table + ";";
  }
  const int rc = sqlite3_exec(m_db, script.c_str(), nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return std::nullopt;
  const RunError error = StatementError(rc, sqlite3_errmsg(m_db));
  return RunError{error.Code, error.Number, error.Message, false};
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

}  // namespace dmsim::tsql
