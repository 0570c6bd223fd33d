#include "run/queue_let_go.h"

#include "session/session.h"

namespace stockade {

std::string SameDocumentRows(const std::string& what, const std::string& alias) {
  return "SELECT " + what + " FROM [OWNER].NEEDS_SECURING " + alias + " WHERE " + alias +
         ".SID = NEEDS_SECURING.SID AND " + alias + ".TABLE_NAME = NEEDS_SECURING.TABLE_NAME";
}

std::string WaitingCondition(const std::string& qualifier) {
  return "(" + qualifier + "STATUS = 0 OR " + qualifier + "STATUS IS NULL)";
}

LetGoStatements LetGoOf(const QueueRowCondition& let_go) {
  const std::string waiting_twin =
      SameDocumentRows("W.SID", "W") + " AND " + WaitingCondition("W.");
  const std::string highest_let_go =
      "(" + SameDocumentRows("MAX(H.RETRY_COUNT)", "H") + " AND " + let_go("H.") + ")";
  LetGoStatements out;
  out.RaiseWaiting = "UPDATE [OWNER].NEEDS_SECURING SET RETRY_COUNT = " + highest_let_go +
                     " WHERE " + WaitingCondition("") + " AND COALESCE(RETRY_COUNT, 0) < " +
                     highest_let_go;
  out.DeleteTwinned = "DELETE FROM [OWNER].NEEDS_SECURING WHERE " + let_go("") + " AND EXISTS (" +
                      waiting_twin + ")";
  // A row whose twin was written after the delete above stays held, to be let go next time.
  out.Free = "UPDATE [OWNER].NEEDS_SECURING SET STATUS = 0, LOCKED_BY = '' WHERE " + let_go("") +
             " AND NOT EXISTS (" + waiting_twin + ")";
  return out;
}

void RunLetGo(Session& session, const LetGoStatements& statements) {
  for (const std::string* statement :
       {&statements.RaiseWaiting, &statements.DeleteTwinned, &statements.Free}) {
    session.Sql.Execute(*statement);
  }
}

}  // namespace stockade
