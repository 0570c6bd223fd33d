#pragma once

// The simulated DM application, its libraries and their parameters, and the start-up objects.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dmsim/dm/sim_core.h"
#include "platform/dm/dm_client.h"

namespace dmsim {

class SimProfile;

// A library of the installation. Objects are light handles: every handle of one library shares
// its database and last DM error through the core.
class SimLibrary : public platform::dm::DmLibrary {
 public:
  // `config` must be one of the installation's libraries.
  SimLibrary(std::shared_ptr<SimCore> core, const LibraryConfig& config);

  std::string Name() const override { return m_name; }
  std::string UserName() const override;
  std::string PrimaryGroup() const override;
  bool IsPrimary() const override;
  void Activate() override;
  std::shared_ptr<platform::dm::DmLibraryParameters> Parameters() const override;
  std::shared_ptr<platform::dm::DmProfile> GetProfile(std::int32_t doc_number) override;
  std::shared_ptr<platform::dm::DmProject> GetProject(std::int32_t doc_number) override;
  platform::dm::DmErrorInfo ErrorInfo() const override;

 private:
  std::shared_ptr<SimProfile> Fetch(std::int32_t doc_number, const char* call);
  [[noreturn]] void Raise(std::int32_t number, const std::string& description) const;

  std::shared_ptr<SimCore> m_core;
  std::string m_name;
};

class SimLibraryParameter : public platform::dm::DmLibraryParameter {
 public:
  SimLibraryParameter(std::string name, platform::Variant value)
      : m_name(std::move(name)), m_value(std::move(value)) {}
  std::string Name() const override { return m_name; }
  platform::Variant Value() const override { return m_value; }

 private:
  std::string m_name;
  platform::Variant m_value;
};

class SimLibraryParameters : public platform::dm::DmLibraryParameters {
 public:
  // Values "True"/"False" (any case) read as Booleans and whole numbers as numbers; anything else
  // stays text.
  SimLibraryParameters(std::string library,
                       const std::vector<std::pair<std::string, std::string>>& parameters);

  std::int32_t Count() const override { return static_cast<std::int32_t>(m_items.size()); }
  std::shared_ptr<platform::dm::DmLibraryParameter> Item(std::int32_t index) const override;
  std::shared_ptr<platform::dm::DmLibraryParameter> Item(const std::string& name) const override;

 private:
  std::string m_library;
  std::vector<std::shared_ptr<SimLibraryParameter>> m_items;
};

class SimLibraries : public platform::dm::DmLibraries {
 public:
  explicit SimLibraries(std::vector<std::shared_ptr<SimLibrary>> libraries)
      : m_libraries(std::move(libraries)) {}
  std::int32_t Count() const override { return static_cast<std::int32_t>(m_libraries.size()); }
  // 1-based; an index out of range raises an error.
  std::shared_ptr<platform::dm::DmLibrary> Item(std::int32_t index) const override;

 private:
  std::vector<std::shared_ptr<SimLibrary>> m_libraries;
};

class SimApplication : public platform::dm::DmApplication {
 public:
  explicit SimApplication(std::shared_ptr<SimCore> core) : m_core(std::move(core)) {}

  void LogOn(std::uintptr_t window_handle) override;
  std::string SecurityToken() const override;
  std::shared_ptr<platform::dm::DmLibraries> Libraries() override;
  std::shared_ptr<platform::dm::DmLibrary> CurrentLibrary() override;
  std::shared_ptr<platform::dm::DmLibrary> PrimaryLibrary() override;
  std::shared_ptr<platform::dm::DmLibrary> SelectLibrary() override;

 private:
  void CheckNotLost() const;
  std::shared_ptr<SimLibrary> LibraryNamed(const std::string& name) const;

  std::shared_ptr<SimCore> m_core;
  std::string m_token;  // empty until LogOn
};

class SimLoginSession : public platform::dm::DmLoginSession {
 public:
  explicit SimLoginSession(std::shared_ptr<SimCore> core) : m_core(std::move(core)) {}
  void LogOff() override { ++m_core->Events().LogOffs; }

 private:
  std::shared_ptr<SimCore> m_core;
};

class SimVmBrowser : public platform::dm::VmBrowser {
 public:
  explicit SimVmBrowser(std::shared_ptr<SimCore> core) : m_core(std::move(core)) {}
  void Start(platform::dm::DmLoginSession* /*login*/, void* /*context*/) override {
    ++m_core->Events().VmBrowserStarts;
  }

 private:
  std::shared_ptr<SimCore> m_core;
};

}  // namespace dmsim
