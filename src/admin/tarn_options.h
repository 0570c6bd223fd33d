#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dm/dm_client.h"
#include "session/change_notifier.h"

namespace stockade {

class Session;

// The logic of the DM settings viewer `TarnOptions` ("rUDEZ Local Settings") without its widgets:
// the DM session's libraries, the parameters of the library current at the opening with the
// value of the chosen one in whichever library is current, and the user's primary library, user
// ID and primary group. Choosing a library makes it current while the viewer is open; closing
// makes the opening library current again, once. It writes nothing to any library.
//
// A failing DM call leaves what it would have filled as it was and the handler goes on. Listeners
// are told after every change.
class TarnOptions : public ChangeNotifier<> {
 public:
  explicit TarnOptions(Session& session) : m_session(session) {}

  static constexpr const char* kCaption = "rUDEZ Local Settings";
  // The status bar's panels: what each shows, as its tooltip.
  static constexpr std::array<const char*, 3> kPanelToolTips = {
      "Your primary library", "Your User ID", "Your primary group"};
  // The library list's tooltip while a securing run is busy: switching the current library
  // would move the passthrough object under the held run.
  static constexpr const char* kBusyToolTip = "Not available while a securing run is in progress";

  void Form_Load();
  // A parameter (a position in PropertyItems) or a library (a position in LibList) chosen.
  void ComboPropertyItem_Click(int index);
  void ComboLibList_Click(int index);
  // Close, Esc and the close box: the opening library current again, once.
  void ButtonExit_Click() { Form_Unload(); }
  void Form_Unload();

  // `ComboLibList` and `ComboPropertyItem`, sorted, with the chosen entry (-1 for none).
  std::vector<std::string> LibList;
  int LibIndex = -1;
  bool LibListEnabled = true;
  std::vector<std::string> PropertyItems;
  int PropertyIndex = -1;
  std::string PropertyResult;  // `LabelPropertyResult`
  std::array<std::string, 3> Panels;

  std::string OpeningLibrary;
  std::shared_ptr<platform::dm::DmLibraryParameters> OpeningParameters;

 private:
  void FillPanels();
  void ShowValue();
  std::string CurrentName();
  void Changed() const { NotifyChanged(); }

  Session& m_session;
};

}  // namespace stockade
