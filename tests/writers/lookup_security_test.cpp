// Lookup_Security: the LOOKUP_SECURITY row of a wall item follows a saved trustee change.

#include "writers/writers_fixture.h"

namespace stockade::writers_test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

// Calls Lookup_Security directly on a session over the simulated LIB1 and checks the rows it
// leaves, the SQL it sends, its status texts and its warnings. The constructor seeds matter 4001
// before Start(), then reads the id that expected rows carry as TBL_LINK. A successful call
// resolves the trustee's id, checks that the item exists, deletes the trustee's rows for that item
// and, for an addition, inserts one. The loops empty the table or mark the log between calls, so a
// result belongs to one case.
constexpr std::int32_t kMatter = 4001;

class LookupSecurityTest : public WritersTest {
 protected:
  LookupSecurityTest() {
    Lib1().Matter(kMatter, "00123-01", 0);
    Start();
    matter_link = h.fx.Library("LIB1").Scalar(
        "SELECT SYSTEM_ID FROM DOCSADM.DOCSTABLE WHERE TABLE_NAME = 'MATTER'");
    // Drops whatever Start() reported, because two tests compare the whole history.
    h.ui.StatusHistory.clear();
  }
  // LOOKUP_SECURITY as "TBL_LINK|PEOPLE_LINK|LOOKUP_ID|ACCESS_VAL".
  std::vector<std::string> Rows() {
    return h.Query("LIB1",
                   "SELECT TBL_LINK, PEOPLE_LINK, LOOKUP_ID, ACCESS_VAL FROM "
                   "DOCSADM.LOOKUP_SECURITY ORDER BY ROWID");
  }
  std::string matter_link;
};

TEST_F(LookupSecurityTest, AdditionLeavesOneRowWithAnAllowOrDeny) {
  struct Case {
    std::int32_t PostFlag;
    std::int32_t Rights;
    int AccessVal;
  };
  // Rights from 1 to 255 and -1 give 1; 0 and values above 255 give 0. The low byte does not
  // decide: 257 has its lowest bit set, as 1 has, yet it is stored as a deny.
  for (const Case c : {Case{1, 255, 1}, Case{1, 1, 1}, Case{1, 0, 0}, Case{1, kRightsDeny, 0},
                       Case{1, 257, 0}, Case{1, 511, 0}, Case{1, -1, 1}, Case{0, 63, 1}}) {
    SCOPED_TRACE(std::to_string(c.Rights));
    // Whatever was there before, including duplicates, gives way to one row.
    Lib1().Exec("INSERT INTO DOCSADM.LOOKUP_SECURITY VALUES (" + matter_link +
                ", 1002, 4001, 1), (" + matter_link + ", 1002, 4001, 0)");
    W().Lookup_Security({"MATTER", "4001"}, "JSMITH", TrusteeKind::Person,
                        (c.PostFlag == -1 ? TrusteeChange::Remove : TrusteeChange::Post), c.Rights);
    EXPECT_THAT(Rows(), ElementsAre(matter_link + "|1002|4001|" + std::to_string(c.AccessVal)));
    Lib1().Exec("DELETE FROM DOCSADM.LOOKUP_SECURITY");
  }
}

TEST_F(LookupSecurityTest, StatementsAndStatusTexts) {
  W().Lookup_Security({"MATTER", "4001"}, "LITIGATION", TrusteeKind::Group, TrusteeChange::Post,
                      63);
  // The delete runs even though no row exists yet, which is how leftovers and duplicates go before
  // the insert. The table's id appears without a query of its own.
  EXPECT_THAT(Statements(),
              ElementsAre("SELECT SYSTEM_ID FROM DOCSADM.GROUPS WHERE GROUP_ID = 'LITIGATION'",
                          "SELECT COUNT(*) FROM DOCSADM.MATTER WHERE SYSTEM_ID = 4001",
                          "DELETE FROM DOCSADM.LOOKUP_SECURITY WHERE TBL_LINK = " + matter_link +
                              " AND LOOKUP_ID = 4001 AND PEOPLE_LINK = 21",
                          "INSERT INTO DOCSADM.LOOKUP_SECURITY(TBL_LINK, PEOPLE_LINK, LOOKUP_ID, "
                          "ACCESS_VAL) VALUES(" +
                              matter_link + ", 21, 4001, 1)"));
  EXPECT_THAT(h.ui.StatusHistory,
              ElementsAre("Processing Lookup_Security for Table MATTER PersonOrGroup LITIGATION "
                          "Item 4001",
                          "Removing Lookup_Security Entry for Table MATTER PersonOrGroup "
                          "LITIGATION Item 4001",
                          "Adding Lookup_Security Entry for Table MATTER PersonOrGroup LITIGATION "
                          "Item 4001"));
}

TEST_F(LookupSecurityTest, RemovalLeavesNoRowForTheTrusteeAndItem) {
  Lib1().Exec("INSERT INTO DOCSADM.LOOKUP_SECURITY VALUES (" + matter_link + ", 1002, 4001, 1), (" +
              matter_link + ", 21, 4001, 1)");
  // The rights of 255 play no part in a removal. LITIGATION's row (21) for the same item must
  // survive, so the delete has to name the trustee as well as the item.
  W().Lookup_Security({"MATTER", "4001"}, "JSMITH", TrusteeKind::Person, TrusteeChange::Remove,
                      255);
  EXPECT_THAT(Rows(), ElementsAre(matter_link + "|21|4001|1"));
}

TEST_F(LookupSecurityTest, KindsOtherThanOneAreGroups) {
  // SMITH is both person 1003 and group 22, so the 22 in the row shows which directory table was
  // searched.
  for (const std::int32_t kind : {0, 2}) {
    W().Lookup_Security({"MATTER", "4001"}, "SMITH", TrusteeKindOf(kind), TrusteeChange::Post, 255);
    EXPECT_THAT(Rows(), ElementsAre(matter_link + "|22|4001|1"));
    Lib1().Exec("DELETE FROM DOCSADM.LOOKUP_SECURITY");
  }
}

// Each missing prerequisite ends the mirror with its warning and no change.
TEST_F(LookupSecurityTest, MissingPrerequisitesAreWarnedAbout) {
  struct Case {
    std::string Table, Item, Name, Warning;
  };
  for (const Case& c : {
           // Apart from the prerequisite it breaks, a case is valid, so its warning can have one
           // cause. The lower-case "matter" shows that table names are matched by exact case.
           Case{"MATTER", "4001", "NOBODY", "User or Group NOBODY does not exist"},
           Case{"matter", "4001", "JSMITH", "Table matter not found in DOCSTABLES"},
           Case{"MATTER", "9999", "JSMITH",
                "Item with System_ID 9999 does not exist in table MATTER"},
           Case{"MATTER", "-1", "JSMITH", "Item with System_ID -1 does not exist in table MATTER"},
       }) {
    SCOPED_TRACE(c.Warning);
    h.Mark();
    W().Lookup_Security({c.Table, c.Item}, c.Name, TrusteeKind::Person, TrusteeChange::Post, 255);
    EXPECT_THAT(h.LinesSinceMark(), Contains(Warn(c.Warning)));
    EXPECT_THAT(Rows(), IsEmpty());
  }

  // With no table facts loaded, the call must stop before its first query, even the trustee
  // lookup.
  S().Facts.ValidationTables.clear();
  h.Mark();
  W().Lookup_Security({"MATTER", "4001"}, "JSMITH", TrusteeKind::Person, TrusteeChange::Post, 255);
  EXPECT_THAT(h.LinesSinceMark(),
              Contains(Warn("No data dictionary information available to proceed")));
  EXPECT_THAT(Statements(), IsEmpty());
}

TEST_F(LookupSecurityTest, NothingHappensWithoutTheTableOrAName) {
  W().Lookup_Security({"", "4001"}, "JSMITH", TrusteeKind::Person, TrusteeChange::Post, 255);
  W().Lookup_Security({"MATTER", "4001"}, "", TrusteeKind::Person, TrusteeChange::Post, 255);
  // Switched off only after the first two calls, so that those test the empty table and the empty
  // name by themselves.
  S().Library.LookupSecurityPresent = false;
  W().Lookup_Security({"MATTER", "4001"}, "JSMITH", TrusteeKind::Person, TrusteeChange::Post, 255);
  EXPECT_THAT(h.LinesSinceMark(), IsEmpty());
  EXPECT_THAT(h.ui.StatusHistory, IsEmpty());
}

TEST_F(LookupSecurityTest, QuoteInANameIsDoubled) {
  W().Lookup_Security({"MATTER", "4001"}, "O'BRIEN", TrusteeKind::Person, TrusteeChange::Post, 255);
  EXPECT_THAT(Rows(), ElementsAre(matter_link + "|1004|4001|1"));
}

}  // namespace
}  // namespace stockade::writers_test
