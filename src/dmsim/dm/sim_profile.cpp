/*
 * Reads a document's default rights and trustee rows from a library database, keeps edits to them
 * in memory and writes them back in one transaction. Find creates a profile and has Load fill two
 * copies of the state, the one last read and the one being edited. The column and trustee views
 * hold no state of their own: they share the profile and change its edited copy. Save works only
 * after Open; it checks access against the last read copy, resolves trustee names to ids, writes,
 * and makes the result the new baseline. The search form turns the user's choices into profiles
 * through Find.
 */
#include "dmsim/dm/sim_profile.h"

#include <algorithm>
#include <set>
#include <utility>

#include "dmsim/dm/sim_errors.h"
#include "dmsim/dm/sim_objects.h"
#include "dmsim/server/library_db.h"
#include "dmsim/server/sqlite_calls.h"
#include "platform/error.h"

namespace dmsim {

namespace {

constexpr const char* kProfileSource = "DMProfile";
constexpr const char* kColumnsSource = "DMProfileColumns";
constexpr const char* kDefaultRightsColumn = "$DEFAULT_RIGHTS";

using Kind = SimTrusteeEntry::Kind;

// The owner is put straight before the dot of each table name in the SQL below, so the blanks that
// may pad it are cut off first.
std::string Owner(const LibraryDb& db) { return simtext::TrimRight(db.Config().Owner); }

// A missing row, a missing column and a NULL all give the empty string, so callers need not check
// the shape of a result. Code that must tell NULL from empty text looks at the optional itself, as
// Load does for trustee names.
std::string TextAt(const SqlOutcome& outcome, std::size_t row, std::size_t column) {
  if (row >= outcome.Rows.size() || column >= outcome.Rows[row].size()) return {};
  return outcome.Rows[row][column].value_or(std::string());
}

// What ParseInteger does not accept becomes 0, and so does NULL: a document with a NULL
// DEFAULT_RIGHTS loads as 0.
std::int32_t NumberAt(const SqlOutcome& outcome, std::size_t row, std::size_t column) {
  return static_cast<std::int32_t>(simtext::ParseInteger(TextAt(outcome, row, column)).value_or(0));
}

// For code that cannot report through Fail. Find lets the exception reach its caller; Save catches
// it and records it as the profile's error.
[[noreturn]] void RaiseDatabaseError(const SqlOutcome& outcome) {
  throw platform::PlatformError(kDmErrDatabase, kProfileSource, outcome.ErrDescription);
}

// A fault set lists single document numbers, or kAnyDocument to hit every document.
bool Matches(const std::set<std::int32_t>& documents, std::int32_t doc_number) {
  return documents.count(doc_number) != 0 || documents.count(kAnyDocument) != 0;
}

// The kind is part of the key, because a person and a group may bear the same name. The iterator
// no longer holds once an entry is added or erased.
std::vector<SimTrusteeEntry>::iterator FindEntry(std::vector<SimTrusteeEntry>& entries, Kind kind,
                                                 const std::string& name) {
  return std::find_if(entries.begin(), entries.end(), [&](const SimTrusteeEntry& entry) {
    return entry.TrusteeKind == kind && simtext::SameName(entry.Name, name);
  });
}

// An entry already listed keeps its SystemId and Resolved flag and only gets new rights; setting 0
// leaves it in the list with rights 0. A new entry starts with Resolved false, which makes
// ResolveNames look it up at the next save.
void SetEntry(SimProfile& profile, Kind kind, const std::string& name, std::int32_t rights) {
  auto& entries = profile.PendingTrustees();
  auto found = FindEntry(entries, kind, name);
  if (found != entries.end()) {
    found->Rights = rights;
  } else {
    SimTrusteeEntry entry;
    entry.TrusteeKind = kind;
    entry.Name = name;
    entry.Rights = rights;
    entries.push_back(std::move(entry));
  }
  // The mark keeps a later Open from reading the document again over this edit.
  profile.MarkEdited();
}

void RemoveEntry(SimProfile& profile, Kind kind, const std::string& name) {
  auto& entries = profile.PendingTrustees();
  auto found = FindEntry(entries, kind, name);
  // Removing a trustee that is not listed changes nothing, so the profile does not become edited
  // by it.
  if (found == entries.end()) return;
  entries.erase(found);
  profile.MarkEdited();
}

}  // namespace

// The test is on the low byte: 255 (0xFF) and 511 (0x1FF) pass, 254 and 256 (0x100) do not. A
// negative value such as -1 has all those bits set too, so the sign is tested first.
bool IsFullControl(std::int32_t rights) { return rights > 0 && (rights & 0xFF) == 0xFF; }

// --- SimTrustees --------------------------------------------------------------------------------

std::int32_t SimTrustees::Count() const {
  return static_cast<std::int32_t>(m_profile->PendingTrustees().size());
}

// Only persons are found here; a group of that name gives nothing. The returned trustee holds a
// copy of the entry and does not follow later edits.
std::shared_ptr<platform::dm::DmTrustee> SimTrustees::Item(const std::string& user_id) const {
  auto& entries = m_profile->PendingTrustees();
  auto found = FindEntry(entries, Kind::Person, user_id);
  if (found == entries.end()) return nullptr;
  return std::make_shared<SimTrustee>(*found);
}

void SimTrustees::SetPerson(const std::string& user_id, std::int32_t rights) {
  SetEntry(*m_profile, Kind::Person, user_id, rights);
}

void SimTrustees::SetGroup(const std::string& group_id, std::int32_t rights) {
  SetEntry(*m_profile, Kind::Group, group_id, rights);
}

void SimTrustees::RemovePerson(const std::string& user_id) {
  RemoveEntry(*m_profile, Kind::Person, user_id);
}

void SimTrustees::RemoveGroup(const std::string& group_id) {
  RemoveEntry(*m_profile, Kind::Group, group_id);
}

// --- SimProfileColumn(s) ------------------------------------------------------------------------

platform::Variant SimProfileColumn::Value() const {
  return platform::Variant(m_profile->PendingDefaultRights());
}

void SimProfileColumn::SetValue(const platform::Variant& value) {
  const std::string text = value.ToText();
  std::optional<std::int64_t> number = simtext::ParseInteger(text);
  // These two exact spellings stand for a Boolean and take precedence over what the parse gave.
  // With neither a number nor one of them, the throw below comes before the profile is touched.
  if (text == "True") number = 1;
  if (text == "False") number = 0;
  if (!number) {
    throw platform::PlatformError(kErrTypeMismatch, kColumnsSource, "Type mismatch");
  }
  m_profile->SetPendingDefaultRights(static_cast<std::int32_t>(*number));
}

std::shared_ptr<platform::dm::DmProfileColumn> SimProfileColumns::Item(const std::string& name) {
  if (!simtext::SameName(name, kDefaultRightsColumn)) {
    throw platform::PlatformError(kDmErrUnknownColumn, kColumnsSource,
                                  "The profile has no column " + name);
  }
  // Each call makes a new view, but all views of one profile read and write the same pending
  // value.
  return std::make_shared<SimProfileColumn>(m_profile);
}

// --- SimProfile ---------------------------------------------------------------------------------

SimProfile::SimProfile(std::shared_ptr<SimCore> core, std::string library, std::int32_t doc_number,
                       std::int32_t system_id)
    : m_core(std::move(core)),
      m_library(std::move(library)),
      m_doc_number(doc_number),
      m_system_id(system_id) {}

// The first query only settles whether the document exists, so that a missing one gives nothing
// instead of an error. Load then reads the full state with its own queries.
std::shared_ptr<SimProfile> SimProfile::Find(const std::shared_ptr<SimCore>& core,
                                             const std::string& library, std::int32_t doc_number) {
  LibraryDb* db = core->Database(library);
  if (db == nullptr) {
    throw platform::PlatformError(kDmErrUnknownLibrary, kProfileSource,
                                  "Library " + library + " is not available");
  }
  const SqlOutcome found = db->Execute("SELECT SYSTEM_ID FROM " + Owner(*db) +
                                       ".PROFILE WHERE DOCNUMBER = " + std::to_string(doc_number));
  if (!found.Ok()) RaiseDatabaseError(found);
  if (found.Rows.empty()) return nullptr;
  // The profile takes the library's name from its configuration, not the caller's spelling. It
  // must be owned by a shared_ptr, since Columns and Trustees call shared_from_this.
  auto profile =
      std::make_shared<SimProfile>(core, db->Config().Name, doc_number, NumberAt(found, 0, 0));
  if (!profile->Load()) {
    // The caller gets no object to ask for ErrorInfo, so the recorded error is passed on as an
    // exception. This also covers a document deleted between the two queries.
    const platform::dm::DmErrorInfo error = profile->ErrorInfo();
    throw platform::PlatformError(error.ErrNumber, kProfileSource, error.ErrDescription);
  }
  return profile;
}

// Returns false so that a failing step can record its error and leave in one statement. The error
// stays until an Open or Save succeeds.
bool SimProfile::Fail(std::int32_t number, const std::string& description) {
  m_error = {number, description};
  return false;
}

// Both queries must succeed before the loaded and pending copies are replaced, so a failed read
// leaves the earlier rights and trustees in place.
bool SimProfile::Load() {
  LibraryDb* db = m_core->Database(m_library);
  if (db == nullptr)
    return Fail(kDmErrUnknownLibrary, "Library " + m_library + " is not available");
  const std::string owner = Owner(*db);
  const SqlOutcome profile =
      db->Execute("SELECT SYSTEM_ID, DEFAULT_RIGHTS FROM " + owner +
                  ".PROFILE WHERE DOCNUMBER = " + std::to_string(m_doc_number));
  if (!profile.Ok()) return Fail(kDmErrDatabase, profile.ErrDescription);
  if (profile.Rows.empty()) {
    return Fail(kDmErrDocumentNotFound, "Document #" + std::to_string(m_doc_number) +
                                            " does not exist in library " + m_library);
  }
  m_system_id = NumberAt(profile, 0, 0);
  const std::int32_t default_rights = NumberAt(profile, 0, 1);

  // A trustee id names a person when PEOPLE has it, else a group.
  const SqlOutcome security = db->Execute(
      "SELECT S.PERSONORGROUP, S.ACCESSRIGHTS, P.USER_ID, G.GROUP_ID FROM " + owner +
      ".SECURITY S LEFT OUTER JOIN " + owner + ".PEOPLE P ON P.SYSTEM_ID = S.PERSONORGROUP " +
      "LEFT OUTER JOIN " + owner +
      ".GROUPS G ON G.SYSTEM_ID = S.PERSONORGROUP WHERE S.THING = " + std::to_string(m_system_id));
  if (!security.Ok()) return Fail(kDmErrDatabase, security.ErrDescription);

  std::vector<SimTrusteeEntry> trustees;
  for (std::size_t row = 0; row < security.Rows.size(); ++row) {
    SimTrusteeEntry entry;
    entry.SystemId = NumberAt(security, row, 0);
    entry.Rights = NumberAt(security, row, 1);
    entry.Resolved = true;
    const auto& values = security.Rows[row];
    if (values.size() > 2 && values[2].has_value()) {
      entry.TrusteeKind = Kind::Person;
      entry.Name = *values[2];
    } else if (values.size() > 3 && values[3].has_value()) {
      entry.TrusteeKind = Kind::Group;
      entry.Name = *values[3];
    } else {
      // The name stays empty, but the id and rights are kept and the entry counts as resolved, so
      // a save writes such a row back as it was.
      entry.TrusteeKind = Kind::Unknown;
    }
    // Duplicate rows of one trustee show once, with the rights of the first.
    const bool seen = std::any_of(trustees.begin(), trustees.end(), [&](const auto& other) {
      return other.SystemId == entry.SystemId;
    });
    // As Save replaces the rows with this list, it also merges duplicates: rows (7, 255) and (7,
    // 63), read in that order, become the single row (7, 255).
    if (!seen) trustees.push_back(std::move(entry));
  }

  m_loaded_default_rights = default_rights;
  // The copy has to come before the move two lines down; in the other order the baseline would be
  // taken from a moved-from list.
  m_loaded_trustees = trustees;
  m_default_rights = default_rights;
  m_trustees = std::move(trustees);
  m_edited = false;
  m_security_enabled = false;
  return true;
}

// Returns 1 when open and 0 on failure, with the reason in ErrorInfo; the mode is only recorded,
// even for an open that fails. ProfileOpenRaises makes the simulated failure an exception as well.
// With edits pending nothing is read again, so the access check of a later Save still rests on the
// earlier read.
std::int32_t SimProfile::Open(std::int32_t mode) {
  m_core->Events().ProfileOpenModes.push_back(mode);
  if (Matches(m_core->GetFaults().ProfilesNotOpening, m_doc_number)) {
    const std::string text =
        "The profile of document #" + std::to_string(m_doc_number) + " cannot be opened";
    Fail(kDmErrOpenFailed, text);
    if (m_core->GetFaults().ProfileOpenRaises) {
      throw platform::PlatformError(kDmErrOpenFailed, kProfileSource, text);
    }
    return 0;
  }
  // Opening shows the document as it is now, unless edits are already pending.
  if (!m_edited && !Load()) return 0;
  m_open = true;
  m_error = {};
  return 1;
}

// Drops unsaved edits by going back to the state last read or saved, without a query. Save then
// refuses until the profile is opened again.
void SimProfile::Close() {
  m_open = false;
  m_default_rights = m_loaded_default_rights;
  m_trustees = m_loaded_trustees;
  m_edited = false;
  m_security_enabled = false;
}

std::shared_ptr<platform::dm::DmLibrary> SimProfile::Library() const {
  const LibraryConfig* config = m_core->FindLibrary(m_library);
  if (config == nullptr) return nullptr;
  return std::make_shared<SimLibrary>(m_core, *config);
}

void SimProfile::Display(std::int32_t /*flags*/) {
  if (platform::ui::UiPort* ui = m_core->Ui()) ui->DisplayProfile(m_library, m_doc_number);
}

std::shared_ptr<platform::dm::DmProfileColumns> SimProfile::Columns() {
  // The view shares ownership, so the profile lives on while a caller holds only its columns.
  return std::make_shared<SimProfileColumns>(shared_from_this());
}

std::shared_ptr<platform::dm::DmTrustees> SimProfile::Trustees() {
  // For a document without trustees, the default rights must be set before the list is asked for.
  // With no rows this gives nothing; after "$DEFAULT_RIGHTS" is set to 1 it gives an empty list,
  // and after setting it back to 0 with the list still empty, nothing again.
  if (m_trustees.empty() && !m_security_enabled) return nullptr;
  return std::make_shared<SimTrustees>(shared_from_this());
}

void SimProfile::SetPendingDefaultRights(std::int32_t value) {
  m_default_rights = value;
  m_security_enabled = value != 0;
  m_edited = true;
}

// Tries the loaded trustees first, then the groups with universal access, and sets the reason only
// when it returns false. It reads m_loaded_trustees and not the pending list, so a user cannot
// gain the right by adding himself with 255 in the same edit. Database failures are raised and
// caught in Save.
bool SimProfile::MayControlAccess(LibraryDb& db, std::string& why) {
  const std::string owner = Owner(db);
  const std::string& user = m_core->GetInstallation().Config().UserId;
  const SqlOutcome person = db.Execute("SELECT SYSTEM_ID, PRIMARY_GROUP FROM " + owner +
                                       ".PEOPLE WHERE USER_ID = " + simtext::Quote(user));
  if (!person.Ok()) RaiseDatabaseError(person);
  // A user without a PEOPLE row is refused here, before the group that every user belongs to is
  // considered.
  if (person.Rows.empty()) {
    why = "User " + user + " is not known in library " + m_library;
    return false;
  }
  const std::int32_t person_id = NumberAt(person, 0, 0);

  // Every user belongs to DOCS_USERS (0) and to the primary group.
  std::set<std::int32_t> groups = {0};
  // The text is tested first because NumberAt would turn a NULL primary group into group 0.
  if (!TextAt(person, 0, 1).empty()) groups.insert(NumberAt(person, 0, 1));
  const SqlOutcome memberships =
      db.Execute("SELECT GROUPS_SYSTEM_ID FROM " + owner +
                 ".PEOPLEGROUPS WHERE PEOPLE_SYSTEM_ID = " + std::to_string(person_id));
  if (!memberships.Ok()) RaiseDatabaseError(memberships);
  for (std::size_t row = 0; row < memberships.Rows.size(); ++row) {
    groups.insert(NumberAt(memberships, row, 0));
  }

  for (const SimTrusteeEntry& entry : m_loaded_trustees) {
    if (!IsFullControl(entry.Rights)) continue;
    // Person and group ids are compared separately. For person 12 in groups 0 and 5, a group
    // trustee 5 with 255 grants the right, while a person trustee 5 does not. Entries of unknown
    // kind are compared with the group ids.
    if (entry.TrusteeKind == Kind::Person ? entry.SystemId == person_id
                                          : groups.count(entry.SystemId) != 0) {
      return true;
    }
  }

  std::string list;
  // The set holds at least group 0, so the IN list cannot be empty, which many SQL dialects
  // reject. Groups 0, 5 and 9 give "0, 5, 9".
  for (std::int32_t id : groups) list += (list.empty() ? "" : ", ") + std::to_string(id);
  const SqlOutcome admin =
      db.Execute("SELECT COUNT(*) FROM " + owner +
                 ".GROUPS WHERE UNIV_ACCESS = 255 AND SYSTEM_ID IN (" + list + ")");
  if (!admin.Ok()) RaiseDatabaseError(admin);
  if (NumberAt(admin, 0, 0) > 0) return true;

  why = "User " + user + " does not have the right to control access to document #" +
        std::to_string(m_doc_number);
  return false;
}

// Entries from Load are already resolved and are skipped, those of unknown kind among them, so
// only names set since then cost a query. The first unknown name ends the loop with false, and
// Save then puts the earlier list back.
bool SimProfile::ResolveNames(LibraryDb& db) {
  const std::string owner = Owner(db);
  for (SimTrusteeEntry& entry : m_trustees) {
    if (entry.Resolved) continue;
    const bool person = entry.TrusteeKind == Kind::Person;
    const SqlOutcome found = db.Execute(
        std::string("SELECT SYSTEM_ID, ") + (person ? "USER_ID" : "GROUP_ID") + " FROM " + owner +
        (person ? ".PEOPLE WHERE USER_ID = " : ".GROUPS WHERE GROUP_ID = ") +
        simtext::Quote(entry.Name));
    if (!found.Ok()) RaiseDatabaseError(found);
    if (found.Rows.empty()) {
      return Fail(kDmErrUnknownTrustee, std::string(person ? "User " : "Group ") + entry.Name +
                                            " does not exist in library " + m_library);
    }
    entry.SystemId = NumberAt(found, 0, 0);
    // The name takes the library's own spelling in place of the one the caller set.
    entry.Name = TextAt(found, 0, 1);
    entry.Resolved = true;
  }
  return true;
}

// Collects all statements first, then runs them inside the transaction. Every return before the
// commit leaves the undoing to the guard. ResolveNames must have run, because the rows are written
// with each entry's SystemId.
bool SimProfile::WriteAll(LibraryDb& db) {
  const std::string owner = Owner(db);
  const std::string thing = std::to_string(m_system_id);
  // The save is all or nothing: what is not committed is rolled back as the guard goes.
  WriteTransaction transaction(db.Handle());
  const SqlOutcome begun = db.BeginWrite(transaction);
  if (!begun.Ok()) return Fail(kDmErrDatabase, begun.ErrDescription);

  std::vector<std::string> statements;
  // The delete must run before the inserts, or it would remove the new rows as well.
  statements.push_back("DELETE FROM " + owner + ".SECURITY WHERE THING = " + thing);
  for (const SimTrusteeEntry& entry : m_trustees) {
    statements.push_back(
        "INSERT INTO " + owner + ".SECURITY (THING, PERSONORGROUP, ACCESSRIGHTS) VALUES (" + thing +
        ", " + std::to_string(entry.SystemId) + ", " + std::to_string(entry.Rights) + ")");
  }
  statements.push_back("UPDATE " + owner + ".PROFILE SET DEFAULT_RIGHTS = " +
                       std::to_string(m_default_rights) + " WHERE SYSTEM_ID = " + thing);
  // The table is optional, and an insert into a missing table would fail the whole save, so
  // SQLite's schema table is asked first. NOCASE is needed because SQLite compares text by case
  // otherwise.
  const SqlOutcome indexing = db.ExecuteNative(
      "SELECT COUNT(*) FROM " + owner +
      ".sqlite_master WHERE type = 'table' AND name = 'NEEDS_INDEXING' COLLATE NOCASE");
  if (!indexing.Ok()) return Fail(kDmErrDatabase, indexing.ErrDescription);
  if (NumberAt(indexing, 0, 0) > 0) {
    statements.push_back("INSERT INTO " + owner + ".NEEDS_INDEXING (DOCNUMBER) VALUES (" +
                         std::to_string(m_doc_number) + ")");
  }

  for (const std::string& statement : statements) {
    const SqlOutcome outcome = db.Execute(statement);
    if (!outcome.Ok()) return Fail(kDmErrDatabase, outcome.ErrDescription);
  }
  const SqlOutcome committed = db.CommitWrite(transaction);
  if (!committed.Ok()) return Fail(kDmErrDatabase, committed.ErrDescription);
  return true;
}

// The checks that need no query come first, each with its own error. The simulated save fault
// precedes the open check, so it is reported even for a profile that is not open.
bool SimProfile::Save(std::int32_t /*mode*/) {
  const std::string doc = "document #" + std::to_string(m_doc_number);
  if (Matches(m_core->GetFaults().ProfilesNotSaving, m_doc_number)) {
    return Fail(kDmErrSaveFailed, "The profile of " + doc + " could not be saved");
  }
  if (!m_open) return Fail(kDmErrNotOpen, "The profile of " + doc + " is not open for editing");
  if (m_core->GetFaults().ServerGone()) {
    return Fail(kDmErrDatabase, "The server did not answer the save of " + doc);
  }
  LibraryDb* db = m_core->Database(m_library);
  if (db == nullptr)
    return Fail(kDmErrUnknownLibrary, "Library " + m_library + " is not available");
  // Only a save that got past the checks above reaches the link. The call stands outside the try
  // block, so an exception from it would go to the caller and not into ErrorInfo.
  m_core->Link().Cross(Request::Save);

  try {
    std::string why;
    if (!MayControlAccess(*db, why)) return Fail(kDmErrAccessDenied, why);
    // Names are resolved on a copy, so a failed save leaves the pending list as it was.
    const std::vector<SimTrusteeEntry> pending = m_trustees;
    if (!ResolveNames(*db) || !WriteAll(*db)) {
      m_trustees = pending;
      return false;
    }
  } catch (const platform::PlatformError& e) {
    return Fail(e.Number(), e.Description());
  }

  // The next access check uses what was just written: a user who saved away the only entry giving
  // him control can be refused at his next Save on this same object.
  m_loaded_default_rights = m_default_rights;
  m_loaded_trustees = m_trustees;
  m_edited = false;
  m_security_enabled = m_default_rights != 0;
  m_error = {};
  return true;
}

// --- SimSearchForm ------------------------------------------------------------------------------

std::shared_ptr<platform::dm::DmProfile> SimSearchResults::Item(std::int32_t index) const {
  if (index < 1 || index > Count()) return nullptr;
  return m_items[static_cast<std::size_t>(index - 1)];
}

// Old results are cleared first, so a missing UI or a cancelled search leaves none behind. True
// means that at least one chosen document was found.
bool SimSearchForm::Show(std::uintptr_t /*owner*/) {
  m_chosen.clear();
  platform::ui::UiPort* ui = m_core->Ui();
  if (ui == nullptr) return false;
  const auto chosen = ui->SearchDocuments(m_prompt);
  if (!chosen) return false;
  for (const platform::ui::ChosenDocument& document : *chosen) {
    // Find raises for an unknown library, which would end the whole search, so such a choice is
    // skipped beforehand.
    if (m_core->FindLibrary(document.Library) == nullptr) continue;
    if (auto profile = SimProfile::Find(m_core, document.Library, document.DocNumber)) {
      m_chosen.push_back(std::move(profile));
    }
  }
  return !m_chosen.empty();
}

std::shared_ptr<platform::dm::DmSearchResults> SimSearchForm::Results() {
  // The results get their own copy of the list, so a later Show does not change them; the profiles
  // in it are shared.
  return std::make_shared<SimSearchResults>(m_chosen);
}

}  // namespace dmsim
