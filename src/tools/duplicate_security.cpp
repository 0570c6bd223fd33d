/*
 * Reduces SECURITY rows that share a THING and PERSONORGROUP to one row per pair. The click
 * handler asks a first question through the command frame, then RemoveDuplicates lists the pairs,
 * asks again with their number and hands them one by one to RepairPair. RepairPair reads a pair's
 * rights afresh, lets RightsToKeep choose the value and writes through a RowRewrite shared by the
 * whole run. The order inside RepairPair matters: the kept row must stand before other rows are
 * deleted.
 */
#include "tools/duplicate_security.h"

#include <algorithm>
#include <optional>
#include <string>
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

constexpr std::int32_t kDenyRights = 16711680;

// A row of the SELECT of SECURITY's duplicated pairs: "SELECT DISTINCT THING, PERSONORGROUP".
struct DuplicatePairRow {
  std::string Thing;
  std::string PersonOrGroup;

  // Nothing for a row shorter than the SELECT.
  static std::optional<DuplicatePairRow> Read(const std::vector<std::string>& row) {
    if (row.size() < 2) return std::nullopt;
    return DuplicatePairRow{.Thing = row[0], .PersonOrGroup = row[1]};
  }
};

// A row of the SELECT of one pair's rights: "SELECT ACCESSRIGHTS, COUNT(*)".
struct PairRightsRow {
  std::string AccessRights;
  // How many rows of the pair carry this value, still as text; RepairPair converts it.
  std::string Copies;

  // Nothing for a row shorter than the SELECT.
  static std::optional<PairRightsRow> Read(const std::vector<std::string>& row) {
    if (row.size() < 2) return std::nullopt;
    return PairRightsRow{.AccessRights = row[0], .Copies = row[1]};
  }
};

}  // namespace

std::int32_t DuplicateSecurityRemoval::RightsToKeep(const std::vector<std::int32_t>& values,
                                                    bool enhanced_acl) {
  auto holds = [&](std::int32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
  };
  // The deny is tested before the zero, so without enhanced access lists a pair with 0 and
  // 16711680 keeps 16711680, not 0.
  if (holds(kDenyRights)) return kDenyRights;
  // With rows 0 and 5 the result is 0 here, but 5 when enhanced access lists are on, because the
  // zero is then just the smallest candidate.
  if (!enhanced_acl && holds(0)) return 0;
  // Starting at 0 means a negative value is never kept: -4 and -1 give 0, a value none of the rows
  // has, which RepairPair then has to insert.
  std::int32_t kept = 0;
  for (std::int32_t value : values) kept = std::max(kept, value);
  return kept;
}

void DuplicateSecurityRemoval::MNStockadeRemoveDupSecurity_Click() {
  Session& s = m_session;
  if (s.RefusedWhileRunBusy()) return;
  // This question runs as one of the frame's own checks, and the library name is read when it is
  // asked, not when the options are built. An answer other than Yes fails the check.
  LibraryCommandFrame frame(
      s, {.OwnChecksAfterRights = {[&s] {
            return s.ShowMessage(
                       "Are you sure you want to remove duplicate security entries in "
                       "library " +
                           s.CurrentLibraryName() + "?",
                       platform::ui::kMbYesNo) == platform::ui::kAnswerYes;
          }}});
  if (frame.Ready()) RemoveDuplicates();
}

void DuplicateSecurityRemoval::RemoveDuplicates() {
  Session& s = m_session;
  const std::string library = s.CurrentLibraryName();
  s.Ui().SetMousePointer(platform::ui::MousePointer::Hourglass);
  s.ShowStatus("Preparing to remove duplicate user or group entries from Security in library " +
               library);
  s.WriteLog(kSeparatorLine);

  const std::vector<Pair> pairs = ReadDuplicatePairs();

  if (pairs.empty()) {
    const std::string text = "No duplicate security entries found in library " + library;
    s.ShowStatus(text);
    s.WriteLog(kSeparatorLine);
    s.ShowMessage(text, platform::ui::kMbInformation);
    return;
  }
  // This counts pairs, not rows: a pair with three rows adds one.
  const std::string count = FormatWhole(pairs.size());
  if (s.ShowMessage("You are about to remove " + count + " security entries from library " +
                        library + " - do you want to continue?",
                    platform::ui::kMbYesNo | platform::ui::kMbQuestion) !=
      platform::ui::kAnswerYes) {
    s.ShowMessage("Procedure canceled", platform::ui::kMbInformation);
    return;
  }
  s.ShowStatus("Removing " + count + " duplicate security entries from library " + library);
  s.WriteLog(kSeparatorLine);

  // Read once so that the whole run weighs zeros by the same rule; a value other than exactly "Y"
  // counts as off.
  const bool enhanced_acl = s.Library.EnhancedACL == "Y";
  RowRewrite rewrite(s);
  std::int64_t processed = 0;
  // Counting from 1 suits the status text and puts the heartbeat on pairs 10, 20 and so on; the
  // index is shifted back for the vector.
  for (std::size_t i = 1; i <= pairs.size(); ++i) {
    const Pair& pair = pairs[i - 1];
    s.Ui().SetStatusText("Removing duplicate " + FormatWhole(i) + " of " + count);
    if (i % 10 == 0) s.MonitorHeartbeat();
    // Each pair gets its own Skipping block, and processed rises only when RepairPair returns
    // true, so a pair left unfinished is not in the total.
    Skipping([&] {
      if (RepairPair(pair, enhanced_acl, rewrite)) ++processed;
    });
  }

  const std::string summary =
      "A total of " + FormatWhole(processed) + " duplicate security items were processed";
  s.ShowStatus(summary);
  s.WriteLog(kSeparatorLine);
  s.ShowMessage(summary + rewrite.UnwrittenNotice(), platform::ui::kMbInformation);
}

std::vector<DuplicateSecurityRemoval::Pair> DuplicateSecurityRemoval::ReadDuplicatePairs() {
  Session& s = m_session;
  std::vector<Pair> pairs;
  Skipping([&] {
    const std::optional<QueryRows> rows = s.Sql.Query(
        "SELECT DISTINCT THING, PERSONORGROUP FROM [OWNER].SECURITY GROUP BY THING, "
        "PERSONORGROUP HAVING COUNT(*) > 1");
    if (!rows) return;
    for (const auto& row : *rows) {
      const std::optional<DuplicatePairRow> read = DuplicatePairRow::Read(row);
      if (!read) continue;
      // An empty value is a NULL: read as 0 it would name DOCS_USERS, everyone.
      if (Trim(read->Thing).empty() || Trim(read->PersonOrGroup).empty()) {
        s.WriteLog("Warning: duplicate SECURITY rows with THING '" + read->Thing +
                   "' and PERSONORGROUP '" + read->PersonOrGroup +
                   "' skipped - an empty value is not a trustee");
        continue;
      }
      if (WholeValue(read->Thing) == 0) continue;
      // Both values pass through a number and back, because RepairPair puts them into its
      // statements unquoted.
      pairs.push_back(
          {FormatWhole(WholeValue(read->Thing)), FormatWhole(WholeValue(read->PersonOrGroup))});
    }
  });
  return pairs;
}

// Works in three steps: make sure the kept value has a row, delete the other values, then cut the
// kept value's copies to one. For rows 5, 5 and 7 the kept value is 7 with one copy, so nothing is
// inserted and the two rows with 5 are deleted.
bool DuplicateSecurityRemoval::RepairPair(const Pair& pair, bool enhanced_acl,
                                          RowRewrite& rewrite) {
  Session& s = m_session;
  const std::string of_pair = "THING = " + pair.Thing + " AND PERSONORGROUP = " + pair.Trustee;
  const std::optional<QueryRows> rows =
      s.Sql.Query("SELECT ACCESSRIGHTS, COUNT(*) FROM [OWNER].SECURITY WHERE " + of_pair +
                  " GROUP BY ACCESSRIGHTS ORDER BY ACCESSRIGHTS ASC");
  // The pair list was read before the second question, so the rows may have gone by now.
  if (!rows || rows->empty()) {
    s.WriteLog("No duplicates found for above item");
    s.WriteLog(kSeparatorLine);
    return false;
  }
  std::vector<std::int32_t> values;
  std::vector<std::int64_t> copies;
  for (const auto& row : *rows) {
    const std::optional<PairRightsRow> read = PairRightsRow::Read(row);
    // One unreadable value gives up the whole pair before anything is written, since a choice made
    // from the remaining values could miss the one that should win.
    if (!read || Trim(read->AccessRights).empty()) {
      s.WriteLog("Warning: SECURITY rows of THING " + pair.Thing + " PERSONORGROUP " +
                 pair.Trustee + " include an empty ACCESSRIGHTS - left unchanged");
      return false;
    }
    values.push_back(WholeValue(read->AccessRights));
    copies.push_back(WholeValue(read->Copies));
  }
  const std::int32_t kept = RightsToKeep(values, enhanced_acl);
  const std::string rights = FormatWhole(kept);
  const auto at = std::find(values.begin(), values.end(), kept);
  // The two vectors run in parallel, so the position of the kept value also finds its count. Zero
  // means no row has that value yet.
  std::int64_t kept_copies = at == values.end() ? 0 : copies[at - values.begin()];

  // The kept value stands before any other value goes, so the trustee never falls back on what
  // the document gives everyone, and a deny is never missing.
  if (kept_copies == 0) {
    if (!rewrite.Insert(
            "INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES(" +
                pair.Trustee + ", " + rights + ", " + pair.Thing + ")",
            "Error: SECURITY row THING " + pair.Thing + " PERSONORGROUP " + pair.Trustee +
                " ACCESSRIGHTS " + rights +
                " could not be written - the rows of the pair were left as they were")) {
      return false;
    }
    // The row just inserted is the only known copy, and ReduceToOne is given this number below.
    kept_copies = 1;
  }
  // Only the values that were read: a value another writer adds meanwhile is left for the next
  // run to weigh.
  if (values.size() > (at == values.end() ? 0u : 1u)) {
    // The list names the kept value too, and the last condition spares it: for 5 and 7 with 7
    // kept, the statement says IN (5, 7) AND ACCESSRIGHTS <> 7.
    std::string read;
    for (const std::int32_t value : values) read += (read.empty() ? "" : ", ") + FormatWhole(value);
    if (!rewrite.Delete("DELETE FROM [OWNER].SECURITY WHERE " + of_pair + " AND ACCESSRIGHTS IN (" +
                        read + ") AND ACCESSRIGHTS <> " + rights)) {
      // Stopping here leaves the kept row beside the others, so the pair still has several rows
      // and the next run lists it again.
      return false;
    }
  }
  return rewrite.ReduceToOne("[OWNER].SECURITY", of_pair + " AND ACCESSRIGHTS = " + rights,
                             kept_copies);
}

}  // namespace stockade
