#include "dmsim/rewriter/dml_writer.h"

#include <algorithm>
#include <string_view>

#include "dmsim/sql/builtin_functions.h"
#include "dmsim/sql/sql_functions.h"
#include "dmsim/sql/value_functions.h"

namespace dmsim::sql::rewriter {

namespace {

// Words that end a table reference where an alias could stand.
bool IsClauseWord(const Token& t) {
  static constexpr std::string_view kWords[] = {
      "ON",    "JOIN",  "INNER", "LEFT",  "RIGHT",  "FULL",   "OUTER", "CROSS",
      "WHERE", "GROUP", "ORDER", "UNION", "EXCEPT", "HAVING", "SET",   "INTERSECT",
      "WITH",  "FROM",  "AS",    "APPLY", "OPTION", "LIMIT"};
  return IsAnyWord(t, kWords);
}

// The step of an INSERT or UPDATE of target.
Step WriteStep(Dml change, const Name& target) {
  Step step;
  step.Kind = StepKind::Write;
  step.Change = change;
  step.Table = target.Last();
  step.TableOwner = target.Owner();
  return step;
}

ColumnType CastTypeOf(const std::vector<ColumnType>& columns, const std::string& name) {
  for (const ColumnType& column : columns) {
    if (ToUpperAscii(column.Name) == ToUpperAscii(name)) return column;
  }
  return {name, {}};
}

// The conversion of the index-th value of a row; none past the columns known.
ColumnType CastAt(std::span<const ColumnType> casts, std::size_t index) {
  return index < casts.size() ? casts[index] : ColumnType{};
}

// Whether the value is a string literal that a column of the character type stores unchanged.
bool FitsAsWritten(std::string_view value, const CharacterType& type) {
  if (value.ends_with(kLiteralCollate)) value.remove_suffix(kLiteralCollate.size());
  const LexResult lex = Tokenize(value);
  std::vector<const Token*> significant;
  for (const Token& t : lex.tokens) {
    if (!t.IsSpace()) significant.push_back(&t);
  }
  if (significant.size() != 1 || significant[0]->kind != TokenKind::String) return false;
  const std::string text = StringValue(*significant[0]);
  const auto stored = FitToColumn(text, type);
  return stored && *stored == text;
}

// A value written to a column, converted to the column's type as the server converts it: a
// character column holds it to its declared length, a decimal one rounds it to its scale. What
// needs no converting is written as it is: a small whole number into an INT column, the server's
// clock, which gives a DATETIME already (a trigger writes both for every row), and a literal that
// fits its column.
std::string Converted(const std::string& value, const ColumnType& column, std::string_view table) {
  const std::string& cast_type = column.CastType;
  if (cast_type.empty()) return value;
  if (const auto character = ParseCharacterType(cast_type)) {
    if (character->Length < 0 || FitsAsWritten(value, *character)) return value;
    return std::string(kStoreFunction) + "(" + value + ", '" + cast_type + "', " +
           QuoteString(table) + ", " + QuoteString(column.Name) + ")";
  }
  if (cast_type.starts_with("DECIMAL(")) {  // DECIMAL(p,s): rounded to s places, 8115 past p
    const std::size_t comma = cast_type.find(',');
    return std::string(kConvertFunction) + "(" + value + ", 'DECIMAL', " +
           cast_type.substr(8, comma - 8) + ", " +
           cast_type.substr(comma + 1, cast_type.size() - comma - 2) + ", NULL)";
  }
  std::string_view trimmed = value;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  const bool small_number =
      !trimmed.empty() && trimmed.size() <= 9 &&
      std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::string upper = ToUpperAscii(trimmed);
  if ((cast_type == "INT" && small_number) ||
      ((cast_type == "DATETIME" || cast_type == "DATETIME2") &&
       (upper == "GETUTCDATE()" || upper == "GETDATE()"))) {
    return value;
  }
  return std::string(kCastFunction) + "(" + value + ", '" + cast_type + "', 0)";
}

}  // namespace

Step DmlWriter::Insert(std::size_t b, std::size_t e) {
  std::size_t k = NextSig(b + 1, e);
  if (WordAt(k, e, "TOP")) Unsupported("INSERT TOP");
  const bool has_into = WordAt(k, e, "INTO");
  if (has_into) k = NextSig(k + 1, e);
  const Name target = ParseName(k, e);
  RejectOutput(b, e);
  Step step = WriteStep(Dml::Insert, target);
  const std::string head = Emit(b, k) + (has_into ? "" : "INTO ");
  step.Sql = head + Emit(k, e);

  // The columns written, in order: the column list, else every column of the table.
  std::size_t source = NextSig(target.End, e);
  const std::optional<std::vector<std::string>> names = ColumnList(&source, e);
  const auto columns = TableColumns(target);
  if (!columns) return step;
  std::vector<ColumnType> casts;
  if (names) {
    for (const std::string& name : *names) casts.push_back(CastTypeOf(*columns, name));
  } else {
    casts = *columns;
  }
  if (std::all_of(casts.begin(), casts.end(),
                  [](const ColumnType& c) { return c.CastType.empty(); })) {
    return step;
  }
  const std::string table = Written(target);
  if (WordAt(source, e, "VALUES")) {
    step.Sql = ConvertedValues(head + Emit(k, source + 1), source, e, {table, casts});
  } else if (WordAt(source, e, "SELECT") || WordAt(source, e, "WITH") || PunctAt(source, e, "(")) {
    step.Sql = ConvertedQuery(head, k, source, e, {table, casts});
  }
  return step;
}

// The column list of an INSERT at *source: the names of its columns, in order, and *source
// moved past it. Nothing when the INSERT lists no columns.
std::optional<std::vector<std::string>> DmlWriter::ColumnList(std::size_t* source,
                                                              std::size_t e) const {
  if (!PunctAt(*source, e, "(")) return std::nullopt;
  const std::size_t close = Match(*source, e);
  if (WordAt(NextSig(*source + 1, close), close, "SELECT")) return std::nullopt;
  std::vector<std::string> names;
  ForEachItem(*source + 1, close, [&](std::size_t item, std::size_t comma) {
    const std::size_t name = NextSig(item, comma);
    if (name < comma) names.push_back(ParseName(name, comma).Last());
  });
  *source = NextSig(close + 1, e);
  return names;
}

// The rows of VALUES at values, each value converted by casts, written after sql (the
// statement up to VALUES).
std::string DmlWriter::ConvertedValues(std::string sql, std::size_t values, std::size_t e,
                                       InsertCasts casts) {
  std::size_t row = NextSig(values + 1, e);
  while (row < e) {
    if (!PunctAt(row, e, "(")) SyntaxError(m_tokens[row].text);
    const std::size_t close = Match(row, e);
    sql += " (";
    std::size_t index = 0;
    ForEachItem(row + 1, close, [&](std::size_t item, std::size_t comma) {
      const ColumnType& column = CastAt(casts.Casts, index);
      sql += (index > 0 ? ", " : "") + Converted(Value(item, comma, column), column, casts.Table);
      ++index;
    });
    sql += ")";
    row = NextSig(close + 1, e);
    if (PunctAt(row, e, ",")) {
      sql += ",";
      row = NextSig(row + 1, e);
    } else if (row < e) {
      SyntaxError(m_tokens[row].text);
    }
  }
  return sql;
}

// INSERT ... <query> at source: the query's rows are named in a common table expression and
// converted from there.
std::string DmlWriter::ConvertedQuery(const std::string& head, std::size_t k, std::size_t source,
                                      std::size_t e, InsertCasts casts) {
  std::string row_names;
  std::string converted;
  for (std::size_t index = 0; index < casts.Casts.size(); ++index) {
    const std::string name = "c" + std::to_string(index);
    row_names += (index > 0 ? ", " : "") + name;
    converted += (index > 0 ? ", " : "") + Converted(name, CastAt(casts.Casts, index), casts.Table);
  }
  return "WITH dmsim_rows(" + row_names + ") AS (" + m_expressions.EmitQuery(source, e) + ") " +
         head + Emit(k, source) + " SELECT " + converted + " FROM dmsim_rows";
}

// A value [b, e) written to the column: where the column holds dates, a literal is read as the
// login's date format reads a date.
std::string DmlWriter::Value(std::size_t b, std::size_t e, const ColumnType& column) {
  if (column.CastType == "DATETIME" || column.CastType == "DATETIME2" ||
      column.CastType == "DATE") {
    return m_expressions.EmitDateValue(b, e, ParseServerType(column.CastType).Rank);
  }
  return Emit(b, e);
}

// The columns of the library table a statement writes; nothing when they are not known.
std::optional<std::vector<ColumnType>> DmlWriter::TableColumns(const Name& target) const {
  if (!m_options.Columns || target.Parts.size() > 2) return std::nullopt;
  if (target.Parts.size() == 2 && !IsOwner(target.Parts[0])) return std::nullopt;
  return m_options.Columns(target.Last());
}

// The table a statement writes as the server's messages name it: OWNER.TABLE.
std::string DmlWriter::Written(const Name& target) const {
  return m_options.Owner + "." + target.Last();
}

void DmlWriter::RejectOutput(std::size_t b, std::size_t e) const {
  if (FindTopWord(b, e, "OUTPUT") < e) Unsupported("the OUTPUT clause");
}

// Table references of a FROM clause [b, e): names with their aliases, derived tables.
std::vector<DmlWriter::TableRef> DmlWriter::TableRefs(std::size_t b, std::size_t e) const {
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
        ref.Owner = name.Owner();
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

Step DmlWriter::Update(std::size_t b, std::size_t e) {
  const std::size_t k = NextSig(b + 1, e);
  if (WordAt(k, e, "TOP")) Unsupported("UPDATE TOP");
  const Name target = ParseName(k, e);
  RejectOutput(b, e);
  const std::size_t set = NextSig(target.End, e);
  if (!WordAt(set, e, "SET")) SyntaxError(set < e ? m_tokens[set].text : target.Text);
  const std::size_t from = FindTopWord(set, e, "FROM");
  const std::size_t where = FindTopWord(set, e, "WHERE");
  const std::size_t set_end = std::min(from, where);
  std::string handle;
  const std::optional<TableRef> named =
      from < e ? NamedTable(target, from, std::min(where, e), &handle) : std::nullopt;
  if (named) return UpdateFromAlias(*named, handle, {set, from, where, e});
  if (from < e) RejectUpdatedTableInFrom(target, from, std::min(where, e));
  Step step = WriteStep(Dml::Update, target);
  step.Sql = Emit(b, set + 1) +
             Assignments(set + 1, set_end, Written(target), TableColumns(target)) +
             Emit(set_end, e);
  return step;
}

// UPDATE <alias> SET ... FROM <tables> where the alias (or the name) is one of the tables: the
// table is updated under a name of its own, each value read from the FROM clause's row that is
// the updated row (by rowid), so that every name of the SET list and the conditions means what
// it means on the server. Rows the FROM clause does not find stay as they are.
Step DmlWriter::UpdateFromAlias(const TableRef& table, const std::string& handle,
                                UpdateClauses clauses) {
  const auto [set, from, where, e] = clauses;
  Name name;
  name.Parts = {table.Owner, table.Last};
  if (table.Owner.empty()) name.Parts.erase(name.Parts.begin());
  Step step = WriteStep(Dml::Update, name);
  const std::string rows = " FROM" + Emit(from + 1, where) + " WHERE " + handle +
                           ".rowid = DMSIM_TARGET.rowid" +
                           (where < e ? " AND (" + Emit(where + 1, e) + ")" : "");
  const std::optional<std::vector<ColumnType>> columns = TableColumns(name);
  std::string sets;
  ForEachItem(set + 1, from, [&](std::size_t item, std::size_t comma) {
    const std::size_t k = NextSig(item, comma);
    if (k >= comma || !m_tokens[k].IsName()) SyntaxError("SET");
    const Name column = ParseName(k, comma);
    const std::size_t equals = NextSig(column.End, comma);
    if (!PunctAt(equals, comma, "=")) Unsupported("a compound assignment in UPDATE ... FROM");
    const ColumnType cast = columns ? CastTypeOf(*columns, column.Last()) : ColumnType{};
    const std::string value = Value(equals + 1, comma, cast);
    sets += (sets.empty() ? " " : ", ") + m_tokens[column.End - 1].text + " = (SELECT " +
            (cast.CastType.empty() ? value : Converted(value, cast, Written(name))) + rows +
            " LIMIT 1)";
  });
  step.Sql = "UPDATE " + table.Text + " AS DMSIM_TARGET SET" + sets + " WHERE EXISTS (SELECT 1" +
             rows + ")";
  return step;
}

void DmlWriter::RejectUpdatedTableInFrom(const Name& target, std::size_t from,
                                         std::size_t from_end) const {
  for (const TableRef& ref : TableRefs(from + 1, from_end)) {
    if (!ref.Text.empty() && (ToUpperAscii(ref.Last) == ToUpperAscii(target.Last()) ||
                              ToUpperAscii(ref.Alias) == ToUpperAscii(target.Last()))) {
      Unsupported("UPDATE ... FROM that names the updated table again");
    }
  }
}

// SET list of an UPDATE: a qualified column on the left keeps only its column name.
std::string DmlWriter::Assignments(std::size_t b, std::size_t e, const std::string& table,
                                   const std::optional<std::vector<ColumnType>>& columns) {
  std::string out;
  ForEachItem(b, e, [&](std::size_t item, std::size_t comma) {
    const std::size_t k = NextSig(item, comma);
    if (k < comma && m_tokens[k].IsName()) {
      const Name column = ParseName(k, comma);
      const std::size_t equals = NextSig(column.End, comma);
      const ColumnType cast = columns && PunctAt(equals, comma, "=")
                                  ? CastTypeOf(*columns, column.Last())
                                  : ColumnType{};
      out += Raw(item, k) + m_tokens[column.End - 1].text;
      out += cast.CastType.empty() ? Emit(column.End, comma)
                                   : " = " + Converted(Value(equals + 1, comma, cast), cast, table);
    } else {
      out += Emit(item, comma);
    }
    if (comma < e) out += ",";
  });
  return out;
}

Step DmlWriter::Delete(std::size_t b, std::size_t e) {
  std::size_t k = NextSig(b + 1, e);
  std::optional<std::string> top;
  if (WordAt(k, e, "TOP")) {
    const auto [limit, after] = m_expressions.TopClause(k, e);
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
  // Without a condition SQLite would empty the table at once, past the hook that shows a
  // trigger the rows deleted.
  const std::string condition = where < e ? " WHERE" + Emit(where + 1, e) : " WHERE 1";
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
  std::string handle;
  const TableRef deleted = DeletedTable(target, from, where, &handle);
  step.Table = deleted.Last;
  step.Sql = "DELETE FROM " + deleted.Text + " WHERE rowid IN (SELECT " + handle + ".rowid FROM" +
             Emit(from + 1, where) + condition + limit + ")";
  return step;
}

// DELETE <target> FROM <tables>: the table of the FROM clause [from, where) that the target
// names, as an alias or by its name; *handle is how the query names it.
DmlWriter::TableRef DmlWriter::DeletedTable(const Name& target, std::size_t from, std::size_t where,
                                            std::string* handle) const {
  std::optional<TableRef> deleted = NamedTable(target, from, where, handle);
  if (!deleted) Unsupported("DELETE ... FROM whose target is not one of its tables");
  return *deleted;
}

// The table of the FROM clause [from, where) that the target names, as an alias or by its name;
// *handle is how the query names it. Nothing when none does.
std::optional<DmlWriter::TableRef> DmlWriter::NamedTable(const Name& target, std::size_t from,
                                                         std::size_t where,
                                                         std::string* handle) const {
  TableRef deleted;
  for (const TableRef& ref : TableRefs(from + 1, where)) {
    if (ref.Text.empty()) continue;
    const bool by_alias = target.Parts.size() == 1 && !ref.Alias.empty() &&
                          ToUpperAscii(ref.Alias) == ToUpperAscii(target.Last());
    const bool by_name = ref.Alias.empty() && ToUpperAscii(ref.Last) == ToUpperAscii(target.Last());
    if (by_alias || by_name) {
      if (!deleted.Text.empty()) Unsupported("a FROM clause that names the target table twice");
      deleted = ref;
      *handle = by_alias ? ref.Alias : ref.Text;
    }
  }
  if (deleted.Text.empty()) return std::nullopt;
  return deleted;
}

}  // namespace dmsim::sql::rewriter
