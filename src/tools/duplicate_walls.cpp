#include "tools/duplicate_walls.h"

#include <optional>
#include <vector>

#include "platform/ui/ui_port.h"
#include "session/library_command_frame.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "tools/row_rewrite.h"

namespace stockade {

namespace {

// One set of equal wall rows, its values as they go into the statements.
struct WallGroup {
  std::string PersonOrGroup;
  std::string AccessRights;
  std::string Thing;
  std::string StoredName;  // TABLE_NAME as stored, escaped
  std::string NormalName;  // the "[OWNER]." form the row is written back with, escaped
  // LINK_THING and LINK_TABLE_NAME, nothing for NULL; only when the table has them.
  bool HasLinkColumns = false;
  std::optional<std::string> LinkThing;
  std::optional<std::string> LinkTableName;  // escaped
  std::int64_t Copies = 0;                   // rows of the group when it was read
};

// A row of the SELECT of equal wall rows: PERSONORGROUP, ACCESSRIGHTS, THING, TABLE_NAME; where
// the table has the link columns, LINK_THING, LINK_TABLE_NAME, COUNT(LINK_THING) and
// COUNT(LINK_TABLE_NAME); last COUNT(*).
struct DuplicateWallRow {
  std::string PersonOrGroup;
  std::string AccessRights;
  std::string Thing;
  std::string TableName;
  // Empty without the link columns.
  std::string LinkThing;
  std::string LinkTableName;
  std::string LinkThingCount;
  std::string LinkTableNameCount;
  std::string Copies;

  // Nothing for a row shorter than the SELECT.
  static std::optional<DuplicateWallRow> Read(const std::vector<std::string>& row,
                                              bool link_columns) {
    if (row.size() < (link_columns ? 9u : 5u)) return std::nullopt;
    DuplicateWallRow read{.PersonOrGroup = row[0],
                          .AccessRights = row[1],
                          .Thing = row[2],
                          .TableName = row[3],
                          .Copies = row.back()};
    if (link_columns) {
      read.LinkThing = row[4];
      read.LinkTableName = row[5];
      read.LinkThingCount = row[6];
      read.LinkTableNameCount = row[7];
    }
    return read;
  }
};

// The name as the database stores it: "{OWNER}" back to "[OWNER]".
std::string Unescaped(const std::string& escaped_text) {
  std::string text = escaped_text;
  for (std::size_t at; (at = text.find("{OWNER}")) != std::string::npos;) {
    text.replace(at, 7, "[OWNER]");
  }
  return text;
}

// A quoted value reaches the database as written, so the name goes in as it is to be stored.
std::string Literal(const std::string& escaped_text) { return SqlLiteral(Unescaped(escaped_text)); }

std::string Whole(const std::string& text) { return FormatWhole(WholeValue(text)); }

std::string WithoutTrailingBlanks(const std::string& text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Leaves one row of the group standing at every step.
void CollapseGroup(Session& s, const WallGroup& g, RowRewrite& rewrite) {
  std::string same_row = "PERSONORGROUP = " + g.PersonOrGroup +
                         " AND ACCESSRIGHTS = " + g.AccessRights + " AND THING = " + g.Thing;
  if (g.HasLinkColumns) {
    same_row += g.LinkThing ? " AND LINK_THING = " + *g.LinkThing : " AND LINK_THING IS NULL";
    same_row += g.LinkTableName ? " AND LINK_TABLE_NAME = " + Literal(*g.LinkTableName)
                                : " AND LINK_TABLE_NAME IS NULL";
  }
  const std::string normal_rows = same_row + " AND TABLE_NAME = " + Literal(g.NormalName);
  // The server compares names without regard to case or trailing blanks: a name equal to its
  // stored form in that sense is the same wall row already.
  if (EqualsNoCase(WithoutTrailingBlanks(g.StoredName), WithoutTrailingBlanks(g.NormalName))) {
    rewrite.ReduceToOne("[OWNER].STOCKADE_LINK", normal_rows, g.Copies);
    return;
  }

  // A name the first phase could not rewrite: the row in the stored form is written before the
  // rows under the other name go, so the wall never lacks it.
  const std::optional<QueryRows> standing =
      s.Sql.Query("SELECT COUNT(*) FROM [OWNER].STOCKADE_LINK WHERE " + normal_rows);
  if (!standing) return;
  std::int64_t copies = WholeValue(standing->empty() ? "" : standing->front().front());
  if (copies == 0) {
    std::string insert_columns = "PERSONORGROUP, ACCESSRIGHTS, THING, TABLE_NAME";
    std::string values =
        g.PersonOrGroup + ", " + g.AccessRights + ", " + g.Thing + ", " + Literal(g.NormalName);
    std::string unwritten = "Error: STOCKADE_LINK row PERSONORGROUP " + g.PersonOrGroup +
                            " ACCESSRIGHTS " + g.AccessRights + " THING " + g.Thing +
                            " TABLE_NAME " + Unescaped(g.NormalName);
    if (g.HasLinkColumns) {
      insert_columns += ", LINK_THING, LINK_TABLE_NAME";
      values += ", " + g.LinkThing.value_or("NULL") + ", " +
                (g.LinkTableName ? Literal(*g.LinkTableName) : "NULL");
      unwritten += " LINK_THING " + g.LinkThing.value_or("NULL") + " LINK_TABLE_NAME " +
                   (g.LinkTableName ? Unescaped(*g.LinkTableName) : "NULL");
    }
    unwritten += " could not be written - its rows under TABLE_NAME '" + Unescaped(g.StoredName) +
                 "' were kept";
    if (!rewrite.Insert(
            "INSERT INTO [OWNER].STOCKADE_LINK (" + insert_columns + ") VALUES(" + values + ")",
            unwritten)) {
      return;
    }
    copies = 1;
  }
  if (!rewrite.Delete("DELETE FROM [OWNER].STOCKADE_LINK WHERE " + same_row + " AND TABLE_NAME = " +
                      Literal(g.StoredName) + " AND TABLE_NAME <> " + Literal(g.NormalName))) {
    return;
  }
  rewrite.ReduceToOne("[OWNER].STOCKADE_LINK", normal_rows, copies);
}

// The sets of equal wall rows; those with an empty PERSONORGROUP, ACCESSRIGHTS or THING are
// logged and left out.
std::vector<WallGroup> ReadDuplicateGroups(Session& s) {
  // Rows that differ in their link columns belong to different walls. COUNT of a link column is
  // 0 exactly for the group where it is NULL, which the passthrough reads as empty like ''.
  const bool link_columns = s.Library.LinkColumnsPresent;
  const std::string columns = std::string("PERSONORGROUP, ACCESSRIGHTS, THING, TABLE_NAME") +
                              (link_columns ? ", LINK_THING, LINK_TABLE_NAME" : "");
  std::vector<WallGroup> groups;
  Skipping([&] {
    const std::optional<QueryRows> rows = s.Sql.Query(
        "SELECT " + columns + (link_columns ? ", COUNT(LINK_THING), COUNT(LINK_TABLE_NAME)" : "") +
        ", COUNT(*) FROM [OWNER].STOCKADE_LINK GROUP BY " + columns + " HAVING COUNT(*) > 1");
    if (!rows) return;
    for (const auto& row : *rows) {
      const std::optional<DuplicateWallRow> read = DuplicateWallRow::Read(row, link_columns);
      if (!read || Trim(read->TableName).empty()) continue;
      if (Trim(read->PersonOrGroup).empty() || Trim(read->AccessRights).empty() ||
          Trim(read->Thing).empty()) {
        // An empty value is a NULL: read as 0 it would name everyone or no rights at all.
        s.WriteLog("Warning: duplicate STOCKADE_LINK rows of TABLE_NAME '" + read->TableName +
                   "' with an empty PERSONORGROUP, ACCESSRIGHTS or THING skipped");
        continue;
      }
      WallGroup group;
      group.PersonOrGroup = Whole(read->PersonOrGroup);
      group.AccessRights = Whole(read->AccessRights);
      group.Thing = Whole(read->Thing);
      group.StoredName = DuplicateWallRemoval::OwnerEscaped(read->TableName);
      group.NormalName = DuplicateWallRemoval::NormalName(read->TableName);
      if (link_columns) {
        group.HasLinkColumns = true;
        if (NumericValue(read->LinkThingCount) != 0) group.LinkThing = Whole(read->LinkThing);
        if (NumericValue(read->LinkTableNameCount) != 0)
          group.LinkTableName = DuplicateWallRemoval::OwnerEscaped(read->LinkTableName);
      }
      group.Copies = WholeValue(read->Copies);
      groups.push_back(std::move(group));
    }
  });
  return groups;
}

}  // namespace

std::string DuplicateWallRemoval::OwnerEscaped(std::string_view text) {
  static constexpr std::string_view kPlaceholder = "[OWNER]";
  const std::string upper = ToUpper(text);
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at; (at = upper.find(kPlaceholder, pos)) != std::string::npos;
       pos = at + kPlaceholder.size()) {
    out.append(text.substr(pos, at - pos));
    out += "{OWNER}";
  }
  out.append(text.substr(pos));
  return out;
}

bool DuplicateWallRemoval::NeedsOwnerRewrite(std::string_view table_name) {
  const std::size_t dot = table_name.find('.');
  return dot != std::string_view::npos && Trim(table_name.substr(0, dot)) != "[OWNER]";
}

std::string DuplicateWallRemoval::NormalName(std::string_view table_name) {
  const std::size_t dot = table_name.find('.');
  if (dot == std::string_view::npos) return OwnerEscaped(table_name);
  return "{OWNER}." + OwnerEscaped(Trim(table_name.substr(dot + 1)));
}

void DuplicateWallRemoval::RewriteOwnerPrefixes() {
  Session& s = m_session;
  std::vector<std::string> names;
  Skipping([&] {
    const std::optional<QueryRows> rows =
        s.Sql.Query("SELECT DISTINCT TABLE_NAME FROM [OWNER].STOCKADE_LINK ORDER BY TABLE_NAME");
    if (!rows) return;
    for (const auto& row : *rows) {
      if (row.empty()) continue;
      const std::string& table_name = row.front();  // the SELECT's only column
      if (!Trim(table_name).empty()) names.push_back(table_name);
    }
  });
  for (const std::string& name : names) {
    if (!NeedsOwnerRewrite(name)) continue;
    Skipping([&] {
      s.Sql.Execute("UPDATE [OWNER].STOCKADE_LINK SET TABLE_NAME = " + Literal(NormalName(name)) +
                    " WHERE TABLE_NAME = " + Literal(OwnerEscaped(name)));
    });
  }
}

void DuplicateWallRemoval::MNStockadeRemoveDupWalls_Click() {
  if (m_session.RefusedWhileRunBusy()) return;
  LibraryCommandFrame frame(
      m_session, {.SetupCheck = true, .RightsCheck = true, .Closing = ClosingYield::EventLoop});
  if (!frame.Ready()) return;
  frame.BeginWork();
  RemoveDuplicates();
}

void DuplicateWallRemoval::RemoveDuplicates() {
  Session& s = m_session;
  const std::string library = s.CurrentLibraryName();

  RewriteOwnerPrefixes();

  const std::vector<WallGroup> groups = ReadDuplicateGroups(s);

  if (groups.empty()) {
    s.ShowMessage("No duplicate items found", platform::ui::kMbInformation);
    return;
  }
  const std::string count = FormatWhole(groups.size());
  s.Ui().SetStatusText("Processing " + count + " duplicate item(s)");
  s.MonitorHeartbeat();

  RowRewrite rewrite(s);
  for (std::size_t i = 1; i <= groups.size(); ++i) {
    if (i % 100 == 0) {
      s.Ui().SetStatusText("Processing duplicate item " + FormatWhole(i) + " of " + count);
      s.MonitorHeartbeat();
    }
    Skipping([&] { CollapseGroup(s, groups[i - 1], rewrite); });
  }

  s.ShowMessage(FormatWhole(rewrite.Removed()) + " duplicate item(s) removed and " +
                    FormatWhole(rewrite.Added()) +
                    " item(s) added to the STOCKADE_LINK table in library " + library +
                    rewrite.UnwrittenNotice(),
                platform::ui::kMbInformation);
}

}  // namespace stockade
