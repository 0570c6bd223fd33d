// Documents without walls whose rows a setting rewrites (remove deny rights, secure to author and
// typist, remove all security, hide deleted), with each statement of the rewrite refused in turn,
// and the settings whose rows cannot be written. The document never stands marked secured
// without a row, is never counted secured after a refusal, and nobody reads it beyond its readers
// before and those the setting gives, also once Repair Security has worked on it; the next
// securing ends as one that was never refused.

#include <gmock/gmock.h>

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::IsSubsetOf;
using ::testing::StartsWith;
using TrusteeRights = std::vector<std::pair<std::int32_t, std::int32_t>>;

struct Setting {
  const char* name;
  int remove_security;  // RunOptions::RemoveSecurity
  bool hide_deleted;    // HideDeletedDocs
  bool hide_walled;     // HideDeletedWalledDocs
  TrusteeRights security;
};

// The usual document (SYSTEM_ID `sid`), marked secured with the setting's rows, on a matter
// without a wall, secured by the system before; deleted when a hide option is ticked.
void AddDocument(EngineWorld& w, const Setting& c, std::int32_t sid = kSid) {
  auto doc = w.Doc(kOtherMatter);
  doc.SystemId = sid;
  doc.DefaultRights = 1;
  doc.StorageType = c.hide_deleted || c.hide_walled ? "D" : "A";
  w.lib->Profile(doc).Exec(
      "INSERT INTO DOCSADM.TARN_SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING, SOURCE_TIMESTAMP, "
      "SOURCE_APP) VALUES (1006, 63, " +
      std::to_string(sid) + ", '2024-01-01', 'STOCKADE')");
  for (const auto& [trustee, rights] : c.security) w.lib->Security(sid, trustee, rights);
}

void StartWith(EngineWorld& w, const Setting& c) {
  Session& s = w.Start();
  s.Options.RemoveSecurity = c.remove_security;
  s.Options.HideDeletedDocs = c.hide_deleted;
  s.Options.HideDeletedWalledDocs = c.hide_walled;
}

void RepairSecurity(EngineWorld& w) {
  ASSERT_TRUE(w.S().Sql.Execute(kRepairDenyOnly));
  ASSERT_TRUE(w.S().Sql.Execute(kRepairRowless));
}

// The statements of the rewrite among those a securing sent: from the before-copy of the history
// on, every read or write of the document's rows and every write of its mark. The history and
// audit copies are not among them: as on the walled road, their loss fails no document.
std::vector<std::size_t> RewriteStatements(const std::vector<std::string>& sent) {
  std::vector<std::size_t> rewrite;
  bool begun = false;
  for (std::size_t n = 0; n < sent.size(); ++n) {
    const std::string& statement = sent[n];
    const bool history = statement.starts_with("INSERT INTO DOCSADM.TARN_");
    begun |= history;
    if (begun && !history &&
        (statement.find("DOCSADM.SECURITY") != std::string::npos ||
         statement.starts_with("UPDATE DOCSADM.PROFILE SET DEFAULT_RIGHTS"))) {
      rewrite.push_back(n);
    }
  }
  return rewrite;
}

// The server refuses the statement that comes `n` statements from now (counted from 0), once.
void RefuseStatement(EngineWorld& w, std::size_t n) {
  w.h.factory->RejectWhen =
      [n, sent = std::size_t{0}](const std::string&) mutable -> std::optional<std::int32_t> {
    if (sent++ == n) return 1;
    return std::nullopt;
  };
}

std::set<std::string> Joined(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(NoWallRewriteTest, EachRefusedStatementFailsTheDocumentAndOpensItNoFurther) {
  const TrusteeRights deny_and_grant = {{kCarol, kDeny}, {kErin, 63}};
  const std::vector<Setting> settings = {
      {"remove_deny_rights_of_denies_only", 1, false, false, {{kCarol, kDeny}, {kDave, kDeny}}},
      {"remove_deny_rights_beside_a_grant", 1, false, false, deny_and_grant},
      {"secure_to_author_and_typist", 2, false, false, deny_and_grant},
      {"remove_all_security", 3, false, false, deny_and_grant},
      {"hide_deleted", 0, true, false, deny_and_grant},
      {"hide_deleted_walled", 0, false, true, deny_and_grant},
  };
  for (const Setting& c : settings) {
    SCOPED_TRACE(c.name);
    EngineWorld clean;
    AddDocument(clean, c);
    StartWith(clean, c);
    clean.h.factory->Executed.clear();
    ASSERT_TRUE(clean.Secure());
    const std::vector<std::string> sent = clean.h.factory->Executed;
    const std::set<std::string> given = clean.Readers();

    EngineWorld before;
    AddDocument(before, c);
    before.Start();
    const std::set<std::string> allowed = Joined(before.Readers(), given);
    RepairSecurity(before);
    const std::set<std::string> allowed_repaired = Joined(before.Readers(), given);

    const std::vector<std::size_t> rewrite = RewriteStatements(sent);
    ASSERT_FALSE(rewrite.empty());
    for (const std::size_t n : rewrite) {
      SCOPED_TRACE("refused: " + sent[n]);
      EngineWorld w;
      AddDocument(w, c);
      StartWith(w, c);
      w.h.factory->Executed.clear();
      RefuseStatement(w, n);
      EXPECT_FALSE(w.Secure());
      ASSERT_GT(w.h.factory->Executed.size(), n);
      ASSERT_EQ(w.h.factory->Executed[n], sent[n]);
      w.h.factory->RejectWhen = nullptr;

      EXPECT_EQ(w.last.Result, stockade::SecuringResult::Failed);  // a retry is counted
      ASSERT_EQ(w.last.Errors.RefusedWrites.size(), 1u);
      EXPECT_THAT(w.last.Errors.RefusedWrites.front(), StartsWith("Error: Unable to "));
      EXPECT_TRUE(w.LoggedError(w.last.Errors.RefusedWrites.front().substr(7)));
      EXPECT_FALSE(w.DefaultRights() == "1" && w.SecurityOf().empty());
      EXPECT_THAT(w.Readers(), IsSubsetOf(allowed));
      RepairSecurity(w);
      EXPECT_THAT(w.Readers(), IsSubsetOf(allowed_repaired));

      EXPECT_TRUE(w.Secure());
      EXPECT_EQ(w.SecurityOf(), clean.SecurityOf());
      EXPECT_EQ(w.DefaultRights(), clean.DefaultRights());
    }
  }
}

TEST(NoWallRewriteTest, RowsThatCannotBeWrittenLeaveTheDocumentAsItWasAndFailIt) {
  const TrusteeRights deny_and_grant = {{kCarol, kDeny}, {kErin, 63}};
  const Setting hide = {"", 0, true, false, deny_and_grant};
  const Setting hide_walled = {"", 0, false, true, deny_and_grant};
  const Setting author_and_typist = {"", 2, false, false, deny_and_grant};
  struct Case {
    const char* name;
    Setting setting;
    const char* change;  // to the library before the securing, if any
    std::int32_t sid;
    const char* why;
  };
  const char* const no_group_1 = "DELETE FROM DOCSADM.GROUPS WHERE SYSTEM_ID = 1";
  const char* const no_people = "UPDATE DOCSADM.PROFILE SET AUTHOR = 7777, TYPIST = 7778";
  const char* const nothing = nullptr;
  const std::vector<Case> cases = {
      {"hide_deleted_without_group_1", hide, no_group_1, kSid, "the library has no group with"},
      {"hide_deleted_walled_without_group_1", hide_walled, no_group_1, kSid,
       "the library has no group with"},
      {"author_and_typist_unknown", author_and_typist, no_people, kSid, "neither its author nor"},
      {"remove_deny_rights_of_sid_0",
       {"", 1, false, false, deny_and_grant},
       nothing,
       0,
       "invalid System_ID 0"},
      {"author_and_typist_of_sid_0", author_and_typist, nothing, 0, "invalid System_ID 0"},
      {"remove_all_security_of_sid_0",
       {"", 3, false, false, deny_and_grant},
       nothing,
       0,
       "invalid System_ID 0"},
      {"hide_deleted_of_sid_0", hide, nothing, 0, "invalid System_ID 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    AddDocument(w, c.setting, c.sid);
    if (c.change != nullptr) w.lib->Exec(c.change);
    StartWith(w, c.setting);
    const std::vector<std::string> rows = w.SecurityOf(c.sid);

    EXPECT_FALSE(w.Secure());
    EXPECT_EQ(w.last.Result, stockade::SecuringResult::Failed);
    EXPECT_EQ(w.SecurityOf(c.sid), rows);
    EXPECT_EQ(w.DefaultRights(), "1");
    ASSERT_EQ(w.last.Errors.RefusedWrites.size(), 1u);
    const std::string& line = w.last.Errors.RefusedWrites.front();
    EXPECT_THAT(line, StartsWith("Error: The security of Item #101 is left as it is - "));
    EXPECT_NE(line.find(c.why), std::string::npos) << line;
    EXPECT_TRUE(w.LoggedError(line.substr(7)));
  }
}

}  // namespace
}  // namespace enginetest
