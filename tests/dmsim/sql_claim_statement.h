/*
 * Builds the text of two statements that work as a pair. The claim marks queue rows with STATUS 1
 * and a machine name, and the read-back finds rows by that same mark, so it must run after the
 * claim and with the same machine and owner. Nothing is executed here.
 */
#pragma once

// The queue claim statement, put together the way the queue driver builds it for the SQL
// Server engine, so tests run the system's own text.

#include <string>

namespace dmsim_test {

struct ClaimOptions {
  std::string Machine = "M";
  int BatchSize = 50;
  bool ProfileClaim = true;  // false: the plain claim
  bool Descending = false;
  bool Odd = false;
};

inline std::string ClaimStatement(const ClaimOptions& o, const std::string& owner = "DOCSADM") {
  // DESC applies to SID alone; rows with fewer retries come first either way.
  const std::string order = std::string("RETRY_COUNT ASC, SID") + (o.Descending ? " DESC" : "");
  std::string s = "UPDATE " + owner + ".NEEDS_SECURING SET STATUS = 1, LOCKED_BY = '" + o.Machine +
                  "' ";
  // The batch is picked before the conditions below are applied, so 50 is an upper limit: picked
  // rows that fail them are not replaced by others. A size of 0 or less drops the limit.
  if (o.BatchSize > 0) {
    s += "FROM (SELECT TOP " + std::to_string(o.BatchSize) + " * FROM " + owner +
         ".NEEDS_SECURING ORDER BY " + order + ") AS NS WHERE NS.SID = " + owner +
         ".NEEDS_SECURING.SID AND ";
  } else {
    s += "WHERE ";
  }
  // The outer parentheses keep the OR together before the AND terms that follow. Rows already
  // locked by this machine are claimed again whatever their STATUS.
  s += "((NEEDS_SECURING.STATUS = 0 OR NEEDS_SECURING.STATUS IS NULL) OR "
       "(NEEDS_SECURING.LOCKED_BY = '" +
       o.Machine + "')) AND NEEDS_SECURING.SID NOT IN (SELECT DISTINCT DOCNUMBER FROM " + owner +
       ".CHECKOUT WHERE CHECKOUT_DATE = GETUTCDATE())";
  if (o.Odd) s += " AND (NEEDS_SECURING.SID % 2) <> 0";
  if (o.ProfileClaim) {
    s += " AND NEEDS_SECURING.SID IN (SELECT DOCNUMBER FROM " + owner +
         ".PROFILE WHERE STATUS IN (0, 3)) AND NEEDS_SECURING.TABLE_NAME = '" + owner +
         ".PROFILE'";
  }
  return s;
}

inline std::string ReadBackStatement(const std::string& machine, const std::string& owner = "DOCSADM") {
  return "SELECT DISTINCT SID, TABLE_NAME FROM " + owner +
         ".NEEDS_SECURING WHERE STATUS = 1 AND LOCKED_BY = '" + machine + "' ORDER BY SID";
}

}  // namespace dmsim_test
