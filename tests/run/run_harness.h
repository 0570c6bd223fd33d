#pragma once

// A securing run on a simulated installation, with an engine that stands in for the real one:
// it records every call and answers as the test says, so the driver's own logic is what the
// tests see.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/securing_engine.h"
#include "run/queue_driver.h"
#include "session/session_harness.h"
#include "writers/security_writers.h"

namespace runtest {

class FakeEngine : public stockade::SecuringEngine {
 public:
  struct Call {
    std::string Kind;  // "ReAssignRights", "ReassignFilePart" or "SetClearance"
    std::int32_t Doc = 0;
    std::string Query;
    std::int32_t ProfileOpenMode = 0;
    stockade::ResultRowHandle Row = 0;
    std::size_t WallRows = 0;
  };

  FakeEngine(stockade::Session& session, stockade::SecurityWriters& writers)
      : SecuringEngine(session, writers) {}

  std::string BuildSQLStmt(const std::string& /*table*/) override {
    ++BuildCalls;
    return Query;
  }
  stockade::SecuringOutcome ReAssignRights(const std::string& query, std::int32_t doc,
                                           const stockade::DocumentWrites& document) override {
    LeaveRow = false;
    Record("ReAssignRights", doc, query, document);
    if (NoRetryFor(doc)) LeaveRow = true;
    return Outcome(doc);
  }
  stockade::ClearanceResult SetClearance(std::int32_t doc,
                                         const stockade::DocumentWrites& /*document*/) override {
    Clearances.push_back(doc);
    const stockade::ClearanceOutcome outcome = Clearance(doc);
    if (outcome != stockade::ClearanceOutcome::Failed) return {.Outcome = outcome};
    return {.Outcome = outcome, .Errors = {.RefusedWrites = ClearanceErrors}};
  }
  stockade::SecuringOutcome ReassignFilePart(std::int32_t sid,
                                             const stockade::DocumentWrites& document) override {
    LeaveRow = false;
    Record("ReassignFilePart", sid, "", document);
    return Outcome(sid);
  }

  std::vector<std::int32_t> Docs(const std::string& kind = "ReAssignRights") const {
    std::vector<std::int32_t> out;
    for (const Call& c : Calls) {
      if (c.Kind == kind) out.push_back(c.Doc);
    }
    return out;
  }

  // Scripts.
  std::function<bool(std::int32_t)> Answer = [](std::int32_t) { return true; };
  std::function<bool(std::int32_t)> NoRetryFor = [](std::int32_t) { return false; };
  std::function<stockade::ClearanceOutcome(std::int32_t)> Clearance = [](std::int32_t) {
    return stockade::ClearanceOutcome::NotApplicable;
  };
  // The Error lines a failed clearance securing gives.
  std::vector<std::string> ClearanceErrors;
  // Runs inside every securing call, before it answers; it may ask for the queue row to be left.
  std::function<void(std::int32_t)> During;
  bool LeaveRow = false;
  std::string Query = "SELECT PROFILE LINKS";

  std::vector<Call> Calls;
  std::vector<std::int32_t> Clearances;
  int BuildCalls = 0;

 private:
  void Record(const char* kind, std::int32_t doc, const std::string& query,
              const stockade::DocumentWrites& document) {
    Calls.push_back({kind, doc, query, stockade::ProfileModeValue(document.Mode),
                     document.ResultRow, LinkRows().size()});
    if (During) During(doc);
  }
  // What Answer says, unless the row is to be left.
  stockade::SecuringOutcome Outcome(std::int32_t doc) const {
    using stockade::SecuringResult;
    if (LeaveRow) return {SecuringResult::LeftAlone, {}};
    return {Answer(doc) ? SecuringResult::Done : SecuringResult::Failed, {}};
  }
};

// A workstation: a session on the fixture's installation with the writers, an engine and the
// driver. The engine is the fake unless the test asks for the real one.
template <typename Engine = FakeEngine>
class Workstation {
 public:
  explicit Workstation(testsupport::SessionHarness& harness, const std::string& machine = "WS1",
                       const testsupport::DmFixture* shared = nullptr)
      : h(harness) {
    stockade::Session& s =
        shared != nullptr ? h.StartFusionOn(shared->GetInstallation()) : h.StartFusion();
    s.Process.MachineName = machine;
    writers = std::make_unique<stockade::SecurityWriters>(s);
    engine = std::make_unique<Engine>(s, *writers);
    driver = std::make_unique<stockade::QueueDriver>(s, *engine);
  }

  stockade::Session& S() { return *h.session; }
  void Tick(const std::string& library) {
    const int index = S().LibBox.IndexOf(library);
    if (index < 0) {
      S().LibBox.Add(library, true);
    } else {
      S().LibBox.SetTicked(static_cast<std::size_t>(index), true);
    }
  }
  void Go() { driver->Button_Go_Click(); }

  testsupport::SessionHarness& h;
  std::unique_ptr<stockade::SecurityWriters> writers;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<stockade::QueueDriver> driver;
};

// A document on a document server whose version 1 is nearline (status 17), so that its file is
// not probed: with network security on, the securing writes it through its profile.
inline void NearlineProfile(testsupport::LibraryFixture& lib,
                            const testsupport::ProfileSpec& profile) {
  const std::string doc = std::to_string(profile.DocNumber);
  const std::string version = std::to_string(7000 + profile.DocNumber);
  lib.Profile(profile)
      .Exec(
          "INSERT INTO DOCSADM.VERSIONS (VERSION_ID, DOCNUMBER, VERSION, SUBVERSION, STATUS) "
          "VALUES (" +
          version + ", " + doc + ", 1, '!', 17)")
      .Exec("INSERT INTO DOCSADM.COMPONENTS (VERSION_ID, DOCNUMBER, PATH) VALUES (" + version +
            ", " + doc + ", 'F" + doc + ".DOC')");
}

// A library an administrator may secure: set up, one walled matter, documents 101.. in it.
inline testsupport::LibraryFixture& SecuredLibrary(testsupport::DmFixture& fx,
                                                   const std::string& name, int documents = 0,
                                                   int first_doc = 101,
                                                   const dmsim::SchemaOptions& schema = {}) {
  testsupport::LibraryFixture& lib = fx.AddLibrary(name, schema);
  lib.Group(20, "DOCS_SUPERVISORS", 255)
      .Person(1001, "ADMIN", 20)
      .Member(1001, 20)
      .Client(3001, "00123")
      .Matter(4001, "00123-01", 3001)
      .InstallSystemTablesForTests()
      .Wall(4001, "MATTER", {{20, 255}});
  for (int i = 0; i < documents; ++i) {
    const int doc = first_doc + i;
    lib.Profile(
        {.SystemId = 5000 + doc, .DocNumber = doc, .Author = 1001, .Typist = 1001, .Matter = 4001});
  }
  return lib;
}

// Document 101 in matter 4001 with neither edit date: the installed trigger queues every write of
// its profile row, the securing's own included.
inline testsupport::LibraryFixture& UndatedDocument101(testsupport::LibraryFixture& lib,
                                                       testsupport::ProfileSpec profile = {}) {
  profile.SystemId = 5101;
  profile.DocNumber = 101;
  profile.Author = profile.Typist = 1001;
  profile.Matter = 4001;
  profile.LastEditDate = profile.LastPrfEditDate = std::nullopt;
  return lib.Profile(profile);
}

// A fresh installation whose LIB1 has document 101 in its queue, and a workstation with LIB1
// ticked: the start of a table case that needs its own run.
struct QueuedDocumentRun {
  QueuedDocumentRun() { w.Tick("LIB1"); }

  testsupport::SessionHarness h;
  Workstation<> w{(SecuredLibrary(h.fx, "LIB1", 1).Queue(101), h)};
};

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline bool ContainsPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.starts_with(prefix); });
}

}  // namespace runtest
