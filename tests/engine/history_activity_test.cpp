// The records a securing leaves beside the SECURITY rows: the before and after history, the audit
// rows and the activity entry.

#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace enginetest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

dmsim::SchemaOptions WithAuditTable() {
  dmsim::SchemaOptions options;
  options.AuditTable = true;
  return options;
}

class HistoryActivityTest : public ::testing::Test, public EngineWorld {
 protected:
  HistoryActivityTest() : EngineWorld(WithAuditTable()) {}

  // The secured document with ADMIN 255 and ERIN 63, and CAROL 63 from its matter's wall.
  void SecuredWalledDoc(std::int32_t docserver_os = 0) {
    auto doc = Doc();
    doc.DefaultRights = 1;
    doc.DocServerOs = docserver_os;
    lib->Profile(doc)
        .Security(kSid, kAdmin, 255)
        .Security(kSid, kErin, 63)
        .Wall(kMatter, "MATTER", {{kCarol, 63}});
  }
  // An activity row of the document, of type 3, by a person today.
  void Activity(std::int32_t typist) {
    lib->Exec(
        "INSERT INTO DOCSADM.ACTIVITYLOG (SYSTEM_ID, DOCNUMBER, ACTIVITY_TYPE, "
        "ACTIVITY_DESC, TYPIST, START_DATE) VALUES (" +
        std::to_string(900 + typist % 100) + ", 101, 3, 'Edited', " + std::to_string(typist) +
        ", '2024-01-05 08:00:00.000')");
  }
  // Secures the document beside the running user's entries of the day (an edit and an earlier
  // securing) and another user's, and counts the deletes of activity rows it sent; the server
  // may refuse the delete of all the user's entries of the day.
  std::size_t SecureCountingActivityDeletes(bool refuse_the_days_delete = false) {
    SecuredWalledDoc();
    Activity(kAdmin);
    Activity(kCarol);
    lib->Exec(
        "INSERT INTO DOCSADM.ACTIVITYLOG (SYSTEM_ID, DOCNUMBER, ACTIVITY_TYPE, ACTIVITY_DESC, "
        "TYPIST, START_DATE) VALUES (950, 101, 23, 'Secured earlier', 1001, '2024-01-05 "
        "08:30:00.000')");
    Start();
    if (refuse_the_days_delete) {
      h.factory->RejectWhen = [](const std::string& statement) -> std::optional<std::int32_t> {
        if (statement.starts_with("DELETE FROM DOCSADM.ACTIVITYLOG WHERE DOCNUMBER")) return 1;
        return std::nullopt;
      };
    }
    h.factory->Executed.clear();
    EXPECT_TRUE(Secure());
    const std::vector<std::string>& executed = h.factory->Executed;
    return static_cast<std::size_t>(std::count_if(
        executed.begin(), executed.end(),
        [](const std::string& s) { return s.starts_with("DELETE FROM DOCSADM.ACTIVITYLOG"); }));
  }
  std::vector<std::string> ActivityRows() {
    return lib->Query(
        "SELECT TYPIST || '|' || ACTIVITY_TYPE || '|' || ACTIVITY_DESC FROM "
        "DOCSADM.ACTIVITYLOG WHERE DOCNUMBER = 101 ORDER BY ACTIVITY_TYPE");
  }
};

TEST_F(HistoryActivityTest, HistoryHoldsTheRowsBeforeNegatedAndTheRowsAfter) {
  SecuredWalledDoc();
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_THAT(lib->Query("SELECT PERSONORGROUP || '=' || ACCESSRIGHTS || ' ' || SOURCE_APP FROM "
                         "DOCSADM.TARN_SECURITY WHERE THING = 5001"),
              UnorderedElementsAre("1001=-255 STOCKADE", "1006=-63 STOCKADE", "1002=255 STOCKADE",
                                   "1003=255 STOCKADE", "1004=63 STOCKADE"));
}

TEST_F(HistoryActivityTest, AuditRowsRecordTheTrusteesAdded) {
  SecuredWalledDoc();
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_THAT(lib->Query("SELECT PERSONORGROUP || '|' || ACCESSRIGHTS || '|' || AUDIT_TYPE FROM "
                         "DOCSADM.TARN_AUDIT_SEC"),
              Contains("1004|63|1"));
}

TEST_F(HistoryActivityTest, ActivityEntryReplacesTheRunningUsersEntriesOfTheDay) {
  SecuredWalledDoc();
  Activity(kAdmin);  // the running user's entry of today: cleared
  Activity(kCarol);  // another user's: kept
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_THAT(ActivityRows(), ElementsAre("1004|3|Edited", "1001|23|Secured by Stockade"));
}

// The running user's entries of the day on the document, of every kind, are deleted once before
// the entry is written. Where that delete is refused, the entry's own kind is still deleted.
TEST_F(HistoryActivityTest, TheDaysEntriesAreDeletedOnce) {
  EXPECT_EQ(SecureCountingActivityDeletes(), 1u);
  EXPECT_THAT(ActivityRows(), ElementsAre("1004|3|Edited", "1001|23|Secured by Stockade"));
}

TEST_F(HistoryActivityTest, WhereTheDeleteOfTheDaysEntriesIsRefusedTheEntrysKindIsDeleted) {
  EXPECT_EQ(SecureCountingActivityDeletes(true), 2u);
  EXPECT_THAT(ActivityRows(), UnorderedElementsAre("1001|3|Edited", "1004|3|Edited",
                                                   "1001|23|Secured by Stockade"));
}

TEST_F(HistoryActivityTest, DocumentOnDocServerOs11GetsNoActivityEntry) {
  SecuredWalledDoc(11);
  Activity(kAdmin);
  Start();

  EXPECT_TRUE(Secure());
  EXPECT_THAT(ActivityRows(), ElementsAre("1001|3|Edited"));
  EXPECT_THAT(SecurityOf(), Contains("CAROL=63"));
}

}  // namespace
}  // namespace enginetest
