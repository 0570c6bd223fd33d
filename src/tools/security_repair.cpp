/*
 * Opens up documents that no one can reach by inserting SECURITY rows for trustee 0 with rights
 * 255. The command goes through the shared frame, which asks for confirmation after the rights
 * check, and then runs two INSERT ... SELECT statements whose row counts are added up for the
 * closing message.
 */
#include "tools/security_repair.h"

#include <cstdint>

#include "platform/ui/ui_port.h"
#include "session/library_command_frame.h"
#include "session/session.h"
#include "session/text_util.h"

namespace stockade {

const std::string& SecurityRepair::Confirmation() {
  static const std::string text =
      "This procedure will make sure every profiled item that only has "
      "DENY rights associated with it is accessible To DOCS_USERS, "
      " and that evey profiled item has at least one security entry (DOCS_USERS)"
      "\r\n\r\nAre you sure you want to continue?";
  return text;
}

void SecurityRepair::MNStockadeFix_Click() {
  Session& s = m_session;
  if (s.RefusedWhileRunBusy()) return;
  LibraryCommandFrame frame(s, {.RightsCheck = true,
                                .OwnChecksAfterRights = {[&s] {
                                  return s.ShowMessage(Confirmation(), platform::ui::kMbYesNo) ==
                                         platform::ui::kAnswerYes;
                                }},
                                .Closing = ClosingYield::EventLoop});
  if (!frame.Ready()) return;
  frame.BeginWork();
  RepairSecurity();
}

void SecurityRepair::RepairSecurity() {
  Session& s = m_session;
  std::int64_t updated = 0;

  s.ShowStatus(
      "Making sure every document with only denied users or groups is accessible to DOCS_USERS");
  s.WriteLog(kSeparatorLine);
  // A document whose one row is trustee 7 with 16711680 gains the row 0, 255. It then has two
  // rows, so running the command again passes over it. A single deny on trustee 0 itself is left
  // as it is.
  updated += s.Sql.ExecuteCounted(
      "insert into [OWNER].security(personorgroup, accessrights, thing) select 0, 255, s1.thing "
      "from [OWNER].security s1 where s1.accessrights = 16711680 and s1.personorgroup <> 0 and "
      "s1.thing in (select s.thing from [OWNER].security s group by s.thing having "
      "count(s.thing) = 1)");

  s.ShowStatus("Making sure every document has at least DOCS_USERS in security");
  s.WriteLog(kSeparatorLine);
  // A NULL in the sub-query would make NOT IN true for no profile at all.
  updated += s.Sql.ExecuteCounted(
      "insert into [OWNER].security (personorgroup, accessrights, thing) select 0, 255, "
      "system_id from [OWNER].profile where system_id not in (select distinct thing from "
      "[OWNER].security where thing is not null)");

  // The two statements cover different documents, since the first needs an existing row and the
  // second needs none, so no document is counted twice.
  s.ShowMessage(FormatWhole(updated) + " item(s) updated", platform::ui::kMbInformation);
}

}  // namespace stockade
