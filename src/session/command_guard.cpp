#include "session/command_guard.h"

#include <cstdint>
#include <exception>

#include "platform/error.h"
#include "session/session.h"
#include "session/session_log.h"
#include "session/skipping.h"

namespace stockade {

void RunGuarded(Session* session, const std::string& source, ErrorBox box,
                const std::function<void()>& command) {
  std::int32_t number = 0;
  std::string error_source;
  std::string description;
  try {
    command();
    return;
  } catch (const platform::PlatformError& error) {
    number = error.Number();
    error_source = error.Source();
    description = error.Description();
  } catch (const std::exception& error) {
    number = platform::kErrInvalidCall;
    error_source = source;
    description = error.what();
  }
  if (session == nullptr) return;
  Session& s = *session;
  Skipping([&] { s.LogError(number, error_source, description); });
  if (box == ErrorBox::None) return;
  Skipping([&] {
    s.ShowMessage(SessionLog::ErrorRecord(number, error_source, description),
                  platform::ui::kMbCritical);
  });
}

}  // namespace stockade
