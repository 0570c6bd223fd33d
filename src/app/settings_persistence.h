#pragma once

#include <string>

#include "app/main_window_view.h"
#include "app/tarn_settings.h"

namespace stockade {

class Session;

// Saving and restoring the main window's options, library ticks, position and lock flag in the
// per-user settings store and, for the options shared by every user of the same primary library,
// in that library's TARN_SETTINGS. Every step goes on when an earlier one failed (but the table's
// writes after another writer's lock refused one); beyond status texts and log lines, only a save
// that the library refused is reported, to the caller.
class SettingsPersistence {
 public:
  SettingsPersistence(Session& session, TarnSettingsTable& table, MainWindowView& view,
                      bool& is_locked);

  // Empty when the options reached both stores; when the primary library refused some or all of
  // them, what the user is to be told: "Settings not saved in LIB1 (locked by another writer);
  // they are kept for this user only" (also logged as an Error line).
  std::string SaveSettings();
  // With keep_library_ticks the library list keeps the ticks it has (a command-line selection
  // at start-up is not overridden by stored ticks).
  void RestoreSettings(bool keep_library_ticks = false);
  // From now on saving leaves the stored library ticks as they are (the ticks of the list do not
  // stand for the user's choice).
  void KeepStoredLibraryTicks() { m_keep_stored_ticks = true; }

  // The main window's width and least height, in twips, as designed; the window is made larger
  // where its captions need it.
  static constexpr int kWindowWidth = 4830;
  static constexpr int kWindowMinHeight = 8760;

 private:
  // Makes the primary library current; false (with a warning) when it cannot be, so that the
  // table steps are skipped rather than run on another library.
  bool ConnectPrimaryLibrary(const std::string& purpose);
  void ConnectBack(const std::string& remembered);
  std::string GetUserSetting(const std::string& section, const std::string& key,
                             const std::string& default_value);
  void SaveUserSetting(const std::string& section, const std::string& key,
                       const std::string& value);
  // Writes the options and pause days into the current library's TARN_SETTINGS; empty when every
  // value was stored, otherwise the text SaveSettings gives back.
  std::string SaveToTable();
  void DeleteObsoletePauseTimeRows();
  void RestoreWindowPlace();
  void RestoreLibraryTicks();

  Session& m_session;
  TarnSettingsTable& m_table;
  MainWindowView& m_view;
  bool& m_is_locked;
  bool m_keep_stored_ticks = false;
};

}  // namespace stockade
