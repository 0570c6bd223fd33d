#include "tools/add_all_documents.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/library_command_frame.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"
#include "tools/queue_loading.h"

namespace stockade {

namespace {

using platform::ui::kAnswerYes;
using platform::ui::kMbInformation;

constexpr int kMbQuestionYesNo = platform::ui::kMbQuestion | platform::ui::kMbYesNo;

// A row of the SELECT of the columns that link to a walled table: "SELECT DISTINCT COLNAME,
// TBNAME", the linking column and the table that holds it.
struct LinkingColumnRow {
  std::string ColName;
  std::string TbName;

  // Nothing for a row shorter than the SELECT.
  static std::optional<LinkingColumnRow> Read(const std::vector<std::string>& row) {
    if (row.size() < 2) return std::nullopt;
    return LinkingColumnRow{.ColName = row[0], .TbName = row[1]};
  }
};

// A row of the SELECT of the walled items: "SELECT DISTINCT TABLE_NAME, THING".
struct WalledItemRow {
  std::string TableName;
  std::string Thing;

  // Nothing for a row shorter than the SELECT.
  static std::optional<WalledItemRow> Read(const std::vector<std::string>& row) {
    if (row.size() < 2) return std::nullopt;
    return WalledItemRow{.TableName = row[0], .Thing = row[1]};
  }
};

}  // namespace

std::string AddAllDocuments::ShortTableName(const std::string& table_name) {
  std::string name = table_name;
  while (name.find('.') != std::string::npos) name = Trim(name.substr(name.find('.') + 1));
  return name;
}

std::string AddAllDocuments::CountStatement() {
  return "SELECT COUNT(*) FROM [OWNER].PROFILE PR WHERE " + NotWaiting("PR.DOCNUMBER");
}

std::string AddAllDocuments::InsertStatement(const std::string& wall_clause, bool with_doc_status,
                                             bool with_last_update, std::int32_t engine) {
  std::string sql =
      "INSERT INTO [OWNER].NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, "
      "RETRY_COUNT";
  if (with_doc_status) sql += ", DOCSTATUS";
  if (with_last_update) sql += ", LAST_UPDATE";
  sql += ") SELECT '[OWNER].PROFILE', DOCNUMBER, 0, '', 0";
  if (with_doc_status) sql += ", STATUS";
  if (with_last_update) sql += IsOracleEngine(engine) ? ", SYSDATE" : ", GETUTCDATE()";
  sql += " FROM [OWNER].PROFILE PR WHERE (" + wall_clause + ") AND " + NotWaiting("PR.DOCNUMBER") +
         " AND (PD_OBJ_TYPE IN ('0', '1') OR PD_OBJ_TYPE IS NULL)";
  return sql;
}

void AddAllDocuments::WarnOfSeveralRows(std::size_t rows, const std::string& table,
                                        const std::string& taken) {
  if (rows < 2) return;
  std::string library;
  Skipping([&] { library = m_session.CurrentLibraryName(); });
  m_session.WriteLog("Warning: " + FormatWhole(rows) + " data dictionary rows link " + table +
                     " in library " + library + " - using " + taken);
}

std::string AddAllDocuments::ProfileColumnFor(const std::string& table) {
  std::string column;
  Skipping([&] {
    const auto rows = m_session.Sql.Query(
        "SELECT COLNAME FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'PROFILE' AND CMSKEY = 'F' AND "
        "FTBNAME = '" +
        SqlQuote(table) + "'");
    if (!rows || rows->empty() || rows->front().empty()) return;
    // The statement has no order: the first row the server gives is taken.
    column = Trim(rows->front().front());
    // The name goes into a statement as it stands; anything but a plain name is no road.
    if (!IsSafeIdentifier(column)) {
      column.clear();
      return;
    }
    WarnOfSeveralRows(rows->size(), table, "PROFILE." + column);
  });
  return column;
}

std::string AddAllDocuments::WallClause(const std::string& short_table, const std::string& item) {
  // The directory tables are matched exactly, case and all; another spelling goes through the
  // dictionary like any other table.
  if (short_table == "PEOPLE") return "AUTHOR = " + item + " OR TYPIST = " + item;
  if (short_table == "GROUPS") {
    const std::string members =
        " IN (SELECT SYSTEM_ID FROM [OWNER].PEOPLE WHERE PRIMARY_GROUP = " + item + ")";
    return "TYPIST" + members + " OR AUTHOR" + members;
  }
  if (const std::string column = ProfileColumnFor(short_table); !column.empty()) {
    return column + " = " + item;
  }

  // One table between: a column of that table links to the walled table, and a PROFILE column
  // links to that table. The statement has no order: the last row the server gives is taken.
  std::string link_column;
  std::string link_table;
  std::size_t qualified = 0;
  Skipping([&] {
    const auto rows = m_session.Sql.Query(
        "SELECT DISTINCT COLNAME, TBNAME FROM [OWNER].DOCSCOLUMN WHERE CMSKEY = 'X' AND FTBNAME = "
        "'" +
        SqlQuote(short_table) + "'");
    if (!rows) return;
    for (const std::vector<std::string>& row : *rows) {
      const std::optional<LinkingColumnRow> read = LinkingColumnRow::Read(row);
      if (!read || read->ColName.empty()) continue;
      link_column = Trim(read->ColName);
      link_table = Trim(read->TbName);
      ++qualified;
    }
  });
  if (link_column.empty() || link_table.empty()) return {};
  if (!IsSafeIdentifier(link_column) || !IsSafeIdentifier(link_table)) return {};
  WarnOfSeveralRows(qualified, short_table, link_table + "." + link_column);
  const std::string column = ProfileColumnFor(link_table);
  if (column.empty()) return {};
  return column + " IN (SELECT SYSTEM_ID FROM [OWNER]." + link_table + " WHERE " + link_column +
         " = " + item + ")";
}

std::vector<std::pair<std::string, std::string>> AddAllDocuments::ReadWalledItems() {
  Session& s = m_session;
  std::vector<std::pair<std::string, std::string>> pairs;
  Skipping([&] {
    const auto rows = s.Sql.Query(
        "SELECT DISTINCT TABLE_NAME, THING FROM [OWNER].STOCKADE_LINK ORDER BY TABLE_NAME, THING");
    if (!rows) return;
    for (const std::vector<std::string>& row : *rows) {
      const std::optional<WalledItemRow> read = WalledItemRow::Read(row);
      if (!read || read->TableName.empty()) continue;
      pairs.emplace_back(read->TableName, FormatWhole(NumericValue(read->Thing)));
    }
  });
  return pairs;
}

void AddAllDocuments::MNStockadeAddAllDocs_Click() {
  LibraryCommandFrame frame(
      m_session, {.SetupCheck = true, .RightsCheck = true, .Closing = ClosingYield::EventLoop});
  if (!frame.Ready()) return;
  frame.BeginWork();
  Work(frame.LibraryName());
}

void AddAllDocuments::Work(const std::string& library) {
  Session& s = m_session;
  Skipping([&] { s.Ui().SetStatusText("I am thinking - please wait..."); });
  s.MonitorHeartbeat();

  // Whether any document at all is unqueued; walls and object types are not asked here.
  double unqueued = 0;
  Skipping([&] {
    if (const auto rows = s.Sql.Query(CountStatement()))
      unqueued = NumericValue(rows->FirstValue());
  });
  if (unqueued == 0) {
    s.ShowMessage("There are no new documents to add to NEEDS_SECURING in library " + library,
                  kMbInformation);
    return;
  }

  const std::vector<std::pair<std::string, std::string>> pairs = ReadWalledItems();
  if (pairs.empty()) {
    s.ShowMessage(
        "There are no Stockade_Link security values to use for adding documents to the queue - "
        "procedure canceled",
        kMbInformation);
    return;
  }

  const int answer =
      s.ShowMessage("You are about to add documents for " + FormatWhole(pairs.size()) +
                        " Stockade_Link security values to the NEEDS_SECURING table in library " +
                        library + ". Are you sure you wish to continue?",
                    kMbQuestionYesNo);
  if (answer != kAnswerYes) return;

  const bool with_doc_status = s.Library.QueueHasDocStatus;
  const bool with_last_update = s.Library.QueueHasLastUpdate;
  const std::int32_t engine = s.Library.DatabaseEngine;
  QueueInsertTally tally;
  for (const auto& [table, item] : pairs) {
    const std::string short_table = ShortTableName(table);
    s.ShowStatus("Processing document(s) for " + short_table + " SID " + item);
    s.WriteLog(kSeparatorLine);
    const std::string clause = WallClause(short_table, item);
    if (clause.empty()) {
      s.WriteLog("Note: Unable to identify the dictionary information for " + short_table);
      s.WriteLog(kSeparatorLine);
      continue;
    }
    tally.Run(s, InsertStatement(clause, with_doc_status, with_last_update, engine));
  }

  s.ShowMessage(
      tally.Report(FormatWhole(tally.Added) +
                   " document(s) added to the NEEDS_SECURING table in library " + library),
      tally.ReportStyle());
}

}  // namespace stockade
