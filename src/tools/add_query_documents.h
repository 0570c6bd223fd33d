#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stockade {

class Session;

// "Add &Query Documents to Queue": queues the documents the user picks in the DM search dialog
// that belong to the current library and are not queued yet.
class AddQueryDocuments {
 public:
  explicit AddQueryDocuments(Session& session) : m_session(session) {}

  // The menu command: the library command frame around the work.
  void MNStockadeAddQueryDocs_Click();

  // The most document numbers one INSERT names; a longer choice is sent in several statements.
  static constexpr std::size_t kNumbersPerStatement = 500;
  static std::string InsertStatement(const std::vector<std::int32_t>& doc_numbers,
                                     bool with_last_update);

 private:
  Session& m_session;
};

}  // namespace stockade
