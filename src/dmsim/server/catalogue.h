#pragma once

// The server's catalogue on a library connection: the functions object_id() and serverproperty(),
// and TEMP views for sysobjects, syscolumns, sys.indexes and sys.databases, built over the
// attached file's sqlite_master and the trigger registry, so they show tables and triggers
// created or dropped by any process.

#include <cstdint>
#include <string>

struct sqlite3;

namespace dmsim {

// The table of the library file that holds the triggers CREATE TRIGGER stored.
inline constexpr const char* kTriggerRegistry = "DMSIM_TRIGGERS";

// What the catalogue shows of the library.
struct CatalogueInfo {
  std::string Owner;          // the attached schema's name
  std::string DefaultSchema;  // the login's; the owner when empty
  std::string DatabaseName;
  std::string ProductVersion;
  std::int32_t CompatibilityLevel = 0;
};

// Whether a one-part object name reaches the owner's objects: the server looks in the login's
// default schema (the owner's when empty), then in dbo.
bool OnePartNamesReachOwner(const std::string& owner, const std::string& default_schema);

// Registers object_id() and serverproperty(); `info` must live as long as the connection.
bool RegisterCatalogueFunctions(sqlite3* db, CatalogueInfo* info);

// Creates the catalogue views; false, with SQLite's message in `error`, when one is refused.
bool CreateCatalogueViews(sqlite3* db, const CatalogueInfo& info, std::string* error);

// Whether the library has a table of this name in any case (never the trigger registry); the
// name as it was created goes to `actual_name` when asked for.
bool HasTable(sqlite3* db, const std::string& owner, const std::string& name,
              std::string* actual_name);

// Whether the trigger registry holds a trigger of this name.
bool HasTrigger(sqlite3* db, const std::string& owner, const std::string& name);

}  // namespace dmsim
