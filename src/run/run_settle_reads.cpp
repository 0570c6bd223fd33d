// Whether what a securing read to decide a document's trustees still stands when the document is
// settled: each of its questions asked again, and the wall cache it compared the document's link
// values with.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>

#include "engine/securing_engine.h"
#include "engine/securing_reads.h"
#include "run/queue_driver.h"
#include "run/run_statements.h"
#include "session/session.h"
#include "session/sql_gateway.h"
#include "session/text_util.h"
#include "session/whole_value.h"

namespace stockade {

namespace {

// Link columns that the securing writes itself: their values change with every securing.
bool SecuringsOwnColumn(const std::string& column) {
  std::string name = ToUpper(Trim(column));
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
  return name == "SECURITY_LINK" || name == "SEC_REASON_LINK";
}

// The rows of an answer, each value trimmed and those of the securing's own columns left out,
// in one order whatever order the server gave them in.
SqlRows Comparable(const std::vector<std::string>& columns, const SqlRows& rows, bool link_values) {
  SqlRows out;
  for (const std::vector<std::string>& row : rows) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (link_values && i < columns.size() && SecuringsOwnColumn(columns[i])) continue;
      values.push_back(Trim(row[i]));
    }
    out.push_back(std::move(values));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

bool QueueDriver::SecuringReadsStand(const SecuringReads& reads) {
  Session& s = m_session;
  for (const SecuringRead& read : reads.Reads) {
    const std::optional<QueryRows> now = s.Sql.Query(read.Statement);
    // An answer that cannot be had now cannot be shown to be the same.
    if (!now) return false;
    if (Comparable(read.Columns, read.Rows, read.LinkValues) !=
        Comparable(now->Columns, now->Rows, read.LinkValues)) {
      return false;
    }
  }
  return WalledValuesStand(reads);
}

// The securing found the document's walled items by comparing its link values with the wall
// cache, loaded before the batch: a wall put on one of those values since is a change it did
// not see.
bool QueueDriver::WalledValuesStand(const SecuringReads& reads) {
  std::set<std::int64_t> values;
  for (const SecuringRead& read : reads.Reads) {
    if (!read.LinkValues) continue;
    for (const std::vector<std::string>& row : read.Rows) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i < read.Columns.size() && SecuringsOwnColumn(read.Columns[i])) continue;
        const std::optional<std::int64_t> value = IdValue(row[i]);
        if (value && *value != 0) values.insert(*value);
      }
    }
  }
  if (values.empty()) return true;

  std::set<std::int64_t> cached;
  for (const WallLinkRow& wall : m_engine.LinkRows()) {
    const std::optional<std::int64_t> thing = IdValue(wall.THING);
    if (thing && values.contains(*thing)) cached.insert(*thing);
  }
  std::vector<std::string> ids;
  for (const std::int64_t value : values) ids.push_back(FormatWhole(value));
  const std::optional<QueryRows> now = m_session.Sql.Query(WalledThingsStatement(ids));
  if (!now) return false;
  std::set<std::int64_t> walled;
  for (const std::vector<std::string>& row : now->Rows) {
    if (row.empty()) continue;
    // A walled THING that is no identifier is none of those cached: something changed.
    const std::optional<std::int64_t> thing = IdValue(row.front());
    if (!thing) return false;
    walled.insert(*thing);
  }
  return walled == cached;
}

}  // namespace stockade
