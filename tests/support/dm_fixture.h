#pragma once

// A simulated DM installation in a temporary folder, filled in a few lines:
//
//   testsupport::DmFixture fx;
//   auto& lib = fx.AddLibrary("LIB1");
//   lib.Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20).Member(1001, 20)
//       .Client(3001, "00123").Matter(4001, "00123-01", 3001)
//       .Profile({.SystemId = 5001, .DocNumber = 101, .Author = 1001, .Typist = 1001,
//                 .Matter = 4001});
//   lib.InstallSystemTablesForTests();
//   lib.Wall(4001, "MATTER", {{20, 255}, {-2, 255}}).Queue(101);
//   fx.Save();
//   ... run the code under test against fx.GetInstallation() ...
//   EXPECT_THAT(lib.Query("SELECT PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.SECURITY"),
//               ElementsAre("20|255", "1001|255"));
//
// Every library gets the DM tables (dmsim::CreateLibrarySchema) with DOCS_USERS as group 0 and
// the 'FOLDER' application as 460; ids 401-520 belong to the data dictionary and 451+ to
// REMOTE_LIBRARIES, so fixture ids should avoid them and stay below 100000, where the key
// counter starts. The folder is removed when the fixture goes.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dmsim/installation/installation.h"
#include "dmsim/installation/schema.h"
#include "dmsim/server/library_db.h"
#include "support/fake_clock.h"

namespace testsupport {

// A temporary folder, removed with everything in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// One PROFILE row. Unset links are NULL; the edit dates are set so that an edit is noticed.
struct ProfileSpec {
  std::int32_t SystemId = 0;
  std::int32_t DocNumber = 0;
  std::optional<std::int32_t> Author = std::nullopt;
  std::optional<std::int32_t> Typist = std::nullopt;
  std::optional<std::int32_t> Matter = std::nullopt;
  std::optional<std::int32_t> Client = std::nullopt;
  std::optional<std::int32_t> DocumentType = std::nullopt;
  std::optional<std::int32_t> Application = std::nullopt;
  std::optional<std::int32_t> FilePart = std::nullopt;
  std::int32_t Status = 0;
  std::int32_t DefaultRights = 0;
  std::optional<std::string> PdObjType = "0";
  std::string DocName = {};  // "Document <DocNumber>" when empty
  std::string StorageType = "A";
  std::int32_t DocServerOs = 0;
  std::optional<std::string> ReadOnlyDate = std::nullopt;
  std::optional<std::string> LastEditDate = "2024-01-01 09:00:00.000";
  std::optional<std::string> LastPrfEditDate = "2024-01-01 09:00:00.000";
  // Any other column, with its value written as an SQL literal: {"BYPASS_WALLS", "'Y'"}.
  std::vector<std::pair<std::string, std::string>> Extra = {};
};

// One NEEDS_SECURING row; a new row is waiting (STATUS 0, LOCKED_BY '', RETRY_COUNT 0).
struct QueueSpec {
  std::int32_t Sid = 0;
  std::optional<std::int32_t> Status = 0;
  std::optional<std::string> LockedBy = "";
  std::int32_t RetryCount = 0;
  std::string Table = "PROFILE";  // qualified by the library's owner
  std::optional<std::int32_t> DocStatus = std::nullopt;
  std::optional<std::string> LastUpdate = std::nullopt;
};

// One STOCKADE_LINK row.
struct WallRowSpec {
  std::int32_t PersonOrGroup = 0;
  std::int32_t Thing = 0;
  std::string Table = "MATTER";  // qualified by the owner unless it holds a dot already
  std::int32_t AccessRights = 0;
  std::optional<std::int32_t> LinkThing = std::nullopt;
  std::optional<std::string> LinkTable = std::nullopt;
};

// Variants of the system's installed tables, for libraries set up by older versions.
struct SystemTablesOptions {
  bool QueueLastUpdate = true;  // NEEDS_SECURING.LAST_UPDATE and its registration
  bool QueueDocStatus = true;   // NEEDS_SECURING.DOCSTATUS and its registration
  bool LinkColumns = true;      // STOCKADE_LINK.LINK_THING and LINK_TABLE_NAME, registered
};

class LibraryFixture {
 public:
  LibraryFixture(dmsim::LibraryConfig config, const dmsim::SchemaOptions& schema,
                 platform::host::Clock* clock);

  const dmsim::LibraryConfig& Config() const { return m_db->Config(); }
  const std::string& Owner() const { return m_db->Config().Owner; }
  dmsim::LibraryDb& Db() { return *m_db; }

  // Directory and lookup rows. Each returns the fixture, so calls chain.
  LibraryFixture& Person(std::int32_t id, const std::string& user_id,
                         std::optional<std::int32_t> primary_group = std::nullopt,
                         const std::string& full_name = "");
  LibraryFixture& Group(std::int32_t id, const std::string& group_id, std::int32_t univ_access = 0,
                        const std::string& view_unsecured = "Y");
  LibraryFixture& Member(std::int32_t person, std::int32_t group);
  LibraryFixture& Client(std::int32_t id, const std::string& code, const std::string& name = "");
  // client_id is the client's SYSTEM_ID.
  LibraryFixture& Matter(std::int32_t id, const std::string& code, std::int32_t client_id,
                         const std::string& name = "");
  LibraryFixture& DocumentType(std::int32_t id, const std::string& type_id,
                               std::optional<std::string> ps_secured = std::nullopt);
  LibraryFixture& App(std::int32_t id, const std::string& application);
  LibraryFixture& FilePart(std::int32_t id, std::optional<std::int32_t> matter);
  LibraryFixture& Classification(std::int32_t id, std::int32_t level);
  LibraryFixture& DocsParms(const std::string& enhanced_acl, const std::string& network_security,
                            const std::string& profsec = "N");

  // Documents.
  LibraryFixture& Profile(const ProfileSpec& profile);
  LibraryFixture& Security(std::int32_t thing, std::int32_t person_or_group,
                           std::int32_t access_rights);
  // The document's only version (VERSION_ID 7000 + doc_number), nearline on a document server:
  // its file is not probed, so with network security on the document is written through its
  // profile (DOCSERVER_OS 1 on the profile).
  LibraryFixture& NearlineVersion(std::int32_t doc_number);

  // The system's tables, created and registered as its set-up leaves them (keys from the
  // counter), and their rows. The row helpers need the tables. InstallSystemTablesForTests and
  // SqlAsSystem run the system's own texts: they are in dm_fixture_system.cpp, which only
  // test_support links (not the simulator's own test_support_dmsim).
  LibraryFixture& InstallSystemTablesForTests(const SystemTablesOptions& options = {});
  // One wall: a STOCKADE_LINK row per (trustee or pseudo-trustee, rights) pair.
  LibraryFixture& Wall(std::int32_t thing, const std::string& table,
                       std::initializer_list<std::pair<std::int32_t, std::int32_t>> rows);
  LibraryFixture& WallRow(const WallRowSpec& row);
  LibraryFixture& Queue(std::int32_t sid) { return QueueRow({.Sid = sid}); }
  LibraryFixture& QueueRow(const QueueSpec& row);
  LibraryFixture& Proxy(std::int32_t source, std::int32_t target, std::int32_t rights,
                        std::int32_t type = 1);
  LibraryFixture& Setting(const std::string& master, const std::string& section,
                          const std::string& sub, const std::string& char_value);
  LibraryFixture& Setting(const std::string& master, const std::string& section,
                          const std::string& sub, std::int32_t int_value);

  // Native SQLite statements on the library (table names qualified by the owner); a rejected
  // statement fails the test with an exception.
  LibraryFixture& Exec(const std::string& sql);
  // The rows of a native query, each row's values joined with "|", NULL as "NULL".
  std::vector<std::string> Query(const std::string& sql);
  // The first value of a native query's first row; "" when there is none, "NULL" for NULL.
  std::string Scalar(const std::string& sql);
  // An SQL Server statement through the dialect engine, as the system would send it.
  dmsim::SqlOutcome Sql(const std::string& statement) { return m_db->Execute(statement); }
  // A statement of the system's, naming tables as "[OWNER].TABLE", with the library's owner put
  // in as the system's SQL gateway puts it.
  dmsim::SqlOutcome SqlAsSystem(const std::string& statement);

 private:
  std::string Table(const std::string& name) const { return Owner() + "." + name; }

  std::unique_ptr<dmsim::LibraryDb> m_db;
  platform::host::Clock* m_clock;
};

class DmFixture {
 public:
  // The DM user ADMIN logs on; the clock stands at 2024-01-05 10:00 unless a test moves it.
  DmFixture();
  ~DmFixture();
  DmFixture(const DmFixture&) = delete;
  DmFixture& operator=(const DmFixture&) = delete;

  // A library with the DM tables: SQL Server, owner DOCSADM, "DOCSParms.ProfileLevelSecurity"
  // set, file in the fixture's folder. The first library added is the primary and current one.
  LibraryFixture& AddLibrary(const std::string& name, const dmsim::SchemaOptions& schema = {});
  // The same from a config of the test's own; an empty FilePath or DatabaseName is filled in,
  // the parameters are taken as given.
  LibraryFixture& AddLibrary(dmsim::LibraryConfig config, const dmsim::SchemaOptions& schema = {});

  LibraryFixture& Library(const std::string& name);

  // The login every library added by name from here on connects with: its default schema, through
  // which one-part object names resolve ("dbo"; the owner's when empty), and its date format
  // ("dmy"; month first when empty). It holds for the fixture's own statements and the session's.
  void SetLogin(const std::string& default_schema, const std::string& date_format) {
    m_login.DefaultSchema = default_schema;
    m_login.DateFormat = date_format;
  }

  // The installation's config (user, primary and current library, versions); changes take
  // effect with Save.
  dmsim::InstallationConfig& Config() { return m_config; }
  // Writes the config and the registry file, and lists every library in every library's
  // REMOTE_LIBRARIES (rows a test wrote itself are kept).
  void Save();

  dmsim::Installation GetInstallation() const { return dmsim::Installation(Home(), m_config); }
  const std::filesystem::path& Home() const { return m_folder.Path(); }
  FakeClock& Clock() { return m_clock; }

  // Sets DMSIM_HOME to this installation for the rest of the fixture's life (for the `dmsim`
  // command and code that finds the default installation); the old value comes back after.
  void ExportHome();

 private:
  TempFolder m_folder;
  FakeClock m_clock;
  dmsim::InstallationConfig m_config;
  std::vector<std::unique_ptr<LibraryFixture>> m_libraries;
  std::optional<std::optional<std::string>> m_saved_home_env;
  dmsim::LibraryConfig m_login;  // only its login settings are used
};

}  // namespace testsupport
