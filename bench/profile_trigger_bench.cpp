// Profile edits on a simulated library with and without the PROFILE queue trigger: single-row
// edits (10,000 unless the first argument says otherwise) and one UPDATE of as many profiles.
// Every edit changes an edit date, so the trigger queues every profile it sees. Prints edits
// per second and how much slower the trigger makes them.
//
// Other work on the machine changes its speed from one second to the next, so the two
// libraries are measured side by side: the single-row edits alternate between them in blocks,
// and the one UPDATE runs several rounds, each on both libraries one after the other, of which
// the median is reported.
//
//   profile_trigger_bench [profiles] [rounds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "install/queue_trigger_texts.h"
#include "support/dm_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlock = 500;  // single-row edits on one library before the other's turn

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Check(const dmsim::SqlOutcome& outcome, const std::string& statement) {
  if (!outcome.Ok()) {
    std::fprintf(stderr, "rejected (%d %s): %s\n", outcome.ErrNumber,
                 outcome.ErrDescription.c_str(), statement.c_str());
    std::exit(1);
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one.empty() ? "unknown" : one + " " + five + " " + fifteen;
}

testsupport::LibraryFixture& Library(testsupport::DmFixture& fx, const std::string& name,
                                     int profiles, bool trigger) {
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
  return lib;
}

// Seconds for single-row edits [first, last) of a library.
double SingleEdits(testsupport::LibraryFixture& lib, int first, int last) {
  const auto start = Clock::now();
  for (int i = first; i < last; ++i) {
    const std::string statement =
        "UPDATE DOCSADM.PROFILE SET DOCNAME = 'Edited " + std::to_string(i) +
        "', LAST_EDIT_DATE = GETUTCDATE() WHERE DOCNUMBER = " + std::to_string(100000 + i);
    Check(lib.Sql(statement), statement);
  }
  return Seconds(Clock::now() - start);
}

// Seconds for one UPDATE of every profile; each round writes another date, so every row
// changes and the trigger queues it again.
double OneUpdate(testsupport::LibraryFixture& lib, int round) {
  const std::string bulk = "UPDATE DOCSADM.PROFILE SET LAST_PRF_EDIT_DATE = '2024-02-" +
                           std::string(round + 1 < 10 ? "0" : "") + std::to_string(round + 1) +
                           " 08:00:00' WHERE DOCNUMBER >= 100000";
  const auto start = Clock::now();
  Check(lib.Sql(bulk), bulk);
  return Seconds(Clock::now() - start);
}

void CheckQueue(testsupport::LibraryFixture& lib, int expected) {
  const std::string queued = lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING");
  if (queued != std::to_string(expected)) {
    std::fprintf(stderr, "unexpected queue of %s rows\n", queued.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int profiles = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = std::clamp(argc > 2 ? std::atoi(argv[2]) : 5, 1, 28);
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& plain = Library(fx, "PLAIN", profiles, false);
  testsupport::LibraryFixture& queued = Library(fx, "QUEUED", profiles, true);
  std::printf("profiles: %d, load average before: %s\n", profiles, LoadAverage().c_str());

  double plain_single = 0, queued_single = 0;
  for (int first = 0; first < profiles; first += kBlock) {
    const int last = std::min(profiles, first + kBlock);
    plain_single += SingleEdits(plain, first, last);
    queued_single += SingleEdits(queued, first, last);
  }
  std::vector<double> plain_bulk, queued_bulk, bulk_ratio;
  for (int round = 0; round < rounds; ++round) {
    plain_bulk.push_back(OneUpdate(plain, round));
    queued_bulk.push_back(OneUpdate(queued, round));
    bulk_ratio.push_back(queued_bulk.back() / plain_bulk.back());
  }
  CheckQueue(plain, 0);
  CheckQueue(queued, profiles);

  std::printf("single-row edits without trigger: %.0f edits/s\n", profiles / plain_single);
  std::printf("single-row edits with trigger:    %.0f edits/s\n", profiles / queued_single);
  std::printf("single-row edits, with/without speed: %.2f\n", plain_single / queued_single);
  const double plain_median = Median(plain_bulk), queued_median = Median(queued_bulk);
  std::printf("one UPDATE without trigger: %.3f s (%.0f edits/s), median of %d\n", plain_median,
              profiles / plain_median, rounds);
  std::printf("one UPDATE with trigger:    %.3f s (%.0f edits/s), median of %d\n", queued_median,
              profiles / queued_median, rounds);
  std::printf("one UPDATE, time with/without: %.1f (median of the rounds; %.1f to %.1f)\n",
              Median(bulk_ratio), *std::min_element(bulk_ratio.begin(), bulk_ratio.end()),
              *std::max_element(bulk_ratio.begin(), bulk_ratio.end()));
  std::printf("load average after: %s\n", LoadAverage().c_str());
  return 0;
}
