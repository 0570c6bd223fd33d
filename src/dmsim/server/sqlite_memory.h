#pragma once

// SQLite's memory, handed out from small per-thread caches of freed blocks.
//
// The system's SQLite is built without its own per-connection cache of small allocations, so
// each statement run takes dozens of blocks from the C library and gives them back (cursors,
// records, values), and a trigger runs several statements for every row it sees. Here a freed
// block of up to kLargestCached bytes waits in its thread's list for the next request of its
// size class; a thread's lists are bounded, and given back to the C library when it ends.

#include <cstddef>

namespace dmsim {

inline constexpr std::size_t kLargestCached = 4096;

// Makes SQLite use these caches; only takes effect before SQLite's first use in the process.
// False when SQLite refused (it was in use already), which leaves its own allocator in place.
bool UseCachedSqliteMemory();

}  // namespace dmsim
