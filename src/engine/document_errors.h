#pragma once

// The Error lines a securing logged that the run's exit status reports, by kind.

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace stockade {

struct DocumentErrors {
  // The Error lines of wall rows that wrote nothing (they name no one the library knows, or their
  // rights cannot be read) and of a walled document left closed because its walls name no one.
  std::vector<std::string> WallErrors;
  // The Error lines of statements the server refused that failed the document (one that closes
  // it or takes a reader away, or a trustee write), of a read that could not be had, and of a
  // document without walls whose rows could not be written.
  std::vector<std::string> RefusedWrites;
  // The Error line of an activity entry that was not written: the document is secured all the
  // same, but its history lacks the entry.
  std::vector<std::string> ActivityErrors;

  // Appends `more`'s lines after this one's, kind by kind.
  void Append(DocumentErrors&& more) {
    for (auto [to, from] :
         {std::pair{&WallErrors, &more.WallErrors}, std::pair{&RefusedWrites, &more.RefusedWrites},
          std::pair{&ActivityErrors, &more.ActivityErrors}}) {
      to->insert(to->end(), std::make_move_iterator(from->begin()),
                 std::make_move_iterator(from->end()));
    }
  }
};

}  // namespace stockade
