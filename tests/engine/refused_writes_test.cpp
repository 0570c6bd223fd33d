// Writes that close a document or take a reader away, refused by the server: the document fails
// and is never opened further than it was or its walls allow, and the next securing ends as one
// that was never refused. And a closed document whose walls name no one keeps a row.

#include <gmock/gmock.h>

#include <optional>
#include <set>
#include <string>

#include "engine_fixture.h"
#include "other_writer.h"

namespace enginetest {
namespace {

using ::testing::IsSubsetOf;

struct Refusal {
  const char* name;
  const char* statement;  // a text of the refused statement, as the server receives it
  std::int32_t default_rights;
  std::vector<std::pair<std::int32_t, std::int32_t>> security;
  std::vector<std::pair<std::int32_t, std::int32_t>> wall;
  bool sql_road_only = false;  // by profile, trustees are written by saves, not statements
};

TEST(RefusedWriteTest, FailsTheDocumentAndTheNextSecuringEndsAsWithoutTheRefusal) {
  const ShortLockTimeout short_timeout;
  const std::vector<Refusal> cases = {
      {"secured_mark_of_a_public_document", "SET DEFAULT_RIGHTS = 1", 0, {}, {{kCarol, 63}}},
      {"secured_mark_of_a_secured_document",
       "SET DEFAULT_RIGHTS = 1",
       1,
       {{kErin, 255}, {kCarol, 63}},
       {{kCarol, 63}, {kDave, kDeny}}},
      {"docs_users_removal",
       "DELETE FROM DOCSADM.SECURITY WHERE PERSONORGROUP = 0 AND",
       0,
       {{0, 255}},
       {{kCarol, 63}},
       true},
      {"docs_users_addition", "SELECT SYSTEM_ID, 0, 255 FROM", 0, {}, {{kDave, kDeny}}, true},
      {"closing", "AND PERSONORGROUP NOT IN", 1, {{kErin, 255}, {kCarol, 63}}, {{kCarol, 63}}},
      {"take_back",
       "DELETE FROM DOCSADM.SECURITY WHERE PERSONORGROUP = (SELECT",
       0,
       {},
       {{kLitigation, 45}, {kDave, kDeny}}},
  };
  for (const Refusal& c : cases) {
    for (const bool profile_road : {false, true}) {
      if (profile_road && c.sql_road_only) continue;
      SCOPED_TRACE(std::string(c.name) + (profile_road ? ", profile road" : ", SQL road"));
      RoadWorld clean(profile_road);
      clean.AddWalledDoc(c.default_rights, c.wall, c.security);
      clean.Start();
      ASSERT_TRUE(clean.Secure());
      const std::set<std::string> secured_readers = clean.Readers();

      RoadWorld w(profile_road);
      w.AddWalledDoc(c.default_rights, c.wall, c.security);
      w.Start();
      std::set<std::string> allowed = w.Readers();
      allowed.insert(secured_readers.begin(), secured_readers.end());
      allowed.insert("ADMIN");  // the running user, until the next securing
      {
        const OtherWriter other(w, c.statement);
        EXPECT_FALSE(w.Secure());
        ASSERT_TRUE(other.Refused());
      }
      EXPECT_EQ(w.last.Result, stockade::SecuringResult::Failed);  // a retry is counted
      ASSERT_EQ(w.last.Errors.RefusedWrites.size(), 1u);
      EXPECT_THAT(w.last.Errors.RefusedWrites.front(), testing::StartsWith("Error: Unable to "));
      EXPECT_THAT(w.last.Errors.RefusedWrites.front(),
                  testing::ContainsRegex("of Item #101 \\(.*Lock request time out"));
      EXPECT_TRUE(w.LoggedError("Lock request time out period exceeded.)"));
      EXPECT_THAT(w.Readers(), IsSubsetOf(allowed));

      w.S().Dm.CurrentProfile.reset();
      EXPECT_TRUE(w.Secure());
      EXPECT_EQ(w.SecurityOf(), clean.SecurityOf());
      EXPECT_EQ(w.DefaultRights(), clean.DefaultRights());
    }
  }
}

TEST(RefusedWriteTest, ClosedDocumentOfNoOneKeepsARowThroughASecurityRepair) {
  // The walls name someone who left, and the author and typist have left too: nobody the walls
  // or the defaults give is left to hold a row but the running user.
  constexpr std::int32_t kLeft = 9999, kAuthorLeft = 9998, kTypistLeft = 9997;
  for (const bool profile_road : {false, true}) {
    for (const std::int32_t default_rights : {0, 1}) {
      SCOPED_TRACE(std::string(profile_road ? "profile road" : "SQL road") +
                   (default_rights == 0 ? ", public" : ", secured"));
      RoadWorld w(profile_road);
      auto doc = w.Doc();
      doc.DefaultRights = default_rights;
      doc.DocServerOs = 1;
      doc.Author = kAuthorLeft;
      doc.Typist = kTypistLeft;
      w.lib->Profile(doc)
          .Exec(
              "INSERT INTO DOCSADM.VERSIONS (VERSION_ID, DOCNUMBER, VERSION, SUBVERSION, STATUS) "
              "VALUES (7001, 101, 1, '!', 17)")
          .Exec(
              "INSERT INTO DOCSADM.COMPONENTS (VERSION_ID, DOCNUMBER, PATH) VALUES (7001, 101, "
              "'F1.DOC')")
          .Wall(kMatter, "MATTER", {{kLeft, 63}});
      if (default_rights == 1) w.lib->Security(kSid, kErin, 63);
      w.Start();

      EXPECT_TRUE(w.Secure());
      EXPECT_EQ(w.SecurityOf(), std::vector<std::string>{"ADMIN=255"});
      ASSERT_TRUE(w.S().Sql.Execute(kRepairRowless));
      EXPECT_EQ(w.SecurityOf(), std::vector<std::string>{"ADMIN=255"});
      EXPECT_EQ(w.DefaultRights(), "1");
      EXPECT_EQ(w.Readers(), std::set<std::string>{"ADMIN"});
    }
  }
}

}  // namespace
}  // namespace enginetest
