#pragma once

// The profile link query: one SELECT per library that reads, for a document, the value of every
// PROFILE column the data dictionary (DOCSCOLUMN) lists as a link, and through LEFT OUTER JOINs
// the link values of the tables those columns point to, as deep as the dictionary goes. The
// dictionary walk also records which lookup table points to which, so the engine can relate a
// child item on a document (a matter) to its parent (the matter's client).

#include <string>
#include <string_view>
#include <vector>

namespace stockade {

class Session;

// One link between a child table and the parent table it points to. The first four fields are
// kept exactly as the dictionary query returned them (not trimmed); the rest are the engine's
// working fields for the document being secured.
struct ParentChildLink {
  std::string COLNAME;   // the child table's column that points to the parent table
  std::string TBNAME;    // the child table
  std::string FCOLNAME;  // the parent table's column pointed to (as a rule SYSTEM_ID)
  std::string FTBNAME;   // the parent table

  std::string MergeSetting = "-1";  // "-1" until the document's values are compared
  std::string ChildValue;           // the document's value of the child item
  std::string ParentValue;          // the document's value of the parent item
  std::string ExplicitSetting;      // "1" once a wall sets the merge setting explicitly

  // Back to the state before any document was compared: merge setting "-1", the rest empty.
  void ClearDocumentFields();
};

// A built statement, kept for the rest of the process.
struct ProfileSQLCacheEntry {
  std::string TableName;
  std::string LibraryName;  // the current library's name when it was built
  std::string Statement;
  std::vector<ParentChildLink> Links;  // with their document fields cleared
};

class ProfileLinkQuery {
 public:
  explicit ProfileLinkQuery(Session& session) : m_session(session) {}
  ProfileLinkQuery(const ProfileLinkQuery&) = delete;
  ProfileLinkQuery& operator=(const ProfileLinkQuery&) = delete;

  // The link query of TableName for the current library, or "" when none could be built (the log
  // says why). A statement is built once per table and library and then kept; a failed build
  // keeps nothing, so the next call tries again. Either way ParentChildLinks afterwards describes
  // the links of the returned statement, with their document fields cleared.
  std::string BuildSQLStmt(const std::string& TableName);

  // The statements built so far, in the order they were built.
  const std::vector<ProfileSQLCacheEntry>& ProfileSQLCache() const { return m_cache; }

  // The two-letter table alias given out after `alias` ("AA" gives "AB", "AZ" gives "BA"),
  // passing over pairs that are SQL keywords (AS, BY, IF, IN, IS, OF, ON, OR, TO); "" after "ZZ".
  static std::string NextAlias(std::string_view alias);

  // The links of the last built or returned statement; the engine writes the document fields.
  std::vector<ParentChildLink> ParentChildLinks;

 private:
  struct WalkEntry;
  struct Walk;
  struct DictionaryRow;  // a DOCSCOLUMN row of the walk, by column name
  std::string Build(const std::string& table_name, const std::string& library);
  // The filter that leaves out links into PD_ tables, or "" when some wall is on such a table.
  std::string PdFilter();
  void WalkDictionary(Walk& walk, const std::string& library);
  // One DOCSCOLUMN row read from entry `pos`: false when no alias is left for it.
  bool AddDictionaryRow(Walk& walk, std::size_t pos, const WalkEntry& from,
                        const DictionaryRow& row, const std::string& library);
  void RecordParentChild(const DictionaryRow& row);

  Session& m_session;
  std::vector<ProfileSQLCacheEntry> m_cache;
};

}  // namespace stockade
