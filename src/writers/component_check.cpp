// The check of a document's stored files on the document server, which decides whether the
// document can go through the DM client's profile object at all.

#include <algorithm>
#include <map>

#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"
#include "writers/security_writers.h"
#include "writers/writer_statements.h"
#include "writers/writer_util.h"

namespace stockade {

using writer_util::kSep;

namespace {

// VERSIONS.STATUS of a version kept on a nearline device, whose file is never probed.
constexpr std::int32_t kNearlineStatus = 17;
// PROFILE.DOCSERVER_OS of a document server reached by a network (UNC) path.
constexpr std::int32_t kNetworkServerOs = 1;

enum class FileState { Present, Missing, Empty };

// A network path as the document server gives it ("/server/share/..." or "server\share\...")
// in the "\\server\share\..." form.
std::string ToUncPath(std::string path) {
  path.erase(0, path.find_first_not_of('/'));
  while (!path.starts_with("\\\\")) path.insert(0, 1, '\\');
  return path;
}

// The columns of the component query, in the order its SELECT names them.
enum ComponentColumn : std::size_t {
  kDocServerLoc,
  kProfilePath,
  kComponentPath,
  kDocServerOs,
  kStatus,
  kVersion,
  kSubVersion,
  kComponentColumns
};

// Columns of the component query.
struct ComponentRow {
  std::string DocServerLoc, ProfilePath, ComponentPath, DocServerOs, Status, Version, SubVersion;
};

// What the check of one document's components has found so far.
struct ComponentScan {
  std::int32_t DocNumber;
  std::string Doc;  // the document number as text
  // The statements that mark versions unavailable, each once, run after every file is probed:
  // one for each version marked.
  std::vector<std::string> Markings;
  // What each path's probe found, by the path upper-cased: document-server paths name the same
  // file whatever their case, and every version stored under a bad file is marked.
  std::map<std::string, FileState> Probed;
  // A bad file was left unmarked: the trustees are to be written by SQL only.
  bool SqlOnly = false;
};

// A missing or empty file: its version is marked unavailable where the options ask for it,
// else the document is left to SQL.
void HandleBadFile(Session& s, ComponentScan& scan, FileState state, const std::string& path,
                   const ComponentRow& row) {
  const bool missing = state == FileState::Missing;
  const std::string component = "Document " + scan.Doc + " Component " + path;
  s.WriteLog(kSep);
  const std::optional<std::int32_t> version = writer_util::ParseWhole(row.Version);
  if (s.Options.MarkUnavailable && version) {
    s.WriteLog(missing ? "Warning: " + component +
                             " was not found or cannot be accessed - Stockade will mark the "
                             "version unavailable"
                       : component + " is zero bytes - Stockade will mark the version unavailable");
    s.WriteLog(kSep);
    std::string marking =
        writer_sql::MarkVersionUnavailable(scan.DocNumber, *version, row.SubVersion);
    if (std::find(scan.Markings.begin(), scan.Markings.end(), marking) == scan.Markings.end()) {
      scan.Markings.push_back(std::move(marking));
    }
  } else {
    s.WriteLog(missing ? "Warning: " + component +
                             " was not found or cannot be accessed - may not be able to secure "
                             "this document"
                       : "Warning: " + component +
                             " is zero bytes - may not be able to secure thie document");
    s.WriteLog(kSep);
    scan.SqlOnly = true;
  }
}

// The path of a component's file as it is probed; empty (with the reason logged) for a version
// whose file is not probed.
std::string ProbedPath(Session& s, const ComponentRow& row, const std::string& doc, double os) {
  if (NumericValue(row.Status) == kNearlineStatus) {
    s.WriteLog("Notice: Version " + row.Version + " " + row.SubVersion +
               " is stored on a nearline device - will not check status");
    return {};
  }
  std::string path = Trim(row.DocServerLoc) + Trim(row.ProfilePath) + Trim(row.ComponentPath);
  if (path.empty()) {
    s.WriteLog("Error: No document path identified for Item #" + doc + " Version " + row.Version +
               " SubVersion " + row.SubVersion);
    return {};
  }
  if (path.find(':') != std::string::npos) {
    s.WriteLog("Document " + doc + " Version " + row.Version + " SubVersion " + row.SubVersion +
               " is stored on " + row.DocServerLoc +
               "  - Stockade will not check files stored on drives identified by a drive "
               "letter.");
    return {};
  }
  if (os == kNetworkServerOs) path = ToUncPath(path);
  return path;
}

FileState ProbeFile(Session& s, const std::string& path, double os) {
  try {
    s.WriteLog("Checking document path " + path + " (O.S. is " + FormatWhole(os) + ")");
    platform::host::System* files = s.Host().Sys;
    if (files == nullptr) {
      throw platform::PlatformError(platform::kErrObjectRequired, "ComponentCheck",
                                    "Object required");
    }
    if (!files->FileExists(path)) {
      s.WriteLog("Choosing PathError Branch");
      return FileState::Missing;
    }
    const std::int64_t length = files->FileLength(path);
    return length < 0 ? FileState::Missing : length == 0 ? FileState::Empty : FileState::Present;
  } catch (const platform::PlatformError&) {
    // A file that cannot be looked at counts as missing.
    return FileState::Missing;
  }
}

void CheckComponent(Session& s, ComponentScan& scan, const ComponentRow& row) {
  if (row.ComponentPath.empty()) return;
  const double os = NumericValue(row.DocServerOs);
  const std::string path = ProbedPath(s, row, scan.Doc, os);
  if (path.empty()) return;

  const std::string key = ToUpper(path);
  if (const auto seen = scan.Probed.find(key); seen != scan.Probed.end()) {
    if (seen->second != FileState::Present) HandleBadFile(s, scan, seen->second, path, row);
    return;
  }

  const FileState state = ProbeFile(s, path, os);
  scan.Probed.emplace(key, state);
  if (state != FileState::Present) HandleBadFile(s, scan, state, path, row);
  s.WriteLog(kSep);
}

}  // namespace

bool SecurityWriters::ComponentCheck(std::int32_t DocNumber) {
  Session& s = m_session;
  const std::string doc = FormatWhole(DocNumber);
  s.ShowStatus("Checking components and version status for Item #" + doc);
  s.WriteLog(kSep);

  // The rows are copied before anything yields or probes; the markings run after them.
  const auto rows = Query(writer_sql::ActiveComponents(DocNumber));
  if (!rows || rows->empty()) {
    s.WriteLog("No active components found for Item #" + doc);
    return true;
  }

  m_unavailable_versions = 0;
  ComponentScan scan{.DocNumber = DocNumber, .Doc = doc};
  for (const std::vector<std::string>& values : *rows) {
    if (values.size() < kComponentColumns) continue;
    const ComponentRow row{values[kDocServerLoc], values[kProfilePath], values[kComponentPath],
                           values[kDocServerOs],  values[kStatus],      values[kVersion],
                           values[kSubVersion]};
    CheckComponent(s, scan, row);
  }
  m_unavailable_versions = static_cast<std::int32_t>(scan.Markings.size());

  s.WriteLog(kSep);
  if (!scan.Markings.empty()) {
    s.WriteLog("Marking " + FormatWhole(m_unavailable_versions) + " version(s) unavailable");
    s.WriteLog(kSep);
    for (const std::string& marking : scan.Markings) Execute(marking);
  }
  return scan.SqlOnly;
}

}  // namespace stockade
