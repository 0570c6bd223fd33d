// A public document taken up for securing and interrupted (a write refused, the server stopped
// at any statement) is never left with everyone reading beside the secured mark, and the next
// securing never leaves a reader that a securing without the interruption does not: under
// Append Rights, which keeps the rows of a secured document, as without it.

#include <gmock/gmock.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "other_writer.h"

namespace enginetest {
namespace {

using ::testing::IsSubsetOf;

using Rows = std::vector<std::pair<std::int32_t, std::int32_t>>;

struct Walls {
  const char* name;
  Rows wall;  // the matter's wall; an option row -1 with 1 turns Append Rights on
};

// LITIGATION is ADMIN (the running user), CAROL and DAVE.
const std::vector<Walls> kWalls = {
    {"Append Rights, naming the author and typist",
     {{-1, 1}, {kLitigation, 45}, {kAlice, 63}, {kBob, 63}}},
    {"Append Rights, naming neither author nor typist",
     {{-1, 1}, {kLitigation, 45}, {kDave, kDeny}}},
    {"Append Rights, exclusionary", {{-1, 1}, {kDave, kDeny}, {kErin, kDeny}}},
    {"without Append Rights", {{kLitigation, 45}, {kDave, kDeny}}},
};

// The starting rows of the public document: none, or the everyone row that unsecuring leaves.
const std::vector<std::pair<const char*, Rows>> kStarts = {
    {"without rows", {}},
    {"with the everyone row", {{0, 255}}},
};

struct Scenario {
  bool profile_road;
  const Walls* walls;
  const Rows* security;
};

// Every scenario: both roads, each wall, each start.
template <typename Body>
void ForEachScenario(Body body) {
  for (const bool profile_road : {false, true}) {
    for (const Walls& walls : kWalls) {
      for (const auto& [start_name, security] : kStarts) {
        SCOPED_TRACE(std::string(profile_road ? "profile road, " : "SQL road, ") + walls.name +
                     ", " + start_name);
        body(Scenario{profile_road, &walls, &security});
      }
    }
  }
}

// A world holding the scenario's public document, started.
struct PublicDocWorld : RoadWorld {
  explicit PublicDocWorld(const Scenario& scenario) : RoadWorld(scenario.profile_road) {
    AddWalledDoc(0, scenario.walls->wall, *scenario.security);
    Start();
  }

  std::vector<std::string> DocsUsersRows() {
    std::vector<std::string> rows = SecurityOf();
    std::erase_if(rows, [](const std::string& row) { return !row.starts_with("DOCS_USERS="); });
    return rows;
  }

  // Secures the document again once the interruption is over.
  bool SecureAgain() {
    Faults().ServerStopsAfter = -1;
    S().Dm.CurrentProfile.reset();
    return Secure();
  }
};

// What a securing without interruption makes of the scenario's document.
struct CleanRun {
  explicit CleanRun(const Scenario& scenario) : w(scenario) {
    before = w.Readers();
    const std::size_t first = w.h.factory->Executed.size();
    done = w.Secure();
    statements.assign(w.h.factory->Executed.begin() + static_cast<std::ptrdiff_t>(first),
                      w.h.factory->Executed.end());
    rows = w.SecurityOf();
    readers = w.Readers();
    docs_users = w.DocsUsersRows();
    default_rights = w.DefaultRights();
  }

  // Whom an interrupted securing may leave reading: the readers before it, those the walls
  // give, and the running user, whose row closes the document while it is written.
  std::set<std::string> Allowed() const {
    std::set<std::string> allowed = before;
    allowed.insert(readers.begin(), readers.end());
    allowed.insert("ADMIN");
    return allowed;
  }

  PublicDocWorld w;
  bool done = false;
  std::set<std::string> before;
  std::vector<std::string> statements;  // as the server received them
  std::vector<std::string> rows;
  std::set<std::string> readers;
  std::vector<std::string> docs_users;
  std::string default_rights;
};

// After any interruption: no reader beyond those allowed, and, once the document is marked
// secured, no DOCS_USERS row that the walls do not give.
void ExpectNoReaderAdded(PublicDocWorld& w, const CleanRun& clean) {
  EXPECT_THAT(w.Readers(), IsSubsetOf(clean.Allowed()));
  if (w.DefaultRights() == "1") {
    EXPECT_THAT(w.DocsUsersRows(), IsSubsetOf(clean.docs_users));
  }
}

bool IsWrite(const std::string& statement) {
  for (const char* verb : {"INSERT ", "UPDATE ", "DELETE "}) {
    if (statement.starts_with(verb)) return true;
  }
  return false;
}

TEST(InterruptedPublicSecuringTest, RefusedWriteIsFollowedByASecuringEqualToACleanOne) {
  const ShortLockTimeout short_timeout;
  ForEachScenario([](const Scenario& scenario) {
    const CleanRun clean(scenario);
    ASSERT_TRUE(clean.done);
    int writes = 0;
    for (std::size_t i = 0; i < clean.statements.size(); ++i) {
      const std::string& statement = clean.statements[i];
      if (!IsWrite(statement)) continue;
      ++writes;
      // The same text may have come before: it is refused where it came in the clean securing.
      const auto occurrence = std::count_if(
          clean.statements.begin(), clean.statements.begin() + static_cast<std::ptrdiff_t>(i + 1),
          [&](const std::string& earlier) { return earlier.find(statement) != std::string::npos; });
      SCOPED_TRACE("refused: " + statement);
      PublicDocWorld w(scenario);
      bool done = false;
      {
        const OtherWriter other(w, statement, static_cast<int>(occurrence));
        done = w.Secure();
        ASSERT_TRUE(other.Refused());
      }
      ExpectNoReaderAdded(w, clean);
      // A document that failed ends as it was taken up: public.
      if (!done) {
        EXPECT_EQ(w.DefaultRights(), "0");
      }

      EXPECT_TRUE(w.SecureAgain());
      EXPECT_EQ(w.SecurityOf(), clean.rows);
      EXPECT_EQ(w.DefaultRights(), clean.default_rights);
    }
    EXPECT_GT(writes, 3);
  });
}

TEST(InterruptedPublicSecuringTest, RefusedProfileSaveIsFollowedByASecuringEqualToACleanOne) {
  ForEachScenario([](const Scenario& scenario) {
    if (!scenario.profile_road) return;
    const CleanRun clean(scenario);
    PublicDocWorld w(scenario);
    w.Faults().ProfilesNotSaving = {kDoc};
    EXPECT_FALSE(w.Secure());
    ExpectNoReaderAdded(w, clean);
    EXPECT_EQ(w.DefaultRights(), "0");

    w.Faults().ProfilesNotSaving.clear();
    EXPECT_TRUE(w.SecureAgain());
    EXPECT_EQ(w.SecurityOf(), clean.rows);
    EXPECT_EQ(w.DefaultRights(), clean.default_rights);
  });
}

TEST(InterruptedPublicSecuringTest, StoppedSecuringIsFollowedByNoReaderBeyondACleanOnes) {
  ForEachScenario([](const Scenario& scenario) {
    const CleanRun clean(scenario);
    ASSERT_TRUE(clean.done);
    bool stopped = true;
    for (int steps = 0; stopped; ++steps) {
      SCOPED_TRACE("stopped after " + std::to_string(steps) + " statement(s)");
      ASSERT_LT(steps, 200);
      PublicDocWorld w(scenario);
      w.Faults().ServerStopsAfter = steps;
      w.Secure();
      stopped = w.Faults().ServerStopsAfter == 0;
      ExpectNoReaderAdded(w, clean);

      EXPECT_TRUE(w.SecureAgain());
      const std::set<std::string> readers = w.Readers();
      EXPECT_THAT(readers, IsSubsetOf(clean.readers));
      EXPECT_THAT(w.DocsUsersRows(), IsSubsetOf(clean.docs_users));
      // The author and typist are never left out where a clean securing lets them read.
      for (const char* person : {"ALICE", "BOB"}) {
        EXPECT_EQ(readers.contains(person), clean.readers.contains(person)) << person;
      }
    }
  });
}

}  // namespace
}  // namespace enginetest
