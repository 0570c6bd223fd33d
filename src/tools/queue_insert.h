#pragma once

#include <string>

namespace stockade {

// The head of an INSERT ... SELECT that queues profiles as waiting rows, up to and including
// " FROM ": the select list takes the document number from `doc_number` (a column or
// expression of the query's FROM). LAST_UPDATE is named only when the library's queue table
// has it, since an older queue table would reject every insert otherwise.
std::string ProfileQueueInsertHead(const std::string& doc_number, bool queue_has_last_update);

}  // namespace stockade
