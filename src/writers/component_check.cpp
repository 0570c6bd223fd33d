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

// Columns of the component query.
struct ComponentRow {
  std::string DocServerLoc, ProfilePath, ComponentPath, DocServerOs, Status, Version, SubVersion;
};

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

  bool sql_only = false;
  UnavailableVersionCount = 0;
  std::vector<std::string> markings;
  // What each path's probe found, by the path upper-cased: document-server paths name the same
  // file whatever their case, and every version stored under a bad file is marked.
  std::map<std::string, FileState> probed;

  const auto handle_bad_file = [&](FileState state, const std::string& path,
                                   const ComponentRow& row) {
    const bool missing = state == FileState::Missing;
    const std::string component = "Document " + doc + " Component " + path;
    s.WriteLog(kSep);
    const std::optional<std::int32_t> version = writer_util::ParseWhole(row.Version);
    if (s.Options.MarkUnavailable && version) {
      s.WriteLog(missing
                     ? "Warning: " + component +
                           " was not found or cannot be accessed - Stockade will mark the "
                           "version unavailable"
                     : component + " is zero bytes - Stockade will mark the version unavailable");
      s.WriteLog(kSep);
      std::string marking = writer_sql::MarkVersionUnavailable(DocNumber, *version, row.SubVersion);
      if (std::find(markings.begin(), markings.end(), marking) == markings.end()) {
        ++UnavailableVersionCount;
        markings.push_back(std::move(marking));
      }
    } else {
      s.WriteLog(missing ? "Warning: " + component +
                               " was not found or cannot be accessed - may not be able to secure "
                               "this document"
                         : "Warning: " + component +
                               " is zero bytes - may not be able to secure thie document");
      s.WriteLog(kSep);
      sql_only = true;
    }
  };

  for (const std::vector<std::string>& values : *rows) {
    if (values.size() < 7) continue;
    const ComponentRow row{values[0], values[1], values[2], values[3],
                           values[4], values[5], values[6]};
    if (row.ComponentPath.empty()) continue;
    if (NumericValue(row.Status) == kNearlineStatus) {
      s.WriteLog("Notice: Version " + row.Version + " " + row.SubVersion +
                 " is stored on a nearline device - will not check status");
      continue;
    }
    std::string path = Trim(row.DocServerLoc) + Trim(row.ProfilePath) + Trim(row.ComponentPath);
    if (path.empty()) {
      s.WriteLog("Error: No document path identified for Item #" + doc + " Version " + row.Version +
                 " SubVersion " + row.SubVersion);
      continue;
    }
    if (path.find(':') != std::string::npos) {
      s.WriteLog("Document " + doc + " Version " + row.Version + " SubVersion " + row.SubVersion +
                 " is stored on " + row.DocServerLoc +
                 "  - Stockade will not check files stored on drives identified by a drive "
                 "letter.");
      continue;
    }
    const double os = NumericValue(row.DocServerOs);
    if (os == kNetworkServerOs) path = ToUncPath(path);

    const std::string key = ToUpper(path);
    if (const auto seen = probed.find(key); seen != probed.end()) {
      if (seen->second != FileState::Present) handle_bad_file(seen->second, path, row);
      continue;
    }

    FileState state = FileState::Missing;
    try {
      s.WriteLog("Checking document path " + path + " (O.S. is " + FormatWhole(os) + ")");
      platform::host::System* files = s.Host().Sys;
      if (files == nullptr) {
        throw platform::PlatformError(platform::kErrObjectRequired, "ComponentCheck",
                                      "Object required");
      }
      if (!files->FileExists(path)) {
        s.WriteLog("Choosing PathError Branch");
      } else {
        const std::int64_t length = files->FileLength(path);
        state = length < 0    ? FileState::Missing
                : length == 0 ? FileState::Empty
                              : FileState::Present;
      }
    } catch (const platform::PlatformError&) {
      // A file that cannot be looked at counts as missing.
      state = FileState::Missing;
    }
    probed.emplace(key, state);
    if (state != FileState::Present) handle_bad_file(state, path, row);
    s.WriteLog(kSep);
  }

  s.WriteLog(kSep);
  if (!markings.empty()) {
    s.WriteLog("Marking " + FormatWhole(UnavailableVersionCount) + " version(s) unavailable");
    s.WriteLog(kSep);
    for (const std::string& marking : markings) Execute(marking);
  }
  return sql_only;
}

}  // namespace stockade
