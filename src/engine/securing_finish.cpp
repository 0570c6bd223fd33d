// The end of every securing: the activity entry, the finish that puts back what the securing
// took away for its own sake, and the exit after a run-time error.

#include <algorithm>
#include <optional>

#include "engine/engine_query.h"
#include "engine/securing_context.h"
#include "engine/securing_engine.h"
#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "writers/security_writers.h"

namespace stockade {

namespace {

// A date as the server gives it back, "YYYY-MM-DD", with " hh:mi:ss" and a fraction of a second
// when it has them (a 'T' may stand for the blank).
struct ReadDate {
  std::string Day;       // YYYY-MM-DD
  std::string Time;      // hh:mi:ss, "00:00:00" when the text has no time
  std::string Fraction;  // the digits after the seconds' point, empty when none
};

std::optional<ReadDate> ParseReadDate(const std::string& text) {
  auto digits = [&text](std::size_t from, std::size_t count) {
    if (text.size() < from + count) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  auto at = [&text](std::size_t i, char c) { return i < text.size() && text[i] == c; };
  if (!digits(0, 4) || !at(4, '-') || !digits(5, 2) || !at(7, '-') || !digits(8, 2)) {
    return std::nullopt;
  }
  ReadDate date{text.substr(0, 10), "00:00:00", ""};
  if (text.size() == 10) return date;
  if (!(at(10, ' ') || at(10, 'T')) || !digits(11, 2) || !at(13, ':') || !digits(14, 2) ||
      !at(16, ':') || !digits(17, 2)) {
    return std::nullopt;
  }
  date.Time = text.substr(11, 8);
  if (text.size() == 19) return date;
  if (!at(19, '.') || !digits(20, text.size() - 20)) return std::nullopt;
  date.Fraction = text.substr(20);
  return date;
}

// The read-only date as a value of the statement that writes it back. Dates go in forms that the
// server reads alike whatever its language: ISO 8601 with its 'T' on SQL Server and Sybase,
// numeric fields on Oracle. A document without a date gets none back.
std::string ReadOnlyDateValue(const Session& s, const std::string& text) {
  const bool oracle = IsOracleEngine(s.Library.DatabaseEngine);
  if (text.empty()) return "NULL";
  const std::optional<ReadDate> date = ParseReadDate(text);
  if (!date) {
    // A form this program does not know is handed to the server as it came.
    return oracle ? "TO_DATE('" + SqlQuote(text) + "', 'DD-MON-RRRR')"
                  : "TRY_CAST('" + SqlQuote(text) + "' AS DATETIME)";
  }
  if (oracle) {
    // An Oracle DATE holds whole seconds.
    return "TO_DATE('" + SqlQuote(date->Day + " " + date->Time) + "', 'YYYY-MM-DD HH24:MI:SS')";
  }
  const std::string fraction = date->Fraction.empty() ? std::string() : "." + date->Fraction;
  return "TRY_CAST('" + SqlQuote(date->Day + "T" + date->Time + fraction) + "' AS DATETIME)";
}

// Puts the document back into the read-only state that the securing took it out of.
void RestoreReadOnly(Session& s, SecuringContext& ctx) {
  s.Sql.Execute("UPDATE [OWNER].PROFILE SET STATUS = 19, READONLY_DATE = " +
                ReadOnlyDateValue(s, ctx.Entry.Facts.READONLY_DATE) +
                " WHERE DOCNUMBER = " + ctx.Doc.DN);
  ctx.Written.ReadOnlyRemoved = false;
}

}  // namespace

void SecuringEngine::AddActivityEntry(SecuringContext& ctx) {
  Session& s = m_session;
  if (ctx.Entry.Facts.DOCSERVER_OS == 11) return;
  const std::string user = RunningUser(ctx);
  s.ShowStatus("Clearing ActivityLog for Item #" + ctx.Doc.DN + " typist " + user);
  Log(kSeparatorLine);
  const std::string today = IsOracleEngine(s.Library.DatabaseEngine)
                                ? " AND TRUNC(START_DATE) = TRUNC(SYSDATE)"
                                : " AND DATEDIFF(DAY, START_DATE, GETUTCDATE()) = 0";
  const bool cleared =
      s.Sql.Execute("DELETE FROM [OWNER].ACTIVITYLOG WHERE DOCNUMBER = " + ctx.Doc.DN + today +
                    " AND TYPIST = (SELECT SYSTEM_ID FROM [OWNER].PEOPLE WHERE UPPER(USER_ID) "
                    "= '" +
                    SqlQuote(ToUpper(user)) + "')");
  m_writers.NoteActivityCleared(cleared ? ctx.Doc.DocNumber : 0, user);
  // The document stays secured without its entry; the run's exit status reports the loss.
  if (!m_writers.AddActLog(ctx.Doc.LibraryName, ctx.Doc.DocNumber, kSecuredActivityType,
                           kSecuredActivityDescription)) {
    NoteRefusal(ctx, "add the activity entry", ctx.Errors.ActivityErrors);
  }
}

SecuringEngine::Road SecuringEngine::Finish(SecuringContext& ctx, Road ending) {
  Session& s = m_session;
  Log(kSeparatorLine);
  if (ctx.Entry.Facts.STATUS == 19 && ctx.Written.ReadOnlyRemoved) {
    LogStep("Replacing Read-Only Attribute for Item #" + ctx.Doc.DN);
    RestoreReadOnly(s, ctx);
  }
  if (!ctx.Earlier.InNeedsIndexing) {
    LogStep("Removing row from NEEDS_INDEXING (If it exists)");
    s.Sql.Execute("DELETE FROM [OWNER].NEEDS_INDEXING WHERE DOCNUMBER = " + ctx.Doc.DN);
  }
  const long long seconds = WholeSecondsBetween(ctx.Entry.StartTime, s.Clock().LocalNow());
  if (seconds > 0) {
    LogStep("Notice: Processing Item #" + ctx.Doc.DN + " took " + FormatWhole(seconds) +
            " second(s)");
  }
  if (ending != Road::Done) RestoreClosedState(ctx);
  ReleaseProfileObjects();
  return ending;
}

SecuringEngine::Road SecuringEngine::ErrorExit(SecuringContext& ctx, std::int32_t number,
                                               const std::string& source,
                                               const std::string& description) {
  try {
    m_session.LogError(number, source, description);
  } catch (...) {
  }
  // Put back the read-only status this securing removed; errors are ignored here.
  if (ctx.Entry.Facts.STATUS == 19 && ctx.Written.ReadOnlyRemoved) {
    try {
      RestoreReadOnly(m_session, ctx);
    } catch (...) {
    }
  }
  RestoreClosedState(ctx);
  ReleaseProfileObjects();
  return Road::Failed;
}

void SecuringEngine::RestoreClosedState(SecuringContext& ctx) {
  // A secured document whose security was reset for the walls is marked secured again when the
  // securing fails, so that a failure never leaves it open to everyone. One that was public ends
  // as it was, public, with the rows written so far: the next securing takes it up as public
  // again and ends as one that never failed, where marked secured it would keep, under Append
  // Rights, whatever the failed securing left.
  if (!ctx.Written.SecurityReset) return;
  try {
    if (ctx.Written.MarkedSecured) {
      LogStep("Marking Item #" + ctx.Doc.DN + " unsecured again after the failed securing");
      m_writers.Set_Default_Rights(ctx.Doc.DocNumber, SecuredMark::Unsecured);
      ctx.Written.MarkedSecured = false;
    } else {
      LogStep("Marking Item #" + ctx.Doc.DN + " secured again after the failed securing");
      m_writers.Set_Default_Rights(ctx.Doc.DocNumber, SecuredMark::Secured);
    }
    ctx.Written.SecurityReset = false;
    TakeBackRunningUserRow(ctx, true);
  } catch (...) {
  }
}

bool SecuringEngine::TakeBackRunningUserRow(SecuringContext& ctx, bool failed) {
  if (ctx.Written.RunningUserRowTakenBack) return true;
  ctx.Written.RunningUserRowTakenBack = true;
  const std::string user = RunningUser(ctx);
  const std::int32_t sid = ctx.Entry.Facts.SYSTEM_ID;
  bool taken_back = true;
  // After a failure the running user's own entry may not have been written: what the securing
  // gave is taken back as though the user were no trustee, and the next securing writes it.
  if (!failed && ctx.Plan.RunningUserIsTrustee) {
    if (ctx.Plan.RunningUserRights < kRightsFull) {
      LogStep("Updating rights for " + user + " for this document");
      taken_back = m_writers.LowerClosingRow(sid, user, ctx.Plan.RunningUserRights);
    }
  } else if (!failed || (ctx.Written.RunningUserRowCreated && !ctx.Written.RowsReplaced)) {
    // Once the trustees are written the row goes whoever wrote it (this securing or one that was
    // stopped). After a failure only this securing's row goes, and not once the document's other
    // rows were replaced: it is then the closing row. Never the last row: a document without
    // any would be opened to everyone by a security repair.
    LogStep("Removing " + user + " from trustee list for this document");
    taken_back = m_writers.RemoveClosingRow(sid, user);
  }
  if (!taken_back) NoteRefusal(ctx, "take back the rights of " + user, ctx.Errors.RefusedWrites);
  return taken_back;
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
