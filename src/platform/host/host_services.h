#pragma once

// The Windows services the system uses, as interfaces. The Linux implementations live in host/.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/variant.h"

namespace platform::host {

// Per-user settings store: every value is text, addressed by application name, section and key.
// The system never deletes a value.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::string GetSetting(const std::string& app_name, const std::string& section,
                                 const std::string& key, const std::string& default_value) = 0;
  virtual void SaveSetting(const std::string& app_name, const std::string& section,
                           const std::string& key, const std::string& value) = 0;
};

// Read-only access to the machine registry, positioned on one key at a time.
class RegistryReader {
 public:
  virtual ~RegistryReader() = default;
  // Hive numbers: 1 HKEY_CLASSES_ROOT, 2 HKEY_CURRENT_CONFIG, 3 HKEY_CURRENT_USER,
  // 4 HKEY_LOCAL_MACHINE, 5 HKEY_USERS. False when the hive cannot be opened.
  virtual bool OpenHive(std::int32_t hive, const std::string& machine) = 0;
  // Moves onto that subkey of the current key; false (and no move) when it does not exist.
  virtual bool OpenKey(const std::string& subkey) = 0;
  // The value of that name in the current key, or an empty value.
  virtual Variant ReadValue(const std::string& value_name) = 0;
};

class RegistryReaderFactory {
 public:
  virtual ~RegistryReaderFactory() = default;
  virtual std::unique_ptr<RegistryReader> CreateRegistryReader() = 0;
};

enum class EventType { Information, Warning, Error };

// The application event log.
class EventLog {
 public:
  virtual ~EventLog() = default;
  virtual void WriteEntry(const std::string& source, const std::string& text, EventType type) = 0;
};

// A calendar date and time of day.
struct DateTime {
  int Year = 1970;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;

  // 1 = Sunday ... 7 = Saturday.
  int Weekday() const;
  // Seconds since midnight, with the milliseconds as a fraction.
  double SecondsSinceMidnight() const;
  // Days since 1970-01-01 (proleptic Gregorian).
  std::int64_t DayNumber() const;
  static DateTime FromDayNumber(std::int64_t days);
  // This date-time moved by a number of milliseconds (which may be negative).
  DateTime AddMilliseconds(std::int64_t ms) const;
  auto operator<=>(const DateTime&) const = default;
};

// The one clock and sleeper: the pause timer, the countdown, the daytime rule, the log stamps
// and the simulated server's current time all read it, so tests need no real waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime LocalNow() const = 0;
  virtual DateTime UtcNow() const = 0;
  virtual void Sleep(std::int32_t milliseconds) = 0;
};

// Computer name, workstation lock, program start and document-server files.
class System {
 public:
  virtual ~System() = default;
  // The computer's name, or nothing when it cannot be read.
  virtual std::optional<std::string> GetComputerName() = 0;
  // True when the workstation lock was requested.
  virtual bool LockWorkStation() = 0;
  // Starts a program without waiting for it; true when it started.
  virtual bool StartProgram(const std::string& program, const std::vector<std::string>& args) = 0;
  // Opens a text file in the user's viewer; true when the viewer started.
  virtual bool ViewTextFile(const std::string& path) = 0;
  // The name of the program ViewTextFile starts.
  virtual std::string TextViewerName() { return "the text viewer"; }
  // The folder of the running program.
  virtual std::string ProgramFolder() = 0;
  // The folder for the program's own state files of this user (the log when its own folder
  // cannot be written); empty when there is none.
  virtual std::string StateFolder() = 0;
  // Existence and length of a file named by a document-server path (Windows form allowed).
  virtual bool FileExists(const std::string& path) = 0;
  // Length in bytes, or -1 when the file does not exist.
  virtual std::int64_t FileLength(const std::string& path) = 0;
};

// Every host service, handed around as one bundle.
struct HostServices {
  SettingsStore* Settings = nullptr;
  RegistryReaderFactory* Registry = nullptr;
  EventLog* Events = nullptr;
  Clock* Time = nullptr;
  System* Sys = nullptr;
};

}  // namespace platform::host
