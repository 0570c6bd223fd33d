#pragma once

#include <cstdint>
#include <string>

namespace stockade {

class Session;

// The value column of a TARN_SETTINGS row.
enum class SettingKeyType : std::int32_t { Text = 1, Number = 2 };

// What became of a write of one value: stored, or not (nothing was run, or the server refused a
// statement, whose text Refusal then holds). A write that is not stored leaves the row as it was.
struct TarnSettingWrite {
  bool Stored = false;
  std::string Refusal;

  explicit operator bool() const { return Stored; }
};

// One value of the current library's TARN_SETTINGS, addressed by MASTER_KEY, SECTION_KEY and
// SUB_KEY. Nothing runs when the library has no such table, the key type is unknown or a key is
// empty (an empty key would widen the address to rows that are not the caller's). The statements
// stay out of the log. Keys and text values are quoted, so a quote in them is stored as it is.
class TarnSettingsTable {
 public:
  explicit TarnSettingsTable(Session& session) : m_session(session) {}

  // The stored value as the passthrough gives it (text), or the default when there is no row.
  std::string GetTarnSetting(const std::string& master_key, const std::string& section_key,
                             const std::string& sub_key, std::int32_t key_type,
                             const std::string& default_value);
  // Writes the value into the address's rows where it has any, and inserts a row where it has
  // none: the address never goes without its row, even for a moment, and a refused write leaves
  // the old value standing. A number value is the whole number its text begins with (0 when
  // none).
  TarnSettingWrite SaveTarnSetting(const std::string& master_key, const std::string& section_key,
                                   const std::string& sub_key, std::int32_t key_type,
                                   const std::string& value);

  // " WHERE  MASTER_KEY = '...' AND SECTION_KEY = '...' AND SUB_KEY = '...'".
  static std::string AddressClause(const std::string& master_key, const std::string& section_key,
                                   const std::string& sub_key);

 private:
  bool Addressable(const std::string& master_key, const std::string& section_key,
                   const std::string& sub_key, std::int32_t key_type) const;

  Session& m_session;
};

}  // namespace stockade
