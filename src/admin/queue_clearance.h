#pragma once

#include <cstdint>
#include <string>

#include "admin/admin_list.h"

namespace stockade {

class Session;

// The logic of the clearance window `Stockade_Clearance` ("Stockade Clearance Settings"): every
// NEEDS_SECURING row of the library current when it opens, with its library, retry count and
// workstation, and the row commands Remove, Reset Lock and Display Profile. Each row names its
// library, and the commands work in the library a row names.
class QueueClearance {
 public:
  explicit QueueClearance(Session& session);

  static constexpr const char* kCaption = "Stockade Clearance Settings";

  // The window's load: the controls start from their design and the list loads.
  void Form_Load();
  // Loads the list in the order of the queue, unsorted.
  void RefreshMe();
  void MNRemove_Click();
  void MNReset_Click();
  void MNDisplayProfile_Click();
  // The popup menu is about to show: "Display Profile" with exactly one selected row, "Remove"
  // with at least one.
  void PopupOpening();

  static std::string ListStatement(const std::string& library_name);

  AdminList List;
  bool RemoveEnabled = true;
  bool DisplayProfileEnabled = true;

 private:
  // The hourglass, the steps, and the library current before, back with the default pointer.
  template <typename Steps>
  void KeepingLibrary(Steps&& steps);

  Session& m_session;
};

}  // namespace stockade
