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

  // Scripts: answers are used in order; an empty script falls back to the default answer.
  std::deque<int> MessageAnswers;
  std::deque<std::optional<std::string>> LibraryChoices;
  std::deque<std::optional<std::vector<platform::ui::ChosenDocument>>> SearchChoices;
  std::deque<std::optional<std::string>> FileChoices;
  // Runs inside Yield(), as an event handler would (e.g. an Exit click during a run).
  std::function<void()> OnYield;

  // What was shown.
  std::vector<ShownMessage> Messages;
  std::vector<std::string> StatusHistory;
  std::vector<std::string> LastSearchPrompts;
  std::vector<std::pair<std::string, std::int32_t>> DisplayedProfiles;
  int YieldCount = 0;

 private:
  std::string m_status;
  platform::ui::MousePointer m_pointer = platform::ui::MousePointer::Default;
};

}  // namespace testsupport
