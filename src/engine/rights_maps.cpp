/*
 * Translates document rights into the levels a workspace or a file part takes, by testing the
 * number read from the text against fixed values and bands. Neither map keeps state or writes a
 * log: the file-part map returns its log line with the result.
 */
#include "engine/rights_maps.h"

#include "session/text_util.h"

namespace stockade {

std::string WorkspaceRightsMap(std::string_view rights) {
  const double r = NumericValue(rights);
  if (r < 0 || r > 255) return "-1";
  // The bands are tested from the top down, so "200" gives "127" and "126" gives "45".
  if (r == 255) return "255";
  if (r >= 127) return "127";
  return "45";
}

FilePartMapping FilePartRightsMap(std::string_view name, std::string_view rights) {
  const double r = NumericValue(rights);
  const std::string from =
      "Mapping security for " + std::string(name) + " from " + std::string(rights) + " to ";
  if (r == 0) return {"16711680", from + "DENY (16711680)"};
  if (r == 16711680) return {"16711680", ""};
  if (r == 3 || r == 7 || r == 11) return {"259", "Edit allowed - " + from + "NORMAL (259)"};
  if (r == 1 || r == 2 || r == 4 || r == 5) return {"1", from + "VIEW (1)"};
  if (r == 6 || r == 8 || r == 9 || r == 10 || r == 12 || r == 13) {
    return {"257", from + "READ-ONLY (257)"};
  }
  if (r >= 14 && r <= 63) return {"259", from + "NORMAL (259)"};
  if (r >= 64 && r <= 127) return {"323", from + "ALL BUT DELETE AND CONTROL ACCESS (323)"};
  if (r >= 128 && r <= 255) return {"451", from + "FULL ACCESS (451)"};
  // Levels already mapped, such as 257 or 451, match no test above and come back unchanged.
  return {std::string(rights),
          "NOT Mapping security for " + std::string(name) + " from " + std::string(rights)};
}

}  // namespace stockade
