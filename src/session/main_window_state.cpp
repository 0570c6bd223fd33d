/*
 * Copies one window state's fields into another and then notifies this object's listeners.
 */
#include "session/main_window_state.h"

namespace stockade {

void MainWindowState::Assign(const MainWindowState& other) {
  LabelLibraryName = other.LabelLibraryName;
  LabelUserName = other.LabelUserName;
  LabelUserNameToolTip = other.LabelUserNameToolTip;
  LabelPrimaryGroup = other.LabelPrimaryGroup;
  LabelTarnStatus = other.LabelTarnStatus;
  MNLibList = other.MNLibList;
  MNStockadeAddFileParts_Enabled = other.MNStockadeAddFileParts_Enabled;
  MNSetupBuildPS_Link_Visible = other.MNSetupBuildPS_Link_Visible;
  MNStockadeProxy_Visible = other.MNStockadeProxy_Visible;
  MNStockadeClearance_Visible = other.MNStockadeClearance_Visible;
  MNStockadeConvertVeldrun_Visible = other.MNStockadeConvertVeldrun_Visible;
  // Comes after the last field, so a listener that reads the state sees the new values together.
  // Assigning an object to itself still notifies.
  Changed();
}

}  // namespace stockade
