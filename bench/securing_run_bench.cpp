// A securing run over a simulated library: a queue of documents (10,000 unless the first argument
// says otherwise), each filed on a matter whose wall and whose client's wall give it 2 to 4
// trustees. Prints documents secured per second, statements per document and the share of the
// time spent outside the simulated server (the passthrough's Execute and key calls).
//
//   securing_run_bench [documents] [batch size]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "dmsim/sim_dm.h"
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
  Clock::duration Inside{};
  long Statements = 0;
};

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
    m_meter.Inside += Clock::now() - start;
    ++m_meter.Statements;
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
    m_meter.Inside += Clock::now() - start;
    return result;
  }

 private:
  std::shared_ptr<platform::dm::PcdSql> m_inner;
  ServerMeter& m_meter;
};

class MeteredFactory : public platform::dm::DmObjectFactory {
 public:
  MeteredFactory(platform::dm::DmObjectFactory& inner, ServerMeter& meter)
      : m_inner(inner), m_meter(meter) {}
  std::shared_ptr<platform::dm::DmApplication> CreateApplication(const std::string& id) override {
    return m_inner.CreateApplication(id);
  }
  std::shared_ptr<platform::dm::PcdSql> CreatePcdSql(const std::string& id) override {
    auto sql = m_inner.CreatePcdSql(id);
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

class NoSettings : public platform::host::SettingsStore {
 public:
  std::string GetSetting(const std::string&, const std::string&, const std::string&,
                         const std::string& default_value) override {
    return default_value;
  }
  void SaveSetting(const std::string&, const std::string&, const std::string&,
                   const std::string&) override {}
};

class QuietSystem : public platform::host::System {
 public:
  std::optional<std::string> GetComputerName() override { return "BENCH"; }
  bool LockWorkStation() override { return true; }
  bool StartProgram(const std::string&, const std::vector<std::string>&) override { return true; }
  bool ViewTextFile(const std::string&) override { return true; }
  std::string ProgramFolder() override { return "."; }
  bool FileExists(const std::string&) override { return false; }
  std::int64_t FileLength(const std::string&) override { return -1; }
};

class NoEvents : public platform::host::EventLog {
 public:
  void WriteEntry(const std::string&, const std::string&, platform::host::EventType) override {}
};

constexpr int kClients = 100;
constexpr int kMatters = 500;
constexpr int kGroups = 10;
constexpr int kPeople = 50;

// Ids stay below 100000 and clear of the data dictionary's 401-520.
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
    lib.Wall(4000 + m, "MATTER", {{30 + (m + 3) % kGroups, 255}});
    if (m % 3 == 0) lib.Wall(4000 + m, "MATTER", {{1100 + (m + 7) % kPeople, 45}});
  }
  lib.Exec(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
      std::to_string(documents) +
      ") INSERT INTO DOCSADM.PROFILE (SYSTEM_ID, DOCNUMBER, DOCNAME, AUTHOR, TYPIST, MATTER, "
      "CLIENT, STATUS, DEFAULT_RIGHTS, SECURITY_LINK, SEC_REASON_LINK, PD_OBJ_TYPE, STORAGETYPE, "
      "DOCSERVER_OS, LAST_EDIT_DATE, LAST_PRF_EDIT_DATE) SELECT 60000 + i, 20000 + i, "
      "'Document ' || i, 1100 + i % 50, 1100 + (i + 1) % 50, 4000 + i % 500, 3000 + (i % 500) % "
      "100, 0, 0, 0, 0, '0', 'A', 0, '2024-01-01 09:00:00.000', '2024-01-01 09:00:00.000' FROM n");
  lib.Exec(
      "INSERT INTO DOCSADM.NEEDS_SECURING (TABLE_NAME, LOCKED_BY, SID, RETRY_COUNT, STATUS) "
      "SELECT 'DOCSADM.PROFILE', '', DOCNUMBER, 0, 0 FROM DOCSADM.PROFILE");
  lib.Exec("COMMIT");
}

}  // namespace

int main(int argc, char* argv[]) {
  const int documents = argc > 1 ? std::atoi(argv[1]) : 10000;
  const std::string batch_size = argc > 2 ? argv[2] : "500";

  testsupport::DmFixture fx;
  testsupport::LibraryFixture& lib = fx.AddLibrary("LIB1");
  FillLibrary(lib, documents);
  fx.Save();

  testsupport::FakeUi ui;
  NoSettings settings;
  QuietSystem system;
  NoEvents events;
  ServerMeter meter;
  dmsim::SimDm sim(fx.GetInstallation(), &ui, &fx.Clock());
  MeteredFactory factory(sim.Factory(), meter);

  stockade::SessionServices services;
  services.Dm = &factory;
  services.Host.Settings = &settings;
  services.Host.Events = &events;
  services.Host.Time = &fx.Clock();
  services.Host.Sys = &system;
  services.Ui = &ui;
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

  stockade::SecurityWriters writers(session);
  stockade::SecuringEngine engine(session, writers);
  stockade::QueueDriver driver(session, writers, engine);

  const auto queued = [&] {
    return std::atol(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_SECURING").c_str());
  };
  meter = {};
  const auto start = Clock::now();
  long before = queued();
  for (;;) {
    ui.StatusHistory.clear();
    driver.Button_Go_Click();
    const long now = queued();
    if (now == 0 || now >= before) break;
    before = now;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double inside = std::chrono::duration<double>(meter.Inside).count();
  const long left = queued();
  const long secured = documents - left;
  const long trustees =
      std::atol(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.SECURITY WHERE THING >= 60000").c_str());

  std::printf("documents queued       %d\n", documents);
  std::printf("documents secured      %ld (queue rows left %ld, SECURITY rows %ld)\n", secured,
              left, trustees);
  std::printf("seconds                %.2f\n", seconds);
  std::printf("documents per second   %.1f\n", secured > 0 ? secured / seconds : 0.0);
  std::printf("statements per document %.1f\n",
              secured > 0 ? static_cast<double>(meter.Statements) / secured : 0.0);
  std::printf("time in the server     %.1f%%\n", seconds > 0 ? 100.0 * inside / seconds : 0.0);
  std::printf("time outside it        %.1f%%\n",
              seconds > 0 ? 100.0 * (seconds - inside) / seconds : 0.0);
  return left == 0 ? 0 : 1;
}
