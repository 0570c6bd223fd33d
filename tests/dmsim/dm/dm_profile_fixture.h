/*
 * gtest builds a new fixture object for each test, so each one starts from its own DmWorld and its
 * edits cannot leak into the next. OpenProfile goes through the DM client objects, while
 * ProfileRow and Indexing query LIB1 directly, which lets a test compare what a profile shows with
 * what is stored.
 */
#pragma once

// A world of simulated DM objects with helpers to open a profile of LIB1 and read its rows back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dmsim/dm_objects_world.h"
#include "platform/dm/dm_client.h"

namespace dmobjects {

using platform::dm::DmProfile;
using Strings = std::vector<std::string>;

inline constexpr int kOpenMode = 16 + 3;
inline constexpr int kSaveMode = 3;

// A failed check is recorded but does not stop the test, as gtest's ASSERT macros need a void
// function; the caller may still get null or an unopened profile.
inline std::shared_ptr<DmProfile> OpenProfile(dmsim::SimDm& dm, int doc_number) {
  auto app = dm.Factory().CreateApplication(platform::dm::kApplicationProgId);
  app->LogOn(1);
  auto profile = app->PrimaryLibrary()->GetProfile(doc_number);
  EXPECT_NE(profile, nullptr);
  if (profile != nullptr) {
    EXPECT_EQ(profile->Open(kOpenMode), 1);
  }
  return profile;
}

inline std::string DefaultRights(DmProfile& profile) {
  return profile.Columns()->Item("$DEFAULT_RIGHTS")->Value().ToText();
}

class DmProfileTest : public ::testing::Test {
 protected:
  std::shared_ptr<DmProfile> Open(int doc_number) { return OpenProfile(*world.Dm, doc_number); }

  // Takes the SYSTEM_ID, such as 5001, not the document number 101.
  Strings ProfileRow(int system_id) {
    return world.Rows("LIB1",
                      "SELECT DEFAULT_RIGHTS, STATUS, DOCNAME, LAST_EDIT_DATE, LAST_PRF_EDIT_DATE "
                      "FROM DOCSADM.PROFILE WHERE SYSTEM_ID = " +
                          std::to_string(system_id));
  }

  Strings Indexing() {
    return world.Rows("LIB1", "SELECT DOCNUMBER FROM DOCSADM.NEEDS_INDEXING ORDER BY DOCNUMBER");
  }

  DmWorld world;
};

}  // namespace dmobjects
