#pragma once

// A statement's new or old rows, as SQLite's pre-update hook hands them over, and the read-only
// virtual table through which a trigger body reads them as INSERTED or DELETED.
//
// The rows stay in memory where the hook put them and SQLite reads them in place: nothing is
// copied into a table first. A lookup by a column's value, such as a trigger pairing each new
// row with its old one (INSERTED I LEFT OUTER JOIN DELETED D ON D.SYSTEM_ID = I.SYSTEM_ID), goes
// through an index of that column built when a run of a statement first needs it, instead of the
// index SQLite would build for every run. SQLite still checks every condition on the rows it is
// given, so the lookup only has to offer every row that may match.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace dmsim {

// The name of the module: CREATE VIRTUAL TABLE temp.T USING DMSIM_ROWS(<column definitions>).
inline constexpr const char* kRowsModule = "DMSIM_ROWS";

class CapturedRows {
 public:
  // Sets how many values a row has and forgets every row.
  void SetWidth(std::size_t width);
  std::size_t Width() const { return m_width; }
  std::size_t Rows() const { return m_width == 0 ? 0 : m_cells.size() / m_width; }

  // Appends the next value; a row is Width() values. A null pointer is NULL.
  void Take(sqlite3_value* value);
  void Clear();

  // Gives SQLite the value of a row's column. Text is handed over without a copy: it stays put
  // until the rows are cleared or taken again, which never happens while a statement reads them.
  void Result(sqlite3_context* ctx, std::size_t row, std::size_t column) const;

  // The rows whose value in `column` may equal the integer `key`: those holding that integer,
  // and those holding a real, a text or a blob, which SQLite may convert before it compares.
  // The rows come as two runs, each in the rows' order.
  //
  // MatchingText does the same for a text key: the rows holding a text that differs from it
  // at most in the case of ASCII letters and in trailing spaces (what any collation here may
  // overlook), and those holding a number or a blob.
  struct Candidates {
    const std::uint32_t* Same = nullptr;
    std::size_t SameCount = 0;
    const std::uint32_t* Other = nullptr;
    std::size_t OtherCount = 0;
  };
  Candidates Matching(std::size_t column, std::int64_t key);
  Candidates MatchingText(std::size_t column, std::string_view key);

 private:
  // A value: an integer or a real in place, a text or a blob as a stretch of m_bytes.
  struct Cell {
    union {
      std::int64_t Integer;
      double Real;
      struct {
        std::uint32_t Offset;
        std::uint32_t Length;
      } Bytes;
    };
    int Type = 5;  // SQLITE_NULL
  };
  template <typename Key>
  struct KeyIndex {
    std::vector<std::pair<Key, std::uint32_t>> ByKey;  // (key, row), sorted
    std::vector<std::uint32_t> Rows;                   // the rows of ByKey in its order
    std::vector<std::uint32_t> Other;  // rows holding a value of another kind, not NULL
  };
  struct ColumnIndex {
    std::unique_ptr<KeyIndex<std::int64_t>> Integers;
    std::unique_ptr<KeyIndex<std::string>> Texts;  // by the text folded and trimmed
  };

  ColumnIndex* IndexOf(std::size_t column);
  // An index of a column's values of one SQLite type, by key_of(cell).
  template <typename Key, typename KeyOf>
  std::unique_ptr<KeyIndex<Key>> Build(std::size_t column, int type, KeyOf key_of) const;

  std::size_t m_width = 0;
  std::vector<Cell> m_cells;
  std::string m_bytes;                                  // text and blobs of the cells
  std::vector<std::unique_ptr<ColumnIndex>> m_indexes;  // by column, built on first use
};

// What the module asks for the rows a virtual table shows, by the table's name, when the table
// is created or SQLite reads the TEMP schema again. The rows must outlive every statement that
// reads the table.
class RowsSource {
 public:
  virtual ~RowsSource() = default;
  virtual CapturedRows* RowsFor(std::string_view table) = 0;
};

// Registers the module on a connection; false when SQLite refused it.
bool RegisterRowsModule(sqlite3* db, RowsSource* source);

}  // namespace dmsim
