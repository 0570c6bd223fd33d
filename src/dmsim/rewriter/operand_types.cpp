#include "dmsim/rewriter/operand_types.h"

#include <string_view>

#include "dmsim/sql/value_functions.h"

namespace dmsim::sql::rewriter {

namespace {

// How tightly an operator binds: 1 for * / %, 2 for + - & | ^, 3 for a comparison; 0 for a
// token that is none of them.
int Precedence(const Token& t) {
  if (t.kind != TokenKind::Punct) return 0;
  static constexpr std::string_view kLevels[][7] = {
      {"*", "/", "%"}, {"+", "-", "&", "|", "^"}, {"=", "<>", "!=", "<", ">", "<=", ">="}};
  for (int level = 0; level < 3; ++level) {
    for (std::string_view op : kLevels[level]) {
      if (!op.empty() && t.text == op) return level + 1;
    }
  }
  return 0;
}

constexpr int kComparison = 3;  // the precedence of a comparison, and of IN

// Words after which a name is a table (or a derived table) of the statement.
bool IntroducesTable(const Token& t) {
  return t.IsWord("FROM") || t.IsWord("JOIN") || t.IsWord("UPDATE") || t.IsWord("INTO");
}

// Words that end a table reference where an alias could stand.
bool EndsTableRef(const Token& t) {
  static constexpr std::string_view kWords[] = {
      "ON",    "JOIN",   "INNER",  "LEFT",   "RIGHT",  "FULL",      "OUTER",   "CROSS",
      "WHERE", "GROUP",  "ORDER",  "UNION",  "SET",    "INTERSECT", "WITH",    "FROM",
      "APPLY", "OPTION", "EXCEPT", "HAVING", "VALUES", "SELECT",    "DEFAULT", "OUTPUT"};
  return IsAnyWord(t, kWords);
}

// Words that are never an operand's name.
bool IsReserved(const Token& t) {
  static constexpr std::string_view kWords[] = {
      "SELECT", "FROM",   "WHERE",   "AND",    "OR",   "NOT",      "NULL",   "IS",     "IN",
      "LIKE",   "ESCAPE", "BETWEEN", "EXISTS", "CASE", "WHEN",     "THEN",   "ELSE",   "END",
      "AS",     "ON",     "SET",     "VALUES", "TOP",  "DISTINCT", "ALL",    "BY",     "ORDER",
      "GROUP",  "HAVING", "UNION",   "JOIN",   "INTO", "UPDATE",   "DELETE", "INSERT", "COLLATE"};
  return t.kind == TokenKind::Word && IsAnyWord(t, kWords);
}

bool IsIntegerType(const std::string& type) {
  return type == "INT" || type == "BIGINT" || type == "SMALLINT" || type == "TINYINT";
}

}  // namespace

std::map<std::size_t, Conversion> OperandTypes::Conversions(std::size_t b, std::size_t e) {
  std::map<std::size_t, Conversion> out;
  for (std::size_t i = NextSig(b, e); i < e; i = NextSig(i + 1, e)) {
    const Token& t = m_tokens[i];
    if (t.IsPunct("(")) {
      i = Match(i, e);
      continue;
    }
    if (t.IsWord("IN")) {
      ListConversion(i, b, e, out);
      continue;
    }
    // In a trigger body the + helper converts its operands itself.
    if (Precedence(t) == 0 || (m_options.Variables != nullptr && t.IsPunct("+"))) continue;
    auto left = LeftOperand(i, b, Precedence(t));
    if (!left) continue;
    auto right = RightOperand(i, e);
    if (!right) continue;
    Classify(*left);
    if (left->Type == Kind::Unknown) continue;
    Classify(*right);
    const bool divides = t.IsPunct("/") || t.IsPunct("%");
    if (left->Type == Kind::Text && right->Type == Kind::Integer) {
      out[left->Begin] = {left->End, right->IntegerType};
    } else if (left->Type == Kind::Integer && right->Type == Kind::Text && !divides) {
      out[right->Begin] = {right->End, left->IntegerType};
    }
  }
  return out;
}

// x [NOT] IN (list) at in: a text x beside whole numbers of the list is converted to INT. A list
// of anything but literals, or a subquery, is left as it is.
void OperandTypes::ListConversion(std::size_t in, std::size_t b, std::size_t e,
                                  std::map<std::size_t, Conversion>& out) {
  const std::size_t open = NextSig(in + 1, e);
  if (!PunctAt(open, e, "(")) return;
  const std::size_t close = Match(open, e);
  bool numbers = false;
  for (std::size_t k = NextSig(open + 1, close); k < close; k = NextSig(k + 1, close)) {
    const Token& item = m_tokens[k];
    if (item.kind == TokenKind::String) return;
    if (item.kind == TokenKind::Number) {
      numbers = true;
    } else if (!item.IsPunct(",") && !item.IsPunct("-")) {
      return;
    }
  }
  const std::size_t before = PrevSig(in, b);
  const bool negated = before != std::string::npos && m_tokens[before].IsWord("NOT");
  auto operand = LeftOperand(negated ? before : in, b, kComparison);
  if (!numbers || !operand) return;
  Classify(*operand);
  if (operand->Type == Kind::Text) out[operand->Begin] = {operand->End, "INT"};
}

// Whether the token at neighbour (npos or past the range for none) ends an operand beside an
// operator of the precedence: the operand is then that operator's whole operand.
bool OperandTypes::Bounds(std::size_t neighbour, int precedence) const {
  if (neighbour == std::string::npos || neighbour >= m_tokens.size()) return true;
  const Token& t = m_tokens[neighbour];
  if (t.kind == TokenKind::Word) return true;  // a keyword, or a column's alias
  if (t.kind != TokenKind::Punct) return false;
  if (t.IsPunct("(") || t.IsPunct(")") || t.IsPunct(",") || t.IsPunct(";")) return true;
  return Precedence(t) > precedence;
}

// The literal, variable or name that ends right before the operator at op.
std::optional<OperandTypes::Operand> OperandTypes::LeftOperand(std::size_t op, std::size_t b,
                                                               int precedence) {
  const std::size_t last = PrevSig(op, b);
  if (last == std::string::npos) return std::nullopt;
  const Token& t = m_tokens[last];
  std::size_t begin = last;
  if (IsReserved(t)) return std::nullopt;
  if (t.IsName()) {
    while (true) {  // back over the parts of OWNER.TABLE.COLUMN
      const std::size_t dot = PrevSig(begin, b);
      if (dot == std::string::npos || !m_tokens[dot].IsPunct(".")) break;
      const std::size_t part = PrevSig(dot, b);
      if (part == std::string::npos || !m_tokens[part].IsName()) return std::nullopt;
      begin = part;
    }
  } else if (t.kind != TokenKind::Number && t.kind != TokenKind::String &&
             t.kind != TokenKind::Variable) {
    return std::nullopt;
  }
  if (!Bounds(PrevSig(begin, b), precedence)) return std::nullopt;
  return Operand{begin, last + 1};
}

// The literal (with its sign), variable or name that starts right after the operator at op.
std::optional<OperandTypes::Operand> OperandTypes::RightOperand(std::size_t op, std::size_t e) {
  std::size_t k = NextSig(op + 1, e);
  if (k >= e) return std::nullopt;
  const std::size_t begin = k;
  if ((m_tokens[k].IsPunct("-") || m_tokens[k].IsPunct("+")) && NextSig(k + 1, e) < e &&
      m_tokens[NextSig(k + 1, e)].kind == TokenKind::Number) {
    k = NextSig(k + 1, e);
  }
  const Token& t = m_tokens[k];
  std::size_t end = k + 1;
  if (IsReserved(t)) return std::nullopt;
  if (t.IsName()) {
    while (PunctAt(NextSig(end, e), e, ".")) {  // OWNER.TABLE.COLUMN
      const std::size_t part = NextSig(NextSig(end, e) + 1, e);
      if (part >= e || !m_tokens[part].IsName()) return std::nullopt;
      end = part + 1;
    }
    if (PunctAt(NextSig(end, e), e, "(")) return std::nullopt;  // a call
  } else if (t.kind != TokenKind::Number && t.kind != TokenKind::String &&
             t.kind != TokenKind::Variable) {
    return std::nullopt;
  }
  const std::size_t after = NextSig(end, e);
  if (!Bounds(after >= e ? std::string::npos : after, Precedence(m_tokens[op]))) {
    return std::nullopt;
  }
  return Operand{begin, end};
}

// Types the operand: a literal by its form, a variable by its declaration, a name as a column.
void OperandTypes::Classify(Operand& operand) {
  std::size_t k = operand.Begin;
  if (m_tokens[k].IsPunct("-") || m_tokens[k].IsPunct("+")) k = NextSig(k + 1, operand.End);
  const Token& t = m_tokens[k];
  switch (t.kind) {
    case TokenKind::String:
      operand.Type = Kind::Text;
      return;
    case TokenKind::Number:
      // A whole number of up to 9 digits is an int; a longer one, a fraction or an exponent is
      // a decimal or float, which is not typed here.
      if (t.text.size() <= 9 && t.text.find_first_not_of("0123456789") == std::string::npos) {
        operand.Type = Kind::Integer;
        operand.IntegerType = "INT";
      }
      return;
    case TokenKind::Variable:
      if (m_options.Variables != nullptr) {
        ClassifyType(operand, m_options.Variables->TypeOf(ToUpperAscii(t.text)));
      }
      return;
    default:
      ClassifyColumn(operand, ParseName(k, operand.End));
      return;
  }
}

// A type as a column or variable declares it, "INT" or "VARCHAR(32)".
void OperandTypes::ClassifyType(Operand& operand, const std::string& cast_type) const {
  if (IsIntegerType(cast_type) || cast_type == "INTEGER") {
    operand.Type = Kind::Integer;
    operand.IntegerType = cast_type == "INTEGER" ? "INT" : cast_type;
  } else if (ParseCharacterType(cast_type)) {
    operand.Type = Kind::Text;
  }
}

// A column: by its table's alias or name, or bare when all tables of the statement that have a
// column of the name declare it alike.
void OperandTypes::ClassifyColumn(Operand& operand, const Name& name) {
  if (name.Parts.size() > 3 || (name.Parts.size() == 3 && !IsOwner(name.Parts[0]))) return;
  const std::string column = ToUpperAscii(name.Last());
  std::optional<std::string> found;
  bool agreed = true;
  auto take = [&](const std::string& table) {
    const auto type = TypeOfColumn(table, column);
    if (!type) return;
    if (found && *found != *type) agreed = false;
    found = type;
  };
  const std::string qualifier = name.Parts.size() > 1 ? ToUpperAscii(name.Owner()) : "";
  for (const TableRef& ref : Tables()) {
    const bool named = qualifier.empty() || ref.Alias == qualifier ||
                       (ref.Alias.empty() && ref.Table == qualifier) ||
                       (name.Parts.size() == 3 && ref.Table == qualifier);
    if (!named) continue;
    // A column of a derived table, or of a table that is not the library's, is not known.
    if (ref.Table.empty() || !ColumnsOf(ref.Table)) return;
    take(ref.Table);
  }
  if (found && agreed) ClassifyType(operand, *found);
}

std::optional<std::string> OperandTypes::TypeOfColumn(const std::string& table,
                                                      const std::string& column) {
  const auto& columns = ColumnsOf(table);
  if (!columns) return std::nullopt;
  for (const ColumnType& c : *columns) {
    if (ToUpperAscii(c.Name) == column) return c.CastType;
  }
  return std::nullopt;
}

const std::optional<std::vector<ColumnType>>& OperandTypes::ColumnsOf(const std::string& table) {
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

// The tables of the whole statement or batch: after FROM, JOIN, UPDATE and INTO, and the
// further ones of a FROM list.
const std::vector<OperandTypes::TableRef>& OperandTypes::Tables() {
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
std::size_t OperandTypes::TableRefAt(std::size_t i, std::size_t e) {
  if (i >= e) return e;
  TableRef ref;
  std::size_t after = i + 1;
  if (m_tokens[i].IsPunct("(")) {
    after = Match(i, e) + 1;  // a derived table: its alias names columns not typed here
  } else if (m_tokens[i].IsName() && !EndsTableRef(m_tokens[i])) {
    const Name name = ParseName(i, e);
    if (name.Parts.size() > 3) return e;
    ref.Table = ToUpperAscii(name.Last());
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
