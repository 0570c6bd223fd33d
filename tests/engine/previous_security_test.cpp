// What the document's present security says before its walls are applied: a secured document
// without a full-control trustee is made public first, the author and typist keep the rights they
// hold, and whether the trustees are written by SQL or through the profile object.

#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class PreviousSecurityTest : public EngineTest {};

// Each case walls the document on its matter and secures it once. What varies is the rows and the
// secured mark it starts with, and these decide whether ALICE's present 63 counts. In the first,
// second and fourth cases the document is taken as unsecured, so her 63, where she has it, is
// passed over and she is written with 255. In the third, ADMIN's 255 keeps the document secured
// and ALICE stays at 63, not the wall's 45.
TEST_F(PreviousSecurityTest, SecuredDocumentWithoutFullControlTrusteeIsMadePublicFirst) {
  // The wall is exclusionary (DAVE denied) and gives the author 45 by pseudo trustee, so she is
  // written with the rights she keeps: 255 once the document was found unsecured, otherwise the
  // 63 she holds now.
  struct Case {
    const char* name;
    // Goes into the profile's DEFAULT_RIGHTS: 1 marks the document as secured, 0 as not secured.
    std::int32_t default_rights;
    // Trustee and rights pairs put into the security table before the securing; trustee 0 is
    // everyone, whose 255 does not count as a trustee with full control.
    std::vector<std::pair<std::int32_t, std::int32_t>> rows;
    const char* line;
    const char* alice;
  };
  for (const Case& c : {
           Case{"no rows",
                1,
                {},
                "No trustees found in Security table for document 101 - "
                "resetting Default_Rights status to 0",
                "ALICE=255"},
           Case{"only everyone has full control",
                1,
                {{0, 255}, {kAlice, 63}},
                "There are NO trustees that are granted full control to this document - "
                "Stockade must assume it is unsecured",
                "ALICE=255"},
           Case{"a person has full control",
                1,
                {{kAdmin, 255}, {kAlice, 63}},
                "Author rights will be 63",
                "ALICE=63"},
           Case{"not secured",
                0,
                {{0, 255}, {kAlice, 63}},
                "Document 101 is not secured - no need to determine Author and Typist Rights",
                "ALICE=255"},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    auto doc = w.Doc();
    doc.DefaultRights = c.default_rights;
    w.lib->Profile(doc).Wall(kMatter, "MATTER", {{-2, 45}, {kDave, kDeny}});
    for (const auto& [trustee, rights] : c.rows) w.lib->Security(kSid, trustee, rights);
    w.Start();

    EXPECT_TRUE(w.Secure());
    EXPECT_TRUE(w.Logged(c.line));
    // The security table is looked into only when the profile says the document is secured; with 0
    // the question is settled without it.
    EXPECT_EQ(w.Logged("Checking for trustees in Security table"), c.default_rights == 1);
    // ElementsAre asks for the whole list in this order, so it also shows that ADMIN's old 255 is
    // gone in the third case: the rows are replaced, not added to.
    EXPECT_THAT(w.SecurityOf(), ElementsAre(c.alice, "BOB=255", "DAVE=16711680", "DOCS_USERS=255"));
    // The mark ends as 1 in each case, also where it began as 0 or was reset to 0 on the way.
    EXPECT_EQ(w.DefaultRights(), "1");
  }
}

// Five of the six cases give a reason not to look at the document's files, and each must log its
// own reason. Only the "y" case gets as far as looking, which also shows that the setting is read
// without regard to case. It finds no active component, so it too ends with the trustees written
// by SQL.
TEST_F(PreviousSecurityTest, WriteModeIsSqlUnlessTheFilesMustBeChecked) {
  struct Case {
    const char* name;
    const char* network_security;  // DOCSPARMS.NETWORK_SECURITY
    const char* storage_type;
    std::int32_t docserver_os;
    const char* line;
    bool files_checked = false;
  };
  for (const Case& c : {
           Case{"network security off", "N", "A", 8,
                "Not checking components - Network Security is not enabled"},
           Case{"network security in lower case", "y", "A", 8,
                "No active components found for Item #101", true},
           Case{"paper", "Y", "P", 8, "Not checking components - this is a Paper document"},
           Case{"docserver 0", "Y", "A", 0, "Not checking components - DocServer_OS = 0"},
           Case{"docserver 5", "Y", "A", 5, "Not checking components - DocServer_OS = 5"},
           Case{"docserver 11", "Y", "A", 11, "Not checking components - DocServer_OS = 11"},
       }) {
    SCOPED_TRACE(c.name);
    dmsim::SchemaOptions schema;
    // The setting belongs to the schema the library is created with, so it must be filled in
    // before the EngineWorld is made.
    schema.NetworkSecurity = c.network_security;
    EngineWorld w(schema);
    auto doc = w.Doc();
    doc.StorageType = c.storage_type;
    doc.DocServerOs = c.docserver_os;
    w.lib->Profile(doc).Security(kSid, 0, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
    w.Start();

    EXPECT_TRUE(w.Secure());
    EXPECT_TRUE(w.Logged(c.line));
    // Exactly one reason is logged when the check is skipped, and none when it is made.
    EXPECT_EQ(w.CountLogged("Not checking components"), c.files_checked ? 0 : 1);
    EXPECT_TRUE(w.Logged("This item will not be secured via the API"));
    EXPECT_THAT(w.SecurityOf(), Contains("CAROL=63"));
  }
}

// For the first three kinds the look into the security table is left out although the document is
// marked secured. The last case shows that object type 1 alone does not make a record: with RECORD
// at N the table is read as for an ordinary document.
TEST_F(PreviousSecurityTest, WorkspacesRecordsAndFilePartsReadNoSecurityRows) {
  struct Case {
    const char* name;
    const char* pd_obj_type;
    std::vector<std::pair<std::string, std::string>> extra;
    bool reads_security;
  };
  for (const Case& c : {
           Case{"workspace", "0", {{"ITEM_TYPE", "'W'"}}, false},
           Case{"record", "1", {{"RECORD", "'Y'"}}, false},
           Case{"file part", "4", {}, false},
           Case{"record without RECORD Y", "1", {{"RECORD", "'N'"}}, true},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    auto doc = w.Doc();
    // Without this mark the security table would not be read for an ordinary document either, and
    // the test would prove nothing about the kinds.
    doc.DefaultRights = 1;
    doc.PdObjType = c.pd_obj_type;
    doc.Extra = c.extra;
    w.lib->Profile(doc).Security(kSid, kAdmin, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
    w.Start();

    EXPECT_TRUE(w.Secure());
    EXPECT_EQ(w.Logged("Checking for trustees in Security table for Item #101"), c.reads_security);
    EXPECT_FALSE(w.Logged("Not checking components"));
    // Only CAROL's presence matters here, so her rights are left open.
    EXPECT_THAT(w.SecurityOf(), Contains(::testing::StartsWith("CAROL=")));
  }
}

TEST_F(PreviousSecurityTest, LibraryWithoutHistoryTableAsksNothingOfIt) {
  lib->Profile(Doc()).Security(kSid, 0, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
  // The table has to go before Start, because the session notes there whether the library has it;
  // the assertion below makes sure that it did.
  lib->Exec("DROP TABLE DOCSADM.TARN_SECURITY");
  Start();
  ASSERT_FALSE(S().Library.TarnSecurityPresent);

  EXPECT_TRUE(Secure());
  EXPECT_FALSE(Logged("was previously secured via Stockade"));
  // No line of the log may name the table, which covers statements sent to it as well as messages
  // about it.
  EXPECT_FALSE(Logged("TARN_SECURITY"));
  EXPECT_THAT(SecurityOf(), ElementsAreArray({"ALICE=255", "BOB=255", "CAROL=63"}));
}

// The history and the indexing request are counted in one statement; where the server refuses
// the pair, each is counted on its own and the waiting indexing request is still kept.
TEST(EarlierRequests, CountedTogetherOrOneByOne) {
  struct Case {
    const char* name;
    bool waiting_request;
    bool pair_refused;
    // One when the pair is answered. Three when it is refused: the refused pair itself, then the
    // history count and the indexing count on their own.
    std::size_t counts_sent;
  };
  for (const Case& c :
       {Case{"waiting_request", true, false, 1}, Case{"no_request", false, false, 1},
        Case{"pair_refused_waiting_request", true, true, 3},
        Case{"pair_refused_no_request", false, true, 3}}) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    w.lib->Profile(w.Doc()).Security(kSid, 0, 255).Wall(kMatter, "MATTER", {{kCarol, 63}});
    if (c.waiting_request)
      w.lib->Exec("INSERT INTO DOCSADM.NEEDS_INDEXING (DOCNUMBER) VALUES (101)");
    w.Start();
    if (c.pair_refused) {
      // Refuses just the combined statement, known by its nested SELECT at the start; the single
      // counts begin differently and go through.
      w.h.factory->RejectWhen = [](const std::string& statement) -> std::optional<std::int32_t> {
        if (statement.starts_with("SELECT (SELECT COUNT(*)")) return 1;
        return std::nullopt;
      };
    }
    // Drops what Start sent, so that only the statements of the securing are counted.
    w.h.factory->Executed.clear();

    EXPECT_TRUE(w.Secure());
    const std::vector<std::string>& executed = w.h.factory->Executed;
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(
                  executed.begin(), executed.end(),
                  [](const std::string& s) {
                    // The combined statement may hold both texts but is one entry of the list, so
                    // it is counted once.
                    return s.find("COUNT(*) FROM DOCSADM.TARN_SECURITY WHERE THING") !=
                               std::string::npos ||
                           s.find("COUNT(*) FROM DOCSADM.NEEDS_INDEXING WHERE") !=
                               std::string::npos;
                  })),
              c.counts_sent);
    // The waiting request must survive as a single row, and none may appear where none was
    // waiting.
    EXPECT_EQ(w.lib->Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_INDEXING WHERE DOCNUMBER = 101"),
              c.waiting_request ? "1" : "0");
    EXPECT_THAT(w.SecurityOf(), Contains("CAROL=63"));
  }
}

}  // namespace
}  // namespace enginetest
