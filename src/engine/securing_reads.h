#pragma once

// What a securing read to decide a document's trustees: each statement with the rows it answered,
// in the order asked (the link values, the author and typist, the walls, the proxies, the HR link
// rows). The queue driver asks them again when it settles a document whose own writes the queue
// trigger queues: while every answer still stands, the waiting row beside the document carries
// nothing the securing did not see.

#include <string>
#include <utility>
#include <vector>

#include "session/sql_result.h"

namespace stockade {

struct SecuringRead {
  // The profile link query's row: the values compared with the wall cache.
  bool LinkValues = false;
  std::string Statement;
  std::vector<std::string> Columns;
  SqlRows Rows;
};

struct SecuringReads {
  void Keep(std::string statement, QueryRows rows, bool link_values = false) {
    Reads.push_back(
        {link_values, std::move(statement), std::move(rows.Columns), std::move(rows.Rows)});
  }

  std::vector<SecuringRead> Reads;
};

}  // namespace stockade
