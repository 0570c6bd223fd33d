// A statement the server rejects fails the document (the driver retries it) instead of being read
// as "no rows", and never leaves a secured document open to everyone.

#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::Contains;
using ::testing::Not;

class FailureTest : public EngineTest {};

// A secured document (ADMIN 255, ERIN 63) whose matter wall gives CAROL 63, with a proxy row so
// that the proxy statement runs.
void AddSecuredWalledDoc(EngineWorld& w) {
  auto doc = w.Doc();
  doc.DefaultRights = 1;
  w.lib->Profile(doc)
      .Security(kSid, kAdmin, 255)
      .Security(kSid, kErin, 63)
      .Wall(kMatter, "MATTER", {{kCarol, 63}})
      .Proxy(kCarol, kDave, 999);
}

TEST_F(FailureTest, RejectedStatementFailsTheDocumentAndLeavesItClosed) {
  struct Case {
    const char* name;
    const char* statement;  // text of the rejected statement
    bool security_untouched;
  };
  for (const Case& c : {
           Case{"basic profile query", "LEFT OUTER JOIN DOCSADM.APPS", true},
           Case{"linked query", "DOCSADM.PROFILE.DOCNUMBER = 101", true},
           Case{"security count", "SELECT COUNT(*) FROM DOCSADM.SECURITY WHERE THING", true},
           Case{"full-control count", "SECURITY WHERE PERSONORGROUP <> 0", true},
           Case{"wall statement", "STOCKADE_LINK WHERE THING IN", true},
           Case{"proxy statement", "TARN_PROXY WHERE PROXY_SOURCE", true},
           Case{"trustee lookup", "SELECT USER_ID FROM DOCSADM.PEOPLE WHERE SYSTEM_ID", true},
           // After the reset: the rows are gone, but the document stays secured.
           Case{"trustee write", "INSERT INTO DOCSADM.SECURITY (THING, PERSONORGROUP", false},
       }) {
    SCOPED_TRACE(c.name);
    EngineWorld w;
    AddSecuredWalledDoc(w);
    w.Start();
    w.Faults().ExecuteServerInterface = true;
    w.Faults().ExecuteFailsContaining = c.statement;

    EXPECT_FALSE(w.Secure());
    EXPECT_EQ(w.DefaultRights(), "1");
    EXPECT_THAT(w.SecurityOf(), Not(Contains("DOCS_USERS=255")));
    if (c.security_untouched) {
      EXPECT_THAT(w.SecurityOf(), ::testing::ElementsAre("ADMIN=255", "ERIN=63"));
    } else {
      EXPECT_TRUE(w.Logged("Marking Item #101 secured again after the failed securing"));
    }
    EXPECT_EQ(w.lib->Scalar("SELECT COUNT(*) FROM DOCSADM.ACTIVITYLOG"), "0");
  }
}

TEST_F(FailureTest, FailedLinkedQueryLeavesTheQueueRowAloneWhenRetriesAreCounted) {
  for (const char* retry_count : {"0", "3"}) {
    SCOPED_TRACE(retry_count);
    EngineWorld w;
    AddSecuredWalledDoc(w);
    w.Start().Options.Retry_Count = retry_count;
    w.Faults().ExecuteServerInterface = true;
    w.Faults().ExecuteFailsContaining = "DOCSADM.PROFILE.DOCNUMBER = 101";

    EXPECT_FALSE(w.Secure());
    EXPECT_EQ(w.LeftRow(), std::string(retry_count) != "0");
    EXPECT_EQ(w.Logged("Note: the Retry_Count for this document will not be updated"),
              std::string(retry_count) != "0");
  }
}

TEST_F(FailureTest, IncludeColumnThatCannotBeReadRetriesTheDocument) {
  AddSecuredWalledDoc(*this);
  lib->Setting("STOCKADE", "OVERRIDE_DEFINITION", "INCLUDE", "BYPASS_WALLS");
  Start();
  Faults().ExecuteServerInterface = true;
  Faults().ExecuteFailsContaining = "SELECT BYPASS_WALLS";

  EXPECT_FALSE(Secure());
  EXPECT_FALSE(Logged("Bypassing Item #101"));
}

TEST_F(FailureTest, UnsecuredViewCheckThatCannotRunFailsTheDocument) {
  // Appending to a secured document whose wall gives everyone full rights asks whether CAROL may
  // see unsecured objects; without an answer everyone would be added beside her.
  auto doc = Doc();
  doc.DefaultRights = 1;
  lib->Profile(doc).Security(kSid, kAdmin, 255).Wall(kMatter, "MATTER", {{0, 255}, {kCarol, 63}});
  Start().Options.AppendRights = true;
  Faults().ExecuteServerInterface = true;
  Faults().ExecuteFailsContaining = "G.VIEW_UNSECURED = 'N'";

  EXPECT_FALSE(Secure());
  EXPECT_THAT(SecurityOf(), ::testing::ElementsAre("ADMIN=255"));
}

TEST_F(FailureTest, RemoveDenyRightsWithoutARowCountNeverOpensTheDocument) {
  // Previously secured, no wall: CAROL denied, ERIN 63. A count read as 0 would add the public
  // row beside ERIN and clear DEFAULT_RIGHTS.
  auto doc = Doc(kOtherMatter);
  doc.DefaultRights = 1;
  lib->Profile(doc)
      .Security(kSid, kCarol, kDeny)
      .Security(kSid, kErin, 63)
      .Exec(
          "INSERT INTO DOCSADM.TARN_SECURITY (PERSONORGROUP, ACCESSRIGHTS, THING, "
          "SOURCE_TIMESTAMP, SOURCE_APP) VALUES (1006, 63, 5001, '2024-01-01', 'STOCKADE')");
  Start().Options.RemoveSecurity = 1;
  Faults().ExecuteServerInterface = true;
  Faults().ExecuteFailsContaining = "SELECT COUNT(*) FROM DOCSADM.SECURITY WHERE THING";

  EXPECT_FALSE(Secure());
  EXPECT_TRUE(LoggedError("Unable to count the remaining trustees of Item #101"));
  // The count comes before any write: nothing is removed.
  EXPECT_THAT(SecurityOf(), ::testing::ElementsAre("CAROL=16711680", "ERIN=63"));
  EXPECT_EQ(DefaultRights(), "1");
}

TEST_F(FailureTest, WaitingIndexingRequestStaysWhenItCannotBeCounted) {
  lib->Profile(Doc())
      .Security(kSid, 0, 255)
      .Wall(kMatter, "MATTER", {{kCarol, 63}})
      .Exec("INSERT INTO DOCSADM.NEEDS_INDEXING (DOCNUMBER) VALUES (101)");
  Start();
  Faults().ExecuteServerInterface = true;
  Faults().ExecuteFailsContaining = "SELECT COUNT(*) FROM DOCSADM.NEEDS_INDEXING";

  EXPECT_TRUE(Secure());
  EXPECT_EQ(lib->Scalar("SELECT COUNT(*) FROM DOCSADM.NEEDS_INDEXING WHERE DOCNUMBER = 101"), "1");
}

TEST_F(FailureTest, RunTimeErrorIsLoggedAndFailsTheDocument) {
  AddSecuredWalledDoc(*this);
  Start();
  h.factory->ColumnValueRaises = true;

  EXPECT_FALSE(Secure());
  EXPECT_TRUE(Logged("Type mismatch"));
  EXPECT_EQ(DefaultRights(), "1");
}

}  // namespace
}  // namespace enginetest
