// The login check run before a library is set up or its triggers installed.

#include "install/sql_login_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "session/session_harness.h"
#include "support/process_switches.h"

namespace stockade {
namespace {

using platform::ui::kAnswerNo;
using platform::ui::kAnswerYes;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// LIB2 is in capitals although the table's call passes "lib2", so the message may not echo the
// argument as typed. The question put to the user adds "\r\nContinue anyway?" to this text.
constexpr const char* kWarning =
    "Warning: Your primary library database (LIB1) does not connect to library LIB2 as DOCSADM";
// Both mentions of DOCSADM are the login from the row, as the case with SA shows by having SA in
// the same two places. This text therefore fits only cases whose login is DOCSADM.
constexpr const char* kOracleQuestion =
    "In order to setup the Oracle triggers, you will first need to make sure that your Oracle DBA "
    "has given DOCSADM the right to create triggers in library LIB2. The syntax for this would "
    "be:\r\n\r\nGRANT CREATE TRIGGER TO DOCSADM\r\n\r\nHas this been done?";

struct Case {
  const char* Name;
  std::optional<std::string> Login;  // LIB1's REMOTE_LIBRARIES row for LIB2; none when unset
  // Goes into DATABASE_ENGINE of the same row, so it counts only when Login is set. In the cases
  // below 2 and 5 bring the Oracle question and 3 does not; the case without a row gives 5 and
  // still expects no Oracle question.
  int Engine = 3;
  // Handed out in the order the boxes appear, one for each question expected.
  std::vector<int> Answers = {};
  bool Expected = true;
  std::vector<std::string> Questions = {};
  bool SecondLogLine = false;
};

// The login is compared with the owner by exact case, and the Oracle question comes second. With
// SA on engine 5, Yes to the warning leads on to the Oracle question, and No there makes the
// result false: one No is enough.
TEST(SqlLoginCheck, OutcomesByLoginEngineAndAnswers) {
  const std::string warning_question = std::string(kWarning) + "\r\nContinue anyway?";
  const Case cases[] = {
      {"login_is_owner", "DOCSADM"},
      {"login_differs_answered_yes", "SA", 3, {kAnswerYes}, true, {warning_question}, true},
      {"login_differs_answered_no", "SA", 3, {kAnswerNo}, false, {warning_question}, true},
      {"login_differs_in_case_only", "docsadm", 3, {kAnswerYes}, true, {warning_question}, true},
      {"no_row_empty_login_no_oracle_notice",
       std::nullopt,
       5,
       {kAnswerYes},
       true,
       {warning_question},
       false},
      {"oracle_answered_yes", "DOCSADM", 5, {kAnswerYes}, true, {kOracleQuestion}},
      {"oracle_answered_no", "DOCSADM", 2, {kAnswerNo}, false, {kOracleQuestion}},
      {"login_differs_on_oracle_yes_then_no",
       "SA",
       5,
       {kAnswerYes, kAnswerNo},
       false,
       {warning_question,
        "In order to setup the Oracle triggers, you will first need to make sure that your "
        "Oracle DBA has given SA the right to create triggers in library LIB2. The syntax for "
        "this would be:\r\n\r\nGRANT CREATE TRIGGER TO SA\r\n\r\nHas this been done?"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new harness for each case keeps the messages, the log and the changed LIB1 row of one case
    // from reaching the next.
    testsupport::SessionHarness h;
    h.fx.AddLibrary("LIB1").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
    h.fx.AddLibrary("LIB2").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
    Session& s = h.StartFusion();
    // The login row is in LIB1 while the session stands on LIB2, so the check has to reach the
    // primary library and come back.
    ASSERT_TRUE(s.ConnectLibrary("LIB2"));
    auto& lib1 = h.fx.Library("LIB1");
    // Changed after the session has started, so the check must find the row as it is at the call.
    if (c.Login) {
      lib1.Exec("UPDATE DOCSADM.REMOTE_LIBRARIES SET LIB_LOGIN_UNAME = '" + *c.Login +
                "', DATABASE_ENGINE = " + std::to_string(c.Engine) +
                " WHERE LIBRARY_NAME = 'LIB2'");
    } else {
      lib1.Exec("DELETE FROM DOCSADM.REMOTE_LIBRARIES WHERE LIBRARY_NAME = 'LIB2'");
    }
    h.ui.MessageAnswers.assign(c.Answers.begin(), c.Answers.end());
    h.Mark();

    EXPECT_EQ(CheckSQLLogin(s, "lib2", "STOCKADE_SETUP"), c.Expected);

    std::vector<std::string> questions;
    for (const auto& m : h.ui.Messages) questions.push_back(m.Prompt);
    EXPECT_EQ(questions, c.Questions);
    for (const auto& m : h.ui.Messages) {
      EXPECT_EQ(m.Style, 36);
      EXPECT_EQ(m.Title, m.Prompt.starts_with("In order") ? s.Process.AppTitle + " Oracle setup"
                                                          : s.Process.AppTitle);
    }
    const auto lines = h.LinesSinceMark();
    EXPECT_THAT(lines, testing::Contains("Checking SQL Login to library LIB2 from library LIB1"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "(Your primary library database SQL Login to LIB2 is set to SA)") +
                  std::count(lines.begin(), lines.end(),
                             "(Your primary library database SQL Login to LIB2 is set to "
                             "docsadm)"),
              c.SecondLogLine ? 1 : 0);
    // Holds for the refused cases as well: a No must not leave the session on LIB1.
    EXPECT_EQ(s.CurrentLibraryName(), "LIB2");
    EXPECT_EQ(s.Library.SQLOwner, "DOCSADM");
  }
}

TEST(SqlLoginCheck, PrimaryLibraryEmptyArgumentsAndUnattendedRun) {
  testsupport::SessionHarness h;
  h.fx.AddLibrary("LIB1").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
  h.fx.AddLibrary("LIB2").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
  h.fx.Save();
  // Without a WHERE, each row gets login SA and engine 2, so a check that did go on would have
  // reason for both questions.
  h.fx.Library("LIB1").Exec(
      "UPDATE DOCSADM.REMOTE_LIBRARIES SET LIB_LOGIN_UNAME = 'SA', DATABASE_ENGINE = 2");
  Session& s = h.StartFusion();
  h.Mark();

  // The primary library itself, in any case: nothing logged, asked or switched, even on Oracle.
  EXPECT_TRUE(CheckSQLLogin(s, "lib1", "STOCKADESETUPTRIGGERS"));
  EXPECT_THAT(h.LinesSinceMark(), IsEmpty());
  EXPECT_THAT(h.ui.Messages, IsEmpty());

  // An empty argument writes the error record of error 0.
  EXPECT_FALSE(CheckSQLLogin(s, "", "STOCKADE_SETUP"));
  EXPECT_FALSE(CheckSQLLogin(s, "LIB2", ""));
  EXPECT_THAT(h.LinesSinceMark(), testing::Contains(HasSubstr("Error")));
  EXPECT_THAT(h.ui.Messages, IsEmpty());

  // With "/G" and "/X" no box is shown and both questions count as Yes.
  ASSERT_TRUE(s.ConnectLibrary("LIB2"));
  // SA with engine 2 is still in force and no answers are queued, so a true result without any
  // message shows that the switches settled both questions.
  s.Process.Switches = testsupport::Switches("/G /X");
  EXPECT_TRUE(CheckSQLLogin(s, "LIB2", "STOCKADE_SETUP"));
  EXPECT_THAT(h.ui.Messages, IsEmpty());
  EXPECT_EQ(s.CurrentLibraryName(), "LIB2");
}

}  // namespace
}  // namespace stockade
