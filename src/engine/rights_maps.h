#pragma once

// How a trustee's rights change for the kinds of item that do not take document rights:
// workspaces and file parts. Rights are held as decimal texts, as in the engine's trustee list.

#include <string>
#include <string_view>

namespace stockade {

// The rights a workspace trustee gets for `rights`: "255" for exactly 255, "127" from 127 to
// below 255, "45" from 0 to below 127, and "-1" (remove the trustee) below 0 or above 255, an
// explicit deny included.
std::string WorkspaceRightsMap(std::string_view rights);

// The outcome of mapping one file-part trustee's rights.
struct FilePartMapping {
  std::string Rights;   // the new rights; the old text when they stay
  std::string LogLine;  // the line to log for the mapping; empty when there is none
};

// The file-part rights for a trustee named `name` holding `rights`: no access and deny become a
// deny (logged only for no access), document levels become the file-part levels VIEW (1),
// READ-ONLY (257), NORMAL (259), ALL BUT DELETE AND CONTROL ACCESS (323) or FULL ACCESS (451), and
// anything else stays as it is with a "NOT Mapping" line. RECORDS_MANAGERS and DOCS_USERS are the
// caller's to handle; they do not go through this map.
FilePartMapping FilePartRightsMap(std::string_view name, std::string_view rights);

}  // namespace stockade
