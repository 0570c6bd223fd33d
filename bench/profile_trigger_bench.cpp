// Profile edits on a simulated library with and without the PROFILE queue trigger: single-row
// edits (10,000 unless the first argument says otherwise) and one UPDATE of as many profiles.
// Every edit changes an edit date, so the trigger queues every profile it sees. Prints edits
// per second and how much slower the trigger makes them.
//
//   profile_trigger_bench [profiles]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "install/queue_trigger_texts.h"
#include "support/dm_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Check(const dmsim::SqlOutcome& outcome, const std::string& statement) {
  if (!outcome.Ok()) {
    std::fprintf(stderr, "rejected (%d %s): %s\n", outcome.ErrNumber,
                 outcome.ErrDescription.c_str(), statement.c_str());
    std::exit(1);
  }
}

struct Timing {
  double Single = 0;  // seconds for the single-row edits
  double Bulk = 0;    // seconds for the one UPDATE
};

Timing Measure(testsupport::DmFixture& fx, const std::string& name, int profiles, bool trigger) {
  testsupport::LibraryFixture& lib = fx.AddLibrary(name);
  lib.InstallSystemTablesForTests();
  std::string rows;
  for (int i = 0; i < profiles; ++i) {
    rows += (i > 0 ? ", (" : "(") + std::to_string(200000 + i) + ", " + std::to_string(100000 + i) +
            ", 'Document', 0, '0', '2024-01-01 09:00:00.000', '2024-01-01 09:00:00.000')";
  }
  lib.Exec(
      "INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME, STATUS, PD_OBJ_TYPE, "
      "LAST_EDIT_DATE, LAST_PRF_EDIT_DATE) VALUES " +
      rows);
  if (trigger) {
    Check(lib.SqlAsSystem(stockade::ProfileTriggerText("")), "the PROFILE trigger");
  }

  Timing timing;
  auto start = Clock::now();
  for (int i = 0; i < profiles; ++i) {
    const std::string statement =
        "UPDATE DOCSADM.PROFILE SET DOCNAME = 'Edited " + std::to_string(i) +
        "', LAST_EDIT_DATE = GETUTCDATE() WHERE DOCNUMBER = " + std::to_string(100000 + i);
    Check(lib.Sql(statement), statement);
  }
  timing.Single = Seconds(Clock::now() - start);

  const std::string bulk =
      "UPDATE DOCSADM.PROFILE SET LAST_PRF_EDIT_DATE = '2024-02-01 08:00:00' WHERE DOCNUMBER >= "
      "100000";
  start = Clock::now();
  Check(lib.Sql(bulk), bulk);
  timing.Bulk = Seconds(Clock::now() - start);

  const std::string queued = lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING");
  if (queued != (trigger ? std::to_string(profiles) : "0")) {
    std::fprintf(stderr, "unexpected queue of %s rows\n", queued.c_str());
    std::exit(1);
  }
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  const int profiles = argc > 1 ? std::atoi(argv[1]) : 10000;
  testsupport::DmFixture fx;
  const Timing plain = Measure(fx, "PLAIN", profiles, false);
  const Timing queued = Measure(fx, "QUEUED", profiles, true);

  std::printf("profiles: %d\n", profiles);
  std::printf("single-row edits without trigger: %.0f edits/s\n", profiles / plain.Single);
  std::printf("single-row edits with trigger:    %.0f edits/s\n", profiles / queued.Single);
  std::printf("single-row edits, with/without speed: %.2f\n", plain.Single / queued.Single);
  std::printf("one UPDATE without trigger: %.3f s (%.0f edits/s)\n", plain.Bulk,
              profiles / plain.Bulk);
  std::printf("one UPDATE with trigger:    %.3f s (%.0f edits/s)\n", queued.Bulk,
              profiles / queued.Bulk);
  std::printf("one UPDATE, time with/without: %.1f\n", queued.Bulk / plain.Bulk);
  return 0;
}
