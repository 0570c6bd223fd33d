// The window's stored settings: its saves of the options when the primary library refuses them
// (File, Save Configuration and Go say which library did not take them and why, never "Settings
// saved", and no option loses its row in TARN_SETTINGS), and its stored position.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRect>
#include <QScreen>
#include <string>
#include <vector>

#include "host/scoped_env.h"
#include "run_window.h"
#include "session/session_harness.h"

namespace stockade {
namespace {

using testing::Each;
using testing::HasSubstr;

// Another writer that takes the library's write lock whenever a statement writing TARN_SETTINGS
// comes, and lets go of it at the next statement: each such write waits out the server's lock
// timeout and is refused, and everything else runs as usual.
class SettingsWriteLocker {
 public:
  SettingsWriteLocker(const std::string& library_file, testsupport::StandInRule& hook)
      : m_hook(hook) {
    sqlite3_open(library_file.c_str(), &m_db);
    m_hook = [this](const std::string& statement) -> std::optional<std::string> {
      if (m_holding) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
      m_holding = statement.find("TARN_SETTINGS") != std::string::npos &&
                  statement.find("SELECT") != 0 &&
                  sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
      return std::nullopt;
    };
  }
  ~SettingsWriteLocker() {
    m_hook = nullptr;
    if (m_holding) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
  }
  SettingsWriteLocker(const SettingsWriteLocker&) = delete;
  SettingsWriteLocker& operator=(const SettingsWriteLocker&) = delete;

 private:
  testsupport::StandInRule& m_hook;
  sqlite3* m_db = nullptr;
  bool m_holding = false;
};

// The options typed into Batch Size, taken as the focus leaves the box.
void SetBatchSize(RunWindow& w, const char* text) {
  auto* box = w.window.findChild<QLineEdit*>("TextBatchSize");
  box->setText(text);
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(box, &out);
}

std::vector<std::string> BatchSizeRows(RunWindow& w) {
  return w.h.Query(
      "LIB1", "SELECT SUB_KEY, INT_VAL FROM DOCSADM.TARN_SETTINGS WHERE SUB_KEY = 'BatchSize'");
}

// How many rows each key of the options and pause days has in LIB1, the primary library.
std::vector<std::string> RowsPerKey(RunWindow& w) {
  return w.h.Query("LIB1",
                   "SELECT COUNT(*) FROM DOCSADM.TARN_SETTINGS WHERE MASTER_KEY = 'Stockade for "
                   "rUDEZ' AND SECTION_KEY IN ('General', 'PauseDays') GROUP BY SUB_KEY");
}

// A site's rule that refuses the library's INSERTs (and, with `updates`, its UPDATEs) of the
// Batch Size row.
void RefuseBatchSizeWrites(RunWindow& w, bool updates) {
  for (const char* event : {"INSERT", "UPDATE"}) {
    if (std::string(event) == "UPDATE" && !updates) continue;
    w.h.fx.Library("LIB1").Exec(std::string("CREATE TRIGGER DOCSADM.REFUSE_BATCH_") + event +
                                " BEFORE " + event +
                                " ON TARN_SETTINGS WHEN NEW.SUB_KEY = 'BatchSize' BEGIN SELECT "
                                "RAISE(ABORT, 'the batch size is set by the administrator'); END");
  }
}

TEST(SettingsWindow, ARefusedSaveSaysSoAndEveryOptionKeepsItsRow) {
  // The server gives up waiting for another writer's lock after 50 ms instead of seconds.
  const hosttest::ScopedEnv short_lock_timeout("DMSIM_BUSY_TIMEOUT_MS", "50");
  const char* kLocked =
      "Settings not saved in LIB1 (locked by another writer); they are kept for this user only";
  const char* kBatchSizeRefused =
      "Settings not saved in LIB1 (BatchSize: the batch size is set by the administrator); they "
      "are kept for this user only";
  const struct {
    const char* name;
    // Makes the library refuse what it refuses; the Batch Size row before the save is 50, or none.
    void (*refuse)(RunWindow&);
    bool batch_size_row;
    const char* not_saved;          // empty: saved
    const char* stored_batch_size;  // after the save; empty: no row
  } cases[] = {
      {"every_write_locked", nullptr, true, kLocked, "50"},
      {"every_write_of_one_key", [](RunWindow& w) { RefuseBatchSizeWrites(w, true); }, true,
       kBatchSizeRefused, "50"},
      {"insert_of_one_key", [](RunWindow& w) { RefuseBatchSizeWrites(w, false); }, true, "", "5"},
      {"insert_of_one_key_without_its_row", [](RunWindow& w) { RefuseBatchSizeWrites(w, false); },
       false, kBatchSizeRefused, ""},
  };
  for (const bool go : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(go ? "go " : "save_configuration ") + c.name);
      RunWindow w;
      w.Load();
      w.Tick({"LIB1"});
      SetBatchSize(w, "50");
      w.window.findChild<QAction*>("MNFileSaveConfig")->trigger();  // every option gets its row
      ASSERT_THAT(RowsPerKey(w), testing::SizeIs(25));
      if (!c.batch_size_row) {
        w.h.fx.Library("LIB1").Exec(
            "DELETE FROM DOCSADM.TARN_SETTINGS WHERE SUB_KEY = "
            "'BatchSize'");
      }
      if (c.refuse != nullptr) c.refuse(w);
      std::unique_ptr<SettingsWriteLocker> locker;
      if (c.refuse == nullptr) {
        locker = std::make_unique<SettingsWriteLocker>(w.h.fx.Library("LIB1").Config().FilePath,
                                                       w.h.factory->StandIn);
      }
      SetBatchSize(w, "5");
      w.h.ui.Messages.clear();

      if (go) {
        w.app->Button_Go_Click();
      } else {
        w.window.findChild<QAction*>("MNFileSaveConfig")->trigger();
      }
      locker.reset();

      std::vector<std::string> prompts;
      for (const auto& message : w.h.ui.Messages) prompts.push_back(message.Prompt);
      if (*c.not_saved == '\0') {
        EXPECT_THAT(w.h.ReadLog(), testing::Not(HasSubstr("Settings not saved")));
      } else {
        EXPECT_THAT(prompts, testing::Not(testing::Contains("Settings saved")));
        EXPECT_THAT(w.h.ReadLog(), HasSubstr(std::string(") ") + c.not_saved + "\r\n"));
        if (go) {
          EXPECT_EQ(w.h.ui.StatusText(), c.not_saved);
        } else {
          ASSERT_FALSE(prompts.empty());
          EXPECT_EQ(prompts.back(), c.not_saved);
        }
      }
      if (!go && *c.not_saved == '\0') {
        EXPECT_THAT(prompts, testing::ElementsAre("Settings saved"));
      }
      // A Go runs with the window's options all the same.
      if (go) {
        EXPECT_EQ(w.Queued(), 0);
      }
      EXPECT_THAT(RowsPerKey(w), testing::SizeIs(c.batch_size_row ? 25 : 24));
      EXPECT_THAT(RowsPerKey(w), Each("1"));
      std::vector<std::string> batch_size_rows;
      if (*c.stored_batch_size != '\0') {
        batch_size_rows.push_back(std::string("BatchSize|") + c.stored_batch_size);
      }
      EXPECT_EQ(BatchSizeRows(w), batch_size_rows);
      // The user's own store has them.
      EXPECT_EQ(w.h.settings.Values["Stockade for rUDEZ|General|BatchSize"], "5");
    }
  }
}

// A stored position that would leave most of the window off every screen (a screen since removed,
// a damaged file) opens it where a first start does; one that keeps most of it on the screen is
// taken.
TEST(SettingsWindow, AStoredPositionOffEveryScreenOpensTheWindowOnTheScreen) {
  const struct {
    const char* name;
    const char* left;  // in twips; nothing stored when null
    const char* top;
    bool taken;
  } cases[] = {
      {"nothing_stored", nullptr, nullptr, false},
      {"on_the_screen", "1500", "750", true},
      {"mostly_on_the_screen", "-1500", "750", true},
      {"damaged", "-999999", "99999999", false},
      {"far_beyond_any_number", "1e300", "-1e300", false},
      {"left_of_the_screen", "-30000", "750", false},
      {"below_the_screen", "1500", "60000", false},
  };
  QRect first_start;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunWindow w;
    if (c.left != nullptr) {
      w.h.settings.Values["Stockade for rUDEZ|General|Screen.Left"] = c.left;
      w.h.settings.Values["Stockade for rUDEZ|General|Screen.Top"] = c.top;
    }
    w.Load();
    w.window.show();
    QApplication::processEvents();
    const QRect place = w.window.frameGeometry();
    if (c.left == nullptr) first_start = place;
    if (c.taken) {
      EXPECT_EQ(place.topLeft(), QPoint(std::stoi(c.left) / 15, std::stoi(c.top) / 15));
    } else {
      EXPECT_EQ(place, first_start);
    }
    const QRect shown = place.intersected(w.window.screen()->availableGeometry());
    EXPECT_GE(2 * shown.width() * shown.height(), place.width() * place.height());
  }
}

}  // namespace
}  // namespace stockade
