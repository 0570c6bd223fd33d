#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stockade {

// A trustee is a DM person (PEOPLE.USER_ID) or group (GROUPS.GROUP_ID).
enum class TrusteeKind { Person, Group };

// The callers' trustee kind flag: 1 is a person, any other value a group.
inline TrusteeKind TrusteeKindOf(std::int32_t pog_flag) {
  return pog_flag == 1 ? TrusteeKind::Person : TrusteeKind::Group;
}

// SYSTEM_IDs of the trustees already looked up, kept for the life of the process so that a run
// that writes the same few trustees on many documents asks the database once per trustee.
// An entry is keyed by the library, the kind and the name, each compared exactly: a person and
// a group of the same name are two trustees with their own ids, and a name looked up in one
// library is looked up again in another. Entries are never changed or removed.
class TrusteeIdCache {
 public:
  std::optional<std::int32_t> Find(const std::string& library, TrusteeKind kind,
                                   const std::string& name) const;
  // Adds an entry unless the key is there already (the first id found stays).
  void Add(const std::string& library, TrusteeKind kind, const std::string& name,
           std::int32_t system_id);
  std::size_t Count() const { return m_entries.size(); }

 private:
  struct Entry {
    std::string Library;
    TrusteeKind Kind;
    std::string Name;
    std::int32_t SystemId;
  };
  std::vector<Entry> m_entries;
};

}  // namespace stockade
