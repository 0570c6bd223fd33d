// The window "Stockade Override Settings" under the offscreen platform.

#include "app/stockade_rights_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "session/session_harness.h"
#include "test_application.h"

namespace stockade {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Joins key and value into one text, so a BYPASS row for BYPASS_WALLS reads "BYPASS=BYPASS_WALLS".
// The key tells the mode, BYPASS or INCLUDE, and a check with ElementsAre on a single text also
// shows that saving replaced the old row instead of adding a second.
const char* const kDefinition =
    "SELECT SUB_KEY || '=' || CHAR_VAL FROM DOCSADM.TARN_SETTINGS WHERE MASTER_KEY = 'STOCKADE' "
    "AND SECTION_KEY = 'OVERRIDE_DEFINITION'";

// LIB1 and LIB2 with TARN_SETTINGS, each with the check box BYPASS_WALLS and a stored bypass
// definition; LIB1 also has KEEP_OPEN.
class StockadeRightsTest : public testing::Test {
 protected:
  // App() provides the QApplication that has to exist before a test builds its first widget. LIB1
  // is added here and LIB2 in Start, which makes LIB1 the current library.
  StockadeRightsTest() {
    App();
    h.fx.AddLibrary("LIB1").Group(20, "ADMINS", 255).Person(1001, "ADMIN", 20);
  }

  // Call once, before the window is built, since the window loads its list and stored choice when
  // it is constructed. With false, LIB1 lacks the TARN_SETTINGS table while LIB2 still has it.
  Session& Start(bool lib1_settings = true) {
    auto& lib1 = h.fx.Library("LIB1");
    if (lib1_settings) {
      lib1.InstallSystemTablesForTests().Setting("STOCKADE", "OVERRIDE_DEFINITION", "BYPASS",
                                                 "BYPASS_WALLS");
    }
    // A PROFILE column of type CHECKBOX is what the window offers for selection; this row puts
    // KEEP_OPEN on the list.
    lib1.Exec(
        "INSERT INTO DOCSADM.DOCSCOLUMN (SYSTEM_ID, TBNAME, COLNAME, OBJECTTYPE) VALUES (90001, "
        "'PROFILE', 'KEEP_OPEN', 'CHECKBOX')");
    h.fx.AddLibrary("LIB2")
        .Group(20, "ADMINS", 255)
        .Person(1001, "ADMIN", 20)
        .InstallSystemTablesForTests()
        .Setting("STOCKADE", "OVERRIDE_DEFINITION", "BYPASS", "BYPASS_WALLS");
    return h.StartFusion();
  }

  // Finds a control by its object name, so renaming one in the window breaks the tests here. The
  // failure message gives the name that was not found.
  template <typename T>
  static T* Child(QWidget& window, const char* name) {
    T* child = window.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  testsupport::SessionHarness h;
};

TEST_F(StockadeRightsTest, ControlsCaptionsAndTabOrder) {
  Session& s = Start();
  StockadeRights window(s);
  window.show();
  // Lets Qt finish the layout; the width and visibility checks below need the final geometry.
  QApplication::processEvents();

  EXPECT_EQ(window.windowTitle(), "Stockade Override Settings");
  EXPECT_EQ(Child<QGroupBox>(window, "FrameBypass")->title(), "Bypass Column");
  EXPECT_EQ(Child<QGroupBox>(window, "FrameStatus")->title(), "Status:");
  auto* combo = Child<QComboBox>(window, "ComboBypass");
  auto* check = Child<QCheckBox>(window, "CheckBypassInclude");
  auto* ok = Child<QPushButton>(window, "ButtonOK");
  auto* cancel = Child<QPushButton>(window, "ButtonCancel");
  ASSERT_NE(Child<QLabel>(window, "LabelStatus"), nullptr);
  EXPECT_EQ(check->text(), "Set to &Include");
  EXPECT_EQ(ok->text(), "&OK");
  EXPECT_EQ(cancel->text(), "&Cancel");
  EXPECT_EQ(combo->toolTip(),
            "Select a profile checkbox column to use for bypassing Stockade security");
  EXPECT_EQ(check->toolTip(),
            "Check this box to Include the above column; otherwise it will be used as a Bypass "
            "column");
  EXPECT_EQ(ok->toolTip(), "Press the OK button to save these settings");
  EXPECT_EQ(cancel->toolTip(), "Press the Cancel button to ignore these settings");
  EXPECT_TRUE(ok->isDefault());
  EXPECT_TRUE(ok->isEnabled());

  // Loaded: the list, the stored column selected, the check box unticked for a bypass column.
  std::vector<std::string> entries;
  for (int i = 0; i < combo->count(); ++i) entries.push_back(combo->itemText(i).toStdString());
  EXPECT_THAT(entries, ElementsAre("***NONE***", "BYPASS_WALLS", "KEEP_OPEN"));
  EXPECT_EQ(combo->currentText(), "BYPASS_WALLS");
  EXPECT_FALSE(check->isChecked());

  // Every caption reads in full.
  for (QWidget* widget : std::initializer_list<QWidget*>{check, ok, cancel}) {
    EXPECT_GE(widget->width(), widget->sizeHint().width()) << widget->objectName().toStdString();
  }

  // Tab order: the list, the check box, OK, Cancel, and round again.
  std::vector<QWidget*> order;
  QWidget* widget = combo;
  // The focus chain is a ring that also holds widgets Tab does not stop at, so these are filtered
  // out. The loop ends on coming back to the list, and the limit of 10 entries bounds it
  // otherwise.
  do {
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled()) {
      order.push_back(widget);
    }
    widget = widget->nextInFocusChain();
  } while (widget != combo && order.size() < 10);
  EXPECT_THAT(order, ElementsAre(combo, check, ok, cancel));
}

TEST_F(StockadeRightsTest, OkWritesEveryLibraryAndCancelNothing) {
  Session& s = Start();
  {
    StockadeRights window(s);
    Child<QComboBox>(window, "ComboBypass")->setCurrentText("KEEP_OPEN");
    Child<QCheckBox>(window, "CheckBypassInclude")->setChecked(true);
    // Both controls were changed first, so unchanged rows in the two libraries show that Cancel
    // discards real edits.
    window.ButtonCancel_Click();
    EXPECT_EQ(window.result(), QDialog::Rejected);
  }
  EXPECT_THAT(h.Query("LIB1", kDefinition), ElementsAre("BYPASS=BYPASS_WALLS"));
  EXPECT_THAT(h.Query("LIB2", kDefinition), ElementsAre("BYPASS=BYPASS_WALLS"));

  {
    StockadeRights window(s);
    Child<QComboBox>(window, "ComboBypass")->setCurrentText("BYPASS_WALLS");
    // The column stays the same and only the mode changes, which must turn the key from BYPASS to
    // INCLUDE in both libraries.
    Child<QCheckBox>(window, "CheckBypassInclude")->setChecked(true);
    Child<QPushButton>(window, "ButtonOK")->click();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // The label keeps the last library written, so LIB2 shows that the work went on past the
    // current library.
    EXPECT_EQ(Child<QLabel>(window, "LabelStatus")->text(),
              "Setting bypass column in library LIB2");
  }
  EXPECT_THAT(h.Query("LIB1", kDefinition), ElementsAre("INCLUDE=BYPASS_WALLS"));
  EXPECT_THAT(h.Query("LIB2", kDefinition), ElementsAre("INCLUDE=BYPASS_WALLS"));
  // Writing to LIB2 must not leave the session there.
  EXPECT_EQ(s.CurrentLibraryName(), "LIB1");
  EXPECT_THAT(h.ui.Messages, IsEmpty());
}

TEST_F(StockadeRightsTest, WithoutSettingsTableOnlyCancelCloses) {
  Session& s = Start(false);
  StockadeRights window(s);

  // The message comes from building the window, before anything is clicked.
  ASSERT_EQ(h.ui.Messages.size(), 1u);
  EXPECT_EQ(h.ui.Messages[0].Prompt,
            "Error: Unable to set bypass column for library LIB1 because the TARN_SETTINGS table "
            "is not found");
  auto* ok = Child<QPushButton>(window, "ButtonOK");
  EXPECT_FALSE(ok->isEnabled());
  // Calls the handler directly, past the disabled button. It must still write nothing, not even to
  // LIB2, which does have the table.
  window.ButtonOK_Click();
  EXPECT_THAT(h.Query("LIB2", kDefinition), ElementsAre("BYPASS=BYPASS_WALLS"));
}

}  // namespace
}  // namespace stockade
