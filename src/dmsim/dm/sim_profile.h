#pragma once

// The simulated document profile with its "$DEFAULT_RIGHTS" column and trustee list, and the DM
// document search dialog.
//
// A profile reads the document's DEFAULT_RIGHTS and SECURITY rows when it is fetched (and again
// when it is opened with no edits pending). Edits stay in the object until Save, which writes them
// in one transaction, as the DM server does:
//  - the saving user (the installation's user) must be able to control access to the document as
//    it stood when it was read: a person trustee with full control, a member of a group trustee
//    with full control (members are the PEOPLEGROUPS rows and the person's primary group; every
//    user belongs to DOCS_USERS, GROUPS.SYSTEM_ID 0), or a member of a group with UNIV_ACCESS 255.
//    A document without any such trustee is not editable by an ordinary user, even when public;
//  - every trustee set by name must exist (persons in PEOPLE, groups in GROUPS);
//  - the document's SECURITY rows are replaced by the list, PROFILE.DEFAULT_RIGHTS is written
//    (nothing else of the profile, so its edit dates stay), and a NEEDS_INDEXING row is added for
//    the document when the library has that table.
// Full control is an access-rights value whose low eight bits are all set (255; 511 on a file
// part).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dmsim/dm/sim_core.h"
#include "platform/dm/dm_client.h"

namespace dmsim {

bool IsFullControl(std::int32_t rights);

struct SimTrusteeEntry {
  enum class Kind { Person, Group, Unknown };  // Unknown: a SECURITY row naming neither
  Kind TrusteeKind = Kind::Person;
  std::int32_t SystemId = 0;  // PERSONORGROUP; meaningful when Resolved
  bool Resolved = false;      // false for a trustee set by name and not yet saved
  std::string Name;           // USER_ID or GROUP_ID as the library spells it, or as set
  std::int32_t Rights = 0;
};

class SimTrustee : public platform::dm::DmTrustee {
 public:
  explicit SimTrustee(SimTrusteeEntry entry) : m_entry(std::move(entry)) {}
  std::string Name() const override { return m_entry.Name; }
  std::int32_t AccessRights() const override { return m_entry.Rights; }
  bool CanControlAccess() const override { return IsFullControl(m_entry.Rights); }

 private:
  SimTrusteeEntry m_entry;
};

class SimProfile;

// A view of a profile's pending trustee list; every change goes to the profile.
class SimTrustees : public platform::dm::DmTrustees {
 public:
  explicit SimTrustees(std::shared_ptr<SimProfile> profile) : m_profile(std::move(profile)) {}

  std::int32_t Count() const override;
  std::shared_ptr<platform::dm::DmTrustee> Item(const std::string& user_id) const override;
  void SetPerson(const std::string& user_id, std::int32_t rights) override;
  void SetGroup(const std::string& group_id, std::int32_t rights) override;
  void RemovePerson(const std::string& user_id) override;
  void RemoveGroup(const std::string& group_id) override;
  // Edits are held until Save whether or not an edit was begun, so these only mark the bounds.
  void BeginEdit() override {}
  void EndEdit(std::int32_t /*flag*/) override {}

 private:
  std::shared_ptr<SimProfile> m_profile;
};

class SimProfileColumn : public platform::dm::DmProfileColumn {
 public:
  explicit SimProfileColumn(std::shared_ptr<SimProfile> profile) : m_profile(std::move(profile)) {}
  platform::Variant Value() const override;
  // A whole number, or a Boolean (True counts as 1); anything else raises a type mismatch.
  void SetValue(const platform::Variant& value) override;

 private:
  std::shared_ptr<SimProfile> m_profile;
};

class SimProfileColumns : public platform::dm::DmProfileColumns {
 public:
  explicit SimProfileColumns(std::shared_ptr<SimProfile> profile) : m_profile(std::move(profile)) {}
  // Only "$DEFAULT_RIGHTS" (any case) is known.
  std::shared_ptr<platform::dm::DmProfileColumn> Item(const std::string& name) override;

 private:
  std::shared_ptr<SimProfile> m_profile;
};

// Serves as both DmProfile and DmProject (a folder's project object).
class SimProfile : public platform::dm::DmProject, public std::enable_shared_from_this<SimProfile> {
 public:
  // Reads the document's state; the document must exist (see Find).
  SimProfile(std::shared_ptr<SimCore> core, std::string library, std::int32_t doc_number,
             std::int32_t system_id);

  // The profile of an existing document, or nothing; raises on a database error.
  static std::shared_ptr<SimProfile> Find(const std::shared_ptr<SimCore>& core,
                                          const std::string& library, std::int32_t doc_number);

  std::int32_t Open(std::int32_t mode) override;
  bool Save(std::int32_t mode) override;
  void Close() override;
  std::int32_t DocNumber() const override { return m_doc_number; }
  std::shared_ptr<platform::dm::DmLibrary> Library() const override;
  void Display(std::int32_t flags) override;
  std::shared_ptr<platform::dm::DmProfileColumns> Columns() override;
  // Nothing when the profile has no trustees, unless the pending edit secures it (sets
  // "$DEFAULT_RIGHTS" to a non-zero value) or this object saved it secured: then the (empty)
  // list is there to be filled.
  std::shared_ptr<platform::dm::DmTrustees> Trustees() override;
  platform::dm::DmErrorInfo ErrorInfo() const override { return m_error; }

  // For the trustee list and column views.
  std::vector<SimTrusteeEntry>& PendingTrustees() { return m_trustees; }
  std::int32_t PendingDefaultRights() const { return m_default_rights; }
  void SetPendingDefaultRights(std::int32_t value);
  void MarkEdited() { m_edited = true; }

  std::int32_t SystemId() const { return m_system_id; }
  bool IsOpen() const { return m_open; }

 private:
  // Reads DEFAULT_RIGHTS and the trustee list; false (with the error set) when that failed.
  bool Load();
  bool Fail(std::int32_t number, const std::string& description);
  // True when the saving user may change the document's security.
  bool MayControlAccess(LibraryDb& db, std::string& why);
  bool ResolveNames(LibraryDb& db);
  bool WriteAll(LibraryDb& db);

  std::shared_ptr<SimCore> m_core;
  std::string m_library;
  std::int32_t m_doc_number;
  std::int32_t m_system_id;
  bool m_open = false;
  bool m_edited = false;
  // The document as read: the basis of the access check.
  std::int32_t m_loaded_default_rights = 0;
  std::vector<SimTrusteeEntry> m_loaded_trustees;
  // The document as edited.
  std::int32_t m_default_rights = 0;
  std::vector<SimTrusteeEntry> m_trustees;
  // The profile is being secured ("$DEFAULT_RIGHTS" set to a non-zero value in the pending
  // edit) or was saved secured by this object: it keeps a trustee list to fill, even while that
  // list is empty, until it is closed or read again.
  bool m_security_enabled = false;
  platform::dm::DmErrorInfo m_error;
};

class SimSearchResults : public platform::dm::DmSearchResults {
 public:
  explicit SimSearchResults(std::vector<std::shared_ptr<SimProfile>> items)
      : m_items(std::move(items)) {}
  std::int32_t Count() const override { return static_cast<std::int32_t>(m_items.size()); }
  // 1-based; nothing for an index out of range.
  std::shared_ptr<platform::dm::DmProfile> Item(std::int32_t index) const override;

 private:
  std::vector<std::shared_ptr<SimProfile>> m_items;
};

class SimSearchForm : public platform::dm::DmSearchForm {
 public:
  explicit SimSearchForm(std::shared_ptr<SimCore> core) : m_core(std::move(core)) {}
  void SetPrompt(const std::string& prompt) override { m_prompt = prompt; }
  // Chosen documents that do not exist (or name an unknown library) are left out of the results.
  bool Show(std::uintptr_t owner) override;
  std::shared_ptr<platform::dm::DmSearchResults> Results() override;

 private:
  std::shared_ptr<SimCore> m_core;
  std::string m_prompt;
  std::vector<std::shared_ptr<SimProfile>> m_chosen;
};

}  // namespace dmsim
