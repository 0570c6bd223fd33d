// The window during and at the end of a securing run: a run stopped by Exit says so with its
// counts, a wait for another writer's lock keeps the window answering, and a ticked library the
// run passed over is named with its reason.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <optional>
#include <regex>
#include <string>

#include "app/stockade_app.h"
#include "app/stockade_window.h"
#include "engine/securing_engine.h"
#include "run/queue_driver.h"
#include "run_window.h"
#include "session/session_harness.h"
#include "test_application.h"
#include "writers/security_writers.h"

namespace stockade {
namespace {

class RunEndWindowTest : public testing::Test, public RunWindow {};

// How the user asks a run to stop, or the program to end.
enum class StopBy { ExitButton, EscKey, ClosingTheWindow };

struct StopCase {
  const char* Name;
  StopBy First;
  // A second request while the stopped run still finishes its document ends the program after it.
  std::optional<StopBy> Again;
};

class RunStopWindowTest : public RunEndWindowTest, public testing::WithParamInterface<StopCase> {
 protected:
  void Request(StopBy by) {
    switch (by) {
      case StopBy::ExitButton:
        window.findChild<QPushButton*>("Button_Exit")->click();
        break;
      case StopBy::EscKey: {
        static quint64 moment = 0;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
        press.setTimestamp(++moment);
        QApplication::sendEvent(window.findChild<QPushButton*>("Button_Go"), &press);
        break;
      }
      case StopBy::ClosingTheWindow:
        window.close();
        break;
    }
  }
};

// Exit, Esc and closing the window during a run stop it after its document: the stopped box
// comes with its counts, the window stays open and idle, and a later Go works the rest. Asked
// again while the stopped run still finishes its document, the program ends once it has.
TEST_P(RunStopWindowTest, StopsTheRunAndTheWindowStaysUnlessAskedAgainWhileItFinishes) {
  const StopCase& c = GetParam();
  Load();
  Tick({"LIB1"});
  window.show();
  Session& s = *h.session;
  int requests = 0;
  h.ui.OnYield = [&] {
    const bool first = requests == 0 && driver->DocumentsProcessed() == 2;
    const bool again = requests == 1 && c.Again && s.Process.CancelRequested;
    if (first || again) Request(requests++ == 0 ? c.First : *c.Again);
  };
  app->Button_Go_Click();

  const std::string cancel_notice =
      "Task will be canceled once the current document (if any) is completed.";
  EXPECT_THAT(h.ui.Messages, testing::Contains(testing::Field(
                                 &testsupport::FakeUi::ShownMessage::Prompt, cancel_notice)));
  const std::string message = LastMessage();
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(
      message, parts,
      std::regex(R"(Security generation stopped: (\d+) secured, 0 failed, (\d+) still queued\.)")))
      << message;
  const int secured = std::stoi(parts[1]);
  EXPECT_GE(secured, 2);
  EXPECT_LT(secured, 5);
  EXPECT_EQ(std::stoi(parts[2]), Queued());
  EXPECT_EQ(secured + Queued(), 5);
  if (c.Again) {
    EXPECT_TRUE(app->ProgramEnded());
    return;
  }

  EXPECT_FALSE(app->ProgramEnded());
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(s.Process.IsBusy);
  EXPECT_FALSE(s.Process.CancelRequested);
  EXPECT_TRUE(h.ui.GoButtonEnabled);
  h.ui.OnYield = nullptr;
  app->Button_Go_Click();
  EXPECT_EQ(Queued(), 0);
  EXPECT_THAT(LastMessage(), testing::StartsWith("Security generation complete"));
  EXPECT_FALSE(app->ProgramEnded());
  EXPECT_TRUE(window.isVisible());
}

const StopCase kStopCases[] = {
    {"exit_button", StopBy::ExitButton, std::nullopt},
    {"esc_key", StopBy::EscKey, std::nullopt},
    {"closing_the_window", StopBy::ClosingTheWindow, std::nullopt},
    {"exit_again_while_it_finishes", StopBy::ExitButton, StopBy::ExitButton},
    {"closing_while_it_finishes", StopBy::EscKey, StopBy::ClosingTheWindow},
};

INSTANTIATE_TEST_SUITE_P(Requests, RunStopWindowTest, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.Name);
                         });

TEST_F(RunEndWindowTest, ALibraryWithoutTheSystemIsNamedWithItsReason) {
  Load();
  Tick({"LIB1", "LIB2"});
  app->Button_Go_Click();
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(LastMessage(),
            "Security generation complete.\r\n\r\nPassed over: LIB2 (the system is not set up in "
            "it; unticked)");
  EXPECT_THAT(h.ui.StatusHistory,
              testing::Contains("Passed over LIB2 (the system is not set up in it; unticked)"));
}

// A run is "complete" only when it left nothing it could have taken: the box (and, when it
// ended short, the status line) says what it left and why, and Remaining tells what is still
// queued.
struct EndCase {
  const char* batch_size;
  bool held_by_another;  // a sixth document's row, held by another workstation
  std::string box;
  int icon;
  std::string remaining;
};

void ExpectRunEnd(RunEndWindowTest& t, const EndCase& c);

TEST_F(RunEndWindowTest, ARunItsBatchSizeStoppedShortEndsWithItsCountsAndReason) {
  ExpectRunEnd(*this, {"2", false,
                       "Security generation ended: 2 secured, 0 failed, 3 still queued (batch "
                       "size 2).",
                       platform::ui::kMbExclamation, "3"});
}

// Rows of a document another workstation holds are that workstation's work: the run is
// complete, and names them.
TEST_F(RunEndWindowTest, RowsHeldByAnotherWorkstationAreNamedAndLeaveTheRunComplete) {
  ExpectRunEnd(*this, {"0", true,
                       "Security generation complete: 5 secured, 0 failed, 1 held by other "
                       "workstations.",
                       platform::ui::kMbInformation, "0"});
}

void ExpectRunEnd(RunEndWindowTest& t, const EndCase& c) {
  if (c.held_by_another) {
    t.h.fx.Library("LIB1")
        .Profile({.SystemId = 5106, .DocNumber = 106, .Author = 1001, .Matter = 4001})
        .QueueRow({.Sid = 106, .Status = 1, .LockedBy = "OTHER-WS"});
  }
  t.Load();
  t.Tick({"LIB1"});
  t.h.session->Options.BatchSize = c.batch_size;
  t.window.ShowOptions();
  t.app->Button_Go_Click();

  EXPECT_EQ(t.LastMessage(), c.box);
  ASSERT_FALSE(t.h.ui.Messages.empty());
  EXPECT_EQ(t.h.ui.Messages.back().Style & 0x70, c.icon);
  EXPECT_EQ(t.h.ui.LabelTotal, c.remaining);
  if (c.icon == platform::ui::kMbExclamation) {
    EXPECT_EQ(t.h.ui.StatusText(), c.box);
  }
}

// Another writer holds LIB1 for longer than the test lasts: the window repaints, runs its timers
// and switches tabs meanwhile, says what it waits for, and Exit ends the wait.
TEST_F(RunEndWindowTest, WhileALibraryIsLockedTheWindowAnswersAndExitEndsTheWait) {
  setenv("DMSIM_BUSY_TIMEOUT_MS", "60000", 1);
  Load();
  unsetenv("DMSIM_BUSY_TIMEOUT_MS");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(h.fx.Library("LIB1").Config().FilePath.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  Tick({"LIB1"});
  window.show();

  auto* tabs = window.findChild<QTabWidget*>("TabStrip");
  tabs->setCurrentIndex(0);
  bool timer_fired = false;
  std::string status_seen;
  QTimer::singleShot(400, &window, [&] {
    timer_fired = true;
    status_seen = h.ui.StatusText();
    QTabBar* bar = tabs->tabBar();
    const QPoint at = bar->tabRect(2).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QApplication::sendEvent(bar, &release);
  });
  QTimer::singleShot(800, &window, [&] { window.findChild<QPushButton*>("Button_Exit")->click(); });
  QElapsedTimer waited;
  waited.start();
  app->Button_Go_Click();
  const qint64 elapsed = waited.elapsed();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  EXPECT_TRUE(timer_fired);
  EXPECT_EQ(status_seen, "Waiting for LIB1 (locked by another writer) \u2026");
  EXPECT_EQ(tabs->currentIndex(), 2);
  EXPECT_LT(elapsed, 20000);
  EXPECT_EQ(Queued(), 5);
  EXPECT_THAT(LastMessage(), testing::StartsWith("Security generation stopped: 0 secured, 0 "
                                                 "failed, 5 still queued."));
}

}  // namespace
}  // namespace stockade
