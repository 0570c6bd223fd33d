// Clearance securing: a document that carries a classification level gets as trustees every
// person and group cleared at or above that level, instead of the trustees of its walls.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/securing_engine.h"
#include "platform/error.h"
#include "session/session.h"
#include "session/text_util.h"
#include "session/whole_value.h"
#include "writers/security_writers.h"

namespace stockade {

namespace {

constexpr std::int32_t kClearedPersonRights = 63;
// A group without universal access of its own gets full rights only when it is this group.
constexpr std::int32_t kFullRightsGroupId = 2;

struct ClassificationColumnNames {
  std::string Profile;
  std::string People;
  std::string Groups;
};

// "PROFILE:PEOPLE,GROUPS": the part before the first colon, and the rest split at its first
// comma (both empty when the rest has none).
ClassificationColumnNames SplitColumns(const std::string& columns) {
  ClassificationColumnNames names;
  const std::size_t colon = columns.find(':');
  if (colon == std::string::npos) return names;
  names.Profile = columns.substr(0, colon);
  const std::string rest = columns.substr(colon + 1);
  const std::size_t comma = rest.find(',');
  if (comma != std::string::npos) {
    names.People = rest.substr(0, comma);
    names.Groups = rest.substr(comma + 1);
  }
  return names;
}

bool Usable(const std::string& column) { return column.empty() || IsSafeIdentifier(column); }

using ClearanceList = std::vector<std::pair<std::int32_t, std::int32_t>>;
// Asks a question whose answer decides who the clearance lets read the document; nothing when it
// could not be asked.
using Read = std::function<std::optional<QueryRows>(const std::string&)>;

// The columns of the author and typist query, in the order its SELECT names them.
enum AuthorTypistColumn : std::size_t { kAuthor, kTypist, kTypistLevel, kAuthorTypistColumns };
// The columns of the cleared persons' and groups' queries.
enum PersonColumn : std::size_t { kPersonId };
enum GroupColumn : std::size_t { kGroupId, kUnivAccess };
// The columns of the document's marks query.
enum MarksColumn : std::size_t { kDocumentSid, kDefaultRights, kMarksColumns };

// The document's author and typist, and the typist's clearance level.
struct AuthorAndTypist {
  std::int32_t author = 0;
  std::int32_t typist = 0;
  std::int32_t typist_level = 0;
};

// Nothing when the statement could not run.
std::optional<AuthorAndTypist> ReadAuthorAndTypist(const Read& read,
                                                   const ClassificationColumnNames& columns,
                                                   const std::string& dn) {
  // The typist's level is the CLASSIFICATION of the row the typist's clearance links to.
  const std::string typist_level_column =
      columns.People.empty() ? std::string("NULL") : "C.CLASSIFICATION";
  const std::string typist_clearance_join =
      columns.People.empty()
          ? std::string()
          : " LEFT OUTER JOIN [OWNER].CLASSIFICATION C ON C.SYSTEM_ID = E." + columns.People;
  const std::optional<QueryRows> people_row =
      read("SELECT P.AUTHOR, P.TYPIST, " + typist_level_column +
           " FROM [OWNER].PROFILE P LEFT OUTER JOIN [OWNER].PEOPLE E ON E.SYSTEM_ID = P.TYPIST" +
           typist_clearance_join + " WHERE P.DOCNUMBER = " + dn);
  if (!people_row) return std::nullopt;
  const std::vector<std::string> row = people_row->FirstRow(kAuthorTypistColumns);
  AuthorAndTypist people;
  people.author = WholeValue(row[kAuthor]);
  people.typist = WholeValue(row[kTypist]);
  people.typist_level = WholeValue(row[kTypistLevel]);
  return people;
}

// Adds the persons whose clearance is `cleared` (a condition on the clearance column): the author
// and typist with full rights, the others with the cleared person's rights. False when the
// statement could not run.
bool AddClearedPersons(const Read& read, const ClassificationColumnNames& columns,
                       const std::string& cleared, const AuthorAndTypist& people,
                       ClearanceList& list) {
  const std::optional<QueryRows> persons =
      read("SELECT SYSTEM_ID FROM [OWNER].PEOPLE WHERE " + columns.People + cleared);
  if (!persons) return false;
  for (const std::vector<std::string>& row : persons->Rows) {
    const std::int32_t id = WholeValue(row.at(kPersonId));
    if (id == 0) continue;
    list.emplace_back(
        id, id == people.author || id == people.typist ? kRightsFull : kClearedPersonRights);
  }
  return true;
}

// Adds the groups whose clearance is `cleared`, with their universal access. False when the
// statement could not run.
bool AddClearedGroups(const Read& read, const ClassificationColumnNames& columns,
                      const std::string& cleared, ClearanceList& list) {
  const std::optional<QueryRows> groups =
      read("SELECT SYSTEM_ID, UNIV_ACCESS FROM [OWNER].GROUPS WHERE " + columns.Groups + cleared);
  if (!groups) return false;
  for (const std::vector<std::string>& row : groups->Rows) {
    const std::int32_t id = WholeValue(row.at(kGroupId));
    if (id == 0) continue;
    const std::int32_t univ_access = row.size() > kUnivAccess ? WholeValue(row[kUnivAccess]) : 0;
    std::int32_t rights = univ_access;
    if (univ_access == 0) {
      rights = id == kFullRightsGroupId ? kRightsFull : kClearedPersonRights;
    }
    list.emplace_back(id, rights);
  }
  return true;
}

// What the reads of a clearance securing found: the cleared trustees, or why none are written.
struct ClearedTrustees {
  // Secured while the list is still to be written (and not empty), NotApplicable or Failed.
  ClearanceOutcome Outcome = ClearanceOutcome::NotApplicable;
  std::string Failure;  // what could not be done ("read the cleared persons"), for a Failed outcome
  ClearanceList List;
};

ClearedTrustees FailedWith(const std::string& what) {
  return {.Outcome = ClearanceOutcome::Failed, .Failure = what};
}

// The document's level, its author and typist (re-classifying it to a typist cleared lower) and
// the persons and groups cleared at its level; `read` asks every question but the
// re-classification.
ClearedTrustees FindClearedTrustees(Session& s, const Read& read,
                                    const ClassificationColumnNames& columns,
                                    const std::string& dn) {
  // A statement that cannot run says nothing about the document's classification; reading it
  // as "not classified" would secure a classified document from its walls.
  const std::optional<QueryRows> level_row =
      read("SELECT CLASSIFICATION FROM [OWNER].CLASSIFICATION WHERE SYSTEM_ID = (SELECT " +
           columns.Profile + " FROM [OWNER].PROFILE WHERE DOCNUMBER = " + dn + ")");
  if (!level_row) return FailedWith("read the classification level");
  std::int32_t level = WholeValue(level_row->FirstValue());
  if (level == 0) return {};

  const std::optional<AuthorAndTypist> people = ReadAuthorAndTypist(read, columns, dn);
  if (!people) return FailedWith("read the author and typist");

  // Without clearance columns on PEOPLE nobody's clearance, the typist's included, is known;
  // the document keeps its level and only groups are considered.
  if (!columns.People.empty() && people->typist_level < level) {
    if (!s.Sql.Execute("UPDATE [OWNER].PROFILE SET " + columns.Profile +
                       " = (SELECT SYSTEM_ID FROM [OWNER].CLASSIFICATION WHERE "
                       "CLASSIFICATION = " +
                       FormatWhole(people->typist_level) + ") WHERE DOCNUMBER = " + dn)) {
      return FailedWith("re-classify the document to its typist's level");
    }
    level = people->typist_level;
    if (level == 0) return {};
  }

  ClearedTrustees found;
  const std::string cleared =
      " IN (SELECT SYSTEM_ID FROM [OWNER].CLASSIFICATION WHERE CLASSIFICATION >= " +
      FormatWhole(level) + ")";
  if (!columns.People.empty() && !AddClearedPersons(read, columns, cleared, *people, found.List)) {
    return FailedWith("read the cleared persons");
  }
  if (!columns.Groups.empty() && !AddClearedGroups(read, columns, cleared, found.List)) {
    return FailedWith("read the cleared groups");
  }
  if (!found.List.empty()) found.Outcome = ClearanceOutcome::Secured;
  return found;
}

}  // namespace

// The clearance writes take nothing of the queue row's `document`.
ClearanceResult SecuringEngine::SetClearance(std::int32_t DocNumber,
                                             const DocumentWrites& /*document*/) {
  Session& s = m_session;
  const ClassificationColumnNames columns = SplitColumns(s.Library.ClassificationColumns);
  if (columns.Profile.empty()) return {};
  const std::string dn = FormatWhole(DocNumber);
  // Every answer that decides who reads is kept, for the queue driver to ask again when the
  // document's own writes queue it.
  SecuringReads reads;
  // A failure no statement of the server's explains is told by its own line.
  auto failed = [&](const std::string& what) {
    const std::string line = "Error: " + what + " - clearances not set for document #" + dn;
    LogStep(line);
    ClearanceResult failure{.Outcome = ClearanceOutcome::Failed, .Reads = std::move(reads)};
    failure.Errors.RefusedWrites.push_back(line);
    return failure;
  };
  // The column names come from the library's data dictionary and go into the statements as
  // identifiers.
  if (!IsSafeIdentifier(columns.Profile) || !Usable(columns.People) || !Usable(columns.Groups)) {
    return failed("Unusable classification columns " + s.Library.ClassificationColumns);
  }

  try {
    const ClearedTrustees found = FindClearedTrustees(
        s, [&](const std::string& statement) { return ReadInput(reads, statement); }, columns, dn);
    ClearanceOutcome outcome = found.Outcome;
    DocumentErrors errors;
    if (outcome == ClearanceOutcome::Failed) {
      LogStep("Error: Unable to " + found.Failure + " - clearances not set for document #" + dn);
      NoteRefusal(dn, found.Failure, errors.RefusedWrites);
    } else if (outcome == ClearanceOutcome::Secured) {
      outcome = WriteClearances(DocNumber, found.List, errors.RefusedWrites);
    }
    return {outcome, std::move(reads), std::move(errors)};
  } catch (const platform::PlatformError& error) {
    return failed(error.Description());
  }
}

ClearanceOutcome SecuringEngine::WriteClearances(
    std::int32_t DocNumber, const std::vector<std::pair<std::int32_t, std::int32_t>>& list,
    std::vector<std::string>& refused) {
  Session& s = m_session;
  const std::string dn = FormatWhole(DocNumber);
  const ClearanceOutcome failure = ClearanceOutcome::Failed;
  LogStep("Setting " + FormatWhole(static_cast<std::int64_t>(list.size())) +
          " clearance(s) for document #" + dn);

  const std::string marks_statement =
      "SELECT SYSTEM_ID, DEFAULT_RIGHTS FROM [OWNER].PROFILE WHERE DOCNUMBER = " + dn;
  const std::optional<QueryRows> marks = s.Sql.Query(marks_statement);
  if (!marks) {
    LogStep("Error: Unable to read the SYSTEM_ID of document #" + dn + " - clearances not set");
    NoteRefusal(dn, "read the SYSTEM_ID", refused);
    return failure;
  }
  const std::vector<std::string> marks_row = marks->FirstRow(kMarksColumns);
  const std::int32_t sid = WholeValue(marks_row[kDocumentSid]);
  m_writers.Set_Tarn_Security(sid, SecuritySnapshot::Before);

  // The document is closed before its trustees change and stays closed whatever statement fails
  // (or wherever the process ends): the cleared trustees are added before the others go, so it
  // never stands without a trustee, which a security repair would open to everyone.
  const bool closed_here = WholeValue(marks_row[kDefaultRights]) != 1;
  if (closed_here && !MarkClearedDocument(DocNumber, marks_statement)) {
    LogStep("Error: Unable to mark document #" + dn + " secured - clearances not set");
    NoteRefusal(dn, "mark as secured", refused);
    return failure;
  }
  if (!ReplaceTrusteesByClearance(DocNumber, list, refused)) return failure;
  // The secured mark carries the document's security links; a document that was marked before
  // gets them now.
  if (!closed_here && !m_writers.Set_Default_Rights(DocNumber, SecuredMark::Secured)) {
    NoteRefusal(dn, "mark as secured", refused);
    return failure;
  }
  m_writers.Set_Tarn_Security(sid, SecuritySnapshot::After);
  return ClearanceOutcome::Secured;
}

bool SecuringEngine::MarkClearedDocument(std::int32_t DocNumber,
                                         const std::string& marks_statement) {
  // A mark the server refused is not read back: its refusal is what the Error line names.
  if (!m_writers.Set_Default_Rights(DocNumber, SecuredMark::Secured)) return false;
  const std::optional<QueryRows> closed = m_session.Sql.Query(marks_statement);
  return closed && WholeValue(closed->FirstRow(kMarksColumns)[kDefaultRights]) == 1;
}

bool SecuringEngine::ReplaceTrusteesByClearance(
    std::int32_t DocNumber, const std::vector<std::pair<std::int32_t, std::int32_t>>& list,
    std::vector<std::string>& refused) {
  const std::string dn = FormatWhole(DocNumber);
  for (const auto& [trustee, rights] : list) {
    if (!m_writers.AddClearedTrustee(DocNumber, trustee, rights)) {
      const std::string t = FormatWhole(trustee);
      LogStep("Error: Unable to add trustee " + t + " to document #" + dn +
              " - clearances not fully set");
      NoteRefusal(dn, "write the trustee " + t, refused);
      return false;
    }
  }
  if (!m_writers.RemoveAllButCleared(DocNumber, list)) {
    LogStep("Error: Unable to remove the trustees of document #" + dn + " - clearances not set");
    NoteRefusal(dn, "remove the trustees not cleared", refused);
    return false;
  }
  return true;
}

}  // namespace stockade
