#pragma once

// A session on a simulated DM with two set-up libraries, LIB1 current, for the tests of the
// administration windows' logic; message boxes and the profile dialog go to the scripted ui.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/admin_list.h"
#include "session/session_harness.h"

namespace stockade {

// What the logic asked of its window.
struct RecordingControl : ListWindowControl {
  void HideWindow() override { Calls.push_back("hide"); }
  void UnloadWindow() override { Calls.push_back("unload"); }
  std::vector<std::string> Calls;
};

// LIB1 (the primary and current library) and LIB2, both set up, ADMIN in a group with full
// universal access.
inline void AddSetUpLibraries(testsupport::DmFixture& fx) {
  for (const char* name : {"LIB1", "LIB2"}) {
    fx.AddLibrary(name)
        .Group(20, "ADMINS", 255)
        .Person(1001, "ADMIN", 20)
        .Member(1001, 20)
        .InstallSystemTablesForTests();
  }
}

class AdminFixture : public testing::Test {
 protected:
  AdminFixture() { AddSetUpLibraries(h.fx); }

  Session& Start() {
    Session& s = h.StartFusion();
    s.ConnectLibrary("LIB1");
    return s;
  }

  testsupport::LibraryFixture& Lib(const std::string& name = "LIB1") { return h.fx.Library(name); }

  // The list's rows, each row's cells joined with "|".
  static std::vector<std::string> Rows(const AdminList& list) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < list.Count(); ++i) {
      std::string line;
      for (std::size_t c = 0; c < list.At(i).Cells.size(); ++c)
        line += (c ? "|" : "") + list.At(i).Cells[c];
      rows.push_back(line);
    }
    return rows;
  }
  static std::vector<std::string> Headers(const AdminList& list) {
    std::vector<std::string> headers;
    for (const auto& column : list.Columns()) headers.push_back(column.Header);
    return headers;
  }
  // Selects the rows whose first cell is one of the texts.
  static void Select(AdminList& list, const std::vector<std::string>& first_cells) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
      bool chosen = false;
      for (const auto& text : first_cells) chosen = chosen || list.At(i).Cell(0) == text;
      list.SetSelected(i, chosen);
    }
  }

  std::vector<std::string> Prompts() const {
    std::vector<std::string> prompts;
    for (const auto& message : h.ui.Messages) prompts.push_back(message.Prompt);
    return prompts;
  }

  testsupport::SessionHarness h;
};

}  // namespace stockade
