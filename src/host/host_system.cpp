/*
 * Answers questions about the workstation, starts other programs and gives access to files named
 * by Windows or Linux paths. FileExists and FileLength both send their path through MapPath, which
 * picks a base folder from the path's form, resolves the dots and then matches the elements
 * against the disk one by one. The only state is the root folder, set at construction; environment
 * variables other than the root's are read again at each call.
 */
#include "host/host_system.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QSysInfo>
#include <cctype>

namespace host {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool SameNameNoCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The entry of `folder` named `name` without regard to case; the exact name when it exists,
// else the first match in name order, else nothing.
std::optional<std::string> FindEntry(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  if (std::filesystem::exists(folder / name, ec)) return name;
  std::optional<std::string> found;
  // A folder that cannot be read ends the loop through ec instead of throwing. Directory order is
  // unspecified, so the smallest matching name is kept to make the result repeatable: with "DOCS"
  // and "Docs" on disk, "docs" finds "DOCS".
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (SameNameNoCase(entry, name) && (!found || entry < *found)) found = entry;
  }
  return found;
}

QStringList ToQt(const std::vector<std::string>& args) {
  QStringList out;
  for (const std::string& arg : args) out << QString::fromStdString(arg);
  return out;
}

}  // namespace

HostSystem::HostSystem()
    : HostSystem(qEnvironmentVariableIsEmpty("STOCKADE_DOCSERVER_ROOT")
                     ? std::filesystem::path("/")
                     : std::filesystem::path(
                           qEnvironmentVariable("STOCKADE_DOCSERVER_ROOT").toStdString())) {}

HostSystem::HostSystem(std::filesystem::path docserver_root) : m_root(std::move(docserver_root)) {
  std::error_code ec;
  // Made absolute once, so a later change of working directory does not move the root. If that
  // fails, the path stays as given.
  const auto absolute = std::filesystem::absolute(m_root, ec);
  if (!ec) m_root = absolute;
}

std::optional<std::string> HostSystem::GetComputerName() {
  const QString from_env = qEnvironmentVariable("COMPUTERNAME");
  if (!from_env.isEmpty()) return from_env.toStdString();
  const QString host_name = QSysInfo::machineHostName();
  if (host_name.isEmpty()) return std::nullopt;
  return host_name.toStdString();
}

bool HostSystem::LockWorkStation() {
  const QString loginctl = QStandardPaths::findExecutable(QStringLiteral("loginctl"));
  if (loginctl.isEmpty()) return false;
  QProcess process;
  process.start(loginctl, {QStringLiteral("lock-session")});
  // The wait is also false when loginctl could not be started. After ten seconds the process is
  // killed, and the second wait collects it before the QProcess is destroyed.
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
    return false;
  }
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool HostSystem::StartProgram(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return false;
  return QProcess::startDetached(QString::fromStdString(program), ToQt(args));
}

namespace {

// $VISUAL is often a terminal editor, which shows nothing when the program has no terminal: it is
// used only from one. Otherwise the desktop's viewer opens the file.
QStringList ViewerCommand() {
  QStringList command;
  // An unset or blank VISUAL splits into an empty list, so the fallback applies. The list returned
  // therefore has at least one element, which front() and takeFirst() in the callers depend on.
  if (isatty(STDIN_FILENO) != 0) command = QProcess::splitCommand(qEnvironmentVariable("VISUAL"));
  if (command.isEmpty()) command << QStringLiteral("xdg-open");
  return command;
}

}  // namespace

std::string HostSystem::TextViewerName() {
  return QFileInfo(ViewerCommand().front()).fileName().toStdString();
}

bool HostSystem::ViewTextFile(const std::string& path) {
  QStringList command = ViewerCommand();
  const QString program = command.takeFirst();
  // findExecutable searches PATH; the second test accepts a program given as a path relative to
  // the working directory.
  if (QStandardPaths::findExecutable(program).isEmpty() && !QFileInfo(program).isExecutable()) {
    return false;
  }
  command << QString::fromStdString(path);
  return QProcess::startDetached(program, command);
}

std::filesystem::path HostSystem::DefaultStateFolder() {
  std::filesystem::path state = qEnvironmentVariable("XDG_STATE_HOME").toStdString();
  if (state.empty() || state.is_relative()) {
    state = std::filesystem::path(QDir::homePath().toStdString()) / ".local" / "state";
  }
  return state / "stockade";
}

std::string HostSystem::StateFolder() { return DefaultStateFolder().string(); }

std::string HostSystem::ProgramFolder() {
  // applicationDirPath needs an application object. Without one the running executable's link in
  // /proc is read, and a failure there gives an empty string.
  if (QCoreApplication::instance() != nullptr) {
    return QCoreApplication::applicationDirPath().toStdString();
  }
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::filesystem::path HostSystem::MapPath(const std::string& path) const {
  std::filesystem::path base;
  std::string rest;
  // This test must come before the single backslash one, which would also match "\\server". Either
  // slash counts, so "//server/share" is a server path too.
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    base = m_root;  // \\server\share\...
    rest = path.substr(2);
  } else if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) &&
             path[1] == ':') {
    // The drive letter becomes an upper-case folder: "c:\Docs\a.txt" gives base <root>/C and rest
    // "\Docs\a.txt". "C:a.txt" is treated the same as "C:\a.txt".
    base = m_root / std::string(1, static_cast<char>(std::toupper(path[0])));  // C:\...
    rest = path.substr(2);
  } else if (!path.empty() && path[0] == '\\') {
    base = m_root;  // \dir\... on the current drive
    rest = path.substr(1);
  } else {
    std::error_code ec;
    base = "/";
    // A relative path is joined to the working directory, while an empty one yields just "/". The
    // document-server root plays no part in this branch.
    rest = path.empty() || path[0] == '/' ? path
                                          : std::filesystem::current_path(ec).string() + "/" + path;
  }

  // Elements in order; "." and ".." are resolved here, never above the base.
  std::vector<std::string> elements;
  std::string element;
  // The added slash flushes the last element, and empty elements from doubled separators are
  // dropped. "a//b/../c" leaves "a" and "c".
  for (char c : rest + '/') {
    if (!IsSeparator(c)) {
      element += c;
      continue;
    }
    if (element == "..") {
      if (!elements.empty()) elements.pop_back();
    } else if (!element.empty() && element != ".") {
      elements.push_back(element);
    }
    element.clear();
  }

  std::filesystem::path resolved = base;
  bool on_disk = true;  // whether everything so far exists, so later elements are worth a look
  for (const std::string& name : elements) {
    std::optional<std::string> entry;
    // After the first miss the remaining names are appended as given, so a path to a file not yet
    // created still maps. With root /srv and only /srv/fs/docs on disk, "\\FS\Docs\New\x.txt"
    // becomes /srv/fs/docs/New/x.txt.
    if (on_disk) entry = FindEntry(resolved, name);
    on_disk = entry.has_value();
    resolved /= entry.value_or(name);
  }
  return resolved;
}

bool HostSystem::FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(MapPath(path), ec);
}

std::int64_t HostSystem::FileLength(const std::string& path) {
  if (path.empty()) return -1;
  const std::filesystem::path local = MapPath(path);
  std::error_code ec;
  // Folders and missing files give -1, which keeps them apart from an empty file's 0.
  if (!std::filesystem::is_regular_file(local, ec)) return -1;
  const auto size = std::filesystem::file_size(local, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

}  // namespace host
