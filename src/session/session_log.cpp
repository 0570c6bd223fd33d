/*
 * Turns each text into at most one log entry and finds a file that will take it. WriteLog trims,
 * filters and stamps the text, then Append writes it to the day's file or, when that is refused,
 * to the state folder. Errors are also counted and the latest kept in memory, so a caller can note
 * ErrorLineCount before a task and later ask ErrorLinesAfter for what was added. Write failures
 * are reported through the callbacks and the event log, not to the caller of WriteLog.
 */
#include "session/session_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "session/product_names.h"
#include "session/text_util.h"

namespace stockade {

namespace {

enum class LineKind { Plain, Error, Warning };

LineKind KindOf(const std::string& text) {
  if (StartsWithNoCase(text, "ERROR:")) return LineKind::Error;
  if (StartsWithNoCase(text, "WARNING:")) return LineKind::Warning;
  return LineKind::Plain;
}

// The label as written, the time in parentheses, then the rest of the text. The Warning rule
// takes the rest from the 9th character although its label is 8 long, so that character
// appears twice; files written that way are read by administrators' tools, so it stays.
std::string Stamp(const std::string& text, LineKind kind, const platform::host::DateTime& now) {
  // "Error: no file" becomes "Error: (time) no file". In "Warning: disk full" the 9th character is
  // the blank, which Trim removes from the rest, so the doubling shows only when text follows the
  // colon directly.
  const std::size_t label_length = kind == LineKind::Error ? 6 : 9;
  const std::size_t rest_start = kind == LineKind::Error ? 6 : 8;
  const std::string rest = rest_start < text.size() ? Trim(text.substr(rest_start)) : "";
  return text.substr(0, label_length) + " (" + FormatLogStamp(now) + ") " + rest;
}

// One entry and its CR LF at the end of the file; false, with the system's reason, when the
// line could not be written.
bool AppendLine(const std::string& file, const std::string& entry, std::string* reason = nullptr) {
  // Cleared so that an error left by an earlier call is not given as the reason for this failure.
  errno = 0;
  // Binary mode keeps the CR LF as written; text mode on Windows would add a second CR.
  std::FILE* out = std::fopen(file.c_str(), "ab");
  bool written = out != nullptr;
  if (written) {
    const std::string line = entry + "\r\n";
    written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts because buffered data may fail only when it is flushed.
    written = std::fclose(out) == 0 && written;
  }
  if (!written && reason != nullptr) {
    *reason = errno != 0 ? std::strerror(errno) : "the line could not be written";
  }
  return written;
}

}  // namespace

SessionLog::SessionLog(const RunOptions& options, platform::host::Clock& clock,
                       platform::host::System* system, platform::host::EventLog* events)
    : m_options(options), m_clock(clock), m_system(system), m_events(events) {}

bool SessionLog::VerboseOn() const { return m_options.LogMethod && m_verbose_suspensions == 0; }

void SessionLog::WriteLog(const std::string& log_text) {
  const std::string text = Trim(log_text);
  // The comparison uses the text before stamping, since the time would make repeats differ.
  if (text.empty() || text == m_last_log_line) return;
  const LineKind kind = KindOf(text);
  if (kind == LineKind::Plain && !VerboseOn()) return;
  // Set only after the verbose check, so a dropped plain line does not count as the last one.
  // Errors are counted below before the write, and thus even when no file takes them.
  m_last_log_line = text;
  if (kind == LineKind::Error) {
    ++m_error_count;
    m_recent_errors.push_back(text);
    if (m_recent_errors.size() > kRecentErrors) m_recent_errors.pop_front();
  }

  // One reading of the clock serves both the stamp and the file name, so an entry written around
  // midnight lands in the file of its own day.
  const platform::host::DateTime now = m_clock.LocalNow();
  Append(kind == LineKind::Plain ? text : Stamp(text, kind, now), now);
}

void SessionLog::Append(const std::string& entry, const platform::host::DateTime& now) {
  const std::string day_file = DayFileName(LogFileName, now);
  const std::size_t folder_end = day_file.find_last_of("\\/");
  const std::string file_name =
      folder_end == std::string::npos ? day_file : day_file.substr(folder_end + 1);
  // The fallback holds as long as LogFileName is unchanged, also across days, because the
  // configured name is compared and not the dated one. Setting another name makes the next line
  // try the new folder first.
  if (!m_refused_log_file.empty() && m_refused_log_file == LogFileName) {
    m_current_log_file = (std::filesystem::path(m_fallback_folder) / file_name).string();
    std::string reason;
    if (!AppendLine(m_current_log_file, entry, &reason))
      ReportNoLog(m_current_log_file + ": " + reason);
    return;
  }
  m_current_log_file = day_file;
  std::string reason;
  if (AppendLine(m_current_log_file, entry, &reason)) return;

  // Logging never fails its caller, but a log is not lost without a word either.
  const std::string refused = day_file + ": " + reason;
  const std::string fallback = m_system != nullptr ? m_system->StateFolder() : std::string();
  if (fallback.empty()) return ReportNoLog(refused);
  // A failure here needs no handling of its own; it shows when the warning cannot be appended.
  std::error_code ignored;
  std::filesystem::create_directories(fallback, ignored);
  const std::string folder = folder_end == std::string::npos ? "." : day_file.substr(0, folder_end);
  const std::string warning =
      "Warning: the log folder " + folder + " cannot be written; the log is written to " + fallback;
  const std::string fallback_file = (std::filesystem::path(fallback) / file_name).string();
  std::string fallback_reason;
  if (!AppendLine(fallback_file, Stamp(warning, LineKind::Warning, now), &fallback_reason)) {
    // Neither folder takes the line: the next line tries both again.
    return ReportNoLog(refused + "; " + fallback_file + ": " + fallback_reason);
  }
  AppendLine(fallback_file, entry);
  // The switch is recorded only after the fallback file took the warning. It precedes OnFallback,
  // so a callback that logs already writes to the fallback.
  m_refused_log_file = LogFileName;
  m_fallback_folder = fallback;
  m_current_log_file = fallback_file;
  if (m_events != nullptr) {
    m_events->WriteEntry(kEventLogTitle, warning, platform::host::EventType::Warning);
  }
  if (OnFallback) OnFallback(warning, m_current_log_file);
}

void SessionLog::ReportNoLog(const std::string& reasons) {
  if (m_no_log_reported) return;
  // Set before the reports go out, so a callback that logs and fails again does not start another
  // report.
  m_no_log_reported = true;
  const std::string text = "Error: no log could be written (" + reasons + ")";
  if (m_events != nullptr) {
    m_events->WriteEntry(kEventLogTitle, text, platform::host::EventType::Error);
  }
  if (OnNoLog) OnNoLog(text);
}

std::vector<std::string> SessionLog::ErrorLinesAfter(std::size_t skip) const {
  // Converts a count over all errors into an index into the kept ones. With 20 errors and 16 kept,
  // first_kept is 4: a skip of 10 starts at index 6 and gives 10 lines, while a skip of 2 gives
  // all 16, the older ones being gone.
  const std::size_t first_kept = m_error_count - m_recent_errors.size();
  const std::size_t from = skip > first_kept ? skip - first_kept : 0;
  if (from >= m_recent_errors.size()) return {};
  return {m_recent_errors.begin() + static_cast<std::ptrdiff_t>(from), m_recent_errors.end()};
}

std::string SessionLog::ErrorLineText(std::string line) {
  if (StartsWithNoCase(line, "Error: ")) line = line.substr(7);
  // Turns "Error: #5 was generated by X", a line break and "Bad" into "#5 was generated by X:
  // Bad". The replacement contains no line break, so searching again from the same place moves on.
  for (std::size_t at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n", at)) {
    line.replace(at, 2, ": ");
  }
  return Trim(line);
}

void SessionLog::LogError(std::int32_t error_number, const std::string& error_source,
                          const std::string& error_description) {
  WriteLog(ErrorRecord(error_number, error_source, error_description));
}

std::string SessionLog::ErrorRecord(std::int32_t error_number, const std::string& error_source,
                                    const std::string& error_description) {
  if (error_number == 0) {
    // Both forms begin with "Error:", which makes WriteLog keep them even when verbose logging is
    // off.
    return "Error: An unknown error occurred during this task! It was generated by " +
           error_source + "\r\n" + error_description;
  }
  return "Error: #" + std::to_string(error_number) + " was generated by " + error_source + "\r\n" +
         error_description;
}

void SessionLog::LogError(const platform::PlatformError& error) {
  LogError(error.Number(), error.Source(), error.Description());
}

SessionLog::VerboseSuspension::VerboseSuspension(SessionLog& log, bool active)
    : m_log(log), m_active(active) {
  // The destructor tests the same stored flag, so an inactive suspension leaves the count alone
  // and an active one takes back exactly its own step.
  if (m_active) ++m_log.m_verbose_suspensions;
}

SessionLog::VerboseSuspension::~VerboseSuspension() {
  if (m_active) --m_log.m_verbose_suspensions;
}

std::string SessionLog::DayFileName(const std::string& log_file_name,
                                    const platform::host::DateTime& day) {
  const std::string date = FormatDateCompact(day);
  const std::size_t folder_end = log_file_name.find_last_of("\\/");
  const std::size_t name_start = folder_end == std::string::npos ? 0 : folder_end + 1;
  const std::size_t dot = log_file_name.rfind('.');
  // A dot before name_start belongs to a folder: "C:\app.d\run" gets "_YYYYMMDD.txt" appended,
  // while "C:\logs\run.LOG" becomes "C:\logs\run_YYYYMMDD.LOG".
  if (dot == std::string::npos || dot < name_start) return log_file_name + "_" + date + ".txt";
  return log_file_name.substr(0, dot) + "_" + date + log_file_name.substr(dot);
}

std::string SessionLog::DefaultLogFileName(const std::string& program_folder) {
  std::string short_name = kProductName;
  // Cutting at the first blank gives "Stockade", hence "Stockade.LOG"; a name without a blank
  // would be used whole.
  short_name = Trim(short_name.substr(0, short_name.find(' ')));
  return (std::filesystem::path(program_folder) / (short_name + ".LOG")).string();
}

}  // namespace stockade
