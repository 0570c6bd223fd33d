// The library of the scheduler's runs whose writes the server refuses.
#pragma once

#include "support/dm_fixture.h"

namespace e2etest {

constexpr int kAdmin = 1001, kSmith = 1002, kCarol = 1004;

// LIB1 with ADMIN (the running user) in DOCS_SUPERVISORS (20), and JSMITH and CAROL in
// LITIGATION (30).
inline testsupport::LibraryFixture& RefusedRunLibrary(testsupport::DmFixture& fx,
                                                      const dmsim::SchemaOptions& schema = {}) {
  return fx.AddLibrary("LIB1", schema)
      .Group(20, "DOCS_SUPERVISORS", 255)
      .Person(kAdmin, "ADMIN", 20)
      .Member(kAdmin, 20)
      .Group(30, "LITIGATION")
      .Person(kSmith, "JSMITH", 30)
      .Person(kCarol, "CAROL", 30);
}

}  // namespace e2etest
