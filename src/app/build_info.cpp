/*
 * Turns the version numbers into the build date's text and serial number, and the DM client's
 * version into the line shown after the product name. The functions keep no state and work from
 * their arguments alone.
 */
#include "app/build_info.h"

#include "platform/host/host_services.h"
#include "session/text_util.h"

namespace stockade {

namespace {

// Trims blanks only, so that a leading line break stays.
std::string TrimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string BuildDateText(const BuildVersion& version) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Guards the table index below; a month outside 1 to 12 gives an empty text.
  if (version.Minor < 1 || version.Minor > 12) return {};
  return std::string(kMonths[version.Minor - 1]) + " " + std::to_string(version.Revision) + ", " +
         std::to_string(version.Major);
}

std::string BuildSerialText(const BuildVersion& version) {
  // For 11 January 2022, DayNumber gives 19003, and 19003 + 25569 = 44572.
  platform::host::DateTime date;
  date.Year = version.Major;
  date.Month = version.Minor;
  date.Day = version.Revision;
  // Day 0 of the serial count is 30 December 1899, 25569 days before 1 January 1970.
  return FormatWhole(date.DayNumber() + 25569);
}

std::string DmVersionText(const std::string& dm_version, const std::string& dm_patch_level) {
  std::string text = dm_version;
  if (!dm_patch_level.empty()) text += " build " + dm_patch_level;
  if (text.empty()) return text;
  text = "\r\n(rUDEZ " + text + ")";
  const std::size_t release = text.find("(Release)");
  // Both parts are trimmed around the cut: "1.2 (Release)" with no patch level ends as "(rUDEZ
  // 1.2)" after the line break, which TrimBlanks leaves in place.
  if (release != std::string::npos) {
    text = TrimBlanks(text.substr(0, release)) +
           TrimBlanks(text.substr(release + std::string("(Release)").size()));
  }
  return text;
}

}  // namespace stockade
