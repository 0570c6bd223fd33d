#pragma once

#include <string>

namespace stockade {

// The program's version, major.minor.revision, encodes its build date: year, month, day.
struct BuildVersion {
  int Major = 2026;
  int Minor = 12;
  int Revision = 12;
};
inline constexpr BuildVersion kBuildVersion{};

// "MMM D, YYYY" of the build date ("Jan 11, 2022").
std::string BuildDateText(const BuildVersion& version);
// The build date's day number counted from 30 December 1899 ("44572" for 11 January 2022).
std::string BuildSerialText(const BuildVersion& version);

// The DM client's version as the splash and About window show it after the product name: a line
// break and "(rUDEZ <version> build <patch>)", with the first "(Release)" cut out; empty when
// both are empty.
std::string DmVersionText(const std::string& dm_version, const std::string& dm_patch_level);

}  // namespace stockade
