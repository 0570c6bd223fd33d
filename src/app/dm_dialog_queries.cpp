/*
 * Writes the SQL for the document search and for one document's profile, runs it with the asked
 * library current, and turns the text rows into structs ready to show. Search and ReadProfile both
 * do their queries inside OnLibrary, which switches the session's current library and back, so
 * they share that session state and must not rely on it outside the callback. Rows are read by
 * position, so each SELECT and the enum or struct that indexes it have to change together. A
 * library that cannot be opened or read becomes an error text in the result, next to whatever else
 * was found.
 */
#include "app/dm_dialog_queries.h"

#include <charconv>
#include <optional>

#include "session/session.h"
#include "session/skipping.h"
#include "session/text_util.h"
#include "writers/security_writers.h"

namespace stockade {

namespace {

// Runs the reading with the library current and makes the former library current again, also
// when the reading fails. False (with the reason in error) when the library could not be made
// current.
template <typename F>
bool OnLibrary(Session& s, const std::string& library, std::string& error, F&& reading) {
  // Taken before any connect, because it is the one record of which library to return to.
  const std::string former = s.CurrentLibraryName();
  // Letter case and blanks at the ends do not make a library different: with "SALES" current, a
  // request for "sales " reads at once, with no connect before and none after.
  const bool other = !EqualsNoCase(Trim(former), Trim(library));
  bool ok = false;
  try {
    if (other && !s.ConnectLibrary(library)) {
      error = "Library " + library + " could not be opened";
    } else {
      // `ok` is set after the reading has returned, so a reading that throws leaves it false and
      // the handler below supplies the reason.
      reading();
      ok = true;
    }
  } catch (const platform::PlatformError& e) {
    error = "Library " + library + ": " + e.Description();
  }
  // Done after a failed connect too, as the attempt may have changed the current library. The
  // result is dropped: `ok` and `error` speak of the requested library, not of the way back.
  if (other) Skipping([&] { s.ConnectLibrary(former); });
  return ok;
}

// The whole number a search field holds, or nothing when it holds anything else.
std::optional<std::int32_t> WholeNumber(const std::string& text) {
  // from_chars skips no blanks, so they are trimmed first. It stops at the first character that is
  // no digit, hence the test against `end`: "12a" stops early and is refused, "3000000000" fails
  // as out of range for 32 bits, "-4" parses but is negative, and " 42 " gives 42.
  const std::string trimmed = Trim(text);
  std::int32_t value = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [stop, ec] = std::from_chars(trimmed.data(), end, value);
  if (trimmed.empty() || ec != std::errc() || stop != end || value < 0) return std::nullopt;
  return value;
}

// "UPPER(column) LIKE '%TEXT%'" for each column, joined by OR. The typed text is upper-cased
// here, so that the test ignores letter case on every engine, and quoted.
std::string ContainsAny(std::initializer_list<const char*> columns, const std::string& text) {
  // For the author columns and "smith " the result is (UPPER(A.USER_ID) LIKE '%SMITH%' OR
  // UPPER(A.FULL_NAME) LIKE '%SMITH%').
  const std::string pattern = SqlLiteral("%" + ToUpper(Trim(text)) + "%");
  std::string test;
  for (const char* column : columns) {
    if (!test.empty()) test += " OR ";
    test += "UPPER(" + std::string(column) + ") LIKE " + pattern;
  }
  // BuildStatement joins the tests with AND, which binds tighter than OR; without the parentheses
  // a match in one column would bypass the other criteria.
  return "(" + test + ")";
}

// "CODE - Name", or whichever of the two is there.
std::string CodeAndName(const std::string& code, const std::string& name) {
  // Both empty gives an empty text. Equal values are shown once, but the comparison is exact, so
  // "ACME" and "Acme" give "ACME - Acme".
  if (code.empty()) return name;
  if (name.empty() || name == code) return code;
  return code + " - " + name;
}

// The lenient counterpart of WholeNumber, for values that come from the database and not from the
// user: it has no way to report a refusal, so callers get a plain number to store.
std::int32_t WholeOrZero(const std::string& text) {
  return static_cast<std::int32_t>(NumericValue(text));
}

// The columns of ProfileStatement's SELECT, in its order.
enum ProfileColumn : std::size_t {
  // The enumerators are used as indexes into a row, so a column added to the SELECT needs its
  // enumerator at the same place. The last one is no column but their count, 22, which ReadProfile
  // checks a row against before any index is used.
  kDocNumber,
  kDocName,
  kAuthorId,
  kAuthorName,
  kTypistId,
  kTypistName,
  kClientId,
  kClientName,
  kMatterId,
  kMatterName,
  kTypeId,
  kTypeDescription,
  kApplication,
  kApplicationDescription,
  kStatus,
  kObjectType,
  kFilePart,
  kCreated,
  kLastEdited,
  kProfileLastEdited,
  kReadOnlyDate,
  kDefaultRights,
  kProfileColumns
};

// A document's profile with the codes and names it refers to.
std::string ProfileStatement(const std::string& number) {
  // Outer joins keep the profile row when a code it refers to is blank or no longer exists; an
  // inner join would make the whole document seem missing. PEOPLE is joined twice, as A for the
  // author and T for the typist. The number is appended unquoted, so it must be formatted from an
  // integer, as ReadProfile does.
  return "SELECT P.DOCNUMBER, P.DOCNAME, A.USER_ID, A.FULL_NAME, T.USER_ID, T.FULL_NAME, "
         "C.CLIENT_ID, C.CLIENT_NAME, M.MATTER_ID, M.MATTER_NAME, D.TYPE_ID, D.DESCRIPTION, "
         "X.APPLICATION, X.DESCRIPTION, P.STATUS, P.PD_OBJ_TYPE, P.PD_FILE_PART, "
         "P.CREATION_DATE, P.LAST_EDIT_DATE, P.LAST_PRF_EDIT_DATE, P.READONLY_DATE, "
         "P.DEFAULT_RIGHTS FROM [OWNER].PROFILE P "
         "LEFT OUTER JOIN [OWNER].PEOPLE A ON A.SYSTEM_ID = P.AUTHOR "
         "LEFT OUTER JOIN [OWNER].PEOPLE T ON T.SYSTEM_ID = P.TYPIST "
         "LEFT OUTER JOIN [OWNER].CLIENT C ON C.SYSTEM_ID = P.CLIENT "
         "LEFT OUTER JOIN [OWNER].MATTER M ON M.SYSTEM_ID = P.MATTER "
         "LEFT OUTER JOIN [OWNER].DOCUMENTTYPES D ON D.SYSTEM_ID = P.DOCUMENTTYPE "
         "LEFT OUTER JOIN [OWNER].APPS X ON X.SYSTEM_ID = P.APPLICATION "
         "WHERE P.DOCNUMBER = " +
         number;
}

// The columns of TrusteesStatement's SELECT, in its order.
enum TrusteeColumn : std::size_t {
  // Same scheme as ProfileColumn: position in the SELECT, with the count of four at the end for
  // the length check in AddTrustees.
  kPersonOrGroup,
  kAccessRights,
  kUserId,
  kGroupId,
  kTrusteeColumns
};

// A document's SECURITY rows with the user or group each names.
std::string TrusteesStatement(const std::string& number) {
  // PERSONORGROUP may hold the id of a user or of a group, so both tables are tried and the side
  // that does not match stays without a value. SECURITY refers to a document by its SYSTEM_ID,
  // which the inner SELECT looks up from the document number.
  return "SELECT S.PERSONORGROUP, S.ACCESSRIGHTS, U.USER_ID, G.GROUP_ID FROM [OWNER].SECURITY S "
         "LEFT OUTER JOIN [OWNER].PEOPLE U ON U.SYSTEM_ID = S.PERSONORGROUP "
         "LEFT OUTER JOIN [OWNER].GROUPS G ON G.SYSTEM_ID = S.PERSONORGROUP "
         "WHERE S.THING = (SELECT SYSTEM_ID FROM [OWNER].PROFILE WHERE DOCNUMBER = " +
         number + ") ORDER BY S.PERSONORGROUP";
}

// The captions and values of the profile window, from a row of ProfileStatement.
std::vector<ProfileField> ProfileFields(const std::vector<std::string>& p,
                                        const std::string& library) {
  // The order here is the order of the fields in the result. The row must hold at least
  // kProfileColumns values, since the indexes are not checked. DEFAULT_RIGHTS is left out because
  // ReadProfile returns it in a member of its own.
  return {
      {"Document Number", p[kDocNumber]},
      {"Library", library},
      {"Document Name", p[kDocName]},
      {"Author", CodeAndName(p[kAuthorId], p[kAuthorName])},
      {"Typist", CodeAndName(p[kTypistId], p[kTypistName])},
      {"Client", CodeAndName(p[kClientId], p[kClientName])},
      {"Matter", CodeAndName(p[kMatterId], p[kMatterName])},
      {"Document Type", CodeAndName(p[kTypeId], p[kTypeDescription])},
      {"Application", CodeAndName(p[kApplication], p[kApplicationDescription])},
      {"Status", p[kStatus]},
      {"Object Type", p[kObjectType]},
      {"File Part", p[kFilePart]},
      {"Created", p[kCreated]},
      {"Last Edited", p[kLastEdited]},
      {"Profile Last Edited", p[kProfileLastEdited]},
      {"Read-Only Date", p[kReadOnlyDate]},
  };
}

// Each trustee a user, else a group, else the bare id of a row of TrusteesStatement.
void AddTrustees(const QueryRows& rows, std::vector<ProfileTrustee>& trustees) {
  for (const auto& row : rows) {
    // A row shorter than the SELECT is passed over, as the indexes below would run past its end.
    if (row.size() < kTrusteeColumns) continue;
    // Tries the user first and falls back step by step while the name is empty. A row with id 812
    // that has neither a USER_ID nor a GROUP_ID ends as "#812", "Unknown", so its rights still
    // show up in the list.
    ProfileTrustee trustee{
        .Name = row[kUserId], .Kind = "Person", .Rights = WholeOrZero(row[kAccessRights])};
    if (trustee.Name.empty()) {
      // The new value is built in full before it is assigned, so `trustee.Rights` still reads the
      // number converted above.
      trustee = {.Name = row[kGroupId], .Kind = "Group", .Rights = trustee.Rights};
    }
    if (trustee.Name.empty()) {
      trustee = {.Name = "#" + row[kPersonOrGroup], .Kind = "Unknown", .Rights = trustee.Rights};
    }
    trustees.push_back(std::move(trustee));
  }
}

}  // namespace

// A session without a library collection gives an empty list, and entries that come back null are
// left out, so the result can be shorter than Count().
std::vector<std::string> DocumentSearch::Libraries() const {
  std::vector<std::string> names;
  Skipping([&] {
    const auto& libraries = m_session.Dm.LibsObject;
    if (!libraries) return;
    const std::int32_t count = libraries->Count();
    // The collection counts from 1, so the last index is `count` itself.
    for (std::int32_t i = 1; i <= count; ++i) {
      if (auto library = libraries->Item(i)) names.push_back(library->Name());
    }
  });
  return names;
}

// The name starts out empty and stays so when none could be read; callers have to expect that.
std::string DocumentSearch::CurrentLibrary() const {
  std::string name;
  Skipping([&] { name = m_session.CurrentLibraryName(); });
  return name;
}

// The document number is the one field that can be refused; the texts accept anything. A blank
// number passes because it means "do not search on it", and so do wholly blank criteria, which
// then match every document up to the limit.
std::string DocumentSearch::CheckCriteria(const DocumentSearchCriteria& criteria) {
  if (!Trim(criteria.DocNumber).empty() && !WholeNumber(criteria.DocNumber)) {
    return "The document number must be a whole number.";
  }
  return {};
}

namespace {

// A row of BuildStatement's SELECT, column by column in its order.
struct FoundDocumentRow {
  std::string DocNumber;
  std::string DocName;
  std::string AuthorId;
  std::string AuthorName;
  std::string ClientId;
  std::string ClientName;
  std::string MatterId;
  std::string MatterName;
  std::string LastEdited;

  // Nothing for a row shorter than the SELECT.
  static std::optional<FoundDocumentRow> Read(const std::vector<std::string>& row) {
    // Nine is the number of columns BuildStatement selects and of members above; all three, and
    // the order of the initialisers below, must stay in step.
    if (row.size() < 9) return std::nullopt;
    return FoundDocumentRow{row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8]};
  }
};

}  // namespace

std::string DocumentSearch::BuildStatement(const DocumentSearchCriteria& criteria, bool oracle,
                                           int limit) {
  std::vector<std::string> tests;
  // A number that does not parse adds no test at all, which would widen the search instead of
  // failing it. Search therefore runs CheckCriteria before it gets here, and any other caller
  // needs to do the same.
  if (const auto number = WholeNumber(criteria.DocNumber)) {
    tests.push_back("P.DOCNUMBER = " + FormatWhole(*number));
  }
  if (!Trim(criteria.Name).empty()) tests.push_back(ContainsAny({"P.DOCNAME"}, criteria.Name));
  if (!Trim(criteria.Author).empty()) {
    tests.push_back(ContainsAny({"A.USER_ID", "A.FULL_NAME"}, criteria.Author));
  }
  if (!Trim(criteria.Client).empty()) {
    tests.push_back(ContainsAny({"C.CLIENT_ID", "C.CLIENT_NAME"}, criteria.Client));
  }
  if (!Trim(criteria.Matter).empty()) {
    tests.push_back(ContainsAny({"M.MATTER_ID", "M.MATTER_NAME"}, criteria.Matter));
  }

  // The extra row is how Search tells a full list from a cut-off one: for a limit of 500 the query
  // asks for 501.
  const std::string rows = FormatWhole(limit + 1);
  std::string sql = std::string("SELECT ") + (oracle ? "" : "TOP " + rows + " ") +
                    "P.DOCNUMBER, P.DOCNAME, A.USER_ID, A.FULL_NAME, C.CLIENT_ID, C.CLIENT_NAME, "
                    "M.MATTER_ID, M.MATTER_NAME, P.LAST_EDIT_DATE FROM [OWNER].PROFILE P "
                    "LEFT OUTER JOIN [OWNER].PEOPLE A ON A.SYSTEM_ID = P.AUTHOR "
                    "LEFT OUTER JOIN [OWNER].CLIENT C ON C.SYSTEM_ID = P.CLIENT "
                    "LEFT OUTER JOIN [OWNER].MATTER M ON M.SYSTEM_ID = P.MATTER";
  // The first test opens the WHERE and the others follow with AND; without tests the statement has
  // no WHERE clause.
  for (std::size_t i = 0; i < tests.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + tests[i];
  // Highest numbers first, so when the limit cuts the list, the lowest document numbers are the
  // ones left out.
  sql += " ORDER BY P.DOCNUMBER DESC";
  // Oracle numbers the rows before it sorts them, so the limit goes around the sorted query.
  if (oracle) sql = "SELECT * FROM (" + sql + ") WHERE ROWNUM <= " + rows;
  return sql;
}

// Libraries are searched one after another and the documents stay in that order. A library that
// fails adds an error line and the loop goes on, so one result can hold both documents and errors.
DocumentSearchOutcome DocumentSearch::Search(const std::vector<std::string>& libraries,
                                             const DocumentSearchCriteria& criteria) {
  DocumentSearchOutcome outcome;
  // The refusal is silent: the outcome looks like a search without matches. A caller that wants
  // the message has to ask CheckCriteria itself.
  if (!CheckCriteria(criteria).empty()) return outcome;
  Session& s = m_session;
  for (const std::string& library : libraries) {
    std::string error;
    std::optional<QueryRows> rows;
    // The statement is built inside the callback because the engine, and with it the TOP or ROWNUM
    // form, is that of the library current at that moment.
    const bool opened = OnLibrary(s, library, error, [&] {
      rows = s.Sql.Query(BuildStatement(criteria, IsOracleEngine(s.Library.DatabaseEngine),
                                        kMaxDocumentsPerLibrary));
    });
    if (!opened) {
      outcome.Errors.push_back(error);
      continue;
    }
    // No value means that the query failed; a search without matches gives an empty set of rows
    // and passes on.
    if (!rows) {
      outcome.Errors.push_back("Library " + library + " could not be searched");
      continue;
    }
    // 501 rows are cut to 500 and the library is noted as truncated; exactly 500 rows are a
    // complete list and are not.
    if (static_cast<int>(rows->size()) > kMaxDocumentsPerLibrary) {
      rows->Rows.resize(kMaxDocumentsPerLibrary);
      outcome.Truncated.push_back(library);
    }
    for (const auto& row : *rows) {
      const std::optional<FoundDocumentRow> found = FoundDocumentRow::Read(row);
      if (!found) continue;
      // Keeps the library name as the caller gave it, since a document number identifies a
      // document only together with its library.
      outcome.Documents.push_back({.Library = library,
                                   .DocNumber = WholeOrZero(found->DocNumber),
                                   .DocName = found->DocName,
                                   .Author = CodeAndName(found->AuthorId, found->AuthorName),
                                   .Client = CodeAndName(found->ClientId, found->ClientName),
                                   .Matter = CodeAndName(found->MatterId, found->MatterName),
                                   .LastEdited = found->LastEdited});
    }
  }
  return outcome;
}

// Library and number are filled in first, so that a failed result still says which document it is
// about.
ProfileDetails ReadProfile(Session& s, const std::string& library, std::int32_t doc_number) {
  ProfileDetails details;
  details.Library = library;
  details.DocNumber = doc_number;
  std::optional<QueryRows> profile;
  std::optional<QueryRows> trustees;
  const std::string number = FormatWhole(doc_number);
  const bool opened = OnLibrary(s, library, details.Error, [&] {
    profile = s.Sql.Query(ProfileStatement(number));
    // Without a profile there is nothing to look up trustees for; the checks after the callback
    // report the reason.
    if (!profile || profile->empty()) return;
    trustees = s.Sql.Query(TrusteesStatement(number));
  });
  if (!opened) return details;
  if (!profile) {
    details.Error =
        "The profile of document " + number + " could not be read from library " + library;
    return details;
  }
  // A row too short to index is reported in the same way as no row at all.
  if (profile->empty() || profile->front().size() < kProfileColumns) {
    details.Error = "Document " + number + " does not exist in library " + library;
    return details;
  }

  const std::vector<std::string>& p = profile->front();
  details.Found = true;
  details.DefaultRights = p[kDefaultRights];
  details.Fields = ProfileFields(p, library);
  // Failing to read the trustees does not undo the profile: Found stays true while Error is set,
  // so callers should test Found, not an empty Error, to learn whether there are fields to show.
  if (trustees) {
    AddTrustees(*trustees, details.Trustees);
  } else {
    details.Error = "The trustees of document " + number + " could not be read";
  }
  return details;
}

// Compares the whole value with the two constants; any other combination of rights gives an empty
// text, which leaves the caller to show the number.
std::string DescribeRights(std::int32_t rights) {
  if (rights == kRightsFull) return "Full access";
  if (rights == kRightsDeny) return "Denied";
  return {};
}

// A blank value gets words of its own, so an empty result means a stored value that is neither "0"
// nor "1".
std::string DescribeDefaultRights(const std::string& default_rights) {
  const std::string trimmed = Trim(default_rights);
  if (trimmed.empty()) return "not set";
  if (trimmed == "0") return "public: everyone may open it";
  if (trimmed == "1") return "secured: only its trustees";
  return {};
}

}  // namespace stockade
