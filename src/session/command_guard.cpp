/*
 * Turns an exception that escapes a command into a returned record, then hands that record to the
 * session's log and, when asked, to a message box.
 */
#include "session/command_guard.h"

#include <cstdint>
#include <exception>

#include "platform/error.h"
#include "session/session.h"
#include "session/session_log.h"
#include "session/skipping.h"

namespace stockade {

std::optional<CaughtError> RunGuarded(Session* session, const std::string& source, ErrorBox box,
                                      const std::function<void()>& command) {
  CaughtError caught;
  try {
    command();
    return std::nullopt;
  } catch (const platform::PlatformError& error) {
    caught = {error.Number(), error.Source(), error.Description()};
  } catch (const std::exception& error) {
    caught = {platform::kErrInvalidCall, source, error.what()};
  }
  // Without a session there is no log or box to use, but the caller still gets the record.
  if (session == nullptr) return caught;
  Session& s = *session;
  Skipping([&] { s.LogError(caught.Number, caught.Source, caught.Description); });
  if (box == ErrorBox::None) return caught;
  // A separate Skipping call, so logging and showing are attempted one by one.
  Skipping([&] {
    s.ShowMessage(SessionLog::ErrorRecord(caught.Number, caught.Source, caught.Description),
                  platform::ui::kMbCritical);
  });
  return caught;
}

}  // namespace stockade
