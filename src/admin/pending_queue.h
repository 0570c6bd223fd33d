#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/admin_list.h"

namespace stockade {

class Session;

// The logic of the pending-queue window `Stockade_Summary`: what waits in one library's
// NEEDS_SECURING, by document (mode 0) or counted per client, matter, type and application and
// split into walled and not walled documents (mode 1), and the row commands Remove, Reset Lock,
// Display Profile and Refresh. The window object, and so this object with its sort memory, lives
// for the rest of the process once opened.
class PendingQueue {
 public:
  enum Mode : std::int32_t { kByDocument = 0, kByMatter = 1 };

  explicit PendingQueue(Session& session) : m_session(session) {}

  // The window that shows this logic; without one, hiding and closing are only recorded.
  void SetControl(ListWindowControl* control) { m_control = control; }

  // The window's load for an opening in that mode on the library that is current now: the
  // controls start from their design, then the list loads. False when the load found nothing (the
  // user was told "Nothing to display") and the window is not to be shown.
  bool Form_Load(std::int32_t summary_by_matter);
  // Loads the list from the current library and sorts it by the list's sort column; an empty
  // result hides and closes the window after "Nothing to display".
  void RefreshMe();

  void MNRemove_Click();
  void MNReset_Click();
  void MNDisplayProfile_Click();
  void MNRefresh_Click() { RefreshMe(); }
  // Del on the list (none of Shift, Ctrl, Alt held): Remove while its item is enabled.
  void DeleteKey();
  // Esc anywhere in the window: asks a busy securing run, once, to stop.
  void EscapeKey();

  // The mode statements, as they go to the gateway.
  static std::string DocumentStatement();
  static std::string MatterStatement(bool walled);
  // The TYPE text of a PD_OBJ_TYPE value; an object type 0 names the document's application.
  static std::string TypeText(const std::string& pd_obj_type, const std::string& application);

  AdminList List;
  std::int32_t SummaryByMatter = kByDocument;
  std::string SummaryLibrary;
  std::string Caption = kDesignCaption;
  bool RemoveEnabled = true;
  bool ResetEnabled = true;
  bool DisplayProfileEnabled = true;
  // The window is loaded: set by the load, cleared when the window closes itself.
  bool Loaded = false;

  static constexpr const char* kDesignCaption = "Stockade Pending Rows";

 private:
  // The three database commands' frame: the library the window was opened on is made current for
  // the steps, and the library current before, the status line (when asked) and the pointer come
  // back afterwards, on every road.
  template <typename Steps>
  void OnSummaryLibrary(bool restore_status, Steps&& steps);
  // The selected rows' document numbers from the last row to the first, each number once and no
  // 0; selected counts every selected row.
  std::vector<std::int32_t> SelectedNumbers(std::size_t* selected = nullptr) const;
  void Report(const std::string& text);
  void LoadStatement(const std::string& statement, bool walled_total, double& total);
  void ControlsChanged();

  Session& m_session;
  ListWindowControl* m_control = nullptr;
  std::size_t m_row_counter = 0;
};

}  // namespace stockade
