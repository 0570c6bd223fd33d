/*
 * Runs the program's own set-up command on one library of a simulated installation, with nobody at
 * the screen. SetUpSystem joins a simulated DM, a session and a UI that answers by itself, then
 * judges the result by the boxes that UI recorded. SetUpDemonstration does this for the primary
 * library and adds its rows only after a completed set-up.
 */
#include "demo/system_setup.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "dmsim/command/demo.h"
#include "dmsim/dm/sim_dm.h"
#include "install/library_install_commands.h"
#include "platform/ui/ui_port.h"
#include "session/session.h"

namespace demo {

namespace {

namespace ui = platform::ui;

// The program's windows as the set-up meets them, answered by an administrator who wants the
// system set up in one library: that library in the DM dialog, Yes to every question. Boxes are
// recorded; nothing waits.
class AnsweringUi : public ui::UiPort {
 public:
  explicit AnsweringUi(std::string library) : m_library(std::move(library)) {}

  void SetStatusText(const std::string& text) override { m_status = text; }
  std::string StatusText() const override { return m_status; }

  // The style holds the icon in bits 4 to 6 and the buttons in the lowest four, so 0x34 splits
  // into 0x30 and 0x04. The icon is looked at first: a question with a warning icon sets Warned
  // and is still answered Yes.
  int ShowMessageBox(const std::string& prompt, int style, const std::string&) override {
    const int icon = style & 0x70;
    if (icon == ui::kMbCritical || icon == ui::kMbExclamation) Warned = true;
    const int buttons = style & 0x0f;
    if (buttons == ui::kMbYesNo || buttons == ui::kMbYesNoCancel) {
      Questions.push_back(prompt);
      return ui::kAnswerYes;
    }
    Messages.push_back(prompt);
    return ui::kAnswerOk;
  }

  void Yield() override {}
  void SetMousePointer(ui::MousePointer pointer) override { m_pointer = pointer; }
  ui::MousePointer GetMousePointer() const override { return m_pointer; }

  std::optional<std::string> ChooseLibrary(const std::vector<std::string>&,
                                           const std::string&) override {
    return m_library;
  }
  std::optional<std::vector<ui::ChosenDocument>> SearchDocuments(const std::string&) override {
    return std::nullopt;
  }
  void DisplayProfile(const std::string&, std::int32_t) override {}
  std::optional<std::string> ChooseFile(const ui::FileDialogRequest&) override {
    return std::nullopt;
  }

  std::vector<std::string> Questions;
  std::vector<std::string> Messages;
  bool Warned = false;

 private:
  std::string m_library;
  std::string m_status;
  ui::MousePointer m_pointer = ui::MousePointer::Default;
};

}  // namespace

using dmsim::Installation;

SystemSetupOutcome SetUpSystem(const Installation& installation, const std::string& library,
                               platform::host::Clock& clock, const std::string& log_file_name) {
  // The session holds pointers to the UI, the DM and the clock. The first two are declared before
  // it, so they are destroyed after it.
  AnsweringUi answers(library);
  dmsim::SimDm dm(installation, &answers, &clock);
  stockade::SessionServices services;
  services.Dm = &dm.Factory();
  services.Host.Time = &clock;
  services.Ui = &answers;
  // A request to end the program becomes an exception, so it does not end the process that runs
  // the set-up.
  services.Terminate = [] { throw std::runtime_error("the set-up ended the program"); };
  stockade::Session session(std::move(services));
  session.Log.LogFileName = log_file_name;

  SystemSetupOutcome outcome;
  if (session.Fusion.StartFusion()) {
    stockade::LibraryInstallCommands(session).MNStockadeSetup_Click();
    // The command's outcome is read from its boxes: no warning at any point, and a last message
    // that begins with the completion text, for LIB1 "Stockade Setup complete for LIB1". More text
    // may follow it.
    outcome.Completed =
        !answers.Warned && !answers.Messages.empty() &&
        answers.Messages.back().starts_with("Stockade Setup complete for " + library);
  }
  // Copied after a failed start too, so the caller can see what was shown.
  outcome.Questions = answers.Questions;
  outcome.Messages = answers.Messages;
  outcome.LogFile = session.Log.CurrentLogFile();
  return outcome;
}

SystemSetupOutcome SetUpDemonstration(const Installation& installation,
                                      platform::host::Clock& clock) {
  const std::string library = installation.Config().PrimaryLibrary;
  SystemSetupOutcome outcome =
      SetUpSystem(installation, library, clock, (installation.Home() / "Stockade.LOG").string());
  if (outcome.Completed) {
    // The library is opened directly only after SetUpSystem has returned and its session and DM
    // are gone. The primary library must be in the installation's list, since the result of
    // FindLibrary is used unchecked.
    dmsim::LibraryDb db(*installation.FindLibrary(library), &clock);
    dmsim::AddDemoSystemRows(db);
  }
  return outcome;
}

}  // namespace demo
