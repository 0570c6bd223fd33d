/*
 * Reads library names, parameter names, one parameter's value and the user's details from the DM
 * session into public fields, then tells the listeners to redraw from them. Form_Load must come
 * first: it records the opening library that Form_Unload later reconnects. Choosing a library
 * reconnects the session and reads the panels and the value again, while the list of parameter
 * names stays that of the opening library. DM calls run inside Skipping, so a failure costs only
 * the step it wraps.
 */
#include "admin/tarn_options.h"

#include <algorithm>

#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

namespace {

namespace ui = platform::ui;

// A sorted drop-down list orders its entries without regard to case.
void SortEntries(std::vector<std::string>& entries) {
  // Stable, so names that differ only in case keep the order in which the DM session gave them.
  std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return ToUpper(a) < ToUpper(b);
  });
}

}  // namespace

std::string TarnOptions::CurrentName() {
  std::string name;
  // A failing call leaves the name empty, which Form_Unload takes as no library to return to.
  Skipping([&] { name = m_session.CurrentLibraryName(); });
  return name;
}

void TarnOptions::Form_Load() {
  Session& s = m_session;
  LibList.clear();
  LibIndex = -1;
  PropertyItems.clear();
  PropertyIndex = -1;
  PropertyResult.clear();
  Panels = {};
  OpeningLibrary.clear();
  OpeningParameters.reset();
  // A snapshot for the widgets; ComboLibList_Click asks IsBusy again, as a run may have begun
  // since.
  LibListEnabled = !s.Process.IsBusy;
  if (!s.Dm.LibObject) {
    Skipping([&] {
      s.Ui().ShowMessageBox("Library object not set - cannot continue", ui::kMbCritical,
                            s.Process.AppTitle);
    });
    Changed();
    return;
  }
  OpeningLibrary = CurrentName();
  FillPanels();
  Skipping([&] {
    const std::int32_t count = s.Dm.LibsObject ? s.Dm.LibsObject->Count() : 0;
    for (std::int32_t i = 1; i <= count; ++i) {
      // A Skipping of its own for each entry, so one unreadable library is left out and the loop
      // goes on. The collection counts from 1.
      Skipping([&] { LibList.push_back(s.Dm.LibsObject->Item(i)->Name()); });
    }
  });
  SortEntries(LibList);
  // The current library's entry, compared exactly; choosing it changes nothing.
  const std::string current = CurrentName();
  for (std::size_t i = 0; i < LibList.size(); ++i) {
    if (LibList[i] == current) {
      LibIndex = static_cast<int>(i);
      break;
    }
  }
  Skipping([&] { OpeningParameters = s.Dm.LibObject->Parameters(); });
  if (OpeningParameters) {
    Skipping([&] {
      const std::int32_t count = OpeningParameters->Count();
      for (std::int32_t i = 1; i <= count; ++i) {
        Skipping([&] {
          if (const auto parameter = OpeningParameters->Item(i))
            PropertyItems.push_back(parameter->Name());
        });
      }
    });
  }
  SortEntries(PropertyItems);
  // Selects the first sorted parameter. This already notifies the listeners once, before the load
  // has ended.
  if (!PropertyItems.empty()) ComboPropertyItem_Click(0);
  s.Ui().SetMousePointer(ui::MousePointer::Default);
  Skipping([&] { s.Ui().Yield(); });
  Changed();
}

// The three reads are wrapped apart, so one failure does not stop the others. Nothing is cleared
// here: a panel that cannot be read keeps its earlier text.
void TarnOptions::FillPanels() {
  Session& s = m_session;
  Skipping([&] {
    const auto primary = s.Dm.FusionApp ? s.Dm.FusionApp->PrimaryLibrary() : nullptr;
    if (primary) Panels[0] = primary->Name();
  });
  Skipping([&] {
    if (s.Dm.LibObject) Panels[1] = s.Dm.LibObject->UserName();
  });
  Skipping([&] {
    if (s.Dm.LibObject) Panels[2] = s.Dm.LibObject->PrimaryGroup();
  });
}

void TarnOptions::ShowValue() {
  Session& s = m_session;
  // Cleared first, so a parameter that the current library lacks shows as empty and not as the
  // last value.
  PropertyResult.clear();
  if (PropertyIndex < 0 || static_cast<std::size_t>(PropertyIndex) >= PropertyItems.size()) return;
  const std::string& name = PropertyItems[static_cast<std::size_t>(PropertyIndex)];
  // Looked up by name in the library current now, which may lack it.
  Skipping([&] {
    const auto parameters = s.Dm.LibObject ? s.Dm.LibObject->Parameters() : nullptr;
    const auto parameter = parameters ? parameters->Item(name) : nullptr;
    if (parameter) PropertyResult = parameter->Value().ToText();
  });
}

void TarnOptions::ComboPropertyItem_Click(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= PropertyItems.size()) return;
  PropertyIndex = index;
  ShowValue();
  Changed();
}

void TarnOptions::ComboLibList_Click(int index) {
  Session& s = m_session;
  if (index < 0 || static_cast<std::size_t>(index) >= LibList.size()) return;
  const std::string chosen = LibList[static_cast<std::size_t>(index)];
  const std::string current = CurrentName();
  if (chosen == current) {
    LibIndex = index;
    Changed();
    return;
  }
  if (!LibListEnabled || s.Process.IsBusy) {
    // The list stays on the library the held run works in.
    Changed();
    return;
  }
  LibIndex = index;
  s.Ui().SetMousePointer(ui::MousePointer::Hourglass);
  Skipping([&] { s.Ui().Yield(); });
  // Must come before the two refreshes below, which read whichever library is current.
  Skipping([&] { s.ConnectLibrary(chosen); });
  FillPanels();
  ShowValue();
  s.Ui().SetMousePointer(ui::MousePointer::Default);
  Skipping([&] { s.Ui().Yield(); });
  Changed();
}

void TarnOptions::Form_Unload() {
  if (!OpeningLibrary.empty()) Skipping([&] { m_session.ConnectLibrary(OpeningLibrary); });
  // Emptying the name makes a second call do nothing, so several closing paths may all end here.
  OpeningLibrary.clear();
}

}  // namespace stockade
