/*
 * Turns a finished RunOutcome into one closing sentence, reading the outcome and changing nothing.
 * RunEndLine picks the verb, adds the counts, then puts any reason in parentheses.
 * StillClaimedClause and LeftRowsReason return an empty string when they have nothing to say, so
 * their callers need few checks.
 */
#include "run/run_outcome.h"

#include "session/text_util.h"

namespace stockade {

std::string RunCountsText(const RunOutcome& outcome) {
  std::string counts = FormatWhole(outcome.DocumentsSecured) + " secured, " +
                       FormatWhole(outcome.DocumentsFailed) + " failed";
  if (!outcome.LeftQueue.empty()) {
    counts += " (" + FormatWhole(static_cast<std::int64_t>(outcome.LeftQueue.size())) +
              " left the queue at the retry limit)";
  }
  const std::optional<std::int64_t>& queued = outcome.StillQueued;
  // No value differs from zero: a stopped run prints "0 still queued" for zero but falls to the
  // next branch without a count, while an unstopped run stays silent for both.
  if (queued && (*queued > 0 || (outcome.Cancelled && *queued == 0))) {
    counts += ", " + FormatWhole(*queued) + " still queued";
  } else if (outcome.Cancelled) {
    counts += ", the queue could not be counted";
  }
  counts += StillClaimedClause(outcome);
  if (outcome.HeldByOthers > 0) {
    counts += ", " + FormatWhole(outcome.HeldByOthers) + " held by other workstations";
  }
  return counts;
}

std::string StillClaimedClause(const RunOutcome& outcome) {
  if (outcome.StillClaimed <= 0) return "";
  return ", " + FormatWhole(outcome.StillClaimed) + " still claimed by " + outcome.MachineName;
}

std::string LeftRowsReason(const RunOutcome& outcome) {
  // LeftRows is false for a cancelled run, so a stopped line carries no reason even when NotTaken
  // is above zero.
  if (!outcome.LeftRows()) return "";
  std::string reason;
  auto add = [&](const std::string& part) { reason += (reason.empty() ? "" : "; ") + part; };
  for (const std::string& library : outcome.NotClaimedReasons) add("not claimed: " + library);
  if (outcome.NotTaken > 0) {
    // With BatchSize 50 this gives "batch size 50"; with 0 no limit applied, so 3 rows give "3
    // queued after its claim".
    add(outcome.BatchSize > 0 ? "batch size " + FormatWhole(outcome.BatchSize)
                              : FormatWhole(outcome.NotTaken) + " queued after its claim");
  }
  if (outcome.DeferredByStatus > 0) {
    add(FormatWhole(outcome.DeferredByStatus) + " deferred by DM status");
  }
  return reason;
}

std::string RunEndLine(const RunOutcome& outcome) {
  // Cancelled wins over the rest; StillClaimed alone gives "ended" without a reason.
  const char* how = outcome.Cancelled                                ? "stopped"
                    : outcome.LeftRows() || outcome.StillClaimed > 0 ? "ended"
                                                                     : "complete";
  std::string line = std::string("Security generation ") + how + ": " + RunCountsText(outcome);
  const std::string reason = LeftRowsReason(outcome);
  if (!reason.empty()) line += " (" + reason + ")";
  return line + ".";
}

}  // namespace stockade
