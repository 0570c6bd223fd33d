#pragma once

// The Setup menu's "&Upgrade a library": brings a library that an earlier version set up in line
// with the current one. It adds and registers the queue and wall columns the library lacks,
// queues the documents of the virtual groups an older version created, replaces those groups'
// trustee rows (by DOCS_USERS, or, with enhanced ACLs, by a new securing; wall rows with rights 0
// become explicit denies there), deletes the groups with their memberships, and last installs the
// queue triggers again, so that the library runs this version's texts.

#include <cstdint>
#include <string>
#include <vector>

#include "install/installed_tables.h"

namespace stockade {

class Session;

// One column the upgrade adds where it is missing, with its DOCSCOLUMN values.
struct UpgradeColumn {
  std::string Name;
  std::string Type;  // as the ALTER statement writes it
  std::int32_t CmsType = 0;
  std::int32_t ColLength = 0;
};

class LibraryUpgrade {
 public:
  explicit LibraryUpgrade(Session& session) : m_session(session) {}

  // Refused while a securing run is busy: it rewrites the queue, SECURITY and the walls.
  void MNStockadeUpgrade_Click();

  // The columns checked, in order: NEEDS_SECURING's, then STOCKADE_LINK's.
  static const std::vector<UpgradeColumn>& QueueColumns();
  static const std::vector<UpgradeColumn>& WallColumns();

  // The statements. The virtual-group mark is the section sign.
  static std::string ColumnCountStatement(InstalledTable table, const std::string& column);
  static std::string ColumnRegisteredStatement(InstalledTable table, const std::string& column);
  static std::string AddColumnStatement(InstalledTable table, const UpgradeColumn& column);
  // The DOCSCOLUMN row: PROMPT is the column's name, and no column links to another table.
  static std::string RegisterColumnStatement(InstalledTable table, const UpgradeColumn& column,
                                             std::int32_t key);

 private:
  // The work after the question; false when it stopped for want of a key.
  bool Upgrade(const std::string& library);
  // Creates the table's indexes that an older set-up did not (none on Oracle).
  void AddMissingIndexes(InstalledTable table);
  // Adds and registers the table's missing columns; false when no key could be had.
  bool UpgradeColumns(InstalledTable table, const std::vector<UpgradeColumn>& columns,
                      const std::string& library);

  Session& m_session;
};

}  // namespace stockade
