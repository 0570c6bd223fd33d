/*
 * Decides whether an installation may go on in the current library: the user must belong to a
 * group with full access, and the owner-qualified PROFILE name must fit the queue's name column.
 * Both checks answer with a bool and report a refusal themselves, so a caller has only to stop on
 * false. The statement builders compare with UPPER(...) columns and so need their argument in
 * upper case already.
 */
#include "install/install_checks.h"

#include "session/session.h"
#include "session/text_util.h"

namespace stockade {

void ReportInstallProblem(Session& session, const std::string& text) {
  session.WriteLog(text);
  session.WriteLog(kSeparatorLine);
  session.ShowMessage(text, platform::ui::kMbExclamation);
}

bool CheckOwnerFitsQueue(Session& session, const std::string& library_name) {
  constexpr std::size_t kTableNameWidth = 32;
  const std::string queued = session.Library.SQLOwner + ".PROFILE";
  // ".PROFILE" takes 8 characters, so an owner of 24 just fits (24 + 8 = 32), while one of 25
  // gives 33 and is reported.
  if (queued.size() <= kTableNameWidth) return true;  // an owner is a plain identifier
  ReportInstallProblem(session, "Error: the table name " + queued + " of library " + library_name +
                                    " is longer than the " + std::to_string(kTableNameWidth) +
                                    " characters that NEEDS_SECURING holds - setup stopped");
  return false;
}

std::string AdministratorCountStatement(const std::string& user_upper) {
  return "SELECT COUNT(*) FROM [OWNER].PEOPLEGROUPS WHERE PEOPLE_SYSTEM_ID = (SELECT SYSTEM_ID "
         "FROM [OWNER].PEOPLE WHERE UPPER(USER_ID) = '" +
         SqlQuote(user_upper) +
         "') AND GROUPS_SYSTEM_ID IN (SELECT SYSTEM_ID FROM [OWNER].GROUPS WHERE UNIV_ACCESS = "
         "255)";
}

std::string RaiseGroupStatement(const std::string& group_upper) {
  return "UPDATE [OWNER].GROUPS SET UNIV_ACCESS = 255 WHERE UPPER(GROUP_ID) = '" +
         SqlQuote(group_upper) + "'";
}

bool CheckAdministrator(Session& session, const std::string& library_name) {
  Session& s = session;
  if (!s.Dm.LibObject) {
    throw platform::PlatformError(platform::kErrObjectRequired, "CheckAdministrator",
                                  "Object required: LibObject");
  }
  const std::string user = s.Dm.LibObject->UserName();
  const std::string group = s.Dm.LibObject->PrimaryGroup();
  const auto rows = s.Sql.Query(AdministratorCountStatement(ToUpper(user)));
  // A query that gives no rows object is treated like a count of 0: the code goes on to the
  // primary group instead of granting access.
  if (rows && NumericValue(rows->FirstValue()) > 0) return true;

  const std::string group_upper = ToUpper(group);
  if (group_upper == "DOCS_SUPERVISORS" || group_upper == "DM_SUPERVISORS") {
    // The upper-cased name matches the UPPER(GROUP_ID) comparison in the statement; the message
    // below shows the group as the library spells it.
    s.Sql.Execute(RaiseGroupStatement(group_upper));
    s.ShowMessage("Note: Your primary group (" + group + ") in library " + library_name +
                      " did not have UNIV_ACCESS = 255. I changed this value for you; please exit "
                      "and restart Stockade and re-try this function",
                  platform::ui::kMbInformation);
    return false;
  }
  ReportInstallProblem(
      s, "Error: You are not authorized to administer Stockade in library " + library_name);
  return false;
}

}  // namespace stockade
