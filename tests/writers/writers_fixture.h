#pragma once

// A session on a small simulated library, with the security writers built on it, for the tests
// of the writers. LIB1 has the system's tables and TARN_AUDIT_SEC; the tests change it before
// Start() where they need something else.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "session/session_harness.h"
#include "support/log_lines.h"
#include "writers/security_writers.h"

namespace stockade::writers_test {

inline const std::string kSep(70, '-');

// Directory of LIB1.
inline constexpr std::int32_t kSupervisors = 1;  // DOCS_SUPERVISORS, UNIV_ACCESS 255
inline constexpr std::int32_t kAdmins = 20;      // the running user's primary group
inline constexpr std::int32_t kLitigation = 21;
inline constexpr std::int32_t kSmithGroup = 22;  // group "SMITH", named like a person
inline constexpr std::int32_t kAdmin = 1001;     // the running DM user
inline constexpr std::int32_t kJSmith = 1002;
inline constexpr std::int32_t kSmith = 1003;   // person "SMITH"
inline constexpr std::int32_t kObrien = 1004;  // person "O'BRIEN"

// Documents of LIB1: (SYSTEM_ID, DOCNUMBER).
inline constexpr std::int32_t kSid1 = 5001, kDoc1 = 101;  // ADMIN 255, LITIGATION 63
inline constexpr std::int32_t kSid2 = 5002, kDoc2 = 102;  // ADMIN 255, DOCS_USERS 255
inline constexpr std::int32_t kSid3 = 5003, kDoc3 = 103;  // no trustee

using testsupport::Err;
using testsupport::Warn;

class WritersWorld {
 public:
  WritersWorld() {
    dmsim::SchemaOptions schema;
    schema.AuditTable = true;
    h.fx.AddLibrary("LIB1", schema)
        .Group(kSupervisors, "DOCS_SUPERVISORS", 255)
        .Group(kAdmins, "ADMINS", 255)
        .Group(kLitigation, "LITIGATION", 0)
        .Group(kSmithGroup, "SMITH", 0)
        .Person(kAdmin, "ADMIN", kAdmins)
        .Person(kJSmith, "JSMITH", kLitigation)
        .Person(kSmith, "SMITH", kLitigation)
        .Person(kObrien, "O'BRIEN", kLitigation)
        .Profile({.SystemId = kSid1, .DocNumber = kDoc1, .Author = kAdmin, .Typist = kAdmin})
        .Profile({.SystemId = kSid2, .DocNumber = kDoc2, .Author = kAdmin, .Typist = kAdmin})
        .Profile({.SystemId = kSid3, .DocNumber = kDoc3, .Author = kAdmin, .Typist = kAdmin})
        .Security(kSid1, kAdmin, 255)
        .Security(kSid1, kLitigation, 63)
        .Security(kSid2, kAdmin, 255)
        .Security(kSid2, 0, 255)
        .InstallSystemTablesForTests();
  }

  testsupport::LibraryFixture& Lib1() { return h.fx.Library("LIB1"); }

  // Opens the DM session on LIB1 and builds the writers; the log is marked after it.
  Session& Start() {
    h.StartFusion();
    writers = std::make_unique<SecurityWriters>(*h.session);
    h.Mark();
    return *h.session;
  }
  Session& S() { return *h.session; }
  SecurityWriters& W() { return *writers; }

  // A document's SECURITY rows as "PERSONORGROUP|ACCESSRIGHTS", in that order.
  std::vector<std::string> Security(std::int32_t sid, const std::string& library = "LIB1") {
    return h.Query(library,
                   "SELECT PERSONORGROUP, ACCESSRIGHTS FROM DOCSADM.SECURITY WHERE THING = " +
                       std::to_string(sid) + " ORDER BY PERSONORGROUP, ACCESSRIGHTS");
  }
  // TARN_AUDIT_SEC rows as "ITEM_ID|PERSONORGROUP|ACCESSRIGHTS|USER_SYSTEM_ID|AUDIT_TYPE".
  std::vector<std::string> Audit() {
    return h.Query("LIB1",
                   "SELECT ITEM_ID, PERSONORGROUP, ACCESSRIGHTS, USER_SYSTEM_ID, AUDIT_TYPE FROM "
                   "DOCSADM.TARN_AUDIT_SEC ORDER BY ROWID");
  }
  // TARN_SECURITY rows as "THING|PERSONORGROUP|ACCESSRIGHTS|SOURCE_APP", in the order written.
  std::vector<std::string> History() {
    return h.Query("LIB1",
                   "SELECT THING, PERSONORGROUP, ACCESSRIGHTS, SOURCE_APP FROM "
                   "DOCSADM.TARN_SECURITY ORDER BY ROWID");
  }

  // The statements sent since the last Mark(), as the gateway logged them.
  std::vector<std::string> Statements() const {
    std::vector<std::string> out;
    const auto lines = h.LinesSinceMark();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].starts_with("Executing ")) out.push_back(lines[i + 1]);
    }
    return out;
  }
  // The log lines since the last Mark() without the gateway's own lines.
  std::vector<std::string> WriterLines() const {
    std::vector<std::string> out;
    const auto lines = h.LinesSinceMark();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].starts_with("Executing ")) {
        i += 2;  // the statement and its outcome
        continue;
      }
      if (lines[i].starts_with("Results: ")) continue;
      if (!out.empty() && out.back() == kSep && lines[i] == kSep) continue;
      out.push_back(lines[i]);
    }
    return out;
  }
  bool Logged(const std::string& line) const {
    const auto lines = h.LinesSinceMark();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Makes the server reject INSERTs into a table of LIB1 that match the condition on NEW.
  void RejectInserts(const std::string& table, const std::string& condition) {
    Lib1().Exec("CREATE TRIGGER DOCSADM.REJECT_" + table + " BEFORE INSERT ON " + table + " WHEN " +
                condition + " BEGIN SELECT RAISE(ABORT, 'rejected by the server'); END");
  }

  testsupport::SessionHarness h;
  std::unique_ptr<SecurityWriters> writers;
};

class WritersTest : public testing::Test, public WritersWorld {};

}  // namespace stockade::writers_test
