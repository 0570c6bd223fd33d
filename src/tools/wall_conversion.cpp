/*
 * Turns the rows of SECURE_VALUES into walls in STOCKADE_LINK and queues the documents they cover.
 * The source is read whole and gathered in memory into one wall for each matter or client; each
 * wall is then compared with the rows standing in the table. Missing rows are written first,
 * unwanted rows removed next and repeated rows reduced last, so a stop part-way leaves more rows
 * rather than fewer. Documents are queued only for a wall that got through all of these steps. One
 * RowRewrite serves the whole run, so its notice covers each wall.
 */
#include "tools/wall_conversion.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui_port.h"
#include "session/library_command_frame.h"
#include "session/session.h"
#include "session/session_state.h"
#include "session/skipping.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "tools/queue_insert.h"
#include "tools/queue_loading.h"
#include "tools/row_rewrite.h"

namespace stockade {

namespace {

// RightsValue gives this same number for "Exclude", and WriteOrder knows a deny by it, so the two
// must stay equal.
constexpr std::int32_t kDenyRights = 16711680;

// A row of the SELECT of SECURE_VALUES: CLIENT_ID, MATTER_ID, GROUP_ID, SECURITY_RIGHTS,
// SECURITY_ACCESS.
struct SecureValuesRow {
  std::string ClientId;
  std::string MatterId;
  std::string GroupId;
  std::string SecurityRights;
  std::string SecurityAccess;

  // Nothing for a row shorter than the SELECT.
  static std::optional<SecureValuesRow> Read(const std::vector<std::string>& row) {
    if (row.size() < 5) return std::nullopt;
    return SecureValuesRow{.ClientId = row[0],
                           .MatterId = row[1],
                           .GroupId = row[2],
                           .SecurityRights = row[3],
                           .SecurityAccess = row[4]};
  }
};

// A row of the SELECT of a wall's rows as they stand: PERSONORGROUP, ACCESSRIGHTS, TABLE_NAME,
// COUNT(*) and, where the table has the link columns, the count of those without a link. Without
// the link columns every row is without one.
struct StandingRowValues {
  std::string PersonOrGroup;
  std::string AccessRights;
  std::string TableName;
  std::string Copies;
  std::string Plain;

  // Nothing for a row shorter than the SELECT.
  static std::optional<StandingRowValues> Read(const std::vector<std::string>& row,
                                               bool link_columns) {
    if (row.size() < (link_columns ? 5u : 4u)) return std::nullopt;
    return StandingRowValues{.PersonOrGroup = row[0],
                             .AccessRights = row[1],
                             .TableName = row[2],
                             .Copies = row[3],
                             .Plain = row[link_columns ? 4 : 3]};
  }
};

// The four option rows that open every converted wall: Append Rights off, a pseudo-trustee that
// securing passes over, Bypass Secured Documents on, Allow Parent Merge off.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> kOptionRows = {
    {{-1, -1}, {-3, 0}, {-5, 1}, {-7, -1}}};

// Both numbers must match: trustee -5 with rights 1 is an option row, -5 with 45 is not.
bool IsOptionRow(std::int32_t trustee, std::int32_t rights) {
  return std::find(kOptionRows.begin(), kOptionRows.end(), std::pair{trustee, rights}) !=
         kOptionRows.end();
}

// Denies are written first and removed last, grants the other way round; option and
// pseudo-trustee rows (a PERSONORGROUP below 0) between them.
int WriteOrder(std::int32_t trustee, std::int32_t rights) {
  // Trustee 7 denied gives 0, the option row -3, 0 gives 1 and trustee 7 with 45 gives 2. The deny
  // test comes first, so a deny on a negative trustee still ranks as a deny.
  if (rights == kDenyRights) return 0;
  return trustee < 0 ? 1 : 2;
}

// The column equal to a value read from it; an empty value is a NULL.
std::string ValueCondition(const std::string& column, const std::string& value) {
  // In SQL a comparison with NULL is not true, so an equals sign would leave such rows out of the
  // DELETE.
  if (Trim(value).empty()) return column + " IS NULL";
  return column + " = " + FormatWhole(WholeValue(value));
}

}  // namespace

// "Exclude" decides before the rights text is looked at. The texts must match exactly, including
// case and the colon of "View Profile:"; anything else gives nothing and leaves the choice to
// GatherWalls.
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

// The source table is looked for before the rights check, and a missing one is reported here and
// keeps the frame from being ready, so Convert does not start.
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

  // The whole table is read before the first write: a wall is written from all of its rows.
  const std::vector<SourceRow> rows = ReadSourceRows();
  if (rows.empty()) {
    s.ShowMessage("No rows returned from SECURE_VALUES table", platform::ui::kMbExclamation);
    return;
  }

  s.ShowStatus("Writing SECURE_VALUES into STOCKADE_LINK");
  s.WriteLog(kSeparatorLine);

  // The walls are complete before WriteWalls starts, which also takes the number of source rows
  // because progress is shown in those.
  const std::vector<TargetWall> walls = GatherWalls(rows);
  ConversionTally tally;
  RowRewrite rewrite(s);
  WriteWalls(rows.size(), walls, rewrite, tally);

  const std::string summary = FormatWhole(tally.Items) + " items added for " +
                              FormatWhole(tally.Walls) + " walls with " +
                              FormatWhole(tally.Documents) + " documents in library " + library;
  s.ShowStatus(summary);
  s.WriteLog(kSeparatorLine);
  s.ShowMessage(summary + rewrite.UnwrittenNotice(), platform::ui::kMbInformation);
}

std::vector<WallConversion::SourceRow> WallConversion::ReadSourceRows() {
  Session& s = m_session;
  std::vector<SourceRow> rows;
  Skipping([&] {
    // The order matters beyond tidiness: GatherWalls carries rights from one row to the next, so
    // another order could give a trustee other rights.
    const std::optional<QueryRows> read = s.Sql.Query(
        "SELECT CLIENT_ID, MATTER_ID, GROUP_ID, SECURITY_RIGHTS, SECURITY_ACCESS FROM "
        "[OWNER].SECURE_VALUES ORDER BY CLIENT_ID, MATTER_ID, GROUP_ID");
    // A refused query leaves the list empty; Convert then reports that no rows came back and
    // writes nothing.
    if (!read) return;
    for (const auto& row : *read) {
      const std::optional<SecureValuesRow> values = SecureValuesRow::Read(row);
      if (!values) continue;
      const std::optional<std::int32_t> client = StrictWholeValue(values->ClientId);
      const std::optional<std::int32_t> matter = StrictWholeValue(values->MatterId);
      const std::optional<std::int32_t> group = StrictWholeValue(values->GroupId);
      if (!client || !matter || !group) {
        // Read as 0, an empty id would wall everyone (GROUP_ID) or the wrong item.
        s.WriteLog("Warning: SECURE_VALUES row CLIENT_ID '" + values->ClientId + "' MATTER_ID '" +
                   values->MatterId + "' GROUP_ID '" + values->GroupId +
                   "' passed over - an id that is empty or not a number names no one");
        continue;
      }
      rows.push_back({*client, *matter, *group, values->SecurityRights, values->SecurityAccess});
    }
  });
  return rows;
}

// A row with a matter belongs to that matter's wall, and one with MATTER_ID 0 to its client's.
// Rows for client 5 with matters 0 and 12 thus make a CLIENT wall on 5 and a MATTER wall on 12. A
// wall is created with its option rows when its item first appears.
std::vector<WallConversion::TargetWall> WallConversion::GatherWalls(
    const std::vector<SourceRow>& rows) {
  Session& s = m_session;
  std::vector<TargetWall> walls;
  // Holds positions and not pointers, since adding a wall may move the ones already in the vector.
  std::map<std::pair<std::string, std::int32_t>, std::size_t> wall_of;
  // The last rights that were recognised, kept across rows and walls. After a row with 45, a row
  // with an unknown text also gets 45; a row is skipped only while nothing has been recognised
  // yet.
  std::optional<std::int32_t> carried;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SourceRow& row = rows[i];
    const std::string table = row.Matter != 0 ? "MATTER" : "CLIENT";
    const std::int32_t item = row.Matter != 0 ? row.Matter : row.Client;
    // The current size is the position the push_back below will give a new wall; for a known wall
    // the stored position is kept.
    const auto [found, added] = wall_of.try_emplace({table, item}, walls.size());
    if (added) {
      walls.push_back({.Table = table, .Item = item, .Rows = {}, .Clients = {}});
      for (const auto& option : kOptionRows) walls.back().Rows.push_back(option);
    }
    TargetWall& wall = walls[found->second];
    // Rows are visited in ascending order, so this ends as the wall's last row, the point at which
    // WriteWalls writes it.
    wall.LastRow = i;
    // One matter may be listed under several clients, and QueueDocuments works through each of
    // them once.
    if (std::find(wall.Clients.begin(), wall.Clients.end(), row.Client) == wall.Clients.end()) {
      wall.Clients.push_back(row.Client);
    }
    if (const std::optional<std::int32_t> rights = RightsValue(row.Rights, row.Access)) {
      carried = rights;
    }
    if (!carried) {
      s.WriteLog("Warning: unknown SECURITY_RIGHTS '" + row.Rights + "' for client " +
                 FormatWhole(row.Client) + " matter " + FormatWhole(row.Matter) + " group " +
                 FormatWhole(row.Group) + " - row skipped");
      continue;
    }
    const std::pair<std::int32_t, std::int32_t> trustee_row{row.Group, *carried};
    // Equal pairs are kept once, but a group listed with two different rights gets a row for each.
    if (std::find(wall.Rows.begin(), wall.Rows.end(), trustee_row) == wall.Rows.end()) {
      wall.Rows.push_back(trustee_row);
    }
  }
  return walls;
}

// Steps through the source rows for the progress display and writes a wall when its last row is
// reached. Walls whose LastRow is 4, 1 and 6 are written at items 5, 2 and 7, so in the order 2,
// 5, 7.
void WallConversion::WriteWalls(std::size_t row_count, const std::vector<TargetWall>& walls,
                                RowRewrite& rewrite, ConversionTally& tally) {
  Session& s = m_session;
  const std::string total = FormatWhole(row_count);
  std::vector<std::size_t> by_last_row(walls.size());
  for (std::size_t w = 0; w < walls.size(); ++w) by_last_row[w] = w;
  std::stable_sort(by_last_row.begin(), by_last_row.end(), [&](std::size_t a, std::size_t b) {
    return walls[a].LastRow < walls[b].LastRow;
  });
  auto next_wall = by_last_row.begin();
  for (std::size_t i = 1; i <= row_count; ++i) {
    if (i % 10 == 0) {
      s.Ui().SetStatusText("Writing SECURE_VALUES into STOCKADE_LINK item " + FormatWhole(i) +
                           " of " + total);
      s.MonitorHeartbeat();
    }
    // The walls are sorted by LastRow, so looking at the next one is enough. i counts from 1 and
    // LastRow from 0, hence the i - 1.
    for (; next_wall != by_last_row.end() && walls[*next_wall].LastRow == i - 1; ++next_wall) {
      const TargetWall& wall = walls[*next_wall];
      ++tally.Walls;
      // A failed call ends this wall alone and the loop goes on. Documents are queued only after
      // WriteWall succeeds, so that they are not secured again from an unfinished wall.
      Skipping([&] {
        if (WriteWall(wall, rewrite, tally)) QueueDocuments(wall, rewrite, tally);
      });
    }
  }
}

// Each step runs only if the one before it succeeded, and true means that all of them did. A
// failed write needs no LeftUnfinished here, because RowRewrite has already logged the row it
// could not write.
bool WallConversion::WriteWall(const TargetWall& wall, RowRewrite& rewrite,
                               ConversionTally& tally) {
  WallStatementParts parts;
  parts.Item = FormatWhole(wall.Item);
  parts.StoredName = "[OWNER]." + wall.Table;
  // Quoted values reach the database as written: this is the name the conversion stores.
  parts.NameLiteral = SqlLiteral(parts.StoredName);
  // Deliberately ends at the column name: the users of it append either an IN list or an equals
  // sign with one name.
  parts.OfWall = "THING = " + parts.Item + " AND TABLE_NAME ";
  parts.LinkColumns = m_session.Library.LinkColumnsPresent;
  // Not const, because RemoveUnwantedRows sorts it in place. The step after that finds rows by
  // value and does not depend on the order.
  std::optional<std::vector<StandingRows>> standing = ReadStandingRows(wall, parts);
  if (!standing) return LeftUnfinished(wall, "read the earlier rows");
  // New rows before old ones go: denies first, so that no moment of the change lets a denied
  // trustee in; then the options; then the grants.
  if (!WriteMissingRows(wall, parts, *standing, rewrite, tally)) return false;
  if (!RemoveUnwantedRows(parts, *standing, rewrite)) {
    return LeftUnfinished(wall, "remove the earlier rows");
  }
  if (!ReduceRepeatedRows(wall, parts, *standing, rewrite)) {
    return LeftUnfinished(wall, "remove the repeated rows");
  }
  return true;
}

std::optional<std::vector<WallConversion::StandingRows>> WallConversion::ReadStandingRows(
    const TargetWall& wall, const WallStatementParts& parts) {
  // Only the wall's own table: a PEOPLE or GROUPS wall with the same THING is another wall. Rows
  // carrying a link to another wall are not rows of the conversion's.
  const bool link_columns = parts.LinkColumns;
  // TABLE_NAME is part of the grouping, so rows stored under different spellings of the name come
  // back separately and can be judged separately. Three equal rows of which one has a link give
  // Copies 3 and Plain 2.
  const std::optional<QueryRows> read = m_session.Sql.Query(
      "SELECT PERSONORGROUP, ACCESSRIGHTS, TABLE_NAME, COUNT(*)" +
      std::string(link_columns ? ", SUM(CASE WHEN LINK_THING IS NULL AND LINK_TABLE_NAME IS "
                                 "NULL THEN 1 ELSE 0 END)"
                               : "") +
      " FROM [OWNER].STOCKADE_LINK WHERE " + parts.OfWall + "IN (" + parts.NameLiteral + ", '" +
      parts.StoredName + "') GROUP BY PERSONORGROUP, ACCESSRIGHTS, TABLE_NAME");
  // No answer is kept apart from no rows: with no rows the whole wall would be written as new
  // beside whatever is there.
  if (!read) return std::nullopt;
  std::vector<StandingRows> standing;
  for (const auto& row : *read) {
    const std::optional<StandingRowValues> values = StandingRowValues::Read(row, link_columns);
    if (!values) continue;
    StandingRows rows{.PersonOrGroup = values->PersonOrGroup,
                      .AccessRights = values->AccessRights,
                      .TableName = values->TableName,
                      .Copies = WholeValue(values->Copies),
                      .Plain = WholeValue(values->Plain)};
    // Rows of the conversion's own making: the stored name, no link, a row it writes.
    const std::optional<std::int32_t> trustee = StrictWholeValue(rows.PersonOrGroup);
    // The strict reading keeps a NULL from counting as 0, which would make a row without a trustee
    // or rights look like one the wall wants.
    const std::optional<std::int32_t> rights = StrictWholeValue(rows.AccessRights);
    rows.Wanted = trustee && rights && EqualsNoCase(rows.TableName, parts.StoredName) &&
                  std::find(wall.Rows.begin(), wall.Rows.end(), std::pair{*trustee, *rights}) !=
                      wall.Rows.end();
    standing.push_back(std::move(rows));
  }
  return standing;
}

// How many rows without a link already stand for the pair; 0 means it must be written. An id that
// is not a number reads as nothing and so equals no wanted value.
std::int64_t WallConversion::PlainCopies(const std::vector<StandingRows>& standing,
                                         const std::pair<std::int32_t, std::int32_t>& wanted) {
  for (const StandingRows& rows : standing) {
    if (rows.Wanted && StrictWholeValue(rows.PersonOrGroup) == wanted.first &&
        StrictWholeValue(rows.AccessRights) == wanted.second) {
      return rows.Plain;
    }
  }
  return 0;
}

bool WallConversion::WriteMissingRows(const TargetWall& wall, const WallStatementParts& parts,
                                      const std::vector<StandingRows>& standing,
                                      RowRewrite& rewrite, ConversionTally& tally) {
  std::vector<std::pair<std::int32_t, std::int32_t>> missing;
  for (const auto& wanted : wall.Rows) {
    // A pair that stands only with links counts as missing, because RemoveUnwantedRows takes the
    // linked rows away and a plain one must be there first.
    if (PlainCopies(standing, wanted) == 0) missing.push_back(wanted);
  }
  // Stable, so rows of the same rank keep the wall's own order. If 7 with 45 stands and 9 is to be
  // denied, the deny on 9 goes in first and then any missing option rows.
  std::stable_sort(missing.begin(), missing.end(), [](const auto& a, const auto& b) {
    return WriteOrder(a.first, a.second) < WriteOrder(b.first, b.second);
  });
  for (const auto& [trustee, rights] : missing) {
    const std::string values = FormatWhole(trustee) + ", " + FormatWhole(rights);
    if (!rewrite.Insert("INSERT INTO [OWNER].STOCKADE_LINK(TABLE_NAME, PERSONORGROUP, "
                        "ACCESSRIGHTS, THING) VALUES(" +
                            parts.NameLiteral + ", " + values + ", " + parts.Item + ")",
                        "Error: STOCKADE_LINK row TABLE_NAME " + parts.StoredName + " THING " +
                            parts.Item + " PERSONORGROUP " + FormatWhole(trustee) +
                            " ACCESSRIGHTS " + FormatWhole(rights) +
                            " could not be written - the earlier rows of its wall were kept")) {
      // Stops at the first row that cannot be written. Nothing has been deleted at this point, so
      // the earlier rows still protect the item.
      return false;
    }
    // Counts trustee rows written now, not options or rows that already stood, so converting an
    // unchanged table again reports 0 items.
    if (!IsOptionRow(trustee, rights)) ++tally.Items;
  }
  return true;
}

bool WallConversion::RemoveUnwantedRows(const WallStatementParts& parts,
                                        std::vector<StandingRows>& standing, RowRewrite& rewrite) {
  // Old rows in the reverse order: grants, options, denies last.
  std::stable_sort(standing.begin(), standing.end(), [](const auto& a, const auto& b) {
    // The greater-than turns WriteOrder round: an old deny stays until the grants beside it are
    // gone.
    return WriteOrder(WholeValue(a.PersonOrGroup), WholeValue(a.AccessRights)) >
           WriteOrder(WholeValue(b.PersonOrGroup), WholeValue(b.AccessRights));
  });
  for (const StandingRows& rows : standing) {
    // A wanted group without links is left to ReduceRepeatedRows. One with Copies 3 and Plain 2
    // goes on and loses just its linked row.
    if (rows.Wanted && rows.Copies == rows.Plain) continue;
    // Built from the values that were read, so a row another writer adds meanwhile with other
    // values is not touched.
    std::string condition = parts.OfWall + "= " + SqlLiteral(rows.TableName) + " AND " +
                            ValueCondition("PERSONORGROUP", rows.PersonOrGroup) + " AND " +
                            ValueCondition("ACCESSRIGHTS", rows.AccessRights);
    // Without the link columns Copies equals Plain and a wanted group has already been passed
    // over, so this condition does not name columns the table lacks.
    if (rows.Wanted) condition += " AND (LINK_THING IS NOT NULL OR LINK_TABLE_NAME IS NOT NULL)";
    if (!rewrite.Delete("DELETE FROM [OWNER].STOCKADE_LINK WHERE " + condition)) return false;
  }
  return true;
}

// Works from the counts read before anything was written. A pair that was missing counts 0 and one
// that stood alone counts 1, and both need nothing; a count of 3 takes two rows away.
bool WallConversion::ReduceRepeatedRows(const TargetWall& wall, const WallStatementParts& parts,
                                        const std::vector<StandingRows>& standing,
                                        RowRewrite& rewrite) {
  for (const auto& wanted : wall.Rows) {
    std::string condition = parts.OfWall + "= " + parts.NameLiteral +
                            " AND PERSONORGROUP = " + FormatWhole(wanted.first) +
                            " AND ACCESSRIGHTS = " + FormatWhole(wanted.second);
    // The count covers only rows without a link, so the condition must do the same, or the number
    // of rows to delete would not fit the rows it matches.
    if (parts.LinkColumns) condition += " AND LINK_THING IS NULL AND LINK_TABLE_NAME IS NULL";
    if (!rewrite.ReduceToOne("[OWNER].STOCKADE_LINK", condition, PlainCopies(standing, wanted))) {
      return false;
    }
  }
  return true;
}

// Returns false in each case, so that WriteWall can log the failure and give up in one statement.
bool WallConversion::LeftUnfinished(const TargetWall& wall, const std::string& what) {
  Session& s = m_session;
  s.WriteLog("Error: Unable to " + what + " of the " + wall.Table + " wall on " +
             FormatWhole(wall.Item) + " in library " + s.CurrentLibraryName() +
             " - its earlier rows were kept and its documents not queued");
  return false;
}

// For each client the queue rows of its documents are deleted, except those a workstation holds,
// and new waiting rows are inserted. A CLIENT wall covers the documents in the client's matters; a
// MATTER wall only those in its own matter.
void WallConversion::QueueDocuments(const TargetWall& wall, RowRewrite& rewrite,
                                    ConversionTally& tally) {
  Session& s = m_session;
  const bool oracle = IsOracleEngine(s.Library.DatabaseEngine);
  const bool last_update = s.Library.QueueHasLastUpdate;
  for (const std::int32_t client : wall.Clients) {
    // The same text serves the DELETE and the INSERT, so both cover the same documents. The test
    // on M.CLIENT_ID also drops profiles without a matching matter, which the outer join would
    // otherwise keep.
    const std::string documents_of =
        "[OWNER].PROFILE P LEFT OUTER JOIN [OWNER].MATTER M ON M.SYSTEM_ID = P.MATTER WHERE "
        "M.CLIENT_ID = " +
        FormatWhole(client) +
        (wall.Table == "MATTER" ? " AND P.MATTER = " + FormatWhole(wall.Item) : "");
    // Kept apart from the insert, so that a failed delete does not stop the queueing; NotWaiting
    // then leaves out the documents whose waiting rows are still there.
    Skipping([&] {
      s.Sql.Execute(
          "DELETE FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = '[OWNER].PROFILE' AND SID IN "
          "(SELECT P.DOCNUMBER FROM " +
          documents_of + ")" + HeldRowsSpared(oracle));
    });
    Skipping([&] {
      // A client without documents is an ordinary result, so the last argument, 0, accepts an
      // insert of no rows. A refused one adds 0 here, and RowRewrite has counted it for the notice
      // below the summary.
      tally.Documents +=
          rewrite
              .Insert(ProfileQueueInsertHead("P.DOCNUMBER", last_update) + documents_of + " AND " +
                          NotWaiting("P.DOCNUMBER"),
                      "Error: NEEDS_SECURING rows of the documents of client " +
                          FormatWhole(client) + " in the " + wall.Table + " wall on " +
                          FormatWhole(wall.Item) +
                          " could not be written - run the conversion again to queue them",
                      0)
              .value_or(0);
    });
  }
}

}  // namespace stockade
