#pragma once

#include <string>

namespace stockade {

class Session;

// A problem that stops an installation step: the text is logged, followed by a separator, and
// shown in a warning box.
void ReportInstallProblem(Session& session, const std::string& text);

// True when the running user belongs to a group with UNIV_ACCESS 255 in the current library.
// Otherwise a primary group DOCS_SUPERVISORS or DM_SUPERVISORS is raised to 255 and the user is
// told to start the program again; any other user is told that he may not administer the
// library. Both give false.
bool CheckAdministrator(Session& session, const std::string& library_name);

// True when the library's owner-qualified PROFILE ("OWNER.PROFILE") fits the 32 characters of
// NEEDS_SECURING.TABLE_NAME. Otherwise the problem is reported: the server would refuse every
// queue row the program writes, and the installed trigger, whose name variable holds 32
// characters, would queue documents under a name cut short, which no run ever claims.
bool CheckOwnerFitsQueue(Session& session, const std::string& library_name);

// The count of the user's memberships in groups with UNIV_ACCESS 255, and the raise of a group.
std::string AdministratorCountStatement(const std::string& user_upper);
std::string RaiseGroupStatement(const std::string& group_upper);

}  // namespace stockade
