// Several workstations on one queue, as a firm runs them against a DM server across the network:
// one library of securing_run_bench with 10,000 queued documents (unless --documents says
// otherwise) and a round trip of 0.5 ms on every statement and profile save (--round-trip), is
// secured by the real program
//   - on one workstation: "stockade /G /X /NW /NV /L=LIB1";
//   - on two at once, one with /ODD and one with /EVEN;
//   - on four at once in the window's loop mode (offscreen, "/G /L"), each claiming batches of
//     --batch documents (2,500 unless given) and starting its next pass after the loop delay;
//     they are stopped as a service manager stops them (SIGTERM) once the queue is empty.
// For each it prints the documents per second, the speed-up over one workstation, the statements
// and round trips per document, the time the workstations waited for the library's write lock,
// and checks that every document was secured exactly once.
//
//   scale_out_bench [--stockade PATH] [--documents N] [--round-trip MS] [--batch N]
//                   [--timeout SECONDS] [--only 1|2|4]...

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_library.h"
#include "dmsim/server/server_link.h"
#include "program_runs.h"
#include "support/dm_fixture.h"

namespace {

struct Options {
  std::string Stockade = (std::filesystem::path(STOCKADE_BIN_DIR) / "stockade").string();
  int Documents = 10000;
  std::string RoundTripMs = "0.5";
  int BatchSize = 2500;
  int TimeoutSeconds = 3600;
  std::vector<int> Only;
};

struct Workstation {
  std::string Name;
  QStringList Arguments;
};

struct Setup {
  std::string Label;
  std::vector<Workstation> Stations;
  bool Looping = false;
};

struct Result {
  std::string Problem;  // empty when the run went as it should
  double Seconds = 0;
  dmsim::ServerCounts Counts;  // of all workstations together
};

std::vector<Setup> Setups(const Options& options) {
  const QStringList once = {"/G", "/X", "/NW", "/NV", "/L=LIB1"};
  std::vector<Setup> setups;
  setups.push_back({"1 workstation", {{"WS1", once}}, false});
  setups.push_back({"2 workstations, /ODD and /EVEN",
                    {{"WS1", once + QStringList{"/ODD"}}, {"WS2", once + QStringList{"/EVEN"}}},
                    false});
  Setup looping{"4 looping workstations, batch " + std::to_string(options.BatchSize), {}, true};
  for (int i = 1; i <= 4; ++i) {
    looping.Stations.push_back({"WS" + std::to_string(i), {"/G", "/L", "/NW", "/NV", "/L=LIB1"}});
  }
  setups.push_back(looping);
  return setups;
}

// The options every looping workstation restores from the library's shared settings table: the
// batch size, no wait between passes beyond the shortest, no DM error dialogs.
void StoreLoopOptions(testsupport::LibraryFixture& lib, int batch_size) {
  const std::pair<const char*, int> values[] = {
      {"BatchSize", batch_size}, {"Loop_Delay", 0}, {"DisplayErrors", 0}, {"LockComputer", 0}};
  for (const auto& [key, value] : values) {
    lib.Exec(std::string("INSERT INTO DOCSADM.TARN_SETTINGS (MASTER_KEY, SECTION_KEY, SUB_KEY, "
                         "KEY_TYPE, INT_VAL) VALUES ('Stockade for rUDEZ', 'General', '") +
             key + "', 2, " + std::to_string(value) + ")");
  }
}

long QueueRows(testsupport::LibraryFixture& lib) {
  return std::atol(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING").c_str());
}

// A workstation's standard error goes to a file: a pipe that nobody reads while the workstations
// run would fill up and stop them.
std::filesystem::path ErrorFile(const std::filesystem::path& home, const std::string& name) {
  return home / name / "stderr";
}

std::string Ended(QProcess& process, const std::filesystem::path& home, const std::string& name,
                  int expected_status) {
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == expected_status) {
    return {};
  }
  std::ifstream error_file(ErrorFile(home, name));
  std::string errors((std::istreambuf_iterator<char>(error_file)),
                     std::istreambuf_iterator<char>());
  return name + " ended with exit code " + std::to_string(process.exitCode()) + ": " + errors;
}

Result RunSetup(const Options& options, const Setup& setup) {
  Result result;
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
  benchsupport::FillLibrary(lib, options.Documents);
  benchsupport::CountSecurings(lib);
  if (setup.Looping) StoreLoopOptions(lib, options.BatchSize);
  fx.Save();

  std::vector<std::unique_ptr<QProcess>> processes;
  for (const Workstation& station : setup.Stations) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(
        benchsupport::WorkstationEnvironment(fx.Home(), station.Name, options.RoundTripMs));
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QString::fromStdString(ErrorFile(fx.Home(), station.Name)));
    processes.push_back(std::move(process));
  }
  QElapsedTimer timer;
  timer.start();
  for (std::size_t i = 0; i < processes.size(); ++i) {
    processes[i]->start(QString::fromStdString(options.Stockade), setup.Stations[i].Arguments);
  }
  const qint64 deadline = static_cast<qint64>(options.TimeoutSeconds) * 1000;
  if (setup.Looping) {
    // Looping workstations never end by themselves: the work is done when the queue is empty.
    while (QueueRows(lib) != 0 && timer.elapsed() < deadline) {
      for (std::size_t i = 0; i < processes.size(); ++i) {
        if (processes[i]->state() == QProcess::NotRunning && result.Problem.empty()) {
          result.Problem = Ended(*processes[i], fx.Home(), setup.Stations[i].Name, -1);
        }
      }
      if (!result.Problem.empty()) break;
      QThread::msleep(20);
    }
    result.Seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    for (auto& process : processes) process->terminate();
  }
  for (std::size_t i = 0; i < processes.size(); ++i) {
    QProcess& process = *processes[i];
    if (!process.waitForFinished(
            static_cast<int>(std::max<qint64>(deadline - timer.elapsed(), 10000)))) {
      process.kill();
      process.waitForFinished();
      if (result.Problem.empty()) result.Problem = setup.Stations[i].Name + " did not end";
    } else if (result.Problem.empty()) {
      // SIGTERM ends a looping workstation with 128 + 15.
      result.Problem = Ended(process, fx.Home(), setup.Stations[i].Name, setup.Looping ? 143 : 0);
    }
  }
  if (!setup.Looping) result.Seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

  for (const Workstation& station : setup.Stations) {
    dmsim::ServerCounts counts;
    if (!dmsim::ServerLink::ReadCounts(benchsupport::MeterFile(fx.Home(), station.Name).string(),
                                       counts)) {
      if (result.Problem.empty()) result.Problem = station.Name + " left no meter file";
      continue;
    }
    result.Counts.Statements += counts.Statements;
    result.Counts.KeyFetches += counts.KeyFetches;
    result.Counts.Saves += counts.Saves;
    result.Counts.RoundTrips += counts.RoundTrips;
    result.Counts.RoundTripNanoseconds += counts.RoundTripNanoseconds;
    result.Counts.LockWaits += counts.LockWaits;
    result.Counts.LockWaitNanoseconds += counts.LockWaitNanoseconds;
  }
  if (result.Problem.empty()) {
    result.Problem = benchsupport::SecuredOnceProblem(lib, options.Documents);
  }
  return result;
}

bool ParseOptions(int argc, char* argv[], Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--stockade" && has_value) {
      options.Stockade = argv[++i];
    } else if (arg == "--documents" && has_value) {
      options.Documents = std::atoi(argv[++i]);
    } else if (arg == "--round-trip" && has_value) {
      options.RoundTripMs = argv[++i];
    } else if (arg == "--batch" && has_value) {
      options.BatchSize = std::atoi(argv[++i]);
    } else if (arg == "--timeout" && has_value) {
      options.TimeoutSeconds = std::atoi(argv[++i]);
    } else if (arg == "--only" && has_value) {
      options.Only.push_back(std::atoi(argv[++i]));
    } else {
      return false;
    }
  }
  return options.Documents > 0 && options.Documents <= 40000 && options.BatchSize > 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: scale_out_bench [--stockade PATH] [--documents N (1 to 40000)] "
                 "[--round-trip MS] [--batch N] [--timeout SECONDS] [--only 1|2|4]...\n");
    return 2;
  }
  std::printf("%d documents, round trip %s ms\n\n", options.Documents, options.RoundTripMs.c_str());
  std::printf("%-38s %9s %8s %9s %11s %11s %10s %8s\n", "workstations", "seconds", "docs/s",
              "speed-up", "statements", "round trips", "lock wait", "waits");
  std::printf("%-38s %9s %8s %9s %11s %11s %10s %8s\n", "", "", "", "", "per doc", "per doc",
              "seconds", "");
  std::fflush(stdout);
  int failures = 0;
  double one_rate = 0;
  for (const Setup& setup : Setups(options)) {
    const int count = static_cast<int>(setup.Stations.size());
    if (!options.Only.empty() &&
        std::find(options.Only.begin(), options.Only.end(), count) == options.Only.end()) {
      continue;
    }
    const Result result = RunSetup(options, setup);
    if (!result.Problem.empty()) {
      std::printf("%-38s  failed: %s\n", setup.Label.c_str(), result.Problem.c_str());
      ++failures;
      continue;
    }
    const double rate = options.Documents / result.Seconds;
    if (count == 1) one_rate = rate;
    const double per_doc = 1.0 / options.Documents;
    char speed_up[16] = "-";
    if (one_rate > 0) std::snprintf(speed_up, sizeof speed_up, "%.2fx", rate / one_rate);
    std::printf("%-38s %9.2f %8.1f %9s %11.1f %11.1f %10.2f %8lld\n", setup.Label.c_str(),
                result.Seconds, rate, speed_up,
                static_cast<double>(result.Counts.Statements) * per_doc,
                static_cast<double>(result.Counts.RoundTrips) * per_doc,
                static_cast<double>(result.Counts.LockWaitNanoseconds) / 1e9,
                static_cast<long long>(result.Counts.LockWaits));
    std::fflush(stdout);
  }
  std::printf("\nevery document secured exactly once: %s\n", failures == 0 ? "yes" : "no");
  return failures == 0 ? 0 : 1;
}
