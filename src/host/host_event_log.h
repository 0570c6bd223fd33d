#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "platform/host/host_services.h"

namespace host {

// The application event log: the system log when the machine has one (/dev/log), else lines
// appended to $XDG_STATE_HOME/stockade/events.log (~/.local/state when the variable is unset).
// Writing never fails the caller: an entry that cannot be written is dropped.
class HostEventLog : public platform::host::EventLog {
 public:
  HostEventLog();
  // Always appends to that file.
  explicit HostEventLog(std::filesystem::path file);

  void WriteEntry(const std::string& source, const std::string& text,
                  platform::host::EventType type) override;

  bool UsesSyslog() const { return m_file.empty(); }
  const std::filesystem::path& File() const { return m_file; }

  // The file used when there is no system log, from the environment as it is now.
  static std::filesystem::path DefaultFilePath();

 private:
  void WriteSyslog(const std::string& source, const std::string& text,
                   platform::host::EventType type);
  void WriteFile(const std::string& source, const std::string& text,
                 platform::host::EventType type);

  std::filesystem::path m_file;  // empty: the system log
  std::mutex m_mutex;
};

}  // namespace host
