/*
 * Builds the session's services around one shared set of outside services and answers two small
 * questions about the current state.
 */
#include "session/session.h"

#include <cstdlib>

namespace stockade {

namespace {

SessionServices WithDefaults(SessionServices services) {
  if (!services.Terminate) services.Terminate = [] { std::exit(0); };
  return services;
}

}  // namespace

Session::Session(SessionServices services)
    : m_services(WithDefaults(std::move(services))),
      Log(Options, *m_services.Host.Time, m_services.Host.Sys, m_services.Host.Events),
      Messages(*this),
      Sql(*this),
      Fusion(*this),
      Switch(*this),
      Queries(*this) {}

std::string Session::CurrentLibraryName() {
  return Dm.LibObject ? Dm.LibObject->Name() : std::string();
}

bool Session::RefusedWhileRunBusy() {
  if (!Process.IsBusy) return false;
  ShowMessage("A securing run is in progress - try again when it has finished",
              platform::ui::kMbInformation);
  return true;
}

}  // namespace stockade
