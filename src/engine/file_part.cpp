// A PD_FILE_PART queue row: the file part of the queued document is traced to its matter and
// client, and what their walls hold is reported. Nothing is written; the file part's documents
// are secured through their own PROFILE queue rows.

#include <optional>

#include "engine/securing_engine.h"
#include "platform/error.h"
#include "platform/ui/ui_port.h"
#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "writers/security_writers.h"

namespace stockade {

namespace {

// The columns of the file part's matter and client query, in the order its SELECT names them.
enum FilePartColumn : std::size_t { kMatter, kClient, kFilePartColumns };

}  // namespace

SecuringOutcome SecuringEngine::ReassignFilePart(std::int32_t Sid, const DocumentWrites& document) {
  Session& s = m_session;
  // The status line gets back what it showed, an empty text included.
  std::optional<std::string> saved_status;
  try {
    saved_status = s.Ui().StatusText();
  } catch (...) {
  }
  const std::string column = s.Library.FilePartMatterColumn;
  const std::string dn = FormatWhole(Sid);

  try {
    s.ShowStatus("Identifying PD_FILE_PART." + column + " client and matter");
    Log(kSeparatorLine);
    // The queue row's SID is the document's number: its profile names the file part.
    std::optional<QueryRows> found;
    if (!column.empty() && IsSafeIdentifier(column)) {
      found = s.Sql.Query("SELECT PD." + column +
                          ", MA.CLIENT_ID FROM [OWNER].PROFILE PR LEFT OUTER JOIN "
                          "[OWNER].PD_FILE_PART PD ON PD.SYSTEM_ID = PR.PD_FILE_PART LEFT "
                          "OUTER JOIN [OWNER].MATTER MA ON MA.SYSTEM_ID = PD." +
                          column + " WHERE PR.DOCNUMBER = " + dn);
    }
    const std::vector<std::string> row =
        found ? found->FirstRow(kFilePartColumns) : std::vector<std::string>(kFilePartColumns);
    const std::int32_t matter = WholeValue(row[kMatter]);
    const std::int32_t client = WholeValue(row[kClient]);

    if (!found || found->empty() || matter == 0) {
      SetWall(document.ResultRow, "N");
      LogStep("No client or matter identified - not securing this item");
    } else {
      s.ShowStatus("Retrieving PD_FILE_PART." + column + " trustees (if any)");
      Log(kSeparatorLine);
      const std::optional<QueryRows> walls = s.Sql.Query(
          "SELECT PERSONORGROUP, ACCESSRIGHTS, TABLE_NAME FROM [OWNER].STOCKADE_LINK WHERE "
          "PERSONORGROUP >= 0 AND ACCESSRIGHTS BETWEEN 1 AND 255 AND THING IN(" +
          FormatWhole(matter) + ", " + FormatWhole(client) +
          ") ORDER BY TABLE_NAME, PERSONORGROUP");
      SetWall(document.ResultRow, "T");
      if (!walls || walls->empty()) {
        LogStep("No trustees identified - not securing this item");
      }
    }
  } catch (const platform::PlatformError&) {
    // Nothing is written here, so nothing can be left half done: the row is done either way.
  }

  try {
    if (saved_status) s.Ui().SetStatusText(*saved_status);
  } catch (...) {
  }
  return {SecuringResult::Done, {}};
}

}  // namespace stockade
