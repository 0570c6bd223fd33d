/*
 * Builds a repeatable library by plain arithmetic on loop indexes: groups and people, clients with
 * walls, matters under those clients, then the profiles and one queue row for each. Later rows
 * refer to ids made earlier, so the order matters. A profile's client follows the same rule as its
 * matter's client, which keeps the two in agreement.
 */
#include "bench_library.h"

#include <string>

namespace benchsupport {

namespace {

constexpr int kClients = 100;
constexpr int kMatters = 500;
constexpr int kGroups = 10;
constexpr int kPeople = 50;
}  // namespace

// Ids stay below 100000 and clear of the data dictionary's 401-520, so at most 40,000 documents.
void FillLibrary(testsupport::LibraryFixture& lib, int documents) {
  lib.Group(20, "DOCS_SUPERVISORS", 255).Person(1001, "ADMIN", 20).Member(1001, 20);
  lib.InstallSystemTablesForTests();
  lib.Exec("BEGIN");
  for (int g = 0; g < kGroups; ++g) lib.Group(30 + g, "TEAM" + std::to_string(g));
  for (int p = 0; p < kPeople; ++p) {
    lib.Person(1100 + p, "LAWYER" + std::to_string(p), 30 + p % kGroups)
        .Member(1100 + p, 30 + p % kGroups);
  }
  for (int c = 0; c < kClients; ++c) {
    lib.Client(3000 + c, "C" + std::to_string(c));
    // One or two trustees on each client's wall.
    lib.Wall(3000 + c, "CLIENT", {{30 + c % kGroups, 63}});
    if (c % 2 == 0) lib.Wall(3000 + c, "CLIENT", {{1100 + c % kPeople, 255}});
  }
  for (int m = 0; m < kMatters; ++m) {
    lib.Matter(4000 + m, "M" + std::to_string(m), 3000 + m % kClients);
    // The 3 keeps this group apart from the client's: matter 12 lies under client 12, whose wall
    // names group 32, while its own names 35. The 7 below does the same for people.
    lib.Wall(4000 + m, "MATTER", {{30 + (m + 3) % kGroups, 255}});
    if (m % 3 == 0) lib.Wall(4000 + m, "MATTER", {{1100 + (m + 7) % kPeople, 45}});
  }
  // The literals 50, 500 and 100 repeat kPeople, kMatters and kClients and must change with them.
  lib.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
      std::to_string(documents) +
      ") INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST, MATTER, "
      "CLIENT, STATUS, DEFAULT_RIGHTS, SECURITY_LINK, SEC_REASON_LINK, PD_OBJ_TYPE, STORAGETYPE, "
      "DOCSERVER_OS, LAST_EDIT_DATE, LAST_PRF_EDIT_DATE) SELECT 60000 + i, 20000 + i, "
      "'Document ' || i, 1100 + i % 50, 1100 + (i + 1) % 50, 4000 + i % 500, 3000 + (i % 500) % "
      "100, 0, 0, 0, 0, '0', 'A', 0, '2024-01-01 09:00:00.000', '2024-01-01 09:00:00.000' FROM n");
  // A queue row names its document by DOCNUMBER, not by SYSTEM_ID.
  lib.Exec(
      "INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, LOCKED_BY, SID, RETRY_COUNT, STATUS) "
      "SELECT 'DOCSADM.PROFILE', '', DOCNUMBER, 0, 0 FROM DOCSADM.PROFILE");
  lib.Exec("COMMIT");
}

}  // namespace benchsupport
