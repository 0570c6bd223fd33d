#pragma once

#include <string>
#include <vector>

#include "session/change_notifier.h"

namespace stockade {

// One item of the library-switch menu: the library's name as the DM gives it.
struct LibraryMenuItem {
  std::string Caption;
  bool Checked = false;
};

// The main window's labels and menu states that follow the current library. The library switch
// writes them and calls Changed(); the window shows them.
class MainWindowState : public ChangeNotifier<> {
 public:
  std::string LabelLibraryName;
  std::string LabelUserName;
  std::string LabelUserNameToolTip;
  std::string LabelPrimaryGroup;
  std::string LabelTarnStatus;  // "Stockade Installed " or empty
  std::vector<LibraryMenuItem> MNLibList;
  bool MNStockadeAddFileParts_Enabled = false;
  bool MNSetupBuildPS_Link_Visible = false;
  bool MNStockadeProxy_Visible = false;
  bool MNStockadeClearance_Visible = false;
  bool MNStockadeConvertVeldrun_Visible = false;

  void Changed() const { NotifyChanged(); }

  // Copies every field of another state (listeners are kept), then tells the listeners.
  void Assign(const MainWindowState& other);
};

}  // namespace stockade
