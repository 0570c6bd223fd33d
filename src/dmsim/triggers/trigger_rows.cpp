/*
 * Keeps captured values in one flat list of cells and serves them to SQLite through a virtual
 * table with equality lookups. Values arrive through Take row after row, their text and blob bytes
 * gathered in one shared buffer. Connect asks the registered RowsSource for the rows by table
 * name, and the table's cursors read them in place. For a query, BestIndex chooses a lookup or a
 * scan, Filter sets the cursor up for it, and Next, Eof and Column walk it. The width must be set
 * before values are taken; taking or clearing values drops the column indexes, which lookups build
 * again.
 */
#include "dmsim/triggers/trigger_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dmsim {

static_assert(SQLITE_NULL == 5, "a cell's default type is NULL");

// Cells carry no row number: their place in the list gives row and column through the width. The
// old cells must therefore go before the width changes, or they would be read as other rows.
void CapturedRows::SetWidth(std::size_t width) {
  Clear();
  m_width = width;
}

void CapturedRows::Take(sqlite3_value* value) {
  // An index built earlier knows nothing of the new value, and candidates pointing into it end
  // here.
  if (!m_indexes.empty()) m_indexes.clear();
  Cell cell;
  cell.Integer = 0;
  cell.Type = value != nullptr ? sqlite3_value_type(value) : SQLITE_NULL;
  if (cell.Type == SQLITE_INTEGER) cell.Integer = sqlite3_value_int64(value);
  if (cell.Type == SQLITE_FLOAT) cell.Real = sqlite3_value_double(value);
  if (cell.Type == SQLITE_TEXT || cell.Type == SQLITE_BLOB) {
    // Text is read as bytes too: it needs no terminating zero, which SQLite would add by copying.
    const void* bytes = sqlite3_value_blob(value);
    cell.Bytes.Length = static_cast<std::uint32_t>(sqlite3_value_bytes(value));
    // The offset is the buffer's size before the append. It is kept instead of a pointer because a
    // later append may move the buffer.
    cell.Bytes.Offset = static_cast<std::uint32_t>(m_bytes.size());
    if (bytes != nullptr) m_bytes.append(static_cast<const char*>(bytes), cell.Bytes.Length);
  }
  m_cells.push_back(cell);
}

void CapturedRows::Clear() {
  m_cells.clear();
  m_bytes.clear();
  m_indexes.clear();
}

void CapturedRows::Result(sqlite3_context* ctx, std::size_t row, std::size_t column) const {
  // With a width of 3, row 2 and column 1 are cell 2 * 3 + 1 = 7. Neither number is checked, so
  // both must be in range.
  const Cell& cell = m_cells[row * m_width + column];
  switch (cell.Type) {
    case SQLITE_INTEGER:
      sqlite3_result_int64(ctx, cell.Integer);
      break;
    case SQLITE_FLOAT:
      sqlite3_result_double(ctx, cell.Real);
      break;
    case SQLITE_TEXT:
      // For an empty text the pointer is still not null, so SQLite gets an empty string and not
      // NULL.
      sqlite3_result_text(ctx, m_bytes.data() + cell.Bytes.Offset,
                          static_cast<int>(cell.Bytes.Length), SQLITE_STATIC);
      break;
    case SQLITE_BLOB:
      sqlite3_result_blob(ctx, m_bytes.data() + cell.Bytes.Offset,
                          static_cast<int>(cell.Bytes.Length), SQLITE_STATIC);
      break;
    default:
      sqlite3_result_null(ctx);
  }
}

namespace {

// A text as every collation here compares it at most: ASCII letters in capitals, trailing spaces
// dropped.
std::string Folded(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string folded(text);
  // Bytes outside a to z stay as they are, so 'Abc  ' becomes 'ABC' while a letter with an accent
  // keeps its case.
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

// The rows of a sorted run whose key is `key`, and the index's other rows.
template <typename Key>
CapturedRows::Candidates Find(const std::vector<std::pair<Key, std::uint32_t>>& by_key,
                              const std::vector<std::uint32_t>& rows,
                              const std::vector<std::uint32_t>& other, const Key& key) {
  // Binary search for the first entry with the key; the loop below then extends the run over its
  // duplicates. With entries (3,0), (5,1), (5,4), (7,2) and key 5, the run starts at 1 and ends
  // before 3, so Same points at rows 1 and 4.
  const auto first = std::lower_bound(
      by_key.begin(), by_key.end(), key,
      [](const std::pair<Key, std::uint32_t>& entry, const Key& k) { return entry.first < k; });
  auto last = first;
  while (last != by_key.end() && last->first == key) ++last;
  const auto at = static_cast<std::size_t>(first - by_key.begin());
  return {rows.data() + at, static_cast<std::size_t>(last - first), other.data(), other.size()};
}

}  // namespace

CapturedRows::ColumnIndex* CapturedRows::IndexOf(std::size_t column) {
  // Without such a column the callers return empty candidates.
  if (column >= m_width) return nullptr;
  // Take and Clear leave the list empty, so the first lookup after them makes one empty slot per
  // column.
  if (m_indexes.size() != m_width) m_indexes.resize(m_width);
  std::unique_ptr<ColumnIndex>& index = m_indexes[column];
  if (!index) index = std::make_unique<ColumnIndex>();
  return index.get();
}

template <typename Key, typename KeyOf>
std::unique_ptr<CapturedRows::KeyIndex<Key>> CapturedRows::Build(std::size_t column, int type,
                                                                 KeyOf key_of) const {
  auto index = std::make_unique<KeyIndex<Key>>();
  for (std::size_t row = 0; row < Rows(); ++row) {
    const Cell& cell = m_cells[row * m_width + column];
    // A NULL goes into neither list, since an equality with it is never true. Values of another
    // type go into Other, because SQLite's conversions might still make them equal to the key.
    if (cell.Type == type) {
      index->ByKey.emplace_back(key_of(cell), static_cast<std::uint32_t>(row));
    } else if (cell.Type != SQLITE_NULL) {
      index->Other.push_back(static_cast<std::uint32_t>(row));
    }
  }
  // Rows are mostly taken in the order of their keys already.
  if (!std::is_sorted(index->ByKey.begin(), index->ByKey.end())) {
    // Pairs sort by key and then by row, which keeps rows with the same key in their own order.
    std::sort(index->ByKey.begin(), index->ByKey.end());
  }
  // The row numbers are repeated in a list of their own so that a run of equal keys can be handed
  // out as a plain pointer and a count.
  for (const auto& entry : index->ByKey) index->Rows.push_back(entry.second);
  return index;
}

// The candidates point into the index and hold until values are taken or cleared. For key 5, a row
// holding the integer 5 comes in Same, while the text '5' and the real 5.0 come in Other with
// every other value that is neither an integer nor NULL.
CapturedRows::Candidates CapturedRows::Matching(std::size_t column, std::int64_t key) {
  ColumnIndex* index = IndexOf(column);
  if (index == nullptr) return {};
  if (!index->Integers) {
    index->Integers =
        Build<std::int64_t>(column, SQLITE_INTEGER, [](const Cell& cell) { return cell.Integer; });
  }
  const KeyIndex<std::int64_t>& integers = *index->Integers;
  return Find(integers.ByKey, integers.Rows, integers.Other, key);
}

CapturedRows::Candidates CapturedRows::MatchingText(std::size_t column, std::string_view key) {
  ColumnIndex* index = IndexOf(column);
  if (index == nullptr) return {};
  if (!index->Texts) {
    index->Texts = Build<std::string>(column, SQLITE_TEXT, [this](const Cell& cell) {
      return Folded(std::string_view(m_bytes).substr(cell.Bytes.Offset, cell.Bytes.Length));
    });
  }
  const KeyIndex<std::string>& texts = *index->Texts;
  // The key must be folded just as the stored texts were, or the binary search would miss its
  // matches.
  return Find(texts.ByKey, texts.Rows, texts.Other, Folded(key));
}

namespace {

// Base has to stay the first member: SQLite gets and returns a pointer to it, which the callbacks
// cast back to the whole struct. The rows belong to the source.
struct RowsTable {
  sqlite3_vtab Base{};
  CapturedRows* Rows = nullptr;
};

struct RowsCursor {
  sqlite3_vtab_cursor Base{};
  CapturedRows* Rows = nullptr;
  // A scan goes through every row; a lookup through the candidates' two lists in turn.
  bool Scan = true;
  std::size_t Count = 0;  // rows of a scan
  const std::uint32_t* Lists[2] = {nullptr, nullptr};
  std::size_t Counts[2] = {0, 0};
  std::size_t List = 0;
  std::size_t Position = 0;

  bool AtEnd() const {
    if (Scan) return Position >= Count;
    return List >= 2;
  }
  // Valid only while AtEnd() is false; past the end it would index outside the lists.
  std::size_t Row() const { return Scan ? Position : Lists[List][Position]; }
  // Moves a lookup past its exhausted lists.
  void Settle() {
    // A loop, since both lists may be empty. Counts of {0, 2} move the cursor to the start of the
    // second list; {0, 0} take List to 2, which is the end.
    while (!Scan && List < 2 && Position >= Counts[List]) {
      ++List;
      Position = 0;
    }
  }
};

// argv: the module's name, the database, the table's name, then the column definitions.
int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** error) {
  auto* source = static_cast<RowsSource*>(aux);
  // Fewer than four arguments means that no column was defined, so the source is not asked.
  CapturedRows* rows = argc >= 4 ? source->RowsFor(argv[2]) : nullptr;
  if (rows == nullptr) {
    *error = sqlite3_mprintf("%s serves only the rows of a firing trigger", kRowsModule);
    return SQLITE_ERROR;
  }
  // SQLite learns the columns from this declaration and ignores the name x. Definitions 'ID INT'
  // and 'NAME TEXT' give CREATE TABLE x(ID INT, NAME TEXT). Their order must be the order in which
  // a row's values are taken, as Column passes the position straight on.
  std::string schema = "CREATE TABLE x(";
  for (int i = 3; i < argc; ++i) {
    if (i > 3) schema += ", ";
    schema += argv[i];
  }
  schema += ")";
  const int rc = sqlite3_declare_vtab(db, schema.c_str());
  if (rc != SQLITE_OK) return rc;
  auto* table = new (std::nothrow) RowsTable;
  if (table == nullptr) return SQLITE_NOMEM;
  table->Rows = rows;
  *out = &table->Base;
  return SQLITE_OK;
}

// A function of its own although it does the same as Connect: with one pointer for both, SQLite
// would also offer the module as a table without CREATE VIRTUAL TABLE.
int Create(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
           char** error) {
  return Connect(db, aux, argc, argv, out, error);
}

int Disconnect(sqlite3_vtab* table) {
  // Frees the wrapper and leaves the captured rows alone, so it serves for dropping a table as
  // well as for disconnecting.
  delete reinterpret_cast<RowsTable*>(table);
  return SQLITE_OK;
}

// An equality on a column is served by a lookup; SQLite checks it again on every row given.
//
// A statement is planned once and kept for any number of rows, so the costs are fixed: a
// statement's rows are taken to be few beside a library table's, as they mostly are, so that
// a join of INSERTED with a table reads INSERTED first and looks the table's rows up, and a
// lookup is cheaper still than reading them all.
int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& constraint = info->aConstraint[i];
    // The first usable equality wins. A negative column is the rowid, which has no index here.
    if (constraint.usable && constraint.op == SQLITE_INDEX_CONSTRAINT_EQ &&
        constraint.iColumn >= 0) {
      // Asks SQLite to pass the compared value to Filter as argv[0].
      info->aConstraintUsage[i].argvIndex = 1;
      info->aConstraintUsage[i].omit = 0;
      // One is added because 0 stands for a full scan; column 2 travels as 3 and Filter subtracts
      // the one again.
      info->idxNum = constraint.iColumn + 1;
      info->estimatedCost = 2;
      info->estimatedRows = 1;
      return SQLITE_OK;
    }
  }
  info->idxNum = 0;
  info->estimatedCost = 100;
  info->estimatedRows = 100;
  return SQLITE_OK;
}

int Open(sqlite3_vtab* table, sqlite3_vtab_cursor** out) {
  auto* cursor = new (std::nothrow) RowsCursor;
  if (cursor == nullptr) return SQLITE_NOMEM;
  cursor->Rows = reinterpret_cast<RowsTable*>(table)->Rows;
  *out = &cursor->Base;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
  delete reinterpret_cast<RowsCursor*>(cursor);
  return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* base, int index, const char*, int argc, sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<RowsCursor*>(base);
  // SQLite may filter the same cursor again, as for each outer row of a join, so everything left
  // from the last run is reset. A full scan is the starting point, and it also stays in force for
  // a real or blob key.
  cursor->Position = 0;
  cursor->List = 0;
  cursor->Scan = true;
  cursor->Count = cursor->Rows->Rows();
  if (index > 0 && argc == 1) {
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL) {
      cursor->Count = 0;  // nothing equals NULL
    } else if (type == SQLITE_INTEGER || type == SQLITE_TEXT) {
      const auto column = static_cast<std::size_t>(index - 1);
      CapturedRows::Candidates candidates;
      if (type == SQLITE_INTEGER) {
        candidates = cursor->Rows->Matching(column, sqlite3_value_int64(argv[0]));
      } else {
        // An empty text may come as a null pointer, which is turned into an empty key.
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(argv[0]));
        candidates = cursor->Rows->MatchingText(
            column, std::string_view(bytes != nullptr ? bytes : "",
                                     static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
      }
      cursor->Scan = false;
      cursor->Lists[0] = candidates.Same;
      cursor->Counts[0] = candidates.SameCount;
      cursor->Lists[1] = candidates.Other;
      cursor->Counts[1] = candidates.OtherCount;
      // Without this, an empty first list would leave the cursor on a row that does not exist.
      cursor->Settle();
    }
  }
  return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* base) {
  auto* cursor = reinterpret_cast<RowsCursor*>(base);
  ++cursor->Position;
  cursor->Settle();
  return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* base) { return reinterpret_cast<RowsCursor*>(base)->AtEnd() ? 1 : 0; }

int Column(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int column) {
  const auto* cursor = reinterpret_cast<RowsCursor*>(base);
  cursor->Rows->Result(ctx, cursor->Row(), static_cast<std::size_t>(column));
  return SQLITE_OK;
}

// Rowids count from 1, so row 0 has rowid 1; they follow the position in the capture and not the
// table that was written.
int Rowid(sqlite3_vtab_cursor* base, sqlite_int64* rowid) {
  *rowid = static_cast<sqlite_int64>(reinterpret_cast<RowsCursor*>(base)->Row()) + 1;
  return SQLITE_OK;
}

sqlite3_module MakeModule() {
  // The callbacks not set below stay null; having no xUpdate is what makes the table read-only.
  sqlite3_module module{};
  module.iVersion = 1;
  module.xCreate = Create;
  module.xConnect = Connect;
  module.xBestIndex = BestIndex;
  module.xDisconnect = Disconnect;
  module.xDestroy = Disconnect;
  module.xOpen = Open;
  module.xClose = Close;
  module.xFilter = Filter;
  module.xNext = Next;
  module.xEof = Eof;
  module.xColumn = Column;
  module.xRowid = Rowid;
  return module;
}

}  // namespace

bool RegisterRowsModule(sqlite3* db, RowsSource* source) {
  // SQLite keeps the pointer to the module, so the module must outlive the connection and is
  // static. The source is passed without a destructor and stays the caller's; it must live as long
  // as the module can be used.
  static const sqlite3_module kModule = MakeModule();
  return sqlite3_create_module_v2(db, kRowsModule, &kModule, source, nullptr) == SQLITE_OK;
}

}  // namespace dmsim
