#pragma once

// Error numbers the simulated DM objects report, as a raised platform::PlatformError or as the last
// DM error of a library or profile (DmErrorInfo).

#include <cstdint>

namespace dmsim {

// The remote object went away (a lost application object).
inline constexpr std::int32_t kErrServerUnavailable = 462;
// Subscript out of range: a parameter index beyond the collection.
inline constexpr std::int32_t kErrSubscriptOutOfRange = 9;
// Type mismatch: a profile column set to a value that is not a number.
inline constexpr std::int32_t kErrTypeMismatch = 13;

constexpr std::int32_t DmError(std::uint32_t code) { return static_cast<std::int32_t>(code); }

inline constexpr std::int32_t kDmErrDocumentNotFound = DmError(0x80040201u);
inline constexpr std::int32_t kDmErrOpenFailed = DmError(0x80040202u);
inline constexpr std::int32_t kDmErrNotOpen = DmError(0x80040203u);
inline constexpr std::int32_t kDmErrAccessDenied = DmError(0x80040204u);
inline constexpr std::int32_t kDmErrUnknownTrustee = DmError(0x80040205u);
inline constexpr std::int32_t kDmErrSaveFailed = DmError(0x80040206u);
inline constexpr std::int32_t kDmErrDatabase = DmError(0x80040207u);
inline constexpr std::int32_t kDmErrUnknownLibrary = DmError(0x80040208u);
inline constexpr std::int32_t kDmErrUnknownColumn = DmError(0x80040209u);
inline constexpr std::int32_t kDmErrUnknownParameter = DmError(0x8004020Au);
inline constexpr std::int32_t kDmErrProfileUnavailable = DmError(0x8004020Bu);

}  // namespace dmsim
