// "Add A&ll Documents to Queue" on a simulated library: 100,000 profiles spread evenly over 1,000
// matters, 500 of them walled, and an empty queue, so that 50,000 documents are queued, each
// reached by exactly one wall. Prints documents queued per second (elapsed and processor time)
// and the statements sent.
//
//   add_all_documents_bench [profiles] [matters] [walled matters]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "session/session_harness.h"
#include "tools/add_all_documents.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 100;

// Lookup ids stay below 100000 and clear of the data dictionary's 401-520; profiles are numbered
// from 200000, past the key counter, which this command never asks for a key.
void FillLibrary(testsupport::LibraryFixture& lib, int profiles, int matters, int walled) {
  lib.Group(20, "DOCS_SUPERVISORS", 255).Person(1001, "ADMIN", 20).Member(1001, 20);
  lib.Group(30, "TEAM").Person(1100, "LAWYER", 30).Member(1100, 30);
  lib.InstallSystemTablesForTests();
  lib.Exec("BEGIN");
  for (int c = 0; c < kClients; ++c) lib.Client(3000 + c, "C" + std::to_string(c));
  for (int m = 0; m < matters; ++m) {
    lib.Matter(10000 + m, "M" + std::to_string(m), 3000 + m % kClients);
    // Every other matter is walled, up to the number asked for.
    if (m % 2 == 0 && m / 2 < walled) lib.Wall(10000 + m, "MATTER", {{30, 255}});
  }
  lib.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
      std::to_string(profiles) +
      ") INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST, MATTER, "
      "STATUS, DEFAULT_RIGHTS, SECURITY_LINK, SEC_REASON_LINK, PD_OBJ_TYPE, STORAGETYPE, "
      "DOCSERVER_OS, LAST_EDIT_DATE, LAST_PRF_EDIT_DATE) SELECT 200000 + i, 200000 + i, "
      "'Document ' || i, 1100, 1100, 10000 + i % " +
      std::to_string(matters) +
      ", 0, 0, 0, 0, '0', 'A', 0, '2024-01-01 09:00:00.000', '2024-01-01 09:00:00.000' FROM n");
  lib.Exec("COMMIT");
  // A DM library indexes PROFILE's lookup columns; the simulated one does not by itself, and
  // without it every wall's statement reads all of PROFILE.
  lib.Exec("CREATE INDEX DOCSADM.PROFILE_MATTER ON PROFILE (MATTER)");
}

}  // namespace

int main(int argc, char* argv[]) {
  const int profiles = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int matters = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int walled = argc > 3 ? std::atoi(argv[3]) : 500;

  testsupport::SessionHarness h;
  testsupport::LibraryFixture& lib = h.fx.AddLibrary("LIB1");
  FillLibrary(lib, profiles, matters, walled);
  stockade::Session& session = h.StartFusion();
  session.Options.LogMethod = false;  // Verbose Logging off
  h.factory->Executed.clear();

  const auto start = Clock::now();
  const std::clock_t cpu_start = std::clock();
  stockade::AddAllDocuments(session).MNStockadeAddAllDocs_Click();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The processor time as well: on a busy machine the elapsed time also counts the waiting.
  const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;

  const long queued = std::atol(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING").c_str());
  const std::string report = h.ui.Messages.empty() ? "" : h.ui.Messages.back().Prompt;
  std::printf("profiles               %d over %d matters, %d walled\n", profiles, matters, walled);
  std::printf("documents queued       %ld\n", queued);
  std::printf("report                 %s\n", report.c_str());
  std::printf("seconds                %.2f\n", seconds);
  std::printf("documents per second   %.0f\n", seconds > 0 ? queued / seconds : 0.0);
  std::printf("processor seconds      %.2f (%.0f documents per processor second)\n", cpu_seconds,
              cpu_seconds > 0 ? queued / cpu_seconds : 0.0);
  std::printf("statements sent        %zu\n", h.factory->Executed.size());
  return queued > 0 ? 0 : 1;
}
