/*
 * Supplies the conditions that keep bulk queueing from doubling waiting rows or deleting held
 * ones, and tallies what its INSERT statements did.
 */
#include "tools/queue_loading.h"

#include "platform/ui/ui_port.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

std::string NotWaiting(const std::string& doc_number, const std::string& queue_table) {
  return "NOT EXISTS (SELECT * FROM [OWNER].NEEDS_SECURING NS WHERE NS.SID = " + doc_number +
         " AND NS.TABLE_NAME = '[OWNER]." + queue_table +
         "' AND (NS.STATUS IS NULL OR NS.STATUS = 0))";
}

std::string HeldRowsSpared(bool oracle) {
  return oracle ? " AND (STATUS IS NULL OR STATUS <> 1 OR LOCKED_BY IS NULL)"
                : " AND (STATUS IS NULL OR STATUS <> 1 OR LOCKED_BY IS NULL OR LOCKED_BY = '')";
}

// Only a returned row count makes a statement accepted, even a count of 0. A refusal and a failed
// call both leave `counted` false and raise Rejected once.
void QueueInsertTally::Run(Session& session, const std::string& statement) {
  bool counted = false;
  Skipping([&] {
    if (const std::optional<std::int32_t> added = session.Sql.ExecuteCounting(statement)) {
      if (*added > 0) Added += *added;
      counted = true;
    }
  });
  if (!counted) ++Rejected;
}

std::string QueueInsertTally::Report(const std::string& text) const {
  if (Rejected == 0) return text;
  return text + ";\r\nWarning: " + FormatWhole(Rejected) +
         " statement(s) adding documents were rejected by the database";
}

// Follows the same test as Report, so the warning line and the warning icon appear together.
int QueueInsertTally::ReportStyle() const {
  return Rejected == 0 ? platform::ui::kMbInformation : platform::ui::kMbExclamation;
}

}  // namespace stockade
