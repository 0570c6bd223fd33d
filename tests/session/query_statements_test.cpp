/*
 * Pins the exact SQL text that ExistenceQueries builds; no statement is run here. One test varies
 * the engine number and table name, the other the optional filters of the counts. Statements
 * carrying a caller's text pass through PlainStatementText before the comparison, while those with
 * only fixed text or numbers are compared as returned.
 */
#include <gtest/gtest.h>

#include "session/existence_queries.h"
#include "session/text_util.h"

namespace stockade {
namespace {

// The engine picks the catalogue: 1, 3 and 6 ask sysobjects, 6 without the sysstat condition; 2
// and 5 ask ALL_TABLES with the name's case kept; 0 asks DOCSTABLE with the name in upper case, so
// needs_securing is sought as 'NEEDS_SECURING'.
TEST(ExistenceStatements, TableExistsByEngine) {
  struct Case {
    std::int32_t engine;
    std::string table;
    std::string expected;
  };
  const Case cases[] = {
      {3, "STOCKADE_LINK",
       "select count(*) from sysobjects where id = object_id('[OWNER].STOCKADE_LINK') and sysstat "
       "& 0xf = 3 "},
      {1, "TARN_PROXY",
       "select count(*) from sysobjects where id = object_id('[OWNER].TARN_PROXY') and sysstat & "
       "0xf = 3 "},
      {6, "TARN_PROXY",
       "select count(*) from sysobjects where id = object_id('[OWNER].TARN_PROXY') "},
      {0, "needs_securing",
       "SELECT COUNT(*) FROM [OWNER].DOCSTABLE WHERE UPPER(TABLE_NAME) = 'NEEDS_SECURING'"},
      {2, "needs_securing",
       "SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = 'needs_securing' AND OWNER = "
       "'[OWNER]'"},
      {5, "PS_LINK",
       "SELECT COUNT(*) FROM ALL_TABLES WHERE TABLE_NAME = 'PS_LINK' AND OWNER = '[OWNER]'"},
      // A quote in a name cannot end the literal.
      {0, "A'B", "SELECT COUNT(*) FROM [OWNER].DOCSTABLE WHERE UPPER(TABLE_NAME) = 'A''B'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainStatementText(ExistenceQueries::TableExistsStatement(c.engine, c.table)),
              c.expected)
        << c.engine << " " << c.table;
  }
}

TEST(ExistenceStatements, CountStatements) {
  EXPECT_EQ(ExistenceQueries::CountLinkRowsStatement(std::nullopt, std::nullopt),
            "SELECT COUNT(*) FROM [OWNER].STOCKADE_LINK");
  EXPECT_EQ(
      PlainStatementText(ExistenceQueries::CountLinkRowsStatement("DOCSADM.MATTER", std::nullopt)),
      "SELECT COUNT(*) FROM [OWNER].STOCKADE_LINK WHERE TABLE_NAME = 'DOCSADM.MATTER'");
  // The two blanks before THING belong to the expected text, here after WHERE and below after AND;
  // the comparison is exact, so closing them up fails the test.
  EXPECT_EQ(ExistenceQueries::CountLinkRowsStatement(std::nullopt, 42),
            "SELECT COUNT(*) FROM [OWNER].STOCKADE_LINK WHERE  THING = 42");
  EXPECT_EQ(PlainStatementText(ExistenceQueries::CountLinkRowsStatement("DOCSADM.MATTER", 42)),
            "SELECT COUNT(*) FROM [OWNER].STOCKADE_LINK WHERE TABLE_NAME = 'DOCSADM.MATTER' AND  "
            "THING = 42");
  // The table condition is present even without a status, so a status is joined with AND and needs
  // no WHERE of its own.
  EXPECT_EQ(ExistenceQueries::CountQueueRowsStatement(std::nullopt),
            "SELECT COUNT(*) FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = '[OWNER].PROFILE'");
  EXPECT_EQ(ExistenceQueries::CountQueueRowsStatement(1),
            "SELECT COUNT(*) FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = '[OWNER].PROFILE' AND "
            "STATUS = 1");
}

}  // namespace
}  // namespace stockade
