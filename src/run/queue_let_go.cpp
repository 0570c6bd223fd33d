#include "run/queue_let_go.h"

#include "session/session.h"
#include "session/text_util.h"

namespace stockade {

std::string SameDocumentRows(const std::string& what, const std::string& alias) {
  return "SELECT " + what + " FROM [OWNER].NEEDS_SECURING " + alias + " WHERE " + alias +
         ".SID = NEEDS_SECURING.SID AND " + alias + ".TABLE_NAME = NEEDS_SECURING.TABLE_NAME";
}

std::string WaitingCondition(const std::string& qualifier) {
  return "(" + qualifier + "STATUS = 0 OR " + qualifier + "STATUS IS NULL)";
}

LetGoStatements LetGoOf(const QueueRowCondition& let_go, const std::string& machine) {
  const std::string me = "'" + SqlQuote(machine) + "'";
  auto marked = [&me](const std::string& q) {
    return "(" + q + "STATUS = 8 AND " + q + "LOCKED_BY = " + me + ")";
  };
  // A marked twin is never let go of again: freeing it would make a second waiting row.
  auto letting = [&](const std::string& q) {
    return "((" + let_go(q) + ") AND (" + q + "STATUS <> 8 OR " + q + "LOCKED_BY <> " + me +
           " OR " + q + "LOCKED_BY IS NULL))";
  };
  // A row freed by this let-go: waiting, still under this workstation's name.
  auto freed = [&me](const std::string& q) {
    return "(" + WaitingCondition(q) + " AND " + q + "LOCKED_BY = " + me + ")";
  };
  const std::string own = letting("");
  // The retry count over the row and its waiting twin. A server may update row by row, so every
  // condition that reads another row holds for it whether or not the statement has changed it
  // yet: the twin then reads as marked, the row let go of as freed.
  const std::string highest = "(" + SameDocumentRows("MAX(COALESCE(T.RETRY_COUNT, 0))", "T") +
                              " AND (" + WaitingCondition("T.") + " OR " + letting("T.") + " OR " +
                              marked("T.") + "))";
  LetGoStatements out;
  out.Free = "UPDATE [OWNER].NEEDS_SECURING SET RETRY_COUNT = CASE WHEN " + own + " THEN " +
             highest + " ELSE RETRY_COUNT END, STATUS = CASE WHEN " + own +
             " THEN 0 ELSE 8 END, LOCKED_BY = " + me + " WHERE " + own + " OR (" +
             WaitingCondition("") + " AND (LOCKED_BY IS NULL OR LOCKED_BY <> " + me +
             ") AND EXISTS (" + SameDocumentRows("H.SID", "H") + " AND (" + letting("H.") + " OR " +
             freed("H.") + ")))";
  out.DeleteMarked = "DELETE FROM [OWNER].NEEDS_SECURING WHERE " + marked("");
  out.Clear = "UPDATE [OWNER].NEEDS_SECURING SET LOCKED_BY = '' WHERE " + freed("");
  return out;
}

bool RunLetGo(const LetGoStatements& statements, const StatementSender& send) {
  bool all = true;
  for (const std::string* statement :
       {&statements.Free, &statements.DeleteMarked, &statements.Clear}) {
    all = send(*statement) && all;
  }
  return all;
}

bool RunLetGo(Session& session, const LetGoStatements& statements) {
  return RunLetGo(statements, [&session](const std::string& statement) {
    return session.Sql.Execute(statement);
  });
}

}  // namespace stockade
