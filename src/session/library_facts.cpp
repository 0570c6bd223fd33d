// The facts step of a full library switch: each fact is asked of the database while its cell of
// LibraryArray is empty, then published from the cell into the current-library state.

#include "platform/error.h"
#include "session/library_switch.h"
#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"

namespace stockade {

namespace {

const std::string& kSep = kSeparatorLine;
// Stored when the database was asked and had no usable column. An empty cell means "not asked
// yet", so storing an empty text would repeat the query at each load.
const char* const kNone = "*NONE*";

// Both texts are non-empty, so a "no" fills the cell just as a "yes" does and is not asked again.
std::string FlagText(bool flag) { return flag ? "-1" : "0"; }

}  // namespace

bool LibrarySwitch::AskTable(int index, int cell_number, const std::string& table) {
  std::string& value = m_session.Facts.Cell(index, cell_number);
  if (value.empty()) value = FlagText(m_session.TableExists(table));
  return FlagValue(value);
}

// The count is reduced to a flag before it is stored. A count of 1 gives "-1" normally but "0"
// with exactly_two, which is for facts that need both of two columns to be there.
bool LibrarySwitch::AskCount(int index, int cell_number, const std::string& statement,
                             bool exactly_two) {
  Session& s = m_session;
  std::string& value = s.Facts.Cell(index, cell_number);
  if (value.empty()) {
    const double count = NumericValue(s.Sql.Run(statement).CopyRows().FirstValue());
    value = FlagText(exactly_two ? count == 2 : count != 0);
  }
  return FlagValue(value);
}

// The order matters in places: LoadInstalledTables must run before LoadOverrideColumns, which
// reads SettingsTablePresent, and DatabaseEngine must already be set for the current library. The
// library must also be connected, since LibObject is used at once.
void LibrarySwitch::LoadFacts(int index) {
  Session& s = m_session;
  CurrentLibraryState& lib = s.Library;
  auto cell_of = [&](int n) -> std::string& { return s.Facts.Cell(index, n); };
  const std::string library = s.Dm.LibObject->Name();

  lib.EnhancedACL = AskDocsParms(index, cell::kEnhancedAcl, "ENHANCED_ACL");
  lib.NetworkSecurity = AskDocsParms(index, cell::kNetworkSecurity, "NETWORK_SECURITY");
  LoadPrimaryGroupAccess(index);
  LoadInstalledTables(index, library);

  // This fact has no cell and is asked at every load, so a PS_LINK table added or dropped since
  // the last load is noticed.
  lib.PSLinkMode = s.TableExists("PS_LINK");

  lib.SecReasonTablePresent = AskTable(index, cell::kSecReasonTable, "SEC_REASON");
  if (!lib.SecReasonTablePresent) {
    // Without the table there can be no row with code 99, and the repair would query a table that
    // does not exist. The cell is overwritten even if it held "-1" from an earlier load.
    cell_of(cell::kSecReason99) = "0";
  } else if (cell_of(cell::kSecReason99).empty()) {
    RepairSecReason99(index);
  }

  // Unlike the flags, this cell holds the access rights as a number; any text in it means that the
  // row was already looked at.
  if (cell_of(cell::kPublicSecurityRow).empty()) RepairPublicSecurityRow(index);

  // The guard also keeps the shared ValidationTables list free of doubles, because
  // LoadValidationTables appends to it without looking for earlier entries.
  if (cell_of(cell::kLookupSecurityTable).empty()) LoadValidationTables(index);
  lib.LookupSecurityPresent = FlagValue(cell_of(cell::kLookupSecurityTable));

  lib.SecurityLinkPresent =
      AskCount(index, cell::kSecurityLink,
               "SELECT COUNT(*) FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'PROFILE' AND COLNAME = "
               "'SECURITY_LINK'",
               false);

  LoadFilePartMatterColumn(index, library);

  lib.QueueHasLastUpdate = AskCount(
      index, cell::kQueueLastUpdate,
      "SELECT COUNT(*) FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'NEEDS_SECURING' AND COLNAME = "
      "'LAST_UPDATE'",
      false);
  lib.QueueHasDocStatus = AskCount(
      index, cell::kQueueDocStatus,
      "SELECT COUNT(*) FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'NEEDS_SECURING' AND COLNAME = "
      "'DOCSTATUS'",
      false);

  // The queries in LoadServerFacts use serverproperty and sys.databases, which Oracle does not
  // have.
  if (!IsOracleEngine(lib.DatabaseEngine)) LoadServerFacts(index);

  // The link columns count as present only when both are found; one of the two alone gives false.
  lib.LinkColumnsPresent = AskCount(
      index, cell::kLinkColumns,
      "SELECT COUNT(*) FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'STOCKADE_LINK' AND COLNAME IN "
      "('LINK_THING', 'LINK_TABLE_NAME')",
      true);

  s.Window.MNSetupBuildPS_Link_Visible = lib.PSLinkMode;

  LoadOverrideColumns(index);
  LoadClassificationColumns(index);
  // Announced once at the end, after the helpers have set their own window fields, so the window
  // is told when the whole set is in place.
  s.Window.Changed();
}

// Returns a reference to the cell itself. A DOCSPARMS table without rows gives "N"; a row whose
// value is empty leaves the cell empty, so the next load asks again.
const std::string& LibrarySwitch::AskDocsParms(int index, int cell_number,
                                               const std::string& column) {
  Session& s = m_session;
  std::string& value = s.Facts.Cell(index, cell_number);
  if (!value.empty()) return value;
  const SqlResult result = s.Sql.Run("SELECT " + column + " FROM [OWNER].DOCSPARMS");
  value = result.RowCount() != 0 ? ToUpper(result.CopyRows().FirstValue()) : "N";
  return value;
}

void LibrarySwitch::LoadPrimaryGroupAccess(int index) {
  Session& s = m_session;
  const std::string& value = s.Facts.Cell(index, cell::kPrimaryGroupUnivAccess);
  if (value.empty()) {
    RepairPrimaryGroup();
  } else {
    s.Library.PrimaryGroupUnivAccess = WholeValue(value);
  }
  // After a repair this stores the number read before the update. If the group had 100 and was
  // raised to 255, the cell keeps "100", and later loads from it still see the lower right.
  s.Facts.Cell(index, cell::kPrimaryGroupUnivAccess) =
      FormatWhole(s.Library.PrimaryGroupUnivAccess);
}

void LibrarySwitch::LoadInstalledTables(int index, const std::string& library) {
  Session& s = m_session;
  CurrentLibraryState& lib = s.Library;
  lib.SettingsTablePresent = AskTable(index, cell::kSettingsTable, "TARN_SETTINGS");

  const std::string& installed = s.Facts.Cell(index, cell::kStockadeInstalled);
  // Has to be taken before AskTable, which fills the same cell that installed refers to. The log
  // line below then shows the new "-1" or "0", and only when the database was really asked.
  const bool ask_installed = installed.empty();
  lib.StockadeInstalled = AskTable(index, cell::kStockadeInstalled, "STOCKADE_LINK");
  if (ask_installed) {
    s.WriteLog("Stockade Setting is " + installed + " in library " + library);
    s.WriteLog(kSep);
  }
  s.Window.LabelTarnStatus = lib.StockadeInstalled ? "Stockade Installed " : "";

  lib.ProxyTablePresent = AskTable(index, cell::kProxyTable, "TARN_PROXY");
  lib.AuditSecTablePresent = AskTable(index, cell::kAuditSecTable, "TARN_AUDIT_SEC");
  lib.TarnSecurityPresent = AskTable(index, cell::kTarnSecurityTable, "TARN_SECURITY");
}

void LibrarySwitch::LoadFilePartMatterColumn(int index, const std::string& library) {
  Session& s = m_session;
  std::string& value = s.Facts.Cell(index, cell::kFilePartMatterColumn);
  if (value.empty()) {
    std::string column =
        Trim(s.Sql
                 .Run("SELECT COLNAME FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'PD_FILE_PART' AND "
                      "FTBNAME = 'MATTER'")
                 .CopyRows()
                 .FirstValue());
    // The name comes from library data and is meant to be used as a column name, where quoting as
    // a string would not help. A name that fails the test is treated as if no column were defined.
    if (!column.empty() && !IsSafeIdentifier(column)) {
      s.WriteLog("Warning: The PD_FILE_PART column " + column + " in library " + library +
                 " is not a valid column name and is ignored");
      column.clear();
    }
    value = column.empty() ? kNone : column;
  }
  // The marker stays inside the cell: "*NONE*" is published as an empty name, which also disables
  // the menu command on the next line.
  s.Library.FilePartMatterColumn = value == kNone ? "" : value;
  s.Window.MNStockadeAddFileParts_Enabled = !s.Library.FilePartMatterColumn.empty();
}

// Reads the access right of the user's primary group and, for the two supervisor groups only,
// raises it to 255 in the database. The published value stays the one that was read.
void LibrarySwitch::RepairPrimaryGroup() {
  Session& s = m_session;
  const std::string group = s.Dm.LibObject->PrimaryGroup();
  const std::string group_upper = ToUpper(group);
  s.Library.PrimaryGroupUnivAccess =
      WholeValue(s.Sql
                     .Run("SELECT UNIV_ACCESS FROM [OWNER].GROUPS WHERE UPPER(GROUP_ID) = '" +
                          SqlQuote(group_upper) + "'")
                     .CopyRows()
                     .FirstValue());
  // Leaves the database alone if the right is already 255 or the group is neither of the two named
  // ones. Ordinary groups thus keep their low right, and the rights check of the menu commands
  // turns them away.
  if (s.Library.PrimaryGroupUnivAccess == 255 ||
      (group_upper != "DOCS_SUPERVISORS" && group_upper != "DM_SUPERVISORS")) {
    return;
  }
  // The library counts as administered only from the next start, as the note says.
  s.Sql.Execute("UPDATE [OWNER].GROUPS SET UNIV_ACCESS = 255 WHERE UPPER(GROUP_ID) = '" +
                SqlQuote(group_upper) + "'");
  s.ShowMessage("Note: Your primary group (" + group + ") in library " + s.Dm.LibObject->Name() +
                    " did not have UNIV_ACCESS = 255. I changed this value for you; please exit "
                    "and restart Stockade at your earliest convenience.",
                platform::ui::kMbInformation);
}

// Makes sure that SEC_REASON has a row with code 99 and records the outcome in the cell. LoadFacts
// calls it only when the table exists and the cell is empty.
void LibrarySwitch::RepairSecReason99(int index) {
  Session& s = m_session;
  std::string& value = s.Facts.Cell(index, cell::kSecReason99);
  const double count = NumericValue(
      s.Sql.Run("SELECT COUNT(*) FROM [OWNER].SEC_REASON WHERE CODE = 99").CopyRows().FirstValue());
  if (count != 0) {
    value = "-1";
    return;
  }
  // The new row needs a SYSTEM_ID from the DM's key counter. A key of 0 means that none was given,
  // so nothing is inserted, and the stored "0" keeps later loads from trying again while the cell
  // is filled.
  const std::int32_t key = s.Dm.pSQL->getNextKey("SYSTEMKEY");
  if (key == 0) {
    s.WriteLog(
        "Error: Unable to determine a System_ID for this process.\r\n(Note: If you are using "
        "Windows XP, this is a known DM vendor issue described in SD017875)");
    value = "0";
    return;
  }
  const SqlResult inserted = s.Sql.Run(
      "INSERT INTO [OWNER].SEC_REASON (CODE, DESCRIPTION, SYSTEM_ID) VALUES(99,'Stockade'," +
      FormatWhole(key) + ")");
  // The insert counts as done only if a row was really added.
  value = FlagText(inserted.RowsAffected() != 0);
}

void LibrarySwitch::RepairPublicSecurityRow(int index) {
  Session& s = m_session;
  bool row_found = false;
  std::int32_t rights = 0;
  {
    // The block ends the result's life before the insert or update below runs against the same
    // table.
    const SqlResult result = s.Sql.Run(
        "SELECT ACCESSRIGHTS FROM [OWNER].SECURITY WHERE PERSONORGROUP = 0 AND THING = 0");
    row_found = result.RowCount() != 0;
    rights = WholeValue(result.CopyRows().FirstValue());
  }
  // Keeps the rights as found, not as repaired: a row with 100 stores "100" and is then raised to
  // 255. The text is never empty, so LoadFacts does not come back here while the cell stays
  // filled.
  s.Facts.Cell(index, cell::kPublicSecurityRow) = FormatWhole(rights);
  // A row that exists is raised, never doubled, whatever rights it holds.
  if (!row_found) {
    s.Sql.Execute(
        "INSERT INTO [OWNER].SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING) VALUES (0, 255, 0)");
  } else if (rights < 255) {
    s.Sql.Execute(
        "UPDATE [OWNER].SECURITY SET ACCESSRIGHTS = 255 WHERE PERSONORGROUP = 0 AND THING = 0");
  }
}

void LibrarySwitch::LoadValidationTables(int index) {
  Session& s = m_session;
  std::string& value = s.Facts.Cell(index, cell::kLookupSecurityTable);
  if (!s.TableExists("LOOKUP_SECURITY")) {
    value = "0";
    return;
  }
  value = "-1";
  const std::string library = s.Dm.LibObject->Name();
  // kColumns comes last and so equals 2, the number of columns selected; it must stay last if a
  // column is added.
  enum : std::size_t { kTableName, kSystemId, kColumns };  // the columns of this SELECT
  const QueryRows rows =
      s.Sql
          .Run(
              "SELECT TABLE_NAME, SYSTEM_ID FROM [OWNER].DOCSTABLE WHERE VALIDATION_TABLE = 'Y' "
              "ORDER BY TABLE_NAME")
          .CopyRows();
  for (const auto& row : rows) {
    // The size test comes first because the row is indexed right after it; rows without a table
    // name are of no use and are dropped.
    if (row.size() < kColumns || row[kTableName].empty()) continue;
    // Each entry carries its library's name, since the list is shared by the libraries loaded in
    // the session.
    s.Facts.ValidationTables.push_back(
        {library, row[kTableName], FormatWhole(NumericValue(row[kSystemId]))});
  }
}

void LibrarySwitch::LoadServerFacts(int index) {
  Session& s = m_session;
  CurrentLibraryState& lib = s.Library;
  std::string& version = s.Facts.Cell(index, cell::kDatabaseVersion);
  if (version.empty()) {
    lib.DatabaseVersion =
        s.Sql.Run("select serverproperty('ProductVersion')").CopyRows().FirstValue();
    s.WriteLog("Database Version is " + lib.DatabaseVersion);
    s.WriteLog(kSep);
    version = lib.DatabaseVersion;
  } else {
    lib.DatabaseVersion = version;
  }

  std::string& level = s.Facts.Cell(index, cell::kCompatibilityLevel);
  if (level.empty()) {
    // The server knows the database by its own name, which need not be the library's, so
    // REMOTE_LIBRARIES translates it first. The level is then looked up under that name.
    const std::string database =
        s.Sql
            .Run("SELECT DATABASE_NAME FROM [OWNER].REMOTE_LIBRARIES WHERE LIBRARY_NAME = '" +
                 SqlQuote(s.Dm.LibObject->Name()) + "'")
            .CopyRows()
            .FirstValue();
    lib.CompatibilityLevel =
        s.Sql
            .Run("SELECT compatibility_level FROM sys.databases WHERE name = '" +
                 SqlQuote(database) + "'")
            .CopyRows()
            .FirstValue();
    s.WriteLog("Database Compatibility Level is " + lib.CompatibilityLevel);
    s.WriteLog(kSep);
    level = lib.CompatibilityLevel;
  } else {
    lib.CompatibilityLevel = level;
  }
}

void LibrarySwitch::LoadOverrideColumns(int index) {
  Session& s = m_session;
  CurrentLibraryState& lib = s.Library;
  std::string& bypass_cell = s.Facts.Cell(index, cell::kBypassColumn);
  std::string& include_cell = s.Facts.Cell(index, cell::kIncludeColumn);
  lib.BypassColumn = kNoOverrideColumn;
  lib.IncludeColumn = kNoOverrideColumn;
  // The two cells are written together at the end of this method, so one filled cell is enough to
  // take both from the cache.
  if (!bypass_cell.empty() || !include_cell.empty() || !lib.SettingsTablePresent) {
    lib.BypassColumn = bypass_cell;
    lib.IncludeColumn = include_cell;
  } else {
    const QueryRows rows = s.Sql.Run(kOverrideDefinitionQuery).CopyRows();
    for (const auto& row : rows) {
      if (row.size() < kOverrideDefinitionColumns) continue;
      const std::string key = ToUpper(row[kOverrideSubKey]);
      if (key != "BYPASS" && key != "INCLUDE") continue;
      const std::string column = Trim(row[kOverrideCharVal]);
      // The column goes into statements as a name; a value that is none is passed over.
      if (!IsSafeIdentifier(column)) {
        s.WriteLog("Warning: The override column " + column +
                   " defined in TARN_SETTINGS is not "
                   "a valid column name and is ignored");
        continue;
      }
      // Bypass and include exclude each other, so setting one clears the other, and the last valid
      // row wins: a BYPASS row followed by an INCLUDE row leaves only the include column. A row
      // with an invalid name changes nothing.
      if (key == "BYPASS") {
        lib.BypassColumn = column;
        lib.IncludeColumn = kNoOverrideColumn;
        s.WriteLog("Bypass column is: " + column);
      } else {
        lib.IncludeColumn = column;
        lib.BypassColumn = kNoOverrideColumn;
        s.WriteLog("Include column is: " + column);
      }
    }
    s.WriteLog(kSep);
  }
  bypass_cell = lib.BypassColumn;
  include_cell = lib.IncludeColumn;
}

void LibrarySwitch::LoadClassificationColumns(int index) {
  Session& s = m_session;
  std::string& value = s.Facts.Cell(index, cell::kClassificationColumns);
  if (value.empty()) {
    // A missing column and an unusable name both come back as empty text, so the code below has
    // one case to test.
    auto column_of = [&](const std::string& statement) {
      const std::string column = Trim(s.Sql.Run(statement).CopyRows().FirstValue());
      return IsSafeIdentifier(column) ? column : std::string();
    };
    const std::string profile = column_of(
        "SELECT COLNAME FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'PROFILE' AND CMSKEY = 'F' AND "
        "FTBNAME = 'CLASSIFICATION'");
    // The profile column is the one that counts: without it the people and group columns are not
    // even asked for.
    if (profile.empty()) {
      value = kNone;
    } else {
      const std::string people = column_of(
          "SELECT COLNAME FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'PEOPLE' AND FTBNAME = "
          "'CLASSIFICATION' AND CMSKEY = 'F'");
      const std::string groups = column_of(
          "SELECT COLNAME FROM [OWNER].DOCSCOLUMN WHERE TBNAME = 'GROUPS' AND FTBNAME = "
          "'CLASSIFICATION' AND CMSKEY = 'F'");
      // Packs three names into one cell as profile:people,groups. With CLS on the profile, no
      // people column and GCLS on the groups, the text is "CLS:,GCLS"; both separators stay, so a
      // reader can split it by position.
      value = profile + ":" + people + "," + groups;
    }
  }
  s.Library.ClassificationColumns = value == kNone ? "" : value;
}

}  // namespace stockade
