#pragma once

#include <string>

namespace stockade {

class Session;

// Checks, before a library is set up or its triggers installed, that the user's primary library
// reaches it under its schema owner: the login of the library's REMOTE_LIBRARIES row in the
// primary library is compared with the owner, and a difference is shown as a warning that the
// user may pass over; on an Oracle row the user is then asked whether the login may create
// triggers. True lets the caller go on. The primary library itself passes at once. The caller
// makes the library current first; it is current again afterwards (unless the primary library
// could not be connected, in which case nothing switches back). An empty name or caller tag, or a
// run-time error, writes an error record and gives false.
bool CheckSQLLogin(Session& session, const std::string& library_name,
                   const std::string& caller_tag);

// The statement run on the primary library.
std::string RemoteLoginStatement(const std::string& library_upper);

}  // namespace stockade
