#include "dmsim/rewriter/column_types.h"

#include <string_view>

#include "dmsim/rewriter/expression_typer.h"

namespace dmsim::sql::rewriter {

namespace {

// Words after which a name is a table (or a derived table) of the statement. Not INTO: an
// INSERT's target is not in scope of its SELECT or of its VALUES' subqueries, so a bare column
// there names a column of the query's own tables, whatever columns the target has.
bool IntroducesTable(const Token& t) {
  return t.IsWord("FROM") || t.IsWord("JOIN") || t.IsWord("UPDATE");
}

// Words that end a table reference where an alias could stand.
bool EndsTableRef(const Token& t) {
  static constexpr std::string_view kWords[] = {
      "ON",    "JOIN",   "INNER",  "LEFT",   "RIGHT",  "FULL",      "OUTER",   "CROSS",
      "WHERE", "GROUP",  "ORDER",  "UNION",  "SET",    "INTERSECT", "WITH",    "FROM",
      "APPLY", "OPTION", "EXCEPT", "HAVING", "VALUES", "SELECT",    "DEFAULT", "OUTPUT"};
  return IsAnyWord(t, kWords);
}

struct CatalogueColumn {
  std::string_view View;  // the view's name; sys.<name> for the views of the sys schema
  std::string_view Column;
  std::string_view Type;
};

// The catalogue views' columns as the server declares them.
constexpr CatalogueColumn kCatalogue[] = {
    {"SYSOBJECTS", "ID", "INT"},
    {"SYSOBJECTS", "NAME", "SYSNAME"},
    {"SYSOBJECTS", "TYPE", "CHAR(2)"},
    {"SYSOBJECTS", "XTYPE", "CHAR(2)"},
    {"SYSOBJECTS", "UID", "SMALLINT"},
    {"SYSOBJECTS", "PARENT_OBJ", "INT"},
    {"SYSOBJECTS", "SYSSTAT", "SMALLINT"},
    {"SYSCOLUMNS", "ID", "INT"},
    {"SYSCOLUMNS", "NAME", "SYSNAME"},
    {"SYSCOLUMNS", "COLID", "SMALLINT"},
    {"SYS.INDEXES", "OBJECT_ID", "INT"},
    {"SYS.INDEXES", "NAME", "SYSNAME"},
    {"SYS.INDEXES", "TYPE", "TINYINT"},
    {"SYS.INDEXES", "TYPE_DESC", "NVARCHAR(60)"},
    {"SYS.DATABASES", "NAME", "SYSNAME"},
    {"SYS.DATABASES", "DATABASE_ID", "INT"},
    {"SYS.DATABASES", "COMPATIBILITY_LEVEL", "TINYINT"},
};

// The catalogue view a table reference names; empty for none.
std::string CatalogueView(const std::string& owner, const std::string& table) {
  const std::string view = owner == "SYS" ? "SYS." + table : table;
  for (const CatalogueColumn& c : kCatalogue) {
    if (c.View == view) return view;
  }
  return {};
}

// Whether a column's name is the name in capitals, without regard to case.
bool SameName(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) return false;
  }
  return true;
}

}  // namespace

ServerType StatementColumns::TypeOf(const Name& name, std::size_t at) {
  if (name.Parts.size() > 3 || (name.Parts.size() == 3 && !IsOwner(name.Parts[0]))) return {};
  const std::string column = ToUpperAscii(name.Last());
  const std::string qualifier = name.Parts.size() > 1 ? ToUpperAscii(name.Owner()) : "";
  std::optional<ServerType> found;
  bool agreed = true;
  for (const TableRef& ref : Tables()) {
    const bool named = qualifier.empty() || ref.Alias == qualifier ||
                       (ref.Alias.empty() && ref.Table == qualifier) ||
                       (name.Parts.size() == 3 && ref.Table == qualifier);
    // A derived table's own query does not see the derived table.
    if (!named || (ref.Derived && ref.Derived->Begin <= at && at < ref.Derived->End)) continue;
    const Found type = ColumnOf(ref, column);
    if (!type) continue;
    if (!type->Known()) return {};  // a table whose columns are not known may hold it
    if (found && !(*found == *type)) agreed = false;
    found = type;
  }
  return found && agreed ? *found : ServerType{};
}

StatementColumns::Found StatementColumns::ColumnOf(const TableRef& ref, const std::string& column) {
  if (ref.Derived) return DerivedColumn(*ref.Derived, column);
  if (const std::string view = CatalogueView(ref.Owner, ref.Table); !view.empty()) {
    for (const CatalogueColumn& c : kCatalogue) {
      if (c.View == view && c.Column == column) return ParseServerType(c.Type);
    }
    return std::nullopt;
  }
  const std::optional<std::vector<ColumnType>>& columns = ColumnsOf(ref.Table);
  if (!columns) return ServerType{};
  for (const ColumnType& c : *columns) {
    if (SameName(c.Name, column)) {
      return ParseServerType(c.Declared.empty() ? c.CastType : c.Declared);
    }
  }
  return std::nullopt;
}

// A column of a derived table: the type of the select list's value of the name.
StatementColumns::Found StatementColumns::DerivedColumn(const Span& query,
                                                        const std::string& column) {
  const std::size_t select = NextSig(query.Begin, query.End);
  if (!WordAt(select, query.End, "SELECT")) return ServerType{};
  for (const SelectItem& item : SelectList(select, query.End)) {
    if (item.Name == column) return m_typer.TypeOf(item.Value);
    if (item.Name.empty()) return ServerType{};  // a * or a value without a name
  }
  return std::nullopt;
}

std::vector<SelectItem> StatementColumns::SelectList(std::size_t select, std::size_t e) const {
  std::size_t first = NextSig(select + 1, e);
  if (WordAt(first, e, "DISTINCT") || WordAt(first, e, "ALL")) first = NextSig(first + 1, e);
  if (WordAt(first, e, "TOP")) {
    const std::size_t n = NextSig(first + 1, e);
    first = NextSig(PunctAt(n, e, "(") ? Match(n, e) + 1 : n + 1, e);
  }
  const std::size_t from = FindTopWord(first, e, "FROM");
  const OperandScanner scanner(*this);
  std::vector<SelectItem> items;
  ForEachItem(first, from, [&](std::size_t b, std::size_t c) {
    SelectItem item{{b, c}, {}};
    const std::size_t last = PrevSig(c, b);
    const std::size_t before = last == std::string::npos ? last : PrevSig(last, b);
    const std::size_t as = FindTopWord(b, c, "AS");
    const bool named = last != std::string::npos && m_tokens[last].IsName();
    std::size_t name = std::string::npos;
    if (as < c) {
      item.Value.End = as;
      name = NextSig(as + 1, c);
    } else if (named && before != std::string::npos && scanner.EndsOperand(before)) {
      item.Value.End = last;  // an alias without AS
      name = last;
    } else if (named && (before == std::string::npos || m_tokens[before].IsPunct("."))) {
      name = last;  // a column, which gives its name
    }
    if (name < c && (m_tokens[name].IsName() || m_tokens[name].kind == TokenKind::String)) {
      item.Name = ToUpperAscii(m_tokens[name].IsName() ? NameOf(m_tokens[name])
                                                       : StringValue(m_tokens[name]));
    }
    items.push_back(std::move(item));
  });
  return items;
}

const std::optional<std::vector<ColumnType>>& StatementColumns::ColumnsOf(
    const std::string& table) {
  const auto found = m_columns.find(table);
  if (found != m_columns.end()) return found->second;
  std::optional<std::vector<ColumnType>> columns;
  if (m_options.Columns) {
    const bool rows = (table == "INSERTED" || table == "DELETED") && m_options.Variables != nullptr;
    if (!rows || !m_options.TriggerTable.empty()) {
      columns = m_options.Columns(rows ? m_options.TriggerTable : table);
    }
  }
  return m_columns[table] = std::move(columns);
}

// The tables of the whole statement or batch: after FROM, JOIN and UPDATE, and the
// further ones of a FROM list.
const std::vector<StatementColumns::TableRef>& StatementColumns::Tables() {
  if (m_tables) return *m_tables;
  m_tables.emplace();
  const std::size_t e = m_tokens.size();
  for (std::size_t i = 0; i < e; ++i) {
    if (!IntroducesTable(m_tokens[i])) continue;
    const bool list = m_tokens[i].IsWord("FROM");
    std::size_t k = TableRefAt(NextSig(i + 1, e), e);
    while (list && PunctAt(k, e, ",")) k = TableRefAt(NextSig(k + 1, e), e);
  }
  return *m_tables;
}

// The table reference at i, added to the tables; the index after it.
std::size_t StatementColumns::TableRefAt(std::size_t i, std::size_t e) {
  if (i >= e) return e;
  TableRef ref;
  std::size_t after = i + 1;
  if (m_tokens[i].IsPunct("(")) {
    after = Match(i, e) + 1;
    ref.Derived = Span{i + 1, after - 1};
  } else if (m_tokens[i].IsName() && !EndsTableRef(m_tokens[i])) {
    const Name name = ParseName(i, e);
    if (name.Parts.size() > 3) return e;
    ref.Table = ToUpperAscii(name.Last());
    ref.Owner = ToUpperAscii(name.Owner());
    after = name.End;
  } else {
    return i;
  }
  std::size_t n = NextSig(after, e);
  if (WordAt(n, e, "AS")) n = NextSig(n + 1, e);
  if (n < e && m_tokens[n].IsName() && !EndsTableRef(m_tokens[n])) {
    ref.Alias = ToUpperAscii(NameOf(m_tokens[n]));
    after = n + 1;
  }
  m_tables->push_back(std::move(ref));
  return NextSig(after, e);
}

}  // namespace dmsim::sql::rewriter
