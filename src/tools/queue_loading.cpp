#include "tools/queue_loading.h"

#include "platform/ui/ui_port.h"
#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

std::string NotQueued(const std::string& doc_number, const std::string& queue_table) {
  return "NOT EXISTS (SELECT * FROM [OWNER].NEEDS_SECURING NS WHERE NS.SID = " + doc_number +
         " AND NS.TABLE_NAME = '[OWNER]." + queue_table + "')";
}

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

int QueueInsertTally::ReportStyle() const {
  return Rejected == 0 ? platform::ui::kMbInformation : platform::ui::kMbExclamation;
}

}  // namespace stockade
