#pragma once

// User and group names that hold the schema owner's marker, each with the name that the marker,
// taken for the marker, would make of it in a library owned by DOCSADM. A name is a value and is
// to be found as written: the tests of each road by which a name reaches a statement give both
// names to two people and expect the first.

namespace testsupport {

struct MarkedName {
  const char* Name;
  const char* Misread;
};

inline constexpr MarkedName kMarkedNames[] = {
    {"[OWNER]X", "DOCSADMX"},
    {"[owner]x", "DOCSADMx"},
    {"{OWNER}X", "[OWNER]X"},
    {"x[OWNER]", "xDOCSADM"},
};

}  // namespace testsupport
