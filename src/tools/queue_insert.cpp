/*
 * Builds the head of the queueing INSERT, where LAST_UPDATE and its GETUTCDATE() value appear
 * together or not at all, keeping both lists equally long.
 */
#include "tools/queue_insert.h"

namespace stockade {

std::string ProfileQueueInsertHead(const std::string& doc_number, bool queue_has_last_update) {
  return std::string(
             "INSERT INTO [OWNER].NEEDS_SECURING (TABLE_NAME, SID, STATUS, LOCKED_BY, "
             "RETRY_COUNT") +
         (queue_has_last_update ? ", LAST_UPDATE" : "") + ") SELECT '[OWNER].PROFILE', " +
         doc_number + ", 0, '', 0" + (queue_has_last_update ? ", GETUTCDATE()" : "") + " FROM ";
}

}  // namespace stockade
