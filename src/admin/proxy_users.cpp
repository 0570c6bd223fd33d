/*
 * Edits the proxy relationships of type 1 in TARN_PROXY: a list of source and target pairs with
 * their rights, and a panel for one pair. Form_Load fills the list and gives each row a key made
 * of the two SYSTEM_IDs and a tag made of the two kinds. Selecting a row copies it into the panel
 * through ShowEditRow; Add clears the panel and unlocks it, and Resolve turns typed names into
 * IDs. Save checks the panel, replaces the pair in the table and then updates the list, while
 * Delete works from the keys of the selected rows. CurrentKey names the current row and EditRowKey
 * the row in the panel.
 */
#include "admin/proxy_users.h"

#include <algorithm>
#include <optional>
#include <set>

#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"

namespace stockade {

namespace {

namespace ui = platform::ui;

// The order has to match DesignColumns and the cells that Form_Load and Save pass to AddRow.
enum Column : std::size_t { kSource = 0, kTarget = 1, kRights = 2 };

// The escape character of the prefix match's LIKE.
constexpr char kLikeEscape = '!';

constexpr const char* kCannotSave = "Cannot save this item";

std::vector<AdminListColumn> DesignColumns() {
  return {{.Header = "Proxy Source", .WidthTwips = 1900},
          {.Header = "Proxy Target", .WidthTwips = 1900},
          {.Header = "Rights", .AlignRight = true, .WidthTwips = 800}};
}

// InfoScroll splits this text at its first "|" and skips three characters there, so the separator
// must keep its length and neither page may contain a "|".
std::string HelpText() {
  const std::string page1 =
      "The term 'Proxy Source' refers to the user or group for whom the security will be based. "
      "The term 'Proxy Target' refers to the user or group who will receive the security "
      "whenever the 'source' user or group is identified in Stockade. For example, with "
      "'Whitfield' as the Proxy Source and 'Okafor' as the Proxy Target, whenever 'Whitfield' "
      "is in a Wall, 'Okafor' is also granted the specified Rights.";
  const std::string page2 =
      "Rights = 'Match Source' will grant the same Proxy Source's rights (from the Wall) to the "
      "Proxy Target.";
  return page1 + "|\r\n" + page2;
}

// A SYSTEM_ID as read from a text: the whole number in decimal digits, or nothing when the text
// holds no positive whole number. Only such a number goes into a statement.
std::optional<std::string> SystemId(const std::string& text) {
  const std::string trimmed = Trim(text);
  // Ten digits are enough for 2147483647, and a number of that length is still exact in a double,
  // so the range test below decides correctly: "2147483648" is refused.
  if (trimmed.empty() || trimmed.size() > 10) return std::nullopt;
  for (char c : trimmed) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const double value = NumericValue(trimmed);
  if (value < 1 || value > 2147483647.0) return std::nullopt;
  // Writing the number anew drops leading zeros: "0012" and "12" both give "12", so one ID cannot
  // lead to two different keys.
  return FormatWhole(value);
}

// The two halves of a "before:after" text; nothing when it holds no ":".
std::optional<std::pair<std::string, std::string>> Halves(const std::string& text) {
  // Splits at the first colon: "12:40" gives "12" and "40", and "12:" gives "12" and an empty
  // text.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return std::make_pair(text.substr(0, colon), text.substr(colon + 1));
}

// The source's and target's SYSTEM_IDs of a list row's key.
std::optional<std::pair<std::string, std::string>> KeyIds(const std::string& key) {
  // A key is checked again before its parts go into a statement, so a half that is not a valid ID
  // stops the write or delete.
  const auto halves = Halves(key);
  if (!halves) return std::nullopt;
  auto source = SystemId(halves->first);
  auto target = SystemId(halves->second);
  if (!source || !target) return std::nullopt;
  return std::make_pair(*source, *target);
}

// A stored number for a VALUES list: NULL stays NULL.
std::string NumberOrNull(const std::string& text) {
  return Trim(text).empty() ? "NULL" : FormatWhole(NumericValue(text));
}

// The four texts go in without quotes, so they have to be plain numbers or NULL, as SystemId,
// FormatWhole and NumberOrNull deliver them.
std::string InsertStatement(const std::string& source, const std::string& target,
                            const std::string& rights, const std::string& type) {
  return "INSERT INTO [OWNER].TARN_PROXY (PROXY_SOURCE, PROXY_TARGET, ACCESSRIGHTS, PROXY_TYPE) "
         "VALUES(" +
         source + ", " + target + ", " + rights + ", " + type + ")";
}

// Does not mention PROXY_TYPE, so used alone it covers the pair's rows of every type. A caller
// that means type 1 has to add that itself.
std::string PairCondition(const std::string& source, const std::string& target) {
  return " WHERE PROXY_SOURCE = " + source + " AND PROXY_TARGET = " + target;
}

}  // namespace

// Each entry has to begin with its number, because TemplateValue takes the stored value from there
// and not from the position in the list.
const std::vector<std::string>& ProxyUsers::RightsTemplate() {
  static const std::vector<std::string> entries = {"0 - No Access",
                                                   "1 - View Profile",
                                                   "45 - Read Only",
                                                   "63 - Normal Access",
                                                   "127 - All but Control Access",
                                                   "255 - Full Access",
                                                   "999 - Match Source"};
  return entries;
}

// Reads "45 - Read Only" and a plain rights cell "45" alike as 45, which lets ShowEditRow compare
// the two.
std::int32_t ProxyUsers::TemplateValue(const std::string& entry) {
  return static_cast<std::int32_t>(NumericValue(entry));
}

namespace {

// The columns of ListStatement's SELECT, in its order: the source's and the target's name as a
// person and as a group (the one it is not stays empty), their SYSTEM_IDs and the rights.
enum ListColumn : std::size_t {
  kSourceUser,
  kSourceGroup,
  kTargetUser,
  kTargetGroup,
  kSourceId,
  kTargetId,
  kAccessRights,
  kListColumns
};

}  // namespace

// An ID belongs to a person or a group, so PEOPLE and GROUPS are each joined twice and the joins
// are outer ones; an inner join would drop a pair for lacking the name it cannot have. The
// outer_join text has to bring the comparison with its blanks, since nothing else stands between
// the two columns. Both forms must select in the order of ListColumn.
std::string ProxyUsers::ListStatement(std::int32_t engine, const std::string& outer_join) {
  const std::string columns =
      "SELECT PS.USER_ID, GS.GROUP_ID, PT.USER_ID, GT.GROUP_ID, WP.PROXY_SOURCE, WP.PROXY_TARGET, "
      "WP.ACCESSRIGHTS FROM [OWNER].TARN_PROXY WP";
  const std::string order = " ORDER BY PS.USER_ID, GS.GROUP_ID";
  if (IsOracleEngine(engine)) {
    return columns +
           ", [OWNER].PEOPLE PS, [OWNER].GROUPS GS, [OWNER].PEOPLE PT, [OWNER].GROUPS GT WHERE "
           "PS.SYSTEM_ID" +
           outer_join + "WP.PROXY_SOURCE AND PT.SYSTEM_ID" + outer_join +
           "WP.PROXY_TARGET AND GS.SYSTEM_ID" + outer_join + "WP.PROXY_SOURCE AND GT.SYSTEM_ID" +
           outer_join + "WP.PROXY_TARGET AND WP.PROXY_TYPE = 1" + order;
  }
  return columns +
         " LEFT OUTER JOIN [OWNER].PEOPLE PS ON PS.SYSTEM_ID = WP.PROXY_SOURCE LEFT OUTER JOIN "
         "[OWNER].GROUPS GS ON GS.SYSTEM_ID = WP.PROXY_SOURCE LEFT OUTER JOIN [OWNER].PEOPLE PT ON "
         "PT.SYSTEM_ID = WP.PROXY_TARGET LEFT OUTER JOIN [OWNER].GROUPS GT ON GT.SYSTEM_ID = "
         "WP.PROXY_TARGET WHERE WP.PROXY_TYPE = 1" +
         order;
}

// Both name statements select the ID first and the name second, and Resolve reads them by
// position. Kind 0 searches the users, any other kind the groups.
std::string ProxyUsers::ExactNameStatement(std::int32_t kind, const std::string& text) {
  if (kind == 0) {
    return "SELECT SYSTEM_ID, USER_ID FROM [OWNER].PEOPLE WHERE USER_ID = '" + SqlQuote(text) + "'";
  }
  return "SELECT SYSTEM_ID, GROUP_ID FROM [OWNER].GROUPS WHERE GROUP_ID = '" + SqlQuote(text) + "'";
}

std::string ProxyUsers::PrefixNameStatement(std::int32_t kind, const std::string& text,
                                            std::int32_t engine) {
  // The typed text is matched as it stands: its own wildcard characters are escaped. "[" opens a
  // character class only on SQL Server and Sybase; Oracle refuses an escaped "[".
  std::string pattern;
  // For "a_b%" the pattern becomes "a!_b!%", and the "%" added below makes it a prefix match. A
  // typed "!" is doubled, as it would otherwise escape the character after it.
  for (char c : text) {
    if (c == '%' || c == '_' || c == kLikeEscape || (c == '[' && !IsOracleEngine(engine))) {
      pattern += kLikeEscape;
    }
    pattern += c;
  }
  const std::string like =
      " LIKE '" + SqlQuote(pattern) + "%' ESCAPE '" + std::string(1, kLikeEscape) + "'";
  if (kind == 0) return "SELECT SYSTEM_ID, USER_ID FROM [OWNER].PEOPLE WHERE USER_ID" + like;
  return "SELECT SYSTEM_ID, GROUP_ID FROM [OWNER].GROUPS WHERE GROUP_ID" + like;
}

void ProxyUsers::Form_Load() {
  Session& s = m_session;
  m_help_text = HelpText();
  // Needs the help text built just above. Code 33 shows the first page, any other code the second.
  InfoScroll(33);
  RightsEntries = RightsTemplate();
  RightsIndex = 0;
  // The controls start from their design at every opening.
  Source = {};
  Target = {};
  CurrentKey.clear();
  EditRowKey.clear();
  FramesEnabled = false;
  AddEnabled = DeleteEnabled = true;
  List.Reset(DesignColumns());

  std::optional<QueryRows> rows;
  Skipping([&] {
    rows = s.Sql.Query(ListStatement(s.Library.DatabaseEngine, s.Library.OuterJoinOperator));
  });
  std::set<std::string> keys;
  for (auto& row : rows ? *rows : QueryRows{}) {
    // Pads a short row with empty cells, so that the positions below can be read without a check.
    row.resize(kListColumns);
    const bool source_named = !row[kSourceUser].empty() || !row[kSourceGroup].empty();
    const bool target_named = !row[kTargetUser].empty() || !row[kTargetGroup].empty();
    // An ID found neither among the people nor among the groups leaves no name to show, so the
    // pair is left out of the list.
    if (!source_named || !target_named) continue;
    const auto source_id = SystemId(row[kSourceId]);
    const auto target_id = SystemId(row[kTargetId]);
    if (!source_id || !target_id) continue;
    // Source 12 and target 40 give the key "12:40", which KeyIds takes apart again for a delete or
    // a save.
    const std::string key = *source_id + ":" + *target_id;
    // One row per relationship, so that a save or a delete of a row touches that pair only.
    if (!keys.insert(key).second) {
      s.WriteLog("Warning: more than one TARN_PROXY row for source " + *source_id + " and target " +
                 *target_id + " - the first is shown");
      continue;
    }
    // A person's name goes before a group's when both are filled. A user as source and a group as
    // target make the tag "0:1".
    const int source_kind = row[kSourceUser].empty() ? 1 : 0;
    const int target_kind = row[kTargetUser].empty() ? 1 : 0;
    List.AddRow({source_kind == 0 ? row[kSourceUser] : row[kSourceGroup],
                 target_kind == 0 ? row[kTargetUser] : row[kTargetGroup], row[kAccessRights]},
                key, FormatWhole(source_kind) + ":" + FormatWhole(target_kind));
  }
  List.Changed();
  // The first row becomes the current one. With an empty list the key stays empty, ShowEditRow
  // returns at once and the panel keeps the cleared state set above.
  if (!List.Empty()) CurrentKey = List.At(0).Key;
  ShowEditRow();
  Changed();
  s.Ui().SetMousePointer(ui::MousePointer::Default);
}

void ProxyUsers::InfoScroll(std::int32_t key_code) {
  const std::size_t bar = m_help_text.find('|');
  if (bar == std::string::npos) return;
  if (key_code == 33) {
    InfoCaption = "1/2";
    InfoText = Trim(m_help_text.substr(0, bar));
  } else {
    InfoCaption = "2/2";
    // Skips the bar and the line break after it. The length test is needed because substr throws
    // when its start lies beyond the end.
    InfoText = Trim(bar + 3 <= m_help_text.size() ? m_help_text.substr(bar + 3) : "");
  }
  Changed();
}

void ProxyUsers::ListResults_ItemClick(std::size_t index) {
  if (index >= List.Count()) return;
  CurrentKey = List.At(index).Key;
  ShowEditRow();
}

void ProxyUsers::PopupOpening() {
  const std::size_t selected = List.SelectedCount();
  // No selected row allows Add alone, one row allows both, and two or more allow Delete alone.
  AddEnabled = selected <= 1;
  DeleteEnabled = selected >= 1;
  Changed();
}

// Counts from 1, so that 0 can mean that the panel shows no row of the list.
std::int32_t ProxyUsers::EditRowIndex() const {
  if (EditRowKey.empty()) return 0;
  return List.IndexOfKey(EditRowKey) + 1;
}

// Fills the panel from the row named by CurrentKey. If that row is not in the list, the panel
// stays as it was, so a caller that wants it empty has to clear it.
void ProxyUsers::ShowEditRow() {
  const int index = CurrentKey.empty() ? -1 : List.IndexOfKey(CurrentKey);
  if (index < 0) return;
  const AdminListRow& row = List.At(static_cast<std::size_t>(index));
  EditRowKey = row.Key;
  Source.Text = row.Cell(kSource);
  Target.Text = row.Cell(kTarget);
  if (const auto kinds = Halves(row.Tag)) {
    Source.Kind = NumericValue(kinds->first) == 1 ? 1 : 0;
    Target.Kind = NumericValue(kinds->second) == 1 ? 1 : 0;
  }
  if (const auto ids = Halves(row.Key)) {
    // The IDs come from the row's key, so saving a shown row needs no name lookup.
    Source.Tag = Trim(ids->first);
    Target.Tag = Trim(ids->second);
  }
  const std::int32_t rights = TemplateValue(row.Cell(kRights));
  // Starts from the template again, so an extra entry added for the row shown before does not stay
  // in the choice.
  RightsEntries = RightsTemplate();
  auto shown =
      std::find_if(RightsEntries.begin(), RightsEntries.end(),
                   [&](const std::string& entry) { return TemplateValue(entry) == rights; });
  // Rights of 47 match no entry, so "47" is appended and chosen. The stored value is then kept on
  // a save, and RightsIndex always points at an entry.
  if (shown == RightsEntries.end()) {
    shown = RightsEntries.insert(RightsEntries.end(), FormatWhole(rights));
  }
  RightsIndex = static_cast<std::size_t>(shown - RightsEntries.begin());
  FramesEnabled = false;
  Changed();
}

// Leaves CurrentKey, FramesEnabled and the rights choice alone; callers that need them changed do
// it themselves. Without an EditRowKey, Save takes the panel for a new relationship.
void ProxyUsers::ClearForm() {
  Source = {};
  Target = {};
  EditRowKey.clear();
  Changed();
}

void ProxyUsers::MNProxyAdd_Click() {
  ClearForm();
  FramesEnabled = true;
  Changed();
  if (FocusTextSource) FocusTextSource();
}

void ProxyUsers::SetKind(ProxyNameBox& box, std::int32_t kind) {
  if (box.Kind == kind) return;
  box.Kind = kind;
  // The SYSTEM_ID found in the other table names somebody else: the name is looked up again in
  // the table now chosen, and stays unresolved when it is not there.
  box.Tag.clear();
  // If the lookup fails, the ID stays empty and RefusalReason stops the save.
  if (!box.Text.empty()) Resolve(box);
  Changed();
}

// Tries the exact name first, so that "Ann" is not taken for "Anna" while an "Ann" exists. The
// prefix search follows when the exact one fails or finds nothing, and the first row it returns is
// taken. On success the box gets the stored spelling and the ID; on failure it is left unchanged.
bool ProxyUsers::Resolve(ProxyNameBox& box) {
  Session& s = m_session;
  std::optional<QueryRows> rows;
  Skipping([&] { rows = s.Sql.Query(ExactNameStatement(box.Kind, box.Text)); });
  if (!rows || rows->empty()) {
    Skipping([&] {
      rows = s.Sql.Query(PrefixNameStatement(box.Kind, box.Text, s.Library.DatabaseEngine));
    });
  }
  if (!rows || rows->empty()) return false;
  auto first = rows->front();
  first.resize(2);
  const auto id = SystemId(first[0]);
  if (!id) return false;
  box.Text = first[1];
  box.Tag = *id;
  return true;
}

void ProxyUsers::LostFocus(ProxyNameBox& box) {
  // Unchanged text needs no lookup, and the ID already found for it stays valid.
  if (box.Text == box.OnFocus) return;
  if (box.Text.empty()) {
    box.Text = box.OnFocus;
  } else if (Resolve(box)) {
    box.NotFound.clear();
  } else {
    // The failed name is kept for the refusal message while the earlier text returns. Resolve has
    // not touched the ID, so text and ID still belong together.
    box.NotFound = box.Text;
    box.Text = box.OnFocus;
  }
  Changed();
}

// Why the panel cannot be saved as it stands; empty when it can.
std::string ProxyUsers::RefusalReason() const {
  // Tells the panel's states apart: no EditRowKey but an unlocked panel is a new relationship, and
  // an EditRowKey still in the list is a change to that row. In the other cases there is nothing
  // to save.
  const int edit_index = EditRowKey.empty() ? -1 : List.IndexOfKey(EditRowKey);
  // An empty, locked panel (nothing shown, or the row shown was deleted) has nothing to save.
  if (EditRowKey.empty() ? !FramesEnabled : edit_index < 0) return "no relationship is shown";
  for (const auto* box : {&Source, &Target}) {
    const char* role = box == &Source ? "source" : "target";
    // A name that was not found blocks the save only if the box has no usable earlier choice to
    // fall back on.
    if (!box->NotFound.empty() && (box->Text.empty() || !SystemId(box->Tag))) {
      return std::string("no ") + (box->Kind == 0 ? "user" : "group") + " named " + box->NotFound +
             " (" + role + ")";
    }
    if (box->Text.empty() || !SystemId(box->Tag)) return std::string("no ") + role + " is chosen";
  }
  if (Source.Text == Target.Text) return "the source and the target have the same name";
  return "";
}

void ProxyUsers::ButtonSave_Click() {
  Session& s = m_session;
  const int edit_index = EditRowKey.empty() ? -1 : List.IndexOfKey(EditRowKey);
  const std::string refusal = RefusalReason();
  if (!refusal.empty()) {
    s.ShowMessage(std::string(kCannotSave) + " - " + refusal, ui::kMbInformation);
    return;
  }
  // RefusalReason has just returned nothing, which requires both tags to be valid IDs, so both
  // values may be read without a test.
  const auto source_id = SystemId(Source.Tag);
  const auto target_id = SystemId(Target.Tag);
  const std::string key = *source_id + ":" + *target_id;
  for (std::size_t i = 0; i < List.Count(); ++i) {
    // The row being edited would match itself, and its rights could then not be changed.
    if (static_cast<int>(i) == edit_index) continue;
    const AdminListRow& row = List.At(i);
    // Either match is enough: the same two names, or the same two IDs under names that are written
    // differently.
    if ((row.Cell(kSource) == Source.Text && row.Cell(kTarget) == Target.Text) || row.Key == key) {
      s.ShowMessage("Cannot save this item - a proxy relationship already exists between " +
                        Source.Text + " and " + Target.Text,
                    ui::kMbInformation);
      return;
    }
  }
  const std::int32_t rights = TemplateValue(RightsEntries.at(RightsIndex));
  if (!WriteRelationship(key, rights)) {
    s.ShowMessage(kCannotSave, ui::kMbInformation);
    return;
  }
  const std::string tag = FormatWhole(Source.Kind) + ":" + FormatWhole(Target.Kind);
  // Searches by the pair that was saved: a pair already listed is updated in place, a new one is
  // appended.
  const int row = List.IndexOfKey(key);
  if (row < 0) {
    List.AddRow({Source.Text, Target.Text, FormatWhole(rights)}, key, tag);
  } else {
    const auto index = static_cast<std::size_t>(row);
    List.SetCell(index, kTarget, Target.Text);
    List.SetCell(index, kRights, FormatWhole(rights));
    List.SetKeyAndTag(index, key, tag);
  }
  // The order matters: clearing drops the old panel, MakeCurrent names the saved row, and
  // ShowEditRow then fills and locks the panel from it.
  ClearForm();
  MakeCurrent(key);
  ShowEditRow();
}

// Replaces the pair in steps: read the old rows, delete them, insert the new one. If the insert
// does not succeed, the old rows are inserted again and the list is brought into line with what
// the table then holds. Returns true only when exactly one new row was written.
bool ProxyUsers::WriteRelationship(const std::string& key, std::int32_t rights) {
  Session& s = m_session;
  const auto ids = KeyIds(key);
  if (!ids) return false;
  const auto& [source, target] = *ids;
  const std::string pair = PairCondition(source, target);
  // The pair's rows as they stand, to be put back should the new row not be written.
  std::optional<QueryRows> old;
  enum : std::size_t { kOldRights, kOldType, kOldColumns };  // the columns of this SELECT
  Skipping(
      [&] { old = s.Sql.Query("SELECT ACCESSRIGHTS, PROXY_TYPE FROM [OWNER].TARN_PROXY" + pair); });
  // Empty means the delete failed, while 0 means there was nothing to delete. A new relationship
  // normally deletes 0 rows and must still go on to the insert.
  std::optional<std::int32_t> removed;
  std::int32_t inserted = 0;
  // Without the old rows nothing could be put back, so a failed read stops the delete and with it
  // the insert.
  if (old)
    Skipping([&] { removed = s.Sql.ExecuteCounting("DELETE FROM [OWNER].TARN_PROXY" + pair); });
  const bool deleted_ok = removed.has_value();
  const std::int32_t deleted = removed.value_or(0);
  if (deleted_ok) {
    Skipping([&] {
      inserted = s.Sql.ExecuteCounted(InsertStatement(source, target, FormatWhole(rights), "1"));
    });
  }
  if (inserted == 1) return true;

  const std::string failure = "Error: Cannot save proxy " + Source.Text + " for " + Target.Text;
  s.WriteLog(failure);
  // Stays true when the read or the delete failed, as the pair is then taken to be unchanged in
  // the table.
  bool listed = true;  // TARN_PROXY still holds the pair as the list shows it
  if (old && deleted_ok) {
    bool restored = true;
    bool type_one = false;
    if (deleted > 0) {
      for (auto row : *old) {
        row.resize(kOldColumns);
        std::int32_t put_back = 0;
        Skipping([&] {
          put_back = s.Sql.ExecuteCounted(InsertStatement(
              source, target, NumberOrNull(row[kOldRights]), NumberOrNull(row[kOldType])));
        });
        restored = restored && put_back == 1;
        // The list shows type 1 alone, so one such row put back is enough to keep the pair listed.
        // If a row of type 1 returns and one of type 2 does not, the failure is logged again but
        // the list row stays.
        type_one = type_one || (put_back == 1 && NumericValue(row[kOldType]) == 1);
      }
      if (!restored) s.WriteLog(failure);
    }
    // If the delete found no rows, this is false, and a pair the list still showed is taken off
    // it.
    listed = type_one;
  }
  const int row = List.IndexOfKey(key);
  if (!listed && row >= 0) {
    List.RemoveAt(static_cast<std::size_t>(row));
    if (CurrentKey == key) CurrentKey.clear();
    // The panel must not go on showing a pair that has just left the list, so it is emptied and
    // locked.
    if (EditRowKey == key) {
      ClearForm();
      FramesEnabled = false;
      Changed();
    }
  }
  return false;
}

// Selects this row and deselects the others, so the selection and CurrentKey name the same
// relationship.
void ProxyUsers::MakeCurrent(const std::string& key) {
  CurrentKey = key;
  for (std::size_t i = 0; i < List.Count(); ++i) List.SetSelected(i, List.At(i).Key == key);
  List.Changed();
}

void ProxyUsers::MNProxyDelete_Click() {
  Session& s = m_session;
  bool asked = false;
  // Goes backwards, because removing row i moves the rows after it, and those have been dealt with
  // already.
  for (std::size_t i = List.Count(); i-- > 0;) {
    const AdminListRow& row = List.At(i);
    if (!row.Selected || row.Tag.empty()) continue;
    // Asked once, at the first selected row found. Nothing has been deleted by then, so a refusal
    // leaves the table and the list untouched.
    if (!asked) {
      asked = true;
      if (s.ShowMessage("Are you sure you want to delete the selected row(s)?",
                        ui::kMbYesNo | ui::kMbQuestion) != ui::kAnswerYes) {
        return;
      }
    }
    // The SYSTEM_IDs the row was listed or saved with: a name is never looked up again, so a
    // group and a user of one name cannot be confused.
    const std::string key = row.Key;
    const auto ids = KeyIds(key);
    if (!ids) continue;
    std::int32_t deleted = 0;
    Skipping([&] {
      deleted =
          s.Sql.ExecuteCounted("DELETE FROM [OWNER].TARN_PROXY" +
                               PairCondition(ids->first, ids->second) + " AND PROXY_TYPE = 1");
    });
    // A failed delete also ends here with 0, and the row stays in the list.
    if (deleted == 0) continue;
    List.RemoveAt(i);
    if (CurrentKey == key) CurrentKey.clear();
  }
  // With no row selected, the panel and the current row stay as they are.
  if (!asked) return;
  // The current row survives when other rows were deleted or its own delete removed nothing; the
  // panel is then filled from it again.
  if (!CurrentKey.empty() && List.IndexOfKey(CurrentKey) >= 0) {
    ShowEditRow();
    return;
  }
  // No current row left: an empty, locked panel, so that Save cannot write a deleted
  // relationship again.
  CurrentKey.clear();
  ClearForm();
  FramesEnabled = false;
  Changed();
}

}  // namespace stockade
