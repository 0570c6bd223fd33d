/*
 * Reads and writes single values in TARN_SETTINGS through the session's SQL gateway. Reading and
 * writing share one check of the address, one address clause and one choice of value column, so a
 * read looks where a write put the value. Platform errors end here and are logged: a read then
 * gives the default, and a write reports the error's text.
 */
#include "app/tarn_settings.h"

#include "platform/error.h"
#include "session/session.h"
#include "session/sql_gateway.h"
#include "session/sql_result.h"
#include "session/text_util.h"

namespace stockade {

namespace {

// Any type but 1 counts as a number here, so callers let Addressable turn unknown types away
// first.
const char* ValueColumn(std::int32_t key_type) { return key_type == 1 ? "CHAR_VAL" : "INT_VAL"; }

}  // namespace

// SqlQuote gives the text without enclosing quotes, so they are added here; SqlLiteral, used in
// the INSERT, brings its own.
std::string TarnSettingsTable::AddressClause(const std::string& master_key,
                                             const std::string& section_key,
                                             const std::string& sub_key) {
  return " WHERE  MASTER_KEY = '" + SqlQuote(master_key) + "' AND SECTION_KEY = '" +
         SqlQuote(section_key) + "' AND SUB_KEY = '" + SqlQuote(sub_key) + "'";
}

bool TarnSettingsTable::Addressable(const std::string& master_key, const std::string& section_key,
                                    const std::string& sub_key, std::int32_t key_type) const {
  if (!m_session.Library.SettingsTablePresent) return false;
  if (key_type != 1 && key_type != 2) return false;
  return !master_key.empty() && !section_key.empty() && !sub_key.empty();
}

std::string TarnSettingsTable::GetTarnSetting(const std::string& master_key,
                                              const std::string& section_key,
                                              const std::string& sub_key, std::int32_t key_type,
                                              const std::string& default_value) {
  Session& s = m_session;
  if (!Addressable(master_key, section_key, sub_key, key_type)) return default_value;
  SessionLog::VerboseSuspension quiet(s.Log, true);
  std::string result = default_value;
  try {
    const SqlResult found =
        s.Sql.Run(std::string("SELECT ") + ValueColumn(key_type) + " FROM [OWNER].TARN_SETTINGS" +
                  AddressClause(master_key, section_key, sub_key));
    // A refused statement and an empty result both leave the default in place. When several rows
    // match, the first value counts.
    if (found.Accepted() && found.RowCount() != 0) result = found.CopyRows().FirstValue();
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
    result = default_value;
  }
  return result;
}

TarnSettingWrite TarnSettingsTable::SaveTarnSetting(const std::string& master_key,
                                                    const std::string& section_key,
                                                    const std::string& sub_key,
                                                    std::int32_t key_type,
                                                    const std::string& value) {
  Session& s = m_session;
  TarnSettingWrite write;
  if (!Addressable(master_key, section_key, sub_key, key_type)) return write;
  SessionLog::VerboseSuspension quiet(s.Log, true);
  // A number goes into the statement without quotes, so the text is reduced to a whole number
  // first: "12 days" is written as 12.
  const std::string value_text =
      key_type == 1 ? SqlLiteral(value) : FormatWhole(NumericValue(value));
  // The server's text for a statement it did not accept; false then.
  auto accepted = [&write](const SqlResult& result) {
    if (result.Accepted()) return true;
    write.Refusal = SqlGateway::StripBracketedPrefixes(Trim(result.ErrDescription()));
    if (write.Refusal.empty()) write.Refusal = "the statement could not be run";
    return false;
  };
  try {
    // The inner block ends the UPDATE's result before the INSERT runs; only the row count outlives
    // it.
    std::int32_t updated_rows = 0;
    {
      const SqlResult updated =
          s.Sql.Run(std::string("UPDATE [OWNER].TARN_SETTINGS SET KEY_TYPE = ") +
                    FormatWhole(key_type) + ", " + ValueColumn(key_type) + " = " + value_text +
                    AddressClause(master_key, section_key, sub_key));
      // A refused UPDATE does not tell whether the row exists, so no INSERT may follow it.
      if (!accepted(updated)) return write;
      updated_rows = updated.RowsAffected();
    }
    // An UPDATE that was accepted but touched no row means that the address has no row yet, and
    // only then is one inserted.
    write.Stored = updated_rows != 0;
    if (write.Stored) return write;
    const SqlResult inserted = s.Sql.Run(
        std::string("INSERT INTO [OWNER].TARN_SETTINGS (MASTER_KEY, SECTION_KEY, SUB_KEY, "
                    "KEY_TYPE, ") +
        ValueColumn(key_type) + ") VALUES(" + SqlLiteral(master_key) + "," +
        SqlLiteral(section_key) + "," + SqlLiteral(sub_key) + "," + FormatWhole(key_type) + ", " +
        value_text + ")");
    // accepted() comes first because it fills in Refusal. An INSERT that is accepted but adds no
    // row gives Stored false with an empty Refusal.
    write.Stored = accepted(inserted) && inserted.RowsAffected() != 0;
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
    write.Stored = false;
    write.Refusal = error.what();
  }
  return write;
}

}  // namespace stockade
