#pragma once

// What the logic asks of windows. The Qt main window implements it; tests use a scripted fake.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// Message-box style values (Windows flags) and answers.
inline constexpr int kMbOk = 0;
inline constexpr int kMbYesNoCancel = 3;
inline constexpr int kMbYesNo = 4;
inline constexpr int kMbCritical = 16;
inline constexpr int kMbQuestion = 32;
inline constexpr int kMbExclamation = 48;
inline constexpr int kMbInformation = 64;
// The second button (No) is the default: Enter answers No, as Esc does.
inline constexpr int kMbDefButton2 = 256;
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

enum class MousePointer { Default, Hourglass };

// The text colour of the status line: dark red while a securing run is busy, dark blue after.
enum class StatusColour { DarkRed, DarkBlue };

// The counters of the main window's status panel that the securing run writes.
enum class RunLabel {
  Total,      // `LabelTotal`
  Errors,     // `LabelErrors`
  ErrorText,  // `LabelErrorText`, the caption beside `LabelErrors`
};

// A document the DM search dialog hands back.
struct ChosenDocument {
  std::string Library;
  std::int32_t DocNumber = 0;
};

struct FileDialogRequest {
  std::string Title;
  std::string InitialPath;
  std::string Filter;  // e.g. "Log files (*.log *.txt)"
  bool Save = false;
  // Added to a chosen name that has no extension, without the dot: "LOG".
  std::string DefaultExtension;
};

class UiPort {
 public:
  virtual ~UiPort() = default;

  // The status label `LabelStatus` of the status window.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual std::string StatusText() const = 0;

  // A modal message box; returns the answer value (6 Yes, 7 No, 2 Cancel, 1 OK).
  virtual int ShowMessageBox(const std::string& prompt, int style, const std::string& title) = 0;

  // Lets the event loop process every pending event once; handlers may run inside.
  virtual void Yield() = 0;

  virtual void SetMousePointer(MousePointer pointer) = 0;
  virtual MousePointer GetMousePointer() const = 0;

  // The DM library-selection dialog: the chosen library name, or nothing when canceled.
  virtual std::optional<std::string> ChooseLibrary(const std::vector<std::string>& libraries,
                                                   const std::string& current) = 0;

  // The DM document search dialog: the documents chosen, or nothing when canceled.
  virtual std::optional<std::vector<ChosenDocument>> SearchDocuments(const std::string& prompt) = 0;

  // The DM profile dialog for one document; returns when the user closes it.
  virtual void DisplayProfile(const std::string& library, std::int32_t doc_number) = 0;

  // The file dialog: the chosen path, or nothing when canceled.
  virtual std::optional<std::string> ChooseFile(const FileDialogRequest& request) = 0;

  // Gives the input focus back to the main window.
  virtual void FocusMainWindow() {}

  // The main window's controls that a securing run changes. A window without them may keep
  // the defaults, which do nothing.
  virtual void SetGoButtonEnabled(bool /*enabled*/) {}
  virtual void SetStatusColour(StatusColour /*colour*/) {}
  virtual void SetRunLabel(RunLabel /*label*/, const std::string& /*text*/) {}
  // Shows a library list entry (by its name) in bold while the run works it.
  virtual void SetLibraryBold(const std::string& /*library*/, bool /*bold*/) {}
  virtual void SetPauseTimeBoxesEnabled(bool /*enabled*/) {}
  // The Exit button `Button_Exit`, which reads "Cancel" while a run pauses.
  virtual void SetExitButton(const std::string& /*caption*/, const std::string& /*tooltip*/) {}
  virtual std::string ExitButtonCaption() const { return {}; }
  virtual std::string ExitButtonToolTip() const { return {}; }

  // The notice window `TarnRunning`, shown modelessly while a securing run goes on.
  virtual void ShowRunningNotice(const std::string& /*text*/) {}
  virtual void SetRunningNoticeText(const std::string& /*text*/) {}
  virtual void HideRunningNotice() {}
};

}  // namespace platform::ui
