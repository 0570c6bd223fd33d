#pragma once

// The DM client objects that the system calls, named as the DM client names them. Every call
// that fails raises platform::PlatformError. Objects are handed out as shared pointers; an
// empty pointer is the DM client's "nothing".

#include <cstdint>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/variant.h"

namespace platform::dm {

class DmLibrary;
class DmProfile;

// Last DM error of a library or a profile.
struct DmErrorInfo {
  std::int32_t ErrNumber = 0;
  std::string ErrDescription;
};

class DmLibraryParameter {
 public:
  virtual ~DmLibraryParameter() = default;
  virtual std::string Name() const = 0;
  virtual Variant Value() const = 0;
};

class DmLibraryParameters {
 public:
  virtual ~DmLibraryParameters() = default;
  virtual std::int32_t Count() const = 0;
  // 1-based index; an index out of range raises an error.
  virtual std::shared_ptr<DmLibraryParameter> Item(std::int32_t index) const = 0;
  // By name; a name the library lacks raises an error.
  virtual std::shared_ptr<DmLibraryParameter> Item(const std::string& name) const = 0;
};

class DmProfileColumn {
 public:
  virtual ~DmProfileColumn() = default;
  virtual Variant Value() const = 0;
  virtual void SetValue(const Variant& value) = 0;
};

class DmProfileColumns {
 public:
  virtual ~DmProfileColumns() = default;
  // A column by name, such as "$DEFAULT_RIGHTS"; an unknown name raises an error.
  virtual std::shared_ptr<DmProfileColumn> Item(const std::string& name) = 0;
};

class DmTrustee {
 public:
  virtual ~DmTrustee() = default;
  virtual std::string Name() const = 0;
  virtual std::int32_t AccessRights() const = 0;
  // True when this trustee may change the document's security.
  virtual bool CanControlAccess() const = 0;
};

class DmTrustees {
 public:
  virtual ~DmTrustees() = default;
  virtual std::int32_t Count() const = 0;
  // The trustee of that person (USER_ID), or nothing.
  virtual std::shared_ptr<DmTrustee> Item(const std::string& user_id) const = 0;
  virtual void SetPerson(const std::string& user_id, std::int32_t rights) = 0;
  virtual void SetGroup(const std::string& group_id, std::int32_t rights) = 0;
  virtual void RemovePerson(const std::string& user_id) = 0;
  virtual void RemoveGroup(const std::string& group_id) = 0;
  virtual void BeginEdit() = 0;
  virtual void EndEdit(std::int32_t flag) = 0;
};

class DmProfile {
 public:
  virtual ~DmProfile() = default;
  // 16 plus the open mode 2 or 3; 1 = open for editing, anything else = failure.
  virtual std::int32_t Open(std::int32_t mode) = 0;
  // True when saved together with the trustee changes.
  virtual bool Save(std::int32_t mode) = 0;
  virtual void Close() = 0;
  virtual std::int32_t DocNumber() const = 0;
  virtual std::shared_ptr<DmLibrary> Library() const = 0;
  // Shows the DM profile dialog and returns when the user closes it.
  virtual void Display(std::int32_t flags) = 0;
  virtual std::shared_ptr<DmProfileColumns> Columns() = 0;
  // The trustee list, or nothing when the profile has no trustees; fetched anew before each use.
  virtual std::shared_ptr<DmTrustees> Trustees() = 0;
  virtual DmErrorInfo ErrorInfo() const = 0;
};

// A folder's project object; used through the profile operations.
class DmProject : public DmProfile {};

class DmLibrary {
 public:
  virtual ~DmLibrary() = default;
  virtual std::string Name() const = 0;
  // The running user's USER_ID in this library; empty = failure.
  virtual std::string UserName() const = 0;
  // GROUP_ID of the running user's primary group in this library.
  virtual std::string PrimaryGroup() const = 0;
  virtual bool IsPrimary() const = 0;
  // Called each time the library becomes current.
  virtual void Activate() = 0;
  // A fresh parameter collection at each call.
  virtual std::shared_ptr<DmLibraryParameters> Parameters() const = 0;
  // The document's profile or project, or nothing; after a raised error ErrorInfo() tells why.
  virtual std::shared_ptr<DmProfile> GetProfile(std::int32_t doc_number) = 0;
  virtual std::shared_ptr<DmProject> GetProject(std::int32_t doc_number) = 0;
  virtual DmErrorInfo ErrorInfo() const = 0;
};

class DmLibraries {
 public:
  virtual ~DmLibraries() = default;
  virtual std::int32_t Count() const = 0;
  // 1-based index, in the same order for the life of the process.
  virtual std::shared_ptr<DmLibrary> Item(std::int32_t index) const = 0;
};

// "DOCSObjects.Application".
class DmApplication {
 public:
  virtual ~DmApplication() = default;
  virtual void LogOn(std::uintptr_t window_handle) = 0;
  // Empty = not logged on.
  virtual std::string SecurityToken() const = 0;
  virtual std::shared_ptr<DmLibraries> Libraries() = 0;
  virtual std::shared_ptr<DmLibrary> CurrentLibrary() = 0;
  virtual std::shared_ptr<DmLibrary> PrimaryLibrary() = 0;
  // The DM library-selection dialog (modal): the chosen library, or nothing when canceled.
  virtual std::shared_ptr<DmLibrary> SelectLibrary() = 0;
};

// "PCDClient.PCDSQL": the SQL passthrough bound to one library, holding the result of the last
// statement. Columns and rows are 1-based.
class PcdSql {
 public:
  virtual ~PcdSql() = default;
  virtual std::int32_t SetDST(const std::string& security_token) = 0;
  virtual std::int32_t SetLibrary(const std::string& library_name) = 0;
  virtual std::int32_t DatabaseVendor() const = 0;
  // 0 = accepted.
  virtual std::int32_t Execute(const std::string& statement) = 0;
  // 0 and 9 = success.
  virtual std::int32_t ErrorCode() const = 0;
  virtual std::int32_t ErrNumber() const = 0;
  virtual std::string ErrDescription() const = 0;
  virtual std::int32_t RowsAffected() const = 0;
  virtual std::int32_t RowCount() const = 0;
  virtual std::int32_t ColumnCount() const = 0;
  virtual std::string ColumnName(std::int32_t column) const = 0;
  // The value in the current row as text; NULL reads as an empty text.
  virtual std::string ColumnValue(std::int32_t column) const = 0;
  virtual std::int32_t SetRow(std::int32_t row) = 0;
  // Non-zero while a further row was reached; the first row is current after Execute.
  virtual std::int32_t NextRow() = 0;
  virtual void ReleaseResults() = 0;
  // With "SYSTEMKEY": a new SYSTEM_ID of the library; 0 = failure.
  virtual std::int32_t getNextKey(const std::string& key_name) = 0;
};

class DmLoginSession {
 public:
  virtual ~DmLoginSession() = default;
  virtual void LogOff() = 0;
};

class VmBrowser {
 public:
  virtual ~VmBrowser() = default;
  virtual void Start(DmLoginSession* login, void* context) = 0;
};

class DmSearchResults {
 public:
  virtual ~DmSearchResults() = default;
  virtual std::int32_t Count() const = 0;
  virtual std::shared_ptr<DmProfile> Item(std::int32_t index) const = 0;
};

// The DM client's document search dialog.
class DmSearchForm {
 public:
  virtual ~DmSearchForm() = default;
  virtual void SetPrompt(const std::string& prompt) = 0;
  // Modal; True when documents were chosen.
  virtual bool Show(std::uintptr_t owner) = 0;
  virtual std::shared_ptr<DmSearchResults> Results() = 0;
};

// Creates the DM client objects. Creation can fail: an empty pointer means "not created".
class DmObjectFactory {
 public:
  virtual ~DmObjectFactory() = default;
  virtual std::shared_ptr<DmApplication> CreateApplication(const std::string& prog_id) = 0;
  virtual std::shared_ptr<PcdSql> CreatePcdSql(const std::string& prog_id) = 0;
  virtual std::shared_ptr<VmBrowser> CreateVmBrowser() = 0;
  virtual std::shared_ptr<DmLoginSession> CreateLoginSession() = 0;
  virtual std::shared_ptr<DmSearchForm> CreateSearchForm() = 0;
};

inline constexpr const char* kApplicationProgId = "DOCSObjects.Application";
inline constexpr const char* kPcdSqlProgId = "PCDClient.PCDSQL";

}  // namespace platform::dm
