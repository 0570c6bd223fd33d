#pragma once

// The library the benchmarks secure: 100 clients with one or two trustees on each client's wall,
// 500 matters with one or two on each matter's wall, and `documents` profiles spread over the
// matters (2 to 4 trustees each), every one of them queued.

#include "support/dm_fixture.h"

namespace benchsupport {

void FillLibrary(testsupport::LibraryFixture& lib, int documents);

}  // namespace benchsupport
