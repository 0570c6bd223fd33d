/*
 * Holds the state that the simulated DM objects share, and the factory that creates them. SimDm
 * builds one SimCore and the factory passes it to each object it makes, so a fault set or an event
 * recorded through one object is seen by the others. The core finds a library's settings, opens
 * its database on first use and keeps it for later callers. The simtext helpers supply the name
 * matching, quoting and number parsing the objects rely on.
 */
#include "dmsim/dm/sim_dm.h"

#include <cctype>
#include <functional>
#include <iomanip>
#include <sstream>
#include <utility>

#include "dmsim/dm/sim_core.h"
#include "dmsim/dm/sim_objects.h"
#include "dmsim/dm/sim_pcdsql.h"
#include "dmsim/dm/sim_profile.h"

namespace dmsim {

namespace simtext {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string TrimRight(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

bool SameName(const std::string& a, const std::string& b) {
  return Upper(TrimRight(a)) == Upper(TrimRight(b));
}

bool ContainsNoCase(const std::string& haystack, const std::string& needle) {
  // An empty needle is found in any text, so the fault checks in SimPcdSql test for an empty one
  // first.
  return Upper(haystack).find(Upper(needle)) != std::string::npos;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Blanks are dropped at the ends only: " -42 " gives -42, while "4 2", "12a" and a lone "-" give
// nothing.
std::optional<std::int64_t> ParseInteger(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  if (begin == end) return std::nullopt;
  std::size_t i = begin;
  if (text[i] == '-' || text[i] == '+') ++i;
  if (i == end) return std::nullopt;
  std::int64_t value = 0;
  for (; i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Checking after each digit prevents overflow, as value is at most 2^40 before the next
    // multiplication by 10. ParameterValue leaves a number rejected here as text.
    if (value > (std::int64_t{1} << 40)) return std::nullopt;
  }
  return text[begin] == '-' ? -value : value;
}

}  // namespace simtext

SimCore::SimCore(Installation installation, platform::ui::UiPort* ui, platform::host::Clock* clock)
    : m_installation(std::move(installation)),
      m_ui(ui),
      m_clock(clock),
      m_link(ServerLink::RoundTripFromEnvironment(), ServerLink::MeterFileFromEnvironment()) {}

const LibraryConfig* SimCore::FindLibrary(const std::string& name) const {
  return m_installation.FindLibrary(simtext::TrimRight(name));
}

LibraryDb* SimCore::Database(const std::string& name) {
  const LibraryConfig* config = FindLibrary(name);
  if (config == nullptr) return nullptr;
  // Keyed by the configured name, so "docs" and "DOCS " reach the same connection.
  const std::string key = simtext::Upper(config->Name);
  auto found = m_databases.find(key);
  if (found != m_databases.end()) return found->second.get();

  LibraryConfig resolved = *config;
  const std::filesystem::path file(resolved.FilePath.empty() ? resolved.Name + ".db"
                                                             : resolved.FilePath);
  // A relative path starts at the installation's home, not the working directory. Without a
  // FilePath, a library named DOCS gets DOCS.db there.
  if (file.is_relative()) resolved.FilePath = (m_installation.Home() / file).string();
  auto db = std::make_unique<LibraryDb>(std::move(resolved), m_clock);
  LibraryDb* raw = db.get();
  raw->SetServerLink(&m_link);
  if (m_lock_wait) {
    // The callback looks up m_lock_wait when it runs, so a later SetLockWait takes effect here
    // too. With none set it returns true and the wait goes on.
    raw->SetLockWait([this, library = config->Name](bool waiting) {
      return !m_lock_wait || m_lock_wait(library, waiting);
    });
  }
  m_databases.emplace(key, std::move(db));
  return raw;
}

void SimCore::SetLockWait(LockWait wait) {
  m_lock_wait = std::move(wait);
  // Databases opened later get their callback in Database; this loop covers those already open.
  for (auto& [key, db] : m_databases) {
    const std::string library = db->Config().Name;
    db->SetLockWait(
        [this, library](bool waiting) { return !m_lock_wait || m_lock_wait(library, waiting); });
  }
}

platform::dm::DmErrorInfo& SimCore::LibraryError(const std::string& name) {
  // Creates a blank entry on first use. References into a std::map survive later insertions, so a
  // caller may hold the result.
  return m_library_errors[simtext::Upper(name)];
}

// The serial keeps the tokens of one core apart even if two hashes were equal. The second token is
// DST, 16 hex digits of hash, then 0002.
std::string SimCore::NewSecurityToken() {
  ++m_token_serial;
  const std::size_t hash = std::hash<std::string>{}(m_installation.Home().string() + "|" +
                                                    m_installation.Config().UserId + "|" +
                                                    std::to_string(m_token_serial));
  std::ostringstream token;
  token << "DST" << std::hex << std::uppercase << std::setw(16) << std::setfill('0') << hash
        << std::setw(4) << m_token_serial;
  return token.str();
}

namespace {

class SimFactory : public platform::dm::DmObjectFactory {
 public:
  explicit SimFactory(std::shared_ptr<SimCore> core) : m_core(std::move(core)) {}

  // ProgIDs are matched in any case, as COM does.
  std::shared_ptr<platform::dm::DmApplication> CreateApplication(
      const std::string& prog_id) override {
    if (!simtext::SameName(prog_id, platform::dm::kApplicationProgId)) return nullptr;
    // Faults are read at each call, so a test can switch them on after the factory exists. Null
    // stands for a failed creation.
    if (m_core->GetFaults().ApplicationNotCreated) return nullptr;
    return std::make_shared<SimApplication>(m_core);
  }

  std::shared_ptr<platform::dm::PcdSql> CreatePcdSql(const std::string& prog_id) override {
    if (!simtext::SameName(prog_id, platform::dm::kPcdSqlProgId)) return nullptr;
    if (m_core->GetFaults().PcdSqlNotCreated) return nullptr;
    return std::make_shared<SimPcdSql>(m_core);
  }

  std::shared_ptr<platform::dm::VmBrowser> CreateVmBrowser() override {
    return std::make_shared<SimVmBrowser>(m_core);
  }

  std::shared_ptr<platform::dm::DmLoginSession> CreateLoginSession() override {
    return std::make_shared<SimLoginSession>(m_core);
  }

  std::shared_ptr<platform::dm::DmSearchForm> CreateSearchForm() override {
    return std::make_shared<SimSearchForm>(m_core);
  }

 private:
  std::shared_ptr<SimCore> m_core;
};

}  // namespace

// m_core must stay declared before m_factory, because members are initialised in that order and
// the factory copies the core pointer. Environment faults are applied here once, so later changes
// through GetFaults win.
SimDm::SimDm(Installation installation, platform::ui::UiPort* ui, platform::host::Clock* clock)
    : m_core(std::make_shared<SimCore>(std::move(installation), ui, clock)),
      m_factory(std::make_unique<SimFactory>(m_core)) {
  SetFaultsFromEnvironment(m_core->GetFaults());
}

SimDm::~SimDm() = default;

platform::dm::DmObjectFactory& SimDm::Factory() { return *m_factory; }

Faults& SimDm::GetFaults() { return m_core->GetFaults(); }

const SimEvents& SimDm::Events() const { return m_core->Events(); }

const Installation& SimDm::GetInstallation() const { return m_core->GetInstallation(); }

LibraryDb* SimDm::Database(const std::string& library_name) {
  return m_core->Database(library_name);
}

void SimDm::SetLockWait(std::function<bool(const std::string& library, bool waiting)> wait) {
  m_core->SetLockWait(std::move(wait));
}

}  // namespace dmsim
