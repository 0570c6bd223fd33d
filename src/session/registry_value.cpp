/*
 * Looks up one registry value by splitting a full path at its backslashes and walking a reader
 * down key by key. Every failure, including a standard exception from the reader, ends in the
 * empty Variant, so callers cannot tell the causes apart.
 */
#include "session/registry_value.h"

#include <array>
#include <exception>

#include "session/text_util.h"

namespace stockade {

platform::Variant ReadRegistryValue(platform::host::RegistryReaderFactory* factory,
                                    const std::string& registry_path) {
  static const std::array<const char*, 5> kHives = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG",
                                                    "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                    "HKEY_USERS"};
  const std::size_t first = registry_path.find('\\');
  if (first == std::string::npos || factory == nullptr) return {};
  const std::string hive_name = ToUpper(registry_path.substr(0, first));
  // Hives are numbered from 1 in the order of kHives, so HKEY_CURRENT_USER gives 3 and 0 is left
  // to mean no match.
  int hive = 0;
  for (std::size_t i = 0; i < kHives.size(); ++i) {
    if (hive_name == kHives[i]) hive = static_cast<int>(i) + 1;
  }
  if (hive == 0) return {};

  try {
    auto reader = factory->CreateRegistryReader();
    if (!reader || !reader->OpenHive(hive, "")) return {};
    std::string rest = registry_path.substr(first + 1);
    platform::Variant result;
    for (;;) {
      const std::size_t next = rest.find('\\');
      const std::string element = rest.substr(0, next);
      rest = next == std::string::npos ? std::string() : rest.substr(next + 1);
      // The walk also ends when what remains equals the current element: for A\K\K it stops at the
      // first K, opens that key and reads value K there.
      const bool last = rest.empty() || rest == element;
      // A key on the way that is missing makes the whole path missing; the last element may be
      // a value only.
      if (!reader->OpenKey(element) && !last) return {};
      result = reader->ReadValue(element);
      if (last) break;
    }
    return result;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace stockade
