/*
 * Appends event entries either to the system log or to a local file, and the choice is fixed when
 * the object is built: an empty m_file means syslog. WriteEntry is the one way in; it takes the
 * mutex and hands the entry to WriteSyslog or WriteFile, both of which rely on that lock being
 * held.
 */
#include "host/host_event_log.h"

#include <syslog.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include "host/host_system.h"

namespace host {

namespace {

const char* TypeName(platform::host::EventType type) {
  switch (type) {
    case platform::host::EventType::Warning:
      return "Warning";
    case platform::host::EventType::Error:
      return "Error";
    case platform::host::EventType::Information:
      break;
  }
  return "Information";
}

int SyslogPriority(platform::host::EventType type) {
  switch (type) {
    case platform::host::EventType::Warning:
      return LOG_WARNING;
    case platform::host::EventType::Error:
      return LOG_ERR;
    case platform::host::EventType::Information:
      break;
  }
  return LOG_INFO;
}

}  // namespace

HostEventLog::HostEventLog() {
  std::error_code ec;
  // A failing exists() also returns false, so an unclear answer selects the file.
  if (!std::filesystem::exists("/dev/log", ec)) m_file = DefaultFilePath();
}

HostEventLog::HostEventLog(std::filesystem::path file) : m_file(std::move(file)) {}

std::filesystem::path HostEventLog::DefaultFilePath() {
  return HostSystem::DefaultStateFolder() / "events.log";
}

void HostEventLog::WriteEntry(const std::string& source, const std::string& text,
                              platform::host::EventType type) {
  // The openlog, syslog, closelog sequence must not be split between threads sharing this object,
  // since openlog sets state for the whole process.
  std::lock_guard lock(m_mutex);
  if (UsesSyslog()) {
    WriteSyslog(source, text, type);
  } else {
    WriteFile(source, text, type);
  }
}

void HostEventLog::WriteSyslog(const std::string& source, const std::string& text,
                               platform::host::EventType type) {
  // openlog keeps the identity pointer, so the log is closed again before `source` goes away.
  openlog(source.c_str(), LOG_PID, LOG_USER);
  // The text goes through "%s" so that a percent sign in it is not taken as a format directive.
  syslog(SyslogPriority(type), "%s", text.c_str());
  closelog();
}

void HostEventLog::WriteFile(const std::string& source, const std::string& text,
                             platform::host::EventType type) {
  // One entry per line: the lines of a multi-line text after the first are indented by a tab.
  QString entry = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz") + u' ' +
                  QString::fromLatin1(TypeName(type)) + u' ' + QString::fromStdString(source) +
                  QStringLiteral(": ");
  QString body = QString::fromStdString(text);
  // "\r\n" is replaced first; otherwise it would count as two breaks. "a\r\nb" ends up as
  // "a\n\tb".
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  entry += body.replace(u'\n', QStringLiteral("\n\t")) + u'\n';

  // The result is not checked: if the folder cannot be made, the open below fails and the entry is
  // dropped.
  QDir().mkpath(QString::fromStdString(m_file.parent_path().string()));
  QFile file(QString::fromStdString(m_file.string()));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
  // A single write keeps entries of concurrent writers from interleaving (O_APPEND).
  file.write(entry.toUtf8());
}

}  // namespace host
