#pragma once

// A library with clients, matters, people and groups, a session on it and an engine ready to
// secure its documents, so that each test adds only the profile and the walls it is about.
//
//   People: ADMIN 1001 (the running DM user), ALICE 1002 (author), BOB 1003 (typist),
//           CAROL 1004, DAVE 1005, ERIN 1006; groups LITIGATION 20, TAX 21, PARTNERS 22,
//           DOCS_SUPERVISORS 1. ALICE and BOB have TAX as primary group.
//   Clients 3001 (matters 4001, 4002) and 6001 (matter 4005, a client id above its matter's).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dmsim/dm/sim_profile.h"
#include "engine/securing_engine.h"
#include "session/session_harness.h"
#include "writers/security_writers.h"

namespace enginetest {

using stockade::Session;

constexpr std::int32_t kAdmin = 1001, kAlice = 1002, kBob = 1003, kCarol = 1004, kDave = 1005,
                       kErin = 1006;
constexpr std::int32_t kLitigation = 20, kTax = 21, kPartners = 22, kSupervisors = 1;
constexpr std::int32_t kClient = 3001, kMatter = 4001, kOtherMatter = 4002;
constexpr std::int32_t kHighClient = 6001, kLowMatter = 4005;
constexpr std::int32_t kDeny = 16711680;

// The document most tests secure: SYSTEM_ID 5001, DOCNUMBER 101, author ALICE, typist BOB.
constexpr std::int32_t kSid = 5001, kDoc = 101;

// Repair Security's statements: a document whose only row is a deny, and a document without any
// row, get the public row.
constexpr const char* kRepairDenyOnly =
    "insert into [OWNER].security(personorgroup, accessrights, thing) select 0, 255, s1.thing "
    "from [OWNER].security s1 where s1.accessrights = 16711680 and s1.personorgroup <> 0 and "
    "s1.thing in (select s.thing from [OWNER].security s group by s.thing having "
    "count(s.thing) = 1)";
constexpr const char* kRepairRowless =
    "insert into [OWNER].security (personorgroup, accessrights, thing) select 0, 255, system_id "
    "from [OWNER].profile where system_id not in (select distinct thing from [OWNER].security "
    "where thing is not null)";

class EngineWorld {
 public:
  explicit EngineWorld(const dmsim::SchemaOptions& schema = {}) {
    lib = &h.fx.AddLibrary("LIB1", schema);
    lib->Group(kSupervisors, "DOCS_SUPERVISORS", 255)
        .Group(kLitigation, "LITIGATION")
        .Group(kTax, "TAX")
        .Group(kPartners, "PARTNERS")
        .Person(kAdmin, "ADMIN", kLitigation)
        .Person(kAlice, "ALICE", kTax)
        .Person(kBob, "BOB", kTax)
        .Person(kCarol, "CAROL", kLitigation)
        .Person(kDave, "DAVE", kLitigation)
        .Person(kErin, "ERIN", kPartners)
        .Client(kClient, "00123")
        .Matter(kMatter, "00123-01", kClient)
        .Matter(kOtherMatter, "00123-02", kClient)
        .Client(kHighClient, "00999")
        .Matter(kLowMatter, "00999-01", kHighClient)
        .InstallSystemTablesForTests();
  }

  // A profile of the usual document with the given matter (and any changes the test makes).
  testsupport::ProfileSpec Doc(std::optional<std::int32_t> matter = kMatter) {
    return {
        .SystemId = kSid, .DocNumber = kDoc, .Author = kAlice, .Typist = kBob, .Matter = matter};
  }

  // The usual document, already secured (DEFAULT_RIGHTS 1) and held by ADMIN (255) and ERIN (63).
  testsupport::LibraryFixture& SecuredDoc(std::optional<std::int32_t> matter = kMatter) {
    auto doc = Doc(matter);
    doc.DefaultRights = 1;
    return lib->Profile(doc).Security(kSid, kAdmin, 255).Security(kSid, kErin, 63);
  }

  // The usual document on the HR link path (a library with the HR tables), for the caller to add:
  // of type PERSONNEL (70), marked for securing with `marked`, with the HR upload row 80 (`hrbp`,
  // CONFIDENTIAL 2, `employee`).
  testsupport::ProfileSpec HrDoc(const std::string& marked, const std::string& hrbp,
                                 const std::string& employee) {
    lib->DocumentType(70, "PERSONNEL", marked)
        .Exec(
            "INSERT INTO DOCSADM.PS_UPLOAD_PR (SYSTEM_ID, HRBP, CONFIDENTIAL, EMPLOYEE_ID) "
            "VALUES (80, '" +
            hrbp + "', 2, '" + employee + "')");
    auto doc = Doc(std::nullopt);
    doc.DocumentType = 70;
    doc.Extra = {{"PS_UPLOAD_PR", "80"}};
    return doc;
  }
  // A PS_LINK row of that document's HR key (HR1, 2); trustee and rights as SQL literals.
  void HrLink(const std::string& trustee, const std::string& rights,
              const std::string& porg = "P") {
    lib->Exec(
        "INSERT INTO DOCSADM.PS_LINK (SYSTEM_ID, PERSONORGROUP, PORG, HRBP, CONFIDENTIAL, "
        "ACCESSRIGHTS) VALUES (1, " +
        trustee + ", '" + porg + "', 'HR1', 2, " + rights + ")");
  }

  // Starts the session on the fixture as it stands, with the engine, the link query and the wall
  // cache loaded as the queue driver loads them.
  Session& Start() {
    Session& s = h.StartFusion();
    s.Process.DMVersion =
        "16.0";  // read from the registry at start-up; older clients lack ITEM_TYPE
    writers = std::make_unique<stockade::SecurityWriters>(s);
    engine = std::make_unique<stockade::SecuringEngine>(s, *writers);
    statement = engine->BuildSQLStmt("PROFILE");
    LoadLinkRows();
    h.Mark();
    return s;
  }

  void LoadLinkRows() {
    engine->ClearLinkRows(0);
    for (const std::string& line :
         lib->Query("SELECT DISTINCT THING, TABLE_NAME, COALESCE(LINK_THING, 0), "
                    "COALESCE(LINK_TABLE_NAME, '') FROM DOCSADM.STOCKADE_LINK ORDER BY THING")) {
      const std::vector<std::string> v = Split(line);
      engine->AddLinkRow({v.at(0), v.at(1), v.at(2), v.at(3)});
    }
  }

  // Secures the document; true when it is done. The outcome is kept in `last`, its wall errors
  // added to `wall_errors`.
  bool Secure(std::int32_t doc = kDoc) {
    last = engine->ReAssignRights(statement, doc, document);
    wall_errors.insert(wall_errors.end(), last.Errors.WallErrors.begin(),
                       last.Errors.WallErrors.end());
    return last.Result == stockade::SecuringResult::Done;
  }
  // Whether the last securing left the queue row as it is.
  bool LeftRow() const { return last.Result == stockade::SecuringResult::LeftAlone; }

  // The document's SECURITY rows as "NAME=RIGHTS", sorted; unknown ids by number. A group's name
  // follows `group_mark`, so that a group cannot pass for a person of the same name.
  std::vector<std::string> SecurityOf(std::int32_t sid = kSid, const std::string& group_mark = "") {
    std::vector<std::string> rows = lib->Query(
        "SELECT COALESCE(P.USER_ID, '" + group_mark +
        "' || G.GROUP_ID, S.PERSONORGROUP) || '=' || S.ACCESSRIGHTS FROM "
        "DOCSADM.SECURITY S LEFT JOIN DOCSADM.PEOPLE P ON P.SYSTEM_ID = S.PERSONORGROUP LEFT JOIN "
        "DOCSADM.GROUPS G ON G.SYSTEM_ID = S.PERSONORGROUP WHERE S.THING = " +
        std::to_string(sid));
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  std::string DefaultRights(std::int32_t doc = kDoc) {
    return lib->Scalar("SELECT DEFAULT_RIGHTS FROM DOCSADM.PROFILE WHERE DOCNUMBER = " +
                       std::to_string(doc));
  }

  // The log lines written since Start (or the last Mark).
  std::vector<std::string> Log() { return h.LinesSinceMark(); }
  bool Logged(const std::string& text) {
    for (const std::string& line : Log()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // An "Error:" line (stamped with the time after its label) that holds the text.
  bool LoggedError(const std::string& text) {
    for (const std::string& line : Log()) {
      if (line.starts_with("Error:") && line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  int CountLogged(const std::string& text) {
    int count = 0;
    for (const std::string& line : Log()) count += line.find(text) != std::string::npos;
    return count;
  }

  static std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
    if (!line.empty() && line.back() == '|') parts.emplace_back();
    return parts;
  }

  // Who may read the document: everyone when DEFAULT_RIGHTS is 0; otherwise every person with a
  // grant (1 to 255) of their own, of a group they are in or of DOCS_USERS (group 0), and no deny
  // in any of those.
  std::set<std::string> Readers() {
    const bool open = DefaultRights() == "0";
    std::set<std::string> readers;
    for (const std::string& line : lib->Query("SELECT SYSTEM_ID, USER_ID FROM DOCSADM.PEOPLE")) {
      const std::vector<std::string> person = Split(line);
      const std::vector<std::string> rights = lib->Query(
          "SELECT S.ACCESSRIGHTS FROM DOCSADM.SECURITY S WHERE S.THING = " + std::to_string(kSid) +
          " AND (S.PERSONORGROUP IN (0, " + person[0] +
          ") OR S.PERSONORGROUP IN (SELECT GROUPS_SYSTEM_ID FROM DOCSADM.PEOPLEGROUPS WHERE "
          "PEOPLE_SYSTEM_ID = " +
          person[0] + "))");
      bool granted = false;
      bool denied = false;
      for (const std::string& value : rights) {
        const long long r = std::stoll(value);
        granted |= r > 0 && r <= 255;
        denied |= r == kDeny;
      }
      if (open || (granted && !denied)) readers.insert(person[1]);
    }
    return readers;
  }

  dmsim::Faults& Faults() { return h.sim->GetFaults(); }
  Session& S() { return *h.session; }

  testsupport::SessionHarness h;
  testsupport::LibraryFixture* lib = nullptr;
  std::unique_ptr<stockade::SecurityWriters> writers;
  std::unique_ptr<stockade::SecuringEngine> engine;
  std::string statement;
  // What Secure gives the securing for its writes, as the queue driver gives it for a claimed
  // row: the profile mode and the results-list row.
  stockade::DocumentWrites document;
  stockade::SecuringOutcome last;
  std::vector<std::string> wall_errors;
};

class EngineTest : public ::testing::Test, public EngineWorld {};

inline dmsim::SchemaOptions WithNetworkSecurity(bool on, dmsim::SchemaOptions schema = {}) {
  schema.NetworkSecurity = on ? "Y" : "N";
  return schema;
}

// With network security on, a document on a document server whose only version is nearline (its
// file is not probed) is written through its profile; with it off, by SQL.
struct RoadWorld : EngineWorld {
  explicit RoadWorld(bool profile_road, const dmsim::SchemaOptions& schema = {})
      : EngineWorld(WithNetworkSecurity(profile_road, schema)) {
    // The running user's group may control access to any document, as the securing run requires.
    lib->Member(kAdmin, kSupervisors);
  }

  RoadWorld& AddDoc(std::int32_t default_rights) { return AddDoc(default_rights, Doc()); }
  RoadWorld& AddDoc(std::int32_t default_rights, testsupport::ProfileSpec doc) {
    doc.DefaultRights = default_rights;
    doc.DocServerOs = 1;
    lib->Profile(doc)
        .Exec(
            "INSERT INTO DOCSADM.VERSIONS (VERSION_ID, DOCNUMBER, VERSION, SUBVERSION, STATUS) "
            "VALUES (7001, 101, 1, '!', 17)")
        .Exec(
            "INSERT INTO DOCSADM.COMPONENTS (VERSION_ID, DOCNUMBER, PATH) VALUES (7001, 101, "
            "'F1.DOC')");
    return *this;
  }

  // AddDoc's document filed on the matter, whose wall has these rows, with these SECURITY rows;
  // CAROL and DAVE are in LITIGATION.
  using TrusteeRights = std::vector<std::pair<std::int32_t, std::int32_t>>;
  RoadWorld& AddWalledDoc(std::int32_t default_rights, const TrusteeRights& wall,
                          const TrusteeRights& security) {
    AddDoc(default_rights).lib->Member(kCarol, kLitigation).Member(kDave, kLitigation);
    for (const auto& [trustee, rights] : wall) {
      lib->WallRow(
          {.PersonOrGroup = trustee, .Thing = kMatter, .Table = "MATTER", .AccessRights = rights});
    }
    for (const auto& [trustee, rights] : security) lib->Security(kSid, trustee, rights);
    return *this;
  }

  // The usual document on the HR link path, public with the everyone row.
  RoadWorld& AddHrDoc() {
    AddDoc(0, HrDoc("Y", "HR1", "E100")).lib->Security(kSid, 0, 255);
    return *this;
  }

  dmsim::SimProfile* Held() {
    return dynamic_cast<dmsim::SimProfile*>(S().Dm.CurrentProfile.get());
  }
};

}  // namespace enginetest
