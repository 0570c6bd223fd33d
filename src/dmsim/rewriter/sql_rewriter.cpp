#include "dmsim/rewriter/sql_rewriter.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "dmsim/sql/sql_functions.h"
#include "dmsim/sql/sql_lexer.h"

namespace dmsim::sql {

namespace {

struct Failure {
  int Number;
  std::string Message;
};

[[noreturn]] void Unsupported(const std::string& what) {
  throw Failure{kErrUnsupported, "The simulated server does not support " + what + "."};
}

[[noreturn]] void SyntaxError(const std::string& near) {
  throw Failure{kErrSyntax, "Incorrect syntax near '" + near + "'."};
}

bool IsCharType(const std::string& upper) {
  return upper == "CHAR" || upper == "VARCHAR" || upper == "NCHAR" || upper == "NVARCHAR" ||
         upper == "TEXT" || upper == "NTEXT" || upper == "SYSNAME";
}

// Words that end a table reference where an alias could stand.
bool IsClauseWord(const Token& t) {
  static constexpr std::string_view kWords[] = {
      "ON",    "JOIN",  "INNER", "LEFT",  "RIGHT",  "FULL",   "OUTER", "CROSS",
      "WHERE", "GROUP", "ORDER", "UNION", "EXCEPT", "HAVING", "SET",   "INTERSECT",
      "WITH",  "FROM",  "AS",    "APPLY", "OPTION", "LIMIT"};
  for (std::string_view w : kWords) {
    if (t.IsWord(w)) return true;
  }
  return false;
}

struct Name {
  std::vector<std::string> Parts;  // unquoted
  std::string Text;                // as written
  std::size_t End = 0;             // token index after the name
  const std::string& Last() const { return Parts.back(); }
};

struct TableRef {
  std::string Text;   // the table's name as written; empty for a derived table
  std::string Last;   // its last part
  std::string Alias;  // empty when none
};

class Rewriter {
 public:
  Rewriter(std::string_view source, const RewriteOptions& options)
      : m_source(source), m_options(options) {}

  std::vector<Step> Run() {
    LexResult lex = Tokenize(m_source);
    if (!lex.error.empty()) throw Failure{105, lex.error};
    m_tokens = std::move(lex.tokens);
    const std::size_t e = m_tokens.size();
    const std::size_t first = NextSig(0, e);
    if (first == e) return {};
    // A CREATE TRIGGER (or other module) takes the whole batch: its body is the rest.
    if (m_tokens[first].IsWord("CREATE")) {
      const std::size_t what = NextSig(first + 1, e);
      if (what < e && (m_tokens[what].IsWord("TRIGGER") || m_tokens[what].IsWord("PROCEDURE") ||
                       m_tokens[what].IsWord("PROC") || m_tokens[what].IsWord("FUNCTION") ||
                       m_tokens[what].IsWord("VIEW"))) {
        return Statement(first, e);
      }
    }
    return StatementList(0, e);
  }

 private:
  // ---- token navigation ----------------------------------------------------------------------

  std::size_t NextSig(std::size_t i, std::size_t e) const {
    while (i < e && m_tokens[i].IsSpace()) ++i;
    return i;
  }

  std::size_t PrevSig(std::size_t i, std::size_t b) const {
    while (i > b) {
      --i;
      if (!m_tokens[i].IsSpace()) return i;
    }
    return std::string::npos;
  }

  bool WordAt(std::size_t i, std::size_t e, std::string_view word) const {
    return i < e && m_tokens[i].IsWord(word);
  }

  bool PunctAt(std::size_t i, std::size_t e, std::string_view punct) const {
    return i < e && m_tokens[i].IsPunct(punct);
  }

  // Index of the token that closes the `open` at i, the pairs inside it counted: ")" for "(",
  // END for CASE.
  std::size_t Closing(std::size_t i, std::size_t e, std::string_view open,
                      std::string_view close) const {
    int depth = 0;
    for (std::size_t j = i; j < e; ++j) {
      const Token& t = m_tokens[j];
      if (t.IsPunct(open) || t.IsWord(open)) ++depth;
      if ((t.IsPunct(close) || t.IsWord(close)) && --depth == 0) return j;
    }
    SyntaxError(std::string(open));
  }

  // Index of the ')' that closes the '(' at i.
  std::size_t Match(std::size_t i, std::size_t e) const { return Closing(i, e, "(", ")"); }

  // Whether the BEGIN at i opens a block (not BEGIN TRAN, BEGIN TRY, ...).
  bool OpensBlock(std::size_t i, std::size_t e) const {
    if (!m_tokens[i].IsWord("BEGIN")) return m_tokens[i].IsWord("CASE");
    const std::size_t n = NextSig(i + 1, e);
    return !(WordAt(n, e, "TRAN") || WordAt(n, e, "TRANSACTION") || WordAt(n, e, "DISTRIBUTED") ||
             WordAt(n, e, "TRY") || WordAt(n, e, "CATCH"));
  }

  // Index of the END that closes the block opened at i.
  std::size_t MatchEnd(std::size_t i, std::size_t e) const {
    int depth = 0;
    for (std::size_t j = i; j < e; ++j) {
      if (m_tokens[j].kind != TokenKind::Word) continue;
      if (OpensBlock(j, e)) ++depth;
      if (m_tokens[j].IsWord("END") && --depth == 0) return j;
    }
    SyntaxError("BEGIN");
  }

  // The first token at parenthesis and block depth 0 in [b, e) that satisfies pred.
  template <typename Pred>
  std::size_t FindTop(std::size_t b, std::size_t e, Pred pred) const {
    int parens = 0, blocks = 0;
    for (std::size_t j = b; j < e; ++j) {
      const Token& t = m_tokens[j];
      if (t.IsPunct("(")) ++parens;
      if (t.IsPunct(")")) --parens;
      if (t.kind == TokenKind::Word) {
        if (OpensBlock(j, e)) {
          ++blocks;
          continue;
        }
        if (t.IsWord("END") && blocks > 0) {
          --blocks;
          continue;
        }
      }
      if (parens == 0 && blocks == 0 && pred(t)) return j;
    }
    return e;
  }

  std::size_t FindTopWord(std::size_t b, std::size_t e, std::string_view word) const {
    return FindTop(b, e, [&](const Token& t) { return t.IsWord(word); });
  }

  // The text of tokens [b, e) as written, comments turned into a blank.
  std::string Raw(std::size_t b, std::size_t e) const {
    std::string out;
    for (std::size_t i = b; i < e; ++i) out += m_tokens[i].IsComment() ? " " : m_tokens[i].text;
    return out;
  }

  std::string Trimmed(std::size_t b, std::size_t e) const {
    b = NextSig(b, e);
    while (e > b && m_tokens[e - 1].IsSpace()) --e;
    return Raw(b, e);
  }

  // A possibly qualified name starting at i: name [. name]*.
  Name ParseName(std::size_t i, std::size_t e) const {
    if (i >= e || !m_tokens[i].IsName()) SyntaxError(i < e ? m_tokens[i].text : "end of statement");
    Name name;
    name.Parts.push_back(NameOf(m_tokens[i]));
    name.Text = m_tokens[i].text;
    std::size_t j = i + 1;
    while (true) {
      const std::size_t dot = NextSig(j, e);
      if (!PunctAt(dot, e, ".")) break;
      const std::size_t next = NextSig(dot + 1, e);
      if (next >= e || !m_tokens[next].IsName()) SyntaxError(".");
      name.Parts.push_back(NameOf(m_tokens[next]));
      name.Text += "." + m_tokens[next].text;
      j = next + 1;
    }
    name.End = j;
    return name;
  }

  bool IsOwner(const std::string& part) const {
    return ToUpperAscii(part) == ToUpperAscii(m_options.Owner);
  }

  // ---- statements --------------------------------------------------------------------------

  // Statements of [b, e) separated by ';'.
  std::vector<Step> StatementList(std::size_t b, std::size_t e) {
    std::vector<Step> steps;
    std::size_t start = b;
    while (start < e) {
      const std::size_t semi = FindTop(start, e, [](const Token& t) { return t.IsPunct(";"); });
      if (NextSig(start, semi) < semi) {
        for (Step& s : Statement(start, semi)) steps.push_back(std::move(s));
      }
      start = semi + 1;
    }
    return steps;
  }

  std::vector<Step> Statement(std::size_t b, std::size_t e) {
    b = NextSig(b, e);
    const Token& t = m_tokens[b];
    if (t.IsWord("SELECT")) return {QueryStep(b, e)};
    if (t.IsWord("WITH")) {
      const std::size_t dml = FindTop(b, e, [](const Token& x) {
        return x.IsWord("INSERT") || x.IsWord("UPDATE") || x.IsWord("DELETE") || x.IsWord("MERGE");
      });
      if (dml < e) Unsupported("a common table expression before INSERT, UPDATE or DELETE");
      return {QueryStep(b, e)};
    }
    if (t.IsWord("INSERT")) return {Insert(b, e)};
    if (t.IsWord("UPDATE")) return {Update(b, e)};
    if (t.IsWord("DELETE")) return {Delete(b, e)};
    if (t.IsWord("CREATE")) return Create(b, e);
    if (t.IsWord("ALTER")) return Alter(b, e);
    if (t.IsWord("DROP")) return Drop(b, e);
    if (t.IsWord("IF")) return {If(b, e)};
    if (t.IsWord("BEGIN")) return Begin(b, e);
    if (t.IsWord("COMMIT") || t.IsWord("ROLLBACK")) return {EndTransaction(b, e)};
    if (t.IsWord("GRANT") || t.IsWord("REVOKE") || t.IsWord("DENY")) return {Step{}};
    if (t.IsWord("SET")) return {SetOption(b, e)};
    if (t.IsPunct("(")) return {QueryStep(b, e)};
    Unsupported("the statement beginning '" + t.text + "'");
  }

  Step QueryStep(std::size_t b, std::size_t e) {
    Step step;
    step.Kind = StepKind::Query;
    step.Sql = EmitQuery(b, e);
    return step;
  }

  Step Insert(std::size_t b, std::size_t e) {
    std::size_t k = NextSig(b + 1, e);
    if (WordAt(k, e, "TOP")) Unsupported("INSERT TOP");
    const bool has_into = WordAt(k, e, "INTO");
    if (has_into) k = NextSig(k + 1, e);
    const Name target = ParseName(k, e);
    RejectOutput(b, e);
    Step step;
    step.Kind = StepKind::Write;
    step.Change = Dml::Insert;
    step.Table = target.Last();
    step.TableOwner = target.Parts.size() > 1 ? target.Parts[target.Parts.size() - 2] : "";
    const std::string head = Emit(b, k, false) + (has_into ? "" : "INTO ");
    step.Sql = head + Emit(k, e, false);

    // The columns written, in order: the column list, else every column of the table.
    std::size_t source = NextSig(target.End, e);
    std::vector<std::string> names;
    bool listed = false;
    if (PunctAt(source, e, "(")) {
      const std::size_t close = Match(source, e);
      if (!WordAt(NextSig(source + 1, close), close, "SELECT")) {
        std::size_t item = source + 1;
        while (item < close) {
          const std::size_t comma =
              FindTop(item, close, [](const Token& t) { return t.IsPunct(","); });
          const std::size_t name = NextSig(item, comma);
          if (name < comma) names.push_back(ParseName(name, comma).Last());
          item = comma + 1;
        }
        listed = true;
        source = NextSig(close + 1, e);
      }
    }
    const auto columns = TableColumns(target);
    if (!columns) return step;
    std::vector<std::string> casts;
    if (listed) {
      for (const std::string& name : names) casts.push_back(CastTypeOf(*columns, name));
    } else {
      for (const ColumnType& column : *columns) casts.push_back(column.CastType);
    }
    auto cast_at = [&casts](std::size_t index) {
      return index < casts.size() ? casts[index] : std::string();
    };
    bool any = false;
    for (const std::string& cast : casts) any = any || !cast.empty();
    if (!any) return step;

    if (WordAt(source, e, "VALUES")) {
      std::string sql = head + Emit(k, source + 1, false);
      std::size_t row = NextSig(source + 1, e);
      while (row < e) {
        if (!PunctAt(row, e, "(")) SyntaxError(m_tokens[row].text);
        const std::size_t close = Match(row, e);
        sql += " (";
        std::size_t item = row + 1;
        for (std::size_t index = 0; item < close; ++index) {
          const std::size_t comma =
              FindTop(item, close, [](const Token& t) { return t.IsPunct(","); });
          sql += (index > 0 ? ", " : "") + Converted(Emit(item, comma, false), cast_at(index));
          item = comma + 1;
        }
        sql += ")";
        row = NextSig(close + 1, e);
        if (PunctAt(row, e, ",")) {
          sql += ",";
          row = NextSig(row + 1, e);
        } else if (row < e) {
          SyntaxError(m_tokens[row].text);
        }
      }
      step.Sql = sql;
    } else if (WordAt(source, e, "SELECT") || WordAt(source, e, "WITH") ||
               PunctAt(source, e, "(")) {
      // The query's rows are named in a common table expression and converted from there.
      std::string row_names;
      std::string converted;
      for (std::size_t index = 0; index < casts.size(); ++index) {
        const std::string name = "c" + std::to_string(index);
        row_names += (index > 0 ? ", " : "") + name;
        converted += (index > 0 ? ", " : "") + Converted(name, cast_at(index));
      }
      step.Sql = "WITH dmsim_rows(" + row_names + ") AS (" + EmitQuery(source, e) + ") " + head +
                 Emit(k, source, false) + " SELECT " + converted + " FROM dmsim_rows";
    }
    return step;
  }

  // The columns of the library table a statement writes; nothing when they are not known.
  std::optional<std::vector<ColumnType>> TableColumns(const Name& target) const {
    if (!m_options.Columns || target.Parts.size() > 2) return std::nullopt;
    if (target.Parts.size() == 2 && !IsOwner(target.Parts[0])) return std::nullopt;
    return m_options.Columns(target.Last());
  }

  static std::string CastTypeOf(const std::vector<ColumnType>& columns, const std::string& name) {
    for (const ColumnType& column : columns) {
      if (ToUpperAscii(column.Name) == ToUpperAscii(name)) return column.CastType;
    }
    return {};
  }

  // A value written to a column, converted to the column's type as the server converts it.
  // What needs no converting is written as it is: a small whole number into an INT column, and
  // the server's clock, which gives a DATETIME already (a trigger writes both for every row).
  static std::string Converted(const std::string& value, const std::string& cast_type) {
    if (cast_type.empty()) return value;
    std::string_view trimmed = value;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    const bool small_number =
        !trimmed.empty() && trimmed.size() <= 9 &&
        std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; });
    const std::string upper = ToUpperAscii(trimmed);
    if ((cast_type == "INT" && small_number) ||
        (cast_type == "DATETIME" && (upper == "GETUTCDATE()" || upper == "GETDATE()"))) {
      return value;
    }
    return std::string(kCastFunction) + "(" + value + ", '" + cast_type + "', 0)";
  }

  void RejectOutput(std::size_t b, std::size_t e) const {
    if (FindTopWord(b, e, "OUTPUT") < e) Unsupported("the OUTPUT clause");
  }

  // Table references of a FROM clause [b, e): names with their aliases, derived tables.
  std::vector<TableRef> TableRefs(std::size_t b, std::size_t e) const {
    std::vector<TableRef> refs;
    bool expecting = true;
    std::size_t i = NextSig(b, e);
    while (i < e) {
      const Token& t = m_tokens[i];
      if (expecting && (t.IsPunct("(") || (t.IsName() && !IsClauseWord(t)))) {
        TableRef ref;
        std::size_t after;
        if (t.IsPunct("(")) {
          after = Match(i, e) + 1;
        } else {
          const Name name = ParseName(i, e);
          ref.Text = name.Text;
          ref.Last = name.Last();
          after = name.End;
        }
        std::size_t n = NextSig(after, e);
        if (WordAt(n, e, "AS")) n = NextSig(n + 1, e);
        if (n < e && m_tokens[n].IsName() && !IsClauseWord(m_tokens[n])) {
          ref.Alias = NameOf(m_tokens[n]);
          after = n + 1;
        }
        refs.push_back(ref);
        expecting = false;
        i = NextSig(after, e);
        continue;
      }
      if (t.IsPunct("(")) {
        i = NextSig(Match(i, e) + 1, e);
        continue;
      }
      if (t.IsWord("JOIN") || t.IsWord("APPLY") || t.IsPunct(",")) expecting = true;
      i = NextSig(i + 1, e);
    }
    return refs;
  }

  Step Update(std::size_t b, std::size_t e) {
    const std::size_t k = NextSig(b + 1, e);
    if (WordAt(k, e, "TOP")) Unsupported("UPDATE TOP");
    const Name target = ParseName(k, e);
    RejectOutput(b, e);
    const std::size_t set = NextSig(target.End, e);
    if (!WordAt(set, e, "SET")) SyntaxError(set < e ? m_tokens[set].text : target.Text);
    const std::size_t from = FindTopWord(set, e, "FROM");
    const std::size_t where = FindTopWord(set, e, "WHERE");
    const std::size_t set_end = std::min(from, where);
    if (from < e) {
      const std::size_t from_end = std::min(where, e);
      for (const TableRef& ref : TableRefs(from + 1, from_end)) {
        if (!ref.Text.empty() && (ToUpperAscii(ref.Last) == ToUpperAscii(target.Last()) ||
                                  ToUpperAscii(ref.Alias) == ToUpperAscii(target.Last()))) {
          Unsupported("UPDATE ... FROM that names the updated table again");
        }
      }
    }
    Step step;
    step.Kind = StepKind::Write;
    step.Change = Dml::Update;
    step.Table = target.Last();
    step.TableOwner = target.Parts.size() > 1 ? target.Parts[target.Parts.size() - 2] : "";
    step.Sql = Emit(b, set + 1, false) + Assignments(set + 1, set_end, TableColumns(target)) +
               Emit(set_end, e, false);
    return step;
  }

  // SET list of an UPDATE: a qualified column on the left keeps only its column name.
  std::string Assignments(std::size_t b, std::size_t e,
                          const std::optional<std::vector<ColumnType>>& columns) {
    std::string out;
    std::size_t item = b;
    while (item < e) {
      const std::size_t comma = FindTop(item, e, [](const Token& t) { return t.IsPunct(","); });
      const std::size_t k = NextSig(item, comma);
      if (k < comma && m_tokens[k].IsName()) {
        const Name column = ParseName(k, comma);
        const std::size_t equals = NextSig(column.End, comma);
        const std::string cast =
            columns && PunctAt(equals, comma, "=") ? CastTypeOf(*columns, column.Last()) : "";
        out += Raw(item, k) + m_tokens[column.End - 1].text;
        out += cast.empty() ? Emit(column.End, comma, false)
                            : " = " + Converted(Emit(equals + 1, comma, false), cast);
      } else {
        out += Emit(item, comma, false);
      }
      if (comma < e) out += ",";
      item = comma + 1;
    }
    return out;
  }

  Step Delete(std::size_t b, std::size_t e) {
    std::size_t k = NextSig(b + 1, e);
    std::optional<std::string> top;
    if (WordAt(k, e, "TOP")) {
      const auto [limit, after] = TopClause(k, e);
      top = limit;
      k = NextSig(after, e);
    }
    if (WordAt(k, e, "FROM")) k = NextSig(k + 1, e);
    const Name target = ParseName(k, e);
    RejectOutput(b, e);
    const std::size_t r = NextSig(target.End, e);
    std::size_t from = e, where = e;
    if (WordAt(r, e, "FROM")) {
      from = r;
      where = FindTopWord(r, e, "WHERE");
    } else if (WordAt(r, e, "WHERE")) {
      where = r;
    } else if (r < e) {
      SyntaxError(m_tokens[r].text);
    }
    const std::string condition = where < e ? " WHERE" + Emit(where + 1, e, false) : "";
    const std::string limit = top ? " LIMIT " + *top : "";

    Step step;
    step.Kind = StepKind::Write;
    step.Change = Dml::Delete;
    if (from == e) {
      step.Table = target.Last();
      step.Sql = top ? "DELETE FROM " + target.Text + " WHERE rowid IN (SELECT rowid FROM " +
                           target.Text + condition + limit + ")"
                     : "DELETE FROM " + target.Text + condition;
      return step;
    }
    // DELETE <target> FROM <tables>: the target is an alias or a table of the FROM clause.
    std::string real, handle;
    for (const TableRef& ref : TableRefs(from + 1, where)) {
      if (ref.Text.empty()) continue;
      const bool by_alias = target.Parts.size() == 1 && !ref.Alias.empty() &&
                            ToUpperAscii(ref.Alias) == ToUpperAscii(target.Last());
      const bool by_name =
          ref.Alias.empty() && ToUpperAscii(ref.Last) == ToUpperAscii(target.Last());
      if (by_alias || by_name) {
        if (!real.empty()) Unsupported("DELETE ... FROM with the target table named twice");
        real = ref.Text;
        handle = by_alias ? ref.Alias : ref.Text;
        step.Table = ref.Last;
      }
    }
    if (real.empty()) Unsupported("DELETE ... FROM whose target is not one of its tables");
    step.Sql = "DELETE FROM " + real + " WHERE rowid IN (SELECT " + handle + ".rowid FROM" +
               Emit(from + 1, where, false) + condition + limit + ")";
    return step;
  }

  // TOP n or TOP (n) at i: the limit and the index after it.
  std::pair<std::string, std::size_t> TopClause(std::size_t i, std::size_t e) {
    std::size_t k = NextSig(i + 1, e);
    std::string limit;
    std::size_t after;
    if (PunctAt(k, e, "(")) {
      const std::size_t close = Match(k, e);
      const std::size_t n = NextSig(k + 1, close);
      if (n >= close || m_tokens[n].kind != TokenKind::Number || NextSig(n + 1, close) != close) {
        Unsupported("TOP with an expression");
      }
      limit = m_tokens[n].text;
      after = close + 1;
    } else if (k < e && m_tokens[k].kind == TokenKind::Number) {
      limit = m_tokens[k].text;
      after = k + 1;
    } else {
      SyntaxError("TOP");
    }
    if (limit.find_first_not_of("0123456789") != std::string::npos) {
      Unsupported("TOP with a fraction");
    }
    const std::size_t n = NextSig(after, e);
    if (WordAt(n, e, "PERCENT")) Unsupported("TOP ... PERCENT");
    if (WordAt(n, e, "WITH")) {
      const std::size_t ties = NextSig(n + 1, e);
      if (WordAt(ties, e, "TIES")) Unsupported("TOP ... WITH TIES");
    }
    return {limit, after};
  }

  std::vector<Step> Create(std::size_t b, std::size_t e) {
    std::size_t k = NextSig(b + 1, e);
    if (WordAt(k, e, "TABLE")) return {CreateTable(k, e)};
    bool unique = false;
    if (WordAt(k, e, "UNIQUE")) {
      unique = true;
      k = NextSig(k + 1, e);
    }
    if (WordAt(k, e, "CLUSTERED") || WordAt(k, e, "NONCLUSTERED")) k = NextSig(k + 1, e);
    if (WordAt(k, e, "INDEX")) return {CreateIndex(k, e, unique)};
    if (WordAt(k, e, "TRIGGER") && !unique) return {CreateTrigger(k, e)};
    Unsupported("CREATE " + (k < e ? ToUpperAscii(m_tokens[k].text) : std::string()));
  }

  // Column definition of CREATE TABLE or ALTER TABLE ADD: character types get the collation.
  std::string ColumnDefinition(std::size_t b, std::size_t e) {
    const std::size_t name = NextSig(b, e);
    if (name >= e) SyntaxError(",");
    if (!m_tokens[name].IsName()) SyntaxError(m_tokens[name].text);
    if (FindTopWord(name, e, "IDENTITY") < e) Unsupported("IDENTITY columns");
    const std::size_t type = NextSig(name + 1, e);
    if (type >= e || m_tokens[type].kind != TokenKind::Word) {
      SyntaxError(type < e ? m_tokens[type].text : m_tokens[name].text);
    }
    const std::string type_name = ToUpperAscii(m_tokens[type].text);
    std::size_t after = type + 1;
    std::string out = Raw(b, after);
    const std::size_t open = NextSig(after, e);
    if (PunctAt(open, e, "(")) {
      const std::size_t close = Match(open, e);
      const std::size_t arg = NextSig(open + 1, close);
      if (!WordAt(arg, close, "MAX")) out += Raw(after, close + 1);
      after = close + 1;
    }
    const bool has_collate = FindTopWord(after, e, "COLLATE") < e;
    if (IsCharType(type_name) && !has_collate) out += kLiteralCollate;
    return out + Raw(after, e);
  }

  Step CreateTable(std::size_t table_kw, std::size_t e) {
    const std::size_t k = NextSig(table_kw + 1, e);
    const Name name = ParseName(k, e);
    if (name.Parts.size() > 2) Unsupported("a table name qualified by a database");
    if (name.Parts.front().front() == '#') Unsupported("temporary tables");
    const std::size_t open = NextSig(name.End, e);
    if (!PunctAt(open, e, "(")) SyntaxError(open < e ? m_tokens[open].text : name.Text);
    const std::size_t close = Match(open, e);
    if (NextSig(close + 1, e) < e) Unsupported("table options after the column list");
    std::string defs;
    std::size_t item = open + 1;
    while (item < close) {
      const std::size_t comma = FindTop(item, close, [](const Token& t) { return t.IsPunct(","); });
      const std::size_t first = NextSig(item, comma);
      const bool constraint = WordAt(first, comma, "CONSTRAINT") ||
                              WordAt(first, comma, "PRIMARY") || WordAt(first, comma, "UNIQUE") ||
                              WordAt(first, comma, "FOREIGN") || WordAt(first, comma, "CHECK");
      defs += constraint ? Raw(item, comma) : ColumnDefinition(item, comma);
      if (comma < close) defs += ",";
      item = comma + 1;
    }
    Step step;
    step.Kind = StepKind::Write;
    step.Table = name.Last();
    const std::string qualified =
        name.Parts.size() == 1 ? m_options.Owner + "." + name.Text : name.Text;
    step.Sql = "CREATE TABLE " + qualified + " (" + defs + ")";
    return step;
  }

  // The table an index or trigger is on: the owner must be the library's.
  Name OwnedTable(std::size_t i, std::size_t e) {
    Name table = ParseName(i, e);
    if (table.Parts.size() > 2) Unsupported("a table name qualified by a database");
    if (table.Parts.size() == 2 && !IsOwner(table.Parts[0])) {
      throw Failure{kErrInvalidObject,
                    "Invalid object name '" + table.Parts[0] + "." + table.Parts[1] + "'."};
    }
    return table;
  }

  Step CreateIndex(std::size_t index_kw, std::size_t e, bool unique) {
    const std::size_t k = NextSig(index_kw + 1, e);
    const Name index = ParseName(k, e);
    if (index.Parts.size() != 1) SyntaxError(".");
    const std::size_t on = NextSig(index.End, e);
    if (!WordAt(on, e, "ON")) SyntaxError(on < e ? m_tokens[on].text : index.Text);
    const Name table = OwnedTable(NextSig(on + 1, e), e);
    const std::size_t open = NextSig(table.End, e);
    if (!PunctAt(open, e, "(")) SyntaxError(open < e ? m_tokens[open].text : table.Text);
    const std::size_t close = Match(open, e);
    if (NextSig(close + 1, e) < e) Unsupported("index options after the column list");
    Step step;
    step.Kind = StepKind::Write;
    step.Sql = std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + m_options.Owner +
               "." + index.Text + " ON " + m_tokens[table.End - 1].text + " " +
               Raw(open, close + 1);
    return step;
  }

  Step CreateTrigger(std::size_t trigger_kw, std::size_t e) {
    const Name name = ParseName(NextSig(trigger_kw + 1, e), e);
    if (name.Parts.size() > 2) SyntaxError(".");
    const std::size_t on = NextSig(name.End, e);
    if (!WordAt(on, e, "ON")) SyntaxError(on < e ? m_tokens[on].text : name.Text);
    const Name table = ParseName(NextSig(on + 1, e), e);
    if (table.Parts.size() > 2) Unsupported("a table name qualified by a database");
    std::size_t k = NextSig(table.End, e);
    if (WordAt(k, e, "WITH")) Unsupported("trigger options");
    if (WordAt(k, e, "INSTEAD")) Unsupported("INSTEAD OF triggers");
    if (!WordAt(k, e, "FOR") && !WordAt(k, e, "AFTER"))
      SyntaxError(k < e ? m_tokens[k].text : table.Text);
    std::vector<std::string> events;
    for (k = NextSig(k + 1, e); k < e && !m_tokens[k].IsWord("AS"); k = NextSig(k + 1, e)) {
      const Token& t = m_tokens[k];
      if (t.IsWord("INSERT") || t.IsWord("UPDATE") || t.IsWord("DELETE")) {
        events.push_back(ToUpperAscii(t.text));
      } else if (t.IsWord("NOT") || t.IsWord("FOR") || t.IsWord("REPLICATION") || t.IsPunct(",")) {
        continue;
      } else {
        SyntaxError(t.text);
      }
    }
    if (k >= e || events.empty()) SyntaxError(table.Text);
    Step step;
    step.Kind = StepKind::CreateTrigger;
    step.Name = name.Last();
    step.Owner = name.Parts.size() == 2 ? name.Parts[0] : "";
    step.Table = table.Last();
    step.TableOwner = table.Parts.size() == 2 ? table.Parts[0] : "";
    for (std::size_t i = 0; i < events.size(); ++i) step.Events += (i ? ", " : "") + events[i];
    step.Body = std::string(m_source.substr(m_tokens[k].offset + m_tokens[k].length));
    step.Definition = std::string(m_source.substr(m_tokens[NextSig(0, e)].offset));
    return step;
  }

  std::vector<Step> Alter(std::size_t b, std::size_t e) {
    const std::size_t table_kw = NextSig(b + 1, e);
    if (!WordAt(table_kw, e, "TABLE")) Unsupported("ALTER other than ALTER TABLE");
    const Name table = ParseName(NextSig(table_kw + 1, e), e);
    const std::size_t action = NextSig(table.End, e);
    std::vector<Step> steps;
    auto each_item = [&](std::size_t from, auto&& fn) {
      std::size_t item = from;
      while (item < e) {
        const std::size_t comma = FindTop(item, e, [](const Token& t) { return t.IsPunct(","); });
        fn(item, comma);
        item = comma + 1;
      }
    };
    if (WordAt(action, e, "ADD")) {
      std::size_t first = NextSig(action + 1, e);
      if (WordAt(first, e, "COLUMN")) first = NextSig(first + 1, e);
      each_item(first, [&](std::size_t item, std::size_t end) {
        const std::size_t k = NextSig(item, end);
        if (WordAt(k, end, "CONSTRAINT") || WordAt(k, end, "PRIMARY") || WordAt(k, end, "UNIQUE") ||
            WordAt(k, end, "FOREIGN") || WordAt(k, end, "CHECK")) {
          Unsupported("ALTER TABLE ... ADD of a constraint");
        }
        Step step;
        step.Kind = StepKind::Write;
        step.Sql = "ALTER TABLE " + table.Text + " ADD COLUMN " + ColumnDefinition(k, end);
        steps.push_back(std::move(step));
      });
      return steps;
    }
    if (WordAt(action, e, "DROP")) {
      const std::size_t column_kw = NextSig(action + 1, e);
      if (!WordAt(column_kw, e, "COLUMN")) Unsupported("ALTER TABLE ... DROP of a constraint");
      each_item(column_kw + 1, [&](std::size_t item, std::size_t end) {
        Step step;
        step.Kind = StepKind::Write;
        step.Sql = "ALTER TABLE " + table.Text + " DROP COLUMN " + Trimmed(item, end);
        steps.push_back(std::move(step));
      });
      return steps;
    }
    Unsupported("ALTER TABLE ... " + (action < e ? ToUpperAscii(m_tokens[action].text) : ""));
  }

  std::vector<Step> Drop(std::size_t b, std::size_t e) {
    const std::size_t what = NextSig(b + 1, e);
    std::size_t k = NextSig(what + 1, e);
    bool if_exists = false;
    if (WordAt(k, e, "IF")) {
      const std::size_t exists = NextSig(k + 1, e);
      if (!WordAt(exists, e, "EXISTS")) SyntaxError("IF");
      if_exists = true;
      k = NextSig(exists + 1, e);
    }
    std::vector<Step> steps;
    if (WordAt(what, e, "TABLE") || WordAt(what, e, "TRIGGER")) {
      const bool table = WordAt(what, e, "TABLE");
      while (k < e) {
        const Name name = ParseName(k, e);
        if (name.Parts.size() > 2) Unsupported("a name qualified by a database");
        Step step;
        step.Kind = table ? StepKind::DropTable : StepKind::DropTrigger;
        step.IfExists = if_exists;
        if (table) {
          step.Table = name.Last();
          step.TableOwner = name.Parts.size() == 2 ? name.Parts[0] : "";
          step.Sql = std::string(if_exists ? "DROP TABLE IF EXISTS " : "DROP TABLE ") + name.Text;
        } else {
          step.Name = name.Last();
          step.Owner = name.Parts.size() == 2 ? name.Parts[0] : "";
        }
        steps.push_back(std::move(step));
        k = NextSig(name.End, e);
        if (k < e && !m_tokens[k].IsPunct(",")) SyntaxError(m_tokens[k].text);
        if (k < e) k = NextSig(k + 1, e);
      }
      if (steps.empty()) SyntaxError(m_tokens[what].text);
      return steps;
    }
    if (WordAt(what, e, "INDEX")) {
      // DROP INDEX T.I, DROP INDEX OWNER.T.I, DROP INDEX I ON [OWNER.]T
      const Name name = ParseName(k, e);
      const std::size_t on = NextSig(name.End, e);
      std::string index;
      if (WordAt(on, e, "ON")) {
        if (name.Parts.size() != 1) SyntaxError(".");
        const Name table = OwnedTable(NextSig(on + 1, e), e);
        if (NextSig(table.End, e) < e) SyntaxError(m_tokens[NextSig(table.End, e)].text);
        index = name.Text;
      } else {
        if (on < e) SyntaxError(m_tokens[on].text);
        if (name.Parts.size() < 2 || name.Parts.size() > 3) SyntaxError(name.Text);
        if (name.Parts.size() == 3 && !IsOwner(name.Parts[0])) {
          throw Failure{kErrInvalidObject,
                        "Invalid object name '" + name.Parts[0] + "." + name.Parts[1] + "'."};
        }
        index = name.Last();
      }
      Step step;
      step.Kind = StepKind::Write;
      step.Sql = std::string(if_exists ? "DROP INDEX IF EXISTS " : "DROP INDEX ") +
                 m_options.Owner + "." + index;
      return {step};
    }
    Unsupported("DROP " + (what < e ? ToUpperAscii(m_tokens[what].text) : ""));
  }

  // The statements of a BEGIN ... END block at i, and the index after its END.
  std::pair<std::vector<Step>, std::size_t> Block(std::size_t i, std::size_t e) {
    const std::size_t end = MatchEnd(i, e);
    return {StatementList(i + 1, end), end + 1};
  }

  Step If(std::size_t b, std::size_t e) {
    Step step;
    step.Kind = StepKind::If;
    std::size_t k = NextSig(b + 1, e);
    if (WordAt(k, e, "NOT")) {
      step.Negate = true;
      k = NextSig(k + 1, e);
    }
    if (!WordAt(k, e, "EXISTS")) Unsupported("IF with a condition other than [NOT] EXISTS (...)");
    const std::size_t open = NextSig(k + 1, e);
    if (!PunctAt(open, e, "(")) SyntaxError("EXISTS");
    const std::size_t close = Match(open, e);
    step.Sql = "SELECT EXISTS (" + EmitGroup(open + 1, close) + ")";
    const std::size_t then = NextSig(close + 1, e);
    if (then >= e) SyntaxError(")");
    std::size_t after;
    if (m_tokens[then].IsWord("BEGIN") && OpensBlock(then, e)) {
      auto [steps, next] = Block(then, e);
      step.Then = std::move(steps);
      after = NextSig(next, e);
      if (after < e && !m_tokens[after].IsWord("ELSE")) SyntaxError(m_tokens[after].text);
    } else {
      after = FindTopWord(then, e, "ELSE");
      step.Then = Statement(then, after);
    }
    if (after < e) {
      const std::size_t other = NextSig(after + 1, e);
      if (other >= e) SyntaxError("ELSE");
      if (m_tokens[other].IsWord("BEGIN") && OpensBlock(other, e)) {
        auto [steps, next] = Block(other, e);
        if (NextSig(next, e) < e) SyntaxError(m_tokens[NextSig(next, e)].text);
        step.Else = std::move(steps);
      } else {
        step.Else = Statement(other, e);
      }
    }
    return step;
  }

  std::vector<Step> Begin(std::size_t b, std::size_t e) {
    if (OpensBlock(b, e)) {
      auto [steps, next] = Block(b, e);
      if (NextSig(next, e) < e) SyntaxError(m_tokens[NextSig(next, e)].text);
      return steps;
    }
    const std::size_t k = NextSig(b + 1, e);
    if (WordAt(k, e, "TRAN") || WordAt(k, e, "TRANSACTION")) {
      const std::size_t rest = NextSig(k + 1, e);
      if (rest < e && (!m_tokens[rest].IsName() || NextSig(rest + 1, e) < e)) {
        SyntaxError(m_tokens[rest].text);
      }
      Step step;
      step.Kind = StepKind::BeginTransaction;
      return {step};
    }
    Unsupported("BEGIN " + (k < e ? ToUpperAscii(m_tokens[k].text) : ""));
  }

  Step EndTransaction(std::size_t b, std::size_t e) {
    std::size_t k = NextSig(b + 1, e);
    if (WordAt(k, e, "TRAN") || WordAt(k, e, "TRANSACTION") || WordAt(k, e, "WORK")) {
      k = NextSig(k + 1, e);
    }
    if (k < e && (!m_tokens[k].IsName() || NextSig(k + 1, e) < e)) SyntaxError(m_tokens[k].text);
    Step step;
    step.Kind =
        m_tokens[b].IsWord("COMMIT") ? StepKind::CommitTransaction : StepKind::RollbackTransaction;
    return step;
  }

  Step SetOption(std::size_t b, std::size_t e) {
    const std::size_t k = NextSig(b + 1, e);
    static constexpr std::string_view kSwitches[] = {
        "NOCOUNT",          "XACT_ABORT",        "ANSI_NULLS", "ANSI_PADDING",
        "ANSI_WARNINGS",    "QUOTED_IDENTIFIER", "ARITHABORT", "CONCAT_NULL_YIELDS_NULL",
        "ANSI_NULL_DFLT_ON"};
    for (std::string_view name : kSwitches) {
      if (!WordAt(k, e, name)) continue;
      const std::size_t value = NextSig(k + 1, e);
      if ((WordAt(value, e, "ON") || WordAt(value, e, "OFF")) && NextSig(value + 1, e) == e) {
        return Step{};
      }
      Unsupported("SET " + std::string(name) + " followed by anything but ON or OFF");
    }
    if (WordAt(k, e, "LOCK_TIMEOUT")) {
      const std::size_t value = NextSig(k + 1, e);
      if (value < e && m_tokens[value].kind == TokenKind::Number && NextSig(value + 1, e) == e) {
        return Step{};
      }
      Unsupported("SET LOCK_TIMEOUT followed by anything but a number");
    }
    Unsupported("SET " + (k < e ? m_tokens[k].text : std::string()));
  }

  // ---- expressions -------------------------------------------------------------------------

  std::string EmitGroup(std::size_t b, std::size_t e) {
    const std::size_t first = NextSig(b, e);
    if (WordAt(first, e, "SELECT") || WordAt(first, e, "WITH")) return EmitQuery(b, e);
    return Emit(b, e, false);
  }

  // Whether a parenthesized subquery after the token at prev is used as a value.
  // At the start of an expression (a value written to a column, a CAST's argument) it is; at
  // the start of a query it is the query.
  bool ValueContext(std::size_t prev, bool query_level) const {
    if (prev == std::string::npos) return !query_level;
    const Token& t = m_tokens[prev];
    static constexpr std::string_view kOperators[] = {
        "=", "<>", "!=", "<", ">", "<=", ">=", "+", "-", "*", "/", "%"};
    for (std::string_view op : kOperators) {
      if (t.IsPunct(op)) return true;
    }
    return t.IsWord("SELECT") || t.IsWord("THEN") || t.IsWord("ELSE") || t.IsWord("WHEN");
  }

  // A subquery used as a value, [b, e) inside its parentheses: its one column goes through the
  // single-value check, which counts the rows the subquery finds (a window over its result, so
  // GROUP BY and aggregates count as the server counts them). TOP, DISTINCT, compound queries,
  // several columns and a query without FROM are left as they are.
  std::string ScalarQuery(std::size_t b, std::size_t e) {
    const std::size_t select = NextSig(b, e);
    std::size_t first = NextSig(select + 1, e);
    if (WordAt(first, e, "ALL")) first = NextSig(first + 1, e);
    const bool plain = !WordAt(first, e, "DISTINCT") && !WordAt(first, e, "TOP") &&
                       FindTop(select, e, [](const Token& t) {
                         return t.IsWord("UNION") || t.IsWord("EXCEPT") || t.IsWord("INTERSECT");
                       }) == e;
    const std::size_t from = FindTopWord(first, e, "FROM");
    if (!plain || first >= from || from == e ||
        FindTop(first, from, [](const Token& t) { return t.IsPunct(","); }) < from) {
      return EmitQuery(b, e);
    }
    std::size_t value_end = from;
    std::set<std::size_t> skip;
    const std::size_t as = FindTopWord(first, from, "AS");
    if (as < from) {
      value_end = as;
      for (std::size_t j = as; j < from; ++j) skip.insert(j);
    }
    std::map<std::size_t, std::string> before;
    before[first] = std::string(kSingleValueFunction) + "(";
    before[value_end] = ", COUNT(*) OVER ()) ";
    return EmitQuery(b, e, &skip, &before);
  }

  // A query: TOP n of its SELECT becomes LIMIT n at its end.
  std::string EmitQuery(std::size_t b, std::size_t e,
                        const std::set<std::size_t>* extra_skip = nullptr,
                        const std::map<std::size_t, std::string>* before = nullptr) {
    std::set<std::size_t> skip;
    std::optional<std::string> limit;
    bool compound = false;
    int depth = 0;
    for (std::size_t i = b; i < e; ++i) {
      const Token& t = m_tokens[i];
      if (t.IsPunct("(")) ++depth;
      if (t.IsPunct(")")) --depth;
      if (depth != 0 || t.kind != TokenKind::Word) continue;
      if (t.IsWord("UNION") || t.IsWord("EXCEPT") || t.IsWord("INTERSECT")) compound = true;
      if (t.IsWord("INTO")) Unsupported("SELECT ... INTO");
      if (!t.IsWord("SELECT")) continue;
      std::size_t k = NextSig(i + 1, e);
      if (WordAt(k, e, "ALL") || WordAt(k, e, "DISTINCT")) k = NextSig(k + 1, e);
      if (!WordAt(k, e, "TOP")) continue;
      if (limit) Unsupported("TOP in more than one SELECT of a query");
      const auto [n, after] = TopClause(k, e);
      limit = n;
      for (std::size_t j = k; j < after; ++j) skip.insert(j);
    }
    if (limit && compound) Unsupported("TOP in a UNION, EXCEPT or INTERSECT");
    if (extra_skip) skip.insert(extra_skip->begin(), extra_skip->end());
    std::string out = Emit(b, e, true, &skip, before);
    if (limit) {
      while (!out.empty() && (out.back() == ' ' || out.back() == '\r' || out.back() == '\n' ||
                              out.back() == '\t')) {
        out.pop_back();
      }
      out += " LIMIT " + *limit;
    }
    return out;
  }

  // A list of three or more numbers after IN in a trigger's statement, with its last number
  // as a subquery: SQLite then compares the value with each number in turn, where for a list
  // of constants it would fill a temporary table on every run of the statement, at ten times
  // the cost. Nothing when [b, e) is not such a list.
  std::optional<std::string> NumberList(std::size_t b, std::size_t e) const {
    std::vector<std::string> numbers;
    bool expect_number = true;
    for (std::size_t i = NextSig(b, e); i < e; i = NextSig(i + 1, e)) {
      const Token& t = m_tokens[i];
      if (expect_number && t.kind != TokenKind::Number) return std::nullopt;
      if (!expect_number && !t.IsPunct(",")) return std::nullopt;
      if (expect_number) numbers.push_back(t.text);
      expect_number = !expect_number;
    }
    if (numbers.size() < 3 || expect_number) return std::nullopt;
    std::string out = "(";
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) out += numbers[i] + ", ";
    return out + "(SELECT " + numbers.back() + "))";
  }

  // Tokens [b, e) with the expression rewrites. In a query, its own SELECT keywords are kept;
  // elsewhere a SELECT at this level starts a query that runs to e (INSERT ... SELECT).
  std::string Emit(std::size_t b, std::size_t e, bool query_level,
                   const std::set<std::size_t>* skip = nullptr,
                   const std::map<std::size_t, std::string>* before = nullptr) {
    std::string out;
    const std::map<std::size_t, Sum> sums =
        m_options.Variables != nullptr ? Sums(b, e) : std::map<std::size_t, Sum>{};
    std::size_t i = b;
    while (i < e) {
      if (before) {
        const auto text = before->find(i);
        if (text != before->end()) out += text->second;
      }
      if (skip && skip->count(i)) {
        ++i;
        continue;
      }
      if (const auto sum = sums.find(i); sum != sums.end()) {
        out += EmitSum(i, sum->second, skip);
        i = sum->second.End;
        continue;
      }
      const Token& t = m_tokens[i];
      const std::size_t next = NextSig(i + 1, e);
      const std::size_t prev = PrevSig(i, b);
      const bool after_dot = prev != std::string::npos && m_tokens[prev].IsPunct(".");
      switch (t.kind) {
        case TokenKind::Space:
          out += t.IsComment() ? " " : t.text;
          ++i;
          continue;
        case TokenKind::Variable: {
          if (m_options.Variables == nullptr) {
            Unsupported("variables (" + t.text + ") outside a trigger");
          }
          const auto reference = m_options.Variables->Reference(ToUpperAscii(t.text));
          if (!reference) {
            throw Failure{137, "Must declare the scalar variable \"" + t.text + "\"."};
          }
          out += *reference;
          ++i;
          continue;
        }
        case TokenKind::Parameter:
          Unsupported("parameter markers (" + t.text + ")");
        case TokenKind::String:
          if ((prev != std::string::npos && m_tokens[prev].IsPunct("+")) || PunctAt(next, e, "+")) {
            Unsupported("'+' on character strings");
          }
          out += t.text;
          if (prev == std::string::npos || !m_tokens[prev].IsWord("AS")) out += kLiteralCollate;
          ++i;
          continue;
        case TokenKind::Punct:
          if (t.IsPunct("(")) {
            const std::size_t close = Match(i, e);
            if (m_options.Variables != nullptr && prev != std::string::npos &&
                m_tokens[prev].IsWord("IN")) {
              if (auto list = NumberList(i + 1, close)) {
                out += *list;
                i = close + 1;
                continue;
              }
            }
            const bool subquery = WordAt(NextSig(i + 1, close), close, "SELECT");
            out += "(" +
                   (subquery && ValueContext(prev, query_level) ? ScalarQuery(i + 1, close)
                                                                : EmitGroup(i + 1, close)) +
                   ")";
            i = close + 1;
            continue;
          }
          if (t.IsPunct("*=") || t.IsPunct("!<") || t.IsPunct("!>")) {
            Unsupported("the operator " + t.text);
          }
          if (t.IsPunct("/") || t.IsPunct("%")) {
            // Division by zero is the server's error 8134 (ARITHABORT and ANSI_WARNINGS ON, the
            // defaults), where SQLite gives NULL.
            const std::size_t end = OperandEnd(i + 1, e);
            out += t.text + " " + kDivisorFunction + "(" + Emit(i + 1, end, false, skip) + ")";
            i = end;
            continue;
          }
          out += t.text;
          ++i;
          continue;
        case TokenKind::Number:
        case TokenKind::QuotedName:
          if (t.kind == TokenKind::QuotedName && !after_dot && ToUpperAscii(NameOf(t)) == "SYS" &&
              PunctAt(next, e, ".")) {
            i = SysCatalogue(i, e, &out);
            continue;
          }
          out += t.text;
          ++i;
          continue;
        case TokenKind::Word:
          break;
      }
      if (after_dot) {
        out += t.text;
        ++i;
        continue;
      }
      if (!m_options.InsertedTable.empty() && (t.IsWord("INSERTED") || t.IsWord("DELETED"))) {
        out += t.IsWord("INSERTED") ? m_options.InsertedTable : m_options.DeletedTable;
        ++i;
        continue;
      }
      const bool call = PunctAt(next, e, "(");
      if (t.IsWord("SELECT") && !query_level) {
        out += EmitQuery(i, e);
        return out;
      }
      if (call && (t.IsWord("CAST") || t.IsWord("TRY_CAST"))) {
        i = Cast(i, next, e, &out);
        continue;
      }
      if (call && (t.IsWord("DATEDIFF") || t.IsWord("DATEADD"))) {
        i = DateFunction(i, next, e, &out);
        continue;
      }
      if (call && (t.IsWord("CONVERT") || t.IsWord("TRY_CONVERT") || t.IsWord("PARSE") ||
                   t.IsWord("TRY_PARSE") || t.IsWord("ISNULL") || t.IsWord("LEN") ||
                   t.IsWord("DATALENGTH") || t.IsWord("REPLACE") || t.IsWord("CHARINDEX") ||
                   t.IsWord("NEWID") || t.IsWord("DATEPART") || t.IsWord("DATENAME"))) {
        Unsupported("the function " + ToUpperAscii(t.text));
      }
      if ((t.IsWord("SESSION_USER") || t.IsWord("SYSTEM_USER")) && !call &&
          !PunctAt(next, e, ".")) {
        out += QuoteString(m_options.Login) + std::string(kLiteralCollate);
        ++i;
        continue;
      }
      if (t.IsWord("sys") && PunctAt(next, e, ".")) {
        i = SysCatalogue(i, e, &out);
        continue;
      }
      if (t.IsWord("MERGE") || t.IsWord("OUTPUT") || t.IsWord("OPENQUERY") ||
          t.IsWord("OPENROWSET")) {
        Unsupported(ToUpperAscii(t.text));
      }
      if (t.IsWord("TOP")) Unsupported("TOP here");
      out += t.text;
      ++i;
    }
    return out;
  }

  // Operands joined by + - & | ^, which T-SQL ranks alike, at least one of them by a +: from
  // where the sum starts to End, its operators at Operators.
  struct Sum {
    std::size_t End = 0;
    std::vector<std::size_t> Operators;
  };

  // Whether a word can stand for a value: a name, a function's, NULL; not a keyword of a
  // statement's clauses.
  static bool IsValueWord(const Token& t) {
    static constexpr std::string_view kKeywords[] = {
        "SELECT",  "FROM",    "WHERE",     "AND",  "OR",     "NOT",    "IS",       "IN",
        "LIKE",    "ESCAPE",  "BETWEEN",   "AS",   "ON",     "JOIN",   "INNER",    "FULL",
        "OUTER",   "CROSS",   "APPLY",     "CASE", "WHEN",   "THEN",   "ELSE",     "END",
        "EXISTS",  "SET",     "VALUES",    "INTO", "BY",     "ORDER",  "GROUP",    "HAVING",
        "UNION",   "EXCEPT",  "INTERSECT", "ALL",  "ANY",    "SOME",   "DISTINCT", "TOP",
        "PERCENT", "WITH",    "ASC",       "DESC", "UPDATE", "INSERT", "DELETE",   "LIMIT",
        "OFFSET",  "COLLATE", "OVER"};
    if (t.kind != TokenKind::Word) return t.kind != TokenKind::Punct && !t.IsSpace();
    return std::none_of(std::begin(kKeywords), std::end(kKeywords),
                        [&t](std::string_view word) { return t.IsWord(word); });
  }

  // The sums of [b, e) outside parentheses (those inside are found when their group is emitted),
  // by where each starts. T-SQL's + adds or joins by its operands' types, which SQLite's
  // operators cannot tell apart, so a trigger body's sums are written with the + helper.
  std::map<std::size_t, Sum> Sums(std::size_t b, std::size_t e) const {
    struct Open {
      std::size_t Start = std::string::npos;
      Sum Found;
      bool Plus = false;
      bool AfterOperand = false;
    };
    std::map<std::size_t, Sum> sums;
    std::vector<Open> open(1);  // a sum of each CASE ... END the scan is in, innermost last
    auto close = [&sums](Open& sum, std::size_t end) {
      if (sum.Plus && sum.AfterOperand) {
        sum.Found.End = end;
        sums[sum.Start] = std::move(sum.Found);
      }
      sum = Open{};
    };
    std::size_t j = NextSig(b, e);
    while (j < e) {
      const Token& t = m_tokens[j];
      Open& sum = open.back();
      if (sum.AfterOperand) {
        if (t.IsPunct(".") || t.IsWord("COLLATE")) {  // a name's next part, or a collation
          j = NextSig(NextSig(j + 1, e) + 1, e);
          continue;
        }
        if (t.IsPunct("(") || t.IsWord("OVER")) {  // a call's arguments, or its window
          const std::size_t paren = t.IsPunct("(") ? j : NextSig(j + 1, e);
          j = PunctAt(paren, e, "(") ? NextSig(Match(paren, e) + 1, e) : paren;
          continue;
        }
        const bool multiplies = t.IsPunct("*") || t.IsPunct("/") || t.IsPunct("%");
        const bool adds =
            t.IsPunct("+") || t.IsPunct("-") || t.IsPunct("&") || t.IsPunct("|") || t.IsPunct("^");
        if (multiplies || adds) {
          if (adds) sum.Found.Operators.push_back(j);
          sum.Plus = sum.Plus || t.IsPunct("+");
          sum.AfterOperand = false;
          j = NextSig(j + 1, e);
          continue;
        }
        close(sum, j);  // and t begins anew
      }
      const bool starts = sum.Start == std::string::npos;
      if (t.IsWord("END") && open.size() > 1) {
        close(sum, j);
        open.pop_back();
        open.back().AfterOperand = true;  // CASE ... END was the operand
      } else if (t.IsWord("CASE")) {
        if (starts) sum.Start = j;
        open.emplace_back();
      } else if (t.IsPunct("-") || t.IsPunct("+") || t.IsPunct("~")) {
        if (starts) sum.Start = j;  // a sign
      } else if (t.IsPunct("(") || IsValueWord(t)) {
        if (starts) sum.Start = j;
        sum.AfterOperand = true;
        if (t.IsPunct("(")) j = Match(j, e);
      } else {
        close(sum, j);
      }
      j = NextSig(j + 1, e);
    }
    close(open.front(), e);
    return sums;
  }

  // A sum: every + a call of the + helper on what stands left of it and its right operand.
  std::string EmitSum(std::size_t start, const Sum& sum, const std::set<std::size_t>* skip) {
    std::string out = Emit(start, sum.Operators.front(), false, skip);
    for (std::size_t k = 0; k < sum.Operators.size(); ++k) {
      const std::size_t op = sum.Operators[k];
      const std::size_t end = k + 1 < sum.Operators.size() ? sum.Operators[k + 1] : sum.End;
      const std::string operand = Emit(op + 1, end, false, skip);
      out = m_tokens[op].IsPunct("+") ? std::string(kAddFunction) + "(" + out + ", " + operand + ")"
                                      : "(" + out + ") " + m_tokens[op].text + operand;
    }
    return out;
  }

  // The end of the operand that starts at i, what a binary operator of the highest precedence
  // takes on its right: signs, then a value, a name, a call, a parenthesized expression or a
  // CASE ... END, then a COLLATE.
  std::size_t OperandEnd(std::size_t i, std::size_t e) const {
    std::size_t j = NextSig(i, e);
    while (PunctAt(j, e, "-") || PunctAt(j, e, "+") || PunctAt(j, e, "~")) j = NextSig(j + 1, e);
    if (j >= e) return e;
    std::size_t end = j + 1;
    if (m_tokens[j].IsPunct("(")) {
      end = Match(j, e) + 1;
    } else if (m_tokens[j].IsWord("CASE")) {
      end = Closing(j, e, "CASE", "END") + 1;
    } else if (m_tokens[j].IsName()) {
      end = ParseName(j, e).End;
      const std::size_t open = NextSig(end, e);
      if (PunctAt(open, e, "(")) end = Match(open, e) + 1;
    }
    const std::size_t collate = NextSig(end, e);
    if (WordAt(collate, e, "COLLATE")) end = std::min(e, NextSig(collate + 1, e) + 1);
    return end;
  }

  // sys.<view> at i: the connection's view for it.
  std::size_t SysCatalogue(std::size_t i, std::size_t e, std::string* out) {
    const std::size_t dot = NextSig(i + 1, e);
    const std::size_t view = NextSig(dot + 1, e);
    if (view >= e || !m_tokens[view].IsName()) SyntaxError(".");
    const std::string name = ToUpperAscii(NameOf(m_tokens[view]));
    if (name == "INDEXES") {
      *out += kSysIndexesView;
    } else if (name == "DATABASES") {
      *out += kSysDatabasesView;
    } else {
      Unsupported("the catalogue view sys." + NameOf(m_tokens[view]));
    }
    return view + 1;
  }

  // CAST(x AS type) / TRY_CAST(x AS type) at i, '(' at open.
  std::size_t Cast(std::size_t i, std::size_t open, std::size_t e, std::string* out) {
    const std::size_t close = Match(open, e);
    const std::size_t as = FindTopWord(open + 1, close, "AS");
    if (as >= close) SyntaxError(m_tokens[i].text);
    const std::size_t type = NextSig(as + 1, close);
    if (type >= close || m_tokens[type].kind != TokenKind::Word) SyntaxError("AS");
    const std::string type_name = ToUpperAscii(m_tokens[type].text);
    std::size_t after = NextSig(type + 1, close);
    if (PunctAt(after, close, "(")) after = NextSig(Match(after, close) + 1, close);
    if (after != close) SyntaxError(m_tokens[after].text);
    static constexpr std::string_view kTypes[] = {"INT",     "INTEGER",  "BIGINT", "SMALLINT",
                                                  "TINYINT", "DATETIME", "DATE"};
    bool known = false;
    for (std::string_view k : kTypes) known = known || type_name == k;
    if (!known) Unsupported("conversion to " + type_name);
    const bool try_cast = m_tokens[i].IsWord("TRY_CAST");
    *out += std::string(kCastFunction) + "(" + Emit(open + 1, as, false) + ", '" +
            (type_name == "INTEGER" ? "INT" : type_name) + "', " + (try_cast ? "1" : "0") + ")";
    return close + 1;
  }

  // DATEDIFF(part, a, b) / DATEADD(part, n, d) at i: the date part becomes text.
  std::size_t DateFunction(std::size_t i, std::size_t open, std::size_t e, std::string* out) {
    const std::size_t close = Match(open, e);
    const std::size_t part = NextSig(open + 1, close);
    if (part >= close || m_tokens[part].kind != TokenKind::Word) {
      SyntaxError(part < close ? m_tokens[part].text : "(");
    }
    const std::size_t comma = NextSig(part + 1, close);
    if (!PunctAt(comma, close, ",")) SyntaxError(m_tokens[part].text);
    *out += ToUpperAscii(m_tokens[i].text) + "(" + QuoteString(ToUpperAscii(m_tokens[part].text)) +
            Emit(comma, close, false) + ")";
    return close + 1;
  }

  std::string_view m_source;
  const RewriteOptions& m_options;
  std::vector<Token> m_tokens;
};

}  // namespace

Batch RewriteBatch(std::string_view statement, const RewriteOptions& options) {
  Batch batch;
  try {
    batch.Steps = Rewriter(statement, options).Run();
  } catch (const Failure& failure) {
    batch.Steps.clear();
    batch.Error = RewriteError{failure.Number, failure.Message};
  }
  return batch;
}

std::string QualifyNativeCreates(std::string_view sql, std::string_view owner) {
  LexResult lex = Tokenize(sql);
  if (!lex.error.empty()) return std::string(sql);
  const auto& t = lex.tokens;
  auto next = [&](std::size_t i) {
    while (i < t.size() && t[i].IsSpace()) ++i;
    return i;
  };
  std::vector<std::size_t> insert_at;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!t[i].IsWord("CREATE")) continue;
    std::size_t k = next(i + 1);
    if (k < t.size() && (t[k].IsWord("UNIQUE") || t[k].IsWord("VIRTUAL"))) k = next(k + 1);
    if (k >= t.size() || !(t[k].IsWord("TABLE") || t[k].IsWord("VIEW") || t[k].IsWord("INDEX") ||
                           t[k].IsWord("TRIGGER"))) {
      continue;
    }
    k = next(k + 1);
    if (k < t.size() && t[k].IsWord("IF")) k = next(next(next(k + 1) + 1) + 1);  // IF NOT EXISTS
    if (k >= t.size() || !t[k].IsName()) continue;
    const std::size_t after = next(k + 1);
    if (after < t.size() && t[after].IsPunct(".")) continue;
    insert_at.push_back(t[k].offset);
  }
  std::string out;
  std::size_t from = 0;
  for (std::size_t at : insert_at) {
    out += sql.substr(from, at - from);
    out += owner;
    out += '.';
    from = at;
  }
  out += sql.substr(from);
  return out;
}

}  // namespace dmsim::sql
