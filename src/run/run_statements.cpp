#include "run/run_statements.h"

#include <cmath>

#include "session/session_state.h"
#include "session/text_util.h"

namespace stockade {

SidParity ParityOf(const ProcessSwitches& switches) {
  if (switches.Odd) return SidParity::Odd;
  if (switches.Even) return SidParity::Even;
  return SidParity::Any;
}

namespace {

// " AND" the condition that the SID is of the workstation's half of the queue; nothing for both.
std::string ParityCondition(SidParity parity, const std::string& sid, bool oracle) {
  if (parity == SidParity::Any) return "";
  const std::string comparison = parity == SidParity::Odd ? " <> 0" : " = 0";
  return oracle ? " AND MOD(" + sid + ", 2)" + comparison : " AND (" + sid + " % 2)" + comparison;
}

// The rows a claim of this workstation may take as far as their own state goes: free ones and its
// own, of its half of the queue.
std::string MayTakeCondition(const ClaimParams& p) {
  return "(STATUS = 0 OR STATUS IS NULL OR LOCKED_BY = '" + SqlQuote(p.Machine) + "')" +
         ParityCondition(p.Parity, "SID", IsOracleEngine(p.Engine));
}

}  // namespace

std::string PlainClaimStatement(const ClaimParams& p) {
  const bool oracle = IsOracleEngine(p.Engine);
  const std::string machine = SqlQuote(p.Machine);
  const std::string order = std::string("RETRY_COUNT ASC, SID") + (p.Descending ? " DESC" : "");
  std::string s = "UPDATE [OWNER].NEEDS_SECURING SET STATUS = 1, LOCKED_BY = '" + machine + "' ";
  if (!oracle && p.BatchSize > 0) {
    // The window holds only rows this claim may take (free ones, this workstation's own, of its
    // half of the queue), as the Oracle form's limit counts only the rows it takes: a window of
    // the whole queue would be filled by the rows other workstations hold, and they would claim
    // nothing. Whether a row is taken is still decided by the conditions below.
    s += "FROM (SELECT TOP " + FormatWhole(p.BatchSize) + " * FROM [OWNER].NEEDS_SECURING WHERE " +
         MayTakeCondition(p) + " ORDER BY " + order +
         ") AS NS WHERE NS.SID = [OWNER].NEEDS_SECURING.SID AND ";
  } else {
    s += "WHERE ";
  }
  s += "((NEEDS_SECURING.STATUS = 0 OR NEEDS_SECURING.STATUS IS NULL) OR "
       "(NEEDS_SECURING.LOCKED_BY = '" +
       machine +
       "')) AND NEEDS_SECURING.SID NOT IN (SELECT DISTINCT DOCNUMBER FROM [OWNER].CHECKOUT WHERE " +
       (oracle ? "CHECKOUT_DATE = SYSDATE" : "CHECKOUT_DATE = GETUTCDATE()") + ")";
  // A document that another workstation holds is being secured there: a row written for it
  // meanwhile (an edit during that securing) waits until that workstation has let go, so that
  // two workstations never secure one document at the same time. A stale claim without a holder
  // holds nothing back (Oracle stores '' as NULL, which no comparison matches).
  s += " AND NEEDS_SECURING.SID NOT IN (SELECT SID FROM [OWNER].NEEDS_SECURING WHERE STATUS = 1 "
       "AND LOCKED_BY <> '" +
       machine + "'" + (oracle ? "" : " AND LOCKED_BY <> ''") + " AND SID IS NOT NULL)";
  // Nor does it take a waiting row beside a row of the same document and table that it holds
  // itself (one left claimed by an abandoned batch): holding both, its release would make two
  // waiting rows of them.
  s += " AND (NEEDS_SECURING.LOCKED_BY = '" + machine + "' OR NOT EXISTS (" +
       SameDocumentRows("H.SID", "H") + " AND H.STATUS = 1 AND H.LOCKED_BY = '" + machine + "'))";
  s += ParityCondition(p.Parity, "NEEDS_SECURING.SID", oracle);
  if (oracle && p.BatchSize > 0) s += " AND ROWNUM <= " + FormatWhole(p.BatchSize);
  return s;
}

std::string ProfileClaimStatement(const ClaimParams& p) {
  return PlainClaimStatement(p) +
         " AND NEEDS_SECURING.SID IN (SELECT DOCNUMBER FROM [OWNER].PROFILE WHERE STATUS IN (0, "
         "3)) AND NEEDS_SECURING.TABLE_NAME = '[OWNER].PROFILE'";
}

std::string ClaimShareStatement(const ClaimParams& p) {
  const bool oracle = IsOracleEngine(p.Engine);
  return "SELECT COUNT(*), (SELECT COUNT(DISTINCT LOCKED_BY) FROM [OWNER].NEEDS_SECURING WHERE "
         "STATUS = 1 AND LOCKED_BY <> '" +
         SqlQuote(p.Machine) + "'" + (oracle ? "" : " AND LOCKED_BY <> ''") +
         ParityCondition(p.Parity, "SID", oracle) + ") FROM [OWNER].NEEDS_SECURING WHERE " +
         MayTakeCondition(p);
}

std::string QueueLeftStatement(const ClaimParams& p) {
  const bool oracle = IsOracleEngine(p.Engine);
  const std::string held =
      "NEEDS_SECURING.SID IN (SELECT SID FROM [OWNER].NEEDS_SECURING WHERE STATUS = 1 AND "
      "LOCKED_BY <> '" +
      SqlQuote(p.Machine) + "'" + (oracle ? "" : " AND LOCKED_BY <> ''") + " AND SID IS NOT NULL)";
  const std::string deferred =
      "NEEDS_SECURING.TABLE_NAME = '[OWNER].PROFILE' AND NEEDS_SECURING.SID IN (SELECT DOCNUMBER "
      "FROM [OWNER].PROFILE WHERE STATUS NOT IN (0, 3) OR STATUS IS NULL)";
  const std::string half = "1 = 1" + ParityCondition(p.Parity, "NEEDS_SECURING.SID", oracle);
  const std::string claimed_here =
      "NEEDS_SECURING.STATUS <> 0 AND NEEDS_SECURING.LOCKED_BY = '" + SqlQuote(p.Machine) + "'";
  return "SELECT NEEDS_SECURING.SID, NEEDS_SECURING.TABLE_NAME, CASE WHEN " + held +
         " THEN 1 ELSE 0 END, CASE WHEN " + deferred + " THEN 1 ELSE 0 END, CASE WHEN " + half +
         " THEN 0 ELSE 1 END, CASE WHEN " + claimed_here +
         " THEN 1 ELSE 0 END FROM [OWNER].NEEDS_SECURING";
}

std::int32_t LoopingBatchSize(std::int32_t stored, std::int32_t rows, std::int32_t others) {
  if (others <= 0 || rows <= 0) return stored;
  const std::int32_t share =
      static_cast<std::int32_t>((std::int64_t{rows} + others) / (others + 1));
  return stored <= 0 || stored > share ? share : stored;
}

std::string ReadBackStatement(const std::string& machine, bool descending) {
  return "SELECT DISTINCT SID, TABLE_NAME FROM [OWNER].NEEDS_SECURING WHERE STATUS = 1 AND "
         "LOCKED_BY = '" +
         SqlQuote(machine) + "' ORDER BY SID" + (descending ? " DESC" : "");
}

std::string HeldRowsCondition(const std::string& sid, const std::string& table_name,
                              const std::string& machine) {
  return "SID = " + sid + " AND TABLE_NAME = '" + SqlQuote(table_name) +
         "' AND STATUS = 1 AND LOCKED_BY = '" + SqlQuote(machine) + "'";
}

std::string RetryCountStatement(const std::string& sid, const std::string& table_name,
                                const std::string& machine) {
  return "SELECT RETRY_COUNT FROM [OWNER].NEEDS_SECURING WHERE " +
         HeldRowsCondition(sid, table_name, machine);
}

std::string RetryCountAndDatesStatement(const std::string& sid, const std::string& table_name,
                                        const std::string& machine, std::int32_t doc_number) {
  const std::string profile = " FROM [OWNER].PROFILE WHERE DOCNUMBER = " + FormatWhole(doc_number);
  return "SELECT RETRY_COUNT, (SELECT LAST_EDIT_DATE" + profile + "), (SELECT LAST_PRF_EDIT_DATE" +
         profile + ") FROM [OWNER].NEEDS_SECURING WHERE " +
         HeldRowsCondition(sid, table_name, machine);
}

std::string DeleteHeldRowsStatement(const std::string& sid, const std::string& table_name,
                                    const std::string& machine) {
  return "DELETE FROM [OWNER].NEEDS_SECURING WHERE " + HeldRowsCondition(sid, table_name, machine);
}

std::string EditDatesStatement(std::int32_t doc_number) {
  return "SELECT LAST_EDIT_DATE, LAST_PRF_EDIT_DATE FROM [OWNER].PROFILE WHERE DOCNUMBER = " +
         FormatWhole(doc_number);
}

std::string EditDatesUnchangedCondition(const std::string& last_edit,
                                        const std::string& last_prf_edit) {
  auto same_date = [](const char* column, const std::string& value) {
    return value.empty() ? std::string(column) + " IS NULL"
                         : std::string(column) + " = CAST('" + SqlQuote(IsoDateTime(value)) +
                               "' AS DATETIME)";
  };
  return same_date("LAST_EDIT_DATE", last_edit) + " AND " +
         same_date("LAST_PRF_EDIT_DATE", last_prf_edit);
}

std::string DeleteOwnWaitingRowStatement(std::int32_t doc_number,
                                         const std::string& unchanged_condition) {
  const std::string sid = FormatWhole(doc_number);
  return "DELETE FROM [OWNER].NEEDS_SECURING WHERE SID = " + sid +
         " AND STATUS = 0 AND TABLE_NAME = '[OWNER].PROFILE' AND EXISTS (SELECT DOCNUMBER FROM "
         "[OWNER].PROFILE WHERE DOCNUMBER = " +
         sid + " AND " + unchanged_condition + ")";
}

std::string RequeueProfileStatement(std::int32_t doc_number, bool queue_has_last_update,
                                    bool queue_has_doc_status) {
  const std::string sid = FormatWhole(doc_number);
  return std::string(
             "INSERT INTO [OWNER].NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, "
             "RETRY_COUNT") +
         (queue_has_doc_status ? ", DOCSTATUS" : "") +
         (queue_has_last_update ? ", LAST_UPDATE" : "") +
         ") SELECT '[OWNER].PROFILE', DOCNUMBER, 0, '', 0" +
         (queue_has_doc_status ? ", STATUS" : "") +
         (queue_has_last_update ? ", GETUTCDATE()" : "") +
         " FROM [OWNER].PROFILE WHERE DOCNUMBER = " + sid +
         " AND NOT EXISTS (SELECT SID FROM [OWNER].NEEDS_SECURING WHERE SID = " + sid +
         " AND TABLE_NAME = '[OWNER].PROFILE' AND (STATUS = 0 OR STATUS IS NULL))";
}

std::string WalledThingsStatement(const std::vector<std::string>& ids) {
  std::string list;
  for (const std::string& id : ids) list += (list.empty() ? "" : ", ") + id;
  return "SELECT DISTINCT THING FROM [OWNER].STOCKADE_LINK WHERE THING IN (" + list + ")";
}

std::string IsoDateTime(const std::string& value) {
  std::string iso = Trim(value);
  if (iso.size() >= 19 && iso[4] == '-' && iso[7] == '-' && iso[10] == ' ') iso[10] = 'T';
  return iso;
}

std::string UpdateRetryCountStatement(const std::string& sid, const std::string& table_name,
                                      std::int32_t retry_count, const std::string& machine) {
  return "UPDATE [OWNER].NEEDS_SECURING SET RETRY_COUNT = " + FormatWhole(retry_count) + " WHERE " +
         HeldRowsCondition(sid, table_name, machine);
}

std::string ReleaseDeleteStatement(const std::string& machine) {
  return "DELETE FROM [OWNER].NEEDS_SECURING WHERE STATUS = 8 AND LOCKED_BY = '" +
         SqlQuote(machine) + "' AND TABLE_NAME = '[OWNER].PROFILE'";
}

LetGoStatements ReleaseStatements(const std::string& machine) {
  const std::string me = SqlQuote(machine);
  return LetGoOf(
      [&me](const std::string& q) {
        return "(" + q + "STATUS <> 0 AND " + q + "LOCKED_BY = '" + me + "')";
      },
      machine);
}

std::string WallLoadStatement(bool link_columns_present) {
  std::string s = "SELECT DISTINCT THING, TABLE_NAME";
  if (link_columns_present) s += ", LINK_THING, LINK_TABLE_NAME";
  s += " FROM [OWNER].STOCKADE_LINK ORDER BY TABLE_NAME, THING";
  if (link_columns_present) s += ", LINK_TABLE_NAME, LINK_THING";
  return s;
}

std::int32_t CleanupBatchSizeFor(const std::string& batch_size_text) {
  const double tenfold = std::round(NumericValue(batch_size_text) * 10);
  if (std::isnan(tenfold) || tenfold < 2000) return 2000;
  if (tenfold > 4000) return 4000;
  return static_cast<std::int32_t>(tenfold);
}

}  // namespace stockade
