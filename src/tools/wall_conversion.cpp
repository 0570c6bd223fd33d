#include "tools/wall_conversion.h"

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "platform/ui/ui_port.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "tools/library_command_frame.h"
#include "tools/queue_insert.h"

namespace stockade {

namespace {

struct SourceRow {
  std::int32_t Client = 0;
  std::int32_t Matter = 0;
  std::int32_t Group = 0;
  std::string Rights;
  std::string Access;
};

// The four option rows that open every converted wall: Append Rights off, a pseudo-trustee that
// securing passes over, Bypass Secured Documents on, Allow Parent Merge off.
constexpr std::array<std::pair<int, int>, 4> kOptionRows = {{{-1, -1}, {-3, 0}, {-5, 1}, {-7, -1}}};

}  // namespace

std::optional<std::int32_t> WallConversion::RightsValue(const std::string& security_rights,
                                                        const std::string& security_access) {
  if (security_access == "Exclude") return 16711680;
  static const std::array<std::pair<const char*, std::int32_t>, 7> kRights = {{
      {"View Profile:", 1},
      {"Read Only", 45},
      {"Normal Access", 63},
      {"Full Access", 255},
      {"View Published Only", 559},
      {"View Published - RW", 559},
      {"View Published - RO", 557},
  }};
  for (const auto& [text, value] : kRights) {
    if (security_rights == text) return value;
  }
  return std::nullopt;
}

void WallConversion::MNStockadeConvertVeldrun_Click() {
  Session& s = m_session;
  if (s.RefusedWhileRunBusy()) return;
  LibraryCommandFrame frame(s, {.CancelNotice = true,
                                .SetupCheck = true,
                                .OwnChecksBeforeRights = {[&s] {
                                  if (s.TableExists("SECURE_VALUES")) return true;
                                  s.ShowMessage("SECURE_VALUES table does not exist in library " +
                                                    s.CurrentLibraryName() +
                                                    " - procedure canceled",
                                                platform::ui::kMbExclamation);
                                  return false;
                                }},
                                .Closing = ClosingYield::EventLoop});
  if (frame.Ready()) Convert();
}

void WallConversion::Convert() {
  Session& s = m_session;
  const std::string library = s.CurrentLibraryName();
  s.Ui().SetMousePointer(platform::ui::MousePointer::Hourglass);
  s.ShowStatus("Reading SECURE_VALUES table");
  s.WriteLog(kSeparatorLine);

  // The whole table is read before the first write: a wall is deleted before it is written
  // again, so it must never be written from part of its rows.
  std::vector<SourceRow> rows;
  Skipping([&] {
    const std::optional<SqlRows> read = s.Sql.Query(
        "SELECT CLIENT_ID, MATTER_ID, GROUP_ID, SECURITY_RIGHTS, SECURITY_ACCESS FROM "
        "[OWNER].SECURE_VALUES ORDER BY CLIENT_ID, MATTER_ID, GROUP_ID");
    if (!read) return;
    for (const auto& row : *read) {
      if (row.size() < 5 || row[0].empty()) continue;
      rows.push_back({WholeValue(row[0]), WholeValue(row[1]), WholeValue(row[2]), row[3], row[4]});
    }
  });
  if (rows.empty()) {
    s.ShowMessage("No rows returned from SECURE_VALUES table", platform::ui::kMbExclamation);
    return;
  }

  s.ShowStatus("Writing SECURE_VALUES into STOCKADE_LINK");
  s.WriteLog(kSeparatorLine);

  const std::string total = FormatWhole(rows.size());
  const bool last_update = s.Library.QueueHasLastUpdate;
  std::optional<std::pair<std::int32_t, std::int32_t>> previous;  // client, matter
  std::set<std::pair<std::string, std::int32_t>> begun;           // walls written by this run
  // Walls whose earlier rows could not be deleted: they are left as they were, since rows
  // written beside the old ones could only add access to what the old wall gave.
  std::set<std::pair<std::string, std::int32_t>> left_alone;
  bool wall_left_alone = false;
  std::optional<std::int32_t> carried;
  std::int64_t items = 0;
  std::int64_t walls = 0;
  std::int64_t documents = 0;

  for (std::size_t i = 1; i <= rows.size(); ++i) {
    const SourceRow& row = rows[i - 1];
    if (i % 10 == 0) {
      s.Ui().SetStatusText("Writing SECURE_VALUES into STOCKADE_LINK item " + FormatWhole(i) +
                           " of " + total);
      s.MonitorHeartbeat();
    }
    const std::string client = FormatWhole(row.Client);
    const std::string matter = FormatWhole(row.Matter);
    // A client's rows without a matter come first and make its client wall; each matter then
    // makes a wall of its own.
    const bool client_wall_starts = (!previous || row.Client != previous->first) && row.Matter == 0;
    const bool new_wall = client_wall_starts || !previous || row.Matter != previous->second;
    const std::string table = row.Matter != 0 ? "MATTER" : "CLIENT";
    const std::int32_t item_id = row.Matter != 0 ? row.Matter : row.Client;
    const std::string item = FormatWhole(item_id);
    const std::string table_literal = "'{OWNER}." + table + "'";

    if (new_wall) {
      // A wall met again further down (a matter listed under two clients) keeps what this run
      // wrote for it; only its documents are queued again.
      const std::pair<std::string, std::int32_t> wall{table, item_id};
      const bool first_time = begun.insert(wall).second;
      if (first_time) {
        // Only the wall's own table: a PEOPLE or GROUPS wall with the same THING is another
        // wall.
        bool deleted = false;
        Skipping([&] {
          deleted = s.Sql.Execute("DELETE FROM [OWNER].STOCKADE_LINK WHERE THING = " + item +
                                  " AND TABLE_NAME IN ('{OWNER}." + table + "', '[OWNER]." + table +
                                  "')");
        });
        if (deleted) {
          ++walls;
        } else {
          left_alone.insert(wall);
          s.WriteLog("Error: Unable to remove the earlier rows of the " + table + " wall on " +
                     item + " in library " + library + " - the wall was left unchanged");
        }
      }
      wall_left_alone = left_alone.contains(wall);
      if (!wall_left_alone) {
        const std::string documents_of =
            "[OWNER].PROFILE P LEFT OUTER JOIN [OWNER].MATTER M ON M.SYSTEM_ID = P.MATTER WHERE "
            "M.CLIENT_ID = " +
            client + (row.Matter != 0 ? " AND P.MATTER = " + matter : "");
        Skipping([&] {
          s.Sql.Execute(
              "DELETE FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = '[OWNER].PROFILE' AND SID "
              "IN (SELECT P.DOCNUMBER FROM " +
              documents_of + ")" + kSparingHeldRows);
        });
        Skipping([&] {
          documents += s.Sql.ExecuteCounted(ProfileQueueInsertHead("P.DOCNUMBER", last_update) +
                                            documents_of);
        });
      }
      if (first_time && !wall_left_alone) {
        for (const auto& [trustee, rights] : kOptionRows) {
          Skipping([&] {
            s.Sql.Execute(
                "INSERT INTO [OWNER].STOCKADE_LINK(TABLE_NAME, PERSONORGROUP, ACCESSRIGHTS, "
                "THING) VALUES(" +
                table_literal + ", " + FormatWhole(trustee) + ", " + FormatWhole(rights) + ", " +
                item + ")");
          });
        }
      }
    }

    if (const std::optional<std::int32_t> rights = RightsValue(row.Rights, row.Access)) {
      carried = rights;
    }
    if (wall_left_alone) {
      // Its rows stay out; the wall's error line names it.
    } else if (!carried) {
      s.WriteLog("Warning: unknown SECURITY_RIGHTS '" + row.Rights + "' for client " + client +
                 " matter " + matter + " group " + FormatWhole(row.Group) + " - row skipped");
    } else {
      Skipping([&] {
        items += s.Sql.ExecuteCounted(
            "INSERT INTO [OWNER].STOCKADE_LINK(TABLE_NAME, PERSONORGROUP, ACCESSRIGHTS, THING) "
            "VALUES(" +
            table_literal + ", " + FormatWhole(row.Group) + ", " + FormatWhole(*carried) + ", " +
            item + ")");
      });
    }
    previous = {row.Client, row.Matter};
  }

  const std::string summary = FormatWhole(items) + " items added for " + FormatWhole(walls) +
                              " walls with " + FormatWhole(documents) + " documents in library " +
                              library;
  s.ShowStatus(summary);
  s.WriteLog(kSeparatorLine);
  s.ShowMessage(summary, platform::ui::kMbInformation);
}

}  // namespace stockade
