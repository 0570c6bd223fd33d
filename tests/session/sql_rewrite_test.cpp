/*
 * Checks how a statement's text is adapted to the database and client before it is sent, and how
 * driver prefixes are cut from error messages. Both are static functions of the gateway working on
 * plain text, so no session or server is involved. Small helpers build a context with one property
 * changed from a current SQL Server, and a table pairs each context with an input and the exact
 * expected output. Text written directly into a statement is rewritten even inside quotes, while
 * values passed through SqlLiteral come out unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "session/sql_gateway.h"
#include "session/text_util.h"

namespace stockade {
namespace {

// The engine code selects the rule set. In this one CAST('' becomes CAST(NULL, while <> and
// GETUTCDATE() stay as they are.
constexpr std::int32_t kSqlServer = 3;
// Codes 2 and 5 share the Oracle rules: <> with blanks around it becomes !=, GETUTCDATE() becomes
// SYSDATE and TO_DATE('' becomes TO_DATE(NULL. CAST and TRY_CAST are left alone.
constexpr std::int32_t kOracle2 = 2;
constexpr std::int32_t kOracle5 = 5;
// Has no rules of its own; it takes the SQL Server ones, so <> stays and CAST('' becomes
// CAST(NULL.
constexpr std::int32_t kSybase = 6;

// The defaults describe a current server and client, for which TRY_CAST and ITEM_TYPE are kept. A
// case that changes one argument therefore shows the effect of that argument alone.
StatementContext Server(std::string version = "15.0.2000.5", std::string level = "150") {
  StatementContext context;
  context.SQLOwner = "DOCSADM";
  context.DatabaseEngine = kSqlServer;
  // Version and compatibility level are judged separately, and either one can rule out TRY_CAST:
  // version 10.50 with level 150 and version 15.0 with level 100 both turn it into CAST. Empty
  // texts for both count as old, so an unknown server gets the plain CAST.
  context.DatabaseVersion = std::move(version);
  context.CompatibilityLevel = std::move(level);
  context.DMVersion = "16.2";
  return context;
}

// Only the engine code changes. The server version stays that of a current SQL Server, even under
// an Oracle code.
StatementContext WithEngine(std::int32_t engine) {
  StatementContext context = Server();
  context.DatabaseEngine = engine;
  return context;
}

// Before FROM, an old client gets 'X' in place of a column such as A.ITEM_TYPE, alias included;
// the same column in the WHERE part stays. Versions "9.0" and "" count as old, "10.1" does not. A
// statement without FROM is left alone.
StatementContext OldClient(std::string dm_version, std::string audit_table = "") {
  StatementContext context = Server();
  context.DMVersion = std::move(dm_version);
  // Matters for one exemption: a statement that names this audit table and PROFILE behind {OWNER}
  // keeps its ITEM_TYPE. With [OWNER] in the same places the column is rewritten, since the names
  // then carry DOCSADM.
  context.CurrentAuditTable = std::move(audit_table);
  return context;
}

struct RewriteCase {
  // Also serves as the gtest parameter name, so it must be unique within the table and consist of
  // letters, digits and underscores.
  const char* name;
  StatementContext context;
  std::string input;
  // Compared as a whole, so a case also proves that nothing else in the statement was touched,
  // blanks and letter case included.
  std::string expected;
};

// A failing case names itself rather than dumping its bytes.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class RewriteTest : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTest, AdaptsStatement) {
  const RewriteCase& c = GetParam();
  // The context is the function's only source of settings; it is called on the class, without a
  // gateway object.
  EXPECT_EQ(SqlGateway::AdaptStatement(c.input, c.context), c.expected);
}

// Two orderings are fixed by these cases. {OWNER} turns into a literal [OWNER] that must survive,
// so it has to be converted after the owner name has been filled in. Values from SqlLiteral must
// be out of reach while the rewrites run: under Oracle a bare '''' shrinks to '' and <> '' becomes
// != ' ', but the same texts made by SqlLiteral arrive as '''' and ''. A rewrite added later needs
// a case of each kind, one in plain text and one in a value.
INSTANTIATE_TEST_SUITE_P(
    Gateway, RewriteTest,
    testing::Values(
        RewriteCase{"owner_placeholder_any_case", Server(),
                    "select count(*) from [owner].profile where x in (select y from [Owner].A)",
                    "select count(*) from DOCSADM.profile where x in (select y from DOCSADM.A)"},
        RewriteCase{"owner_inside_quoted_value", Server(),
                    "DELETE FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = '[OWNER].PROFILE'",
                    "DELETE FROM DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = 'DOCSADM.PROFILE'"},
        RewriteCase{"braces_become_literal_placeholder", Server(),
                    "INSERT INTO [OWNER].STOCKADE_LINK (TABLE_NAME) VALUES ('{owner}.CLIENT')",
                    "INSERT INTO DOCSADM.STOCKADE_LINK (TABLE_NAME) VALUES ('[OWNER].CLIENT')"},
        RewriteCase{"owner_that_looks_like_placeholder",
                    [] {
                      StatementContext c = Server();
                      // An owner name that itself contains the placeholder. Each placeholder is
                      // replaced once and the inserted text is not searched again; a repeated
                      // search would find [OWNER] in its own output and never finish.
                      c.SQLOwner = "[OWNER]X";
                      return c;
                    }(),
                    "SELECT 1 FROM [OWNER].A", "SELECT 1 FROM [OWNER]X.A"},
        RewriteCase{"oracle_not_equal_empty_with_blanks", WithEngine(kOracle2),
                    "SELECT A FROM [OWNER].T WHERE X <> '' AND Y = 1",
                    "SELECT A FROM DOCSADM.T WHERE X != ' ' AND Y = 1"},
        RewriteCase{"oracle_not_equal_without_blanks_untouched", WithEngine(kOracle2),
                    "SELECT A FROM T WHERE X<>'' AND Y = 1",
                    "SELECT A FROM T WHERE X<>'' AND Y = 1"},
        RewriteCase{"oracle_code_5_like_code_2", WithEngine(kOracle5), "WHERE A <> B",
                    "WHERE A != B"},
        RewriteCase{"oracle_four_apostrophes", WithEngine(kOracle2), "SET A = '''' WHERE B = 1",
                    "SET A = '' WHERE B = 1"},
        RewriteCase{"oracle_getutcdate_everywhere", WithEngine(kOracle5),
                    "INSERT INTO T VALUES (GETUTCDATE(), 'GETUTCDATE()')",
                    "INSERT INTO T VALUES (SYSDATE, 'SYSDATE')"},
        RewriteCase{"oracle_to_date_of_empty", WithEngine(kOracle2),
                    "SELECT TO_DATE('','YYYY-MM-DD') FROM DUAL",
                    "SELECT TO_DATE(NULL,'YYYY-MM-DD') FROM DUAL"},
        RewriteCase{"oracle_keeps_cast_and_try_cast", WithEngine(kOracle2),
                    "SELECT CAST('' AS INT), TRY_CAST(A AS INT) FROM T",
                    "SELECT CAST('' AS INT), TRY_CAST(A AS INT) FROM T"},
        RewriteCase{"server_cast_of_empty", Server(), "SELECT CAST('' AS INT) FROM T",
                    "SELECT CAST(NULL AS INT) FROM T"},
        RewriteCase{"server_keeps_oracle_forms", Server(), "WHERE A <> '' AND B = GETUTCDATE()",
                    "WHERE A <> '' AND B = GETUTCDATE()"},
        RewriteCase{"old_server_version_drops_try", Server("10.50.6000.34", "150"),
                    "SELECT TRY_CAST(A AS INT), TRY_CAST(B AS INT) FROM T",
                    "SELECT CAST(A AS INT), CAST(B AS INT) FROM T"},
        RewriteCase{"old_compatibility_level_drops_try", Server("15.0.2000.5", "100"),
                    "SELECT TRY_CAST(A AS INT) FROM T", "SELECT CAST(A AS INT) FROM T"},
        RewriteCase{"current_server_keeps_try", Server("15.0.2000.5", "150"),
                    "SELECT TRY_CAST(A AS INT) FROM T", "SELECT TRY_CAST(A AS INT) FROM T"},
        RewriteCase{"unknown_version_drops_try", Server("", ""), "SELECT TRY_CAST(A AS INT)",
                    "SELECT CAST(A AS INT)"},
        RewriteCase{"sybase_and_unknown_engine_take_server_rules", WithEngine(kSybase),
                    "SELECT CAST('' AS INT) WHERE A <> B", "SELECT CAST(NULL AS INT) WHERE A <> B"},
        RewriteCase{"old_client_select_list_item_after_comma_and_blank", OldClient("9.0"),
                    "SELECT A.PD_OBJ_TYPE, A.ITEM_TYPE, A.DOCNUMBER FROM [OWNER].PROFILE A "
                    "WHERE A.ITEM_TYPE = 'D'",
                    "SELECT A.PD_OBJ_TYPE, 'X', A.DOCNUMBER FROM DOCSADM.PROFILE A "
                    "WHERE A.ITEM_TYPE = 'D'"},
        RewriteCase{"old_client_two_letter_alias_right_after_comma", OldClient("9.0"),
                    "SELECT A.DOCNUMBER,AB.ITEM_TYPE FROM [OWNER].PROFILE AB",
                    "SELECT A.DOCNUMBER,'X' FROM DOCSADM.PROFILE AB"},
        RewriteCase{"old_client_empty_version_counts_as_old", OldClient(""),
                    "SELECT P.ITEM_TYPE FROM T P", "SELECT 'X' FROM T P"},
        RewriteCase{"current_client_no_item_type_rewrite", OldClient("10.1"),
                    "SELECT P.ITEM_TYPE FROM T P", "SELECT P.ITEM_TYPE FROM T P"},
        RewriteCase{"old_client_without_from_untouched", OldClient("9.0"),
                    "UPDATE T SET A.ITEM_TYPE = 1", "UPDATE T SET A.ITEM_TYPE = 1"},
        RewriteCase{"old_client_audit_and_profile_by_literal_placeholder_spared",
                    OldClient("9.0", "TARN_AUDIT_SEC"),
                    "SELECT P.ITEM_TYPE FROM {OWNER}.TARN_AUDIT_SEC A, {OWNER}.PROFILE P",
                    "SELECT P.ITEM_TYPE FROM [OWNER].TARN_AUDIT_SEC A, [OWNER].PROFILE P"},
        RewriteCase{"old_client_owner_qualified_audit_statement_rewritten",
                    OldClient("9.0", "TARN_AUDIT_SEC"),
                    "SELECT P.ITEM_TYPE FROM [OWNER].TARN_AUDIT_SEC A, [OWNER].PROFILE P",
                    "SELECT 'X' FROM DOCSADM.TARN_AUDIT_SEC A, DOCSADM.PROFILE P"},
        // Quoted values reach the server as written, beside the program's own quoted texts,
        // which are rewritten.
        RewriteCase{"values_keep_their_owner_markers", Server(),
                    "SELECT SYSTEM_ID FROM [OWNER].PEOPLE WHERE USER_ID IN (" +
                        SqlLiteral("[OWNER]X") + ", " + SqlLiteral("[owner]x") + ", " +
                        SqlLiteral("{OWNER}X") + ", " + SqlLiteral("x[OWNER]") +
                        ") AND TABLE_NAME = '[OWNER].PROFILE' AND B = '{OWNER}.CLIENT'",
                    "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID IN ('[OWNER]X', "
                    "'[owner]x', '{OWNER}X', 'x[OWNER]') AND TABLE_NAME = 'DOCSADM.PROFILE' AND "
                    "B = '[OWNER].CLIENT'"},
        RewriteCase{"a_value_like_an_own_qualified_name_stays", Server(),
                    "DELETE FROM [OWNER].NEEDS_SECURING WHERE TABLE_NAME = '[OWNER].PROFILE' OR "
                    "LOCKED_BY = " +
                        SqlLiteral("[OWNER].PROFILE"),
                    "DELETE FROM DOCSADM.NEEDS_SECURING WHERE TABLE_NAME = 'DOCSADM.PROFILE' OR "
                    "LOCKED_BY = '[OWNER].PROFILE'"},
        RewriteCase{"oracle_rewrites_leave_values", WithEngine(kOracle2),
                    "UPDATE T SET A = GETUTCDATE() WHERE B <> " + SqlLiteral("x <> y") +
                        " AND C = " + SqlLiteral("'") + " AND D = " + SqlLiteral("GETUTCDATE()") +
                        " AND E <> " + SqlLiteral("") + " AND F = TO_DATE(" + SqlLiteral("") +
                        ",'YYYY')",
                    "UPDATE T SET A = SYSDATE WHERE B != 'x <> y' AND C = '''' AND D = "
                    "'GETUTCDATE()' AND E != '' AND F = TO_DATE('','YYYY')"},
        RewriteCase{"server_rewrites_leave_values", Server("10.50.6000.34", "100"),
                    "SELECT TRY_CAST(A AS INT), CAST('' AS INT) FROM T WHERE N = " +
                        SqlLiteral("TRY_CAST(x)") + " AND M = CAST(" + SqlLiteral("") + " AS INT)",
                    "SELECT CAST(A AS INT), CAST(NULL AS INT) FROM T WHERE N = 'TRY_CAST(x)' AND "
                    "M = CAST('' AS INT)"},
        RewriteCase{"old_client_leaves_a_value_in_the_select_list", OldClient("9.0"),
                    "SELECT A.ITEM_TYPE, " + SqlLiteral("B.ITEM_TYPE") + " FROM T A",
                    "SELECT 'X', 'B.ITEM_TYPE' FROM T A"}),
    [](const testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

// Leading groups in brackets are removed one after another, however many there are, and blanks
// around the rest are trimmed. A bracket later in the message stays, as in 'A]B', because it can
// belong to a quoted name. A message made up of a prefix alone becomes empty.
TEST(GatewayErrorText, BracketedPrefixesAreStrippedButNotInsideQuotes) {
  struct Case {
    std::string description;
    std::string expected;
  };
  const Case cases[] = {
      {"[DM][ODBC SQL Server Driver][SQL Server]Invalid object name 'X'.",
       "Invalid object name 'X'."},
      {"  [Driver] Incorrect syntax near ','.  ", "Incorrect syntax near ','."},
      {"Invalid column name 'A]B'.", "Invalid column name 'A]B'."},
      {"[One]", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The original description is added to the failure output, since these cases have no names.
    EXPECT_EQ(SqlGateway::StripBracketedPrefixes(c.description), c.expected) << c.description;
  }
}

}  // namespace
}  // namespace stockade
