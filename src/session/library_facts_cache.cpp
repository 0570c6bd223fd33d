/*
 * Sizes the table of library facts, finds an entry by its upper-cased name and flags presence
 * cells; Create has to run first, since Cell throws on an empty table.
 */
#include "session/library_facts_cache.h"

#include "session/text_util.h"

namespace stockade {

void LibraryFactsCache::Create(int library_count) {
  // A count of 3 gives entries 0 to 3; a negative count still leaves entry 0.
  LibraryArray.assign(static_cast<std::size_t>(library_count < 0 ? 0 : library_count) + 1,
                      LibraryInfo{});
}

int LibraryFactsCache::FindIndex(const std::string& name) const {
  const std::string wanted = ToUpper(name);
  for (int i = 1; i <= LibraryCount(); ++i) {
    if (ToUpper(LibraryArray[i][cell::kName]) == wanted) return i;
  }
  return 0;
}

void LibraryFactsCache::MarkPresent(const std::string& library_name, int cell_number) {
  const int index = FindIndex(library_name);
  // An unknown name is dropped here, because entry 0 is shared by all unlisted libraries.
  if (index > 0) Cell(index, cell_number) = "-1";
}

}  // namespace stockade
