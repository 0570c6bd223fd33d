#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace stockade {

class Session;

// Whether a guarded command's unhandled error is shown in a box besides the log.
enum class ErrorBox { None, Shown };

// A run-time error a guard caught, as it logged it: its number, the component that raised it and
// its description.
struct CaughtError {
  std::int32_t Number = 0;
  std::string Source;
  std::string Description;
};

// Runs a command where a click, the start-up or the securing run calls it: a run-time error that
// the command did not handle itself ends the command, not the program, and the caller goes on
// with what follows it. The error is logged as its record, a platform::PlatformError as it came
// and any other as error 5 of `source` (the command's procedure, "MNStockadeCleanup_Click"), and
// with ErrorBox::Shown it is shown in a critical box too; without a session it is dropped.
// Anything that is no run-time error (the end of the program) passes on. Returns the error it
// caught, nothing when the command ended without one.
std::optional<CaughtError> RunGuarded(Session* session, const std::string& source, ErrorBox box,
                                      const std::function<void()>& command);

}  // namespace stockade
