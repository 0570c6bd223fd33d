#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui_port.h"

namespace testsupport {

// A user interface that records what the logic shows and answers from a script, so no dialog
// ever blocks a test. An unscripted message box answers Yes to a question and OK otherwise.
class FakeUi : public platform::ui::UiPort {
 public:
  struct ShownMessage {
    std::string Prompt;
    int Style = 0;
    std::string Title;
  };

  void SetStatusText(const std::string& text) override;
  std::string StatusText() const override { return m_status; }
  int ShowMessageBox(const std::string& prompt, int style, const std::string& title) override;
  void Yield() override;
  void SetMousePointer(platform::ui::MousePointer pointer) override { m_pointer = pointer; }
  platform::ui::MousePointer GetMousePointer() const override { return m_pointer; }
  std::optional<std::string> ChooseLibrary(const std::vector<std::string>& libraries,
                                           const std::string& current) override;
  std::optional<std::vector<platform::ui::ChosenDocument>> SearchDocuments(
      const std::string& prompt) override;
  void DisplayProfile(const std::string& library, std::int32_t doc_number) override;
  std::optional<std::string> ChooseFile(const platform::ui::FileDialogRequest& request) override;

  void FocusMainWindow() override { ++FocusCount; }
  void SetGoButtonEnabled(bool enabled) override { GoButtonEnabled = enabled; }
  void SetStatusColour(platform::ui::StatusColour colour) override { StatusColour = colour; }
  void SetRunLabel(platform::ui::RunLabel label, const std::string& text) override;
  void SetLibraryBold(const std::string& library, bool bold) override;
  void SetPauseTimeBoxesEnabled(bool enabled) override { PauseTimeBoxesEnabled = enabled; }
  void SetExitButton(const std::string& caption, const std::string& tooltip) override;
  std::string ExitButtonCaption() const override { return ExitCaption; }
  std::string ExitButtonToolTip() const override { return ExitToolTip; }
  void ShowRunningNotice(const std::string& text) override;
  void SetRunningNoticeText(const std::string& text) override;
  void HideRunningNotice() override { RunningNoticeShown = false; }

  // When set, the library, document search, profile and file dialogs are this port's (the real
  // window's) instead of the scripts below; message boxes stay scripted either way.
  platform::ui::UiPort* Dialogs = nullptr;

  // When set, unscripted message boxes are this port's (the real window's), recorded all the same.
  platform::ui::UiPort* Boxes = nullptr;

  // Scripts: answers are used in order; an empty script falls back to the default answer.
  std::deque<int> MessageAnswers;
  std::deque<std::optional<std::string>> LibraryChoices;
  // The library dialog raises a run-time error instead of answering.
  bool LibraryDialogRaises = false;
  std::deque<std::optional<std::vector<platform::ui::ChosenDocument>>> SearchChoices;
  std::deque<std::optional<std::string>> FileChoices;
  // Every file dialog that was asked for, in order.
  std::vector<platform::ui::FileDialogRequest> FileRequests;
  // Runs inside Yield(), as an event handler would (e.g. an Exit click during a run).
  std::function<void()> OnYield;

  // What was shown.
  std::vector<ShownMessage> Messages;
  std::vector<std::string> StatusHistory;
  // The status text at each opening of the library dialog.
  std::vector<std::string> StatusAtLibraryDialog;
  std::vector<std::string> LastSearchPrompts;
  std::vector<std::pair<std::string, std::int32_t>> DisplayedProfiles;
  int YieldCount = 0;
  int FocusCount = 0;  // times the main window was given the focus

  // The main window's run controls and the notice window, as the logic left them.
  bool GoButtonEnabled = true;
  platform::ui::StatusColour StatusColour = platform::ui::StatusColour::DarkBlue;
  std::string LabelTotal;
  std::string LabelErrors;
  std::string LabelErrorText;
  std::vector<std::string> BoldLibraries;       // entries shown in bold now
  std::vector<std::string> LibrariesShownBold;  // every entry ever shown in bold, in order
  bool PauseTimeBoxesEnabled = true;
  std::string ExitCaption = "E&xit";
  std::string ExitToolTip;
  bool RunningNoticeShown = false;
  std::string RunningNoticeText;
  std::vector<std::string> RunningNoticeHistory;

 private:
  std::string m_status;
  platform::ui::MousePointer m_pointer = platform::ui::MousePointer::Default;
};

}  // namespace testsupport
