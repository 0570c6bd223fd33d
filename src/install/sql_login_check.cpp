/*
 * Asks the user up to two yes/no questions before work on a library goes on, based on how the
 * primary library logs in to it. CheckSQLLogin upper-cases both names, ReadRemoteLogin visits the
 * primary library for the login and engine, and LoginAccepted and OracleTriggersGranted turn these
 * into questions. The session's current library is shared state: the lookup moves it and moves it
 * back, and the owner comparison then reads s.Library, so the lookup has to finish first.
 */
#include "install/sql_login_check.h"

#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"

namespace stockade {

using platform::ui::kAnswerYes;
using platform::ui::kMbQuestion;
using platform::ui::kMbYesNo;

namespace {

// The columns of RemoteLoginStatement's SELECT, in its order.
enum RemoteLoginColumn : std::size_t { kLibLoginUname, kDatabaseEngine };

}  // namespace

std::string RemoteLoginStatement(const std::string& library_upper) {
  return "SELECT LIB_LOGIN_UNAME, DATABASE_ENGINE FROM [OWNER].REMOTE_LIBRARIES WHERE "
         "LIBRARY_NAME = '" +
         SqlQuote(library_upper) + "'";
}

namespace {

// The login and engine of the library's REMOTE_LIBRARIES row in the primary library.
struct RemoteLogin {
  std::string Login;
  std::int32_t Engine = 0;
};

// A failed connection, a failed query or a missing row is not reported as such: it comes back as
// an empty Login and Engine 0, and LoginAccepted compares that empty login with the owner like any
// other.
RemoteLogin ReadRemoteLogin(Session& s, const std::string& library, const std::string& primary) {
  const std::string remembered = s.CurrentLibraryName();
  RemoteLogin remote;
  if (s.ConnectLibrary(primary)) {
    s.WriteLog("Checking SQL Login to library " + library + " from library " + primary);
    if (const auto rows = s.Sql.Query(RemoteLoginStatement(library)); rows && !rows->empty()) {
      const std::vector<std::string>& row = rows->front();
      if (row.size() > kLibLoginUname) remote.Login = row[kLibLoginUname];
      if (row.size() > kDatabaseEngine) {
        remote.Engine = static_cast<std::int32_t>(NumericValue(row[kDatabaseEngine]));
      }
    }
    s.ConnectLibrary(remembered);
  }
  return remote;
}

// A login other than the schema owner is shown as a warning; true when the user goes on.
bool LoginAccepted(Session& s, const std::string& library, const std::string& primary,
                   const std::string& login) {
  // The match is exact, letter case included: owner "OWNER1" and login "owner1" still bring up the
  // warning.
  if (s.Library.SQLOwner == login) return true;
  const std::string warning = "Warning: Your primary library database (" + primary +
                              ") does not connect to library " + library + " as " +
                              s.Library.SQLOwner;
  s.WriteLog(warning);
  if (!login.empty()) {
    s.WriteLog("(Your primary library database SQL Login to " + library + " is set to " + login +
               ")");
  }
  return s.ShowMessage(warning + "\r\nContinue anyway?", kMbYesNo | kMbQuestion) == kAnswerYes;
}

bool OracleTriggersGranted(Session& s, const std::string& library, const std::string& login) {
  s.ShowStatus("Checking Oracle Database");
  const std::string question =
      "In order to setup the Oracle triggers, you will first need to make sure that your "
      "Oracle DBA has given " +
      login + " the right to create triggers in library " + library +
      ". The syntax for this would be:\r\n\r\nGRANT CREATE TRIGGER TO " + login +
      "\r\n\r\nHas this been done?";
  return s.Messages.ShowMessage(question, kMbYesNo | kMbQuestion,
                                s.Process.AppTitle + " Oracle setup") == kAnswerYes;
}

}  // namespace

bool CheckSQLLogin(Session& session, const std::string& library_name,
                   const std::string& caller_tag) {
  Session& s = session;
  if (library_name.empty() || caller_tag.empty()) {
    s.LogError(0, "", "");
    return false;
  }
  try {
    const std::string library = ToUpper(library_name);
    auto primary_library = s.Dm.FusionApp ? s.Dm.FusionApp->PrimaryLibrary() : nullptr;
    // Thrown inside the try, so that a missing application object or primary library ends like a
    // failed DM call: logged by the handler below and answered with false.
    if (!primary_library) {
      throw platform::PlatformError(platform::kErrObjectRequired, "CheckSQLLogin",
                                    "Object required: PrimaryLibrary");
    }
    const std::string primary = ToUpper(primary_library->Name());
    if (library == primary) return true;

    const RemoteLogin remote = ReadRemoteLogin(s, library, primary);
    if (!LoginAccepted(s, library, primary, remote.Login)) return false;
    // The engine is the one recorded in the REMOTE_LIBRARIES row, not one asked of the library
    // itself. The grant question names the login from that same row.
    if (IsOracleEngine(remote.Engine)) return OracleTriggersGranted(s, library, remote.Login);
    return true;
  } catch (const platform::PlatformError& error) {
    s.LogError(error);
    return false;
  }
}

}  // namespace stockade
