/*
 * Brings an installed library up to the current table layout and clears out its virtual groups,
 * whose documents go back into the queue to be secured from their walls. Upgrade first adds and
 * registers missing columns and creates missing indexes; a column that gets no key ends it before
 * any document or group is touched. The data steps then run from the dependent rows inward:
 * documents are queued, trustee rows deleted, then memberships, then the groups, because each step
 * finds its rows through those a later step deletes. UpgradeCounts gathers the row counts for the
 * report, and the queue triggers are installed again last.
 */
#include "install/library_upgrade.h"

#include "install/library_install_commands.h"
#include "platform/error.h"
#include "session/library_command_frame.h"
#include "session/session.h"
#include "session/text_util.h"
#include "tools/queue_insert.h"
#include "tools/queue_loading.h"

namespace stockade {

namespace {

using platform::ui::kAnswerYes;

constexpr int kQuestion = platform::ui::kMbQuestion + platform::ui::kMbYesNo;
const std::string& kSep = kSeparatorLine;

// The mark that begins the GROUP_ID of every virtual group, and the condition that selects them.
const std::string kVirtualGroups =
    "SELECT SYSTEM_ID FROM [OWNER].GROUPS WHERE GROUP_ID LIKE '\u00A7%'";

// Ends before the list of documents: a caller appends a bracketed subquery that yields SYSTEM_ID
// values of PROFILE. The queue stores the DOCNUMBER as SID, not that SYSTEM_ID. New rows start
// with status 0, no lock holder and no retries.
const std::string kQueueInsertHead =
    "INSERT INTO [OWNER].NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT, "
    "LAST_UPDATE) SELECT '[OWNER].PROFILE', DOCNUMBER, 0, '', 0, GETUTCDATE() FROM "
    "[OWNER].PROFILE WHERE SYSTEM_ID IN ";

// The documents that have a virtual group as a trustee.
const std::string kVirtualGroupTrustees =
    "(SELECT THING FROM [OWNER].SECURITY WHERE PERSONORGROUP IN (" + kVirtualGroups + "))";

// What the upgrade changed, for its report.
struct UpgradeCounts {
  // The two queue counts are added to, because with enhanced ACLs two steps change the queue; the
  // other counts are set once.
  std::int32_t QueueDeleted = 0;
  std::int32_t QueueInserted = 0;
  std::int32_t TrusteesChanged = 0;
  std::int32_t WallsModified = 0;
  std::int32_t Memberships = 0;
  std::int32_t Groups = 0;
};

void Status(Session& s, const std::string& text) {
  s.ShowStatus(text);
  s.WriteLog(kSep);
}

// A failed query, no row or an empty row all give "N". Upper case matters because Upgrade compares
// with "Y" exactly.
void ReadEnhancedACL(Session& s) {
  const auto rows = s.Sql.Query("SELECT ENHANCED_ACL FROM [OWNER].DOCSPARMS");
  s.Library.EnhancedACL =
      rows && !rows->empty() && !rows->front().empty() ? ToUpper(rows->front().front()) : "N";
}

// Queues again the documents of the virtual groups, before their trustee rows change.
void RequeueVirtualGroupDocuments(Session& s, UpgradeCounts& counts) {
  Status(s, "Processing documents belonging to virtual groups");
  // Deleting first lets fresh rows replace the waiting ones instead of joining them. Both
  // statements use the same subquery, so they cover the same documents. HeldRowsSpared appends a
  // further condition, which relies on the WHERE clause already being there.
  counts.QueueDeleted += s.Sql.ExecuteCounted(
      "DELETE FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = '[OWNER].PROFILE' AND SID IN (SELECT "
      "DOCNUMBER FROM [OWNER].PROFILE WHERE SYSTEM_ID IN " +
      kVirtualGroupTrustees + ")" + HeldRowsSpared(IsOracleEngine(s.Library.DatabaseEngine)));
  // Has to run while SECURITY still holds the virtual groups' rows; once those are deleted, the
  // subquery selects nothing and the documents would not be queued.
  counts.QueueInserted += s.Sql.ExecuteCounted(kQueueInsertHead + kVirtualGroupTrustees);
}

// The virtual groups' trustee rows go. Their documents stay closed until the queue secures them
// from their walls: a row handed to anyone else (everyone, say) would open them.
void RemoveVirtualGroupTrustees(Session& s, UpgradeCounts& counts) {
  Status(s, "Removing Security Entries for documents with virtual groups as trustees");
  // The subquery finds the groups in GROUPS, so this must come before RemoveVirtualGroups.
  counts.TrusteesChanged = s.Sql.ExecuteCounted(
      "DELETE FROM [OWNER].SECURITY WHERE PERSONORGROUP IN (" + kVirtualGroups + ")");
}

// With enhanced ACLs: the documents with rights 0 are queued, the virtual groups' trustee rows go
// and the wall rows with rights 0 become explicit denies.
void MoveToDenyRights(Session& s, UpgradeCounts& counts) {
  Status(s, "Processing documents that have accessrights equal to zero");
  // A document may already have been queued by the step for virtual groups. Its row is then taken
  // out here and put in again below: two inserts less one delete, which the report counts as one
  // document.
  counts.QueueDeleted += s.Sql.ExecuteCounted(
      "DELETE FROM [OWNER].NEEDS_SECURING WHERE SID IN (SELECT DOCNUMBER FROM [OWNER].PROFILE "
      "WHERE SYSTEM_ID IN (SELECT THING FROM [OWNER].SECURITY WHERE ACCESSRIGHTS = 0 AND "
      "TABLE_NAME = '[OWNER].PROFILE'))" +
      HeldRowsSpared(IsOracleEngine(s.Library.DatabaseEngine)));
  counts.QueueInserted += s.Sql.ExecuteCounted(
      kQueueInsertHead + "(SELECT THING FROM [OWNER].SECURITY WHERE ACCESSRIGHTS = 0)");

  // Placed after the two statements above, because a virtual group's trustee row may itself have
  // rights 0 and those statements still need to find it.
  RemoveVirtualGroupTrustees(s, counts);

  Status(s, "Updating Stockade_Link to set Deny Rights for DM Enhanced_ACL");
  // The value is 255 times 65536: the eight bits above the lowest sixteen are set and the lowest
  // sixteen stay 0. Rows with a negative PERSONORGROUP keep their rights.
  counts.WallsModified = s.Sql.ExecuteCounted(
      "UPDATE [OWNER].STOCKADE_LINK SET ACCESSRIGHTS = 16711680 WHERE PERSONORGROUP >= 0 AND "
      "ACCESSRIGHTS = 0");
}

void RemoveVirtualGroups(Session& s, UpgradeCounts& counts) {
  Status(s, "Removing Virtual Groups and Memberships");
  // Memberships go before groups. With the groups already deleted, the subquery would be empty and
  // the membership rows would stay behind without a group.
  counts.Memberships = s.Sql.ExecuteCounted(
      "DELETE FROM [OWNER].PEOPLEGROUPS WHERE GROUPS_SYSTEM_ID IN (" + kVirtualGroups + ")");
  counts.Groups = s.Sql.ExecuteCounted("DELETE FROM [OWNER].GROUPS WHERE GROUP_ID LIKE '\u00A7%'");
}

void ReportUpgrade(Session& s, const std::string& library, const UpgradeCounts& counts) {
  // The net growth of the queue: a row that was only replaced counts once on each side and cancels
  // out. 30 rows inserted and 12 deleted are reported as 18.
  const std::int32_t added = counts.QueueInserted - counts.QueueDeleted;
  const std::string report = "Stockade upgraded in library " + library + " with " +
                             FormatWhole(added) + " document(s) added to the queue, " +
                             FormatWhole(counts.TrusteesChanged) +
                             " document trustee(s) changed, " + FormatWhole(counts.Memberships) +
                             " PeopleGroup membership(s) removed, " + FormatWhole(counts.Groups) +
                             " Group(s) removed, and " + FormatWhole(counts.WallsModified) +
                             " Stockade_Link row(s) modified.";
  s.WriteLog(report);
  s.ShowMessage(
      added != 0 ? report + "Run Stockade now to re-secure the modified document(s)." : report,
      platform::ui::kMbInformation);
}

}  // namespace

// For a VARCHAR column the last number repeats the length in the SQL type, so the two must be
// changed together; the other types carry 0 there. The list is built on the first call and the
// returned reference stays valid afterwards.
const std::vector<UpgradeColumn>& LibraryUpgrade::QueueColumns() {
  static const std::vector<UpgradeColumn> kColumns = {{"SID", "INT", 4, 0},
                                                      {"STATUS", "INT", 4, 0},
                                                      {"TABLE_NAME", "VARCHAR(32)", 0, 32},
                                                      {"LOCKED_BY", "VARCHAR(32)", 0, 32},
                                                      {"RETRY_COUNT", "INT", 4, 0},
                                                      {"DOCSTATUS", "INT", 4, 0},
                                                      {"LOCK_TIME", "DATETIME", 8, 0},
                                                      {"LAST_UPDATE", "DATETIME", 8, 0}};
  return kColumns;
}

// Not the whole layout of the table: PERSONORGROUP and ACCESSRIGHTS, which the deny update relies
// on, are not listed and so are never added here.
const std::vector<UpgradeColumn>& LibraryUpgrade::WallColumns() {
  static const std::vector<UpgradeColumn> kColumns = {
      {"LINK_THING", "INT", 4, 0},      {"LINK_TABLE_NAME", "VARCHAR(32)", 0, 32},
      {"LINK_CONDITION", "INT", 4, 0},  {"ORG_THING", "INT", 4, 0},
      {"ORG_LIBRARY", "INT", 4, 0},     {"DESCRIPTION", "VARCHAR(128)", 0, 128},
      {"LAST_UPDATE", "DATETIME", 8, 0}};
  return kColumns;
}

// Asks the server's own catalogue whether the column exists; type 'U' limits the search to user
// tables.
std::string LibraryUpgrade::ColumnCountStatement(InstalledTable table, const std::string& column) {
  return "SELECT COUNT(*) FROM SYSCOLUMNS A, SYSOBJECTS B WHERE B.ID = A.ID AND B.TYPE = 'U' AND "
         "B.NAME = '" +
         TableName(table) + "' AND A.NAME = '" + SqlQuote(column) + "'";
}

// Asks the data dictionary, not the server. The two can disagree, and UpgradeColumns needs both
// answers to choose what to do.
std::string LibraryUpgrade::ColumnRegisteredStatement(InstalledTable table,
                                                      const std::string& column) {
  return "SELECT COUNT(*) FROM [OWNER].DOCSCOLUMN WHERE TBNAME = '" + TableName(table) +
         "' AND COLNAME = '" + SqlQuote(column) + "'";
}

std::string LibraryUpgrade::AddColumnStatement(InstalledTable table, const UpgradeColumn& column) {
  return "ALTER TABLE [OWNER]." + TableName(table) + " ADD " + column.Name + " " + column.Type;
}

std::string LibraryUpgrade::RegisterColumnStatement(InstalledTable table,
                                                    const UpgradeColumn& column, std::int32_t key) {
  return DocsColumnInsertStatement(
      table, RegisteredColumn{column.Name, column.Name, column.CmsType, column.ColLength}, key);
}

void LibraryUpgrade::MNStockadeUpgrade_Click() {
  Session& s = m_session;
  if (s.RefusedWhileRunBusy()) return;
  LibraryCommandFrame frame(
      s, {.SetupCheck = true, .RightsCheck = true, .AfterReconnect = [&s] { s.WriteLog(kSep); }});
  if (!frame.Ready()) return;
  try {
    const std::string name = frame.LibraryName();
    if (s.ShowMessage("This procedure will remove virtual groups created by the DOCSOpen version "
                      "of Stockade, update the Stockade information for Deny Rights for "
                      "Enhanced_ACL, and add the documents assigned to these virtual groups into "
                      "the NEEDS_SECURING table in library " +
                          name + ". Are you sure you want to do this?",
                      kQuestion) != kAnswerYes) {
      return;
    }
    frame.BeginWork();
    // The result is not needed here: the one cause of false has already been written to the log.
    Upgrade(name);
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
  }
}

// Returns false only when no key can be had for a new row. An Oracle library or a missing table
// returns true at once, and a column the server refuses is passed over while the rest go on.
bool LibraryUpgrade::UpgradeColumns(InstalledTable table, const std::vector<UpgradeColumn>& columns,
                                    const std::string& library) {
  Session& s = m_session;
  const std::string name = TableName(table);
  if (IsOracleEngine(s.Library.DatabaseEngine) || !s.TableExists(name)) return true;
  s.WriteLog(name + " already exists");
  s.WriteLog(kSep);
  // A query without a result counts as 0, so the column is then treated as missing.
  auto count = [&](const std::string& statement) {
    const auto rows = s.Sql.Query(statement);
    return rows ? NumericValue(rows->FirstValue()) : 0.0;
  };
  bool changed = false;
  for (const UpgradeColumn& column : columns) {
    // Three cases follow: a column that exists and is registered is skipped, one that exists
    // without its row is only registered, and a missing one is added and then registered.
    const bool present = count(ColumnCountStatement(table, column.Name)) != 0;
    // A column an earlier, failed upgrade added without its row is registered now.
    if (present && count(ColumnRegisteredStatement(table, column.Name)) != 0) continue;
    // The key first, so that a column is never added without its registration.
    s.WriteLog("Obtaining a System_ID for inserting a new DocsColumn row into library " + library);
    s.WriteLog(kSep);
    platform::dm::PcdSql* sql = s.pSQL();
    // No SQL object and a key of 0 are handled as the same failure.
    const std::int32_t key = sql != nullptr ? sql->getNextKey("SYSTEMKEY") : 0;
    if (key == 0) {
      s.WriteLog(
          "Error: Unable to determine a System_ID for this process.\r\n(Note: If you are using "
          "Windows XP, this is a known DM vendor issue described in SD017875)");
      // Columns added earlier in the loop stay in place, so the facts must be refreshed on this
      // way out too.
      if (changed) s.Switch.RefreshInstallationFacts(library);
      return false;
    }
    // A column the server would not add is not registered: the dictionary would promise a
    // column that the run then writes.
    if (!present && !s.Sql.Execute(AddColumnStatement(table, column))) continue;
    s.Sql.Execute(RegisterColumnStatement(table, column, key));
    changed = true;
  }
  if (changed) s.Switch.RefreshInstallationFacts(library);
  return true;
}

void LibraryUpgrade::AddMissingIndexes(InstalledTable table) {
  Session& s = m_session;
  const std::int32_t engine = s.Library.DatabaseEngine;
  const std::string name = TableName(table);
  if (IsOracleEngine(engine) || !s.TableExists(name)) return;
  const std::vector<std::string> names = IndexNames(table);
  const std::vector<std::string> statements = IndexStatements(table, engine);
  // The two lists run in parallel: entry i of one names the index that entry i of the other
  // creates. The loop ends with the shorter list.
  for (std::size_t i = 0; i < names.size() && i < statements.size(); ++i) {
    // Searches by index name and table together, so an index of the same name on another table
    // does not count.
    const auto rows =
        s.Sql.Query("SELECT COUNT(*) FROM sys.indexes WHERE name = '" + SqlQuote(names[i]) +
                    "' AND object_id = OBJECT_ID('[OWNER]." + name + "')");
    // Without an answer the index is left alone, the opposite of the column check, where no answer
    // means missing.
    if (!rows || NumericValue(rows->FirstValue()) != 0) continue;
    s.WriteLog("Creating index " + names[i] + " on " + name);
    s.WriteLog(kSep);
    s.Sql.Execute(statements[i]);
  }
}

bool LibraryUpgrade::Upgrade(const std::string& library) {
  Session& s = m_session;
  if (!UpgradeColumns(InstalledTable::NEEDS_SECURING, QueueColumns(), library)) return false;
  // A queue set up before its index on SID existed gets it: without it each document of a run
  // scans the whole queue.
  AddMissingIndexes(InstalledTable::NEEDS_SECURING);
  if (!UpgradeColumns(InstalledTable::STOCKADE_LINK, WallColumns(), library)) return false;
  // Read afresh from the library, because the choice between the two paths below depends on it.
  ReadEnhancedACL(s);

  UpgradeCounts counts;
  RequeueVirtualGroupDocuments(s, counts);
  // Both paths delete the virtual groups' trustee rows. Only with "Y" are the documents with
  // rights 0 queued as well and the wall rows turned into denies.
  if (s.Library.EnhancedACL == "Y") {
    MoveToDenyRights(s, counts);
  } else {
    RemoveVirtualGroupTrustees(s, counts);
  }
  RemoveVirtualGroups(s, counts);
  // Comes before the triggers are installed again, so the report box says nothing about them;
  // their outcome appears as a status line.
  ReportUpgrade(s, library, counts);

  // A library set up by an earlier version gets this version's queue triggers.
  LibraryInstallCommands::AnnounceTriggerReinstall(s, library);
  // The returned text is not used, and a trigger failure does not change the result: true means
  // that the column and data steps were carried through.
  LibraryInstallCommands::ReinstallTriggers(s, library);
  return true;
}

}  // namespace stockade
