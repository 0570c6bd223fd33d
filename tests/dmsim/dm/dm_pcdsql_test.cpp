// The simulated SQL passthrough: binding, results, errors, keys and its faults.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dmsim/dm/sim_errors.h"
#include "dmsim/dm_objects_world.h"
#include "platform/dm/dm_client.h"
#include "platform/error.h"

namespace {

using dmobjects::DmWorld;

// Tests the object that passes SQL text to a library's database and holds the last result. SetUp
// creates it and binds it to LIB1; after that each Execute replaces the result, the row position
// and the error that the reading methods report. The later tests rebind it to other libraries,
// draw new keys from a counter shared between workstations, and switch on faults that make chosen
// statements or key requests fail.
class DmPcdSqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sql = world.Dm->Factory().CreatePcdSql(platform::dm::kPcdSqlProgId);
    // Stops a test before its body runs if creation failed, since each body uses the pointer
    // unchecked.
    ASSERT_NE(sql, nullptr);
    sql->SetDST("token");
    sql->SetLibrary("LIB1");
  }

  // Every value of every row, walking the result with NextRow as the system does.
  std::vector<std::vector<std::string>> ReadAll() {
    std::vector<std::vector<std::string>> rows;
    // Needed because the loop below reads before it moves. Without it an empty result would give
    // one row of empty strings.
    if (sql->RowCount() == 0) return rows;
    do {
      std::vector<std::string> row;
      // Columns count from 1 up to and including ColumnCount.
      for (int column = 1; column <= sql->ColumnCount(); ++column) {
        row.push_back(sql->ColumnValue(column));
      }
      rows.push_back(row);
    } while (sql->NextRow() != 0);
    return rows;
  }

  DmWorld world;
  std::shared_ptr<platform::dm::PcdSql> sql;
};

using Rows = std::vector<std::vector<std::string>>;

TEST_F(DmPcdSqlTest, SelectResultIsReadRowByRow) {
  // Makes the third column null on purpose, to see how a null is read back.
  world.Native("LIB1", "UPDATE DOCSADM.PEOPLE SET FULL_NAME = NULL");
  ASSERT_EQ(sql->Execute("SELECT SYSTEM_ID, USER_ID, FULL_NAME AS \"NAME\" FROM DOCSADM.PEOPLE "
                         "WHERE SYSTEM_ID < 1003 ORDER BY SYSTEM_ID"),
            0);
  EXPECT_EQ(sql->ErrorCode(), 0);
  EXPECT_EQ(sql->RowCount(), 2);
  ASSERT_EQ(sql->ColumnCount(), 3);
  EXPECT_EQ(sql->ColumnName(1), "SYSTEM_ID");
  EXPECT_EQ(sql->ColumnName(3), "NAME");
  EXPECT_EQ(ReadAll(), (Rows{{"1001", "ADMIN", ""}, {"1002", "JSMITH", ""}}))
      << "the first row is current after Execute; NULL reads as empty";
  // Return values run in opposite senses: NextRow gives 0 when there is no further row, while
  // SetRow gives 0 when it succeeds.
  EXPECT_EQ(sql->NextRow(), 0) << "stays past the end";
  EXPECT_EQ(sql->ColumnValue(1), "");

  // SetRow works from past the end and in both directions, so a result can be read again without
  // another Execute.
  EXPECT_EQ(sql->SetRow(2), 0);
  EXPECT_EQ(sql->ColumnValue(2), "JSMITH");
  EXPECT_EQ(sql->SetRow(1), 0);
  EXPECT_EQ(sql->ColumnValue(2), "ADMIN");
  EXPECT_NE(sql->SetRow(3), 0);
  // The failed SetRow leaves no current row. Had it kept row 1, the value here would be 1001.
  EXPECT_EQ(sql->ColumnValue(1), "");
}

TEST_F(DmPcdSqlTest, OutOfRangeReadsAreEmpty) {
  ASSERT_EQ(sql->Execute("SELECT USER_ID FROM DOCSADM.PEOPLE WHERE SYSTEM_ID = 1001"), 0);
  // The result has one column, so 0 and 2 are the nearest invalid numbers on either side. They
  // read as empty and raise nothing.
  for (int column : {-1, 0, 2, 99}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(sql->ColumnName(column), "");
    EXPECT_EQ(sql->ColumnValue(column), "");
  }
  EXPECT_NE(sql->SetRow(0), 0);
  EXPECT_NE(sql->SetRow(-5), 0);

  // A query without matches is a success with zero rows, not an error, and reading from it gives
  // empty values.
  ASSERT_EQ(sql->Execute("SELECT USER_ID FROM DOCSADM.PEOPLE WHERE SYSTEM_ID = 1"), 0);
  EXPECT_EQ(sql->RowCount(), 0);
  EXPECT_EQ(sql->ColumnValue(1), "");
  EXPECT_EQ(sql->NextRow(), 0);
}

TEST_F(DmPcdSqlTest, WritesReportRowsAffectedAndTheResultCanBeReleased) {
  ASSERT_EQ(sql->Execute("UPDATE DOCSADM.PEOPLE SET FULL_NAME = 'x' WHERE PRIMARY_GROUP = 13"), 0);
  EXPECT_EQ(sql->RowsAffected(), 2);
  EXPECT_EQ(sql->RowCount(), 0);

  // Searches for 'X' after 'x' was written, so finding both rows depends on a comparison that
  // ignores case.
  ASSERT_EQ(sql->Execute("SELECT COUNT(*) FROM DOCSADM.PEOPLE WHERE FULL_NAME = 'X'"), 0);
  EXPECT_EQ(sql->ColumnValue(1), "2") << "compared without regard to case";
  EXPECT_EQ(sql->RowsAffected(), 0) << "a SELECT affects no rows";

  // Releasing clears rows and columns but is no failure: the error code stays 0.
  sql->ReleaseResults();
  EXPECT_EQ(sql->RowCount(), 0);
  EXPECT_EQ(sql->ColumnCount(), 0);
  EXPECT_EQ(sql->ColumnValue(1), "");
  EXPECT_EQ(sql->ErrorCode(), 0);
}

TEST_F(DmPcdSqlTest, RejectedStatementReportsAnErrorAndDropsTheOldResult) {
  // Leaves rows behind first; otherwise the checks below could not show that a rejected statement
  // drops the earlier result.
  ASSERT_EQ(sql->Execute("SELECT USER_ID FROM DOCSADM.PEOPLE"), 0);
  ASSERT_GT(sql->RowCount(), 0);

  for (const char* statement : {"SELECT * FROM DOCSADM.NO_SUCH_TABLE",
                                "SELECT * FROM OTHEROWNER.PEOPLE", "SELEC nonsense"}) {
    SCOPED_TRACE(statement);
    EXPECT_NE(sql->Execute(statement), 0);
    EXPECT_NE(sql->ErrorCode(), 0);
    EXPECT_NE(sql->ErrorCode(), 9);
    EXPECT_FALSE(sql->ErrDescription().empty());
    EXPECT_EQ(sql->RowCount(), 0);
    EXPECT_EQ(sql->ColumnValue(1), "");
  }
  EXPECT_EQ(sql->Execute("SELECT 1"), 0);
  EXPECT_EQ(sql->ErrorCode(), 0) << "the next accepted statement clears the error";
  EXPECT_EQ(sql->ErrDescription(), "");
}

TEST_F(DmPcdSqlTest, SetLibraryBindsByNameInAnyCase) {
  // This user exists in Lib2 only, so counting it tells which database a statement really reached.
  world.Native("Lib2", "INSERT INTO DOCSADM.PEOPLE (SYSTEM_ID, USER_ID) VALUES (2001, 'ONLY2')");
  EXPECT_EQ(sql->DatabaseVendor(), dmsim::kEngineSqlServer);

  EXPECT_EQ(sql->SetLibrary("LIB2"), 0);
  EXPECT_EQ(sql->DatabaseVendor(), dmsim::kEngineSybase);
  ASSERT_EQ(sql->Execute("SELECT COUNT(*) FROM DOCSADM.PEOPLE WHERE USER_ID = 'ONLY2'"), 0);
  EXPECT_EQ(sql->ColumnValue(1), "1");

  // Rebinding the same object sends the next statement to the other library, with no need to
  // create a new one.
  sql->SetLibrary("lib1");
  ASSERT_EQ(sql->Execute("SELECT COUNT(*) FROM DOCSADM.PEOPLE WHERE USER_ID = 'ONLY2'"), 0);
  EXPECT_EQ(sql->ColumnValue(1), "0");
}

TEST_F(DmPcdSqlTest, UnknownLibraryMakesEveryStatementFail) {
  // The failed call also ends the binding to LIB1 made in SetUp. Keeping it would let later
  // statements run silently against the wrong library.
  EXPECT_NE(sql->SetLibrary("NOLIB"), 0);
  EXPECT_EQ(sql->DatabaseVendor(), dmsim::kEngineUnknown);
  EXPECT_NE(sql->Execute("SELECT 1"), 0);
  EXPECT_NE(sql->ErrorCode(), 0);
  EXPECT_NE(sql->ErrDescription().find("NOLIB"), std::string::npos);
  // 0 stands for "no key", so a caller must test for it before using the result as an id.
  EXPECT_EQ(sql->getNextKey("SYSTEMKEY"), 0);
}

TEST_F(DmPcdSqlTest, NextKeyHandsOutNewIdsAboveEveryFixtureId) {
  // The starting value is not fixed, so the later expectations are all relative to this first key.
  const int first = sql->getNextKey("SYSTEMKEY");
  EXPECT_GT(first, 100000);
  EXPECT_EQ(sql->getNextKey("systemkey"), first + 1);
  // An unknown key name gives 0 and uses up nothing: the next key drawn below is first + 2.
  EXPECT_EQ(sql->getNextKey("OTHERKEY"), 0);

  auto other = world.OtherProcess("ADMIN");
  auto other_sql = other->Factory().CreatePcdSql(platform::dm::kPcdSqlProgId);
  other_sql->SetLibrary("LIB1");
  EXPECT_EQ(other_sql->getNextKey("SYSTEMKEY"), first + 2) << "one counter for all workstations";

  // Only the second call from now fails; the counter moves on for the others.
  world.Dm->GetFaults().NextKeyZeroAtCall = 2;
  // Calls are counted from the moment the fault is set: the first gives first + 3, the second
  // gives 0, the third first + 4. The failing call does not consume a number, so the sequence has
  // no gap.
  EXPECT_EQ(sql->getNextKey("SYSTEMKEY"), first + 3);
  EXPECT_EQ(sql->getNextKey("SYSTEMKEY"), 0);
  EXPECT_EQ(sql->getNextKey("SYSTEMKEY"), first + 4);

  world.Dm->GetFaults().NextKeyZero = true;
  EXPECT_EQ(sql->getNextKey("SYSTEMKEY"), 0);
}

TEST_F(DmPcdSqlTest, ServerInterfaceFault) {
  struct Case {
    const char* name;
    // Number of statements let through before the fault sets in. Only statements that contain the
    // given text are counted.
    int succeed_first;
    const char* containing;
    // Whether each of the statements below fails.
    std::vector<bool> fails;
  };
  // The second and fourth statements are both updates but differ in case, which the cases below
  // use to show that the text is matched in any case.
  const std::vector<std::string> statements = {
      "SELECT 1", "UPDATE DOCSADM.PEOPLE SET FULL_NAME = 'a' WHERE SYSTEM_ID = 1001", "SELECT 2",
      "update docsadm.people set FULL_NAME = 'b' where SYSTEM_ID = 1001"};
  // In the last case SELECT 1 does not match, so it leaves the allowance of 1 untouched. The first
  // update uses it up, SELECT 2 passes, and the second update fails.
  const Case cases[] = {
      {"every_statement", 0, "", {true, true, true, true}},
      {"after_two_statements", 2, "", {false, false, true, true}},
      {"only_updates", 0, "UPDATE DOCSADM.PEOPLE", {false, true, false, true}},
      {"second_update_only", 1, "update docsadm.people", {false, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken by reference, so these settings act on the running world. All three are set in every
    // round so that no case inherits the allowance or text of the one before.
    dmsim::Faults& faults = world.Dm->GetFaults();
    faults.ExecuteServerInterface = true;
    faults.ExecuteSucceedsFirst = c.succeed_first;
    faults.ExecuteFailsContaining = c.containing;
    for (std::size_t i = 0; i < statements.size(); ++i) {
      SCOPED_TRACE(statements[i]);
      const int result = sql->Execute(statements[i]);
      if (c.fails[i]) {
        EXPECT_NE(result, 0);
        EXPECT_EQ(sql->ErrorCode(), platform::kErrServerInterface);
        EXPECT_EQ(sql->ErrNumber(), platform::kErrServerInterface);
        EXPECT_FALSE(sql->ErrDescription().empty());
        // A statement that fails this way leaves no rows from the statement before it.
        EXPECT_EQ(sql->RowCount(), 0);
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(sql->ErrorCode(), 0);
      }
    }
  }
  // With the faults cleared, the data can be checked. The update to 'b' fails in all four cases
  // and the one to 'a' succeeds in two, so reading 'a' proves that no failed update reached the
  // table.
  world.Dm->GetFaults() = {};
  EXPECT_EQ(sql->Execute("SELECT FULL_NAME FROM DOCSADM.PEOPLE WHERE SYSTEM_ID = 1001"), 0);
  EXPECT_EQ(sql->ColumnValue(1), "a") << "a failed update changes nothing";
}

}  // namespace
