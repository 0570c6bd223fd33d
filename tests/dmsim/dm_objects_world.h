#pragma once

// A small simulated DM installation for the DM object tests, with two libraries:
//
//   groups  0 DOCS_USERS, 11 DOCS_SUPERVISORS (UNIV_ACCESS 255), 12 LAWYERS, 13 CLERKS
//   people  1001 ADMIN (primary 11), 1002 JSMITH (primary 12), 1003 CLERK (primary 13),
//           1004 MJONES (primary 13, member of LAWYERS through PEOPLEGROUPS)
//   docs    101 = PROFILE 5001, secured: JSMITH 255, CLERKS 63
//           102 = PROFILE 5002, public: DOCS_USERS 255, DEFAULT_RIGHTS 0
//           103 = PROFILE 5003, secured: LAWYERS 255, CLERK 45
//
// LIB1 (SQL Server) is the primary library and holds the documents; Lib2 (Sybase) has the same
// people and groups and is the DM's current library.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dmsim/dm/sim_dm.h"
#include "dmsim/installation/installation.h"
#include "dmsim/server/library_db.h"
#include "support/dm_fixture.h"
#include "support/fake_ui.h"

namespace dmobjects {

inline constexpr const char* kEditDate = "2023-12-01 09:00:00.000";

class DmWorld {
 public:
  DmWorld() {
    dmsim::LibraryConfig lib1;
    lib1.Name = "LIB1";
    lib1.Parameters = {{"DOCSParms.ProfileLevelSecurity", "True"},
                       {"DOCSParms.MaxRows", "500"},
                       {"DOCSParms.Description", "Main library"}};
    dmsim::LibraryConfig lib2;
    lib2.Name = "Lib2";
    lib2.EngineCode = dmsim::kEngineSybase;
    for (auto* library : {&Fixture.AddLibrary(lib1), &Fixture.AddLibrary(lib2)}) {
      library->Group(11, "DOCS_SUPERVISORS", 255)
          .Group(12, "LAWYERS")
          .Group(13, "CLERKS")
          .Person(1001, "ADMIN", 11)
          .Person(1002, "JSMITH", 12)
          .Person(1003, "CLERK", 13)
          .Person(1004, "MJONES", 13)
          .Member(1004, 12);
    }
    Fixture.Config().CurrentLibrary = "Lib2";
    Fixture.Save();
    AddDocument(101, 5001, 1, {{1002, 255}, {13, 63}});
    AddDocument(102, 5002, 0, {{0, 255}});
    AddDocument(103, 5003, 1, {{12, 255}, {1003, 45}});
    Dm = OtherProcess(Fixture.Config().UserId);
  }

  // A process (workstation) of the installation, logged on as `user`.
  std::unique_ptr<dmsim::SimDm> OtherProcess(const std::string& user) {
    dmsim::InstallationConfig config = Fixture.Config();
    config.UserId = user;
    return std::make_unique<dmsim::SimDm>(dmsim::Installation(Fixture.Home(), config), &Ui,
                                          &Fixture.Clock());
  }

  void Native(const std::string& library, const std::string& sql) {
    Fixture.Library(library).Exec(sql);
  }

  std::vector<std::string> Rows(const std::string& library, const std::string& sql) {
    return Fixture.Library(library).Query(sql);
  }

  // The document's SECURITY rows as "PERSONORGROUP:ACCESSRIGHTS", by trustee id.
  std::vector<std::string> Security(std::int32_t system_id) {
    return Rows("LIB1",
                "SELECT PERSONORGROUP || ':' || ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = " +
                    std::to_string(system_id) + " ORDER BY PERSONORGROUP");
  }

  void AddDocument(std::int32_t doc_number, std::int32_t system_id, std::int32_t default_rights,
                   const std::vector<std::pair<std::int32_t, std::int32_t>>& trustees) {
    auto& library = Fixture.Library("LIB1");
    library.Profile({.SystemId = system_id,
                     .DocNumber = doc_number,
                     .DefaultRights = default_rights,
                     .DocName = "Doc " + std::to_string(doc_number),
                     .LastEditDate = kEditDate,
                     .LastPrfEditDate = kEditDate});
    for (const auto& [trustee, rights] : trustees) library.Security(system_id, trustee, rights);
  }

  testsupport::DmFixture Fixture;
  testsupport::FakeUi Ui;
  std::unique_ptr<dmsim::SimDm> Dm;
};

}  // namespace dmobjects
