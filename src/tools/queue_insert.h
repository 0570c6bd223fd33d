#pragma once

#include <string>

namespace stockade {

// The head of an INSERT ... SELECT that queues profiles as waiting rows, up to and including
// " FROM ": the select list takes the document number from `doc_number` (a column or
// expression of the query's FROM). LAST_UPDATE is named only when the library's queue table
// has it, since an older queue table would reject every insert otherwise.
std::string ProfileQueueInsertHead(const std::string& doc_number, bool queue_has_last_update);

// Added to the condition of a DELETE that clears a document's queue rows to queue it again: it
// spares the rows a workstation holds (STATUS 1 with its name in LOCKED_BY), as the queue
// triggers do. A document queued again while it is being secured keeps its held row beside the
// new waiting one, so no other workstation takes it up before the holder lets go. (On Oracle an
// empty LOCKED_BY is NULL.)
inline constexpr const char* kSparingHeldRows =
    " AND (STATUS IS NULL OR STATUS <> 1 OR LOCKED_BY IS NULL OR LOCKED_BY = '')";

}  // namespace stockade
