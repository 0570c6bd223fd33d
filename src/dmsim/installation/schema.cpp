/*
 * Builds a new library database by turning constant tables of names, column types and dictionary
 * rows into SQL text and running it. CreateLibrarySchema first creates the wanted tables with
 * their indexes, then WriteDictionary describes them, then WriteFixedRows adds the rows a library
 * starts with; the inserts need the tables, so that order must hold. One filter, Wanted, reads the
 * variant switches of SchemaOptions for tables, columns and dictionary rows alike, which keeps the
 * three in step. Statements go through ExecuteNativeOrThrow, so the first rejected one throws
 * SchemaError and the later ones do not run.
 */
#include "dmsim/installation/schema.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace dmsim {

namespace {

// A switch of the library's variant that adds a table, a column or a dictionary row; none when
// every library has it.
using Variant = bool SchemaOptions::*;

// The null test comes first and short-circuits: applying a null member pointer to the options
// would be undefined behaviour. An entry without a switch is therefore wanted in every variant.
bool Wanted(Variant when, const SchemaOptions& options) { return when == nullptr || options.*when; }

// A column as the DM declares it: "INT", "DATETIME" or "VARCHAR(n)".
struct Column {
  std::string_view Name;
  // Copied into CREATE TABLE as it stands; ColumnDefinition also looks at its first letters to
  // decide whether the column gets a collation.
  std::string_view Type;
  Variant When = nullptr;
};

// A table with its columns in order; a column that only some variants have comes after the ones
// every library has.
struct Table {
  std::string_view Name;
  // A view of one of the constexpr arrays above kDmTables, which live as long as the program. Two
  // tables may share an array, as NEEDS_INDEXING and NEEDS_FOLDERING share kDocNumberColumns; a
  // span over a temporary would dangle.
  std::span<const Column> Columns;
  Variant When = nullptr;
};

// Columns such as AUTHOR, MATTER and APPLICATION are INT because they hold the SYSTEM_ID of a row
// elsewhere, as the F rows of kDictionaryColumns say. Renaming a column here means renaming it in
// kDictionaryColumns and kDmIndexes too. The last five depend on the variant, so a query that
// names one of them fails in a library created without it.
constexpr Column kProfileColumns[] = {
    {"SYSTEM_ID", "INT"},
    {"DOCNUMBER", "INT"},
    {"DOCNAME", "VARCHAR(240)"},
    {"AUTHOR", "INT"},
    {"TYPIST", "INT"},
    {"DEFAULT_RIGHTS", "INT"},
    {"SECURITY_LINK", "INT"},
    {"SEC_REASON_LINK", "INT"},
    {"STATUS", "INT"},
    {"READONLY_DATE", "DATETIME"},
    {"STORAGETYPE", "VARCHAR(1)"},
    {"DOCSERVER_OS", "INT"},
    {"DOCSERVER_LOC", "VARCHAR(255)"},
    {"PATH", "VARCHAR(255)"},
    {"APPLICATION", "INT"},
    {"PD_OBJ_TYPE", "VARCHAR(2)"},
    {"DOCUMENTTYPE", "INT"},
    {"PD_FILE_PART", "INT"},
    {"MATTER", "INT"},
    {"CLIENT", "INT"},
    {"LAST_EDIT_ID", "INT"},
    {"CREATION_DATE", "DATETIME"},
    {"FULLTEXT_DATE", "DATETIME"},
    {"LAST_EDIT_DATE", "DATETIME"},
    {"LAST_PRF_EDIT_DATE", "DATETIME"},
    {"ITEM_TYPE", "VARCHAR(1)", &SchemaOptions::ItemTypeColumn},
    {"RECORD", "VARCHAR(1)", &SchemaOptions::RecordColumn},
    {"BYPASS_WALLS", "VARCHAR(1)", &SchemaOptions::OverrideColumn},
    {"SEC_CLASS", "INT", &SchemaOptions::Classified},
    {"PS_UPLOAD_PR", "INT", &SchemaOptions::Hr},
};
constexpr Column kSecurityColumns[] = {
    {"THING", "INT"}, {"PERSONORGROUP", "INT"}, {"ACCESSRIGHTS", "INT"}};
constexpr Column kPeopleColumns[] = {
    {"SYSTEM_ID", "INT"},
    {"USER_ID", "VARCHAR(20)"},
    {"FULL_NAME", "VARCHAR(50)"},
    {"PRIMARY_GROUP", "INT"},
    {"CLEARANCE", "INT", &SchemaOptions::Classified},
};
// WriteFixedRows inserts the DOCS_USERS group by naming the first six columns, so in a classified
// library that row's CLEARANCE is NULL.
constexpr Column kGroupsColumns[] = {
    {"SYSTEM_ID", "INT"},
    {"GROUP_ID", "VARCHAR(20)"},
    {"GROUP_NAME", "VARCHAR(40)"},
    {"UNIV_ACCESS", "INT"},
    {"PROFSEC", "VARCHAR(1)"},
    {"VIEW_UNSECURED", "VARCHAR(1)"},
    {"CLEARANCE", "INT", &SchemaOptions::Classified},
};
constexpr Column kPeopleGroupsColumns[] = {{"PEOPLE_SYSTEM_ID", "INT"},
                                           {"GROUPS_SYSTEM_ID", "INT"}};
// The INSERT in WriteDictionary names these six columns and supplies a value for each of them, so
// a column added here stays NULL until it is added there.
constexpr Column kDocsTableColumns[] = {
    {"SYSTEM_ID", "INT"},
    {"TABLE_NAME", "VARCHAR(32)"},
    {"TBL_DESCRIPTION", "VARCHAR(60)"},
    {"USER_MODIFIABLE", "VARCHAR(1)"},
    {"VALIDATION_TABLE", "VARCHAR(1)"},
    {"IMPORT_INTO", "VARCHAR(1)"},
};
// WriteDictionary fills all 19 columns by position in its own column list; that list and its
// VALUES text have to be changed together with this one.
constexpr Column kDocsColumnColumns[] = {
    {"SYSTEM_ID", "INT"},
    {"TBNAME", "VARCHAR(32)"},
    {"FTBNAME", "VARCHAR(32)"},
    {"FCOLNAME", "VARCHAR(32)"},
    {"CREATOR", "VARCHAR(32)"},
    {"PROTECTED", "VARCHAR(1)"},
    {"VISIBLEINLIST", "VARCHAR(1)"},
    {"USER_MODIFIABLE", "VARCHAR(1)"},
    {"USER_ADDED", "VARCHAR(1)"},
    {"REQUIRED", "VARCHAR(1)"},
    {"ALLUPPER", "VARCHAR(1)"},
    {"ALLOWNULLS", "VARCHAR(1)"},
    {"OBJECTTYPE", "VARCHAR(16)"},
    {"CMSKEY", "VARCHAR(1)"},
    {"KEYGROUP", "VARCHAR(16)"},
    {"COLNAME", "VARCHAR(32)"},
    {"PROMPT", "VARCHAR(64)"},
    {"CMSTYPE", "INT"},
    {"COL_LENGTH", "INT"},
};
constexpr Column kDocsParmsColumns[] = {
    {"ENHANCED_ACL", "VARCHAR(1)"}, {"NETWORK_SECURITY", "VARCHAR(1)"}, {"PROFSEC", "VARCHAR(1)"}};
constexpr Column kRemoteLibrariesColumns[] = {
    {"SYSTEM_ID", "INT"},
    {"LIBRARY_NAME", "VARCHAR(32)"},
    {"OWNER", "VARCHAR(32)"},
    {"SQL_PASSWORD", "VARCHAR(32)"},
    {"LIB_LOGIN_UNAME", "VARCHAR(32)"},
    {"DATABASE_ENGINE", "INT"},
    {"DATABASE_NAME", "VARCHAR(64)"},
};
constexpr Column kActivityLogColumns[] = {
    {"SYSTEM_ID", "INT"},     {"DOCNUMBER", "INT"},    {"ACTIVITY_DESC", "VARCHAR(80)"},
    {"ACTIVITY_TYPE", "INT"}, {"REF_DOCUMENT", "INT"}, {"REF_LIBRARY", "INT"},
    {"AUTHOR", "INT"},        {"TYPIST", "INT"},       {"START_DATE", "DATETIME"},
    {"PAGES", "INT"},         {"KEYSTROKES", "INT"},
};
constexpr Column kLookupSecurityColumns[] = {
    {"TBL_LINK", "INT"}, {"PEOPLE_LINK", "INT"}, {"LOOKUP_ID", "INT"}, {"ACCESS_VAL", "INT"}};
constexpr Column kVersionsColumns[] = {
    {"VERSION_ID", "INT"},        {"DOCNUMBER", "INT"}, {"VERSION", "INT"},
    {"SUBVERSION", "VARCHAR(2)"}, {"STATUS", "INT"},
};
constexpr Column kComponentsColumns[] = {
    {"VERSION_ID", "INT"}, {"DOCNUMBER", "INT"}, {"PATH", "VARCHAR(255)"}};
constexpr Column kClassificationColumns[] = {
    {"SYSTEM_ID", "INT"}, {"CLASSIFICATION", "INT"}, {"DESCRIPTION", "VARCHAR(40)"}};
constexpr Column kSecReasonColumns[] = {
    {"SYSTEM_ID", "INT"}, {"CODE", "INT"}, {"DESCRIPTION", "VARCHAR(60)"}};
constexpr Column kAppsColumns[] = {
    {"SYSTEM_ID", "INT"}, {"APPLICATION", "VARCHAR(20)"}, {"DESCRIPTION", "VARCHAR(60)"}};
constexpr Column kFolderColumns[] = {{"DOCNUMBER", "INT"}, {"PATH", "VARCHAR(255)"}};
constexpr Column kFilePartColumns[] = {
    {"SYSTEM_ID", "INT"}, {"PD_PART_NAME", "VARCHAR(64)"}, {"MATTER", "INT"}};
// CLIENT_ID is an INT that refers to CLIENT.SYSTEM_ID, as dictionary row 514 records. It is not
// the VARCHAR column of the same name in CLIENT.
constexpr Column kMatterColumns[] = {
    {"SYSTEM_ID", "INT"},
    {"MATTER_ID", "VARCHAR(32)"},
    {"MATTER_NAME", "VARCHAR(80)"},
    {"CLIENT_ID", "INT"},
};
constexpr Column kClientColumns[] = {
    {"SYSTEM_ID", "INT"}, {"CLIENT_ID", "VARCHAR(32)"}, {"CLIENT_NAME", "VARCHAR(80)"}};
constexpr Column kDocumentTypesColumns[] = {
    {"SYSTEM_ID", "INT"},
    {"TYPE_ID", "VARCHAR(20)"},
    {"DESCRIPTION", "VARCHAR(60)"},
    {"PS_SECURED", "VARCHAR(1)", &SchemaOptions::Hr},
};
constexpr Column kCheckoutColumns[] = {
    {"DOCNUMBER", "INT"}, {"TYPIST", "INT"}, {"CHECKOUT_DATE", "DATETIME"}};
// Shared by the two queue tables NEEDS_INDEXING and NEEDS_FOLDERING, so a column added here
// appears in both.
constexpr Column kDocNumberColumns[] = {{"DOCNUMBER", "INT"}};
constexpr Column kPsLinkColumns[] = {
    {"SYSTEM_ID", "INT"},
    {"PERSONORGROUP", "INT"},
    {"PORG", "VARCHAR(1)"},
    {"HRBP", "VARCHAR(32)"},
    // Loaded from a text file whose values need not be numbers ('N', 'Y').
    {"CONFIDENTIAL", "VARCHAR(10)"},
    {"ACCESSRIGHTS", "INT"},
};
// CONFIDENTIAL is a number here but text in PS_LINK, so comparing the two columns crosses types.
constexpr Column kPsUploadColumns[] = {
    {"SYSTEM_ID", "INT"},
    {"HRBP", "VARCHAR(32)"},
    {"CONFIDENTIAL", "INT"},
    {"EMPLOYEE_ID", "VARCHAR(32)"},
};
// The ids are numbers, so that ordering by them is numeric.
constexpr Column kSecureValuesColumns[] = {
    {"CLIENT_ID", "INT"},
    {"MATTER_ID", "INT"},
    {"GROUP_ID", "INT"},
    {"SECURITY_RIGHTS", "VARCHAR(32)"},
    {"SECURITY_ACCESS", "VARCHAR(32)"},
};
constexpr Column kAuditColumns[] = {
    {"ITEM_TABLE", "VARCHAR(32)"},
    {"ITEM_TYPE", "VARCHAR(32)"},
    {"ITEM_ID", "INT"},
    {"ITEM_LIBRARY", "INT"},
    {"PERSONORGROUP", "INT"},
    {"ACCESSRIGHTS", "INT"},
    {"USER_SYSTEM_ID", "INT"},
    {"USER_APPLICATION", "VARCHAR(32)"},
    {"AUDIT_DATE", "DATETIME"},
    {"AUDIT_STATUS", "INT"},
    {"AUDIT_TYPE", "INT"},
};

// The DM tables, in the order they are created.
constexpr Table kDmTables[] = {
    {"PROFILE", kProfileColumns},
    {"SECURITY", kSecurityColumns},
    {"PEOPLE", kPeopleColumns},
    {"GROUPS", kGroupsColumns},
    {"PEOPLEGROUPS", kPeopleGroupsColumns},
    {"DOCSTABLE", kDocsTableColumns},
    {"DOCSCOLUMN", kDocsColumnColumns},
    {"DOCSPARMS", kDocsParmsColumns},
    {"REMOTE_LIBRARIES", kRemoteLibrariesColumns},
    {"ACTIVITYLOG", kActivityLogColumns},
    {"LOOKUP_SECURITY", kLookupSecurityColumns},
    {"VERSIONS", kVersionsColumns},
    {"COMPONENTS", kComponentsColumns},
    {"CLASSIFICATION", kClassificationColumns, &SchemaOptions::Classified},
    {"SEC_REASON", kSecReasonColumns},
    {"APPS", kAppsColumns},
    {"FOLDER", kFolderColumns},
    {"PD_FILE_PART", kFilePartColumns},
    {"MATTER", kMatterColumns},
    {"CLIENT", kClientColumns},
    {"DOCUMENTTYPES", kDocumentTypesColumns},
    {"CHECKOUT", kCheckoutColumns},
    {"NEEDS_INDEXING", kDocNumberColumns},
    {"NEEDS_FOLDERING", kDocNumberColumns, &SchemaOptions::NeedsFoldering},
    {"PS_LINK", kPsLinkColumns, &SchemaOptions::Hr},
    {"PS_UPLOAD_PR", kPsUploadColumns, &SchemaOptions::Hr},
    {"SECURE_VALUES", kSecureValuesColumns, &SchemaOptions::SecureValues},
    {"TARN_AUDIT_SEC", kAuditColumns, &SchemaOptions::AuditTable},
};

// Gives one column as CREATE TABLE needs it: {"DOCNUMBER", "INT"} becomes "DOCNUMBER INT", while
// {"DOCNAME", "VARCHAR(240)"} becomes "DOCNAME VARCHAR(240) COLLATE " followed by kCollation.
// Setting the collation on the column saves every later comparison from having to name it.
std::string ColumnDefinition(const Column& column) {
  std::string text(column.Name);
  text += ' ';
  text += column.Type;
  if (column.Type.starts_with("VARCHAR")) {
    text += " COLLATE ";
    text += kCollation;
  }
  return text;
}

// The plain, non-unique indexes a DM library keeps on the columns that documents, trustees and
// people are looked up by. Without them every lookup scans its table, and a library of a few
// thousand documents answers far slower than a DM server would.
struct IndexSpec {
  // Plain C strings rather than string views, because CreateTable joins them to std::string with
  // +.
  const char* Table;
  const char* Column;
};
// CreateTable picks the entries whose table name equals its own, so an entry for a table that is
// not created, or whose name matches none, has no effect and raises no error.
constexpr IndexSpec kDmIndexes[] = {
    {"PROFILE", "DOCNUMBER"},
    {"PROFILE", "SYSTEM_ID"},
    {"SECURITY", "THING"},
    {"PEOPLE", "SYSTEM_ID"},
    {"PEOPLE", "USER_ID"},
    {"GROUPS", "SYSTEM_ID"},
    {"GROUPS", "GROUP_ID"},
    {"PEOPLEGROUPS", "PEOPLE_SYSTEM_ID"},
    {"PEOPLEGROUPS", "GROUPS_SYSTEM_ID"},
    {"CLIENT", "SYSTEM_ID"},
    {"MATTER", "SYSTEM_ID"},
    {"DOCSCOLUMN", "TBNAME"},
    {"ACTIVITYLOG", "DOCNUMBER"},
    {"VERSIONS", "DOCNUMBER"},
    {"COMPONENTS", "DOCNUMBER"},
    {"LOOKUP_SECURITY", "LOOKUP_ID"},
};

// Creates one table in the owner's schema and then its indexes. The names of the columns really
// created are kept in `columns`, because the index step has to know which ones the variant left
// out.
void CreateTable(LibraryDb& db, const Table& table, const SchemaOptions& options) {
  const std::string& owner = db.Config().Owner;
  std::vector<std::string_view> columns;
  std::string sql = "CREATE TABLE " + owner + "." + std::string(table.Name) + " (";
  for (const Column& column : table.Columns) {
    if (!Wanted(column.When, options)) continue;
    // The separator depends on the columns already written, not on the position in the span, since
    // a skipped column must not leave a stray comma.
    if (!columns.empty()) sql += ", ";
    sql += ColumnDefinition(column);
    columns.push_back(column.Name);
  }
  sql += ")";
  ExecuteNativeOrThrow(db, sql);
  for (const IndexSpec& index : kDmIndexes) {
    if (table.Name != index.Table) continue;
    // An index on a column this variant lacks would be rejected and would abort the whole schema,
    // so it is passed over.
    if (std::find(columns.begin(), columns.end(), index.Column) == columns.end()) continue;
    const std::string name = std::string(index.Table) + "_" + index.Column;
    // SQLite takes the schema name on the index and wants the table name bare, so the owner stands
    // before the index name only. PROFILE and DOCNUMBER give the index DMSIM_PROFILE_DOCNUMBER;
    // having both names in it keeps index names distinct within the schema.
    ExecuteNativeOrThrow(db, "CREATE INDEX " + owner + ".DMSIM_" + name + " ON " + index.Table +
                                 " (" + index.Column + ")");
  }
}

struct DictionaryTable {
  std::int32_t SystemId;
  std::string_view Name;
  std::string_view Description;
  // Written to VALIDATION_TABLE as 'Y' or 'N'.
  bool Validation;
  // Has to be the same switch as the table's entry in kDmTables; otherwise the dictionary would
  // describe a table the library does not have, or omit one it has.
  Variant When = nullptr;
};

// Ids 401 to 425 stay clear of the remote libraries that start at 451, the folder application at
// 460 and the column rows from 501. DOCSTABLE, DOCSCOLUMN and DOCSPARMS are created but have no
// row here.
constexpr DictionaryTable kDictionaryTables[] = {
    {401, "PROFILE", "Document Profiles", false},
    {402, "PEOPLE", "People", false},
    {403, "GROUPS", "Groups", false},
    {404, "PEOPLEGROUPS", "Group Membership", false},
    {405, "SECURITY", "Document Security", false},
    {406, "CLIENT", "Clients", true},
    {407, "MATTER", "Matters", true},
    {408, "DOCUMENTTYPES", "Document Types", true},
    {409, "APPS", "Applications", true},
    {410, "PD_FILE_PART", "File Parts", false},
    {411, "CLASSIFICATION", "Classifications", true, &SchemaOptions::Classified},
    {412, "SEC_REASON", "Security Reasons", false},
    {413, "LOOKUP_SECURITY", "Lookup Security", false},
    {414, "ACTIVITYLOG", "Activity Log", false},
    {415, "VERSIONS", "Versions", false},
    {416, "COMPONENTS", "Components", false},
    {417, "FOLDER", "Folders", false},
    {418, "CHECKOUT", "Checked-out Documents", false},
    {419, "NEEDS_INDEXING", "Indexing Queue", false},
    {420, "REMOTE_LIBRARIES", "Remote Libraries", false},
    {421, "PS_LINK", "HR Security Links", false, &SchemaOptions::Hr},
    {422, "PS_UPLOAD_PR", "HR Uploads", false, &SchemaOptions::Hr},
    {423, "SECURE_VALUES", "Secure Values", false, &SchemaOptions::SecureValues},
    {424, "NEEDS_FOLDERING", "Foldering Queue", false, &SchemaOptions::NeedsFoldering},
    {425, "TARN_AUDIT_SEC", "Security Audit", false, &SchemaOptions::AuditTable},
};

struct DictionaryColumn {
  // More than an identifier: the link query visits rows in this order, so renumbering a row
  // changes the aliases that queries come out with.
  std::int32_t SystemId;
  std::string_view Table;
  std::string_view Name;
  std::string_view ForeignTable;  // '' when the column links nowhere
  std::string_view Key;           // CMSKEY: 'F', 'X' or 'N'
  std::string_view ObjectType;
  // The rows below pair this with Length by the column's type: INT columns have 4 and 0, VARCHAR
  // columns have 0 and their declared size, as ACTIVITY_DESC has 0 and 80 for VARCHAR(80).
  std::int32_t CmsType;
  std::int32_t Length;
  std::string_view Prompt;
  // Where the column itself depends on a switch, this must be that same switch. Other switches,
  // such as PrimaryGroupLink, drop just the dictionary row and leave the column in its table.
  Variant When = nullptr;
};

// The link query follows these rows breadth first from PROFILE, ordered by SYSTEM_ID, so the ids
// decide its aliases. 'X' rows must never form a cycle.
constexpr DictionaryColumn kDictionaryColumns[] = {
    {501, "PROFILE", "AUTHOR", "PEOPLE", "F", "EDIT", 4, 0, "Author"},
    {502, "PROFILE", "TYPIST", "PEOPLE", "F", "EDIT", 4, 0, "Typist"},
    {503, "PROFILE", "DOCUMENTTYPE", "DOCUMENTTYPES", "F", "EDIT", 4, 0, "Document Type"},
    {504, "PROFILE", "APPLICATION", "APPS", "F", "EDIT", 4, 0, "Application"},
    {505, "PROFILE", "CLIENT", "CLIENT", "F", "EDIT", 4, 0, "Client",
     &SchemaOptions::ProfileClientLink},
    {506, "PROFILE", "MATTER", "MATTER", "F", "EDIT", 4, 0, "Matter"},
    {507, "PROFILE", "PD_FILE_PART", "PD_FILE_PART", "F", "EDIT", 4, 0, "File Part"},
    {508, "PROFILE", "LAST_EDIT_ID", "PEOPLE", "F", "EDIT", 4, 0, "Last Edited By"},
    {509, "PROFILE", "SECURITY_LINK", "", "N", "EDIT", 4, 0, "Security Link",
     &SchemaOptions::RegisterSecurityLink},
    {510, "PROFILE", "SEC_REASON_LINK", "", "N", "EDIT", 4, 0, "Security Reason"},
    {511, "PROFILE", "RECORD", "", "N", "EDIT", 0, 1, "Record", &SchemaOptions::RecordColumn},
    {512, "PROFILE", "BYPASS_WALLS", "", "N", "CHECKBOX", 0, 1, "Bypass Walls",
     &SchemaOptions::OverrideColumn},
    {513, "PEOPLE", "PRIMARY_GROUP", "GROUPS", "X", "EDIT", 4, 0, "Primary Group",
     &SchemaOptions::PrimaryGroupLink},
    {514, "MATTER", "CLIENT_ID", "CLIENT", "X", "EDIT", 4, 0, "Client"},
    {515, "PD_FILE_PART", "MATTER", "MATTER", "X", "EDIT", 4, 0, "Matter",
     &SchemaOptions::FilePartMatterLink},
    {516, "ACTIVITYLOG", "ACTIVITY_DESC", "", "N", "EDIT", 0, 80, "Description"},
    {517, "PROFILE", "SEC_CLASS", "CLASSIFICATION", "F", "EDIT", 4, 0, "Classification",
     &SchemaOptions::Classified},
    {518, "PEOPLE", "CLEARANCE", "CLASSIFICATION", "F", "EDIT", 4, 0, "Clearance",
     &SchemaOptions::Classified},
    {519, "GROUPS", "CLEARANCE", "CLASSIFICATION", "F", "EDIT", 4, 0, "Clearance",
     &SchemaOptions::Classified},
    {520, "PROFILE", "PS_UPLOAD_PR", "PS_UPLOAD_PR", "F", "EDIT", 4, 0, "HR Upload",
     &SchemaOptions::Hr},
};

std::string Q(std::string_view text) { return SqlQuote(std::string(text)); }

// Writes both dictionary tables, each with a single INSERT of many rows. The VALUES list cannot
// come out empty, because both arrays hold rows without a switch, such as 401 and 501.
void WriteDictionary(LibraryDb& db, const SchemaOptions& options) {
  const std::string& owner = db.Config().Owner;
  std::string sql = "INSERT INTO " + owner +
                    ".DOCSTABLE (SYSTEM_ID, TABLE_NAME, TBL_DESCRIPTION, USER_MODIFIABLE, "
                    "VALIDATION_TABLE, IMPORT_INTO) VALUES ";
  bool first = true;
  for (const DictionaryTable& row : kDictionaryTables) {
    if (!Wanted(row.When, options)) continue;
    // A flag rather than the row's index decides on the comma, since the first rows could be
    // filtered out. Row 401 comes out as (401, 'PROFILE', 'Document Profiles', 'N', 'N', 'N').
    sql += first ? "" : ", ";
    first = false;
    sql += "(" + std::to_string(row.SystemId) + ", " + Q(row.Name) + ", " + Q(row.Description) +
           ", 'N', " + (row.Validation ? "'Y'" : "'N'") + ", 'N')";
  }
  ExecuteNativeOrThrow(db, sql);

  sql = "INSERT INTO " + owner +
        ".DOCSCOLUMN (SYSTEM_ID, TBNAME, FTBNAME, FCOLNAME, CREATOR, PROTECTED, VISIBLEINLIST, "
        "USER_MODIFIABLE, USER_ADDED, REQUIRED, ALLUPPER, ALLOWNULLS, OBJECTTYPE, CMSKEY, "
        "KEYGROUP, COLNAME, PROMPT, CMSTYPE, COL_LENGTH) VALUES ";
  first = true;
  for (const DictionaryColumn& row : kDictionaryColumns) {
    if (!Wanted(row.When, options)) continue;
    sql += first ? "" : ", ";
    first = false;
    // A link points at the SYSTEM_ID of its foreign table, so the column's name need not be stored
    // per row: row 501 gets FTBNAME 'PEOPLE' and FCOLNAME 'SYSTEM_ID'.
    const std::string_view foreign_column = row.ForeignTable.empty() ? "" : "SYSTEM_ID";
    // The seven literal flags fill PROTECTED to ALLOWNULLS in the order of the column list above,
    // between CREATOR, which is the owner, and OBJECTTYPE. KEYGROUP is the literal between CMSKEY
    // and COLNAME. A shift by one place would still be accepted by the database, so check the
    // order when editing.
    sql += "(" + std::to_string(row.SystemId) + ", " + Q(row.Table) + ", " + Q(row.ForeignTable) +
           ", " + Q(foreign_column) + ", " + Q(owner) + ", 'N', 'Y', 'Y', 'N', 'N', 'N', 'Y', " +
           Q(row.ObjectType) + ", " + Q(row.Key) + ", '', " + Q(row.Name) + ", " + Q(row.Prompt) +
           ", " + std::to_string(row.CmsType) + ", " + std::to_string(row.Length) + ")";
  }
  ExecuteNativeOrThrow(db, sql);
}

void WriteFixedRows(LibraryDb& db, const SchemaOptions& options) {
  const std::string& owner = db.Config().Owner;

  // With DocsParmsRow off the table stays empty, which lets a library without any parameter row be
  // simulated.
  if (options.DocsParmsRow) {
    ExecuteNativeOrThrow(db, "INSERT INTO " + owner +
                                 ".DOCSPARMS (ENHANCED_ACL, NETWORK_SECURITY, PROFSEC) VALUES (" +
                                 Q(options.EnhancedAcl) + ", " + Q(options.NetworkSecurity) + ", " +
                                 Q(options.ProfSec) + ")");
  }

  // A copy, because the library's own entry may have to be added while the options are const. With
  // at least one entry the VALUES list below is never empty.
  std::vector<LibraryConfig> remotes = options.RemoteLibraries;
  if (remotes.empty()) remotes.push_back(db.Config());
  std::string sql = "INSERT INTO " + owner +
                    ".REMOTE_LIBRARIES (SYSTEM_ID, LIBRARY_NAME, OWNER, SQL_PASSWORD, "
                    "LIB_LOGIN_UNAME, DATABASE_ENGINE, DATABASE_NAME) VALUES ";
  for (std::size_t i = 0; i < remotes.size(); ++i) {
    const LibraryConfig& lib = remotes[i];
    sql += i > 0 ? ", " : "";
    // Ids follow the list order from kFirstRemoteLibraryId: the first library gets 451, the second
    // 452. Nine entries end at 459, just below kFolderAppId 460. A library without a login name is
    // listed with its owner as the login.
    sql += "(" + std::to_string(kFirstRemoteLibraryId + static_cast<std::int32_t>(i)) + ", " +
           Q(lib.Name) + ", " + Q(lib.Owner) + ", '', " +
           Q(lib.Login.empty() ? lib.Owner : lib.Login) + ", " + std::to_string(lib.EngineCode) +
           ", " + Q(lib.DatabaseName) + ")";
  }
  ExecuteNativeOrThrow(db, sql);

  // Columns are named explicitly, so the statement works whether or not the variant adds
  // CLEARANCE.
  ExecuteNativeOrThrow(db, "INSERT INTO " + owner +
                               ".GROUPS (SYSTEM_ID, GROUP_ID, GROUP_NAME, UNIV_ACCESS, PROFSEC, "
                               "VIEW_UNSECURED) VALUES (" +
                               std::to_string(kDocsUsersGroupId) +
                               ", 'DOCS_USERS', 'All DM Users', 0, 'N', 'Y')");
  // Folders are told from documents by this one application row.
  ExecuteNativeOrThrow(db, "INSERT INTO " + owner +
                               ".APPS (SYSTEM_ID, APPLICATION, DESCRIPTION) VALUES (" +
                               std::to_string(kFolderAppId) + ", 'FOLDER', 'DM Folder')");

  // SYSTEMKEY is created here and not through kDmTables, so it has no variant switch, no index and
  // no dictionary row. Its one row starts at options.LastKey, and ids written by hand must not
  // exceed that value or they could meet a key given out later.
  ExecuteNativeOrThrow(db, "CREATE TABLE " + owner + ".SYSTEMKEY (LASTKEY INTEGER)");
  ExecuteNativeOrThrow(db, "INSERT INTO " + owner + ".SYSTEMKEY (LASTKEY) VALUES (" +
                               std::to_string(options.LastKey) + ")");
}

std::string Describe(const SqlOutcome& outcome) {
  return "[" + std::to_string(outcome.ErrNumber) + "] " + outcome.ErrDescription;
}

}  // namespace

// Returns the outcome so that a caller can read its result. On rejection the exception text
// carries the error number, the description and the whole statement, for example "[n] description
// in: CREATE TABLE ...", so values written into the SQL show up in the message.
SqlOutcome ExecuteNativeOrThrow(LibraryDb& db, const std::string& sql) {
  SqlOutcome outcome = db.ExecuteNative(sql);
  if (!outcome.Ok()) throw SchemaError(Describe(outcome) + " in: " + sql);
  return outcome;
}

SqlOutcome ExecuteOrThrow(LibraryDb& db, const std::string& statement) {
  SqlOutcome outcome = db.Execute(statement);
  if (!outcome.Ok()) throw SchemaError(Describe(outcome) + " in: " + statement);
  return outcome;
}

// O'Brien becomes 'O''Brien' and an empty text becomes two quotes. Doubling the quote is enough,
// because a backslash has no special meaning in SQLite or SQL Server literals.
std::string SqlQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  quoted += '\'';
  return quoted;
}

// Expects a database without these tables: the statements are plain CREATE TABLE, so a second run
// on the same library is rejected and throws.
void CreateLibrarySchema(LibraryDb& db, const SchemaOptions& options) {
  for (const Table& table : kDmTables) {
    if (Wanted(table.When, options)) CreateTable(db, table, options);
  }
  WriteDictionary(db, options);
  WriteFixedRows(db, options);
}

}  // namespace dmsim
