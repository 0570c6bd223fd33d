#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "admin/admin_list.h"
#include "session/change_notifier.h"

namespace stockade {

class Session;

// One side of a proxy relationship in the edit panel: a name box with the SYSTEM_ID it resolved
// to (its tag) and the option pair that says which table the name is looked up in.
struct ProxyNameBox {
  std::string Text;
  std::string Tag;        // SYSTEM_ID in decimal digits; empty while no name was resolved
  std::int32_t Kind = 0;  // `ProxyTrusteeKind`: 0 a user (PEOPLE), 1 a group (GROUPS)
  std::string OnFocus;    // the text when the box last took the input focus
  // The name last typed that found no one (the box then sprang back); cleared when a name
  // resolves, so that a refused save can say whom it could not find.
  std::string NotFound;
};

// The logic of the proxy users window `Stockade_Proxy` ("Review/Set Proxy Users") without its
// widgets: the relationships of one library's TARN_PROXY in a list, the help pages, the rights
// templates, and the edit panel that shows, adds, saves and deletes one relationship.
//
// A list row holds the source's and the target's USER_ID or GROUP_ID and the rights; its key is
// "PROXY_SOURCE:PROXY_TARGET" (the SYSTEM_IDs) and its tag "source kind:target kind". The key
// decides which TARN_PROXY rows a save or a delete touches, and it is what the panel remembers of
// the row it shows, so that a sort while editing can never make a save write over another row.
//
// The window object, and so this object with its sort memory, lives for the rest of the process
// once opened; every opening loads afresh. Listeners are told when the panel changed.
class ProxyUsers : public ChangeNotifier<> {
 public:
  explicit ProxyUsers(Session& session) : m_session(session) {}

  static constexpr const char* kCaption = "Review/Set Proxy Users";
  static constexpr const char* kListToolTip = "Ins to add a new item; Right-Mouse for menu";

  // The entries of the rights drop-down, in order; an entry's value is its leading number.
  static const std::vector<std::string>& RightsTemplate();
  static std::int32_t TemplateValue(const std::string& entry);

  // The list statement for an engine code, with the engine's outer-join operator.
  static std::string ListStatement(std::int32_t engine, const std::string& outer_join);
  // The statements that resolve a typed name of a kind: exactly, then by prefix. The text is
  // quoted; in the prefix the LIKE wildcards of the engine are escaped.
  static std::string ExactNameStatement(std::int32_t kind, const std::string& text);
  static std::string PrefixNameStatement(std::int32_t kind, const std::string& text,
                                         std::int32_t engine);

  // The window's load on the library that is current: help page 1, the templates with the first
  // chosen, the list from TARN_PROXY with its first row current and shown in the panel.
  void Form_Load();

  // "1/2" and page 1 for PgUp (33), "2/2" and page 2 for any other key code.
  void InfoScroll(std::int32_t key_code);

  // A row was clicked (0-based position): it becomes the current row and shows in the panel.
  void ListResults_ItemClick(std::size_t index);
  // The right mouse button is about to pop the menu up: "Add New" with at most one selected
  // row, "Delete" with at least one.
  void PopupOpening();

  void ShowEditRow();
  void ClearForm();
  void MNProxyAdd_Click();
  void MNProxyDelete_Click();
  void ButtonSave_Click();
  void TextSource_GotFocus() { GotFocus(Source); }
  void TextTarget_GotFocus() { GotFocus(Target); }
  void TextSource_LostFocus() { LostFocus(Source); }
  void TextTarget_LostFocus() { LostFocus(Target); }
  // "User" (0) or "Group" (1) chosen for a side.
  void OptionSource_Click(std::int32_t kind) { SetKind(Source, kind); }
  void OptionTarget_Click(std::int32_t kind) { SetKind(Target, kind); }

  // The position (1-based) of the row shown in the panel; 0 for a new relationship or none.
  std::int32_t EditRowIndex() const;

  AdminList List;
  // The current row's key; empty when the list has no current row.
  std::string CurrentKey;
  // The key of the row the panel shows; empty for a new relationship or an empty panel.
  std::string EditRowKey;

  // The panel.
  ProxyNameBox Source;
  ProxyNameBox Target;
  // The rights drop-down: the templates, and after them the stored rights of the row shown when
  // they match no template (as "10"), so that such rights show as they are and a save keeps them
  // unless a template is chosen.
  std::vector<std::string> RightsEntries = RightsTemplate();
  std::size_t RightsIndex = 0;  // the chosen entry of RightsEntries
  bool FramesEnabled = false;   // `FrameSource` and `FrameTarget`
  std::string InfoCaption;      // `FrameInfo`'s page indicator
  std::string InfoText;         // `LabelInfo`
  bool AddEnabled = true;
  bool DeleteEnabled = true;

  // Asks the window to give the source's name box the input focus.
  std::function<void()> FocusTextSource;

 private:
  void GotFocus(ProxyNameBox& box) { box.OnFocus = box.Text; }
  void LostFocus(ProxyNameBox& box);
  std::string RefusalReason() const;
  void SetKind(ProxyNameBox& box, std::int32_t kind);
  // Looks the box's text up in its kind's table, exactly and then by prefix; on a match the box
  // takes the name as stored and its SYSTEM_ID. False when nothing matched.
  bool Resolve(ProxyNameBox& box);
  // Writes the panel's relationship; false when TARN_PROXY did not take it, having logged it
  // and left TARN_PROXY, as far as it can, as it was.
  bool WriteRelationship(const std::string& key, std::int32_t rights);
  void MakeCurrent(const std::string& key);
  void Changed() const { NotifyChanged(); }

  Session& m_session;
  std::string m_help_text;
};

}  // namespace stockade
