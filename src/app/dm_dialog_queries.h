#pragma once

// What the DM document search window and the DM profile window read, without any widget: the
// search of the session's libraries and one document's profile with its trustees. Both read
// through the session's SQL gateway; a library other than the current one is made current for
// the reading and the former library is made current again afterwards.

#include <cstdint>
#include <string>
#include <vector>

namespace stockade {

class Session;

// What the user typed into the search window. A blank field is not searched on; the others must
// all match. Texts match anywhere in the value, in any letter case.
struct DocumentSearchCriteria {
  std::string DocNumber;  // a whole number, matched exactly
  std::string Name;       // PROFILE.DOCNAME
  std::string Author;     // the author's USER_ID or full name
  std::string Client;     // the client's code or name
  std::string Matter;     // the matter's code or name
};

struct FoundDocument {
  std::string Library;  // as the DM names it
  std::int32_t DocNumber = 0;
  std::string DocName;
  std::string Author;
  std::string Client;
  std::string Matter;
  std::string LastEdited;
};

struct DocumentSearchOutcome {
  std::vector<FoundDocument> Documents;
  // Libraries in which more documents matched than are listed.
  std::vector<std::string> Truncated;
  // One line for each library that could not be searched.
  std::vector<std::string> Errors;
};

class DocumentSearch {
 public:
  // At most this many documents are listed per library; a narrower search finds the rest.
  static constexpr int kMaxDocumentsPerLibrary = 500;

  explicit DocumentSearch(Session& session) : m_session(session) {}

  // The session's libraries in the DM's order, and the current one.
  std::vector<std::string> Libraries() const;
  std::string CurrentLibrary() const;

  // Empty when the criteria can be searched, otherwise what the user must correct.
  static std::string CheckCriteria(const DocumentSearchCriteria& criteria);
  // The query for one library, "[OWNER]" still in place; it asks for one row more than the limit
  // so that a cut-off list can be told.
  static std::string BuildStatement(const DocumentSearchCriteria& criteria, bool oracle, int limit);

  // Searches each named library in turn. Criteria that CheckCriteria refuses search nothing.
  DocumentSearchOutcome Search(const std::vector<std::string>& libraries,
                               const DocumentSearchCriteria& criteria);

 private:
  Session& m_session;
};

// One caption and value of the profile window.
struct ProfileField {
  std::string Caption;
  std::string Value;
};

struct ProfileTrustee {
  std::string Name;  // USER_ID or GROUP_ID; "#id" when neither table knows the id
  std::string Kind;  // "Person", "Group" or "Unknown"
  std::int32_t Rights = 0;
};

struct ProfileDetails {
  bool Found = false;
  std::string Error;  // why nothing was found, for the window to show
  std::string Library;
  std::int32_t DocNumber = 0;
  std::vector<ProfileField> Fields;
  std::string DefaultRights;  // PROFILE.DEFAULT_RIGHTS as stored
  std::vector<ProfileTrustee> Trustees;
};

// The profile of a document with its trustees (SECURITY rows), read from its library.
ProfileDetails ReadProfile(Session& session, const std::string& library, std::int32_t doc_number);

// A few words for a trustee's access rights or a profile's DEFAULT_RIGHTS, empty when there is
// no common name for the value.
std::string DescribeRights(std::int32_t rights);
std::string DescribeDefaultRights(const std::string& default_rights);

}  // namespace stockade
