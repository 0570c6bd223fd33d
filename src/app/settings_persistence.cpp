/*
 * Carries the options between the session's RunOptions, the per-user settings store and the
 * TARN_SETTINGS table of the primary library. kOptionKeys gives each option a function that forms
 * its text and one that takes it back, so saving and restoring are loops over the same entries.
 * SaveSettings writes the per-user store and, where the primary library has the table, the table
 * too; RestoreSettings reads the options and pause days from one of the two. Both change the
 * session's current library on the way and have to connect back. Window position and library ticks
 * live in the per-user store only.
 */
#include "app/settings_persistence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "session/session.h"
#include "session/sql_gateway.h"
#include "session/text_util.h"

namespace stockade {

namespace {

// The section names are part of the stored keys: with another spelling, values saved earlier would
// no longer be found.
constexpr const char* kGeneral = "General";
constexpr const char* kPauseDaysSection = "PauseDays";

// True has two stored spellings, "1" for a flag and "-1" for a tick. TakeFlag refuses "-1", so a
// value written by Tick has to be read by TakeTick.
std::string Flag(bool value) { return value ? "1" : "0"; }
std::string Tick(bool ticked) { return ticked ? "-1" : "0"; }

// A check box takes 0 or 1 and nothing else.
bool TakeFlag(bool& control, const std::string& value) {
  const auto number = StrictNumber(value);
  if (!number || (*number != 0 && *number != 1)) return false;
  control = *number == 1;
  return true;
}

// A list tick: set for a non-zero number, cleared for 0.
bool TakeTick(bool& tick, const std::string& value) {
  const auto number = StrictNumber(value);
  if (!number) return false;
  tick = *number != 0;
  return true;
}

// Takes a whole number from 0 to entries - 1: with 3 entries "2" is taken, while "3", "-1" and
// "1.5" are refused and the control keeps its value.
bool TakeChoice(int& control, const std::string& value, int entries) {
  const auto number = StrictNumber(value);
  if (!number || *number != std::floor(*number) || *number < 0 || *number >= entries) return false;
  control = static_cast<int>(*number);
  return true;
}

// "#0" of the number the text begins with.
std::string WholeForm(const std::string& text) { return FormatWhole(NumericValue(text)); }

// "HH:MM" of a time text such as "9:30"; any other text as it is.
std::string TimeForm(const std::string& text) {
  const std::string t = Trim(text);
  const std::size_t colon = t.find(':');
  // One or two hour digits and exactly two minute digits: "9:30" has its colon at 1 and length 4 =
  // 1 + 3, while "9:3" is returned trimmed but otherwise unchanged.
  if (colon == std::string::npos || colon == 0 || colon > 2 || t.size() != colon + 3) return t;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i != colon && (t[i] < '0' || t[i] > '9')) return t;
  }
  // With at most two characters on each side, all of them digits by now, std::stoi can neither
  // throw nor overflow.
  const int hours = std::stoi(t.substr(0, colon));
  const int minutes = std::stoi(t.substr(colon + 1));
  if (hours > 23 || minutes > 59) return t;
  return FormatTwoDigits(hours) + ":" + FormatTwoDigits(minutes);
}

// One option of the General section: its key, its TARN_SETTINGS key type, its value form and
// how its control takes a stored value (false: the control keeps its value).
struct OptionKey {
  const char* Key;
  // Goes along with each table read and write of the option: 1 for the two pause times, 2 for the
  // rest.
  std::int32_t KeyType;
  // Plain function pointers, so the lambdas may capture nothing; the macros paste the field name
  // into their bodies instead.
  std::string (*Form)(const RunOptions&);
  bool (*Take)(RunOptions&, const std::string&);
};

// clang-format off
#define STOCKADE_FLAG_KEY(field)                                                  \
  OptionKey{#field, 2, [](const RunOptions& o) { return Flag(o.field); },         \
            [](RunOptions& o, const std::string& v) { return TakeFlag(o.field, v); }}
// Take stores the text unchecked; the number is formed only when the option is written, so a text
// "5 min" is saved as "5".
#define STOCKADE_WHOLE_KEY(field)                                                 \
  OptionKey{#field, 2, [](const RunOptions& o) { return WholeForm(o.field); },    \
            [](RunOptions& o, const std::string& v) { return o.field = v, true; }}
// `entries` is the number of choices, one more than the highest value taken.
#define STOCKADE_CHOICE_KEY(field, entries)                                       \
  OptionKey{#field, 2, [](const RunOptions& o) { return FormatWhole(o.field); },  \
            [](RunOptions& o, const std::string& v) {                            \
              return TakeChoice(o.field, v, entries);                             \
            }}
// Like the whole numbers, a time is taken as it comes and brought to its form on writing: "9:30"
// is saved as "09:30".
#define STOCKADE_TIME_KEY(field)                                                  \
  OptionKey{#field, 1, [](const RunOptions& o) { return TimeForm(o.field); },     \
            [](RunOptions& o, const std::string& v) { return o.field = v, true; }}
// clang-format on

// In the order of the per-user store.
const std::array<OptionKey, 18> kOptionKeys = {
    STOCKADE_FLAG_KEY(Loop),
    STOCKADE_WHOLE_KEY(Loop_Delay),
    STOCKADE_WHOLE_KEY(Retry_Count),
    STOCKADE_WHOLE_KEY(BatchSize),
    STOCKADE_FLAG_KEY(LockComputer),
    STOCKADE_FLAG_KEY(AppendRights),
    STOCKADE_FLAG_KEY(InheritanceOption),
    STOCKADE_FLAG_KEY(MarkUnavailable),
    STOCKADE_FLAG_KEY(DisplayErrors),
    STOCKADE_FLAG_KEY(HideDeletedDocs),
    STOCKADE_FLAG_KEY(HideDeletedWalledDocs),
    STOCKADE_FLAG_KEY(ParentRightsMerge),
    STOCKADE_CHOICE_KEY(FolderOption, 3),
    STOCKADE_CHOICE_KEY(RemoveSecurity, 4),
    STOCKADE_CHOICE_KEY(RecordsOption, 3),
    STOCKADE_FLAG_KEY(UsePauseTime),
    STOCKADE_TIME_KEY(PauseStart),
    STOCKADE_TIME_KEY(PauseEnd),
};

#undef STOCKADE_FLAG_KEY
#undef STOCKADE_WHOLE_KEY
#undef STOCKADE_CHOICE_KEY
#undef STOCKADE_TIME_KEY

// The order in which the options are written to TARN_SETTINGS: Lock on Go! comes later there.
constexpr std::array<const char*, 18> kTableOrder = {"Loop",
                                                     "Loop_Delay",
                                                     "Retry_Count",
                                                     "BatchSize",
                                                     "AppendRights",
                                                     "InheritanceOption",
                                                     "MarkUnavailable",
                                                     "DisplayErrors",
                                                     "HideDeletedDocs",
                                                     "HideDeletedWalledDocs",
                                                     "LockComputer",
                                                     "ParentRightsMerge",
                                                     "FolderOption",
                                                     "RemoveSecurity",
                                                     "RecordsOption",
                                                     "UsePauseTime",
                                                     "PauseStart",
                                                     "PauseEnd"};

// Compares the characters, not the pointers. An unknown name yields the first option, so each name
// in kTableOrder has to match a Key exactly.
const OptionKey& FindKey(const char* key) {
  for (const OptionKey& option : kOptionKeys) {
    if (std::string_view(option.Key) == key) return option;
  }
  return kOptionKeys.front();
}

// Ticks are stored by library name, not by position, so they survive a reordered list; the prefix
// keeps a library's name apart from the option keys in the same section.
std::string LibraryKey(const std::string& entry_name) { return "Library " + entry_name; }

// A window edge farther than this from the origin, in twips, lies on no screen (about 11 m).
constexpr double kFarthestEdge = 1.0e7;

// Whether at least half of the window lies on the screens; a system that names no screen cannot
// tell, and is believed.
bool MostlyOnScreen(const TwipsRect& place, const std::vector<TwipsRect>& screens) {
  if (screens.empty()) return true;
  // The length two spans share, 0 when they lie apart: 0 to 100 and 60 to 160 share min(100, 160)
  // - max(0, 60) = 40.
  auto overlap = [](std::int64_t start, std::int64_t length, std::int64_t other_start,
                    std::int64_t other_length) {
    return std::max<std::int64_t>(
        0, std::min(start + length, other_start + other_length) - std::max(start, other_start));
  };
  // Areas in square twips outgrow 32 bits quickly: 60000 by 40000 is already 2,400,000,000.
  std::int64_t shown = 0;
  for (const TwipsRect& screen : screens) {
    shown += overlap(place.Left, place.Width, screen.Left, screen.Width) *
             overlap(place.Top, place.Height, screen.Top, screen.Height);
  }
  // Doubling the shown area avoids a division. A 10000 by 8000 window with 5000 of its width
  // visible shows 40,000,000 of 80,000,000 and just passes.
  return 2 * shown >= static_cast<std::int64_t>(place.Width) * place.Height;
}

}  // namespace

SettingsPersistence::SettingsPersistence(Session& session, TarnSettingsTable& table,
                                         MainWindowView& view, bool& is_locked)
    : m_session(session), m_table(table), m_view(view), m_is_locked(is_locked) {}

// A missing store and a failing one both give the default. The restoring code passes the present
// value as that default, so options survive an unreadable store unchanged.
std::string SettingsPersistence::GetUserSetting(const std::string& section, const std::string& key,
                                                const std::string& default_value) {
  platform::host::SettingsStore* store = m_session.Host().Settings;
  if (store == nullptr) return default_value;
  try {
    return store->GetSetting(m_session.Process.ProductName, section, key, default_value);
  } catch (const platform::PlatformError&) {
    return default_value;
  }
}

// A failed write is swallowed without a log line, so one refused key does not keep the following
// ones from being tried.
void SettingsPersistence::SaveUserSetting(const std::string& section, const std::string& key,
                                          const std::string& value) {
  platform::host::SettingsStore* store = m_session.Host().Settings;
  if (store == nullptr) return;
  try {
    store->SaveSetting(m_session.Process.ProductName, section, key, value);
  } catch (const platform::PlatformError&) {
  }
}

// True means that the primary library is now the session's current one. Otherwise the reason is
// logged, with `purpose` as the middle of the sentence, and the caller works with the per-user
// store alone.
bool SettingsPersistence::ConnectPrimaryLibrary(const std::string& purpose) {
  Session& s = m_session;
  std::string primary;
  try {
    if (s.Dm.FusionApp) {
      if (auto library = s.Dm.FusionApp->PrimaryLibrary()) primary = library->Name();
    }
  } catch (const platform::PlatformError&) {
  }
  if (!primary.empty() && s.ConnectLibrary(primary)) return true;
  const std::string problem = primary.empty()
                                  ? "The primary library is not known"
                                  : "Unable to connect to the primary library " + primary;
  s.WriteLog("Warning: " + problem + " - " + purpose + " the per-user settings store only");
  s.WriteLog(kSeparatorLine);
  return false;
}

// Callers run this even when the primary library could not be reached. An empty name means that no
// library was current before, so there is nothing to return to.
void SettingsPersistence::ConnectBack(const std::string& remembered) {
  if (remembered.empty() || !m_session.Dm.FusionApp) return;
  m_session.ConnectLibrary(remembered);
}

// Removes only this product's rows of the section 'PauseTime'; the PauseDays rows are kept. It is
// called while the primary library is connected, before ConnectBack.
void SettingsPersistence::DeleteObsoletePauseTimeRows() {
  Session& s = m_session;
  s.Sql.Execute("DELETE FROM [OWNER].TARN_SETTINGS WHERE MASTER_KEY = '" +
                SqlQuote(s.Process.ProductName) + "' AND SECTION_KEY = 'PauseTime'");
}

// Returns an empty string, or the message about what the table refused. Having no primary library
// or no table is not reported that way: the per-user store then holds the settings and the log has
// the warning.
std::string SettingsPersistence::SaveSettings() {
  Session& s = m_session;
  // Taken before ConnectPrimaryLibrary, which changes the current library.
  const std::string remembered = s.CurrentLibraryName();
  const bool on_primary = ConnectPrimaryLibrary("the options are saved to");

  s.ShowStatus("Saving settings to Registry");
  s.WriteLog(kSeparatorLine);
  // With m_keep_stored_ticks set no tick is written, and the ones stored earlier stay as they are.
  for (std::size_t i = 0; i < s.LibBox.Count() && !m_keep_stored_ticks; ++i) {
    const auto& entry = s.LibBox.At(i);
    SaveUserSetting(kGeneral, LibraryKey(entry.Name), Tick(entry.Ticked));
  }
  for (const OptionKey& option : kOptionKeys) {
    SaveUserSetting(kGeneral, option.Key, option.Form(s.Options));
  }
  for (std::size_t day = 0; day < kPauseDayNames.size(); ++day) {
    SaveUserSetting(kPauseDaysSection, kPauseDayNames[day], Tick(s.Options.PauseDays[day]));
  }

  std::string not_saved;
  if (on_primary && s.Library.SettingsTablePresent) {
    s.ShowStatus("Saving settings to TARN_SETTINGS in library " + s.CurrentLibraryName());
    s.WriteLog(kSeparatorLine);
    not_saved = SaveToTable();
  }

  // Only after SaveToTable, which writes to the current library and names it in its message.
  ConnectBack(remembered);
  const TwipsRect place = m_view.Geometry();
  SaveUserSetting(kGeneral, "Screen.Left", FormatWhole(place.Left));
  SaveUserSetting(kGeneral, "Screen.Top", FormatWhole(place.Top));
  // LogMethod and Process_Order are not in kOptionKeys, so they never reach the table and are
  // saved here by hand.
  SaveUserSetting(kGeneral, "LogMethod", Flag(s.Options.LogMethod));
  SaveUserSetting(kGeneral, "Process_Order", Flag(s.Options.Process_Order));
  if (!not_saved.empty()) s.WriteLog("Error: " + not_saved);
  s.ShowStatus("Finished Saving configuration settings");
  s.WriteLog(kSeparatorLine);
  return not_saved;
}

// Tries each option and pause day and gathers the refused keys, so that a single refusal does not
// stop the rest. The result is empty when all were written.
std::string SettingsPersistence::SaveToTable() {
  Session& s = m_session;
  const std::string& product = s.Process.ProductName;
  std::size_t writes = 0;
  std::vector<std::string> refused_keys;
  std::string refusal;
  // Once another writer's lock has refused a write, every further one would wait out the
  // server's lock timeout to be refused as well: they are not sent.
  bool locked = false;
  auto save = [&](const char* section, const std::string& key, std::int32_t key_type,
                  const std::string& value) {
    // Counts the unsent writes too, so that it can be compared with the number of refused keys
    // below.
    ++writes;
    if (!locked) {
      const TarnSettingWrite write =
          m_table.SaveTarnSetting(product, section, key, key_type, value);
      if (write) return;
      // The first refusal is kept as the reason; later ones add only their keys.
      if (refusal.empty()) refusal = write.Refusal.empty() ? "not written" : write.Refusal;
      locked = SqlGateway::IsLockTimeout(write.Refusal);
    }
    // Reached both by a refused write and by one not sent because of the lock.
    refused_keys.push_back(key);
  };
  for (const char* key : kTableOrder) {
    const OptionKey& option = FindKey(key);
    save(kGeneral, option.Key, option.KeyType, option.Form(s.Options));
  }
  // The delete touches the same table and would wait for the same lock.
  if (!locked) DeleteObsoletePauseTimeRows();
  for (std::size_t day = 0; day < kPauseDayNames.size(); ++day) {
    save(kPauseDaysSection, kPauseDayNames[day], 2, Tick(s.Options.PauseDays[day]));
  }
  if (refused_keys.empty()) return "";
  std::string why = locked ? "locked by another writer" : refusal;
  // Keys are named only when some of the writes went through, as in "Loop, BatchSize: " and the
  // refusal; when all were refused, the reason alone says enough.
  if (!locked && refused_keys.size() < writes) {
    std::string keys;
    for (const std::string& key : refused_keys) keys += (keys.empty() ? "" : ", ") + key;
    why = keys + ": " + refusal;
  }
  return "Settings not saved in " + s.CurrentLibraryName() + " (" + why +
         "); they are kept for this user only";
}

// Options and pause days come from the table or from the per-user store, never mixed. The window's
// place and Process_Order follow from the per-user store in either case, and the library ticks too
// unless keep_library_ticks is set.
void SettingsPersistence::RestoreSettings(bool keep_library_ticks) {
  Session& s = m_session;
  const std::string& product = s.Process.ProductName;
  const std::string remembered = s.CurrentLibraryName();
  const bool on_primary = ConnectPrimaryLibrary("the options are restored from");

  if (on_primary && s.Library.SettingsTablePresent) {
    s.ShowStatus("Retrieving settings from TARN_SETTINGS in library " + s.CurrentLibraryName());
    s.WriteLog(kSeparatorLine);
    for (const OptionKey& option : kOptionKeys) {
      // The option's present value, in its stored form, serves as the default for the lookup.
      const std::string value = m_table.GetTarnSetting(product, kGeneral, option.Key,
                                                       option.KeyType, option.Form(s.Options));
      // The result is ignored on purpose: a refused value leaves the option as it was, and the
      // remaining keys are still read.
      option.Take(s.Options, value);
    }
    DeleteObsoletePauseTimeRows();
    for (std::size_t day = 0; day < kPauseDayNames.size(); ++day) {
      TakeTick(s.Options.PauseDays[day],
               m_table.GetTarnSetting(product, kPauseDaysSection, kPauseDayNames[day], 2,
                                      Tick(s.Options.PauseDays[day])));
    }
  } else {
    s.ShowStatus("Retrieving settings from Registry");
    s.WriteLog(kSeparatorLine);
    for (const OptionKey& option : kOptionKeys) {
      option.Take(s.Options, GetUserSetting(kGeneral, option.Key, option.Form(s.Options)));
    }
    for (std::size_t day = 0; day < kPauseDayNames.size(); ++day) {
      TakeTick(s.Options.PauseDays[day], GetUserSetting(kPauseDaysSection, kPauseDayNames[day],
                                                        Tick(s.Options.PauseDays[day])));
    }
  }
  ConnectBack(remembered);
  RestoreWindowPlace();
  if (!keep_library_ticks) RestoreLibraryTicks();
  // Read separately because Process_Order has no entry in kOptionKeys.
  TakeFlag(s.Options.Process_Order,
           GetUserSetting(kGeneral, "Process_Order", Flag(s.Options.Process_Order)));
  // Comes after the last option has been taken, or the controls would show values from before the
  // restore.
  m_view.ShowOptions();
  s.ShowStatus("Finished Retrieving configuration settings");
  s.WriteLog(kSeparatorLine);
}

// The window's stored position (centred on the screen when none is stored, or when the stored
// one would leave most of the window off every screen), its lock flag and its size.
void SettingsPersistence::RestoreWindowPlace() {
  const TwipsRect place = m_view.Geometry();
  const TwipsRect screen = m_view.Screen();
  // For a screen 28800 twips wide and a window of 12000 this gives (28800 - 12000) / 2 = 8400.
  const int centred_left = (screen.Width - place.Width) / 2;
  const int centred_top = (screen.Height - place.Height) / 2;
  // Falls back to the centred edge for a text that is no number and for one beyond kFarthestEdge;
  // that limit also keeps the rounded value within an int.
  auto edge = [&](const char* key, int fallback) {
    const auto number = StrictNumber(GetUserSetting(kGeneral, key, FormatWhole(fallback)));
    if (!number || std::fabs(*number) > kFarthestEdge) return fallback;
    return static_cast<int>(std::lround(*number));
  };
  m_view.MoveTo(edge("Screen.Left", centred_left), edge("Screen.Top", centred_top));
  // Unlike the check boxes this takes any non-zero number as locked; with nothing stored the
  // window is unlocked.
  m_is_locked = NumericValue(GetUserSetting(kGeneral, "Locked", "0")) != 0;
  // The width is fixed, while a height above the minimum is kept.
  m_view.SetNormalSize(kWindowWidth,
                       place.Height < kWindowMinHeight ? kWindowMinHeight : place.Height);
  // A position stored for a screen that is no longer there, or a damaged one, would leave the
  // window out of the user's reach.
  if (!MostlyOnScreen(m_view.Geometry(), m_view.Screens())) {
    // The test asks for the geometry again, since both the move and the new size can change how
    // much of the window is visible.
    m_view.MoveTo(centred_left, centred_top);
  }
}

// A library without a stored tick keeps its present one, because that is the default passed to the
// lookup.
void SettingsPersistence::RestoreLibraryTicks() {
  LibraryListModel& box = m_session.LibBox;
  for (std::size_t i = 0; i < box.Count(); ++i) {
    bool ticked = box.At(i).Ticked;
    // TakeTick works on the local copy; the list is changed through SetTicked, and only for a
    // value that was accepted.
    if (TakeTick(ticked, GetUserSetting(kGeneral, LibraryKey(box.At(i).Name), Tick(ticked)))) {
      box.SetTicked(i, ticked);
    }
  }
}

}  // namespace stockade
