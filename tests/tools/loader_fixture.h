#pragma once

// A library for the queue-loading commands: two people in two groups, two clients with a matter
// each and a third matter, documents of every kind spread over them, and the system's tables.
//
//   doc  author typist matter (client)  object type
//   101  17     18     42 (7)           '0'
//   102  18     17     43 (8)           '1'
//   103  17     17     42 (7)           '4', a file part
//   104  17     17     43 (8)           '0', queued already
//   105  19     19     44 (7)           NULL

#include <algorithm>
#include <string>
#include <vector>

#include "session/session_harness.h"

namespace toolstest {

inline testsupport::LibraryFixture& LoaderLibrary(
    testsupport::DmFixture& fx, const std::string& name = "LIB1",
    const dmsim::SchemaOptions& schema = {}, const testsupport::SystemTablesOptions& tables = {}) {
  testsupport::LibraryFixture& lib = fx.AddLibrary(name, schema);
  lib.Group(20, "DOCS_SUPERVISORS", 255)
      .Group(30, "LITIGATION")
      .Group(31, "TAX")
      .Person(1001, "ADMIN", 20)
      .Member(1001, 20)
      .Person(17, "ALICE", 30)
      .Person(18, "BOB", 31)
      .Person(19, "CAROL", 31)
      .Client(7, "00007")
      .Client(8, "00008")
      .Matter(42, "00007-42", 7)
      .Matter(43, "00008-43", 8)
      .Matter(44, "00007-44", 7)
      .Profile({.SystemId = 5101,
                .DocNumber = 101,
                .Author = 17,
                .Typist = 18,
                .Matter = 42,
                .Status = 3})
      .Profile({.SystemId = 5102,
                .DocNumber = 102,
                .Author = 18,
                .Typist = 17,
                .Matter = 43,
                .PdObjType = "1"})
      .Profile({.SystemId = 5103,
                .DocNumber = 103,
                .Author = 17,
                .Typist = 17,
                .Matter = 42,
                .PdObjType = "4"})
      .Profile({.SystemId = 5104, .DocNumber = 104, .Author = 17, .Typist = 17, .Matter = 43})
      .Profile({.SystemId = 5105,
                .DocNumber = 105,
                .Author = 19,
                .Typist = 19,
                .Matter = 44,
                .PdObjType = std::nullopt})
      .InstallSystemTablesForTests(tables)
      .Queue(104);
  return lib;
}

// The queue as "SID|TABLE_NAME" rows, in order.
inline std::vector<std::string> QueueRows(testsupport::SessionHarness& h,
                                          const std::string& library = "LIB1") {
  return h.Query(library,
                 "SELECT SID, TABLE_NAME FROM DOCSADM.NEEDS_SECURING ORDER BY SID, TABLE_NAME");
}

// The INSERT statements into the queue that reached the passthrough.
inline std::vector<std::string> QueueInserts(testsupport::SessionHarness& h) {
  std::vector<std::string> out;
  for (const std::string& statement : h.factory->Executed) {
    if (statement.starts_with("INSERT INTO DOCSADM.NEEDS_SECURING")) out.push_back(statement);
  }
  return out;
}

inline std::vector<std::string> Prompts(const testsupport::FakeUi& ui) {
  std::vector<std::string> out;
  for (const auto& message : ui.Messages) out.push_back(message.Prompt);
  return out;
}

}  // namespace toolstest
