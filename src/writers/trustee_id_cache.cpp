/*
 * Lookup is a linear scan that compares the kind before the strings, and Add runs the same scan
 * first, so a key is stored once; nullopt means not cached yet, not that the trustee is missing.
 */
#include "writers/trustee_id_cache.h"

namespace stockade {

std::optional<std::int32_t> TrusteeIdCache::Find(const std::string& library, TrusteeKind kind,
                                                 const std::string& name) const {
  for (const Entry& entry : m_entries) {
    if (entry.Kind == kind && entry.Name == name && entry.Library == library) {
      return entry.SystemId;
    }
  }
  return std::nullopt;
}

void TrusteeIdCache::Add(const std::string& library, TrusteeKind kind, const std::string& name,
                         std::int32_t system_id) {
  if (Find(library, kind, name)) return;
  m_entries.push_back({library, kind, name, system_id});
}

}  // namespace stockade
