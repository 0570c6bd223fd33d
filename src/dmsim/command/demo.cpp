/*
 * Creates a simulated installation on disk: a configuration with two libraries, a database for
 * each and, on request, demonstration data. CreateInstallation checks that nothing is in the way,
 * has the databases filled and saves the configuration last. The demonstration rows come from
 * constant tables and from formulas over a document's index, so the same clock time gives the same
 * rows. Ids from one table appear in others, and several are computed from array positions, so the
 * tables must be changed together. Scripts are cut into statements and run on a library that
 * already exists.
 */
#include "dmsim/command/demo.h"

#include <array>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "dmsim/command/demo_script.h"
#include "dmsim/installation/schema.h"

namespace dmsim {

namespace {

namespace fs = std::filesystem;
using platform::host::DateTime;

// Adds zeros on the left and never cuts: Pad(3, 2) gives "03" and Pad(123, 2) stays "123". The
// value must not be negative, because the zeros would go before the minus sign.
std::string Pad(int value, int width) {
  std::string text = std::to_string(value);
  while (static_cast<int>(text.size()) < width) text.insert(text.begin(), '0');
  return text;
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty text is found at every position and the loop
// would not end.
void ReplaceAll(std::string& text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// --- content -----------------------------------------------------------------------------------

struct Person {
  std::int32_t Id;
  const char* UserId;
  const char* FullName;
  std::int32_t PrimaryGroup;
};

struct Group {
  std::int32_t Id;
  const char* GroupId;
  const char* Name;
  std::int32_t UnivAccess;
};

// SECURITY rows name people and groups in the same column, PERSONORGROUP, so a group must not
// share its id with a person. Groups here stay below 100 and people start at 1001.
constexpr std::int32_t kSupervisorsGroup = 1;
constexpr std::int32_t kAdminsGroup = 11;
constexpr std::int32_t kAdminPerson = 1001;

// Present in every installation, so that the logged-on user is a DM administrator.
constexpr std::array<Group, 2> kAdminGroups = {{
    {kSupervisorsGroup, "DOCS_SUPERVISORS", "DM Supervisors", 255},
    {kAdminsGroup, "ADMINS", "Administrators", 255},
}};

constexpr std::array<Group, 5> kDemoGroups = {{
    {12, "LITIGATION", "Litigation", 63},
    {13, "CORPORATE", "Corporate", 63},
    {14, "TAX", "Tax", 63},
    {15, "SECRETARIES", "Secretaries", 63},
    {16, "RECORDS_MANAGERS", "Records Managers", 63},
}};

// The order counts: PlanDocument takes authors from the first ten entries by position and names
// 1007 and 1008 as typists by id. The eleventh entry is neither author nor typist. The last number
// must be the id of a group in kDemoGroups.
constexpr std::array<Person, 11> kDemoPeople = {{
    {1002, "JSMITH", "Jane Smith", 12},
    {1003, "BJONES", "Bob Jones", 12},
    {1004, "CLEE", "Carol Lee", 13},
    {1005, "DPATEL", "Dev Patel", 13},
    {1006, "EMARTIN", "Eve Martin", 14},
    {1007, "FGARCIA", "Frank Garcia", 15},
    {1008, "GCHEN", "Grace Chen", 15},
    {1009, "HMULLER", "Hans Muller", 14},
    {1010, "IROSSI", "Ida Rossi", 12},
    {1011, "KNOVAK", "Karel Novak", 13},
    {1012, "RCLERK", "Records Clerk", 16},
}};

struct Client {
  std::int32_t Id;
  const char* Code;
  const char* Name;
};

// Matters find their client by its position here, so moving an entry gives its matters to another
// client. The quote in the last name would end an SQL literal early if it did not go through
// Text().
constexpr std::array<Client, 5> kClients = {{
    {3001, "00123", "Acme Holdings"},
    {3002, "00456", "Birch & Sons"},
    {3003, "A12", "Cobalt Mining"},
    {3004, "B77", "Delta Shipping"},
    {3005, "C300", "O'Brien Family Trust"},
}};
// Matters are computed, not listed: 5 clients with 3 matters each make 15, with the ids 4001 to
// 4015, three in a row for each client.
constexpr int kMattersPerClient = 3;
constexpr std::int32_t kFirstMatter = 4001;
constexpr int kMatterCount = static_cast<int>(kClients.size()) * kMattersPerClient;
constexpr std::array<const char*, kMattersPerClient> kMatterKinds = {"General Advice", "Litigation",
                                                                     "Acquisition"};

constexpr std::array<std::pair<std::int32_t, const char*>, 5> kDocumentTypes = {
    {{2101, "MEMO"}, {2102, "LETTER"}, {2103, "CONTRACT"}, {2104, "PLEADING"}, {2105, "EMAIL"}}};
constexpr std::array<std::pair<std::int32_t, const char*>, 4> kApps = {
    {{2201, "MS WORD"}, {2202, "ACROBAT"}, {2203, "MS EXCEL"}, {2204, "MS OUTLOOK"}}};
// Pairs of a file part's id and its matter, which must be one of the computed matter ids, as
// MatterCode is called on it.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 3> kFileParts = {
    {{4501, 4001}, {4502, 4002}, {4503, 4005}}};

// Where one library's documents take their ids, so the ids of the two libraries differ.
struct DocumentPlan {
  int Count;
  std::int32_t FirstSystemId;
  std::int32_t FirstDocNumber;
  std::int32_t FirstVersionId;
  std::string Folder;  // under the document server's share
};

// Matter 4008 has index 7, and 7 / 3 = 2 picks the third client, 3003. The matter must lie in 4001
// to 4015; no range is checked, and 4016 would read past the end of kClients.
std::int32_t MatterClient(std::int32_t matter) {
  return kClients[(matter - kFirstMatter) / kMattersPerClient].Id;
}

// For matter 4008 the index 7 gives client code "A12", and 7 % 3 + 1 = 2 gives the number, so the
// code is "A12-02". The same range applies as in MatterClient.
std::string MatterCode(std::int32_t matter) {
  const int index = matter - kFirstMatter;
  return std::string(kClients[index / kMattersPerClient].Code) + "-" +
         Pad(index % kMattersPerClient + 1, 2);
}

// The administrator is not in kDemoPeople and so falls through to the administrators' group, as
// does an unknown id.
std::int32_t PrimaryGroupOf(std::int32_t person) {
  for (const Person& p : kDemoPeople) {
    if (p.Id == person) return p.PrimaryGroup;
  }
  return kAdminsGroup;
}

// Collects the rows of one multi-row INSERT.
class RowsInsert {
 public:
  RowsInsert(const std::string& owner, const std::string& table, const std::string& columns)
      : m_head("INSERT INTO " + owner + "." + table + " (" + columns + ") VALUES ") {}

  // The values go in as they are: the caller quotes texts and keeps the order of the columns given
  // to the constructor.
  void Add(const std::string& values) {
    m_rows += m_rows.empty() ? "(" : ", (";
    m_rows += values;
    m_rows += ")";
  }

  // Without rows nothing runs, since an INSERT with an empty VALUES list is not valid SQL. The
  // rows are cleared after a successful run, so a second call does not insert them again.
  void Run(LibraryDb& db) {
    if (!m_rows.empty()) ExecuteNativeOrThrow(db, m_head + m_rows);
    m_rows.clear();
  }

 private:
  std::string m_head;
  std::string m_rows;
};

std::string Int(std::int64_t value) { return std::to_string(value); }
// This SqlQuote also adds the enclosing quotes, so the result stands as a complete value in a row.
std::string Text(const std::string& value) { return SqlQuote(value); }

template <std::size_t N>
void AddGroups(LibraryDb& db, const std::array<Group, N>& list) {
  RowsInsert groups(db.Config().Owner, "GROUPS",
                    "SYSTEM_ID, GROUP_ID, GROUP_NAME, UNIV_ACCESS, PROFSEC, VIEW_UNSECURED");
  for (const Group& g : list) {
    groups.Add(Int(g.Id) + ", " + Text(g.GroupId) + ", " + Text(g.Name) + ", " + Int(g.UnivAccess) +
               ", 'N', 'Y'");
  }
  groups.Run(db);
}

// Runs for both kinds of installation, so even one without demonstration data has a user who can
// log on as an administrator. Only the user id comes from the configuration.
void AddAdministration(LibraryDb& db, const std::string& user_id) {
  const std::string& owner = db.Config().Owner;
  AddGroups(db, kAdminGroups);
  ExecuteNativeOrThrow(db, "INSERT INTO " + owner +
                               ".PEOPLE (SYSTEM_ID, USER_ID, FULL_NAME, PRIMARY_GROUP) VALUES (" +
                               Int(kAdminPerson) + ", " + Text(user_id) + ", 'DM Administrator', " +
                               Int(kAdminsGroup) + ")");
  RowsInsert members(owner, "PEOPLEGROUPS", "PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID");
  for (std::int32_t group : {kDocsUsersGroupId, kSupervisorsGroup, kAdminsGroup}) {
    members.Add(Int(kAdminPerson) + ", " + Int(group));
  }
  members.Run(db);
}

void AddDirectory(LibraryDb& db) {
  const std::string& owner = db.Config().Owner;
  AddGroups(db, kDemoGroups);

  RowsInsert people(owner, "PEOPLE", "SYSTEM_ID, USER_ID, FULL_NAME, PRIMARY_GROUP");
  RowsInsert members(owner, "PEOPLEGROUPS", "PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID");
  for (const Person& p : kDemoPeople) {
    people.Add(Int(p.Id) + ", " + Text(p.UserId) + ", " + Text(p.FullName) + ", " +
               Int(p.PrimaryGroup));
    // Each person gets two memberships, the common group and the primary one, which makes 22 rows
    // for 11 people. PEOPLE names the primary group, but membership is a row of its own.
    members.Add(Int(p.Id) + ", " + Int(kDocsUsersGroupId));
    members.Add(Int(p.Id) + ", " + Int(p.PrimaryGroup));
  }
  people.Run(db);
  members.Run(db);
}

void AddLookups(LibraryDb& db) {
  const std::string& owner = db.Config().Owner;
  RowsInsert clients(owner, "CLIENT", "SYSTEM_ID, CLIENT_ID, CLIENT_NAME");
  RowsInsert matters(owner, "MATTER", "SYSTEM_ID, MATTER_ID, MATTER_NAME, CLIENT_ID");
  for (const Client& c : kClients)
    clients.Add(Int(c.Id) + ", " + Text(c.Code) + ", " + Text(c.Name));
  // For i = 4 the matter is 4005, the client is the second one (4 / 3 = 1) and the kind is
  // "Litigation" (4 % 3 = 1), so the row holds code "00456-02" and name "Birch & Sons -
  // Litigation".
  for (int i = 0; i < kMatterCount; ++i) {
    const std::int32_t matter = kFirstMatter + i;
    const Client& client = kClients[i / kMattersPerClient];
    matters.Add(Int(matter) + ", " + Text(MatterCode(matter)) + ", " +
                Text(std::string(client.Name) + " - " + kMatterKinds[i % kMattersPerClient]) +
                ", " + Int(client.Id));
  }
  clients.Run(db);
  matters.Run(db);

  RowsInsert types(owner, "DOCUMENTTYPES", "SYSTEM_ID, TYPE_ID, DESCRIPTION");
  for (const auto& [id, name] : kDocumentTypes)
    types.Add(Int(id) + ", " + Text(name) + ", " + Text(name));
  types.Run(db);
  RowsInsert apps(owner, "APPS", "SYSTEM_ID, APPLICATION, DESCRIPTION");
  for (const auto& [id, name] : kApps) apps.Add(Int(id) + ", " + Text(name) + ", " + Text(name));
  apps.Run(db);
  RowsInsert parts(owner, "PD_FILE_PART", "SYSTEM_ID, PD_PART_NAME, MATTER");
  for (const auto& [id, matter] : kFileParts) {
    parts.Add(Int(id) + ", " + Text("File part of " + MatterCode(matter)) + ", " + Int(matter));
  }
  parts.Run(db);
}

// One demonstration document: the i-th of its library's plan, with a mix of authors, typists,
// matters, types, statuses and flags that gives the system something of each kind to secure.
struct DemoDocument {
  std::int32_t SystemId;
  std::int32_t DocNumber;
  std::int32_t VersionId;
  std::int32_t Author;
  std::int32_t Typist;
  // Matter is filled in even when this is true, and a folder's name and path use it; the PROFILE
  // row then has NULL for both matter and client, and a plain document's name leaves the matter
  // out.
  bool NoMatter;
  std::int32_t Matter;
  std::int32_t TypeId;
  bool Folder;
  std::int32_t App;
  bool Record;
  bool BypassWalls;
  // Empty for documents outside any file part, which become NULL in the PROFILE row.
  std::optional<std::int32_t> FilePart;
  // Sets DEFAULT_RIGHTS to 1 and brings the two SECURITY rows with it.
  bool Secured;
  int Status;
  std::string CreatedText;  // quoted
  std::string EditedText;   // quoted
  std::string Name;
};

// Everything follows from the plan, the index and `now`. The different divisors spread the traits
// so that they meet in many combinations; changing one moves that trait to other documents.
DemoDocument PlanDocument(const DocumentPlan& plan, int i, const DateTime& now) {
  constexpr std::int64_t kHour = 3600 * 1000;
  DemoDocument doc;
  doc.SystemId = plan.FirstSystemId + i;
  doc.DocNumber = plan.FirstDocNumber + i;
  doc.VersionId = plan.FirstVersionId + i;
  doc.Author = kDemoPeople[i % 10].Id;
  // Of every three documents, one is typed by 1007, one by 1008 and one by its own author.
  doc.Typist = i % 3 == 0 ? 1007 : i % 3 == 1 ? 1008 : doc.Author;
  doc.NoMatter = i % 25 == 24;
  doc.Matter = kFirstMatter + i % kMatterCount;
  const auto& [type_id, type_name] = kDocumentTypes[i % kDocumentTypes.size()];
  doc.TypeId = type_id;
  doc.Folder = i % 50 == 49;
  doc.App = doc.Folder ? kFolderAppId : kApps[i % kApps.size()].first;
  doc.Record = i % 45 == 9;
  doc.BypassWalls = i % 80 == 17;
  // Documents 4, 34 and 64 get the file parts 4501, 4502 and 4503, and document 94 starts again
  // with 4501.
  if (i % 30 == 4) doc.FilePart = kFileParts[(i / 30) % kFileParts.size()].first;
  doc.Secured = i % 4 == 0;
  // The first test that fits wins: document 5 gets 18, document 11 gets 19, document 7 gets 3, and
  // the others that fit none get 0. Elsewhere 19 brings a READONLY_DATE and 3 a CHECKOUT row.
  doc.Status = i % 97 == 5 ? 18 : i % 60 == 11 ? 19 : i % 40 == 7 ? 3 : 0;

  // Documents are an hour apart and end just before `now`: with 300 of them, document 0 is 300
  // hours old and document 299 one hour. The edit comes half an hour after creation, so no date
  // lies in the future.
  const DateTime created = now.AddMilliseconds(-(plan.Count - i) * kHour);
  doc.CreatedText = Text(ServerDateTimeText(created));
  doc.EditedText = Text(ServerDateTimeText(created.AddMilliseconds(kHour / 2)));
  // In the first library, document 7 is "CONTRACT 20008 re A12-02": type index 7 % 5 = 2, number
  // 20001 + 7 and matter 4008.
  doc.Name = doc.Folder ? "Matter folder " + MatterCode(doc.Matter)
                        : std::string(type_name) + " " + Int(doc.DocNumber) +
                              (doc.NoMatter ? "" : " re " + MatterCode(doc.Matter));
  return doc;
}

// The document's PROFILE values, in the order of kProfileInsertColumns.
std::string ProfileValues(const DemoDocument& doc, const DocumentPlan& plan) {
  // Values meet their columns by position alone, so a value added, dropped or moved here needs the
  // same change in kProfileInsertColumns. The two date texts already have their quotes and must
  // not be quoted again.
  return Int(doc.SystemId) + ", " + Int(doc.DocNumber) + ", " + Text(doc.Name) + ", " +
         Int(doc.Author) + ", " + Int(doc.Typist) + ", " + Int(doc.Author) + ", " +
         Int(doc.Secured ? 1 : 0) + ", 0, 0, " + Int(doc.Status) + ", " +
         (doc.Status == 19 ? doc.EditedText : "NULL") + ", 'A', 0, " + Text("\\\\DOCSRV\\DOCS\\") +
         ", " + Text(plan.Folder + "\\") + ", " + Int(doc.App) + ", " +
         (doc.Record ? "'1'" : "'0'") + ", " + (doc.Record ? "'Y'" : "'N'") + ", " +
         (doc.BypassWalls ? "'Y'" : "'N'") + ", " + Int(doc.TypeId) + ", " +
         (doc.FilePart ? Int(*doc.FilePart) : "NULL") + ", " +
         (doc.NoMatter ? "NULL, NULL" : Int(doc.Matter) + ", " + Int(MatterClient(doc.Matter))) +
         ", " + doc.CreatedText + ", " + doc.EditedText + ", " + doc.EditedText + ", " +
         doc.EditedText;
}

constexpr const char* kProfileInsertColumns =
    "SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST, LAST_EDIT_ID, DEFAULT_RIGHTS, SECURITY_LINK, "
    "SEC_REASON_LINK, STATUS, READONLY_DATE, STORAGETYPE, DOCSERVER_OS, DOCSERVER_LOC, PATH, "
    "APPLICATION, PD_OBJ_TYPE, RECORD, BYPASS_WALLS, DOCUMENTTYPE, PD_FILE_PART, MATTER, "
    "CLIENT, CREATION_DATE, FULLTEXT_DATE, LAST_EDIT_DATE, LAST_PRF_EDIT_DATE";

// One pass over the plan collects the rows of six tables, which are then written with one INSERT
// each. SECURITY refers to a document by its system id, the other tables by its document number.
void AddDocuments(LibraryDb& db, const DocumentPlan& plan, const DateTime& now) {
  const std::string& owner = db.Config().Owner;
  RowsInsert profiles(owner, "PROFILE", kProfileInsertColumns);
  RowsInsert security(owner, "SECURITY", "THING, PERSONORGROUP, ACCESSRIGHTS");
  RowsInsert versions(owner, "VERSIONS", "VERSION_ID, DOCNUMBER, VERSION, SUBVERSION, STATUS");
  RowsInsert components(owner, "COMPONENTS", "VERSION_ID, DOCNUMBER, PATH");
  RowsInsert folders(owner, "FOLDER", "DOCNUMBER, PATH");
  RowsInsert checkouts(owner, "CHECKOUT", "DOCNUMBER, TYPIST, CHECKOUT_DATE");

  for (int i = 0; i < plan.Count; ++i) {
    const DemoDocument doc = PlanDocument(plan, i, now);
    profiles.Add(ProfileValues(doc, plan));
    // Document 0 of the first library gives the rows (10001, 1002, 255) for its author and (10001,
    // 12, 63) for the author's primary group. Unsecured documents get no row at all.
    if (doc.Secured) {
      security.Add(Int(doc.SystemId) + ", " + Int(doc.Author) + ", 255");
      security.Add(Int(doc.SystemId) + ", " + Int(PrimaryGroupOf(doc.Author)) + ", 63");
    }
    versions.Add(Int(doc.VersionId) + ", " + Int(doc.DocNumber) + ", 1, '', 0");
    components.Add(Int(doc.VersionId) + ", " + Int(doc.DocNumber) + ", " +
                   Text("DOC" + Int(doc.DocNumber) + ".DOCX"));
    if (doc.Folder) {
      folders.Add(Int(doc.DocNumber) + ", " + Text("DMFOLDERS\\" + MatterCode(doc.Matter)));
    }
    if (doc.Status == 3) {
      checkouts.Add(Int(doc.DocNumber) + ", " + Int(doc.Typist) + ", " + doc.EditedText);
    }
  }
  // PROFILE is written first, so the rows that refer to a document come after it.
  for (RowsInsert* insert : {&profiles, &security, &versions, &components, &folders, &checkouts}) {
    insert->Run(db);
  }
}

void FillLibraries(const Installation& installation, bool demo, platform::host::Clock* clock) {
  // Read once, so that the documents of both libraries are dated from the same moment. The clock
  // must not be null.
  const DateTime now = clock->UtcNow();
  const std::vector<LibraryConfig>& libraries = installation.Config().Libraries;
  for (std::size_t index = 0; index < libraries.size(); ++index) {
    LibraryDb db(libraries[index], clock, LibraryFile::Create);
    SchemaOptions options;
    // Each library is given the whole list, its own entry included.
    options.RemoteLibraries = libraries;
    options.ProfSec = "Y";  // the library parameter above reports it
    CreateLibrarySchema(db, options);
    AddAdministration(db, installation.Config().UserId);
    // Without demonstration data a library ends here, with its schema and its administrator.
    if (!demo) continue;

    AddDirectory(db);
    AddLookups(db);
    const bool first = index == 0;
    // The first library's system ids run from 10001 to 10300 and the second's from 50001 to 50120.
    // A larger count must not let a range run into the next one.
    AddDocuments(db,
                 first ? DocumentPlan{300, 10001, 20001, 30001, libraries[index].Name}
                       : DocumentPlan{120, 50001, 60001, 70001, libraries[index].Name},
                 now);
  }
}

}  // namespace

// Cuts a script into statements at lines that read exactly GO. Lines that begin with -- are
// dropped, as are blank lines at either end of a statement; blank lines inside it stay. With owner
// DOCSADM, the lines "-- note", "SELECT 1", "FROM [OWNER].T", "GO" give one statement of two
// lines, the second "FROM DOCSADM.T". An indented or lower-case GO does not separate.
std::vector<std::string> ExpandScript(std::string_view script, const std::string& owner) {
  std::vector<std::string> statements;
  std::vector<std::string> lines;
  auto finish = [&]() {
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string statement;
    for (const std::string& line : lines) {
      if (!statement.empty()) statement += "\r\n";
      statement += line;
    }
    lines.clear();
    // Two GO lines in a row, or a batch of comments alone, add no statement.
    if (statement.empty()) return;
    ReplaceAll(statement, "[OWNER]", owner);
    statements.push_back(std::move(statement));
  };

  std::size_t begin = 0;
  // At the end of the script `begin` becomes size + 1, which ends the loop; when it equals the
  // size, one last empty line is still read.
  while (begin <= script.size()) {
    std::size_t end = script.find('\n', begin);
    if (end == std::string_view::npos) end = script.size();
    std::string line(script.substr(begin, end - begin));
    // Takes off the carriage return of a CR LF line end, without which "GO" would not match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    begin = end + 1;
    if (line == "GO") {
      finish();
    } else if (line.rfind("--", 0) != 0 && !(lines.empty() && line.empty())) {
      lines.push_back(std::move(line));
    }
  }
  // The last statement needs no GO after it.
  finish();
  return statements;
}

// [OWNER] becomes the owner of the library it runs on. The first statement that fails throws, and
// those after it do not run.
void RunScript(LibraryDb& db, std::string_view script) {
  for (const std::string& statement : ExpandScript(script, db.Config().Owner)) {
    ExecuteOrThrow(db, statement);
  }
}

// The rows belong in the system's own tables, so the set-up must have completed in this library
// first.
void AddDemoSystemRows(LibraryDb& db) { RunScript(db, kDemoSystemScript); }

// Only describes the installation; nothing is written to disk here. LIB1 gets the database name
// LIB1DB and the file lib1.sqlite in the home folder.
InstallationConfig StandardConfig(const fs::path& home) {
  InstallationConfig config;
  config.UserId = "ADMIN";
  config.PrimaryLibrary = "LIB1";
  config.CurrentLibrary = "LIB1";
  for (const char* name : {"LIB1", "LIB2"}) {
    LibraryConfig lib;
    lib.Name = name;
    lib.EngineCode = kEngineSqlServer;
    lib.Owner = "DOCSADM";
    lib.DatabaseName = std::string(name) + "DB";
    std::string file = name;
    for (char& c : file) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    lib.FilePath = (home / (file + ".sqlite")).string();
    lib.Parameters.emplace_back("DOCSParms.ProfileLevelSecurity", "True");
    config.Libraries.push_back(std::move(lib));
  }
  return config;
}

Installation CreateInstallation(const fs::path& home, bool demo, platform::host::Clock* clock) {
  Installation installation(home, StandardConfig(home));
  // Both checks stand before the try block, so that a refusal because of existing files can never
  // lead to RemoveFiles and delete them.
  if (fs::exists(installation.ConfigPath())) {
    throw std::runtime_error("an installation already exists in " + home.string());
  }
  for (const LibraryConfig& lib : installation.Config().Libraries) {
    if (fs::exists(lib.FilePath)) throw std::runtime_error(lib.FilePath + " already exists");
  }
  fs::create_directories(home);
  try {
    FillLibraries(installation, demo, clock);
    // The configuration is saved only once both databases are filled.
    installation.Save();
  } catch (...) {
    installation.RemoveFiles();  // no half-made installation stays behind
    throw;
  }
  return installation;
}

}  // namespace dmsim
