#pragma once

// A session on a simulated DM installation, with recording stand-ins for the host services and
// the window, for the tests of the session and of the code built on it.

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dmsim/dm/sim_dm.h"
#include "session/session.h"
#include "support/dm_fixture.h"
#include "support/fake_ui.h"

namespace testsupport {

// What the injected terminator throws instead of ending the process. Deliberately not a
// std::exception: handlers for run-time errors must not catch it, just as nothing catches the
// real end of the process.
struct ProgramEnded {};

class MemorySettings : public platform::host::SettingsStore {
 public:
  std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                         const std::string& default_value) override {
    auto found = Values.find(app + "|" + section + "|" + key);
    return found == Values.end() ? default_value : found->second;
  }
  void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override {
    Values[app + "|" + section + "|" + key] = value;
  }
  std::map<std::string, std::string> Values;
};

class RecordingSystem : public platform::host::System {
 public:
  std::optional<std::string> GetComputerName() override { return ComputerName; }
  bool LockWorkStation() override {
    ++Locks;
    return true;
  }
  bool StartProgram(const std::string&, const std::vector<std::string>&) override { return true; }
  bool ViewTextFile(const std::string& path) override {
    Viewed.push_back(path);
    return ViewerStarts;
  }
  std::string TextViewerName() override { return "mousepad"; }
  std::string ProgramFolder() override { return "/opt/stockade"; }
  std::string StateFolder() override { return StateFolderPath; }
  bool FileExists(const std::string& path) override { return std::filesystem::exists(path); }
  std::int64_t FileLength(const std::string&) override { return -1; }

  std::optional<std::string> ComputerName = "WORKSTATION1";
  std::string StateFolderPath;
  bool ViewerStarts = true;
  std::vector<std::string> Viewed;
  int Locks = 0;
};

class RecordingEventLog : public platform::host::EventLog {
 public:
  void WriteEntry(const std::string& source, const std::string& text,
                  platform::host::EventType) override {
    Entries.push_back(source + ": " + text);
  }
  std::vector<std::string> Entries;
};

// Decides per statement whether the passthrough rejects it, and with which SQL error code.
using RejectionRule = std::function<std::optional<std::int32_t>(const std::string& statement)>;
// Gives, for a statement the simulated server cannot answer (an Oracle catalogue view, say), the
// statement to run in its place; nothing runs the statement itself.
using StandInRule = std::function<std::optional<std::string>(const std::string& statement)>;

// Counts the passthrough's getNextKey calls; the call numbered ZeroAtCall (from 1) answers 0.
struct KeyFault {
  int Calls = 0;
  std::optional<int> ZeroAtCall;
};

// Where a faultable passthrough object records its statements and finds the faults it plays; a
// null one is not kept or played.
struct PcdSqlFaults {
  std::vector<std::string>* Executed = nullptr;
  const std::optional<std::int32_t>* Rejected = nullptr;
  const RejectionRule* RejectRule = nullptr;
  KeyFault* Keys = nullptr;
  const StandInRule* StandIn = nullptr;
};

// The simulated passthrough object with two more faults: ColumnValue raises a run-time error
// while ColumnValueRaises is set, and while ExecuteRejectedWithCode holds a code Execute runs
// nothing and reports that SQL error code. Every statement handed to Execute is recorded as it
// reached the passthrough, after the gateway's rewrites.
class FaultablePcdSql : public platform::dm::PcdSql {
 public:
  FaultablePcdSql(std::shared_ptr<platform::dm::PcdSql> inner, const bool& raises,
                  PcdSqlFaults faults = {})
      : m_inner(std::move(inner)),
        m_raises(raises),
        m_executed(faults.Executed),
        m_rejected(faults.Rejected),
        m_reject_rule(faults.RejectRule),
        m_key_fault(faults.Keys),
        m_stand_in(faults.StandIn) {}
  std::int32_t SetDST(const std::string& token) override { return m_inner->SetDST(token); }
  std::int32_t SetLibrary(const std::string& name) override { return m_inner->SetLibrary(name); }
  std::int32_t DatabaseVendor() const override { return m_inner->DatabaseVendor(); }
  std::int32_t Execute(const std::string& statement) override {
    if (m_executed != nullptr) m_executed->push_back(statement);
    m_rejected_code = m_rejected != nullptr ? *m_rejected : std::nullopt;
    m_rule_rejected = false;
    if (!m_rejected_code && m_reject_rule != nullptr && *m_reject_rule) {
      m_rejected_code = (*m_reject_rule)(statement);
      m_rule_rejected = m_rejected_code.has_value();
      if (m_rule_rejected) m_inner->ReleaseResults();
    }
    if (m_rejected_code) return m_rule_rejected && *m_rejected_code == 0 ? 0 : -1;
    if (m_stand_in != nullptr && *m_stand_in) {
      if (const auto stand_in = (*m_stand_in)(statement)) return m_inner->Execute(*stand_in);
    }
    return m_inner->Execute(statement);
  }
  std::int32_t ErrorCode() const override {
    return m_rejected_code ? *m_rejected_code : m_inner->ErrorCode();
  }
  std::int32_t ErrNumber() const override { return m_inner->ErrNumber(); }
  std::string ErrDescription() const override { return m_inner->ErrDescription(); }
  std::int32_t RowsAffected() const override {
    return m_rule_rejected ? 0 : m_inner->RowsAffected();
  }
  std::int32_t RowCount() const override { return m_rule_rejected ? 0 : m_inner->RowCount(); }
  std::int32_t ColumnCount() const override { return m_inner->ColumnCount(); }
  std::string ColumnName(std::int32_t column) const override { return m_inner->ColumnName(column); }
  std::string ColumnValue(std::int32_t column) const override {
    if (m_raises) throw platform::PlatformError(13, "PCDClient.PCDSQL", "Type mismatch");
    return m_inner->ColumnValue(column);
  }
  std::int32_t SetRow(std::int32_t row) override { return m_inner->SetRow(row); }
  std::int32_t NextRow() override { return m_inner->NextRow(); }
  void ReleaseResults() override { m_inner->ReleaseResults(); }
  std::int32_t getNextKey(const std::string& key) override {
    const std::int32_t next = m_inner->getNextKey(key);
    if (m_key_fault != nullptr && ++m_key_fault->Calls == m_key_fault->ZeroAtCall) return 0;
    return next;
  }

 private:
  std::shared_ptr<platform::dm::PcdSql> m_inner;
  const bool& m_raises;
  std::vector<std::string>* m_executed;
  const std::optional<std::int32_t>* m_rejected;
  const RejectionRule* m_reject_rule;
  KeyFault* m_key_fault;
  const StandInRule* m_stand_in;
  std::optional<std::int32_t> m_rejected_code;
  bool m_rule_rejected = false;
};

class FaultableFactory : public platform::dm::DmObjectFactory {
 public:
  explicit FaultableFactory(platform::dm::DmObjectFactory& inner) : m_inner(inner) {}
  std::shared_ptr<platform::dm::DmApplication> CreateApplication(const std::string& id) override {
    return m_inner.CreateApplication(id);
  }
  std::shared_ptr<platform::dm::PcdSql> CreatePcdSql(const std::string& id) override {
    auto sql = m_inner.CreatePcdSql(id);
    return sql ? std::make_shared<FaultablePcdSql>(sql, ColumnValueRaises,
                                                   PcdSqlFaults{&Executed, &ExecuteRejectedWithCode,
                                                                &RejectWhen, &Keys, &StandIn})
               : nullptr;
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

  bool ColumnValueRaises = false;
  std::optional<std::int32_t> ExecuteRejectedWithCode;
  // Rejects the statements it answers a code for (consulted when ExecuteRejectedWithCode is not
  // set); a rejected statement leaves no result. The code 0 accepts the statement without running
  // it, as a server would accept what the simulation cannot run.
  RejectionRule RejectWhen;
  KeyFault Keys;
  StandInRule StandIn;
  // The statements every passthrough object of this factory ran, in order.
  std::vector<std::string> Executed;

 private:
  platform::dm::DmObjectFactory& m_inner;
};

class SessionHarness {
 public:
  // Builds the simulated DM from the fixture as it stands and a session on it; the log goes to
  // the fixture's folder with Verbose Logging on.
  stockade::Session& Start() {
    fx.Save();
    return StartOn(fx.GetInstallation());
  }

  // A session of another workstation on an installation that a different harness built: the
  // same library files, this harness's own window, settings, clock and log folder.
  stockade::Session& StartOn(const dmsim::Installation& installation) {
    sim = std::make_unique<dmsim::SimDm>(installation, &ui, &fx.Clock());
    factory = std::make_unique<FaultableFactory>(sim->Factory());
    stockade::SessionServices services;
    services.Dm = factory.get();
    services.Host.Settings = &settings;
    services.Host.Events = &events;
    services.Host.Time = &fx.Clock();
    services.Host.Sys = &system;
    services.Ui = &ui;
    services.Terminate = [] { throw ProgramEnded(); };
    session = std::make_unique<stockade::Session>(std::move(services));
    session->Log.LogFileName = (fx.Home() / "Stockade.LOG").string();
    return *session;
  }

  // Start() and the start-up's opening of the DM session, which must succeed.
  stockade::Session& StartFusion() {
    Start();
    if (!session->Fusion.StartFusion()) throw std::runtime_error("StartFusion failed");
    return *session;
  }
  stockade::Session& StartFusionOn(const dmsim::Installation& installation) {
    StartOn(installation);
    if (!session->Fusion.StartFusion()) throw std::runtime_error("StartFusion failed");
    return *session;
  }

  // The log's physical lines (an error record takes two).
  std::vector<std::string> LogLines() const { return SplitLines(ReadLog()); }
  // The lines written since the last Mark().
  std::vector<std::string> LinesSinceMark() const {
    const std::string text = ReadLog();
    return SplitLines(text.size() >= m_mark ? text.substr(m_mark) : text);
  }
  void Mark() { m_mark = ReadLog().size(); }

  std::string ReadLog() const {
    if (!session || session->Log.CurrentLogFile().empty()) return {};
    std::ifstream in(session->Log.CurrentLogFile(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  static std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t end = text.find("\r\n", pos);
      lines.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
      if (end == std::string::npos) break;
      pos = end + 2;
    }
    return lines;
  }

  // Native query on a library's database; rows joined with "|".
  std::vector<std::string> Query(const std::string& library, const std::string& sql) {
    return fx.Library(library).Query(sql);
  }

  DmFixture fx;
  FakeUi ui;
  MemorySettings settings;
  RecordingSystem system;
  RecordingEventLog events;
  std::unique_ptr<dmsim::SimDm> sim;
  std::unique_ptr<FaultableFactory> factory;
  std::unique_ptr<stockade::Session> session;

 private:
  std::size_t m_mark = 0;
};

}  // namespace testsupport
