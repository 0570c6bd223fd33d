#include "engine/profile_link_query.h"

#include <array>
#include <optional>

#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"

namespace stockade {

namespace {

const std::string& kSep = kSeparatorLine;

// Two-letter pairs that would read as SQL keywords where the alias stands.
constexpr std::array<std::string_view, 9> kKeywordPairs = {"AS", "BY", "IF", "IN", "IS",
                                                           "OF", "ON", "OR", "TO"};

bool IsKeywordPair(std::string_view alias) {
  for (std::string_view keyword : kKeywordPairs) {
    if (alias == keyword) return true;
  }
  return false;
}

// The letter pair after `alias`, keywords included; "" after "ZZ".
std::string Advance(std::string_view alias) {
  std::string next(alias);
  if (next.size() != 2) return {};
  if (next[1] < 'Z') {
    ++next[1];
  } else if (next[0] < 'Z') {
    ++next[0];
    next[1] = 'A';
  } else {
    return {};
  }
  return next;
}

bool IsSafeOrEmpty(std::string_view name) { return name.empty() || IsSafeIdentifier(name); }

}  // namespace

void ParentChildLink::ClearDocumentFields() {
  MergeSetting = "-1";
  ChildValue.clear();
  ParentValue.clear();
  ExplicitSetting.clear();
}

std::string ProfileLinkQuery::NextAlias(std::string_view alias) {
  std::string next = Advance(alias);
  while (!next.empty() && IsKeywordPair(next)) next = Advance(next);
  return next;
}

// One accepted dictionary row of a build, its names trimmed. Entry 0 stands for the starting
// table (its FTBNAME is that table); every other entry was reached from entry Parent.
struct ProfileLinkQuery::WalkEntry {
  std::string COLNAME;
  std::string TBNAME;
  std::string FCOLNAME;
  std::string FTBNAME;
  std::string Alias;
  std::size_t Parent = 0;
};

// The dictionary walk of one build: the entries reached so far and the parts of the statement.
struct ProfileLinkQuery::Walk {
  // Is the table that entry `pos` points to already expanded above it? Expanding it again would
  // walk a cycle of the dictionary for ever.
  bool OnAncestorChain(std::size_t pos) const {
    const std::string& table = Entries[pos].FTBNAME;
    for (std::size_t p = Entries[pos].Parent;; p = Entries[p].Parent) {
      if (EqualsNoCase(Entries[p].FTBNAME, table)) return true;
      if (p == 0) return false;
    }
  }

  // The column of `entry`, reached from `from` (entry `pos`), and its join.
  void AddColumn(std::size_t pos, const WalkEntry& from, const WalkEntry& entry) {
    if (pos == 0) {
      Columns.push_back("[OWNER].PROFILE." + entry.COLNAME);
      return;
    }
    Columns.push_back(entry.Alias + "." + entry.COLNAME);
    // The root of the joins is PROFILE itself, whose first-level columns are selected without an
    // alias.
    const std::string parent_side =
        from.Parent == 0 ? "[OWNER].PROFILE." + from.COLNAME : from.Alias + "." + from.COLNAME;
    Joins.push_back("LEFT OUTER JOIN [OWNER]." + entry.TBNAME + " " + entry.Alias + " ON " +
                    entry.Alias + "." + from.FCOLNAME + " = " + parent_side + " ");
  }

  std::string Statement() const {
    std::string column_list;
    for (const std::string& column : Columns) {
      column_list += column_list.empty() ? column : ", " + column;
    }
    std::string statement = "SELECT " + column_list + " FROM [OWNER].PROFILE ";
    for (const std::string& join : Joins) statement += Trim(join) + " ";
    return Trim(statement);
  }

  std::vector<WalkEntry> Entries;
  std::vector<std::string> Columns;
  std::vector<std::string> Joins;
  std::string Alias = "AA";
  std::string PdFilter;
  bool DictionaryRead = true;
  bool OutOfAliases = false;
};

std::string ProfileLinkQuery::BuildSQLStmt(const std::string& TableName) {
  const std::string library = m_session.CurrentLibraryName();
  for (const ProfileSQLCacheEntry& entry : m_cache) {
    if (entry.TableName == TableName && entry.LibraryName == library) {
      ParentChildLinks = entry.Links;
      for (ParentChildLink& link : ParentChildLinks) link.ClearDocumentFields();
      return entry.Statement;
    }
  }
  return Build(TableName, library);
}

std::string ProfileLinkQuery::Build(const std::string& table_name, const std::string& library) {
  Session& s = m_session;

  std::string statement;
  bool kept = false;
  try {
    s.ShowStatus("Building the SQL Query for getting the profile link columns in library " +
                 library);
    s.WriteLog(kSep);

    ParentChildLinks.clear();
    Walk walk;
    walk.Entries.push_back({.FTBNAME = table_name});
    walk.PdFilter = PdFilter();
    WalkDictionary(walk, library);
    if (walk.DictionaryRead && !walk.Columns.empty()) statement = walk.Statement();

    if (!statement.empty()) {
      m_cache.push_back({.TableName = table_name,
                         .LibraryName = library,
                         .Statement = statement,
                         .Links = ParentChildLinks});
      kept = true;
    } else {
      ParentChildLinks.clear();
      s.WriteLog("Error: Unable to create SQL Statement for table " + table_name);
    }
    s.WriteLog(kSep);
  } catch (const platform::PlatformError& error) {
    s.WriteLog(kSep);
    s.WriteLog("BuildSQLStmt:");
    s.WriteLog(kSep);
    s.LogError(error);
    s.WriteLog(kSep);
    // A statement already kept stands; anything else is no statement.
    if (!kept) {
      ParentChildLinks.clear();
      return {};
    }
  }
  return statement;
}

std::string ProfileLinkQuery::PdFilter() {
  // Links into PD_ tables are only followed when some wall is on such a table. A count that
  // cannot be read counts as no such wall.
  std::string pd_filter = "AND FTBNAME NOT LIKE 'PD_%' ";
  if (const std::optional<QueryRows> count = m_session.Sql.Query(
          "SELECT COUNT(*) FROM [OWNER].STOCKADE_LINK WHERE TABLE_NAME LIKE 'PD_%' OR "
          "TABLE_NAME LIKE '%.PD_%'");
      count && NumericValue(count->FirstValue()) != 0) {
    pd_filter.clear();
  }
  return pd_filter;
}

// A row of the dictionary query of WalkDictionary, by column name, as DOCSCOLUMN holds them
// (untrimmed).
struct ProfileLinkQuery::DictionaryRow {
  // The columns in the order the query's SELECT names them.
  enum Column : std::size_t { kColName, kTbName, kFColName, kFTbName, kColumns };
  explicit DictionaryRow(const std::vector<std::string>& row)
      : COLNAME(row[kColName]),
        TBNAME(row[kTbName]),
        FCOLNAME(row[kFColName]),
        FTBNAME(row[kFTbName]) {}
  std::string COLNAME;
  std::string TBNAME;
  std::string FCOLNAME;
  std::string FTBNAME;
};

void ProfileLinkQuery::WalkDictionary(Walk& walk, const std::string& library) {
  // Breadth first: entries appended while walking are visited in turn.
  for (std::size_t pos = 0; pos < walk.Entries.size() && !walk.OutOfAliases; ++pos) {
    const WalkEntry from = walk.Entries[pos];
    if (from.FTBNAME.empty()) continue;
    if (pos > 0 && (from.FCOLNAME.empty() || walk.OnAncestorChain(pos))) continue;

    // A rejected statement gives nothing rather than no rows, so that a dictionary that could
    // not be read is never taken for one without links.
    const std::optional<QueryRows> rows = m_session.Sql.Query(
        "SELECT COLNAME, TBNAME, FCOLNAME, FTBNAME FROM [OWNER].DOCSCOLUMN WHERE TBNAME = '" +
        SqlQuote(from.FTBNAME) + "' AND COLNAME NOT LIKE 'LAST_%' AND CMSKEY = '" +
        (pos == 0 ? "F" : "X") + "' " + walk.PdFilter + "ORDER BY SYSTEM_ID");
    if (!rows) {
      walk.DictionaryRead = false;
      break;
    }
    for (const std::vector<std::string>& row : *rows) {
      if (row.size() < DictionaryRow::kColumns) continue;
      if (!AddDictionaryRow(walk, pos, from, DictionaryRow(row), library)) break;
    }
  }
}

bool ProfileLinkQuery::AddDictionaryRow(Walk& walk, std::size_t pos, const WalkEntry& from,
                                        const DictionaryRow& row, const std::string& library) {
  Session& s = m_session;
  const std::string& raw_col = row.COLNAME;
  const std::string& raw_tb = row.TBNAME;
  const std::string& raw_fcol = row.FCOLNAME;
  const std::string& raw_ftb = row.FTBNAME;
  WalkEntry entry;
  entry.COLNAME = Trim(raw_col);
  entry.TBNAME = Trim(raw_tb);
  entry.FCOLNAME = Trim(raw_fcol);
  entry.FTBNAME = Trim(raw_ftb);
  entry.Parent = pos;
  if (entry.COLNAME.empty()) return true;
  // The typist is no walled item of a document.
  if (entry.COLNAME == "TYPIST" && entry.TBNAME == "PROFILE") return true;
  if (!IsSafeIdentifier(entry.COLNAME) || !IsSafeIdentifier(entry.TBNAME) ||
      !IsSafeOrEmpty(entry.FCOLNAME) || !IsSafeOrEmpty(entry.FTBNAME)) {
    s.WriteLog("Error: Link " + raw_tb + "." + raw_col + " to " + raw_ftb + "." + raw_fcol +
               " in DOCSCOLUMN has a name that cannot go into a statement and is left out");
    s.WriteLog(kSep);
    return true;
  }
  if (walk.Alias.empty()) {
    s.WriteLog("Error: No table alias left for link " + entry.TBNAME + "." + entry.COLNAME +
               " in library " + library + " - the links found before it are used");
    s.WriteLog(kSep);
    walk.OutOfAliases = true;
    return false;
  }
  entry.Alias = walk.Alias;
  walk.Alias = NextAlias(walk.Alias);

  if (pos > 0) RecordParentChild(row);
  s.WriteLog("Found foreign link " + entry.FTBNAME + "." + entry.FCOLNAME + " as '" + entry.Alias +
             "' to " + entry.TBNAME + "." + entry.COLNAME);
  s.WriteLog(kSep);
  walk.AddColumn(pos, from, entry);
  walk.Entries.push_back(std::move(entry));
  return true;
}

void ProfileLinkQuery::RecordParentChild(const DictionaryRow& row) {
  const std::string& raw_col = row.COLNAME;
  const std::string& raw_tb = row.TBNAME;
  const std::string& raw_fcol = row.FCOLNAME;
  const std::string& raw_ftb = row.FTBNAME;
  for (const ParentChildLink& link : ParentChildLinks) {
    if (link.TBNAME == raw_tb && link.FTBNAME == raw_ftb) return;
  }
  m_session.WriteLog("Adding ParentChild relationship between " + raw_tb + "." + raw_col + " and " +
                     raw_ftb + "." + raw_fcol);
  m_session.WriteLog(kSep);
  ParentChildLink& link = ParentChildLinks.emplace_back();
  link.COLNAME = raw_col;
  link.TBNAME = raw_tb;
  link.FCOLNAME = raw_fcol;
  link.FTBNAME = raw_ftb;
}

}  // namespace stockade
