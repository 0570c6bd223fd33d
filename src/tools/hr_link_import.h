#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stockade {

class Session;

// "Build PS_LINK table": loads new HR link rows (HRBP, CONFIDENTIAL, trustee, rights, kind) from
// the comma-separated file PS_LINK.CSV in the program's folder into the current library's
// PS_LINK table, and queues the documents of the HRBP of every row it adds. Rows already present
// are skipped, so the same file can be loaded again.
class HrLinkImport {
 public:
  // HRBP, CONFIDENTIAL, user or group ID, ACCESSRIGHTS, PORG ("G" for a group).
  using Fields = std::array<std::string, 5>;
  // A row of the file and the number of its line (from 1, blank lines counted).
  struct Row {
    std::size_t LineNumber = 0;
    Fields Values;
  };

  explicit HrLinkImport(Session& session) : m_session(session) {}

  // The whole command, on the current library.
  void MNSetupBuildPS_Link_Click();

  // The fields of one trimmed, non-empty line: cut at the first five commas, each field trimmed,
  // a field of two double quotes empty, double quotes stripped from both ends. A line that
  // begins with a comma gives five empty fields.
  static Fields SplitFields(std::string_view line);
  // Windows-1252 text as UTF-8.
  static std::string Windows1252ToUtf8(std::string_view text);
  // PS_LINK.CSV in the folder: the exact name first, then a name that differs only in case.
  static std::optional<std::filesystem::path> FindImportFile(const std::filesystem::path& folder);
  // The rows of the file, blank lines left out; nothing when it cannot be read to its end.
  static std::optional<std::vector<Row>> ReadRows(const std::filesystem::path& file);

 private:
  struct ImportTally {
    std::int64_t Added = 0;
    std::int64_t Skipped = 0;
    std::int64_t Documents = 0;
    std::int64_t Errors = 0;
  };

  // The file the user agreed to load; nothing when there is none or the user declined.
  std::optional<std::filesystem::path> ConfirmedImportFile();
  void ImportRows(const std::vector<Row>& rows);
  // Adds one line's row and queues the documents of its HRBP; a line that adds nothing is logged.
  void ImportRow(const Row& row, bool last_update, ImportTally& tally);
  // Counts and logs a line that adds nothing, with the reason.
  void LineFailed(const Row& row, const std::string& reason, ImportTally& tally);
  // A new SYSTEM_ID; 0 when none could be had.
  std::int32_t NextSystemKey();
  // Queues every document of the HRBP not queued yet; the rows written.
  std::int32_t QueueDocumentsOf(const std::string& hrbp_text, const std::string& hrbp,
                                bool last_update);

  Session& m_session;
};

}  // namespace stockade
