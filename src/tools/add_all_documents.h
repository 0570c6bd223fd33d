#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stockade {

class Session;

// "Add A&ll Documents to Queue": queues every document of a library that one of its walls
// reaches and that is not queued yet, one INSERT ... SELECT per walled item.
class AddAllDocuments {
 public:
  explicit AddAllDocuments(Session& session) : m_session(session) {}

  // The menu command: the library command frame around the work.
  void MNStockadeAddAllDocs_Click();

  // The condition on PROFILE columns that selects the documents of one walled item, worked out
  // from the wall's short table name and the data dictionary; empty when the dictionary links
  // the table to PROFILE neither directly nor through one table.
  std::string WallClause(const std::string& short_table, const std::string& item);

  // The table name after its last dot: "DOCSADM.MATTER" gives "MATTER".
  static std::string ShortTableName(const std::string& table_name);
  static std::string CountStatement();
  static std::string InsertStatement(const std::string& wall_clause, bool with_doc_status,
                                     bool with_last_update, std::int32_t engine);

 private:
  // The work on the chosen library, once it passed the frame's checks.
  void Work(const std::string& library);
  // The (TABLE_NAME, THING) pairs of the library's walls, in order, THING written as a number.
  std::vector<std::pair<std::string, std::string>> ReadWalledItems();
  // The PROFILE column that the dictionary links to the table; empty when there is none.
  std::string ProfileColumnFor(const std::string& table);
  void WarnOfSeveralRows(std::size_t rows, const std::string& table, const std::string& taken);

  Session& m_session;
};

}  // namespace stockade
