/*
 * Answers calls on the DM application, its libraries and their parameters from the installation's
 * configuration and the shared core. The application hands out library handles, and a handle leads
 * on to parameters, the user's primary group or a document's profile. SimLibrary reports failures
 * through Raise, which stores the error and throws it, while the collections and the application
 * throw without storing. Apart from its log-on token, the application keeps no state of its own.
 */
#include "dmsim/dm/sim_objects.h"

#include <utility>

#include "dmsim/dm/sim_errors.h"
#include "dmsim/dm/sim_profile.h"
#include "platform/error.h"

namespace dmsim {

namespace {

constexpr const char* kLibrarySource = "DMLibrary";
constexpr const char* kParametersSource = "DMLibraryParameters";
constexpr const char* kApplicationSource = "DOCSObjects.Application";

// The order of the tests decides the type: "true" becomes a Boolean, "1" and "007" become the
// numbers 1 and 7, and "12a" or a number beyond ParseInteger's limit stays text.
platform::Variant ParameterValue(const std::string& text) {
  if (simtext::SameName(text, "True")) return platform::Variant(true);
  if (simtext::SameName(text, "False")) return platform::Variant(false);
  if (auto number = simtext::ParseInteger(text)) return platform::Variant(*number);
  return platform::Variant(text);
}

}  // namespace

// --- SimLibrary ---------------------------------------------------------------------------------

SimLibrary::SimLibrary(std::shared_ptr<SimCore> core, const LibraryConfig& config)
    : m_core(std::move(core)), m_name(config.Name) {}

std::string SimLibrary::UserName() const {
  for (const std::string& name : m_core->GetFaults().LibrariesWithoutUserName) {
    // A library listed in this fault reports an empty user name; the others report the
    // installation's user.
    if (simtext::SameName(name, m_name)) return {};
  }
  return m_core->GetInstallation().Config().UserId;
}

// The user's PEOPLE row points to its group through PRIMARY_GROUP, matched to GROUPS.SYSTEM_ID. No
// matching row or a null GROUP_ID gives an empty text; an unavailable library or a rejected query
// raises.
std::string SimLibrary::PrimaryGroup() const {
  LibraryDb* db = m_core->Database(m_name);
  if (db == nullptr) Raise(kDmErrUnknownLibrary, "Library " + m_name + " is not available");
  const std::string owner = simtext::TrimRight(db->Config().Owner);
  const SqlOutcome outcome = db->Execute(
      "SELECT G.GROUP_ID FROM " + owner + ".PEOPLE P, " + owner +
      ".GROUPS G WHERE P.USER_ID = " + simtext::Quote(m_core->GetInstallation().Config().UserId) +
      " AND G.SYSTEM_ID = P.PRIMARY_GROUP");
  if (!outcome.Ok()) Raise(kDmErrDatabase, outcome.ErrDescription);
  if (outcome.Rows.empty() || outcome.Rows.front().empty()) return {};
  return outcome.Rows.front().front().value_or(std::string());
}

bool SimLibrary::IsPrimary() const {
  return simtext::SameName(m_name, m_core->GetInstallation().Config().PrimaryLibrary);
}

// Only records the call: CurrentLibrary still answers from the configuration.
void SimLibrary::Activate() { m_core->Events().Activations.push_back(m_name); }

std::shared_ptr<platform::dm::DmLibraryParameters> SimLibrary::Parameters() const {
  const LibraryConfig* config = m_core->FindLibrary(m_name);
  return std::make_shared<SimLibraryParameters>(
      m_name,
      config != nullptr ? config->Parameters : std::vector<std::pair<std::string, std::string>>{});
}

// Serves both GetProfile and GetProject; `call` only names the caller in the error text. The last
// error is cleared first, so an earlier failure does not linger after a success.
std::shared_ptr<SimProfile> SimLibrary::Fetch(std::int32_t doc_number, const char* call) {
  platform::dm::DmErrorInfo& error = m_core->LibraryError(m_name);
  error = {};
  const auto& raising = m_core->GetFaults().GetProfileRaises;
  if (raising.count(doc_number) != 0 || raising.count(kAnyDocument) != 0) {
    Raise(kDmErrProfileUnavailable, std::string(call) + " failed: the profile of document #" +
                                        std::to_string(doc_number) + " cannot be retrieved");
  }
  try {
    return SimProfile::Find(m_core, m_name, doc_number);
  } catch (const platform::PlatformError& e) {
    // Passed through Raise to fill in the library's last error. Number and description are kept,
    // but the source becomes DMLibrary.
    Raise(e.Number(), e.Description());
  }
}

std::shared_ptr<platform::dm::DmProfile> SimLibrary::GetProfile(std::int32_t doc_number) {
  return Fetch(doc_number, "GetProfile");
}

std::shared_ptr<platform::dm::DmProject> SimLibrary::GetProject(std::int32_t doc_number) {
  return Fetch(doc_number, "GetProject");
}

platform::dm::DmErrorInfo SimLibrary::ErrorInfo() const { return m_core->LibraryError(m_name); }

// Stores the error before throwing, so a caller that catches the exception reads the same number
// and text from ErrorInfo.
void SimLibrary::Raise(std::int32_t number, const std::string& description) const {
  m_core->LibraryError(m_name) = {number, description};
  throw platform::PlatformError(number, kLibrarySource, description);
}

// --- SimLibraryParameters -----------------------------------------------------------------------

SimLibraryParameters::SimLibraryParameters(
    std::string library, const std::vector<std::pair<std::string, std::string>>& parameters)
    : m_library(std::move(library)) {
  for (const auto& [name, value] : parameters) {
    m_items.push_back(std::make_shared<SimLibraryParameter>(name, ParameterValue(value)));
  }
}

std::shared_ptr<platform::dm::DmLibraryParameter> SimLibraryParameters::Item(
    std::int32_t index) const {
  // Indexes start at 1: with three parameters, 1 to 3 are valid, and 0 or 4 raises.
  if (index < 1 || index > Count()) {
    throw platform::PlatformError(kErrSubscriptOutOfRange, kParametersSource,
                                  "Subscript out of range");
  }
  return m_items[static_cast<std::size_t>(index - 1)];
}

std::shared_ptr<platform::dm::DmLibraryParameter> SimLibraryParameters::Item(
    const std::string& name) const {
  // The first match wins if the configuration repeats a name. A missing name raises instead of
  // returning null, and the library's last error stays as it was.
  for (const auto& item : m_items) {
    if (simtext::SameName(item->Name(), name)) return item;
  }
  throw platform::PlatformError(kDmErrUnknownParameter, kParametersSource,
                                "Library " + m_library + " has no parameter " + name);
}

// --- SimLibraries -------------------------------------------------------------------------------

std::shared_ptr<platform::dm::DmLibrary> SimLibraries::Item(std::int32_t index) const {
  if (index < 1 || index > Count()) {
    throw platform::PlatformError(kErrSubscriptOutOfRange, "DMLibraries", "Subscript out of range");
  }
  return m_libraries[static_cast<std::size_t>(index - 1)];
}

// --- SimApplication -----------------------------------------------------------------------------

void SimApplication::CheckNotLost() const {
  // Looked up at each call, so an application that worked before can be lost at a later point.
  if (m_core->GetFaults().ApplicationLost) {
    throw platform::PlatformError(kErrServerUnavailable, kApplicationSource,
                                  "The remote server machine does not exist or is unavailable");
  }
}

// Gives null for a name the installation lacks; CurrentLibrary, PrimaryLibrary and SelectLibrary
// pass that null on.
std::shared_ptr<SimLibrary> SimApplication::LibraryNamed(const std::string& name) const {
  const LibraryConfig* config = m_core->FindLibrary(name);
  if (config == nullptr) return nullptr;
  return std::make_shared<SimLibrary>(m_core, *config);
}

void SimApplication::LogOn(std::uintptr_t window_handle) {
  CheckNotLost();
  m_core->Events().LogOnHandles.push_back(window_handle);
  // Logging on again records another window handle but keeps the first token.
  if (m_token.empty()) m_token = m_core->NewSecurityToken();
}

std::string SimApplication::SecurityToken() const {
  CheckNotLost();
  // This test comes before the forced token, so that fault has no effect until LogOn has been
  // called.
  if (m_token.empty()) return {};
  if (const auto& forced = m_core->GetFaults().SecurityToken) return *forced;
  return m_token;
}

std::shared_ptr<platform::dm::DmLibraries> SimApplication::Libraries() {
  CheckNotLost();
  std::vector<std::shared_ptr<SimLibrary>> libraries;
  for (const LibraryConfig& config : m_core->GetInstallation().Config().Libraries) {
    libraries.push_back(std::make_shared<SimLibrary>(m_core, config));
  }
  return std::make_shared<SimLibraries>(std::move(libraries));
}

std::shared_ptr<platform::dm::DmLibrary> SimApplication::CurrentLibrary() {
  CheckNotLost();
  const InstallationConfig& config = m_core->GetInstallation().Config();
  return LibraryNamed(config.CurrentLibrary.empty() ? config.PrimaryLibrary
                                                    : config.CurrentLibrary);
}

std::shared_ptr<platform::dm::DmLibrary> SimApplication::PrimaryLibrary() {
  CheckNotLost();
  return LibraryNamed(m_core->GetInstallation().Config().PrimaryLibrary);
}

// Returns null in three cases: no UI port, no choice made, or a chosen name that the installation
// lacks. The choice is not stored, so CurrentLibrary does not change.
std::shared_ptr<platform::dm::DmLibrary> SimApplication::SelectLibrary() {
  CheckNotLost();
  platform::ui::UiPort* ui = m_core->Ui();
  if (ui == nullptr) return nullptr;
  const InstallationConfig& config = m_core->GetInstallation().Config();
  std::vector<std::string> names;
  for (const LibraryConfig& library : config.Libraries) names.push_back(library.Name);
  const std::string current =
      config.CurrentLibrary.empty() ? config.PrimaryLibrary : config.CurrentLibrary;
  const std::optional<std::string> chosen = ui->ChooseLibrary(names, current);
  if (!chosen) return nullptr;
  return LibraryNamed(*chosen);
}

}  // namespace dmsim
