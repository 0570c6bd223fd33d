#include "dmsim/server/catalogue.h"

#include <sqlite3.h>

#include <vector>

#include "dmsim/rewriter/sql_rewriter.h"
#include "dmsim/server/sqlite_calls.h"
#include "dmsim/sql/server_codes.h"
#include "dmsim/sql/sql_functions.h"
#include "dmsim/sql/sql_lexer.h"

namespace dmsim {

namespace {

std::string Text(sqlite3_value* v) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_value_bytes(v))) : "";
}

// The parts of 'name', 'OWNER.name' or 'DB.OWNER.name', each maybe in brackets or quotes; none
// when the text is not such a name.
std::vector<std::string> NameParts(const std::string& text) {
  const sql::LexResult lex = sql::Tokenize(text);
  std::vector<std::string> parts;
  bool expect_name = true;
  for (const sql::Token& t : lex.tokens) {
    if (t.IsSpace()) continue;
    if (expect_name && (t.IsName() || t.kind == sql::TokenKind::Number)) {
      parts.push_back(sql::NameOf(t));
      expect_name = false;
    } else if (!expect_name && t.IsPunct(".")) {
      expect_name = true;
    } else {
      parts.clear();
      break;
    }
  }
  if (!lex.error.empty() || expect_name || parts.size() > 3) parts.clear();
  return parts;
}

// Whether the database and owner a name gives, if it gives them, are this library's.
bool NamesThisLibrary(const std::vector<std::string>& parts, const CatalogueInfo& info) {
  if (parts.size() == 3 && sql::ToUpperAscii(parts[0]) != sql::ToUpperAscii(info.DatabaseName)) {
    return false;
  }
  if (parts.size() < 2) return OnePartNamesReachOwner(info.Owner, info.DefaultSchema);
  return sql::ToUpperAscii(parts[parts.size() - 2]) == sql::ToUpperAscii(info.Owner);
}

// object_id('name' | 'OWNER.name' [, 'U' | 'TR'])
void ObjectIdFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const auto* info = static_cast<const CatalogueInfo*>(sqlite3_user_data(ctx));
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const std::vector<std::string> parts = NameParts(Text(argv[0]));
  if (parts.empty() || !NamesThisLibrary(parts, *info)) {
    sqlite3_result_null(ctx);
    return;
  }
  const std::string& name = parts.back();
  const std::string kind = argc > 1 ? sql::ToUpperAscii(sql::TrimBlanks(Text(argv[1]))) : "";
  sqlite3* db = sqlite3_context_db_handle(ctx);
  if ((kind.empty() || kind == "U") && HasTable(db, info->Owner, name, nullptr)) {
    sqlite3_result_int(ctx, sql::ObjectIdFor("U", name));
    return;
  }
  if ((kind.empty() || kind == "TR") && HasTrigger(db, info->Owner, name)) {
    sqlite3_result_int(ctx, sql::ObjectIdFor("TR", name));
    return;
  }
  sqlite3_result_null(ctx);
}

// serverproperty('ProductVersion')
void ServerPropertyFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* info = static_cast<const CatalogueInfo*>(sqlite3_user_data(ctx));
  const std::string property = sql::ToUpperAscii(sql::TrimBlanks(Text(argv[0])));
  std::string value;
  if (property == "PRODUCTVERSION") {
    value = info->ProductVersion;
  } else if (property == "PRODUCTLEVEL") {
    value = "RTM";
  } else if (property == "SERVERNAME" || property == "MACHINENAME") {
    value = "DMSIM";
  } else {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_text(ctx, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

}  // namespace

bool OnePartNamesReachOwner(const std::string& owner, const std::string& default_schema) {
  const std::string schema = sql::ToUpperAscii(default_schema.empty() ? owner : default_schema);
  const std::string upper = sql::ToUpperAscii(owner);
  return schema == upper || upper == "DBO";
}

bool RegisterCatalogueFunctions(sqlite3* db, CatalogueInfo* info) {
  bool ok = true;
  for (int args : {1, 2}) {
    ok = ok && sqlite3_create_function_v2(db, "object_id", args, SQLITE_UTF8, info, ObjectIdFn,
                                          nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  return ok && sqlite3_create_function_v2(db, "serverproperty", 1, SQLITE_UTF8, info,
                                          ServerPropertyFn, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CreateCatalogueViews(sqlite3* db, const CatalogueInfo& info, std::string* error) {
  const std::string& o = info.Owner;
  const std::string user_tables =
      " FROM " + o +
      ".sqlite_master WHERE type = 'table' AND name NOT GLOB 'sqlite_*' AND name <> '" +
      kTriggerRegistry + "'";
  const std::string views[] = {
      "CREATE TEMP VIEW sysobjects AS"
      " SELECT " +
          std::string(sql::kObjectIdHelper) + "('U', name) AS id, name COLLATE " + kCollation +
          " AS name, 'U' COLLATE " + kCollation + " AS type, 'U' COLLATE " + kCollation +
          " AS xtype, 1 AS uid, 0 AS parent_obj, 3 AS sysstat" + user_tables +
          " UNION ALL SELECT " + sql::kObjectIdHelper + "('TR', NAME), NAME, 'TR', 'TR', 1, " +
          sql::kObjectIdHelper + "('U', TABLE_NAME), 8 FROM " + o + "." + kTriggerRegistry,
      "CREATE TEMP VIEW syscolumns AS SELECT " + std::string(sql::kObjectIdHelper) +
          "('U', m.name) AS id, p.name COLLATE " + kCollation +
          " AS name, p.cid + 1 AS colid, p.type COLLATE " + kCollation + " AS typename FROM " + o +
          ".sqlite_master AS m, pragma_table_info(m.name, '" + o +
          "') AS p WHERE m.type = 'table' AND m.name NOT GLOB 'sqlite_*' AND m.name <> '" +
          kTriggerRegistry + "'",
      "CREATE TEMP VIEW " + std::string(sql::kSysIndexesView) + " AS SELECT " +
          sql::kObjectIdHelper + "('U', tbl_name) AS object_id, name COLLATE " + kCollation +
          " AS name, 2 AS type, 'NONCLUSTERED' AS type_desc FROM " + o +
          ".sqlite_master WHERE type = 'index' AND name NOT GLOB 'sqlite_*'",
      "CREATE TEMP VIEW " + std::string(sql::kSysDatabasesView) + " AS SELECT " +
          sql::QuoteString(info.DatabaseName) + " COLLATE " + kCollation +
          " AS name, 5 AS database_id, " + std::to_string(info.CompatibilityLevel) +
          " AS compatibility_level",
  };
  for (const std::string& statement : views) {
    if (Exec(db, statement, error) != SQLITE_OK) return false;
  }
  return true;
}

bool HasTable(sqlite3* db, const std::string& owner, const std::string& name,
              std::string* actual_name) {
  std::vector<std::vector<std::optional<std::string>>> rows;
  RunBound(db,
           "SELECT name FROM " + owner +
               ".sqlite_master WHERE type = 'table' AND name = ?1 COLLATE " + kCollation +
               " AND name <> '" + kTriggerRegistry + "'",
           {name}, &rows);
  if (rows.empty() || !rows[0][0]) return false;
  if (actual_name) *actual_name = *rows[0][0];
  return true;
}

bool HasTrigger(sqlite3* db, const std::string& owner, const std::string& name) {
  std::vector<std::vector<std::optional<std::string>>> rows;
  RunBound(db, "SELECT 1 FROM " + owner + "." + kTriggerRegistry + " WHERE NAME = ?1", {name},
           &rows);
  return !rows.empty();
}

}  // namespace dmsim
