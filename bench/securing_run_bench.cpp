// A securing run over a simulated library: a queue of documents (10,000 unless the first argument
// says otherwise), each filed on a matter whose wall and whose client's wall give it 2 to 4
// trustees. Prints documents secured per second, statements per document and the share of the
// time spent outside the simulated server (the passthrough's Execute and key calls).
//
//   securing_run_bench [documents] [batch size]

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_library.h"
#include "dmsim/dm/sim_dm.h"
#include "engine/securing_engine.h"
#include "run/queue_driver.h"
#include "session/session.h"
#include "support/dm_fixture.h"
#include "support/fake_ui.h"
#include "writers/security_writers.h"

namespace {

using Clock = std::chrono::steady_clock;

// Time spent inside the simulated server, and the statements it ran.
struct ServerMeter {
  // A part of the run's elapsed time, so the rest can be had by subtraction.
  Clock::duration Inside{};
  long Statements = 0;
  // With --shapes: the time by statement shape (numbers and quoted texts taken out).
  bool ByShape = false;
  // Shape to total time and number of calls; filled only while ByShape is set.
  std::map<std::string, std::pair<Clock::duration, long>> Shapes;

  // Called after the statement's time has been taken, so the work of making a shape counts as time
  // outside the server.
  void Add(const std::string& statement, Clock::duration spent) {
    Inside += spent;
    ++Statements;
    if (!ByShape) return;
    // Reduces statements that differ only in their values to one key: "SID = 20017 AND T = 'ab'"
    // becomes "SID =  AND T = '?'". The opening quote writes the placeholder and the closing one
    // nothing. A digit right after a letter or underscore stays, since it belongs to a name.
    std::string shape;
    bool quoted = false;
    for (char c : statement) {
      if (c == '\'') {
        quoted = !quoted;
        if (quoted) shape += "'?'";
      } else if (!quoted && !(std::isdigit(static_cast<unsigned char>(c)) && !shape.empty() &&
                              !std::isalpha(static_cast<unsigned char>(shape.back())) &&
                              shape.back() != '_')) {
        shape += c;
      }
    }
    // Statements whose shapes agree in their first 140 characters share one entry.
    auto& entry = Shapes[shape.substr(0, 140)];
    entry.first += spent;
    ++entry.second;
  }
};

// Passes every call on to the real object and times just the two that work in the server, Execute
// and getNextKey. Reading rows and columns of a result is not timed and so falls to the time
// outside.
class MeteredPcdSql : public platform::dm::PcdSql {
 public:
  MeteredPcdSql(std::shared_ptr<platform::dm::PcdSql> inner, ServerMeter& meter)
      : m_inner(std::move(inner)), m_meter(meter) {}
  std::int32_t SetDST(const std::string& token) override { return m_inner->SetDST(token); }
  std::int32_t SetLibrary(const std::string& name) override { return m_inner->SetLibrary(name); }
  std::int32_t DatabaseVendor() const override { return m_inner->DatabaseVendor(); }
  std::int32_t Execute(const std::string& statement) override {
    const auto start = Clock::now();
    const std::int32_t result = m_inner->Execute(statement);
    m_meter.Add(statement, Clock::now() - start);
    return result;
  }
  std::int32_t ErrorCode() const override { return m_inner->ErrorCode(); }
  std::int32_t ErrNumber() const override { return m_inner->ErrNumber(); }
  std::string ErrDescription() const override { return m_inner->ErrDescription(); }
  std::int32_t RowsAffected() const override { return m_inner->RowsAffected(); }
  std::int32_t RowCount() const override { return m_inner->RowCount(); }
  std::int32_t ColumnCount() const override { return m_inner->ColumnCount(); }
  std::string ColumnName(std::int32_t column) const override { return m_inner->ColumnName(column); }
  std::string ColumnValue(std::int32_t column) const override {
    return m_inner->ColumnValue(column);
  }
  std::int32_t SetRow(std::int32_t row) override { return m_inner->SetRow(row); }
  std::int32_t NextRow() override { return m_inner->NextRow(); }
  void ReleaseResults() override { m_inner->ReleaseResults(); }
  std::int32_t getNextKey(const std::string& key) override {
    const auto start = Clock::now();
    const std::int32_t result = m_inner->getNextKey(key);
    // Adds the time alone: a key call is not counted as a statement and gets no shape.
    m_meter.Inside += Clock::now() - start;
    return result;
  }

 private:
  std::shared_ptr<platform::dm::PcdSql> m_inner;
  // Not owned; the meter has to outlive every object that the factory hands out.
  ServerMeter& m_meter;
};

// Puts the meter between the session and the simulated DM. Only the SQL objects are wrapped; the
// other kinds come straight from the inner factory, and time spent in them is not metered.
class MeteredFactory : public platform::dm::DmObjectFactory {
 public:
  MeteredFactory(platform::dm::DmObjectFactory& inner, ServerMeter& meter)
      : m_inner(inner), m_meter(meter) {}
  std::shared_ptr<platform::dm::DmApplication> CreateApplication(const std::string& id) override {
    return m_inner.CreateApplication(id);
  }
  std::shared_ptr<platform::dm::PcdSql> CreatePcdSql(const std::string& id) override {
    auto sql = m_inner.CreatePcdSql(id);
    // A failed creation stays null, so the caller sees the same failure as without the meter.
    return sql ? std::make_shared<MeteredPcdSql>(sql, m_meter) : nullptr;
  }
  std::shared_ptr<platform::dm::VmBrowser> CreateVmBrowser() override {
    return m_inner.CreateVmBrowser();
  }
  std::shared_ptr<platform::dm::DmLoginSession> CreateLoginSession() override {
    return m_inner.CreateLoginSession();
  }
  std::shared_ptr<platform::dm::DmSearchForm> CreateSearchForm() override {
    return m_inner.CreateSearchForm();
  }

 private:
  platform::dm::DmObjectFactory& m_inner;
  ServerMeter& m_meter;
};

// Answers each read with the caller's default and drops each save, so settings left on the machine
// cannot alter the figures.
class NoSettings : public platform::host::SettingsStore {
 public:
  std::string GetSetting(const std::string&, const std::string&, const std::string&,
                         const std::string& default_value) override {
    return default_value;
  }
  void SaveSetting(const std::string&, const std::string&, const std::string&,
                   const std::string&) override {}
};

// Reports success for locking, starting and viewing without doing them, so a run touches nothing
// on the desktop. FileExists and FileLength agree with each other: no file is there, and its
// length is -1.
class QuietSystem : public platform::host::System {
 public:
  std::optional<std::string> GetComputerName() override { return "BENCH"; }
  bool LockWorkStation() override { return true; }
  bool StartProgram(const std::string&, const std::vector<std::string>&) override { return true; }
  bool ViewTextFile(const std::string&) override { return true; }
  std::string ProgramFolder() override { return "."; }
  std::string StateFolder() override { return {}; }
  bool FileExists(const std::string&) override { return false; }
  std::int64_t FileLength(const std::string&) override { return -1; }
};

// Drops the entries, which keeps a benchmark run out of the machine's event log.
class NoEvents : public platform::host::EventLog {
 public:
  void WriteEntry(const std::string&, const std::string&, platform::host::EventType) override {}
};

}  // namespace

//   securing_run_bench [N [BATCH_SIZE]] [--shapes]
// --shapes adds the ten statement shapes that took the most time in the server.
// What one run secured and how long it took.
struct RunFigures {
  int Documents = 0;
  // Worked out as the documents asked for less the queue rows left, not counted by itself.
  long Secured = 0;
  long Left = 0;
  long Trustees = 0;
  double Seconds = 0;
  // Seconds within the simulated server, already contained in Seconds.
  double Inside = 0;
  int PageReads = 0;
};

// Every division is guarded, so a run that secured nothing prints zeros instead of infinities.
void PrintFigures(const RunFigures& run, const ServerMeter& meter) {
  const double per_document = run.Secured > 0 ? 1.0 / run.Secured : 0.0;
  std::printf("documents queued       %d\n", run.Documents);
  std::printf("documents secured      %ld (queue rows left %ld, SECURITY rows %ld)\n", run.Secured,
              run.Left, run.Trustees);
  std::printf("seconds                %.2f\n", run.Seconds);
  std::printf("documents per second   %.1f\n", run.Secured > 0 ? run.Secured / run.Seconds : 0.0);
  std::printf("statements per document %.1f\n", meter.Statements * per_document);
  std::printf("page reads per document %.1f\n", run.PageReads * per_document);
  // Percent per second of the run: with 20 seconds in all and 15 in the server it is 5, which
  // gives 75% inside and 25% outside.
  const double share = run.Seconds > 0 ? 100.0 / run.Seconds : 0.0;
  std::printf("time in the server     %.1f%%\n", run.Inside * share);
  std::printf("time outside it        %.1f%%\n", (run.Seconds - run.Inside) * share);
}

// The ten statement shapes the server spent the most time on.
void PrintSlowestShapes(const ServerMeter& meter) {
  // Copied into a vector because the map is ordered by shape text and cannot be sorted by time.
  std::vector<std::pair<std::string, std::pair<Clock::duration, long>>> ranked(meter.Shapes.begin(),
                                                                               meter.Shapes.end());
  std::sort(ranked.begin(), ranked.end(),
            [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
  std::printf("\nseconds  calls   statement shape\n");
  for (std::size_t i = 0; i < ranked.size() && i < 10; ++i) {
    std::printf("%7.2f %6ld   %s\n", std::chrono::duration<double>(ranked[i].second.first).count(),
                ranked[i].second.second, ranked[i].first.c_str());
  }
}

int main(int argc, char* argv[]) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Taken out wherever it stands, so the document count and batch size keep their positions.
  const bool shapes = std::erase(args, "--shapes") > 0;
  const int documents = !args.empty() ? std::atoi(args[0].c_str()) : 10000;
  const std::string batch_size = args.size() > 1 ? args[1] : "500";

  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
  benchsupport::FillLibrary(lib, documents);
  fx.Save();

  testsupport::FakeUi ui;
  NoSettings settings;
  QuietSystem system;
  NoEvents events;
  ServerMeter meter;
  // Works on the fixture's own installation and clock, so the session sees the library filled
  // above.
  dmsim::SimDm sim(fx.GetInstallation(), &ui, &fx.Clock());
  MeteredFactory factory(sim.Factory(), meter);

  stockade::SessionServices services;
  // The services hold plain pointers to the locals above, which are declared before the session
  // and therefore destroyed after it.
  services.Dm = &factory;
  services.Host.Settings = &settings;
  services.Host.Events = &events;
  services.Host.Time = &fx.Clock();
  services.Host.Sys = &system;
  services.Ui = &ui;
  // Exit code 3 tells this apart from 2, a session that did not start, and 1, a queue not emptied.
  services.Terminate = [] { std::exit(3); };
  stockade::Session session(std::move(services));
  session.Log.LogFileName = (fx.Home() / "Stockade.LOG").string();
  if (!session.Fusion.StartFusion()) {
    std::fprintf(stderr, "the DM session could not be started\n");
    return 2;
  }
  session.Process.MachineName = "BENCH";
  session.Options.LogMethod = false;  // Verbose Logging off
  session.Options.LockComputer = false;
  session.Options.BatchSize = batch_size;
  session.Options.Retry_Count = "3";
  session.LibBox.Add("LIB1", true);

  // The engine is built on the writers and the driver on the engine, all over one session, so the
  // order of these three is fixed.
  stockade::SecurityWriters writers(session);
  stockade::SecuringEngine engine(session, writers);
  stockade::QueueDriver driver(session, engine);

  // Asks through the fixture and not the metered factory: its statements are not counted, though
  // its time in the loop below is part of the elapsed time.
  const auto queued = [&] {
    return std::atol(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING").c_str());
  };
  // Clears what starting the session added. The reset also switches ByShape off, so it is set
  // afterwards.
  meter = {};
  meter.ByShape = shapes;
  const auto start = Clock::now();
  long before = queued();
  // Presses Go until the queue is empty or a pass leaves it no shorter. If 10,000 rows fall to
  // 9,500 another pass follows; if the next also ends at 9,500 the loop stops, so documents that
  // cannot be secured do not keep it running for ever.
  for (;;) {
    // Keeps the recorded status texts from piling up over many passes.
    ui.StatusHistory.clear();
    driver.Button_Go_Click();
    const long now = queued();
    if (now == 0 || now >= before) break;
    before = now;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Pages the run's connection had to read from the file (the operating system's cache) because
  // they were not in its own cache.
  int page_reads = 0;
  int unused = 0;
  // The final 0 reads the counter without resetting it. SQLite reports no high-water mark for
  // cache misses, hence the unused variable.
  sqlite3_db_status(sim.Database("LIB1")->Handle(), SQLITE_DBSTATUS_CACHE_MISS, &page_reads,
                    &unused, 0);
  const double inside = std::chrono::duration<double>(meter.Inside).count();
  const long left = queued();
  const long secured = documents - left;
  // Profiles have system ids from 60000 up, so this leaves out SECURITY rows of clients and
  // matters, whose ids are lower.
  const long trustees =
      std::atol(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.SECURITY WHERE THING >= 60000").c_str());

  PrintFigures({documents, secured, left, trustees, seconds, inside, page_reads}, meter);
  if (shapes) PrintSlowestShapes(meter);
  // Succeeds only with an empty queue, so a script can tell a run that stopped early from its exit
  // code.
  return left == 0 ? 0 : 1;
}
