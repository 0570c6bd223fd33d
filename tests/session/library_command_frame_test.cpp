// The library command frame: the opening's choice and checks, and a closing that always runs.

#include "session/library_command_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "session/session_harness.h"

namespace stockade {
namespace {

using platform::ui::kMbCritical;
using platform::ui::kMbExclamation;
using platform::ui::kMbInformation;
using platform::ui::MousePointer;
using testing::ElementsAre;
using testing::IsEmpty;

// The status text put up before a frame opens; the closing has to bring back exactly this text.
constexpr const char* kWaiting = "Waiting for user input";

// One message box reduced to the two values the tests compare. The defaulted equality lets whole
// vectors of messages be compared at once.
struct Shown {
  std::string Prompt;
  int Style = 0;
  bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints prompt and
// style instead of raw bytes. It must stay in the namespace of Shown.
void PrintTo(const Shown& shown, std::ostream* out) {
  *out << "{" << shown.Prompt << ", " << shown.Style << "}";
}

// LIB1, set up and administered, is current; LIB2 as the case needs it.
struct World {
  // The defaults let both the setup check and the rights check pass in LIB2, so a case names only
  // what it wants to go wrong.
  bool TwoLibraries = true;
  bool Lib2Installed = true;
  int Lib2UnivAccess = 255;
};

class FrameTest : public testing::Test {
 protected:
  // A fresh installation and session each time, so a table of cases can start one per case.
  Session& Start(const World& world = {}) {
    // Replacing the harness destroys the previous one together with its session, so a Session
    // reference from an earlier Start must not be used afterwards.
    h = std::make_unique<testsupport::SessionHarness>();
    h->fx.AddLibrary("LIB1")
        .Group(20, "ADMINS", 255)
        .Person(1001, "ADMIN", 20)
        .InstallSystemTablesForTests();
    if (world.TwoLibraries) {
      // ADMIN has the same id in both libraries but another primary group here, so the rights in
      // LIB2 can be lowered without touching those in LIB1.
      auto& lib2 = h->fx.AddLibrary("LIB2")
                       .Group(30, "LIB2_ADMINS", world.Lib2UnivAccess)
                       .Person(1001, "ADMIN", 30);
      if (world.Lib2Installed) lib2.InstallSystemTablesForTests();
    }
    Session& s = h->StartFusion();
    // Set after the start, so that this is the text a frame finds when it opens.
    h->ui.SetStatusText(kWaiting);
    return s;
  }

  std::vector<Shown> Messages() const {
    std::vector<Shown> out;
    for (const auto& m : h->ui.Messages) out.push_back({m.Prompt, m.Style});
    return out;
  }

  // The closing left what the opening found: the first library, the status and the pointer.
  void ExpectRestored(Session& s) {
    EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
    EXPECT_TRUE(s.Library.StockadeInstalled);
    // The 255 is that of the ADMINS group in LIB1. After a case that gave LIB2 an access of 0 or
    // 254, it shows that the library's facts came back along with its name.
    EXPECT_EQ(s.Library.PrimaryGroupUnivAccess, 255);
    EXPECT_EQ(h->ui.StatusText(), kWaiting);
    EXPECT_EQ(h->ui.GetMousePointer(), MousePointer::Default);
    EXPECT_EQ(s.Work.Depth(), 0);
  }

  std::unique_ptr<testsupport::SessionHarness> h;
};

TEST_F(FrameTest, OptionTableWithOneAndSeveralLibraries) {
  const LibraryCommandOptions checked{.SetupCheck = true, .RightsCheck = true};
  const LibraryCommandOptions with_notice{
      .CancelNotice = true, .SetupCheck = true, .RightsCheck = true};
  struct Case {
    const char* Name;
    World Setting;
    std::optional<std::string> Choice;
    // An empty set of options turns both checks off, as the last case of the table does.
    LibraryCommandOptions Options;
    bool Ready;
    std::string WorkLibrary;  // current inside the command
    std::vector<Shown> Expected;
    // False where a single library leaves nothing to choose; the frame then works in the current
    // library and opens no dialog.
    bool Dialog = true;
  };
  const std::string not_set_up = "Stockade is not setup in LIB2.";
  const std::string no_rights = "You do not have the necessary rights to process library LIB2.";
  // In the first case LIB2 is queued as an answer but never taken, because no dialog asks for it.
  // A typed "lib1" matches LIB1 regardless of case. An access of 254 is refused, so the rights
  // check wants the full 255. Where a check fails, the frame is not ready yet LIB2 stays current
  // until the closing, which is why those cases expect LIB2 as the library inside the command.
  const Case cases[] = {
      {"one_library_no_dialog", {.TwoLibraries = false}, "LIB2", checked, true, "LIB1", {}, false},
      {"chosen_library_passes", {}, "LIB2", checked, true, "LIB2", {}},
      {"chosen_library_is_current", {}, "lib1", checked, true, "LIB1", {}},
      {"canceled_with_notice",
       {},
       std::nullopt,
       with_notice,
       false,
       "LIB1",
       {{"Procedure canceled", kMbInformation}}},
      {"canceled_silently", {}, std::nullopt, checked, false, "LIB1", {}},
      {"not_set_up_and_no_rights_shows_only_set_up",
       {.Lib2Installed = false, .Lib2UnivAccess = 0},
       "LIB2",
       checked,
       false,
       "LIB2",
       {{not_set_up, kMbExclamation}}},
      {"rights_254_refused",
       {.Lib2UnivAccess = 254},
       "LIB2",
       checked,
       false,
       "LIB2",
       {{no_rights, kMbExclamation}}},
      {"checks_off_take_any_library",
       {.Lib2Installed = false, .Lib2UnivAccess = 0},
       "LIB2",
       {},
       true,
       "LIB2",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Session& s = Start(c.Setting);
    // One queued answer for the dialog; an empty optional stands for the user canceling.
    h->ui.LibraryChoices = {c.Choice};
    // Drops the statements of the start, so that the check for no switching sees only what the
    // frame ran.
    h->factory->Executed.clear();
    bool worked = false;
    {
      LibraryCommandFrame frame(s, c.Options);
      EXPECT_EQ(frame.Ready(), c.Ready);
      // Canceled needs a dialog that was shown and gave no library. A failed check leaves the
      // frame not ready but not canceled.
      EXPECT_EQ(frame.Canceled(), !c.Choice && c.Dialog);
      EXPECT_EQ(frame.LibraryName(), c.WorkLibrary);
      EXPECT_EQ(h->ui.StatusText(), kWaiting);  // the dialog's text is gone before any check
      // The depth is 1 even for a frame that is not ready, so the closing has to count down in
      // that case too.
      EXPECT_EQ(s.Work.Depth(), 1);
      if (frame.Ready()) worked = true;
    }
    EXPECT_EQ(worked, c.Ready);
    EXPECT_EQ(Messages(), c.Expected);
    if (c.Dialog) {
      EXPECT_THAT(h->ui.StatusAtLibraryDialog, ElementsAre(kSelectionFormStatus));
    } else {
      EXPECT_THAT(h->ui.StatusAtLibraryDialog, IsEmpty());
    }
    if (c.WorkLibrary == "LIB1") {
      // Neither the opening nor the closing switched anything.
      EXPECT_THAT(h->factory->Executed, IsEmpty());
    }
    ExpectRestored(s);
  }
}

TEST_F(FrameTest, AFailedConnectOrADialogThatRaisesEndsTheCommand) {
  Session& s = Start();
  // Without a user name LIB2 cannot be connected, so the choice is made but the switch fails.
  h->sim->GetFaults().LibrariesWithoutUserName = {"LIB2"};
  h->ui.LibraryChoices = {"LIB2"};
  {
    LibraryCommandFrame frame(s, {.CancelNotice = true});
    EXPECT_FALSE(frame.Ready());
    // A failed connect is not a cancel: the message below is the connect error alone, although
    // CancelNotice is on.
    EXPECT_FALSE(frame.Canceled());
  }
  EXPECT_EQ(Messages(),
            (std::vector<Shown>{{"Error: Unable to connect to library LIB2", kMbCritical}}));
  ExpectRestored(s);

  // A dialog that fails instead of answering leaves no chosen library: canceled.
  h->ui.Messages.clear();
  h->ui.LibraryDialogRaises = true;
  {
    LibraryCommandFrame frame(s, {.CancelNotice = true});
    EXPECT_FALSE(frame.Ready());
    EXPECT_TRUE(frame.Canceled());
  }
  EXPECT_EQ(Messages(), (std::vector<Shown>{{"Procedure canceled", kMbInformation}}));
  ExpectRestored(s);
}

TEST_F(FrameTest, OwnChecksRunWhereTheCommandPlacesThemAndTheFirstFailureEnds) {
  struct Case {
    const char* Name;
    int Lib2UnivAccess;
    bool BeforePasses;
    bool BeforeRaises;
    // The own checks expected to run, in order; a name that is absent was never asked.
    std::vector<std::string> Calls;
    bool Ready;
  };
  // The second case has an access of 0 but shows no rights message, because the check placed
  // before the rights check fails first. In the last case that check passes, the rights check
  // fails and "after" is not reached.
  const Case cases[] = {
      {"all_pass", 255, true, false, {"before", "after"}, true},
      {"before_fails_no_rights_message", 0, false, false, {"before"}, false},
      {"before_raises_counts_as_failed", 255, true, true, {"before"}, false},
      {"rights_fail_after_not_asked", 0, true, false, {"before"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Session& s = Start({.Lib2UnivAccess = c.Lib2UnivAccess});
    h->ui.LibraryChoices = {"LIB2"};
    std::vector<std::string> calls;
    LibraryCommandOptions options{.SetupCheck = true,
                                  .RightsCheck = true,
                                  .OwnChecksBeforeRights = {[&] {
                                    // Recorded before the throw, so that a check that raises still
                                    // shows as having been reached.
                                    calls.push_back("before");
                                    if (c.BeforeRaises)
                                      throw platform::PlatformError(5, "Stockade", "Invalid call");
                                    // A check runs on the chosen library.
                                    EXPECT_EQ(s.CurrentLibraryName(), "LIB2");
                                    return c.BeforePasses;
                                  }},
                                  .OwnChecksAfterRights = {[&] {
                                    calls.push_back("after");
                                    return true;
                                  }}};
    {
      LibraryCommandFrame frame(s, options);
      EXPECT_EQ(frame.Ready(), c.Ready);
    }
    EXPECT_EQ(calls, c.Calls);
    const bool rights_message = !h->ui.Messages.empty();
    // LIB2 is set up in these cases, so the rights check is the only source of a message here.
    // Access 0 with a passing check gives true; access 255 gives false whatever the check does.
    EXPECT_EQ(rights_message, c.BeforePasses && !c.BeforeRaises && c.Lib2UnivAccess < 255);
    ExpectRestored(s);
  }
}

TEST_F(FrameTest, ClosingRunsAfterAnExceptionAndInItsOrder) {
  Session& s = Start();
  h->ui.LibraryChoices = {"LIB2"};
  std::vector<std::string> seen;
  // Taken after the start, so only yields from the frame and the work are counted.
  const int yields_before = h->ui.YieldCount;
  try {
    LibraryCommandFrame frame(
        s, {.AfterReconnect =
                [&] {
                  // The remembered library is current again; the command's texts still show.
                  seen.push_back(s.CurrentLibraryName() + " " + h->ui.StatusText());
                  // This is thrown while the runtime_error below is already unwinding the stack.
                  // An exception that left a destructor at that point would end the program, so
                  // the closing has to hold it and still finish its steps.
                  throw platform::PlatformError(5, "Stockade", "Invalid call");
                },
            .Closing = ClosingYield::EventLoop});
    ASSERT_TRUE(frame.Ready());
    frame.BeginWork();
    EXPECT_EQ(h->ui.GetMousePointer(), MousePointer::Hourglass);
    s.ShowStatus("Working in LIB2");
    throw std::runtime_error("the command failed");
  } catch (const std::runtime_error&) {
  }
  // The order shows in this one string: LIB1 is current again while the status still reads as the
  // command left it, so the hook runs between the reconnect and the restoring of the status.
  EXPECT_THAT(seen, ElementsAre("LIB1 Working in LIB2"));
  ExpectRestored(s);
  // BeginWork's, the status text's and the closing's.
  EXPECT_EQ(h->ui.YieldCount - yields_before, 3);
}

TEST_F(FrameTest, ClosingYieldAndReconnectReport) {
  Session& s = Start();
  const int yields_before = h->ui.YieldCount;
  { LibraryCommandFrame frame(s, {.Closing = ClosingYield::FocusMainWindow}); }
  EXPECT_EQ(h->ui.FocusCount, 1);
  // BeginWork is not called and this kind of closing gives focus instead of yielding, so the count
  // stays where it was.
  EXPECT_EQ(h->ui.YieldCount, yields_before);

  // The remembered library cannot be connected again: reported only where the command asks.
  for (bool report : {false, true}) {
    h->ui.Messages.clear();
    h->ui.LibraryChoices = {"LIB2"};
    {
      LibraryCommandFrame frame(s, {.ReportReconnectFailure = report});
      ASSERT_TRUE(frame.Ready());
      // Set only once the frame is open, so the opening succeeds and just the reconnect in the
      // closing fails.
      h->sim->GetFaults().LibrariesWithoutUserName = {"LIB1"};
    }
    h->sim->GetFaults().LibrariesWithoutUserName.clear();
    EXPECT_EQ(s.CurrentLibraryName(), "LIB2");
    if (report) {
      // This text has a small "unable" where the opening's error has a capital one; the comparison
      // is exact, so the two must not be merged.
      EXPECT_EQ(Messages(),
                (std::vector<Shown>{{"Error: unable to connect to library LIB1", kMbCritical}}));
    } else {
      EXPECT_THAT(Messages(), IsEmpty());
    }
    // Makes LIB1 current before the second round, which needs it as the library its frame
    // remembers.
    ASSERT_TRUE(s.ConnectLibrary("LIB1"));
  }
}

TEST_F(FrameTest, WorkCounterSpansNestedCommandsAndTheEndHookRunsOnceAtTheOutermostEnd) {
  Session& s = Start();
  int ends = 0;
  int inner_depth = 0;
  s.Work.OnOutermostEnd = [&] { ++ends; };
  // The outer frame takes LIB2 and the inner one LIB1.
  h->ui.LibraryChoices = {"LIB2", "LIB1"};
  {
    LibraryCommandFrame outer(s, {});
    // A second command chosen during the first one's yield.
    bool chosen = false;
    h->ui.OnYield = [&] {
      // The first yield finds false, sets true and opens the inner command; later yields return
      // here. Without this guard a further yield would open yet another frame.
      if (std::exchange(chosen, true)) return;
      LibraryCommandFrame inner(s, {});
      inner_depth = s.Work.Depth();
    };
    outer.BeginWork();
    // The inner closing brought the depth from 2 back to 1, which is not the outermost end, so the
    // hook has not run.
    EXPECT_EQ(ends, 0);
    // The inner command's closing made the outer command's library current again.
    EXPECT_EQ(s.CurrentLibraryName(), "LIB2");
  }
  EXPECT_EQ(inner_depth, 2);
  EXPECT_EQ(ends, 1);
  ExpectRestored(s);
}

}  // namespace
}  // namespace stockade
