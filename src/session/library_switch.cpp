/*
 * Moves the session from one library to another and puts the former library, state and window back
 * when a step fails. ConnectLibrary drives the steps: the owner is looked up through the library
 * still current, then the new library becomes LibObject, is activated, fills the labels and is
 * bound to the passthrough object, after which engine and facts can be asked. The steps share the
 * Session, its Facts and its Library state, so their order matters. SwitchRollback holds the
 * former values until Commit. RefreshInstallationFacts is a separate way in, which re-asks cached
 * facts without a switch.
 */
#include "session/library_switch.h"

#include <optional>

#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"

namespace stockade {

namespace {

const std::string& kSep = kSeparatorLine;

// A DM call on an object that is not set fails as the DM client's would.
[[noreturn]] void ObjectRequired(const std::string& what) {
  throw platform::PlatformError(platform::kErrObjectRequired, "ConnectLibrary",
                                "Object required: " + what);
}

// What a failed switch puts back, so that the former library stays current as it was: undone
// when it goes out of scope unless the switch committed it, or restored earlier by hand.
class SwitchRollback {
 public:
  SwitchRollback(Session& s, const std::shared_ptr<platform::dm::DmLibrary>& former_library)
      : FormerLibrary(former_library), m_session(s) {}
  SwitchRollback(const SwitchRollback&) = delete;
  SwitchRollback& operator=(const SwitchRollback&) = delete;
  // Runs on early returns and during unwinding, so nothing may escape: an exception leaving a
  // destructor would end the process.
  ~SwitchRollback() {
    try {
      Restore();
    } catch (...) {
    }
  }

  // The switch is done: nothing is put back.
  void Commit() { m_done = true; }

  // Runs once at most. The flag is set first, so the destructor does nothing after failure_exit
  // has already restored. Session fields go back before the DM calls, so a DM call that fails
  // cannot stop them from being restored.
  void Restore() {
    if (m_done) return;
    m_done = true;
    Session& s = m_session;
    DmObjects& dm = s.Dm;
    dm.LibObject = FormerLibrary;
    if (FormerState) s.Library = *FormerState;
    if (FormerWindow) s.Window.Assign(*FormerWindow);
    // On the first switch there was no former library, so there is nothing to activate or bind
    // again.
    if (!FormerLibrary) return;
    try {
      if (ActivatedOther) FormerLibrary->Activate();
      if (Rebound && dm.pSQL) dm.pSQL->SetLibrary(FormerLibrary->Name());
    } catch (const platform::PlatformError&) {
    }
  }

  // A copy of the pointer, not a reference to LibObject: it still names the former library, and
  // keeps it alive, after LibObject is reassigned.
  const std::shared_ptr<platform::dm::DmLibrary> FormerLibrary;
  // Both snapshots stay empty until the library array exists; a failure before that restores
  // LibObject alone.
  std::optional<CurrentLibraryState> FormerState;
  std::optional<MainWindowState> FormerWindow;
  // The switch activated another library / bound the passthrough object to it.
  bool ActivatedOther = false;
  bool Rebound = false;

 private:
  Session& m_session;
  bool m_done = false;
};

}  // namespace

bool LibrarySwitch::ConnectLibrary(const std::string& library_name) {
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  if (!s.Fusion.CheckFusion("ConnectLibrary")) return false;
  const std::string requested = ToUpper(Trim(library_name));
  if (requested.empty()) return true;

  // Declared outside the try block so that it is still alive in the catch handler, where
  // failure_exit uses it. Exceptions of other types pass through ConnectLibrary, and the
  // destructor then does the restoring.
  SwitchRollback rollback(s, dm.LibObject);
  auto failure_exit = [&] {
    rollback.Restore();
    s.WriteLog("Error: Unable to connect Library Object to " + requested);
    s.WriteLog(kSep);
    return false;
  };

  try {
    // Committing here keeps the destructor from writing anything back when the library is current
    // already.
    if (dm.LibObject && ToUpper(dm.LibObject->Name()) == requested) {
      rollback.Commit();
      return true;
    }

    // The array comes before the snapshots, so the primary library's tooltip that
    // CreateLibraryArray sets outlives a failed switch. The array is not built a second time, so a
    // tooltip rolled back here would stay lost.
    if (!s.Facts.IsCreated()) CreateLibraryArray();
    rollback.FormerState = s.Library;
    rollback.FormerWindow = s.Window;

    const int index = LibraryIndex(requested);
    // Has to come before SetLibObject: CheckSQLSettings reads REMOTE_LIBRARIES through the former
    // library, which must still be LibObject. It comes after the snapshot because it changes
    // SQLOwner.
    LearnOwner(index, requested);

    s.WriteLog("Connecting to library " + requested);
    s.WriteLog(kSep);

    if (!SetLibObject(requested)) return failure_exit();

    dm.LibObject->Activate();
    rollback.ActivatedOther = dm.LibObject != rollback.FormerLibrary;

    // The reason is already logged, so this leaves without the general connect error; the
    // rollback's destructor restores the former library.
    if (!ShowLibraryLabels()) return false;

    // The passthrough object outlives the switch; later switches bind the same one to another
    // library.
    if (!dm.pSQL && !CreatePassthrough()) return failure_exit();

    const std::string library_name_as_given = dm.LibObject->Name();
    s.WriteLog("Setting pSQL library to " + library_name_as_given);
    // Set before the call, so that a SetLibrary that throws partway still has the object bound
    // back to the former library.
    rollback.Rebound = true;
    dm.pSQL->SetLibrary(library_name_as_given);
    s.WriteLog(kSep);

    DetermineEngine();
    s.Library.SQLOwner = s.Facts.Cell(index, cell::kOwner);
    NameEngine();

    // When a library was current before and no name matches, SetLibObject leaves it in place and
    // returns true. This comparison turns that case into a failed switch.
    if (ToUpper(dm.LibObject->Name()) != requested) return failure_exit();
    ShowConnectedLibrary(index, library_name_as_given);
    // Commit waits until the facts are loaded and shown, so a PlatformError from either still
    // undoes the switch.
    rollback.Commit();
    return true;
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
    return failure_exit();
  }
}

// An index of 0 does not stop the switch: the library then works with the shared entry 0.
int LibrarySwitch::LibraryIndex(const std::string& requested) {
  const int index = m_session.Facts.FindIndex(requested);
  if (index == 0) {
    m_session.WriteLog("Warning: Unable to define library " + requested +
                       " in requisite Library Array");
    m_session.WriteLog(kSep);
  }
  return index;
}

void LibrarySwitch::ShowConnectedLibrary(int index, const std::string& library_name_as_given) {
  Session& s = m_session;
  for (auto& item : s.Window.MNLibList) {
    item.Checked = ToUpper(item.Caption) == ToUpper(library_name_as_given);
  }

  // The facts have to be loaded before the menus, which read them from s.Library. The Changed call
  // in ShowLibraryMenus also announces the ticks set above.
  LoadFacts(index);
  ShowLibraryMenus();

  s.WriteLog("Connected to " + s.Library.DatabaseEngineName + " Library Object " +
             library_name_as_given + " at " + FormatTime24(s.Clock().LocalNow()));
  s.WriteLog(kSep);
}

void LibrarySwitch::CreateLibraryArray() {
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  if (!dm.LibsObject) ObjectRequired("LibsObject");
  const std::int32_t count = dm.LibsObject->Count();
  s.Facts.Create(count);
  for (std::int32_t i = 1; i <= count; ++i) {
    auto library = dm.LibsObject->Item(i);
    // A missing item keeps its slot with an empty name, so entry i goes on matching Item(i) for
    // the libraries after it.
    if (!library) continue;
    s.Facts.Cell(i, cell::kName) = ToUpper(library->Name());
    if (library->IsPrimary()) {
      s.Window.LabelUserNameToolTip =
          library->UserName() + " primary library is " + library->Name();
    }
  }
  s.Window.Changed();
}

bool LibrarySwitch::SetLibObject(const std::string& requested) {
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  try {
    // Thrown inside the try on purpose of control flow: the handler below catches it, so an unset
    // LibsObject ends in the same message box as a failed read.
    if (!dm.LibsObject) ObjectRequired("LibsObject");
    const std::int32_t count = dm.LibsObject->Count();
    for (std::int32_t i = 1; i <= count; ++i) {
      auto library = dm.LibsObject->Item(i);
      if (library && ToUpper(library->Name()) == requested) {
        s.WriteLog("Setting Lib object to " + library->Name());
        dm.LibObject = library;
        s.WriteLog(kSep);
        break;
      }
    }
  } catch (const platform::PlatformError&) {
    const std::string text =
        "Error: The LIBS object is not set - this indicates a problem with how " +
        s.Process.ProductName + " accesses the Fusion API on your computer";
    s.WriteLog(text);
    s.ShowMessage(text, platform::ui::kMbCritical);
    return false;
  }

  // Reached with a null LibObject when no library was current before and none of the names
  // matched.
  if (!dm.LibObject) {
    s.WriteLog("Error: Unable to set LIB object.");
    return false;
  }
  return true;
}

bool LibrarySwitch::ShowLibraryLabels() {
  Session& s = m_session;
  platform::dm::DmLibrary& library = *s.Dm.LibObject;
  // Read before a label is touched, so an empty user name leaves the window as it was.
  const std::string user_name = library.UserName();
  if (user_name.empty()) {
    s.WriteLog("Error: Library UserName not identified");
    return false;
  }

  s.Window.LabelUserName = user_name;
  s.Window.LabelPrimaryGroup = library.PrimaryGroup();
  s.Window.LabelLibraryName = library.Name();
  s.Window.Changed();
  return true;
}

bool LibrarySwitch::CreatePassthrough() {
  Session& s = m_session;
  DmObjects& dm = s.Dm;
  s.WriteLog("Setting PCDClient.PCDSQL Object");
  // Kept so that the error is logged after the plain message. Creation can also yield a null
  // object without throwing, which is logged with code 0 instead.
  std::optional<platform::PlatformError> creation_error;
  try {
    dm.pSQL = s.DmFactory().CreatePcdSql(platform::dm::kPcdSqlProgId);
  } catch (const platform::PlatformError& error) {
    creation_error = error;
  }
  s.WriteLog(kSep);
  if (!dm.pSQL) {
    s.WriteLog("Error: Unable to set SQL object - cannot start " + s.Process.ProductName);
    s.WriteLog(kSep);
    if (creation_error) {
      s.LogError(*creation_error);
    } else {
      s.LogError(0, "ConnectLibrary", "PCDClient.PCDSQL was not created");
    }
    return false;
  }
  s.WriteLog("Setting pSQL Security Token");
  // Errors from here on are not caught in this method; they reach the handler in ConnectLibrary.
  if (!dm.FusionApp) ObjectRequired("FusionApp");
  dm.pSQL->SetDST(dm.FusionApp->SecurityToken());
  s.WriteLog(kSep);
  return true;
}

void LibrarySwitch::ShowLibraryMenus() {
  Session& s = m_session;
  s.Window.MNStockadeProxy_Visible = s.Library.ProxyTablePresent;
  s.Window.MNStockadeClearance_Visible = !s.Library.ClassificationColumns.empty();
  s.Window.MNStockadeConvertVeldrun_Visible = s.TableExists("SECURE_VALUES");
  s.Window.Changed();
}

void LibrarySwitch::RefreshInstallationFacts(const std::string& library_name) {
  Session& s = m_session;
  if (!s.Facts.IsCreated()) return;
  const int index = s.Facts.FindIndex(library_name);
  // An empty cell means not yet asked, so clearing is enough to have the fact queried again. For
  // an unlisted name this clears the shared entry 0.
  for (int n : kInstallationCells) {
    s.Facts.Cell(index, n).clear();
  }
  // LoadFacts and the menus serve the current library, so another library's cells simply stay
  // empty until it is switched to.
  if (!s.Dm.LibObject || !EqualsNoCase(s.Dm.LibObject->Name(), Trim(library_name))) return;
  LoadFacts(index);
  ShowLibraryMenus();
}

void LibrarySwitch::LearnOwner(int index, const std::string& requested) {
  Session& s = m_session;
  // A reference into the cache: the assignment at the end stores the owner there, which spares
  // later switches the REMOTE_LIBRARIES query.
  std::string& owner_cell = s.Facts.Cell(index, cell::kOwner);
  if (!owner_cell.empty()) {
    s.Library.SQLOwner = owner_cell;
  } else {
    CheckSQLSettings(requested);
  }
  if (!s.Library.SQLOwner.empty()) owner_cell = s.Library.SQLOwner;
}

// The result says whether the lookup could be made, not whether an owner was found: a target
// without a row is logged and still gives true. Unless a usable owner turns up, SQLOwner keeps its
// earlier value.
bool LibrarySwitch::CheckSQLSettings(const std::string& target_library) {
  Session& s = m_session;
  if (s.Library.SQLOwner.empty()) s.Library.SQLOwner = "DOCSADM";
  try {
    if (!s.Fusion.CheckFusion("CheckSQLSettings")) return false;
    if (!s.Dm.LibObject) return false;
    const std::string current = s.Dm.LibObject->Name();
    if (target_library == current) return true;

    s.WriteLog("Checking SQL connection settings in " + current + " to " + target_library);
    s.WriteLog(kSep);
    // No rows (or no passthrough object) copies as an empty result.
    enum : std::size_t { kLibraryName, kSqlPassword, kLibLoginUname, kOwner, kColumns };
    // Asking for the current library as well tells two failures apart. With A current and B
    // wanted, no rows at all means the query gave nothing, while a row for A alone means B is not
    // configured.
    const QueryRows rows = s.Sql
                               .Run(
                                   "SELECT LIBRARY_NAME, SQL_PASSWORD, LIB_LOGIN_UNAME, OWNER FROM "
                                   "[OWNER].REMOTE_LIBRARIES WHERE LIBRARY_NAME IN ('" +
                                   SqlQuote(current) + "', '" + SqlQuote(target_library) + "')")
                               .CopyRows();
    if (rows.empty()) {
      s.WriteLog("Error: Unable to obtain results from SQL statement in library " + current);
      s.WriteLog(kSep);
      return false;
    }

    bool target_seen = false;
    std::string target_owner;
    for (const auto& row : rows) {
      if (row.empty() || row[kLibraryName].empty()) continue;
      const std::string name = ToUpper(row[kLibraryName]);
      if (name == ToUpper(current)) continue;
      if (name == ToUpper(target_library)) {
        target_seen = true;
        // A row with fewer than four columns counts as seen but gives no owner. If the target has
        // several rows, the last one decides.
        target_owner = row.size() >= kColumns ? Trim(row[kOwner]) : std::string();
      }
    }
    if (!target_seen) {
      s.WriteLog("Error: The library you are attempting to connect to (" + target_library +
                 ") is not properly configured in the REMOTE_LIBRARIES table in your current "
                 "library (" +
                 current + ")");
      s.WriteLog(kSep);
    }
    // The owner qualifies every table name, so only a plain name is taken.
    if (!target_owner.empty() && !IsSafeIdentifier(target_owner)) {
      s.WriteLog("Warning: The owner " + target_owner + " of library " + target_library +
                 " in REMOTE_LIBRARIES is not a valid schema name and is ignored");
      target_owner.clear();
    }
    if (!target_owner.empty()) s.Library.SQLOwner = target_owner;
    return true;
  } catch (const platform::PlatformError& error) {
    s.WriteLog(kSep);
    s.WriteLog("CheckSQLSettings:");
    s.LogError(error);
    s.WriteLog(kSep);
    return false;
  }
}

// Needs the passthrough object bound to the new library. A vendor of 0 is taken as no answer, and
// the library's own REMOTE_LIBRARIES row is asked instead.
void LibrarySwitch::DetermineEngine() {
  Session& s = m_session;
  s.Library.DatabaseEngine = s.Dm.pSQL->DatabaseVendor();
  if (s.Library.DatabaseEngine != 0) return;
  s.Library.DatabaseEngine = WholeValue(
      s.Sql
          .Run("SELECT DATABASE_ENGINE FROM [OWNER].REMOTE_LIBRARIES WHERE LIBRARY_NAME = '" +
               SqlQuote(s.Dm.LibObject->Name()) + "'")
          .CopyRows()
          .FirstValue());
  s.WriteLog("SQL Database_Engine value is " + FormatWhole(s.Library.DatabaseEngine));
  s.WriteLog(kSep);
}

// Engines that are neither Oracle nor 0 share one join operator: 6 is named Sybase, and other
// values are named MSSQL.
void LibrarySwitch::NameEngine() {
  CurrentLibraryState& library = m_session.Library;
  if (IsOracleEngine(library.DatabaseEngine)) {
    library.OuterJoinOperator = " (+) = ";
    library.DatabaseEngineName = "Oracle";
  } else if (library.DatabaseEngine != 0) {
    library.OuterJoinOperator = " =* ";
    library.DatabaseEngineName = library.DatabaseEngine == 6 ? "Sybase" : "MSSQL";
  } else {
    library.DatabaseEngineName = "*Unknown*";
  }
}

}  // namespace stockade
