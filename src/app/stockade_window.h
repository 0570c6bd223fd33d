#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/main_window_view.h"
#include "platform/ui/ui_port.h"
#include "session/results_list_model.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;

namespace stockade {

class AdminWindows;
class MainWindowState;
class ResultsItemModel;
class Session;
class StockadeApp;
class TarnRunning;
class TarnSplash;

// The main window `Stockade`: the tabs with the options, the library list and the results list,
// the buttons, counters, status line and current-library panel, and the menus. It shows the
// session's models and forwards its events to StockadeApp; it holds no logic of its own beyond
// showing. It is also the ui port of the session and the view of the start-up.
//
// Its code lies in files by panel: stockade_window_options.cpp (the option controls),
// stockade_window_libraries.cpp (the library list and its menus), stockade_window_results.cpp
// (the results list), stockade_window_run_panel.cpp (buttons, counters, status line and
// current-library panel) and stockade_window_menus.cpp (the menu bar); the rest, the start-up's
// view and the ui port among it, is in stockade_window.cpp.
class StockadeWindow : public QMainWindow, public platform::ui::UiPort, public MainWindowView {
  Q_OBJECT

 public:
  explicit StockadeWindow(QWidget* parent = nullptr);
  ~StockadeWindow() override;

  // Binds the window to the session's models and the logic; called once, before the start-up.
  void Attach(Session& session, StockadeApp& app);

  // UiPort.
  void SetStatusText(const std::string& text) override;
  std::string StatusText() const override;
  int ShowMessageBox(const std::string& prompt, int style, const std::string& title) override;
  void Yield() override;
  void SetMousePointer(platform::ui::MousePointer pointer) override;
  platform::ui::MousePointer GetMousePointer() const override { return m_pointer; }
  std::optional<std::string> ChooseLibrary(const std::vector<std::string>& libraries,
                                           const std::string& current) override;
  std::optional<std::vector<platform::ui::ChosenDocument>> SearchDocuments(
      const std::string& prompt) override;
  void DisplayProfile(const std::string& library, std::int32_t doc_number) override;
  std::optional<std::string> ChooseFile(const platform::ui::FileDialogRequest& request) override;
  void FocusMainWindow() override {
    activateWindow();
    setFocus();
  }
  void SetGoButtonEnabled(bool enabled) override;
  void SetStatusColour(platform::ui::StatusColour colour) override;
  void SetRunLabel(platform::ui::RunLabel label, const std::string& text) override;
  void SetLibraryBold(const std::string& library, bool bold) override;
  void SetPauseTimeBoxesEnabled(bool enabled) override;
  void SetExitButton(const std::string& caption, const std::string& tooltip) override;
  std::string ExitButtonCaption() const override;
  std::string ExitButtonToolTip() const override;
  void ShowRunningNotice(const std::string& text) override;
  void SetRunningNoticeText(const std::string& text) override;
  void HideRunningNotice() override;

  // MainWindowView.
  void SetCaption(const std::string& caption) override;
  void SetMainVisible(bool visible) override;
  void SetMainEnabled(bool enabled) override;
  void FocusGoButton() override;
  void ShowOptions() override;
  void ApplyLockState(bool locked) override;
  void SetLogFileToolTip(const std::string& log_file_name) override;
  void SetAdminEnabled(bool enabled) override;
  void SetGoEnabled(bool enabled) override { SetGoButtonEnabled(enabled); }
  TwipsRect Geometry() const override;
  TwipsRect Screen() const override;
  std::vector<TwipsRect> Screens() const override;
  void MoveTo(int left, int top) override;
  void SetNormalSize(int width, int height) override;
  void ShowSplash(const SplashTexts& texts) override;
  void SetSplashStatus(const std::string& text) override;
  void CloseSplash() override;
  void ShowAbout(const SplashTexts& texts) override;

  // The Remaining counter as it stands.
  std::string RemainingText() const;
  // The results list's font size in points.
  double ResultsFontSize() const;
  // The run's notice window, once a run has shown it.
  TarnRunning* RunningNotice() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Twips per pixel at the usual 96 pixels per inch.
  static constexpr int kTwipsPerPixel = 15;
  static TwipsRect InTwips(const QRect& pixels);

  // The controls are made in the order of the tab order: a control takes its place in that
  // order when it joins the window, so the steps keep the order in which they run.
  void BuildControls();
  QGridLayout* BuildGeneralTab();
  void BuildResultsList(QWidget* frame);
  QVBoxLayout* BuildOptionsTab();
  void BuildLibrariesTab();
  QHBoxLayout* BuildPauseTab();
  void BuildOptionControls();
  void LayOutGeneralOptions(QGridLayout& grid);
  void LayOutCustomOptions(QVBoxLayout& layout);
  void LayOutPauseTime(QHBoxLayout& layout);
  QWidget* BuildButtons(QWidget* central);
  QWidget* BuildCounters(QWidget* central);
  QWidget* BuildStatusFrame(QWidget* central);
  QWidget* BuildInfoFrame(QWidget* central);

  void BuildMenus();
  void BuildFileMenu();
  void BuildSetupMenu();
  void BuildInitialSetupMenu(QMenu* setup);
  void AddMaintenanceItems(QMenu* setup);
  void AddSecurityItems(QMenu* setup);
  void AddQueueItems(QMenu* setup);
  void BuildHelpMenu();
  void BuildLibraryMenus();
  QAction* AddItem(QMenu* menu, const char* name, const char* caption,
                   const QKeySequence& shortcut = {});
  // A menu item that runs `command` when chosen, through RunCommand.
  QAction* AddCommand(QMenu* menu, const char* name, const char* caption,
                      std::function<void()> command, const QKeySequence& shortcut = {});
  // Runs the command of the menu item `name` where Qt calls it: a run-time error the command did
  // not handle itself ends the command, not the program. It is logged as the error record of the
  // item's procedure ("MNStockadeCleanup_Click") and shown, and the window goes on.
  void RunCommand(const std::string& name, const std::function<void()>& command);
  // What a button or menu item runs: a command of the logic, of the admin windows, or of a
  // class of tools/ or install/ made on the session for each click; none does anything before
  // Attach.
  std::function<void()> AppCommand(void (StockadeApp::*command)());
  std::function<void()> AdminCommand(void (AdminWindows::*command)());
  template <typename Command>
  std::function<void()> SessionCommand(void (Command::*click)());

  void BindOptions();
  void ShowWindowState();
  void ShowLibraries();
  void ShowLibrarySwitchItems(const MainWindowState& state);
  void ShowResults();
  void ShowResultsChange(const ResultsListChange& change);
  void SortResults(int column);
  void SortLibraries();
  void ToggleLock();
  void InvertLibraryTicks();
  void ResizeResultsFont(double step);
  void FitResultsHeaders();
  void LeaveTextBox(QLineEdit* box);
  // A refused entry's reason in the status line, until the next click or key, or the next entry
  // accepted, gives the line back.
  void ShowRefusal(const std::string& text);
  void ClearRefusal();
  void ShowLibrarySwitchMenu(const QPoint& at);
  void ShowLibraryListMenu(const QPoint& at);

  Session* m_session = nullptr;
  StockadeApp* m_app = nullptr;
  bool m_showing = false;  // widgets are being set from the models
  platform::ui::MousePointer m_pointer = platform::ui::MousePointer::Default;
  QElapsedTimer m_since_events;  // since a yield last let the window take its events
  QString m_sort_column_last;
  int m_sort_order_last = 0;
  int m_libbox_sort_order_last = 0;
  // The key press the window acted on last and the control it first reached: a key that control
  // does not take travels on to its parents, and a text box's own filter sees it once more; the
  // window acts on each press once.
  struct SeenKey {
    const QEvent* Event = nullptr;
    quint64 Timestamp = 0;
    int Key = 0;
    QPointer<QWidget> FirstReceiver;
  } m_seen_key;

  QTabWidget* m_tabs = nullptr;
  QLabel* m_status = nullptr;
  QPushButton* m_go = nullptr;
  QPushButton* m_lock = nullptr;
  QLabel* m_locked = nullptr;
  QPushButton* m_exit = nullptr;
  QLabel* m_total = nullptr;
  QLabel* m_errors = nullptr;
  QLabel* m_error_text = nullptr;
  QLabel* m_tarn_status = nullptr;
  QLabel* m_library_name = nullptr;
  QLabel* m_primary_group = nullptr;
  QLabel* m_user_name = nullptr;
  QToolButton* m_log_dir = nullptr;
  QGroupBox* m_frame_options = nullptr;
  QWidget* m_frame_custom = nullptr;
  QGroupBox* m_frame_pause_time = nullptr;
  QTreeWidget* m_libbox = nullptr;
  QTreeWidget* m_pause_days = nullptr;
  QTableView* m_results = nullptr;
  ResultsItemModel* m_results_model = nullptr;  // what m_results shows
  std::map<std::string, QCheckBox*> m_checks;
  std::map<std::string, QLineEdit*> m_texts;
  // Each option text box's value as last shown from the options or accepted at a focus-out: what
  // a refused entry gives way to.
  std::map<std::string, QString> m_last_good;
  struct Refusal {
    bool Shown = false;
    bool Armed = false;  // a click or key from now on clears it
    std::string Text;    // the reason shown
    std::string Before;  // the status line it replaced
  } m_refusal;
  std::map<std::string, QComboBox*> m_combos;
  std::map<std::string, QAction*> m_items;
  QMenu* m_lib_menu = nullptr;
  QMenu* m_library_list_menu = nullptr;
  QPointer<TarnSplash> m_splash;
  QPointer<TarnRunning> m_running;
  std::unique_ptr<AdminWindows> m_admin;
};

}  // namespace stockade
