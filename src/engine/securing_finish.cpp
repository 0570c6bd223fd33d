// The end of every securing: the activity entry, the finish that puts back what the securing
// took away for its own sake, and the exit after a run-time error.

#include <array>

#include "engine/engine_query.h"
#include "engine/securing_context.h"
#include "engine/securing_engine.h"
#include "session/session.h"
#include "session/text_util.h"
#include "writers/security_writers.h"

namespace stockade {

namespace {

// "DD-MMM-YYYY" of a date read as "YYYY-MM-DD..."; the text unchanged when it is not one.
std::string OracleDate(const std::string& text) {
  static const std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return text;
  const int month = static_cast<int>(NumericValue(text.substr(5, 2)));
  if (month < 1 || month > 12) return text;
  return text.substr(8, 2) + "-" + kMonths[month - 1] + "-" + text.substr(0, 4);
}

// Puts the document back into the read-only state that the securing took it out of.
void RestoreReadOnly(Session& s, SecuringContext& ctx) {
  const std::string date =
      IsOracleEngine(s.Library.DatabaseEngine)
          ? "TO_DATE('" + SqlQuote(OracleDate(ctx.Facts.READONLY_DATE)) + "', 'DD-MON-RRRR')"
          : "TRY_CAST('" + SqlQuote(ctx.Facts.READONLY_DATE) + "' AS DATETIME)";
  RunStatement(s, "UPDATE [OWNER].PROFILE SET STATUS = 19, READONLY_DATE = " + date +
                      " WHERE DOCNUMBER = " + ctx.DN);
  ctx.ReadOnlyRemoved = false;
}

}  // namespace

void SecuringEngine::AddActivityEntry(SecuringContext& ctx) {
  Session& s = m_session;
  if (ctx.Facts.DOCSERVER_OS == 11) return;
  const std::string user = RunningUser(ctx);
  s.ShowStatus("Clearing ActivityLog for Item #" + ctx.DN + " typist " + user);
  Log(kSeparatorLine);
  const std::string today = IsOracleEngine(s.Library.DatabaseEngine)
                                ? " AND TRUNC(START_DATE) = TRUNC(SYSDATE)"
                                : " AND DATEDIFF(DAY, START_DATE, GETUTCDATE()) = 0";
  RunStatement(s, "DELETE FROM [OWNER].ACTIVITYLOG WHERE DOCNUMBER = " + ctx.DN + today +
                      " AND TYPIST = (SELECT SYSTEM_ID FROM [OWNER].PEOPLE WHERE UPPER(USER_ID) "
                      "= '" +
                      SqlQuote(ToUpper(user)) + "')");
  m_writers.AddActLog(ctx.LibraryName, ctx.DocNumber, kSecuredActivityType,
                      kSecuredActivityDescription);
}

bool SecuringEngine::Finish(SecuringContext& ctx) {
  Session& s = m_session;
  Log(kSeparatorLine);
  if (ctx.Facts.STATUS == 19 && ctx.ReadOnlyRemoved) {
    LogStep("Replacing Read-Only Attribute for Item #" + ctx.DN);
    RestoreReadOnly(s, ctx);
  }
  if (!ctx.InNeedsIndexing) {
    LogStep("Removing row from NEEDS_INDEXING (If it exists)");
    RunStatement(s, "DELETE FROM [OWNER].NEEDS_INDEXING WHERE DOCNUMBER = " + ctx.DN);
  }
  const long long seconds = WholeSecondsBetween(ctx.StartTime, s.Clock().LocalNow());
  if (seconds > 0) {
    LogStep("Notice: Processing Item #" + ctx.DN + " took " + FormatWhole(seconds) + " second(s)");
  }
  ctx.Result = ctx.DoneFlag == 1;
  if (!ctx.Result) RestoreClosedState(ctx);
  ReleaseProfileObjects();
  return ctx.Result;
}

bool SecuringEngine::ErrorExit(SecuringContext& ctx, std::int32_t number, const std::string& source,
                               const std::string& description) {
  try {
    m_session.LogError(number, source, description);
  } catch (...) {
  }
  ctx.Result = false;
  // Put back the read-only status this securing removed; errors are ignored here.
  if (ctx.Facts.STATUS == 19 && ctx.ReadOnlyRemoved) {
    try {
      RestoreReadOnly(m_session, ctx);
    } catch (...) {
    }
  }
  RestoreClosedState(ctx);
  ReleaseProfileObjects();
  return false;
}

void SecuringEngine::RestoreClosedState(SecuringContext& ctx) {
  // A secured document whose security was reset for the walls is marked secured again when the
  // securing fails, so that a failure never leaves it open to everyone.
  if (!ctx.SecurityReset) return;
  try {
    LogStep("Marking Item #" + ctx.DN + " secured again after the failed securing");
    m_writers.Set_Default_Rights(ctx.DocNumber, 1, false);
    ctx.SecurityReset = false;
  } catch (...) {
  }
}

void SecuringEngine::ReleaseProfileObjects() {
  DmObjects& dm = m_session.Dm;
  try {
    dm.CurrentProject.reset();
    if (dm.CurrentProfile) dm.CurrentProfile->Close();
  } catch (...) {
  }
  dm.CurrentProfile.reset();
}

}  // namespace stockade
