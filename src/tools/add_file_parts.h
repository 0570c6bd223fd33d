#pragma once

#include <string>

namespace stockade {

class Session;

// "Add All File Parts to Queue": queues, under the file-part table name, every document filed in
// a file part whose matter, or whose matter's client, is walled, in one INSERT ... SELECT.
class AddFileParts {
 public:
  explicit AddFileParts(Session& session) : m_session(session) {}

  // The menu command: the library command frame around the work.
  void MNStockadeAddFileParts_Click();

  static std::string InsertStatement(const std::string& file_part_matter_column,
                                     bool with_doc_status, bool with_last_update);

 private:
  // The command's own check: the library's data dictionary links PD_FILE_PART to MATTER. Tells
  // the user when it does not.
  bool CheckFilePartLink();

  Session& m_session;
};

}  // namespace stockade
