// Clearance securing: a classified document gets the persons and groups cleared at or above its
// level, the typist's lower clearance re-classifies it, and a rejected write is a failure that
// names itself.

#include <gmock/gmock.h>

#include "engine_fixture.h"
#include "other_writer.h"

namespace enginetest {
namespace {

using stockade::ClearanceOutcome;
using ::testing::ElementsAre;

// Classification rows: 9000 level 0, 9001 level 1, 9003 level 3, 9004 level 4, 9010 level 10 (the
// row ids differ from the levels, so reading an id as a level shows).
dmsim::SchemaOptions Classified() {
  dmsim::SchemaOptions schema;
  schema.Classified = true;
  return schema;
}

struct ClearanceWorld : EngineWorld {
  ClearanceWorld() : EngineWorld(Classified()) {
    lib->Classification(9000, 0)
        .Classification(9001, 1)
        .Classification(9003, 3)
        .Classification(9004, 4)
        .Classification(9010, 10)
        .Group(2, "CLEARED")
        .Exec("UPDATE DOCSADM.PEOPLE SET CLEARANCE = 9003 WHERE SYSTEM_ID IN (1002, 1004)")
        .Exec("UPDATE DOCSADM.PEOPLE SET CLEARANCE = 9010 WHERE SYSTEM_ID IN (1003, 1006)")
        .Exec("UPDATE DOCSADM.PEOPLE SET CLEARANCE = 9001 WHERE SYSTEM_ID = 1005")
        .Exec("UPDATE DOCSADM.GROUPS SET CLEARANCE = 9004 WHERE SYSTEM_ID IN (1, 2, 20)")
        .Exec("UPDATE DOCSADM.GROUPS SET CLEARANCE = 9001 WHERE SYSTEM_ID = 22");
    // A public document of level 3, queued as a profile and as a file part.
    auto doc = Doc();
    doc.Extra = {{"SEC_CLASS", "9003"}};
    lib->Profile(doc)
        .Security(kSid, 0, 255)
        .Queue(kDoc)
        .QueueRow({.Sid = kDoc, .Table = "PD_FILE_PART"});
  }

  std::string SecClass() {
    return lib->Scalar("SELECT SEC_CLASS FROM DOCSADM.PROFILE WHERE DOCNUMBER = 101");
  }
  std::vector<std::string> Queue() {
    return lib->Query("SELECT SID, TABLE_NAME FROM DOCSADM.NEEDS_SECURING ORDER BY TABLE_NAME");
  }
};

class ClearanceTest : public ::testing::Test, public ClearanceWorld {};

TEST_F(ClearanceTest, ClearedPersonsAndGroupsReplaceTheTrustees) {
  Start();
  EXPECT_EQ(engine->SetClearance(kDoc, {}).Outcome, ClearanceOutcome::Secured);
  // ALICE (author) and BOB (typist) 255, CAROL and ERIN 63; DAVE (level 1) is left out. Groups:
  // DOCS_SUPERVISORS its UNIV_ACCESS, CLEARED (id 2) 255, LITIGATION 63; PARTNERS (level 1) not.
  EXPECT_THAT(SecurityOf(), ElementsAre("ALICE=255", "BOB=255", "CAROL=63", "CLEARED=255",
                                        "DOCS_SUPERVISORS=255", "ERIN=63", "LITIGATION=63"));
  EXPECT_EQ(DefaultRights(), "1");
  EXPECT_TRUE(Logged("Setting 7 clearance(s) for document #101"));
  // The queue driver settles the queue rows.
  EXPECT_EQ(Queue().size(), 2u);
  EXPECT_EQ(SecClass(), "9003");
}

TEST_F(ClearanceTest, TypistWithLowerClearanceReclassifiesTheDocument) {
  lib->Exec("UPDATE DOCSADM.PEOPLE SET CLEARANCE = 9001 WHERE SYSTEM_ID = 1003");
  Start();
  EXPECT_EQ(engine->SetClearance(kDoc, {}).Outcome, ClearanceOutcome::Secured);
  EXPECT_EQ(SecClass(), "9001");
  EXPECT_THAT(SecurityOf(), ::testing::Contains("DAVE=63"));
  EXPECT_THAT(SecurityOf(), ::testing::Contains("PARTNERS=63"));
}

TEST(ClearanceRulesTest, EmptyPeopleOrGroupsPartLeavesThoseOut) {
  // Group 1 without universal access of its own gets 63 (only group 2 gets 255); a group with
  // universal access gets that value.
  struct Case {
    const char* name;
    const char* columns;
    std::vector<std::string> security;
  };
  for (const Case& c : {
           // No clearance column on PEOPLE: nobody's clearance is known, the typist's included,
           // so the document keeps its level.
           Case{"groups only",
                "SEC_CLASS:,CLEARANCE",
                {"CLEARED=255", "DOCS_SUPERVISORS=63", "LITIGATION=45"}},
           Case{"persons only",
                "SEC_CLASS:CLEARANCE,",
                {"ALICE=255", "BOB=255", "CAROL=63", "ERIN=63"}},
       }) {
    SCOPED_TRACE(c.name);
    ClearanceWorld w;
    w.lib->Exec("UPDATE DOCSADM.GROUPS SET UNIV_ACCESS = 0 WHERE SYSTEM_ID = 1")
        .Exec("UPDATE DOCSADM.GROUPS SET UNIV_ACCESS = 45 WHERE SYSTEM_ID = 20");
    w.Start().Library.ClassificationColumns = c.columns;

    EXPECT_EQ(w.engine->SetClearance(kDoc, {}).Outcome, ClearanceOutcome::Secured);
    EXPECT_EQ(w.SecurityOf(), c.security);
    EXPECT_EQ(w.SecClass(), "9003");
  }
}

TEST(ClearanceRulesTest, DocumentsWithoutALevelAreLeftToTheirWalls) {
  struct Case {
    const char* name;
    const char* change;
    const char* sec_class_after;
  };
  for (const Case& c : {
           Case{"not classified", "UPDATE DOCSADM.PROFILE SET SEC_CLASS = NULL", "NULL"},
           Case{"missing classification row", "UPDATE DOCSADM.PROFILE SET SEC_CLASS = 9999",
                "9999"},
           Case{"level 0", "UPDATE DOCSADM.PROFILE SET SEC_CLASS = 9000", "9000"},
           // Re-classified to level 0, which stays; the walls secure it.
           Case{"typist without clearance",
                "UPDATE DOCSADM.PEOPLE SET CLEARANCE = NULL WHERE SYSTEM_ID = 1003", "9000"},
       }) {
    SCOPED_TRACE(c.name);
    ClearanceWorld w;
    w.lib->Exec(c.change);
    w.Start();
    EXPECT_EQ(w.engine->SetClearance(kDoc, {}).Outcome, ClearanceOutcome::NotApplicable);
    EXPECT_THAT(w.SecurityOf(), ElementsAre("DOCS_USERS=255"));
    EXPECT_EQ(w.DefaultRights(), "0");
    EXPECT_EQ(w.Queue().size(), 2u);
    EXPECT_EQ(w.SecClass(), c.sec_class_after);
  }

  EngineWorld unclassified;
  unclassified.lib->Profile(unclassified.Doc());
  unclassified.Start();
  EXPECT_EQ(unclassified.engine->SetClearance(kDoc, {}).Outcome, ClearanceOutcome::NotApplicable);
}

TEST(ClearanceRulesTest, ARejectedReadFailsWithoutWriting) {
  for (const char* statement : {"SELECT CLASSIFICATION FROM DOCSADM.CLASSIFICATION",
                                "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE CLEARANCE"}) {
    SCOPED_TRACE(statement);
    ClearanceWorld w;
    w.Start();
    w.Faults().ExecuteServerInterface = true;
    w.Faults().ExecuteFailsContaining = statement;

    const stockade::ClearanceResult result = w.engine->SetClearance(kDoc, {});
    EXPECT_EQ(result.Outcome, ClearanceOutcome::Failed);
    EXPECT_TRUE(w.LoggedError("clearances not"));
    EXPECT_THAT(result.Errors.RefusedWrites,
                ElementsAre(::testing::StartsWith("Error: Unable to read the ")));
    EXPECT_THAT(w.SecurityOf(), ElementsAre("DOCS_USERS=255"));
    EXPECT_EQ(w.DefaultRights(), "0");
  }
}

// Whether the clearance closes a public document or finds it secured, it leaves the secured mark
// with its security links, written once.
TEST(ClearanceRulesTest, TheSecuredMarkCarriesItsLinks) {
  for (const char* default_rights : {"0", "1"}) {
    SCOPED_TRACE(std::string("DEFAULT_RIGHTS ") + default_rights);
    ClearanceWorld w;
    w.lib->Exec(std::string("UPDATE DOCSADM.PROFILE SET DEFAULT_RIGHTS = ") + default_rights +
                ", SECURITY_LINK = NULL, SEC_REASON_LINK = NULL");
    w.Start();

    EXPECT_EQ(w.engine->SetClearance(kDoc, {}).Outcome, ClearanceOutcome::Secured);
    EXPECT_EQ(w.lib->Scalar("SELECT DEFAULT_RIGHTS || '|' || IFNULL(SECURITY_LINK, 'NULL') || '|' "
                            "|| IFNULL(SEC_REASON_LINK = (SELECT SYSTEM_ID FROM DOCSADM.SEC_REASON "
                            "WHERE DESCRIPTION = 'Stockade'), 'NULL') FROM DOCSADM.PROFILE WHERE "
                            "DOCNUMBER = 101"),
              "1|5001|1");
    const std::vector<std::string>& sent = w.h.factory->Executed;
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& statement) {
                              return statement.find("SET DEFAULT_RIGHTS = 1") != std::string::npos;
                            }),
              1);
  }
}

// Each write of a clearance securing refused once by the server: the document fails with the
// refusal's Error line, beside clearance's own line, and the next securing ends as one that was
// never refused.
TEST(ClearanceRulesTest, ARefusedWriteFailsTheDocumentWithItsErrorLine) {
  const ShortLockTimeout short_timeout;
  struct Refusal {
    const char* name;
    const char* statement;  // a text of the refused statement, as the server receives it
    const char* what;       // what the refusal's Error line says could not be done
    bool secured = false;   // the document is secured (from its walls) before
    bool typist_lower = false;
  };
  const Refusal cases[] = {
      {"re-classification", "UPDATE DOCSADM.PROFILE SET SEC_CLASS",
       "re-classify the document to its typist's level", false, true},
      {"closing mark", "SET DEFAULT_RIGHTS = 1", "mark as secured"},
      {"cleared trustee", "INSERT INTO DOCSADM.SECURITY (", "write the trustee 1002"},
      {"removal of the others", "DELETE FROM DOCSADM.SECURITY WHERE THING",
       "remove the trustees not cleared", true},
      {"mark of a secured document", "SET DEFAULT_RIGHTS = 1", "mark as secured", true},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = [&c](ClearanceWorld& w) {
      if (c.secured) {
        w.lib->Exec("DELETE FROM DOCSADM.SECURITY")
            .Exec("UPDATE DOCSADM.PROFILE SET DEFAULT_RIGHTS = 1")
            .Security(kSid, kDave, 63);
      }
      if (c.typist_lower) {
        w.lib->Exec("UPDATE DOCSADM.PEOPLE SET CLEARANCE = 9001 WHERE SYSTEM_ID = 1003");
      }
      w.Start();
    };
    ClearanceWorld clean;
    start(clean);
    ASSERT_EQ(clean.engine->SetClearance(kDoc, {}).Outcome, ClearanceOutcome::Secured);

    ClearanceWorld w;
    start(w);
    const std::vector<std::string> before = w.SecurityOf();
    {
      const OtherWriter other(w, c.statement);
      const stockade::ClearanceResult refused = w.engine->SetClearance(kDoc, {});
      ASSERT_TRUE(other.Refused());
      EXPECT_EQ(refused.Outcome, ClearanceOutcome::Failed);
      const std::string line = std::string("Unable to ") + c.what + " of Item #101 (";
      EXPECT_THAT(refused.Errors.RefusedWrites,
                  ElementsAre(::testing::AllOf(::testing::StartsWith("Error: " + line),
                                               ::testing::HasSubstr("Lock request time out"))));
      EXPECT_TRUE(w.LoggedError(line));
    }
    // Never more open than before: a public document is closed or as it was.
    if (w.DefaultRights() != "1") {
      EXPECT_EQ(w.SecurityOf(), before);
    }

    const stockade::ClearanceResult next = w.engine->SetClearance(kDoc, {});
    EXPECT_EQ(next.Outcome, ClearanceOutcome::Secured);
    EXPECT_THAT(next.Errors.RefusedWrites, ::testing::IsEmpty());
    EXPECT_EQ(w.SecurityOf(), clean.SecurityOf());
    EXPECT_EQ(w.DefaultRights(), "1");
    EXPECT_EQ(w.SecClass(), clean.SecClass());
  }
}

// The statements of a clearance securing fail from each one on, as when the server goes away or
// the program ends there. The document is closed before its trustees change, the cleared
// trustees come in before the others go, so at every point it is either untouched or closed
// with trustees: never open to everyone, never without a trustee.
TEST(ClearanceRulesTest, FailingFromAnyStatementOnLeavesTheDocumentClosed) {
  const std::vector<std::string> cleared = {
      "ALICE=255", "BOB=255",      "CAROL=63", "CLEARED=255", "DOCS_SUPERVISORS=255",
      "ERIN=63",   "LITIGATION=63"};
  struct Start {
    const char* name;
    std::string default_rights;
    std::vector<std::string> security;
  };
  for (const Start& start : {Start{"public", "0", {"DOCS_USERS=255"}},
                             // Secured from its walls before: DAVE (level 1) is not cleared;
                             // LITIGATION is, with other rights.
                             Start{"walled", "1", {"DAVE=63", "LITIGATION=255"}}}) {
    bool secured = false;
    for (int k = 0; k < 40 && !secured; ++k) {
      SCOPED_TRACE(std::string(start.name) + ", failing from statement " + std::to_string(k));
      ClearanceWorld w;
      if (start.default_rights == "1") {
        w.lib->Exec("DELETE FROM DOCSADM.SECURITY")
            .Exec("UPDATE DOCSADM.PROFILE SET DEFAULT_RIGHTS = 1")
            .Security(kSid, kDave, 63)
            .Security(kSid, kLitigation, 255);
      }
      w.Start();
      w.Faults().ExecuteServerInterface = true;
      w.Faults().ExecuteSucceedsFirst = k;

      const ClearanceOutcome outcome = w.engine->SetClearance(kDoc, {}).Outcome;
      const std::vector<std::string> security = w.SecurityOf();
      if (outcome == ClearanceOutcome::Secured) {
        secured = true;
        EXPECT_EQ(security, cleared);
        EXPECT_EQ(w.DefaultRights(), "1");
        continue;
      }
      EXPECT_EQ(outcome, ClearanceOutcome::Failed);
      if (security == start.security && w.DefaultRights() == start.default_rights) {
        EXPECT_TRUE(w.LoggedError("clearances not"));
        continue;
      }
      EXPECT_EQ(w.DefaultRights(), "1");
      // The trustees are replaced, but the mark that carries the document's security links
      // failed: it is secured again.
      if (security == cleared && w.LoggedError("Unable to mark as secured of Item #101")) continue;
      // Closed, with the trustees it had and the cleared ones written so far.
      EXPECT_TRUE(w.LoggedError("clearances not"));
      for (const std::string& trustee : start.security) {
        EXPECT_THAT(security, ::testing::Contains(trustee));
      }
      for (const std::string& trustee : security) {
        if (std::find(start.security.begin(), start.security.end(), trustee) ==
            start.security.end()) {
          EXPECT_THAT(cleared, ::testing::Contains(trustee));
        }
      }
    }
    EXPECT_TRUE(secured) << start.name;
  }
}

}  // namespace
}  // namespace enginetest
