/*
 * Compiles the text of a T-SQL batch into a flat list of instructions in one forward pass over its
 * tokens. Statement looks at the word at m_pos and calls the method for it, which cuts out the SQL
 * it contains with EndOfSql, checks and rewrites that text with Sql, and appends instructions with
 * Emit. Blocks, loops and TRY leave no nesting behind: they become jumps whose targets are patched
 * once known, those of GOTO at the very end. Code, variables, tables and cursors gather in
 * m_program as the text is read, so a variable has to be declared earlier in the text than its
 * use. Errors are thrown as ParseFailure from any depth, and ParseBatch turns them into a returned
 * value.
 */
#include "dmsim/program/tsql_program.h"

#include <atomic>
#include <map>
#include <set>
#include <utility>

#include "dmsim/sql/server_codes.h"
#include "dmsim/sql/sql_lexer.h"

// Instructions are written with designated initializers that name only the fields they use.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace dmsim::tsql {

namespace {

using sql::Token;
using sql::TokenKind;
using sql::ToUpperAscii;

// Words that begin a statement of a batch: a statement's SQL text ends before the next one.
constexpr std::string_view kStatementWords[] = {
    "DECLARE", "SET",    "IF",    "ELSE",     "WHILE",      "BEGIN",  "END",
    "GOTO",    "OPEN",   "FETCH", "CLOSE",    "DEALLOCATE", "COMMIT", "ROLLBACK",
    "RETURN",  "PRINT",  "BREAK", "CONTINUE", "RAISERROR",  "INSERT", "UPDATE",
    "DELETE",  "SELECT", "EXEC",  "EXECUTE",  "TRUNCATE",   "CREATE", "DROP",
    "ALTER",   "SAVE",   "THROW", "WAITFOR",  "MERGE",      "USE"};

// Further reserved words, reported as "near the keyword".
constexpr std::string_view kOtherKeywords[] = {
    "FROM", "WHERE",  "AS",   "ON",          "AND",    "OR",  "NOT",
    "INTO", "VALUES", "THEN", "CASE",        "NULL",   "IS",  "IN",
    "TRY",  "CATCH",  "TRAN", "TRANSACTION", "CURSOR", "FOR", "OF"};

bool IsOneOf(const Token& t, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (t.IsWord(w)) return true;
  }
  return false;
}

bool IsStatementWord(const Token& t) {
  for (std::string_view w : kStatementWords) {
    if (t.IsWord(w)) return true;
  }
  return false;
}

// Statement words count as keywords too. The result picks the form of a syntax error and bars
// these words from being labels.
bool IsKeyword(const Token& t) {
  if (IsStatementWord(t)) return true;
  for (std::string_view w : kOtherKeywords) {
    if (t.IsWord(w)) return true;
  }
  return false;
}

// The system variables a batch may name itself. The @@DMSIM_ names that Program::Slot also knows
// are missing here on purpose of CheckVariable: a batch that writes one gets error 137, and only
// Written brings them into the SQL.
const std::set<std::string>& SystemVariables() {
  static const std::set<std::string> kNames = {"@@FETCH_STATUS", "@@ROWCOUNT", "@@TRANCOUNT",
                                               "@@ERROR"};
  return kNames;
}

// The system value that a call of ERROR_NUMBER(), ERROR_MESSAGE(), ERROR_SEVERITY(),
// ERROR_STATE() or XACT_STATE() reads; nothing for any other word.
const char* ErrorFunctionValue(const Token& t) {
  static constexpr std::pair<std::string_view, const char*> kFunctions[] = {
      {"ERROR_NUMBER", "@@DMSIM_ERROR_NUMBER"},
      {"ERROR_MESSAGE", "@@DMSIM_ERROR_MESSAGE"},
      {"ERROR_SEVERITY", "@@DMSIM_ERROR_SEVERITY"},
      {"ERROR_STATE", "@@DMSIM_ERROR_STATE"},
      {"XACT_STATE", "@@DMSIM_XACT_STATE"}};
  for (const auto& [word, value] : kFunctions) {
    if (t.IsWord(word)) return value;
  }
  return nullptr;
}

// Followed by an index into Program::UpdatedColumns: Written appends it and Program::Slot parses
// it back, so both must use the same format.
constexpr std::string_view kUpdatedPrefix = "@@DMSIM_UPDATED_";

// Table variables of different batches on one connection have tables of their own.
std::atomic<int> g_table_batches{0};

// What kind of statement an SQL text belongs to, for where it ends.
enum class SqlKind { Other, Insert, Update };

// Reads one batch. Run moves the finished program out, so a Parser cannot be used twice, and
// m_text is a view, so the caller's text must outlive it.
class Parser {
 public:
  // The atomic increment gives every parser its own number, the first one 1, even when several
  // threads parse at once. DeclareTable builds it into table names.
  explicit Parser(std::string_view text) : m_text(text), m_batch(++g_table_batches) {}

  Program Run() {
    sql::LexResult lex = sql::Tokenize(m_text);
    if (!lex.error.empty()) throw ParseFailure{105, lex.error};
    for (Token& t : lex.tokens) {
      // Spaces are dropped, so neighbours in m_t are neighbours in the grammar and lookahead can
      // count tokens. The original spacing is not lost, since SQL is later copied from m_text by
      // token offsets.
      if (!t.IsSpace()) m_t.push_back(std::move(t));
    }
    while (m_pos < m_t.size()) Statement();
    // Labels may stand after the GOTO that names them, so these jumps wait until the whole batch
    // has been read. A label at the very end has the number of instructions as its target, one
    // past the last.
    for (const auto& [at, label] : m_gotos) {
      const auto found = m_labels.find(label);
      if (found == m_labels.end()) {
        throw ParseFailure{133, "A GOTO statement references the label '" + label +
                                    "' but the label has not been declared."};
      }
      m_program.Code[static_cast<std::size_t>(at)].Target = found->second;
    }
    // A member is not moved implicitly on return; without std::move the whole program would be
    // copied.
    return std::move(m_program);
  }

 private:
  // ---- tokens ----------------------------------------------------------------------------

  bool AtEnd() const { return m_pos >= m_t.size(); }
  // Past the last token it yields a shared default token, so callers can look ahead without
  // checking the bounds first.
  const Token& Peek(std::size_t ahead = 0) const {
    static const Token kEnd{};
    return m_pos + ahead < m_t.size() ? m_t[m_pos + ahead] : kEnd;
  }
  bool AtWord(std::string_view word, std::size_t ahead = 0) const {
    return Peek(ahead).IsWord(word);
  }

  // Throws for the token at `at`. A position past the last token is allowed and reports the end of
  // the batch, which is why callers may pass m_t.size() or an unchecked position.
  [[noreturn]] void SyntaxError(std::size_t at) const {
    if (at >= m_t.size()) throw ParseFailure{102, "Incorrect syntax near the end of the batch."};
    const Token& t = m_t[at];
    if (IsKeyword(t)) {
      throw ParseFailure{156, "Incorrect syntax near the keyword '" + ToUpperAscii(t.text) + "'."};
    }
    throw ParseFailure{102, "Incorrect syntax near '" + t.text + "'."};
  }

  void Expect(std::string_view word) {
    if (!AtWord(word)) SyntaxError(m_pos);
    ++m_pos;
  }

  // The source text of tokens [a, b).
  std::string Text(std::size_t a, std::size_t b) const {
    if (a >= b) return {};
    const std::size_t start = m_t[a].offset;
    return std::string(m_text.substr(start, m_t[b - 1].offset + m_t[b - 1].length - start));
  }

  // The keyword test keeps a reserved word before a colon from being taken for a label.
  bool IsLabelAt(std::size_t j) const {
    return j + 1 < m_t.size() && m_t[j].kind == TokenKind::Word && m_t[j + 1].IsPunct(":") &&
           !IsKeyword(m_t[j]);
  }

  // Where the SQL text that starts at `from` ends: before the next statement or ';', outside
  // parentheses and CASE ... END.
  std::size_t EndOfSql(std::size_t from, SqlKind kind) const {
    int parens = 0;
    int cases = 0;
    bool values = false;
    bool set = false;
    for (std::size_t j = from; j < m_t.size(); ++j) {
      const Token& t = m_t[j];
      if (t.IsPunct("(")) ++parens;
      if (t.IsPunct(")")) {
        // A closing parenthesis with none open cannot belong to the text being scanned, so it is
        // an error here and not an end.
        if (parens == 0) SyntaxError(j);
        --parens;
      }
      // Inside parentheses a SELECT is a subquery and a comma or keyword has no meaning for the
      // statement, so nothing is examined until they close.
      if (parens > 0) continue;
      // CASE is counted because its END is also a statement word; without the count, SET @x = CASE
      // WHEN @y = 1 THEN 2 END would be cut off before its END.
      if (t.IsWord("CASE")) {
        ++cases;
        continue;
      }
      if (cases > 0) {
        if (t.IsWord("END")) --cases;
        continue;
      }
      if (t.IsPunct(";")) return j;
      // The first token is exempt, as it is often the very word that begins this statement. The
      // exemption also guarantees a previous token for StartsStatement. The flags below are set
      // after this test, so the SET of an UPDATE is judged before it counts as seen.
      if (j > from && (IsLabelAt(j) || StartsStatement(j, kind, values, set))) return j;
      if (t.IsWord("VALUES")) values = true;
      if (t.IsWord("SET")) set = true;
    }
    // Running out of tokens with something still open is reported as an error at the end of the
    // batch.
    if (parens > 0 || cases > 0) SyntaxError(m_t.size());
    return m_t.size();
  }

  bool StartsStatement(std::size_t j, SqlKind kind, bool values, bool set) const {
    const Token& t = m_t[j];
    if (!IsStatementWord(t)) return false;
    if (t.IsWord("SELECT")) {
      const Token& prev = m_t[j - 1];
      // A SELECT after UNION, UNION ALL, EXCEPT or INTERSECT continues the same query.
      if (IsOneOf(prev, {"UNION", "ALL", "EXCEPT", "INTERSECT"})) return false;
      // Once VALUES has been seen the INSERT has its rows, so in INSERT INTO t VALUES (1) SELECT 2
      // the SELECT begins a new statement.
      if (kind == SqlKind::Insert && !values) return false;
    }
    // Only the first SET belongs to an UPDATE; a later one at the top level, as in UPDATE t SET a
    // = 1 SET @x = 2, begins a statement.
    if (t.IsWord("SET") && kind == SqlKind::Update && !set) return false;
    // UPDATE(column) in a condition
    if (t.IsWord("UPDATE") && j + 1 < m_t.size() && m_t[j + 1].IsPunct("(")) return false;
    return true;
  }

  // The SQL text of tokens [a, b), its variables checked against the declarations so far.
  std::string Sql(std::size_t a, std::size_t b) {
    if (a >= b) SyntaxError(a);
    for (std::size_t j = a; j < b; ++j) CheckVariable(m_t[j]);
    return Written(a, b);
  }

  // The text of tokens [a, b) as the runner runs it: the calls of the error functions,
  // XACT_STATE() and UPDATE(column) read system values, table variables name their tables.
  std::string Written(std::size_t a, std::size_t b) {
    std::string out;
    std::size_t copied = m_t[a].offset;
    // Copies the source between the last replacement and token `from` unchanged, adds the new
    // text, and moves `copied` past token `to - 1`. Calls must therefore run from left to right
    // without overlapping.
    auto replace = [&](std::size_t from, std::size_t to, const std::string& text) {
      out += m_text.substr(copied, m_t[from].offset - copied);
      out += text;
      copied = m_t[to - 1].offset + m_t[to - 1].length;
    };
    for (std::size_t j = a; j < b; ++j) {
      const Token& t = m_t[j];
      if (t.kind == TokenKind::Variable) {
        if (const TableVariable* table = TableNamed(ToUpperAscii(t.text))) {
          replace(j, j + 1, table->Table);
        }
        continue;
      }
      if (t.kind != TokenKind::Word || j + 2 >= b || !m_t[j + 1].IsPunct("(")) continue;
      // The call must have empty parentheses. IF ERROR_NUMBER() = 5 is written as
      // @@DMSIM_ERROR_NUMBER = 5; the three tokens are replaced and j skips the two parentheses.
      if (const char* value = ErrorFunctionValue(t); value && m_t[j + 2].IsPunct(")")) {
        replace(j, j + 3, value);
        j += 2;
      } else if (t.IsWord("UPDATE") && j + 3 < b && m_t[j + 2].IsName() &&
                 m_t[j + 3].IsPunct(")")) {
        // Four tokens become one system value: the first column asked about in the batch is read
        // as @@DMSIM_UPDATED_0, the next different one as @@DMSIM_UPDATED_1.
        replace(j, j + 4, std::string(kUpdatedPrefix) + std::to_string(UpdatedIndex(m_t[j + 2])));
        j += 3;
      }
    }
    out += m_text.substr(copied, m_t[b - 1].offset + m_t[b - 1].length - copied);
    return out;
  }

  // Gives a column the same index each time it is named, in any case, and appends it on first use.
  // Indexes are already written into SQL text, so entries must not be reordered or removed.
  std::size_t UpdatedIndex(const Token& column) {
    const std::string name = ToUpperAscii(sql::NameOf(column));
    std::vector<std::string>& columns = m_program.UpdatedColumns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i] == name) return i;
    }
    columns.push_back(name);
    return columns.size() - 1;
  }

  // Expects the name in upper case with its @, as DeclareTable stores it. The pointer is into
  // m_program.Tables and becomes invalid when another table is added.
  const TableVariable* TableNamed(const std::string& name) const {
    for (const TableVariable& table : m_program.Tables) {
      if (table.Name == name) return &table;
    }
    return nullptr;
  }

  void CheckVariable(const Token& t) const {
    if (t.kind != TokenKind::Variable) return;
    const std::string name = ToUpperAscii(t.text);
    if (TableNamed(name) != nullptr) return;
    // Names with @@ must be one of SystemVariables; others must have a slot, which they get when
    // their DECLARE is read. A table variable has passed just above, although it has no slot.
    if (name.rfind("@@", 0) == 0 ? SystemVariables().count(name) == 0 : !m_program.Slot(name)) {
      throw ParseFailure{137, "Must declare the scalar variable \"" + t.text + "\"."};
    }
  }

  // The slot of a variable that is about to be assigned. A table variable passes CheckVariable but
  // has no slot, so it ends as a syntax error here. Telling system variables apart relies on their
  // slots being negative.
  int VariableAt(std::size_t j) const {
    if (j >= m_t.size() || m_t[j].kind != TokenKind::Variable) SyntaxError(j);
    CheckVariable(m_t[j]);
    const auto slot = m_program.Slot(ToUpperAscii(m_t[j].text));
    if (!slot || *slot < 0) SyntaxError(j);  // a system variable cannot be assigned
    return *slot;
  }

  // ---- program -----------------------------------------------------------------------------

  int Emit(Instruction instruction) {
    instruction.TryDepth = m_try_depth;
    instruction.CatchDepth = m_catch_depth;
    m_program.Code.push_back(std::move(instruction));
    return static_cast<int>(m_program.Code.size()) - 1;
  }

  // The index the next instruction will get, and so the target for a jump to whatever follows.
  int Here() const { return static_cast<int>(m_program.Code.size()); }

  void Patch(int at, int target) { m_program.Code[static_cast<std::size_t>(at)].Target = target; }

  // Adds a cursor at its first mention, whichever statement that is, so using a cursor that has no
  // DECLARE is not an error at this stage. Names are compared in upper case.
  int CursorSlot(const std::string& name) {
    const std::string upper = ToUpperAscii(name);
    for (std::size_t i = 0; i < m_program.Cursors.size(); ++i) {
      if (m_program.Cursors[i] == upper) return static_cast<int>(i);
    }
    m_program.Cursors.push_back(upper);
    return static_cast<int>(m_program.Cursors.size()) - 1;
  }

  // ---- statements --------------------------------------------------------------------------

  void Statement() {
    const Token& t = Peek();
    if (t.IsPunct(";")) {
      ++m_pos;
      return;
    }
    // Tested before the words below, because a label begins with an ordinary word that would
    // otherwise be a syntax error.
    if (IsLabelAt(m_pos)) return Label();
    if (t.kind != TokenKind::Word) SyntaxError(m_pos);
    if (t.IsWord("BEGIN")) return Begin();
    if (t.IsWord("DECLARE")) return Declare();
    if (t.IsWord("SET")) return Set();
    if (t.IsWord("SELECT")) return Select();
    if (t.IsWord("INSERT") || t.IsWord("UPDATE") || t.IsWord("DELETE")) return Write();
    if (t.IsWord("IF")) return If();
    if (t.IsWord("WHILE")) return While();
    if (t.IsWord("GOTO")) return Goto();
    if (t.IsWord("BREAK") || t.IsWord("CONTINUE")) return BreakOrContinue();
    if (t.IsWord("RETURN")) {
      ++m_pos;
      Emit({.Code = Op::Return});
      return;
    }
    if (t.IsWord("OPEN") || t.IsWord("CLOSE") || t.IsWord("DEALLOCATE")) return CursorCommand();
    if (t.IsWord("FETCH")) return Fetch();
    if (t.IsWord("COMMIT") || t.IsWord("ROLLBACK")) return CommitOrRollback();
    if (t.IsWord("PRINT")) return Print();
    if (t.IsWord("RAISERROR")) return RaiseError();
    // Words that end the previous statement but have no method here arrive at this line. EXEC, for
    // instance, gives "Incorrect syntax near the keyword 'EXEC'.", and so does an ELSE without its
    // IF.
    SyntaxError(m_pos);
  }

  // `name:`, where a GOTO may jump to.
  void Label() {
    const std::string label = ToUpperAscii(Peek().text);
    // A label takes no instruction of its own; it stands for the index of the next one. All labels
    // share one map for the batch, so the same name in two blocks is a duplicate.
    if (!m_labels.emplace(label, Here()).second) {
      throw ParseFailure{132, "The label '" + label +
                                  "' has already been declared. Label names must be unique "
                                  "within a query batch or stored procedure."};
    }
    m_pos += 2;
  }

  // The jump's target is set once the whole batch is read.
  void Goto() {
    if (Peek(1).kind != TokenKind::Word) SyntaxError(m_pos + 1);
    m_gotos.emplace_back(Emit({.Code = Op::Jump}), ToUpperAscii(Peek(1).text));
    m_pos += 2;
  }

  void BreakOrContinue() {
    // Outside a WHILE there is nothing to leave or repeat, so both words are syntax errors there.
    if (m_loops.empty()) SyntaxError(m_pos);
    Loop& loop = m_loops.back();
    if (AtWord("BREAK")) {
      // The loop's end is not known yet, so the jump is noted for While to patch. CONTINUE can
      // jump at once, since the loop's test has already been emitted.
      loop.Breaks.push_back(Emit({.Code = Op::Jump}));
    } else {
      Emit({.Code = Op::Jump, .Target = loop.Start});
    }
    ++m_pos;
  }

  // OPEN, CLOSE or DEALLOCATE of a cursor.
  void CursorCommand() {
    const Op op = AtWord("OPEN") ? Op::Open : AtWord("CLOSE") ? Op::Close : Op::Deallocate;
    ++m_pos;
    if (AtWord("GLOBAL")) ++m_pos;
    if (!Peek().IsName()) SyntaxError(m_pos);
    Emit({.Code = op, .Cursor = CursorSlot(sql::NameOf(Peek()))});
    ++m_pos;
  }

  // COMMIT or ROLLBACK [TRAN | TRANSACTION | WORK] [name]
  void CommitOrRollback() {
    const Op op = AtWord("COMMIT") ? Op::CommitTran : Op::RollbackTran;
    ++m_pos;
    if (AtWord("TRAN") || AtWord("TRANSACTION") || AtWord("WORK")) ++m_pos;
    SkipTransactionName();
    Emit({.Code = op});
  }

  void Print() {
    const std::size_t end = EndOfSql(m_pos + 1, SqlKind::Other);
    Emit({.Code = Op::Print, .Sql = "SELECT " + Sql(m_pos + 1, end)});
    m_pos = end;
  }

  // Passes over an optional name or variable after BEGIN TRAN, COMMIT or ROLLBACK; the name is not
  // kept. Statement words and labels are left alone, because in COMMIT SELECT 1 the SELECT is
  // already the next statement.
  void SkipTransactionName() {
    if (!AtEnd() && (Peek().kind == TokenKind::Variable ||
                     (Peek().IsName() && !IsStatementWord(Peek()) && !IsLabelAt(m_pos)))) {
      ++m_pos;
    }
  }

  // BEGIN opens a TRY, a transaction or a plain block. A plain block emits nothing itself: its
  // statements are simply appended up to END, and an empty one is accepted.
  void Begin() {
    if (AtWord("TRY", 1)) return Try();
    if (AtWord("TRAN", 1) || AtWord("TRANSACTION", 1)) {
      m_pos += 2;
      SkipTransactionName();
      Emit({.Code = Op::BeginTran});
      return;
    }
    if (AtWord("DISTRIBUTED", 1) || AtWord("CATCH", 1)) SyntaxError(m_pos + 1);
    ++m_pos;
    while (!AtWord("END")) {
      if (AtEnd()) SyntaxError(m_pos);
      Statement();
    }
    ++m_pos;
  }

  // With one statement in each part the code is 0 TryBegin, 1 statement, 2 TryEnd, 3 CATCH
  // statement. TryBegin then targets 3, where an error is handled, and TryEnd targets 4, past the
  // CATCH. The depth goes up after TryBegin and down after TryEnd, so TryBegin carries the outer
  // depth and TryEnd the inner one.
  void Try() {
    m_pos += 2;
    const int begin = Emit({.Code = Op::TryBegin});
    ++m_try_depth;
    while (!(AtWord("END") && AtWord("TRY", 1))) {
      if (AtEnd()) SyntaxError(m_pos);
      Statement();
    }
    m_pos += 2;
    const int end = Emit({.Code = Op::TryEnd});
    --m_try_depth;
    // The CATCH has to follow directly; even a ';' after END TRY is a syntax error.
    if (!(AtWord("BEGIN") && AtWord("CATCH", 1))) SyntaxError(m_pos);
    m_pos += 2;
    Patch(begin, Here());
    ++m_catch_depth;
    while (!(AtWord("END") && AtWord("CATCH", 1))) {
      if (AtEnd()) SyntaxError(m_pos);
      Statement();
    }
    --m_catch_depth;
    m_pos += 2;
    Patch(end, Here());
  }

  // Reads a type and its optional size, leaving m_pos after it. Sizes matter for character types:
  // VARCHAR(20) has Length 20, plain VARCHAR has 1, MAX has -1, and SYSNAME becomes NVARCHAR of
  // 128.
  DataType Type() {
    if (Peek().kind != TokenKind::Word) SyntaxError(m_pos);
    DataType type;
    type.Name = ToUpperAscii(Peek().text);
    ++m_pos;
    static const std::set<std::string> kKnown = {
        "INT",      "INTEGER", "BIGINT", "SMALLINT", "TINYINT",  "BIT",           "VARCHAR",
        "NVARCHAR", "CHAR",    "NCHAR",  "SYSNAME",  "DATETIME", "SMALLDATETIME", "DATE",
        "DECIMAL",  "NUMERIC", "FLOAT",  "REAL",     "MONEY"};
    if (kKnown.count(type.Name) == 0) {
      throw ParseFailure{
          2715, "Column, parameter, or variable #1: Cannot find data type " + type.Name + "."};
    }
    const bool character = type.Name == "VARCHAR" || type.Name == "NVARCHAR" ||
                           type.Name == "CHAR" || type.Name == "NCHAR";
    if (type.Name == "SYSNAME") {
      type.Name = "NVARCHAR";
      type.Length = 128;
    } else if (character) {
      type.Length = 1;  // a DECLARE without a length holds one character
    }
    if (Peek().IsPunct("(")) {
      ++m_pos;
      if (AtWord("MAX")) {
        type.Length = -1;
      } else if (Peek().kind == TokenKind::Number) {
        // The precision of types such as DECIMAL(10, 2) is read over and not stored. A length too
        // large for an int makes std::stoi throw, which ParseBatch turns into a syntax error.
        if (character) type.Length = std::stoi(Peek().text);
      } else {
        SyntaxError(m_pos);
      }
      ++m_pos;
      // Skips the comma and the scale; the closing parenthesis is still required after them.
      if (Peek().IsPunct(",")) m_pos += 2;
      if (!Peek().IsPunct(")")) SyntaxError(m_pos);
      ++m_pos;
    }
    return type;
  }

  void Declare() {
    ++m_pos;
    if (Peek().IsName() && AtWord("CURSOR", 1)) return DeclareCursor();
    while (true) {
      if (Peek().kind != TokenKind::Variable) SyntaxError(m_pos);
      const std::string name = ToUpperAscii(Peek().text);
      // Names with @@ belong to the system, so a batch cannot declare one.
      if (name.rfind("@@", 0) == 0) SyntaxError(m_pos);
      if (m_program.Slot(name) || TableNamed(name) != nullptr) {
        throw ParseFailure{134, "The variable name '" + Peek().text +
                                    "' has already been declared. Variable names must be unique "
                                    "within a query batch or stored procedure."};
      }
      ++m_pos;
      if (AtWord("AS")) ++m_pos;
      // A table variable ends the DECLARE, so it has to be the last item of its list.
      if (AtWord("TABLE")) return DeclareTable(name);
      const DataType type = Type();
      // Entered before the value is read, so the slot is the last index and the value's own text
      // may already name the variable.
      m_program.Variables.push_back({name, type});
      if (Peek().IsPunct("=")) {
        const std::size_t end = EndOfDeclaredValue(m_pos + 1);
        Emit({.Code = Op::Assign,
              .Sql = "SELECT " + Sql(m_pos + 1, end),
              .Vars = {static_cast<int>(m_program.Variables.size()) - 1}});
        m_pos = end;
      }
      if (!Peek().IsPunct(",")) break;
      ++m_pos;
    }
  }

  // DECLARE @t TABLE (column type [NULL | NOT NULL | PRIMARY KEY], ...): the columns as SQLite
  // declares them, character columns compared as the server compares them.
  void DeclareTable(const std::string& name) {
    ++m_pos;
    if (!Peek().IsPunct("(")) SyntaxError(m_pos);
    std::string columns;
    std::string column;
    int parens = 0;
    bool character = false;
    for (++m_pos;; ++m_pos) {
      if (AtEnd()) SyntaxError(m_pos);
      const Token& t = Peek();
      // At depth 0 a comma or the closing parenthesis completes a column; the comma in DECIMAL(10,
      // 2) lies at depth 1 and stays part of the type. A missing column, as in (id INT,), is a
      // syntax error.
      if (parens == 0 && (t.IsPunct(",") || t.IsPunct(")"))) {
        if (column.empty()) SyntaxError(m_pos);
        columns += (columns.empty() ? "" : ", ") + column +
                   (character ? std::string(" COLLATE ") + kCollation : "");
        column.clear();
        character = false;
        if (t.IsPunct(")")) break;
        continue;
      }
      if (t.IsPunct("(")) ++parens;
      if (t.IsPunct(")")) --parens;
      if (IsOneOf(t, {"IDENTITY", "DEFAULT", "CHECK", "UNIQUE", "INDEX", "COLLATE"})) {
        throw ParseFailure{50001, "The simulated server does not support " + ToUpperAscii(t.text) +
                                      " in a table variable."};
      }
      // These words concern the layout of an index and are dropped from the SQLite declaration,
      // while the rest of the constraint is kept.
      if (IsOneOf(t, {"CLUSTERED", "NONCLUSTERED"})) continue;
      character = character || (t.kind == TokenKind::Word &&
                                ToUpperAscii(t.text).find("CHAR") != std::string::npos);
      column += (column.empty() || t.IsPunct("(") || t.IsPunct(")") || t.IsPunct(",") ||
                         column.back() == '('
                     ? ""
                     : " ") +
                t.text;
    }
    ++m_pos;
    std::string table = "DMSIM_TV" + std::to_string(m_batch) + "_" + name.substr(1);
    m_program.Tables.push_back({name, std::move(table), std::move(columns)});
  }

  // The end of the value of `DECLARE @v TYPE = value`: the next top-level comma, or the end of
  // the statement.
  std::size_t EndOfDeclaredValue(std::size_t from) const {
    const std::size_t end = EndOfSql(from, SqlKind::Other);
    int parens = 0;
    for (std::size_t j = from; j < end; ++j) {
      if (m_t[j].IsPunct("(")) ++parens;
      if (m_t[j].IsPunct(")")) --parens;
      if (parens == 0 && m_t[j].IsPunct(",")) return j;
    }
    return end;
  }

  void DeclareCursor() {
    const int cursor = CursorSlot(sql::NameOf(Peek()));
    m_pos += 2;
    // Cursor options are checked against a list but not stored, so they have no effect on the
    // instruction that is emitted.
    while (!AtWord("FOR")) {
      if (!IsOneOf(Peek(), {"LOCAL", "GLOBAL", "FORWARD_ONLY", "SCROLL", "STATIC", "KEYSET",
                            "DYNAMIC", "FAST_FORWARD", "READ_ONLY", "SCROLL_LOCKS", "OPTIMISTIC",
                            "TYPE_WARNING", "INSENSITIVE"})) {
        SyntaxError(m_pos);
      }
      ++m_pos;
    }
    ++m_pos;
    if (!AtWord("SELECT")) SyntaxError(m_pos);
    const std::size_t end = EndOfSql(m_pos, SqlKind::Other);
    Emit({.Code = Op::DeclareCursor, .Sql = Sql(m_pos, end), .Cursor = cursor});
    m_pos = end;
  }

  void Set() {
    // A variable after SET means an assignment; anything else has to be one of the connection
    // options below. Assignments run as a one-row SELECT whose value goes to the slot in Vars.
    if (Peek(1).kind == TokenKind::Variable) {
      const int slot = VariableAt(m_pos + 1);
      if (!Peek(2).IsPunct("=")) SyntaxError(m_pos + 2);
      const std::size_t end = EndOfSql(m_pos + 3, SqlKind::Other);
      Emit({.Code = Op::Assign, .Sql = "SELECT " + Sql(m_pos + 3, end), .Vars = {slot}});
      m_pos = end;
      return;
    }
    const Token& option = Peek(1);
    if (option.IsWord("LOCK_TIMEOUT") || option.IsWord("DEADLOCK_PRIORITY")) {
      if (Peek(2).kind != TokenKind::Number && Peek(2).kind != TokenKind::Word) {
        SyntaxError(m_pos + 2);
      }
      // Accepted without keeping the name or value of the option. XACT_ABORT is the one option
      // below that gets an instruction of its own.
      Emit({.Code = Op::SetOption});
      m_pos += 3;
      return;
    }
    if (option.IsWord("TRANSACTION")) SyntaxError(m_pos + 1);
    if (!IsOneOf(option, {"NOCOUNT", "XACT_ABORT", "ANSI_NULLS", "ANSI_PADDING", "ANSI_WARNINGS",
                          "QUOTED_IDENTIFIER", "ARITHABORT", "CONCAT_NULL_YIELDS_NULL",
                          "ANSI_NULL_DFLT_ON", "IMPLICIT_TRANSACTIONS"}) ||
        !(AtWord("ON", 2) || AtWord("OFF", 2))) {
      SyntaxError(m_pos + 1);
    }
    if (option.IsWord("XACT_ABORT")) {
      Emit({.Code = Op::SetXactAbort, .Flag = AtWord("ON", 2)});
    } else {
      Emit({.Code = Op::SetOption});
    }
    m_pos += 3;
  }

  // SELECT either assigns every item of its list (SELECT @a = x, @b = y [FROM ...]: the values
  // are selected, then assigned) or assigns none; an assignment beside a returned column is
  // refused when the batch compiles, as the server refuses it.
  void Select() {
    const std::size_t end = EndOfSql(m_pos, SqlKind::Other);
    std::size_t rest = end;
    const std::size_t list = SelectListStart(m_pos + 1, end);
    const std::vector<std::size_t> items = SelectItems(list, end, rest);
    // Item i runs from items[i] to the comma before items[i + 1], the last to `rest`.
    auto item_end = [&](std::size_t i) { return i + 1 < items.size() ? items[i + 1] - 1 : rest; };
    std::size_t assigned = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Catches an empty item, as a doubled or trailing comma leaves behind.
      if (items[i] >= item_end(i)) SyntaxError(items[i]);
      assigned += IsAssignmentAt(items[i]) ? 1 : 0;
    }
    if (assigned == 0) {
      Emit({.Code = Op::Run, .Sql = Sql(m_pos, end)});
      m_pos = end;
      return;
    }
    if (assigned < items.size()) {
      throw ParseFailure{141,
                         "A SELECT statement that assigns a value to a variable must not be "
                         "combined with data-retrieval operations."};
    }
    std::vector<int> vars;
    // Keeps DISTINCT or TOP in front of the values, since they limit which rows are selected.
    std::string values = list > m_pos + 1 ? Sql(m_pos + 1, list) + " " : "";
    for (std::size_t i = 0; i < items.size(); ++i) {
      vars.push_back(VariableAt(items[i]));
      values += (i == 0 ? "" : ", ") + Sql(items[i] + 2, item_end(i));
    }
    Emit({.Code = Op::SelectAssign,
          .Sql = "SELECT " + values + (rest < end ? " " + Sql(rest, end) : ""),
          .Vars = vars});
    m_pos = end;
  }

  // Where the select list begins after SELECT at `from - 1`: past DISTINCT or ALL and
  // TOP (n) [PERCENT] [WITH TIES].
  std::size_t SelectListStart(std::size_t from, std::size_t end) const {
    std::size_t j = from;
    if (j < end && IsOneOf(m_t[j], {"DISTINCT", "ALL"})) ++j;
    if (j >= end || !m_t[j].IsWord("TOP")) return j;
    ++j;
    // Takes TOP 5 and TOP (@n + 1) alike: a bare number leaves the depth at 0 and stops at once,
    // while a parenthesis runs on to its partner. The increment after the loop moves past the last
    // of these tokens.
    for (int parens = 0; j < end; ++j) {
      if (m_t[j].IsPunct("(")) ++parens;
      if (m_t[j].IsPunct(")")) --parens;
      if (parens == 0) break;
    }
    ++j;
    if (j < end && m_t[j].IsWord("PERCENT")) ++j;
    if (j + 1 < end && m_t[j].IsWord("WITH") && m_t[j + 1].IsWord("TIES")) j += 2;
    return j;
  }

  // Where each item of the select list in [from, end) begins; `rest` is set to where the list
  // ends (its FROM, WHERE, ... or `end`).
  std::vector<std::size_t> SelectItems(std::size_t from, std::size_t end, std::size_t& rest) const {
    std::vector<std::size_t> items{from};
    int parens = 0;
    int cases = 0;
    for (std::size_t j = from; j < end; ++j) {
      const Token& t = m_t[j];
      if (t.IsPunct("(")) ++parens;
      if (t.IsPunct(")")) --parens;
      if (parens > 0) continue;
      if (t.IsWord("CASE")) ++cases;
      if (t.IsWord("END") && cases > 0) --cases;
      if (cases > 0) continue;
      if (IsOneOf(t, {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "EXCEPT", "INTERSECT",
                      "INTO", "OPTION"})) {
        rest = j;
        break;
      }
      if (t.IsPunct(",")) items.push_back(j + 1);
    }
    return items;
  }

  // Whether a select list's item at `j` assigns a variable (`@v = value`).
  bool IsAssignmentAt(std::size_t j) const {
    return j + 1 < m_t.size() && m_t[j].kind == TokenKind::Variable && m_t[j + 1].IsPunct("=") &&
           TableNamed(ToUpperAscii(m_t[j].text)) == nullptr;
  }

  void Write() {
    const SqlKind kind = AtWord("INSERT")   ? SqlKind::Insert
                         : AtWord("UPDATE") ? SqlKind::Update
                                            : SqlKind::Other;
    const std::size_t end = EndOfSql(m_pos, kind);
    Emit({.Code = Op::Run, .Sql = Sql(m_pos, end)});
    m_pos = end;
  }

  // The condition after IF or WHILE, as a query that gives 1 when it is true.
  std::string Condition() {
    const std::size_t end = EndOfSql(m_pos + 1, SqlKind::Other);
    const std::string condition = Sql(m_pos + 1, end);
    m_pos = end;
    if (AtEnd()) SyntaxError(m_pos);
    return "SELECT CASE WHEN " + condition + " THEN 1 ELSE 0 END";
  }

  // IF c A ELSE B becomes 0 test, 1 A, 2 jump, 3 B: the test goes to 3 when c is false, and the
  // jump after A goes to 4. Without an ELSE the test goes straight past A.
  void If() {
    const int test = Emit({.Code = Op::JumpUnless, .Sql = Condition()});
    Statement();
    // A statement may end with ';' also before ELSE.
    while (Peek().IsPunct(";") && AtWord("ELSE", 1)) ++m_pos;
    if (AtWord("ELSE")) {
      ++m_pos;
      // Has to be emitted before the test is patched, so that the ELSE branch begins after this
      // jump and not on it.
      const int skip = Emit({.Code = Op::Jump});
      Patch(test, Here());
      if (AtEnd()) SyntaxError(m_pos);
      Statement();
      Patch(skip, Here());
    } else {
      Patch(test, Here());
    }
  }

  // With a body of one instruction the code is 0 test, 1 body, 2 jump back to 0; the test and
  // every BREAK then go to 3. CONTINUE goes to 0, so the condition is evaluated again.
  void While() {
    const int start = Here();
    const int test = Emit({.Code = Op::JumpUnless, .Sql = Condition()});
    // Pushed before the body is read and removed after its breaks are patched, so BREAK and
    // CONTINUE in nested loops find the innermost one at the back.
    m_loops.push_back({start, {}});
    Statement();
    Emit({.Code = Op::Jump, .Target = start});
    for (int at : m_loops.back().Breaks) Patch(at, Here());
    m_loops.pop_back();
    Patch(test, Here());
  }

  void Fetch() {
    ++m_pos;
    if (IsOneOf(Peek(), {"PRIOR", "FIRST", "LAST", "ABSOLUTE", "RELATIVE"})) {
      throw ParseFailure{16911, "fetch: The fetch type " + ToUpperAscii(Peek().text) +
                                    " cannot be used with forward only cursors."};
    }
    if (AtWord("NEXT")) ++m_pos;
    if (AtWord("FROM")) ++m_pos;
    if (AtWord("GLOBAL")) ++m_pos;
    // The keyword test catches a missing cursor name, as in FETCH NEXT INTO @a, where INTO would
    // otherwise pass for the name.
    if (!Peek().IsName() || IsKeyword(Peek())) SyntaxError(m_pos);
    Instruction fetch{.Code = Op::Fetch, .Cursor = CursorSlot(sql::NameOf(Peek()))};
    ++m_pos;
    if (AtWord("INTO")) {
      ++m_pos;
      while (true) {
        fetch.Vars.push_back(VariableAt(m_pos));
        ++m_pos;
        if (!Peek().IsPunct(",")) break;
        ++m_pos;
      }
    }
    Emit(std::move(fetch));
  }

  // RAISERROR(message, severity, state [, argument ...]) [WITH option]: a literal severity and
  // state without arguments are kept as numbers; otherwise Sql selects the severity, the state
  // and the arguments, in that order.
  void RaiseError() {
    ++m_pos;
    if (!Peek().IsPunct("(")) SyntaxError(m_pos);
    const std::vector<std::pair<std::size_t, std::size_t>> parts = ListInParentheses();
    if (parts.size() < 3) SyntaxError(m_pos - 1);
    Instruction raise{.Code = Op::Raise, .Number = 50000};
    RaisedMessage(parts[0], raise);
    const std::optional<int> severity = LiteralInt(parts[1]);
    const std::optional<int> state = LiteralInt(parts[2]);
    // RAISERROR('x', 16, 1) keeps 16 and 1 as numbers. RAISERROR('x', 16, 1, @n) has an argument
    // to evaluate, so all values go into SELECT 16, 1, @n instead.
    if (severity && state && parts.size() == 3) {
      raise.Severity = *severity;
      raise.State = *state;
    } else {
      std::string values;
      for (std::size_t i = 1; i < parts.size(); ++i) {
        values += (i == 1 ? "" : ", ") + Sql(parts[i].first, parts[i].second);
      }
      raise.Sql = "SELECT " + values;
    }
    if (AtWord("WITH")) {
      do {
        // The first round skips WITH and its option, each further round a comma and the next
        // option. The options are not stored.
        m_pos += 2;
      } while (Peek().IsPunct(",") && Peek(1).kind == TokenKind::Word);
    }
    Emit(std::move(raise));
  }

  // RAISERROR's message, one token: a string literal, a message number, or a local variable of a
  // character type (Vars), whose text is read when the statement runs. A variable of another
  // type would be a message number, which the simulated server does not look up.
  void RaisedMessage(std::pair<std::size_t, std::size_t> part, Instruction& raise) {
    const Token& message = m_t[part.first];
    // An expression such as 'a' + @b has more than one token and is refused at its second.
    if (part.second != part.first + 1) SyntaxError(part.first + 1);
    if (message.kind == TokenKind::String) {
      raise.Text = sql::StringValue(message);
    } else if (message.kind == TokenKind::Number) {
      raise.Number = std::stoi(message.text);
      raise.Text = "Error " + message.text + " was raised.";
    } else if (message.kind == TokenKind::Variable) {
      const int slot = VariableAt(part.first);
      const std::string& type = m_program.Variables[static_cast<std::size_t>(slot)].Type.Name;
      if (type != "VARCHAR" && type != "NVARCHAR" && type != "CHAR" && type != "NCHAR") {
        throw ParseFailure{50001, "The simulated server does not support RAISERROR with a " + type +
                                      " variable as its message."};
      }
      raise.Vars.push_back(slot);
    } else {
      SyntaxError(part.first);
    }
  }

  // The items of the list in the parentheses that open at the current token, each as the tokens
  // [first, second); the current token is then the one after the closing parenthesis.
  std::vector<std::pair<std::size_t, std::size_t>> ListInParentheses() {
    std::vector<std::pair<std::size_t, std::size_t>> items;
    std::size_t start = ++m_pos;
    int parens = 0;
    for (;; ++m_pos) {
      if (AtEnd()) SyntaxError(m_pos);
      const Token& t = Peek();
      if (parens == 0 && (t.IsPunct(",") || t.IsPunct(")"))) {
        if (m_pos == start) SyntaxError(m_pos);
        items.emplace_back(start, m_pos);
        start = m_pos + 1;
        if (t.IsPunct(")")) break;
      }
      if (t.IsPunct("(")) ++parens;
      if (t.IsPunct(")")) --parens;
    }
    ++m_pos;
    return items;
  }

  // The value of a whole number written as a literal, with or without a sign.
  std::optional<int> LiteralInt(std::pair<std::size_t, std::size_t> tokens) const {
    auto [a, b] = tokens;
    const bool negative = b == a + 2 && m_t[a].IsPunct("-");
    if (negative) ++a;
    if (b != a + 1 || m_t[a].kind != TokenKind::Number ||
        m_t[a].text.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    return negative ? -std::stoi(m_t[a].text) : std::stoi(m_t[a].text);
  }

  struct Loop {
    int Start;
    std::vector<int> Breaks;
  };

  // A view of the caller's text; token offsets are positions in it.
  std::string_view m_text;
  std::vector<Token> m_t;
  std::size_t m_pos = 0;
  int m_try_depth = 0;
  int m_catch_depth = 0;
  int m_batch;
  Program m_program;
  // Label names in upper case, each with the index of the instruction that follows the label.
  std::map<std::string, int> m_labels;
  // Indexes of the emitted jumps with the labels they name, in upper case, for Run to resolve at
  // the end.
  std::vector<std::pair<int, std::string>> m_gotos;
  std::vector<Loop> m_loops;
};

}  // namespace

// Compares exactly, so the name must already be in upper case. Declared variables have slots from
// 0 in the order of their declaration; system values have fixed slots outside that range.
std::optional<int> Program::Slot(const std::string& name) const {
  if (name == "@@FETCH_STATUS") return kFetchStatusSlot;
  if (name == "@@ROWCOUNT") return kRowCountSlot;
  if (name == "@@TRANCOUNT") return kTranCountSlot;
  if (name == "@@ERROR") return kErrorSlot;
  if (name.rfind("@@DMSIM_", 0) == 0) {
    if (name == "@@DMSIM_ERROR_NUMBER") return kErrorNumberSlot;
    if (name == "@@DMSIM_ERROR_MESSAGE") return kErrorMessageSlot;
    if (name == "@@DMSIM_ERROR_SEVERITY") return kErrorSeveritySlot;
    if (name == "@@DMSIM_ERROR_STATE") return kErrorStateSlot;
    if (name == "@@DMSIM_XACT_STATE") return kXactStateSlot;
    if (name.rfind(kUpdatedPrefix, 0) == 0) {
      const std::size_t index = std::stoul(name.substr(kUpdatedPrefix.size()));
      // Column slots count downwards from kUpdatedSlot: index 0 is kUpdatedSlot, index 2 is two
      // below it. A new system slot must therefore not be placed beneath that constant.
      if (index < UpdatedColumns.size()) return kUpdatedSlot - static_cast<int>(index);
    }
    return std::nullopt;
  }
  for (std::size_t i = 0; i < Variables.size(); ++i) {
    if (Variables[i].Name == name) return static_cast<int>(i);
  }
  return std::nullopt;
}

// The one entry point for a batch's text: syntax errors come back as a ParseFailure in the
// variant, and the program is returned only if the entire batch could be read.
std::variant<Program, ParseFailure> ParseBatch(std::string_view text) {
  try {
    return Parser(text).Run();
  } catch (const ParseFailure& failure) {
    return failure;
  } catch (const std::exception&) {  // a length too large for a number
    return ParseFailure{102, "Incorrect syntax near a number."};
  }
}

}  // namespace dmsim::tsql
