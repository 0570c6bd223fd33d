#pragma once

// A session on simulated libraries for the tests of the queue-loading and maintenance commands,
// with readers of the tables the commands rewrite.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/session_harness.h"
#include "support/log_lines.h"

namespace stockade::tools_test {

inline const std::string kSep(70, '-');
inline constexpr const char* kWaiting = "Waiting for user input";

// The running DM user and the primary group with full universal access.
inline constexpr std::int32_t kAdmins = 20;
inline constexpr std::int32_t kAdmin = 1001;

using testsupport::Err;
using testsupport::Warn;

class ToolsWorld {
 public:
  // A library whose running user ADMIN belongs to ADMINS (UNIV_ACCESS 255).
  testsupport::LibraryFixture& AddLibrary(const std::string& name,
                                          const dmsim::SchemaOptions& schema = {}) {
    return h.fx.AddLibrary(name, schema)
        .Group(kAdmins, "ADMINS", 255)
        .Person(kAdmin, "ADMIN", kAdmins)
        .Member(kAdmin, kAdmins);
  }
  testsupport::LibraryFixture& Lib(const std::string& name = "LIB1") { return h.fx.Library(name); }

  // Opens the DM session on the first library; the log is marked after it.
  Session& Start() {
    h.StartFusion();
    h.ui.SetStatusText(kWaiting);
    h.Mark();
    return *h.session;
  }
  Session& S() { return *h.session; }

  std::vector<std::string> Security(const std::string& library = "LIB1") {
    return h.Query(library,
                   "SELECT THING, PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.SECURITY ORDER BY "
                   "THING, PERSONORGROUP, ACCESSRIGHTS");
  }
  std::vector<std::string> Walls(const std::string& library = "LIB1") {
    return h.Query(library,
                   "SELECT TABLE_NAME, THING, PERSONORGROUP, ACCESSRIGHTS, LINK_THING, "
                   "LINK_TABLE_NAME FROM DOCSADM.STOCKADE_LINK ORDER BY TABLE_NAME, THING, "
                   "PERSONORGROUP, ACCESSRIGHTS, LINK_THING, LINK_TABLE_NAME");
  }
  std::vector<std::string> Queue(const std::string& library = "LIB1") {
    return h.Query(library,
                   "SELECT TABLE_NAME, SID, STATUS, LOCKED_BY, RETRY_COUNT, LAST_UPDATE FROM "
                   "DOCSADM.NEEDS_SECURING ORDER BY TABLE_NAME, SID, STATUS");
  }

  // The prompts of the message boxes shown, in order; cleared for the next step of a test.
  std::vector<std::string> TakeMessages() {
    std::vector<std::string> prompts;
    for (const auto& message : h.ui.Messages) prompts.push_back(message.Prompt);
    h.ui.Messages.clear();
    return prompts;
  }
  // The errors and warnings logged since the last mark.
  std::vector<std::string> Problems() {
    std::vector<std::string> lines;
    for (const std::string& line : h.LinesSinceMark()) {
      if (line.starts_with("Error:") || line.starts_with("Warning:")) lines.push_back(line);
    }
    return lines;
  }
  // The status text at each yield, recorded from now on.
  void RecordYields() {
    h.ui.OnYield = [this] { StatusAtYields.push_back(h.ui.StatusText()); };
  }
  std::vector<std::string> StatusAtYields;

  testsupport::SessionHarness h;
};

// For each statement the command runs, in turn, kept from it in two ways: the server stops
// answering from that statement on (the process killed, the server gone), or refuses that
// statement alone. Each time a fresh world from `build` (which starts the session), the command
// run by `run`, and `check` on what it left, with the server answering again. Each way ends once
// the command runs to its end without reaching the statement.
inline void InterruptAtEachStatement(const std::function<void(ToolsWorld&)>& build,
                                     const std::function<void(ToolsWorld&)>& run,
                                     const std::function<void(ToolsWorld&)>& check) {
  for (const bool stop : {true, false}) {
    for (int at = 0;; ++at) {
      SCOPED_TRACE((stop ? "stopped at statement " : "refused statement ") + std::to_string(at));
      ToolsWorld w;
      build(w);
      dmsim::Faults& faults = w.h.sim->GetFaults();
      int seen = 0;
      if (stop) {
        faults.ServerStopsAfter = at;
      } else {
        w.h.factory->RejectWhen = [&seen, at](const std::string&) -> std::optional<std::int32_t> {
          return seen++ == at ? std::optional<std::int32_t>(1205) : std::nullopt;
        };
      }
      run(w);
      const bool reached = stop ? faults.ServerStopsAfter == 0 : seen > at;
      faults.ServerStopsAfter = -1;
      w.h.factory->RejectWhen = nullptr;
      check(w);
      if (testing::Test::HasFatalFailure()) return;
      if (!reached) break;
      ASSERT_LT(at, 400);
    }
  }
}

}  // namespace stockade::tools_test
