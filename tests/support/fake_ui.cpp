/*
 * Stands in for the program's user interface: calls are recorded in public lists and fields for a
 * test to check, and questions are answered from queues the test fills beforehand. Dialog calls go
 * to Dialogs when it is set, and message boxes can go to Boxes. With no script and no delegate,
 * dialogs report a cancelled choice as nullopt and message boxes give a default answer.
 */
#include "support/fake_ui.h"

#include "platform/error.h"

namespace testsupport {

void FakeUi::SetStatusText(const std::string& text) {
  m_status = text;
  StatusHistory.push_back(text);
}

// A scripted answer comes before Boxes, the reverse of the dialogs below, where Dialogs comes
// before the queues.
int FakeUi::ShowMessageBox(const std::string& prompt, int style, const std::string& title) {
  Messages.push_back({prompt, style, title});
  if (!MessageAnswers.empty()) {
    int answer = MessageAnswers.front();
    MessageAnswers.pop_front();
    return answer;
  }
  if (Boxes != nullptr) return Boxes->ShowMessageBox(prompt, style, title);
  // Unscripted, a question takes its default button, as Enter would.
  const int buttons = style & 7;
  // kMbYesNo alone answers Yes; combined with kMbDefButton2 it answers No.
  if (buttons == platform::ui::kMbYesNo || buttons == platform::ui::kMbYesNoCancel) {
    return (style & platform::ui::kMbDefButton2) != 0 ? platform::ui::kAnswerNo
                                                      : platform::ui::kAnswerYes;
  }
  return platform::ui::kAnswerOk;
}

// The count goes up before the callback runs, so on the first call OnYield already sees YieldCount
// at 1.
void FakeUi::Yield() {
  ++YieldCount;
  if (OnYield) OnYield();
}

std::optional<std::string> FakeUi::ChooseLibrary(const std::vector<std::string>& libraries,
                                                 const std::string& current) {
  // Keeps the status text that was showing when the dialog opened, which StatusHistory alone can't
  // tell.
  StatusAtLibraryDialog.push_back(m_status);
  if (Dialogs != nullptr) return Dialogs->ChooseLibrary(libraries, current);
  // Raised before the queue is touched, so the scripted choices are still there for a later call.
  if (LibraryDialogRaises) {
    throw platform::PlatformError(91, "DOCSObjects.Application", "Object variable not set");
  }
  if (LibraryChoices.empty()) return std::nullopt;
  auto choice = LibraryChoices.front();
  LibraryChoices.pop_front();
  return choice;
}

std::optional<std::vector<platform::ui::ChosenDocument>> FakeUi::SearchDocuments(
    const std::string& prompt) {
  LastSearchPrompts.push_back(prompt);
  if (Dialogs != nullptr) return Dialogs->SearchDocuments(prompt);
  if (SearchChoices.empty()) return std::nullopt;
  // Copied before pop_front, which destroys the queued element.
  auto choice = SearchChoices.front();
  SearchChoices.pop_front();
  return choice;
}

void FakeUi::DisplayProfile(const std::string& library, std::int32_t doc_number) {
  DisplayedProfiles.emplace_back(library, doc_number);
  if (Dialogs != nullptr) Dialogs->DisplayProfile(library, doc_number);
}

std::optional<std::string> FakeUi::ChooseFile(const platform::ui::FileDialogRequest& request) {
  FileRequests.push_back(request);
  if (Dialogs != nullptr) return Dialogs->ChooseFile(request);
  if (FileChoices.empty()) return std::nullopt;
  auto choice = FileChoices.front();
  FileChoices.pop_front();
  return choice;
}

void FakeUi::SetRunLabel(platform::ui::RunLabel label, const std::string& text) {
  switch (label) {
    case platform::ui::RunLabel::Total:
      LabelTotal = text;
      break;
    case platform::ui::RunLabel::Errors:
      LabelErrors = text;
      break;
    case platform::ui::RunLabel::ErrorText:
      LabelErrorText = text;
      break;
  }
}

void FakeUi::SetLibraryBold(const std::string& library, bool bold) {
  // Erasing first keeps a library from appearing twice in BoldLibraries. LibrariesShownBold is a
  // running history instead, so it keeps libraries that are no longer bold, and repeats.
  std::erase(BoldLibraries, library);
  if (bold) {
    BoldLibraries.push_back(library);
    LibrariesShownBold.push_back(library);
  }
}

void FakeUi::SetExitButton(const std::string& caption, const std::string& tooltip) {
  ExitCaption = caption;
  ExitToolTip = tooltip;
}

// Goes through SetRunningNoticeText so that the opening text is also the first entry this notice
// adds to the history.
void FakeUi::ShowRunningNotice(const std::string& text) {
  RunningNoticeShown = true;
  SetRunningNoticeText(text);
}

void FakeUi::SetRunningNoticeText(const std::string& text) {
  RunningNoticeText = text;
  RunningNoticeHistory.push_back(text);
}

}  // namespace testsupport
