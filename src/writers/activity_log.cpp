// The activity-log entry that shows in a document's history that the system secured it.

#include <utility>

#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"
#include "writers/security_writers.h"
#include "writers/writer_statements.h"
#include "writers/writer_util.h"

namespace stockade {

using writer_util::kSep;

namespace {

// Descriptions up to this many characters are written without asking the column's length.
constexpr std::size_t kShortDescription = 70;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length in characters of UTF-8 text.
std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += IsContinuationByte(c) ? 0 : 1;
  return count;
}

// The first `characters` characters of UTF-8 text, never cutting one in two.
std::string FirstCharacters(const std::string& text, std::size_t characters) {
  std::size_t pos = 0;
  for (std::size_t seen = 0; pos < text.size(); ++pos) {
    if (!IsContinuationByte(text[pos]) && seen++ == characters) break;
  }
  return text.substr(0, pos);
}

}  // namespace

bool SecurityWriters::AddActLog(const std::string& Document_Library, std::int32_t DocNumber,
                                std::int32_t Code, const std::string& Description) {
  Session& s = m_session;
  const std::string entry_library = s.CurrentLibraryName();
  bool result = false;
  try {
    if (!s.ConnectLibrary(Document_Library)) {
      s.WriteLog("Error: unable to connect to library " + Document_Library);
      s.LogError(0, "AddActLog", "");
    } else {
      result = WriteActivity(DocNumber, Code, Description);
    }
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
    result = false;
  }
  s.WriteLog(kSep);
  s.ConnectLibrary(entry_library);
  return result;
}

void SecurityWriters::NoteActivityCleared(std::int32_t doc_number, const std::string& user_name) {
  m_cleared_activity = {ToUpper(m_session.CurrentLibraryName()), doc_number, ToUpper(user_name)};
}

std::int32_t SecurityWriters::RunningUserId(const std::string& user_name) {
  const std::pair<std::string, std::string> key{ToUpper(m_session.CurrentLibraryName()),
                                                ToUpper(user_name)};
  if (const auto known = m_running_user_ids.find(key); known != m_running_user_ids.end()) {
    return known->second;
  }
  const std::int32_t id =
      writer_util::FirstWhole(Query(writer_sql::RunningUserId(user_name))).value_or(0);
  if (id != 0) m_running_user_ids.emplace(key, id);
  return id;
}

bool SecurityWriters::WriteActivity(std::int32_t doc_number, std::int32_t code,
                                    const std::string& description) {
  Session& s = m_session;
  s.ShowStatus("Adding activitylog entry for document #" + FormatWhole(doc_number) + " code " +
               FormatWhole(code) + " description \"" + description + "\" in library " +
               s.CurrentLibraryName());
  s.WriteLog(kSep);

  platform::dm::PcdSql* sql = s.pSQL();
  if (sql == nullptr) {
    throw platform::PlatformError(platform::kErrObjectRequired, "AddActLog", "Object required");
  }
  const std::int32_t key = sql->getNextKey("SYSTEMKEY");
  if (key == 0) {
    s.WriteLog(
        "Error: Unable to retrieve System_ID for inserting new row - cannot continue.\r\n(Note: "
        "If you are using Windows XP, this is a known DM vendor issue described in SD017875)");
    s.WriteLog(kSep);
    return false;
  }

  const std::string user_name = s.Dm.LibObject ? s.Dm.LibObject->UserName() : std::string();
  const std::int32_t user_id = RunningUserId(user_name);

  std::string text = description;
  if (CharacterCount(text) <= kShortDescription) {
    text = Trim(text);
  } else {
    const std::int32_t column_length =
        writer_util::FirstWhole(Query(writer_sql::ActivityDescriptionLength())).value_or(0);
    if (column_length > 0 && static_cast<std::size_t>(column_length) < CharacterCount(text)) {
      text = Trim(FirstCharacters(text, static_cast<std::size_t>(column_length)));
    }
  }

  // Earlier entries of the day are the running user's own; without a user id they cannot be
  // told from anybody else's, so none is removed. Where all of them were just deleted, none of
  // this kind is left to delete.
  const ClearedActivity cleared = std::exchange(m_cleared_activity, {});
  const bool already_cleared = cleared.DocNumber == doc_number && doc_number != 0 &&
                               cleared.Library == ToUpper(s.CurrentLibraryName()) &&
                               cleared.User == ToUpper(user_name);
  const std::int32_t engine = s.Library.DatabaseEngine;
  if (user_id != 0 && !already_cleared) {
    Execute(writer_sql::DeleteTodaysActivity(engine, code, doc_number, user_id));
  }
  return Execute(writer_sql::InsertActivity(engine, {key, doc_number, text, code, user_id}));
}

}  // namespace stockade
