/*
 * Fills simulated DM libraries with test rows and reads them back. The row helpers build one
 * INSERT as text, qualify the table with the library's owner and send it through Exec, which
 * throws when the statement is rejected, so a bad row stops a test at once. DmFixture owns the
 * folder, the clock and the libraries, and keeps a config that grows with each AddLibrary. Save
 * comes after the libraries are added: it completes their REMOTE_LIBRARIES lists and then writes
 * the installation out. On destruction the libraries close first and the environment is put back.
 */
#include "support/dm_fixture.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

namespace fs = std::filesystem;
using dmsim::SqlQuote;

std::string Int(std::int64_t value) { return std::to_string(value); }

// Gives the bare word NULL for an unset value, so it must go into the statement without quotes
// around it.
std::string OrNull(const std::optional<std::int32_t>& value) {
  return value ? Int(*value) : "NULL";
}

// An empty string that is set is still a value and is quoted; an unset one becomes NULL. QueueSpec
// relies on the difference for LockedBy.
std::string OrNull(const std::optional<std::string>& value) {
  return value ? SqlQuote(*value) : "NULL";
}

// Values 20 and NULL give "20|NULL". A "|" inside a value is not escaped, and a text value "NULL"
// looks the same as a real NULL, so a query whose data may hold either should tell them apart in
// its SQL.
std::string JoinRow(const std::vector<std::optional<std::string>>& row) {
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) line += '|';
    line += row[i].value_or("NULL");
  }
  return line;
}

}  // namespace

// --- TempFolder ---------------------------------------------------------------------------------

TempFolder::TempFolder() {
  // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string,
  // and after the call it holds the real folder name.
  std::string pattern = (fs::temp_directory_path() / "dmsim-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder from " + pattern);
  }
  m_path = pattern;
}

// Uses the error_code form because an exception leaving a destructor would end the test program; a
// folder that can't be removed is left behind silently.
TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(m_path, ignored);
}

// --- LibraryFixture -----------------------------------------------------------------------------

LibraryFixture::LibraryFixture(dmsim::LibraryConfig config, const dmsim::SchemaOptions& schema,
                               platform::host::Clock* clock)
    : m_db(
          std::make_unique<dmsim::LibraryDb>(std::move(config), clock, dmsim::LibraryFile::Create)),
      m_clock(clock) {
  // The database is already open here, created by the initialiser list, so the tables exist before
  // a row helper can be called. The clock is borrowed, not owned, and has to outlive this object.
  dmsim::CreateLibrarySchema(*m_db, schema);
}

// An empty full_name falls back to the user id. The primary group is just a column of this row: no
// PEOPLEGROUPS row is written, so a test that needs the membership calls Member as well.
LibraryFixture& LibraryFixture::Person(std::int32_t id, const std::string& user_id,
                                       std::optional<std::int32_t> primary_group,
                                       const std::string& full_name) {
  return Exec("INSERT INTO " + Table("PEOPLE") +
              " (SYSTEM_ID, USER_ID, FULL_NAME, PRIMARY_GROUP) VALUES (" + Int(id) + ", " +
              SqlQuote(user_id) + ", " + SqlQuote(full_name.empty() ? user_id : full_name) + ", " +
              OrNull(primary_group) + ")");
}

// The group id serves as the name too, and PROFSEC is fixed at 'N'; a test that needs another
// value can change it with Exec.
LibraryFixture& LibraryFixture::Group(std::int32_t id, const std::string& group_id,
                                      std::int32_t univ_access, const std::string& view_unsecured) {
  return Exec("INSERT INTO " + Table("GROUPS") +
              " (SYSTEM_ID, GROUP_ID, GROUP_NAME, UNIV_ACCESS, PROFSEC, VIEW_UNSECURED) VALUES (" +
              Int(id) + ", " + SqlQuote(group_id) + ", " + SqlQuote(group_id) + ", " +
              Int(univ_access) + ", 'N', " + SqlQuote(view_unsecured) + ")");
}

LibraryFixture& LibraryFixture::Member(std::int32_t person, std::int32_t group) {
  return Exec("INSERT INTO " + Table("PEOPLEGROUPS") +
              " (PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID) VALUES (" + Int(person) + ", " + Int(group) +
              ")");
}

// With no name given, code "00123" gets the name "Client 00123".
LibraryFixture& LibraryFixture::Client(std::int32_t id, const std::string& code,
                                       const std::string& name) {
  return Exec("INSERT INTO " + Table("CLIENT") + " (SYSTEM_ID, CLIENT_ID, CLIENT_NAME) VALUES (" +
              Int(id) + ", " + SqlQuote(code) + ", " +
              SqlQuote(name.empty() ? "Client " + code : name) + ")");
}

LibraryFixture& LibraryFixture::Matter(std::int32_t id, const std::string& code,
                                       std::int32_t client_id, const std::string& name) {
  return Exec("INSERT INTO " + Table("MATTER") +
              " (SYSTEM_ID, MATTER_ID, MATTER_NAME, CLIENT_ID) VALUES (" + Int(id) + ", " +
              SqlQuote(code) + ", " + SqlQuote(name.empty() ? "Matter " + code : name) + ", " +
              Int(client_id) + ")");
}

// An unset ps_secured leaves the column out of the statement instead of writing NULL, so the
// column's own default applies and the insert doesn't depend on the column being there.
LibraryFixture& LibraryFixture::DocumentType(std::int32_t id, const std::string& type_id,
                                             std::optional<std::string> ps_secured) {
  if (ps_secured) {
    return Exec("INSERT INTO " + Table("DOCUMENTTYPES") +
                " (SYSTEM_ID, TYPE_ID, DESCRIPTION, PS_SECURED) VALUES (" + Int(id) + ", " +
                SqlQuote(type_id) + ", " + SqlQuote(type_id) + ", " + SqlQuote(*ps_secured) + ")");
  }
  return Exec("INSERT INTO " + Table("DOCUMENTTYPES") +
              " (SYSTEM_ID, TYPE_ID, DESCRIPTION) VALUES (" + Int(id) + ", " + SqlQuote(type_id) +
              ", " + SqlQuote(type_id) + ")");
}

LibraryFixture& LibraryFixture::App(std::int32_t id, const std::string& application) {
  return Exec("INSERT INTO " + Table("APPS") + " (SYSTEM_ID, APPLICATION, DESCRIPTION) VALUES (" +
              Int(id) + ", " + SqlQuote(application) + ", " + SqlQuote(application) + ")");
}

// The name is built from the id, so id 7 becomes 'File part 7'. An unset matter is stored as NULL.
LibraryFixture& LibraryFixture::FilePart(std::int32_t id, std::optional<std::int32_t> matter) {
  return Exec("INSERT INTO " + Table("PD_FILE_PART") +
              " (SYSTEM_ID, PD_PART_NAME, MATTER) VALUES (" + Int(id) + ", 'File part " + Int(id) +
              "', " + OrNull(matter) + ")");
}

LibraryFixture& LibraryFixture::Classification(std::int32_t id, std::int32_t level) {
  return Exec("INSERT INTO " + Table("CLASSIFICATION") +
              " (SYSTEM_ID, CLASSIFICATION, DESCRIPTION) VALUES (" + Int(id) + ", " + Int(level) +
              ", 'Level " + Int(level) + "')");
}

// Clears the table first, so a repeated call replaces the settings instead of adding a second row.
LibraryFixture& LibraryFixture::DocsParms(const std::string& enhanced_acl,
                                          const std::string& network_security,
                                          const std::string& profsec) {
  Exec("DELETE FROM " + Table("DOCSPARMS"));
  return Exec("INSERT INTO " + Table("DOCSPARMS") +
              " (ENHANCED_ACL, NETWORK_SECURITY, PROFSEC) VALUES (" + SqlQuote(enhanced_acl) +
              ", " + SqlQuote(network_security) + ", " + SqlQuote(profsec) + ")");
}

// Columns and values are two parallel lists, matched by position alone: a column added to one
// needs its value at the same place in the other.
LibraryFixture& LibraryFixture::Profile(const ProfileSpec& p) {
  std::string columns =
      "SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST, LAST_EDIT_ID, MATTER, CLIENT, DOCUMENTTYPE, "
      "APPLICATION, PD_FILE_PART, STATUS, DEFAULT_RIGHTS, SECURITY_LINK, SEC_REASON_LINK, "
      "PD_OBJ_TYPE, STORAGETYPE, DOCSERVER_OS, READONLY_DATE, LAST_EDIT_DATE, LAST_PRF_EDIT_DATE";
  // Author is written twice, as AUTHOR and again as LAST_EDIT_ID, so a new document counts as last
  // edited by its author. The two zeros are SECURITY_LINK and SEC_REASON_LINK.
  std::string values = Int(p.SystemId) + ", " + Int(p.DocNumber) + ", " +
                       SqlQuote(p.DocName.empty() ? "Document " + Int(p.DocNumber) : p.DocName) +
                       ", " + OrNull(p.Author) + ", " + OrNull(p.Typist) + ", " + OrNull(p.Author) +
                       ", " + OrNull(p.Matter) + ", " + OrNull(p.Client) + ", " +
                       OrNull(p.DocumentType) + ", " + OrNull(p.Application) + ", " +
                       OrNull(p.FilePart) + ", " + Int(p.Status) + ", " + Int(p.DefaultRights) +
                       ", 0, 0, " + OrNull(p.PdObjType) + ", " + SqlQuote(p.StorageType) + ", " +
                       Int(p.DocServerOs) + ", " + OrNull(p.ReadOnlyDate) + ", " +
                       OrNull(p.LastEditDate) + ", " + OrNull(p.LastPrfEditDate);
  // Extra literals go in as they are, without quoting, so text must bring its own quotes:
  // {"BYPASS_WALLS", "'Y'"}. They are meant for columns that the fixed list above doesn't name.
  for (const auto& [column, literal] : p.Extra) {
    columns += ", " + column;
    values += ", " + literal;
  }
  return Exec("INSERT INTO " + Table("PROFILE") + " (" + columns + ") VALUES (" + values + ")");
}

LibraryFixture& LibraryFixture::Security(std::int32_t thing, std::int32_t person_or_group,
                                         std::int32_t access_rights) {
  return Exec("INSERT INTO " + Table("SECURITY") +
              " (THING, PERSONORGROUP, ACCESSRIGHTS) VALUES (" + Int(thing) + ", " +
              Int(person_or_group) + ", " + Int(access_rights) + ")");
}

// Document 101 gets version 7101 and the path 'F101.DOC' in both tables. The id depends on the
// document number alone, so a second call for the same document would reuse it. The PROFILE row is
// not made here.
LibraryFixture& LibraryFixture::NearlineVersion(std::int32_t doc_number) {
  const std::string version = Int(7000 + doc_number);
  const std::string doc = Int(doc_number);
  Exec("INSERT INTO " + Table("VERSIONS") +
       " (VERSION_ID, DOCNUMBER, VERSION, SUBVERSION, STATUS) VALUES (" + version + ", " + doc +
       ", 1, '!', 17)");
  return Exec("INSERT INTO " + Table("COMPONENTS") + " (VERSION_ID, DOCNUMBER, PATH) VALUES (" +
              version + ", " + doc + ", 'F" + doc + ".DOC')");
}

// Each pair becomes a row of its own through WallRow, which also qualifies the table name. An
// empty list writes nothing.
LibraryFixture& LibraryFixture::Wall(
    std::int32_t thing, const std::string& table,
    std::initializer_list<std::pair<std::int32_t, std::int32_t>> rows) {
  for (const auto& [trustee, rights] : rows) {
    WallRow({.PersonOrGroup = trustee, .Thing = thing, .Table = table, .AccessRights = rights});
  }
  return *this;
}

// With owner DOCSADM, "MATTER" is stored as "DOCSADM.MATTER", while a name that already holds a
// dot is stored unchanged, which lets a row point at another owner's table.
LibraryFixture& LibraryFixture::WallRow(const WallRowSpec& row) {
  const std::string table =
      row.Table.find('.') == std::string::npos ? Owner() + "." + row.Table : row.Table;
  std::string columns = "PERSONORGROUP, THING, TABLE_NAME, ACCESSRIGHTS";
  std::string values = Int(row.PersonOrGroup) + ", " + Int(row.Thing) + ", " + SqlQuote(table) +
                       ", " + Int(row.AccessRights);
  // The link columns are named when at least one of them is set, and the other is then NULL. With
  // neither set the statement leaves them out, so it also works on tables installed with
  // LinkColumns off.
  if (row.LinkThing || row.LinkTable) {
    columns += ", LINK_THING, LINK_TABLE_NAME";
    values += ", " + OrNull(row.LinkThing) + ", " + OrNull(row.LinkTable);
  }
  return Exec("INSERT INTO " + Table("STOCKADE_LINK") + " (" + columns + ") VALUES (" + values +
              ")");
}

LibraryFixture& LibraryFixture::QueueRow(const QueueSpec& row) {
  std::string columns = "TABLE_NAME, LOCKED_BY, SID, RETRY_COUNT, STATUS";
  std::string values = SqlQuote(Owner() + "." + row.Table) + ", " + OrNull(row.LockedBy) + ", " +
                       Int(row.Sid) + ", " + Int(row.RetryCount) + ", " + OrNull(row.Status);
  // DOCSTATUS and LAST_UPDATE are named only when set, so plain rows also fit a queue table
  // installed without those columns.
  if (row.DocStatus) {
    columns += ", DOCSTATUS";
    values += ", " + Int(*row.DocStatus);
  }
  if (row.LastUpdate) {
    columns += ", LAST_UPDATE";
    values += ", " + SqlQuote(*row.LastUpdate);
  }
  return Exec("INSERT INTO " + Table("NEEDS_SECURING") + " (" + columns + ") VALUES (" + values +
              ")");
}

// The parameters run rights, then type, but the columns run PROXY_TYPE, then ACCESSRIGHTS, so the
// two values swap places in the text.
LibraryFixture& LibraryFixture::Proxy(std::int32_t source, std::int32_t target, std::int32_t rights,
                                      std::int32_t type) {
  return Exec("INSERT INTO " + Table("TARN_PROXY") +
              " (PROXY_SOURCE, PROXY_TARGET, PROXY_TYPE, ACCESSRIGHTS) VALUES (" + Int(source) +
              ", " + Int(target) + ", " + Int(type) + ", " + Int(rights) + ")");
}

// The type of the last argument picks the overload: text is stored in CHAR_VAL with KEY_TYPE 1, a
// number in INT_VAL with KEY_TYPE 2. Passing "5" and passing 5 therefore write different rows.
LibraryFixture& LibraryFixture::Setting(const std::string& master, const std::string& section,
                                        const std::string& sub, const std::string& char_value) {
  return Exec("INSERT INTO " + Table("TARN_SETTINGS") +
              " (MASTER_KEY, SECTION_KEY, SUB_KEY, KEY_TYPE, CHAR_VAL) VALUES (" +
              SqlQuote(master) + ", " + SqlQuote(section) + ", " + SqlQuote(sub) + ", 1, " +
              SqlQuote(char_value) + ")");
}

LibraryFixture& LibraryFixture::Setting(const std::string& master, const std::string& section,
                                        const std::string& sub, std::int32_t int_value) {
  return Exec("INSERT INTO " + Table("TARN_SETTINGS") +
              " (MASTER_KEY, SECTION_KEY, SUB_KEY, KEY_TYPE, INT_VAL) VALUES (" + SqlQuote(master) +
              ", " + SqlQuote(section) + ", " + SqlQuote(sub) + ", 2, " + Int(int_value) + ")");
}

// Runs native SQLite text, not the SQL Server dialect that Sql takes.
LibraryFixture& LibraryFixture::Exec(const std::string& sql) {
  dmsim::ExecuteNativeOrThrow(*m_db, sql);
  return *this;
}

std::vector<std::string> LibraryFixture::Query(const std::string& sql) {
  const dmsim::SqlOutcome outcome = dmsim::ExecuteNativeOrThrow(*m_db, sql);
  std::vector<std::string> rows;
  for (const auto& row : outcome.Rows) rows.push_back(JoinRow(row));
  return rows;
}

// An empty result and an empty text value both come back as "", so a test that must tell them
// apart should use Query or COUNT(*).
std::string LibraryFixture::Scalar(const std::string& sql) {
  const dmsim::SqlOutcome outcome = dmsim::ExecuteNativeOrThrow(*m_db, sql);
  if (outcome.Rows.empty() || outcome.Rows.front().empty()) return {};
  return outcome.Rows.front().front().value_or("NULL");
}

// --- DmFixture ----------------------------------------------------------------------------------

DmFixture::DmFixture() { m_config.UserId = "ADMIN"; }

// The outer optional says whether ExportHome ran, the inner one whether DMSIM_HOME had a value
// before. A variable that was unset is removed again rather than left empty.
DmFixture::~DmFixture() {
  m_libraries.clear();  // close the files before the folder goes
  if (m_saved_home_env) {
    if (*m_saved_home_env) {
      ::setenv("DMSIM_HOME", m_saved_home_env->value().c_str(), 1);
    } else {
      ::unsetenv("DMSIM_HOME");
    }
  }
}

// Copies the login settings as they stand now, so SetLogin has to come before the libraries it
// should affect.
LibraryFixture& DmFixture::AddLibrary(const std::string& name, const dmsim::SchemaOptions& schema) {
  dmsim::LibraryConfig config;
  config.Name = name;
  config.Parameters.emplace_back("DOCSParms.ProfileLevelSecurity", "True");
  config.DefaultSchema = m_login.DefaultSchema;
  config.DateFormat = m_login.DateFormat;
  return AddLibrary(std::move(config), schema);
}

LibraryFixture& DmFixture::AddLibrary(dmsim::LibraryConfig config,
                                      const dmsim::SchemaOptions& schema) {
  // The default file is named after the library, so libraries in one fixture need different names.
  if (config.FilePath.empty()) config.FilePath = (Home() / (config.Name + ".sqlite")).string();
  if (config.DatabaseName.empty()) config.DatabaseName = config.Name + "DB";
  if (m_config.Libraries.empty()) {
    m_config.PrimaryLibrary = config.Name;
    m_config.CurrentLibrary = config.Name;
  }
  // The config is stored after its blanks are filled in and before the remote list is taken, so
  // that list includes the new library itself.
  m_config.Libraries.push_back(config);
  dmsim::SchemaOptions options = schema;
  // A list given by the caller is kept. Otherwise the library gets those added so far: with LIB1
  // then LIB2, LIB1 is handed just itself and LIB2 is handed both. Save supplies the rest.
  if (options.RemoteLibraries.empty()) options.RemoteLibraries = m_config.Libraries;
  // Libraries are held by pointer, so references returned earlier stay valid when the vector
  // grows.
  m_libraries.push_back(std::make_unique<LibraryFixture>(std::move(config), options, &m_clock));
  return *m_libraries.back();
}

LibraryFixture& DmFixture::Library(const std::string& name) {
  for (auto& library : m_libraries) {
    if (library->Config().Name == name) return *library;
  }
  throw std::out_of_range("the fixture has no library " + name);
}

// Can be called again after more libraries are added or the config is changed: rows already
// present are skipped, and the installation is written from the current m_config.
void DmFixture::Save() {
  for (auto& library : m_libraries) {
    const std::string remotes = library->Owner() + ".REMOTE_LIBRARIES";
    for (const dmsim::LibraryConfig& other : m_config.Libraries) {
      // Matching is by library name alone, so a row the test wrote itself stays as it is, even
      // when its other columns differ from the config.
      if (library->Scalar("SELECT COUNT(*) FROM " + remotes +
                          " WHERE LIBRARY_NAME = " + SqlQuote(other.Name)) != "0") {
        continue;
      }
      // Takes the highest id in use plus one. On an empty table MAX is NULL, COALESCE gives
      // kFirstRemoteLibraryId - 1, and the first row gets kFirstRemoteLibraryId.
      const std::string id =
          library->Scalar("SELECT COALESCE(MAX(SYSTEM_ID), " +
                          Int(dmsim::kFirstRemoteLibraryId - 1) + ") + 1 FROM " + remotes);
      library->Exec("INSERT INTO " + library->Owner() +
                    ".REMOTE_LIBRARIES (SYSTEM_ID, LIBRARY_NAME, OWNER, SQL_PASSWORD, "
                    "LIB_LOGIN_UNAME, DATABASE_ENGINE, DATABASE_NAME) VALUES (" +
                    id + ", " + SqlQuote(other.Name) + ", " + SqlQuote(other.Owner) + ", '', " +
                    SqlQuote(other.Login.empty() ? other.Owner : other.Login) + ", " +
                    Int(other.EngineCode) + ", " + SqlQuote(other.DatabaseName) + ")");
    }
  }
  GetInstallation().Save();
}

void DmFixture::ExportHome() {
  // Saves the old value on the first call only; a second call would otherwise record this
  // fixture's own folder as the value to restore.
  if (!m_saved_home_env) {
    const char* old = std::getenv("DMSIM_HOME");
    m_saved_home_env = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  }
  ::setenv("DMSIM_HOME", Home().c_str(), 1);
}

}  // namespace testsupport
