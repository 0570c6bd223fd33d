// The whole program at work: for each queue size N (1,000, 10,000 and 30,000 unless the arguments
// give others) a simulated installation with N queued documents, the library of
// securing_run_bench, is secured by the real program as a scheduler starts it,
// "stockade /G /X /NW /NV /L=LIB1" on the offscreen platform. The bench checks that the queue is
// empty and that every document was secured exactly once, then prints the program's documents per
// second beside securing_run_bench's for the same N (the securing alone, through a recording ui),
// so that a slowdown can be traced to the window or to the securing itself.
//
//   whole_program_bench [--stockade PATH] [--core PATH] [--timeout SECONDS] [N...]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_library.h"
#include "program_runs.h"
#include "support/dm_fixture.h"

namespace {

struct Options {
  std::string Stockade = (std::filesystem::path(STOCKADE_BIN_DIR) / "stockade").string();
  std::string Core;  // securing_run_bench, beside this program unless given
  int TimeoutSeconds = 3600;
  std::vector<int> Sizes;
};

struct ProgramRun {
  bool Ok = false;
  std::string Problem;
  double Seconds = 0;
};

ProgramRun RunProgram(const Options& options, int documents) {
  ProgramRun run;
  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
  benchsupport::FillLibrary(lib, documents);
  benchsupport::CountSecurings(lib);
  fx.Save();
  const QProcessEnvironment env = benchsupport::WorkstationEnvironment(fx.Home(), "BENCH");

  QElapsedTimer timer;
  timer.start();
  const auto output =
      benchsupport::RunToEnd(options.Stockade, {"/G", "/X", "/NW", "/NV", "/L=LIB1"}, env,
                             options.TimeoutSeconds, run.Problem);
  run.Seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  if (!output) return run;
  run.Problem = benchsupport::SecuredOnceProblem(lib, documents);
  run.Ok = run.Problem.empty();
  return run;
}

// securing_run_bench's documents per second for the same queue, all of it in one batch as the
// program's "/X" takes it; nothing when it failed.
std::optional<double> CoreRate(const Options& options, int documents, std::string& problem) {
  const auto output = benchsupport::RunToEnd(options.Core, {QString::number(documents), "0"},
                                             QProcessEnvironment::systemEnvironment(),
                                             options.TimeoutSeconds, problem);
  if (!output) return std::nullopt;
  const std::string label = "documents per second";
  const std::size_t at = output->find(label);
  if (at == std::string::npos) {
    problem = options.Core + " printed no rate";
    return std::nullopt;
  }
  return std::atof(output->c_str() + at + label.size());
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  Options options;
  options.Core = (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
                  "securing_run_bench")
                     .string();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--stockade" && i + 1 < argc) {
      options.Stockade = argv[++i];
    } else if (arg == "--core" && i + 1 < argc) {
      options.Core = argv[++i];
    } else if (arg == "--timeout" && i + 1 < argc) {
      options.TimeoutSeconds = std::atoi(argv[++i]);
    } else if (std::atoi(arg.c_str()) > 0) {
      options.Sizes.push_back(std::atoi(arg.c_str()));
    } else {
      std::fprintf(stderr,
                   "usage: whole_program_bench [--stockade PATH] [--core PATH] "
                   "[--timeout SECONDS] [N...]\n");
      return 2;
    }
  }
  if (options.Sizes.empty()) options.Sizes = {1000, 10000, 30000};

  std::printf("%10s %12s %18s %18s %10s\n", "documents", "seconds", "program docs/s",
              "securing docs/s", "program %");
  std::fflush(stdout);
  int failures = 0;
  std::vector<std::pair<int, double>> program_rates;
  std::vector<std::pair<int, double>> core_rates;
  for (const int documents : options.Sizes) {
    const ProgramRun run = RunProgram(options, documents);
    if (!run.Ok) {
      std::printf("%10d  program run failed: %s\n", documents, run.Problem.c_str());
      ++failures;
      continue;
    }
    const double rate = documents / run.Seconds;
    program_rates.emplace_back(documents, rate);
    std::string problem;
    const std::optional<double> core = CoreRate(options, documents, problem);
    if (!core) {
      std::printf("%10d %12.2f %18.1f  securing_run_bench failed: %s\n", documents, run.Seconds,
                  rate, problem.c_str());
      ++failures;
      continue;
    }
    core_rates.emplace_back(documents, *core);
    std::printf("%10d %12.2f %18.1f %18.1f %9.0f%%\n", documents, run.Seconds, rate, *core,
                *core > 0 ? 100.0 * rate / *core : 0.0);
    std::fflush(stdout);
  }
  if (program_rates.size() > 1) {
    const auto& [first_n, first] = program_rates.front();
    const auto& [last_n, last] = program_rates.back();
    std::printf("program docs/s at %d is %.0f%% of that at %d\n", last_n, 100.0 * last / first,
                first_n);
  }
  if (core_rates.size() > 1) {
    const auto& [first_n, first] = core_rates.front();
    const auto& [last_n, last] = core_rates.back();
    std::printf("securing docs/s at %d is %.0f%% of that at %d\n", last_n, 100.0 * last / first,
                first_n);
  }
  return failures == 0 ? 0 : 1;
}
