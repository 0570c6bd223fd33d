#include "dmsim/rewriter/ddl_writer.h"

#include <utility>

namespace dmsim::sql::rewriter {

namespace {

bool IsCharType(const std::string& upper) {
  return upper == "CHAR" || upper == "VARCHAR" || upper == "NCHAR" || upper == "NVARCHAR" ||
         upper == "TEXT" || upper == "NTEXT" || upper == "SYSNAME";
}

}  // namespace

std::vector<Step> DdlWriter::Create(std::size_t b, std::size_t e) {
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

// Whether the item of a table's definition at k is a constraint, not a column.
bool DdlWriter::StartsConstraint(std::size_t k, std::size_t e) const {
  return WordAt(k, e, "CONSTRAINT") || WordAt(k, e, "PRIMARY") || WordAt(k, e, "UNIQUE") ||
         WordAt(k, e, "FOREIGN") || WordAt(k, e, "CHECK");
}

// Column definition of CREATE TABLE or ALTER TABLE ADD: character types get the collation.
std::string DdlWriter::ColumnDefinition(std::size_t b, std::size_t e) const {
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
    if (!WordAt(arg, close, "MAX")) out += Raw(after, close + 1);  // MAX: no limit
    after = close + 1;
  } else if (type_name == "CHAR" || type_name == "VARCHAR" || type_name == "NCHAR" ||
             type_name == "NVARCHAR") {
    out += "(1)";  // a column's character type without a length holds one character
  }
  const bool has_collate = FindTopWord(after, e, "COLLATE") < e;
  if (IsCharType(type_name) && !has_collate) out += kLiteralCollate;
  return out + Raw(after, e);
}

Step DdlWriter::CreateTable(std::size_t table_kw, std::size_t e) {
  const std::size_t k = NextSig(table_kw + 1, e);
  const Name name = ParseName(k, e);
  if (name.Parts.size() > 2) Unsupported("a table name qualified by a database");
  if (name.Parts.front().front() == '#') Unsupported("temporary tables");
  const std::size_t open = NextSig(name.End, e);
  if (!PunctAt(open, e, "(")) SyntaxError(open < e ? m_tokens[open].text : name.Text);
  const std::size_t close = Match(open, e);
  if (NextSig(close + 1, e) < e) Unsupported("table options after the column list");
  std::string defs;
  ForEachItem(open + 1, close, [&](std::size_t item, std::size_t comma) {
    const bool constraint = StartsConstraint(NextSig(item, comma), comma);
    defs += constraint ? Raw(item, comma) : ColumnDefinition(item, comma);
    if (comma < close) defs += ",";
  });
  Step step;
  step.Kind = StepKind::Write;
  step.Table = name.Last();
  const std::string qualified =
      name.Parts.size() == 1 ? m_options.Owner + "." + name.Text : name.Text;
  step.Sql = "CREATE TABLE " + qualified + " (" + defs + ")";
  return step;
}

// The table an index or trigger is on: the owner must be the library's.
Name DdlWriter::OwnedTable(std::size_t i, std::size_t e) const {
  Name table = ParseName(i, e);
  if (table.Parts.size() > 2) Unsupported("a table name qualified by a database");
  if (table.Parts.size() == 2 && !IsOwner(table.Parts[0])) {
    InvalidObject(table.Parts[0], table.Parts[1]);
  }
  return table;
}

Step DdlWriter::CreateIndex(std::size_t index_kw, std::size_t e, bool unique) {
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
             "." + index.Text + " ON " + m_tokens[table.End - 1].text + " " + Raw(open, close + 1);
  return step;
}

Step DdlWriter::CreateTrigger(std::size_t trigger_kw, std::size_t e) {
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
  step.Owner = name.Owner();
  step.Table = table.Last();
  step.TableOwner = table.Owner();
  for (std::size_t i = 0; i < events.size(); ++i) step.Events += (i ? ", " : "") + events[i];
  step.Body = std::string(m_source.substr(m_tokens[k].offset + m_tokens[k].length));
  step.Definition = std::string(m_source.substr(m_tokens[NextSig(0, e)].offset));
  return step;
}

std::vector<Step> DdlWriter::Alter(std::size_t b, std::size_t e) {
  const std::size_t table_kw = NextSig(b + 1, e);
  if (!WordAt(table_kw, e, "TABLE")) Unsupported("ALTER other than ALTER TABLE");
  const Name table = ParseName(NextSig(table_kw + 1, e), e);
  const std::size_t action = NextSig(table.End, e);
  std::vector<Step> steps;
  auto add_step = [&steps](std::string sql) {
    Step step;
    step.Kind = StepKind::Write;
    step.Sql = std::move(sql);
    steps.push_back(std::move(step));
  };
  if (WordAt(action, e, "ADD")) {
    std::size_t first = NextSig(action + 1, e);
    if (WordAt(first, e, "COLUMN")) first = NextSig(first + 1, e);
    ForEachItem(first, e, [&](std::size_t item, std::size_t end) {
      const std::size_t k = NextSig(item, end);
      if (StartsConstraint(k, end)) Unsupported("ALTER TABLE ... ADD of a constraint");
      add_step("ALTER TABLE " + table.Text + " ADD COLUMN " + ColumnDefinition(k, end));
    });
    return steps;
  }
  if (WordAt(action, e, "DROP")) {
    const std::size_t column_kw = NextSig(action + 1, e);
    if (!WordAt(column_kw, e, "COLUMN")) Unsupported("ALTER TABLE ... DROP of a constraint");
    ForEachItem(column_kw + 1, e, [&](std::size_t item, std::size_t end) {
      add_step("ALTER TABLE " + table.Text + " DROP COLUMN " + Trimmed(item, end));
    });
    return steps;
  }
  Unsupported("ALTER TABLE ... " + (action < e ? ToUpperAscii(m_tokens[action].text) : ""));
}

std::vector<Step> DdlWriter::Drop(std::size_t b, std::size_t e) {
  const std::size_t what = NextSig(b + 1, e);
  std::size_t k = NextSig(what + 1, e);
  bool if_exists = false;
  if (WordAt(k, e, "IF")) {
    const std::size_t exists = NextSig(k + 1, e);
    if (!WordAt(exists, e, "EXISTS")) SyntaxError("IF");
    if_exists = true;
    k = NextSig(exists + 1, e);
  }
  if (WordAt(what, e, "TABLE") || WordAt(what, e, "TRIGGER")) {
    return DropTablesOrTriggers(what, k, e, if_exists);
  }
  if (WordAt(what, e, "INDEX")) return {DropIndex(k, e, if_exists)};
  Unsupported("DROP " + (what < e ? ToUpperAscii(m_tokens[what].text) : ""));
}

// DROP TABLE or DROP TRIGGER (the word at what) of the names from k on.
std::vector<Step> DdlWriter::DropTablesOrTriggers(std::size_t what, std::size_t k, std::size_t e,
                                                  bool if_exists) {
  const bool table = WordAt(what, e, "TABLE");
  std::vector<Step> steps;
  while (k < e) {
    const Name name = ParseName(k, e);
    if (name.Parts.size() > 2) Unsupported("a name qualified by a database");
    Step step;
    step.Kind = table ? StepKind::DropTable : StepKind::DropTrigger;
    step.IfExists = if_exists;
    if (table) {
      step.Table = name.Last();
      step.TableOwner = name.Owner();
      step.Sql = std::string(if_exists ? "DROP TABLE IF EXISTS " : "DROP TABLE ") + name.Text;
    } else {
      step.Name = name.Last();
      step.Owner = name.Owner();
    }
    steps.push_back(std::move(step));
    k = NextSig(name.End, e);
    if (k < e && !m_tokens[k].IsPunct(",")) SyntaxError(m_tokens[k].text);
    if (k < e) k = NextSig(k + 1, e);
  }
  if (steps.empty()) SyntaxError(m_tokens[what].text);
  return steps;
}

// DROP INDEX T.I, DROP INDEX OWNER.T.I, DROP INDEX I ON [OWNER.]T, the name at k.
Step DdlWriter::DropIndex(std::size_t k, std::size_t e, bool if_exists) {
  const Name name = ParseName(k, e);
  const std::size_t on = NextSig(name.End, e);
  std::string index;
  if (WordAt(on, e, "ON")) {
    if (name.Parts.size() != 1) SyntaxError(".");
    const Name table = OwnedTable(NextSig(on + 1, e), e);
    ExpectEnd(table.End, e);
    index = name.Text;
  } else {
    if (on < e) SyntaxError(m_tokens[on].text);
    if (name.Parts.size() < 2 || name.Parts.size() > 3) SyntaxError(name.Text);
    if (name.Parts.size() == 3 && !IsOwner(name.Parts[0])) {
      InvalidObject(name.Parts[0], name.Parts[1]);
    }
    index = name.Last();
  }
  Step step;
  step.Kind = StepKind::Write;
  step.Sql = std::string(if_exists ? "DROP INDEX IF EXISTS " : "DROP INDEX ") + m_options.Owner +
             "." + index;
  return step;
}

}  // namespace dmsim::sql::rewriter
