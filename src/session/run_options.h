#pragma once

#include <array>
#include <string>

namespace stockade {

// The main window's options, read by the logic at the moment of use. Each field is named by its
// settings key and holds the state of one control: a check box as true (ticked) or false, a text
// box as its text, a drop-down list as the index of the chosen entry. The window writes a field
// when its control changes and shows the record again after the logic changed it. The ticks of
// the libraries to process belong to the library list model (LibraryListModel).
struct RunOptions {
  bool Loop = false;                   // CheckLoop, "&Loop Continuously"
  std::string Loop_Delay;              // TextLoopDelay, whole seconds
  std::string Retry_Count;             // TextRetryCount, whole number
  std::string BatchSize;               // TextBatchSize, read as a number
  bool DisplayErrors = false;          // CheckDisplayErrors
  bool LogMethod = true;               // CheckLogMethod, "&Verbose Logging"
  bool LockComputer = true;            // CheckLockComputer, "Lock on Go!"
  bool Process_Order = true;           // CheckProcessOrder, "Process Descending"
  bool AppendRights = false;           // CheckAppendRights
  bool ParentRightsMerge = false;      // CheckParentRightsMerge
  bool HideDeletedDocs = false;        // CheckHideDeletedDocs
  bool HideDeletedWalledDocs = false;  // CheckHideDeletedWalledDocs
  bool MarkUnavailable = false;        // CheckMarkUnavailable
  bool InheritanceOption = false;      // CheckInheritanceOption
  int FolderOption = 0;                // ComboFolderOption: 0 all, 1 skip DMFOLDERS, 2 skip folders
  int RemoveSecurity = 0;              // ComboRemoveSecurity: 0..3, -1 nothing chosen
  int RecordsOption = 0;               // ComboRecords: 0 all, 1 skip file parts, 2 skip records
  bool UsePauseTime = false;           // CheckPauseTime
  std::string PauseStart;              // TextPauseStart, "HH:MM"
  std::string PauseEnd;                // TextPauseEnd, "HH:MM"
  // TVPause: one tick per week day, Sunday first (the order of kPauseDayNames).
  std::array<bool, 7> PauseDays{};
};

// The week-day nodes of the pause tree; the texts are also the settings keys.
inline constexpr std::array<const char*, 7> kPauseDayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

}  // namespace stockade
