/*
 * Builds simulated libraries through DmFixture and reads the resulting database back, to pin down
 * which tables, columns, fixed rows and dictionary entries a given SchemaOptions produces. A test
 * adds one or more libraries, then uses Query or Scalar for rows as text, with columns joined by
 * '|', or Sql when the statement has to pass through the server dialect. Variants are measured
 * against a default library, so a change to the defaults shows up in several tests at once. Row
 * ids such as 501 or 451 are written out in the expectations, so renumbering the schema means
 * editing them here as well.
 */
#include "dmsim/installation/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/dm_fixture.h"

namespace {

using dmsim::SchemaOptions;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Not;
using testing::UnorderedElementsAre;

// Reads SQLite's own catalogue for the schema name DOCSADM, so the helper suits libraries with
// that owner; a library added under another owner, like LIB2 further down, has to be queried under
// its own name.
std::vector<std::string> Tables(testsupport::LibraryFixture& lib) {
  // DMSIM_TRIGGERS is the simulated server's own store of trigger texts, not a DM table.
  return lib.Query(
      "SELECT name FROM DOCSADM.sqlite_master WHERE type = 'table' AND name <> 'DMSIM_TRIGGERS' "
      "ORDER BY name");
}

std::vector<std::string> Columns(testsupport::LibraryFixture& lib, const std::string& table) {
  return lib.Query("SELECT name FROM pragma_table_info('" + table + "', 'DOCSADM')");
}

// The matcher is exact in both directions: a table missing from the library fails, and so does a
// new one not listed here. That is how variant tables are shown to be absent without naming them.
TEST(LibrarySchema, DefaultLibraryHasEveryDmTableAndNoVariantTable) {
  testsupport::DmFixture fx;
  auto& lib = fx.AddLibrary("LIB1");
  EXPECT_THAT(Tables(lib),
              UnorderedElementsAre(
                  "ACTIVITYLOG", "APPS", "CHECKOUT", "CLIENT", "COMPONENTS", "DOCSCOLUMN",
                  "DOCSPARMS", "DOCSTABLE", "DOCUMENTTYPES", "FOLDER", "GROUPS", "LOOKUP_SECURITY",
                  "MATTER", "NEEDS_INDEXING", "PD_FILE_PART", "PEOPLE", "PEOPLEGROUPS", "PROFILE",
                  "REMOTE_LIBRARIES", "SECURITY", "SEC_REASON", "SYSTEMKEY", "VERSIONS"));
}

TEST(LibrarySchema, VariantsAddTheirTablesColumnsAndRegistration) {
  struct Case {
    const char* name;
    // Switches one option on in otherwise default options, so a difference from the plain library
    // can be put down to that option.
    std::function<void(SchemaOptions&)> set;
    std::vector<std::string> tables;           // present only in the variant
    std::vector<std::string> profile_columns;  // present only in the variant
  };
  const std::vector<Case> cases = {
      {"classified",
       [](SchemaOptions& o) { o.Classified = true; },
       {"CLASSIFICATION"},
       {"SEC_CLASS"}},
      {"hr", [](SchemaOptions& o) { o.Hr = true; }, {"PS_LINK", "PS_UPLOAD_PR"}, {"PS_UPLOAD_PR"}},
      {"audit", [](SchemaOptions& o) { o.AuditTable = true; }, {"TARN_AUDIT_SEC"}, {}},
      {"foldering", [](SchemaOptions& o) { o.NeedsFoldering = true; }, {"NEEDS_FOLDERING"}, {}},
      {"secure_values", [](SchemaOptions& o) { o.SecureValues = true; }, {"SECURE_VALUES"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::DmFixture fx;
    SchemaOptions options;
    c.set(options);
    // Both libraries live in one fixture, which also shows that the options given to one do not
    // leak into the other.
    auto& variant = fx.AddLibrary("VARIANT", options);
    auto& plain = fx.AddLibrary("PLAIN");
    for (const std::string& table : c.tables) {
      EXPECT_THAT(Tables(variant), testing::Contains(table));
      EXPECT_THAT(Tables(plain), Not(testing::Contains(table)));
      // Comparing with exactly "1" catches a table that was created but not registered in
      // DOCSTABLE as well as one registered twice.
      EXPECT_EQ(variant.Scalar("SELECT COUNT(*) FROM DOCSADM.DOCSTABLE WHERE TABLE_NAME = '" +
                               table + "'"),
                "1");
    }
    for (const std::string& column : c.profile_columns) {
      EXPECT_THAT(Columns(variant, "PROFILE"), testing::Contains(column));
      EXPECT_THAT(Columns(plain, "PROFILE"), Not(testing::Contains(column)));
    }
  }
}

TEST(LibrarySchema, OldLibraryLacksItemTypeRecordAndOverrideColumns) {
  testsupport::DmFixture fx;
  SchemaOptions options;
  options.ItemTypeColumn = false;
  options.RecordColumn = false;
  options.OverrideColumn = false;
  auto& old_lib = fx.AddLibrary("OLD", options);
  auto& lib = fx.AddLibrary("NEW");
  // The default library is checked for the three columns first. Without this, a renamed column
  // would make the absence checks below pass for the wrong reason.
  EXPECT_THAT(Columns(lib, "PROFILE"), IsSupersetOf({"ITEM_TYPE", "RECORD", "BYPASS_WALLS"}));
  for (const char* column : {"ITEM_TYPE", "RECORD", "BYPASS_WALLS"}) {
    EXPECT_THAT(Columns(old_lib, "PROFILE"), Not(testing::Contains(column)));
  }
  // ITEM_TYPE is left out of this query because the default dictionary has no row for it; RECORD
  // and BYPASS_WALLS have rows 511 and 512 there, which must go when their columns go.
  EXPECT_EQ(old_lib.Scalar("SELECT COUNT(*) FROM DOCSADM.DOCSCOLUMN WHERE TBNAME = 'PROFILE' AND "
                           "COLNAME IN ('RECORD', 'BYPASS_WALLS')"),
            "0");
}

TEST(LibrarySchema, NoTableNameColumnInProfileOrSecurity) {
  // An unqualified TABLE_NAME in a subquery over these tables must resolve to the outer query.
  testsupport::DmFixture fx;
  auto& lib = fx.AddLibrary("LIB1");
  EXPECT_THAT(Columns(lib, "PROFILE"), Not(testing::Contains("TABLE_NAME")));
  // The exact list pins the column order and rules out TABLE_NAME at the same time.
  EXPECT_THAT(Columns(lib, "SECURITY"), ElementsAre("THING", "PERSONORGROUP", "ACCESSRIGHTS"));
}

// Works in two stages: first the stored CREATE TABLE texts are scanned for text columns without
// the collation, then real comparisons are run against a stored value to show what the collation
// does.
TEST(LibrarySchema, EveryTextColumnComparesAsSqlServerDoes) {
  testsupport::DmFixture fx;
  auto& lib = fx.AddLibrary("LIB1");
  // SQLite keeps the text of the CREATE statement in the sql column. Unlike Tables, this query
  // does not leave out DMSIM_TRIGGERS, so a VARCHAR column there is held to the same rule.
  for (const std::string& sql : lib.Query("SELECT sql FROM DOCSADM.sqlite_master WHERE type = "
                                          "'table'")) {
    std::size_t varchars = 0;
    std::size_t collated = 0;
    for (std::size_t at = sql.find("VARCHAR("); at != std::string::npos;
         at = sql.find("VARCHAR(", at + 1)) {
      ++varchars;
      const std::size_t close = sql.find(')', at);
      // The 21 characters after the closing bracket must be exactly the collation clause. In
      // "VARCHAR(20) COLLATE SQLSERVER_CI" the bracket ends the length and the clause follows
      // after one blank; other spacing or letter case would count as not collated.
      if (sql.compare(close + 1, 21, " COLLATE SQLSERVER_CI") == 0) ++collated;
    }
    EXPECT_EQ(varchars, collated) << sql;
  }

  // The name is stored with a trailing blank, so even a literal in the right case matches only if
  // trailing blanks are ignored.
  lib.Person(1001, "ADMIN ", 0);
  struct Case {
    const char* name;
    const char* where;
    // False for UPPER(USER_ID): in SQLite the result of a function does not carry the collation of
    // its column, so 'ADMIN ' and 'ADMIN' would be compared byte by byte. That case is therefore
    // run through Sql alone, while the others are run both ways.
    bool by_column_collation;  // decided by the schema alone, without the dialect engine
  };
  const Case cases[] = {
      {"lower_case", "USER_ID = 'admin'", true},
      {"trailing_blanks_either_side", "USER_ID = 'ADMIN   '", true},
      {"in_list", "USER_ID IN ('x', 'Admin')", true},
      {"upper_of_column", "UPPER(USER_ID) = 'ADMIN'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.by_column_collation) {
      EXPECT_EQ(lib.Scalar(std::string("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE ") + c.where),
                "1001");
    }
    const dmsim::SqlOutcome outcome =
        lib.Sql(std::string("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE ") + c.where);
    ASSERT_TRUE(outcome.Ok()) << outcome.ErrDescription;
    // Stops the test here if the row count is wrong, since the next line indexes the first row.
    ASSERT_EQ(outcome.Rows.size(), 1u);
    EXPECT_EQ(outcome.Rows[0][0], "1001");
  }
  // The counterpart of the matches above: ignoring blanks must not turn equality into a prefix
  // match.
  EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.PEOPLE WHERE USER_ID = 'ADMINX'"), "0");
}

// Guards against a primary key or unique index being added to these tables, as tests may need to
// store inconsistent data. SECURITY and PROFILE are counted whole, which also shows that a new
// library starts with no rows in them.
TEST(LibrarySchema, DuplicateRowsAreAccepted) {
  testsupport::DmFixture fx;
  auto& lib = fx.AddLibrary("LIB1");
  lib.Security(5001, 1001, 255).Security(5001, 1001, 255);
  lib.Person(1001, "ADMIN").Person(1001, "ADMIN");
  lib.Profile({.SystemId = 5001, .DocNumber = 101}).Profile({.SystemId = 5001, .DocNumber = 101});
  EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.SECURITY"), "2");
  EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.PEOPLE WHERE SYSTEM_ID = 1001"), "2");
  EXPECT_EQ(lib.Scalar("SELECT COUNT(*) FROM DOCSADM.PROFILE"), "2");
}

TEST(LibrarySchema, FixedRowsAndKeyCounter) {
  testsupport::DmFixture fx;
  auto& lib1 = fx.AddLibrary("LIB1");
  // Name, owner, login and engine all differ from the first library's, so a REMOTE_LIBRARIES row
  // filled from the wrong library's settings would show.
  dmsim::LibraryConfig second;
  second.Name = "LIB2";
  second.Owner = "LIB2OWNER";
  second.Login = "lib2login";
  second.EngineCode = dmsim::kEngineSybase;
  auto& lib2 = fx.AddLibrary(second);
  // Called after both libraries are added, because each one is expected below to list the pair,
  // including LIB1, which was added before LIB2 existed.
  fx.Save();

  EXPECT_THAT(lib1.Query("SELECT SYSTEM_ID, GROUP_ID FROM DOCSADM.GROUPS"),
              ElementsAre("0|DOCS_USERS"));
  EXPECT_THAT(lib1.Query("SELECT SYSTEM_ID FROM DOCSADM.APPS WHERE APPLICATION = 'FOLDER'"),
              ElementsAre("460"));
  EXPECT_THAT(lib1.Query("SELECT * FROM DOCSADM.DOCSPARMS"), ElementsAre("N|N|N"));
  EXPECT_THAT(lib1.Query("SELECT * FROM DOCSADM.SEC_REASON"), IsEmpty());
  auto query = [](const std::string& owner) {
    return "SELECT SYSTEM_ID, LIBRARY_NAME, OWNER, LIB_LOGIN_UNAME, DATABASE_ENGINE, "
           "DATABASE_NAME FROM " +
           owner + ".REMOTE_LIBRARIES ORDER BY SYSTEM_ID";
  };
  // Ids run from 451 in the order the libraries were added. In the second row, 6 comes from
  // kEngineSybase and LIB2DB is the library name with DB appended; both libraries must hold the
  // same list.
  EXPECT_THAT(lib1.Query(query("DOCSADM")), ElementsAre("451|LIB1|DOCSADM|DOCSADM|3|LIB1DB",
                                                        "452|LIB2|LIB2OWNER|lib2login|6|LIB2DB"));
  EXPECT_THAT(lib2.Query(query("LIB2OWNER")), ElementsAre("451|LIB1|DOCSADM|DOCSADM|3|LIB1DB",
                                                          "452|LIB2|LIB2OWNER|lib2login|6|LIB2DB"));

  const std::int32_t first = lib1.Db().NextKey();
  const std::int32_t second_key = lib1.Db().NextKey();
  // Fixes a lower bound and growth rather than exact keys, so the schema may use up some keys
  // itself.
  EXPECT_GT(first, 100000);
  EXPECT_GT(second_key, first);
}

// Separates a row full of flags from no row at all. A default library has the row N|N|N, so code
// reading DOCSPARMS has to cope with three states: set, not set and missing.
TEST(LibrarySchema, DocsParmsFlagsOrNoRow) {
  testsupport::DmFixture fx;
  SchemaOptions flags;
  flags.EnhancedAcl = "Y";
  flags.NetworkSecurity = "Y";
  flags.ProfSec = "Y";
  SchemaOptions none;
  none.DocsParmsRow = false;
  EXPECT_THAT(fx.AddLibrary("FLAGS", flags).Query("SELECT * FROM DOCSADM.DOCSPARMS"),
              ElementsAre("Y|Y|Y"));
  EXPECT_THAT(fx.AddLibrary("NONE", none).Query("SELECT * FROM DOCSADM.DOCSPARMS"), IsEmpty());
}

// SYSTEM_ID comes first and sorts the rows. The variant test below relies on both: it finds rows
// by their leading id and compares whole lists in order.
constexpr const char* kDictionaryColumns =
    "SELECT SYSTEM_ID, TBNAME, COLNAME, FTBNAME, FCOLNAME, CMSKEY, OBJECTTYPE, CMSTYPE, COL_LENGTH "
    "FROM DOCSADM.DOCSCOLUMN ORDER BY SYSTEM_ID";

// A row such as 501 reads as a link from PROFILE.AUTHOR to PEOPLE.SYSTEM_ID. Rows without a target
// table, such as 509, show three bars in a row where the two target fields are blank.
TEST(LibraryDataDictionary, ColumnRowsDescribeProfileLinks) {
  testsupport::DmFixture fx;
  auto& lib = fx.AddLibrary("LIB1");
  EXPECT_THAT(
      lib.Query(kDictionaryColumns),
      ElementsAre("501|PROFILE|AUTHOR|PEOPLE|SYSTEM_ID|F|EDIT|4|0",
                  "502|PROFILE|TYPIST|PEOPLE|SYSTEM_ID|F|EDIT|4|0",
                  "503|PROFILE|DOCUMENTTYPE|DOCUMENTTYPES|SYSTEM_ID|F|EDIT|4|0",
                  "504|PROFILE|APPLICATION|APPS|SYSTEM_ID|F|EDIT|4|0",
                  "505|PROFILE|CLIENT|CLIENT|SYSTEM_ID|F|EDIT|4|0",
                  "506|PROFILE|MATTER|MATTER|SYSTEM_ID|F|EDIT|4|0",
                  "507|PROFILE|PD_FILE_PART|PD_FILE_PART|SYSTEM_ID|F|EDIT|4|0",
                  "508|PROFILE|LAST_EDIT_ID|PEOPLE|SYSTEM_ID|F|EDIT|4|0",
                  "509|PROFILE|SECURITY_LINK|||N|EDIT|4|0",
                  "510|PROFILE|SEC_REASON_LINK|||N|EDIT|4|0", "511|PROFILE|RECORD|||N|EDIT|0|1",
                  "512|PROFILE|BYPASS_WALLS|||N|CHECKBOX|0|1",
                  "513|PEOPLE|PRIMARY_GROUP|GROUPS|SYSTEM_ID|X|EDIT|4|0",
                  "514|MATTER|CLIENT_ID|CLIENT|SYSTEM_ID|X|EDIT|4|0",
                  "515|PD_FILE_PART|MATTER|MATTER|SYSTEM_ID|X|EDIT|4|0",
                  "516|ACTIVITYLOG|ACTIVITY_DESC|||N|EDIT|0|80"));
  // Joins the remaining columns into one text, so DISTINCT leaves a single row only if all
  // dictionary rows agree. In SQLite a NULL operand makes the whole concatenation NULL, so the
  // result also proves that none of them is NULL; the brackets make the empty KEYGROUP visible.
  EXPECT_THAT(lib.Query("SELECT DISTINCT CREATOR || PROTECTED || VISIBLEINLIST || USER_MODIFIABLE "
                        "|| USER_ADDED || REQUIRED || ALLUPPER || ALLOWNULLS || '[' || KEYGROUP || "
                        "']' FROM DOCSADM.DOCSCOLUMN"),
              ElementsAre("DOCSADMNYYNNNY[]"));
}

TEST(LibraryDataDictionary, VariantsChangeTheColumnRows) {
  struct Case {
    const char* name;
    std::function<void(SchemaOptions&)> set;
    std::vector<std::string> added;
    std::vector<std::string> removed;  // SYSTEM_IDs
  };
  const std::vector<Case> cases = {
      {"classified",
       [](SchemaOptions& o) { o.Classified = true; },
       {"517|PROFILE|SEC_CLASS|CLASSIFICATION|SYSTEM_ID|F|EDIT|4|0",
        "518|PEOPLE|CLEARANCE|CLASSIFICATION|SYSTEM_ID|F|EDIT|4|0",
        "519|GROUPS|CLEARANCE|CLASSIFICATION|SYSTEM_ID|F|EDIT|4|0"},
       {}},
      {"hr",
       [](SchemaOptions& o) { o.Hr = true; },
       {"520|PROFILE|PS_UPLOAD_PR|PS_UPLOAD_PR|SYSTEM_ID|F|EDIT|4|0"},
       {}},
      {"no_security_link", [](SchemaOptions& o) { o.RegisterSecurityLink = false; }, {}, {"509"}},
      {"no_profile_client", [](SchemaOptions& o) { o.ProfileClientLink = false; }, {}, {"505"}},
      {"no_primary_group", [](SchemaOptions& o) { o.PrimaryGroupLink = false; }, {}, {"513"}},
      {"no_file_part_matter", [](SchemaOptions& o) { o.FilePartMatterLink = false; }, {}, {"515"}},
  };
  testsupport::DmFixture base_fx;
  // Taken from a real default library instead of being written out again, so the cases below state
  // only differences.
  const std::vector<std::string> base = base_fx.AddLibrary("BASE").Query(kDictionaryColumns);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::DmFixture fx;
    SchemaOptions options;
    c.set(options);
    const std::vector<std::string> rows = fx.AddLibrary("LIB1", options).Query(kDictionaryColumns);
    std::vector<std::string> expected;
    for (const std::string& row : base) {
      bool removed = false;
      // The bar is part of the prefix so that the id is matched whole: "509|" finds row 509,
      // whereas a bare "50" would match 501 to 509.
      for (const std::string& id : c.removed) removed = removed || row.rfind(id + "|", 0) == 0;
      if (!removed) expected.push_back(row);
    }
    // Appending keeps the list sorted because the added ids, from 517 up, lie above the last
    // default id, 516. Ids are fixed per row, not counted: hr alone adds 520 and leaves a gap, and
    // a removed row leaves one too.
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(rows, expected);
  }
}

// Uses the classified variant so that its extra table, 411, is seen among the validation tables.
// The second query samples ids outside that group to pin their numbering.
TEST(LibraryDataDictionary, TableRowsMarkTheValidationTables) {
  testsupport::DmFixture fx;
  SchemaOptions classified;
  classified.Classified = true;
  auto& lib = fx.AddLibrary("LIB1", classified);
  EXPECT_THAT(lib.Query("SELECT SYSTEM_ID, TABLE_NAME FROM DOCSADM.DOCSTABLE WHERE "
                        "VALIDATION_TABLE = 'Y' ORDER BY SYSTEM_ID"),
              ElementsAre("406|CLIENT", "407|MATTER", "408|DOCUMENTTYPES", "409|APPS",
                          "411|CLASSIFICATION"));
  EXPECT_THAT(
      lib.Query("SELECT TABLE_NAME FROM DOCSADM.DOCSTABLE WHERE SYSTEM_ID IN (401, 405, "
                "413, 419, 420) ORDER BY SYSTEM_ID"),
      ElementsAre("PROFILE", "SECURITY", "LOOKUP_SECURITY", "NEEDS_INDEXING", "REMOTE_LIBRARIES"));
}

TEST(LibraryDataDictionary, SystemsLinkQueryRunsWithBareColumnNames) {
  // The join the system builds from the dictionary rows of a default library.
  testsupport::DmFixture fx;
  auto& lib = fx.AddLibrary("LIB1");
  lib.Group(20, "LAWYERS")
      .Person(1001, "JSMITH", 20)
      .Client(3001, "00123")
      .Matter(4001, "M-1", 3001);
  // Nothing is added here for document type 2101 or application 2201; the query reads those values
  // from PROFILE itself and does not join their tables.
  lib.Profile({.SystemId = 5001,
               .DocNumber = 101,
               .Author = 1001,
               .Typist = 1001,
               .Matter = 4001,
               .Client = 3001,
               .DocumentType = 2101,
               .Application = 2201});
  const dmsim::SqlOutcome outcome = lib.Sql(
      "SELECT DOCSADM.PROFILE.AUTHOR, DOCSADM.PROFILE.DOCUMENTTYPE, DOCSADM.PROFILE.APPLICATION, "
      "DOCSADM.PROFILE.CLIENT, DOCSADM.PROFILE.MATTER, AF.PRIMARY_GROUP, AG.CLIENT_ID FROM "
      "DOCSADM.PROFILE LEFT OUTER JOIN DOCSADM.PEOPLE AF ON AF.SYSTEM_ID = DOCSADM.PROFILE.AUTHOR "
      "LEFT OUTER JOIN DOCSADM.MATTER AG ON AG.SYSTEM_ID = DOCSADM.PROFILE.MATTER WHERE "
      "DOCSADM.PROFILE.DOCNUMBER = 101");
  ASSERT_TRUE(outcome.Ok()) << outcome.ErrDescription;
  // The dialect must reduce three-part names such as DOCSADM.PROFILE.AUTHOR to the bare column
  // name, as callers look values up by it.
  EXPECT_THAT(outcome.ColumnNames, ElementsAre("AUTHOR", "DOCUMENTTYPE", "APPLICATION", "CLIENT",
                                               "MATTER", "PRIMARY_GROUP", "CLIENT_ID"));
  ASSERT_EQ(outcome.Rows.size(), 1u);
  std::vector<std::string> values;
  for (const auto& value : outcome.Rows[0]) values.push_back(value.value_or("NULL"));
  // The last two values come through the joins: author 1001 leads to group 20, and matter 4001
  // leads to client 3001.
  EXPECT_THAT(values, ElementsAre("1001", "2101", "2201", "3001", "4001", "20", "3001"));
}

}  // namespace
