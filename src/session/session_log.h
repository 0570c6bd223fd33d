#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/host/host_services.h"
#include "session/run_options.h"

namespace stockade {

// The step separator and the end-of-batch line of the log.
inline const std::string kSeparatorLine(70, '-');
inline const std::string kBatchEndLine(70, '=');

// The dated text log. Lines that begin with "Error:" or "Warning:" (any case) are always written,
// stamped with the time; every other line only while Verbose Logging is on and not suspended. An
// exact repeat of the last line written is dropped. The file is opened and closed for each line,
// so other processes may read it at any time.
//
// A log file that cannot be opened in its folder (a program folder the user may not write, a
// folder that is gone) is written under the same name to the program's state folder instead; the
// first line there, and one event-log warning, say where the log went. When neither folder takes
// the line, that is said once (OnNoLog and the event log) and the line is lost.
class SessionLog {
 public:
  SessionLog(const RunOptions& options, platform::host::Clock& clock,
             platform::host::System* system = nullptr, platform::host::EventLog* events = nullptr);

  void WriteLog(const std::string& log_text);
  // The error record of a failed procedure, as one entry of two physical lines.
  void LogError(std::int32_t error_number, const std::string& error_source,
                const std::string& error_description);
  void LogError(const platform::PlatformError& error);

  // While at least one suspension is alive, plain lines are dropped as if Verbose Logging were
  // off; the option itself is left alone. Suspensions nest.
  class VerboseSuspension {
   public:
    VerboseSuspension(SessionLog& log, bool active);
    ~VerboseSuspension();
    VerboseSuspension(const VerboseSuspension&) = delete;
    VerboseSuspension& operator=(const VerboseSuspension&) = delete;

   private:
    SessionLog& m_log;
    bool m_active;
  };
  bool VerboseOn() const;

  // The configured file, from which each day's file name is made.
  std::string LogFileName;
  // Told the warning and the file once lines start going to the state folder, so that whoever
  // reads the program's standard error learns where the log is.
  // Called only once the fallback file has taken its first line.
  std::function<void(const std::string& warning, const std::string& file)> OnFallback;
  // Told once, with the reasons of both folders, when a line could be written nowhere.
  std::function<void(const std::string& text)> OnNoLog;
  // The "Error:" lines written so far, as given (an error record's description included): how
  // many, and the last few of them (at most kRecentErrors) that came after the first `skip`.
  static constexpr std::size_t kRecentErrors = 16;
  std::size_t ErrorLineCount() const { return m_error_count; }
  std::vector<std::string> ErrorLinesAfter(std::size_t skip) const;
  // Such a line as one line of a message: without its "Error: " and with its line breaks as
  // ": ", trimmed.
  static std::string ErrorLineText(std::string line);
  // The dated file the last line went to; empty until a line was written.
  const std::string& CurrentLogFile() const { return m_current_log_file; }
  const std::string& LastLogLine() const { return m_last_log_line; }

  // The day's file: "_" and the date "YYYYMMDD" before the last dot of the file name (not of a
  // folder name), or "_", the date and ".txt" appended when the file name has no dot.
  static std::string DayFileName(const std::string& log_file_name,
                                 const platform::host::DateTime& day);
  // The program's folder, the first word of the product name and ".LOG".
  static std::string DefaultLogFileName(const std::string& program_folder);

 private:
  // Appends the entry, moving the log to the state folder when its own folder refuses it.
  void Append(const std::string& entry, const platform::host::DateTime& now);
  void ReportNoLog(const std::string& reasons);

  const RunOptions& m_options;
  platform::host::Clock& m_clock;
  platform::host::System* m_system;
  platform::host::EventLog* m_events;
  // The configured file whose folder refused a line, and the folder its lines go to instead.
  std::string m_refused_log_file;
  std::string m_fallback_folder;
  std::string m_current_log_file;
  std::string m_last_log_line;
  std::deque<std::string> m_recent_errors;
  std::size_t m_error_count = 0;
  int m_verbose_suspensions = 0;
  bool m_no_log_reported = false;
};

}  // namespace stockade
